#include "dispatch/DispatchServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dispatch/Layout.h"
#include "dispatch/RequestDecoder.h"
#include "dispatch/Wire.h"

namespace velk::sim {

namespace L = layout;

namespace {

int64_t HostMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

constexpr int kPollMs = 50;

}  // namespace

DispatchServer::DispatchServer(DispatchConfig config) : config_(std::move(config)), scenario_(config_.scenario) {}

DispatchServer::~DispatchServer() { Stop(); }

std::string DispatchServer::Error() const {
  std::lock_guard<std::mutex> lock(mu_);
  return error_;
}

bool DispatchServer::Start() {
  if (running_) return true;
  auto fail = [&](const std::string& why) {
    std::lock_guard<std::mutex> lock(mu_);
    error_ = why;
    return false;
  };
  sockaddr_in addr{};
  if (!ParseLoopback(config_.listen, &addr)) return fail("not a loopback address: " + config_.listen);
  if (!log_.Open(config_.recordPath)) return fail("cannot create the record file " + config_.recordPath);
  if (!udp_.Open(config_.pushFrom)) return fail("cannot bind the push source " + config_.pushFrom);
  if (!udp_.SetTargets(config_.noticeTarget, config_.callInfoTarget))
    return fail("push targets must be loopback host:port: " + config_.noticeTarget + " " + config_.callInfoTarget);
  listen_ = ListenTcp(addr, &port_);
  if (!listen_.Valid()) return fail("cannot listen on " + config_.listen + ": " + std::strerror(errno));
  stopping_ = false;
  running_ = true;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void DispatchServer::Stop() {
  if (!running_) return;
  stopping_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  velk::sim::EndConnections(mu_, conns_);
  listen_.Reset();
  running_ = false;
}

void DispatchServer::AcceptLoop() {
  while (!stopping_) {
    std::optional<uint32_t> blockFor;
    bool blocked = false;
    std::vector<Fd> released;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto& any = faults_[kAnyType];
      if (!any.empty() && any.front().kind == FaultKind::kNeverAccept) {
        blockFor = any.front().arg;
        any.pop_front();
      }
      blocked = AcceptBlockedLocked();
      if (!blocked && !acceptFillers_.empty()) released.swap(acceptFillers_);
    }
    if (blockFor) {
      BlockAccepting(*blockFor);
      continue;
    }
    if (!released.empty()) {
      // The hold is over: its own connections go, and so does whatever they let queue up.
      released.clear();
      for (pollfd q{listen_.Get(), POLLIN, 0}; ::poll(&q, 1, 0) > 0; q.revents = 0) {
        int fd = ::accept4(listen_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        ::close(fd);
      }
    }
    if (blocked) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      continue;
    }
    pollfd p{listen_.Get(), POLLIN, 0};
    int n = ::poll(&p, 1, kPollMs);
    {
      std::lock_guard<std::mutex> lock(mu_);
      velk::sim::ReapEndedConnections(conns_);
    }
    if (n <= 0) continue;
    int fd = ::accept4(listen_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto c = std::make_shared<Connection>();
    c->fd = fd;
    std::lock_guard<std::mutex> lock(mu_);
    auto& any = faults_[kAnyType];
    if (!any.empty() && any.front().kind == FaultKind::kRefuse) {
      any.pop_front();
      ::close(fd);
      continue;
    }
    c->id = nextConnection_++;
    c->thread = std::thread([this, c] { Serve(c); });
    conns_.push_back(c);
  }
}

std::optional<Fault> DispatchServer::TakeFault(uint8_t type) {
  for (uint8_t key : {type, kAnyType}) {
    auto it = faults_.find(key);
    if (it != faults_.end() && !it->second.empty()) {
      Fault f = it->second.front();
      it->second.pop_front();
      return f;
    }
  }
  return std::nullopt;
}

void DispatchServer::Serve(std::shared_ptr<Connection> c) {
  const int fd = c->fd;  // stays open until CloseConnection below, on this thread
  bool keepOpen = true;
  while (keepOpen && !stopping_) {
    std::string bytes;
    size_t got = ReadFull(fd, L::kHeader, bytes);
    if (got == 0) break;
    RequestRecord rec;
    rec.connection = c->id;
    rec.atMs = HostMs();
    if (got < L::kHeader) {
      rec.raw = bytes;
      rec.error = "header cut after " + std::to_string(got) + " bytes";
      Record(std::move(rec));
      break;
    }
    const uint8_t type = ByteAt(bytes, L::kType);
    const uint32_t total = Be32(bytes, L::kTotal);
    std::optional<Fault> fault;
    {
      std::lock_guard<std::mutex> lock(mu_);
      fault = TakeFault(type);
    }
    if (fault && fault->kind == FaultKind::kRefuse) {
      rec.header = RequestDecoder::DecodeHeader(bytes);
      rec.raw = bytes;
      rec.fault = FaultName(fault->kind);
      Record(std::move(rec));
      break;
    }
    if (total < L::kHeader || total > L::kMaxRequest) {
      rec.header = RequestDecoder::DecodeHeader(bytes);
      rec.raw = bytes;
      rec.error = "total length " + std::to_string(total) + " out of range";
      Record(std::move(rec));
      break;
    }
    if (ReadFull(fd, total - L::kHeader, bytes) < total - L::kHeader) {
      rec.header = RequestDecoder::DecodeHeader(bytes);
      rec.raw = bytes;
      rec.error = "message cut after " + std::to_string(bytes.size()) + " of " + std::to_string(total) + " bytes";
      Record(std::move(rec));
      break;
    }
    RequestRecord decoded = RequestDecoder::Decode(bytes);
    decoded.connection = rec.connection;
    decoded.atMs = rec.atMs;
    if (!decoded.error.empty()) {
      Record(std::move(decoded));
      break;
    }
    Answer answer;
    {
      std::lock_guard<std::mutex> lock(mu_);
      answer = AnswerLocked(decoded, c);
    }
    if (fault && fault->kind == FaultKind::kOtherReply) {
      std::lock_guard<std::mutex> lock(mu_);
      answer = Answer{OtherReplyLocked(decoded, fault->arg), {}};
    }
    if (fault) decoded.fault = FaultName(fault->kind);
    Record(decoded);  // before the reply leaves, so a test that got the reply finds the record
    SendWithFault(*c, decoded, std::move(answer), fault.value_or(Fault{}), &keepOpen);
  }
  CloseConnection(*c);
}

void DispatchServer::Record(RequestRecord rec) {
  if (config_.log && !rec.error.empty())
    config_.log("connection " + std::to_string(rec.connection) + ": " + rec.error + " (type " +
                std::to_string(rec.header.type) + ", " + std::to_string(rec.raw.size()) + " bytes read)");
  log_.Add(std::move(rec));
}

void DispatchServer::SendWithFault(Connection& c, const RequestRecord& rec, Answer answer, Fault fault,
                                   bool* keepOpen) {
  std::string& reply = answer.reply;
  auto cut = [&](uint32_t arg) { return std::min<size_t>(arg ? arg : reply.size() / 2, reply.size()); };
  switch (fault.kind) {
    case FaultKind::kNone:
    case FaultKind::kRefuse:
      break;
    case FaultKind::kStall:
      if (!HoldWhileOpen(c, fault.arg ? fault.arg : 0)) {
        *keepOpen = false;
        return;
      }
      break;
    case FaultKind::kDrop:
      *keepOpen = false;
      return;
    case FaultKind::kCloseAfterHeader:
      Write(c, reply.substr(0, L::kHeader));
      *keepOpen = false;
      return;
    case FaultKind::kCloseMidReply:
      Write(c, reply.substr(0, cut(fault.arg)));
      *keepOpen = false;
      return;
    case FaultKind::kPartial:
      Write(c, reply.substr(0, cut(fault.arg)));
      HoldWhileOpen(c, 0);
      *keepOpen = false;
      return;
    case FaultKind::kWrongType:
      if (reply.size() > L::kType) reply[L::kType] = static_cast<char>(fault.arg ? fault.arg : 99);
      break;
    case FaultKind::kExcess:
      reply.append(fault.arg ? fault.arg : 16, '\xEE');
      if (reply.size() >= 4) ReplyBuilder::Finish(reply);
      break;
    case FaultKind::kCorruptEcho:
      if (rec.header.type == L::kTacho && reply.size() >= L::kTachoHead)
        PutBe16(reply, L::kTachoChunk, static_cast<uint16_t>(Be16(reply, L::kTachoChunk) + 1));
      break;
    case FaultKind::kShortTotal:
      // Every byte still goes out; only the count is short.
      if (reply.size() >= 4) PutBe32(reply, L::kTotal, fault.arg ? fault.arg : static_cast<uint32_t>(L::kHeader));
      break;
    case FaultKind::kDrip:
      for (char b : reply + answer.followUp) {
        if (!Write(c, std::string(1, b)) || !HoldWhileOpen(c, fault.arg ? fault.arg : 1000)) {
          *keepOpen = false;
          return;
        }
      }
      return;
    case FaultKind::kGarbage: {
      std::string noise(fault.arg ? fault.arg : 256, '\0');
      uint32_t x = 0x5EED;
      for (char& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 16);
      }
      Write(c, noise);
      *keepOpen = false;
      return;
    }
    case FaultKind::kReset:
      Write(c, reply.substr(0, cut(fault.arg)));
      // Let the bytes reach the terminal before the reset overtakes them.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ResetConnection(c);
      *keepOpen = false;
      return;
    case FaultKind::kOtherReply:  // the reply was replaced when it was made
      break;
    case FaultKind::kNeverAccept:  // queued for a type: from this request on; this one is answered
      BlockAccepting(fault.arg);
      break;
  }
  if (!Write(c, reply + answer.followUp)) *keepOpen = false;
}

bool DispatchServer::HoldWhileOpen(Connection& c, uint32_t ms) { return velk::sim::HoldWhileOpen(c.fd, ms, stopping_); }

bool DispatchServer::AcceptBlockedLocked() {
  if (!acceptBlocked_) return false;
  if (acceptBlockedUntil_ != std::chrono::steady_clock::time_point::max() &&
      std::chrono::steady_clock::now() >= acceptBlockedUntil_)
    acceptBlocked_ = false;
  return acceptBlocked_;
}

void DispatchServer::BlockAccepting(uint32_t ms) {
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_port = htons(port_);
  ParseLoopback(config_.listen, &self);
  self.sin_port = htons(port_);
  std::vector<Fd> fillers;
  // The host completes connects into the listener's queue by itself; once the queue is full
  // a connect stays pending, and so will the terminal's.
  for (int i = 0; i < 1024; ++i) {
    Fd f(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!f.Valid()) break;
    ::connect(f.Get(), reinterpret_cast<const sockaddr*>(&self), sizeof self);
    pollfd p{f.Get(), POLLOUT, 0};
    const bool done = ::poll(&p, 1, 20) > 0;
    fillers.push_back(std::move(f));
    if (!done) break;
  }
  std::lock_guard<std::mutex> lock(mu_);
  for (Fd& f : fillers) acceptFillers_.push_back(std::move(f));
  acceptBlocked_ = true;
  acceptBlockedUntil_ = ms ? std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)
                           : std::chrono::steady_clock::time_point::max();
}

