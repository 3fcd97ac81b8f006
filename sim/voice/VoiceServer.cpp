#include "voice/VoiceServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "dispatch/Socket.h"

extern "C" {
#include <spandsp.h>
}

namespace velk::sim {
namespace {

constexpr int kPollMs = 50;
constexpr size_t kLengthField = 4;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Digits(unsigned v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*u", width, v);
  return buf;
}

// A fixed field's text up to its first NUL.
std::string Field(const std::string& body, size_t at, size_t n) {
  if (at >= body.size()) return std::string();
  std::string f = body.substr(at, n);
  size_t nul = f.find('\0');
  return nul == std::string::npos ? f : f.substr(0, nul);
}

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string JsonLine(const VoiceRecord& r) {
  std::string line = "{\"seq\":" + std::to_string(r.seq) + ",\"conn\":" + std::to_string(r.conn) +
                     ",\"at_ms\":" + std::to_string(r.atMs) + ",\"code\":" + Json(r.code) +
                     ",\"length\":" + std::to_string(r.length);
  if (r.code == "0001")
    line += ",\"phone\":" + Json(r.phone) + ",\"kind\":" + Json(std::string(1, r.kind)) +
            ",\"city_flag\":" + Json(std::string(1, r.cityFlag)) + ",\"city\":" + Json(r.city);
  if (r.code == "0002") {
    line += ",\"more\":" + Json(std::string(1, r.more)) + ",\"data_bytes\":" + std::to_string(r.dataBytes);
    if (!r.heard.empty()) line += ",\"heard\":" + Json(r.heard);
  }
  if (!r.fault.empty()) line += ",\"fault\":" + Json(r.fault);
  if (!r.error.empty()) line += ",\"error\":" + Json(r.error);
  return line + "}\n";
}

std::vector<int16_t> DecodeG726(const std::string& g726) {
  // Two codes a byte, the earlier sample in the low nibble: spandsp is fed one code per byte.
  std::vector<uint8_t> codes;
  codes.reserve(g726.size() * 2);
  for (unsigned char b : g726) {
    codes.push_back(b & 0x0F);
    codes.push_back(b >> 4);
  }
  std::vector<int16_t> pcm(codes.size());
  g726_state_t* s = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
  if (!s) return {};
  int n = g726_decode(s, pcm.data(), codes.data(), static_cast<int>(codes.size()));
  g726_free(s);
  pcm.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return pcm;
}

void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

std::vector<VoicePlace> DefaultVoicePlaces() {
  return {
      {"P0000000001", 4571208, 1352394, "서울특별시 중구 세종대로 110 서울특별시청"},
      {"P0000000002", 4571172, 1352866, "서울특별시 종로구 사직로 161 경복궁"},
      {"P0000000003", 4570945, 1351969, "서울특별시 용산구 한강대로 405 서울역"},
      {"P0000000004", 4573310, 1350000, "서울특별시 강남구 테헤란로 152 강남파이낸스센터"},
  };
}

bool ParseVoiceFaultKind(const std::string& name, VoiceFaultKind* out) {
  static const std::pair<const char*, VoiceFaultKind> kNames[] = {
      {"stall", VoiceFaultKind::kStall},   {"close-mid-reply", VoiceFaultKind::kCloseMidReply},
      {"refuse", VoiceFaultKind::kRefuse}, {"result", VoiceFaultKind::kResult},
      {"lie", VoiceFaultKind::kLie},
  };
  for (const auto& [n, k] : kNames)
    if (name == n) return *out = k, true;
  return false;
}

const char* VoiceFaultName(VoiceFaultKind kind) {
  switch (kind) {
    case VoiceFaultKind::kStall: return "stall";
    case VoiceFaultKind::kCloseMidReply: return "close-mid-reply";
    case VoiceFaultKind::kRefuse: return "refuse";
    case VoiceFaultKind::kResult: return "result";
    case VoiceFaultKind::kLie: return "lie";
    default: return "";
  }
}

std::string WavBytes(const std::vector<int16_t>& samples) {
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  std::string w = "RIFF";
  PutLe(w, 36 + data, 4);
  w += "WAVEfmt ";
  PutLe(w, 16, 4);
  PutLe(w, 1, 2);      // PCM
  PutLe(w, 1, 2);      // mono
  PutLe(w, 8000, 4);
  PutLe(w, 16000, 4);
  PutLe(w, 2, 2);
  PutLe(w, 16, 2);
  w += "data";
  PutLe(w, data, 4);
  for (int16_t v : samples) PutLe(w, static_cast<uint16_t>(v), 2);
  return w;
}

std::string VoiceServer::PlaceReply(const std::vector<VoicePlace>& places, const std::string& text,
                                    const std::string& result) {
  std::string body = "1013" + result + Digits(static_cast<unsigned>(text.size()), 3) +
                     Digits(static_cast<unsigned>(places.size()), 3) + text;
  for (const VoicePlace& p : places) {
    std::string id = p.id.substr(0, 11);
    id.resize(11, ' ');
    body += id + Digits(p.lon, 7) + Digits(p.lat, 7) + Digits(static_cast<unsigned>(p.address.size()), 3) +
            p.address;
  }
  return Digits(static_cast<unsigned>(body.size()), 4) + body;
}

VoiceServer::VoiceServer(VoiceConfig config)
    : config_(std::move(config)), places_(config_.places), listen_(std::make_unique<Fd>()) {}

VoiceServer::~VoiceServer() { Stop(); }

std::string VoiceServer::Error() const {
  std::lock_guard<std::mutex> lock(mu_);
  return error_;
}

bool VoiceServer::Start() {
  sockaddr_in addr;
  if (!ParseLoopback(config_.listen, &addr)) {
    std::lock_guard<std::mutex> lock(mu_);
    error_ = "not a loopback address: " + config_.listen;
    return false;
  }
  *listen_ = ListenTcp(addr, &port_);
  if (!listen_->Valid()) {
    std::lock_guard<std::mutex> lock(mu_);
    error_ = "cannot listen on " + config_.listen + ": " + std::strerror(errno);
    return false;
  }
  if (!config_.recordPath.empty()) {
    std::ofstream touch(config_.recordPath, std::ios::app);
    if (!touch) {
      std::lock_guard<std::mutex> lock(mu_);
      error_ = "cannot write " + config_.recordPath;
      listen_->Reset();
      return false;
    }
  }
  running_ = true;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void VoiceServer::Stop() {
  if (!running_) return;
  stopping_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  velk::sim::EndConnections(mu_, conns_);
  listen_->Reset();
  running_ = false;
}

void VoiceServer::SetPlaces(std::vector<VoicePlace> places) {
  std::lock_guard<std::mutex> lock(mu_);
  places_ = std::move(places);
}

void VoiceServer::QueueFault(int code, VoiceFault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  faults_[code].push_back(fault);
}

void VoiceServer::ClearQueues() {
  std::lock_guard<std::mutex> lock(mu_);
  faults_.clear();
}

VoiceFault VoiceServer::TakeFault(int code) {
  std::lock_guard<std::mutex> lock(mu_);
  for (int key : {code, kAnyVoiceCode}) {
    auto& q = faults_[key];
    if (!q.empty()) {
      VoiceFault f = q.front();
      q.pop_front();
      return f;
    }
  }
  return {};
}

std::vector<VoiceRecord> VoiceServer::Records() const {
  std::lock_guard<std::mutex> lock(mu_);
  return records_;
}

bool VoiceServer::WaitForRecords(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mu_);
  return recordsCv_.wait_for(lock, timeout, [&] { return records_.size() >= n; });
}

std::vector<int16_t> VoiceServer::LastHeard() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lastHeard_;
}

size_t VoiceServer::SpeechCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return speeches_;
}

void VoiceServer::Record(VoiceRecord rec) {
  std::lock_guard<std::mutex> lock(mu_);
  rec.seq = ++seq_;
  rec.atMs = NowMs();
  if (!config_.recordPath.empty()) {
    std::ofstream out(config_.recordPath, std::ios::app | std::ios::binary);
    out << JsonLine(rec);
  }
  if (!rec.error.empty() && config_.log) config_.log(rec.error);
  records_.push_back(std::move(rec));
  recordsCv_.notify_all();
}

void VoiceServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listen_->Get(), POLLIN, 0};
    int n = ::poll(&p, 1, kPollMs);
    {
      std::lock_guard<std::mutex> lock(mu_);
      ReapEndedConnections(conns_);
    }
    if (n <= 0) continue;
    int fd = ::accept4(listen_->Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto c = std::make_shared<Connection>();
    c->fd = fd;
    std::lock_guard<std::mutex> lock(mu_);
    c->id = nextConnection_++;
    c->thread = std::thread([this, c] { Serve(c); });
    conns_.push_back(c);
  }
}

void VoiceServer::Serve(std::shared_ptr<Connection> c) {
  std::string speech;  // the G.726 bytes of this connection's chunks so far
  while (!stopping_) {
    std::string head;
    // Waits for the next frame while the terminal keeps the connection open.
    pollfd p{c->fd, POLLIN, 0};
    int n = ::poll(&p, 1, kPollMs);
    if (n == 0) continue;
    if (n < 0 || ReadFull(c->fd, kLengthField, head) < kLengthField) break;
    VoiceRecord rec;
    rec.conn = c->id;
    bool digits = head.find_first_not_of("0123456789") == std::string::npos;
    size_t length = digits ? std::stoul(head) : 0;
    rec.length = length;
    std::string body;
    if (!digits || length < 4) {
      rec.code = head;
      rec.error = "a frame length that is not 4 digits of at least 4: " + head;
      Record(rec);
      break;
    }
    if (ReadFull(c->fd, length, body) < length) {
      rec.code = body.substr(0, 4);
      rec.error = "the message ended after " + std::to_string(body.size()) + " of " + std::to_string(length) + " bytes";
      Record(rec);
      break;
    }
    if (!Answer(*c, rec, body, speech)) break;
  }
  std::lock_guard<std::mutex> lock(c->mu);
  if (c->fd >= 0) {
    ::shutdown(c->fd, SHUT_RDWR);
    ::close(c->fd);
    c->fd = -1;
  }
  c->done = true;
}