bool DispatchServer::Write(Connection& c, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(c.mu);
  return c.fd >= 0 && WriteAll(c.fd, bytes);
}

void DispatchServer::ResetConnection(Connection& c) {
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.fd < 0) return;
  linger l{1, 0};  // close sends RST instead of FIN
  ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(c.fd);
  c.fd = -1;
}

void DispatchServer::CloseConnection(Connection& c) {
  {
    std::lock_guard<std::mutex> lock(c.mu);
    if (c.fd >= 0) {
      ::shutdown(c.fd, SHUT_RDWR);
      ::close(c.fd);
      c.fd = -1;
    }
  }
  c.done = true;
}

bool DispatchServer::PushOffer(const CallOffer& offer, std::string* callId) {
  std::shared_ptr<Connection> c;
  std::string bytes;
  {
    std::lock_guard<std::mutex> lock(mu_);
    c = track_.lock();
    if (!c || c->done) return false;
    std::string header = c->lastHeader;
    CallOffer call = AssignCall(offer);
    if (callId) *callId = call.callId;
    bytes = ReplyBuilder::CallInfo(header, 0, call);
  }
  return Write(*c, bytes);
}

bool DispatchServer::PushTrackBytes(const std::string& bytes) {
  std::shared_ptr<Connection> c;
  {
    std::lock_guard<std::mutex> lock(mu_);
    c = track_.lock();
  }
  return c && !c->done && Write(*c, bytes);
}

bool DispatchServer::TrackConnectionOpen() const {
  std::lock_guard<std::mutex> lock(mu_);
  auto c = track_.lock();
  return c && !c->done;
}

Scenario DispatchServer::GetScenario() const {
  std::lock_guard<std::mutex> lock(mu_);
  return scenario_;
}

void DispatchServer::SetScenario(const Scenario& scenario) {
  std::lock_guard<std::mutex> lock(mu_);
  scenario_ = scenario;
}

void DispatchServer::SetNotice(const Notice& notice) {
  std::lock_guard<std::mutex> lock(mu_);
  notice_ = notice;
}

void DispatchServer::ClearNotice() {
  std::lock_guard<std::mutex> lock(mu_);
  notice_.reset();
}

void DispatchServer::QueueFault(uint8_t type, Fault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  faults_[type].push_back(fault);
}

void DispatchServer::QueueReply(uint8_t type, std::string bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  replies_[type].push_back(std::move(bytes));
}

void DispatchServer::QueueOffer(const CallOffer& offer) {
  std::lock_guard<std::mutex> lock(mu_);
  offers_.push_back(offer);
}

void DispatchServer::ClearQueues() {
  std::lock_guard<std::mutex> lock(mu_);
  acceptBlocked_ = false;
  faults_.clear();
  replies_.clear();
  offers_.clear();
}

std::string DispatchServer::Now14() const {
  if (config_.clock) return config_.clock();
  std::time_t t = std::time(nullptr) + 9 * 3600;  // Korea, no daylight saving
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[40];
  std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return out;
}

}  // namespace velk::sim