bool VoiceServer::Answer(Connection& c, VoiceRecord& rec, const std::string& body, std::string& speech) {
  rec.code = body.substr(0, 4);
  int code = rec.code.find_first_not_of("0123456789") == std::string::npos ? std::stoi(rec.code) : -1;
  std::string reply;
  if (code == 1 && body.size() == 26) {
    rec.phone = Field(body, 4, 15);
    rec.kind = body[19];
    rec.cityFlag = body[20];
    rec.city = Field(body, 21, 5);
    reply = "0006" "100101";
  } else if (code == 2 && body.size() >= 6 && body.size() <= 4005) {
    rec.more = body[4];
    rec.dataBytes = body.size() - 5;
    speech.append(body, 5, std::string::npos);
    if (rec.more == '0') {
      rec.heard = Heard(speech, c.id);
      speech.clear();
    }
    reply = "0006" "100201";
  } else if (code == 13 && body.size() == 4) {
    std::vector<VoicePlace> places;
    {
      std::lock_guard<std::mutex> lock(mu_);
      places = places_;
    }
    reply = PlaceReply(places, config_.text, "01");
  } else {
    rec.error = "a message of code " + rec.code + " and " + std::to_string(body.size()) + " bytes is none of 0001, 0002, 0013";
    Record(rec);
    return false;
  }
  return Send(c, reply, TakeFault(code), rec);
}

bool VoiceServer::Send(Connection& c, std::string reply, VoiceFault fault, VoiceRecord& rec) {
  rec.fault = VoiceFaultName(fault.kind);
  Record(rec);
  auto write = [&](const std::string& bytes) {
    std::lock_guard<std::mutex> lock(c.mu);
    return c.fd >= 0 && WriteAll(c.fd, bytes);
  };
  switch (fault.kind) {
    case VoiceFaultKind::kNone:
      break;
    case VoiceFaultKind::kStall:
      if (!HoldWhileOpen(c, fault.arg)) return false;
      break;
    case VoiceFaultKind::kCloseMidReply:
      write(reply.substr(0, fault.arg ? std::min<size_t>(fault.arg, reply.size()) : reply.size() / 2));
      return false;
    case VoiceFaultKind::kRefuse:
      return false;
    case VoiceFaultKind::kResult:
      if (reply.size() >= 10) reply.replace(8, 2, Digits(fault.arg ? fault.arg % 100 : 2, 2));
      break;
    case VoiceFaultKind::kLie:
      if (reply.size() >= 16 && reply.compare(4, 4, "1013") == 0)
        reply.replace(10, 3, "999");
      else
        reply.replace(0, 4, "9999");
      break;
  }
  return write(reply);
}

bool VoiceServer::HoldWhileOpen(Connection& c, uint32_t ms) { return velk::sim::HoldWhileOpen(c.fd, ms, stopping_); }

std::string VoiceServer::Heard(const std::string& g726, uint64_t conn) {
  std::vector<int16_t> pcm = DecodeG726(g726);
  std::string path;
  size_t n;
  {
    std::lock_guard<std::mutex> lock(mu_);
    lastHeard_ = pcm;
    n = ++speeches_;
  }
  if (!config_.heardDir.empty()) {
    path = config_.heardDir + "/velk-voice-heard-" + std::to_string(n) + ".wav";
    std::string temp = path + ".tmp";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    std::string bytes = WavBytes(pcm);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out || std::rename(temp.c_str(), path.c_str()) != 0) {
      if (config_.log) config_.log("cannot write " + path + " (connection " + std::to_string(conn) + ")");
      path.clear();
    }
  }
  return path;
}

std::string VoiceServer::Execute(const std::string& lineIn) {
  std::string line = lineIn;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.pop_back();
  std::vector<std::string> w;
  for (size_t i = 0; i < line.size();) {
    size_t j = line.find(' ', i);
    if (j == std::string::npos) j = line.size();
    if (j > i) w.push_back(line.substr(i, j - i));
    i = j + 1;
  }
  if (w.empty()) return "error empty command";
  if (w[0] == "status") {
    std::lock_guard<std::mutex> lock(mu_);
    return "ok port=" + std::to_string(port_) + " messages=" + std::to_string(records_.size()) +
           " speeches=" + std::to_string(speeches_) + " places=" + std::to_string(places_.size());
  }
  if (w[0] == "fault" && (w.size() == 3 || w.size() == 4)) {
    int code;
    if (w[1] == "any") code = kAnyVoiceCode;
    else if (w[1] == "1" || w[1] == "0001") code = 1;
    else if (w[1] == "2" || w[1] == "0002") code = 2;
    else if (w[1] == "13" || w[1] == "0013") code = 13;
    else return "error no message code " + w[1] + " (1, 2, 13 or any)";
    VoiceFault f;
    if (!ParseVoiceFaultKind(w[2], &f.kind)) return "error no fault " + w[2];
    if (w.size() == 4) {
      if (w[3].empty() || w[3].size() > 9 || w[3].find_first_not_of("0123456789") != std::string::npos)
        return "error not a number: " + w[3];
      f.arg = static_cast<uint32_t>(std::stoul(w[3]));
    }
    QueueFault(code, f);
    return "ok";
  }
  if (w[0] == "places" && w.size() == 2) {
    std::vector<VoicePlace> all = DefaultVoicePlaces();
    if (w[1] == "default") {
      SetPlaces(all);
    } else if (w[1] == "none") {
      SetPlaces({});
    } else if (w[1].size() <= 2 && w[1].find_first_not_of("0123456789") == std::string::npos) {
      // N places: the scenario's, repeated as needed.
      std::vector<VoicePlace> out;
      for (size_t i = 0, n = std::stoul(w[1]); i < n; ++i) out.push_back(all[i % all.size()]);
      SetPlaces(out);
    } else {
      return "error places takes default, none or a count";
    }
    return "ok";
  }
  if (w[0] == "clear") {
    ClearQueues();
    return "ok";
  }
  if (w[0] == "quit") {
    RequestStop();
    return "ok";
  }
  return "error unknown command " + w[0];
}

VoiceControl::VoiceControl(VoiceServer& server) : server_(server), listen_(std::make_unique<Fd>()) {}

VoiceControl::~VoiceControl() { Stop(); }

bool VoiceControl::Start(const std::string& listen) {
  sockaddr_in addr;
  if (!ParseLoopback(listen, &addr)) return false;
  *listen_ = ListenTcp(addr, &port_);
  if (!listen_->Valid()) return false;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void VoiceControl::Stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  listen_->Reset();
}

void VoiceControl::Loop() {
  while (!stopping_) {
    pollfd p{listen_->Get(), POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    Fd client(::accept4(listen_->Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.Valid()) continue;
    std::string pending;
    char buf[512];
    while (!stopping_) {
      pollfd q{client.Get(), POLLIN, 0};
      int n = ::poll(&q, 1, kPollMs);
      if (n == 0) continue;
      ssize_t r = n > 0 ? ::read(client.Get(), buf, sizeof buf) : -1;
      if (r <= 0) break;
      pending.append(buf, static_cast<size_t>(r));
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        std::string answer = server_.Execute(pending.substr(0, nl)) + "\n";
        pending.erase(0, nl + 1);
        if (!WriteAll(client.Get(), answer)) break;
      }
    }
  }
}

}  // namespace velk::sim
