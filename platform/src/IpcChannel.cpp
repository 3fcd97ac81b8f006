#include "IpcChannel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "Wait.h"
#include "platform/device.h"

namespace platform::detail {
namespace {

// Routes other processes may announce to this one at a time (a route per thread and peer).
constexpr size_t kMaxRoutes = 4096;

uint64_t RuntimeKey(const std::string& runtime) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : runtime) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The process at the other end of a Unix socket, as the kernel knows it (for a connecting socket:
// the listener, as it was when it called listen). False when it is not of the device's user,
// who alone may send the device's windows messages: the abstract name is open to every user.
bool PeerOfOurs(int fd, uint32_t* pid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  *pid = static_cast<uint32_t>(cred.pid);
  if (cred.uid == ::geteuid()) return true;
  std::fprintf(stderr, "velk platform: window message connection of process %d (user %u) refused: not the device's user\n",
               static_cast<int>(cred.pid), static_cast<unsigned>(cred.uid));
  return false;
}

socklen_t Address(sockaddr_un* a, uint64_t key, uint32_t pid) {
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  int n = std::snprintf(a->sun_path + 1, sizeof a->sun_path - 1, "velk-w-%016llx-%u",
                        static_cast<unsigned long long>(key), pid);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

}  // namespace

IpcConnection::~IpcConnection() { ::close(fd_); }

bool IpcConnection::Write(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closed_ = true;
      ::shutdown(fd_, SHUT_RDWR);  // the reader sees the end and releases the waiters
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

uint32_t IpcConnection::Peer() const { return peer_; }

bool IpcConnection::ReadFrames(std::vector<IpcFrame>& out, std::vector<char>& buf) {
  ssize_t n;
  do {
    n = ::recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (n <= 0) return false;
  in_.append(buf.data(), static_cast<size_t>(n));
  size_t at = 0;
  bool ok = true;
  for (;;) {
    IpcFrame f;
    long used = DecodeFrame(in_.data() + at, in_.size() - at, &f);
    if (used == 0) break;
    if (used < 0) {
      std::fprintf(stderr, "velk platform: malformed window message stream, connection closed\n");
      ok = false;
      break;
    }
    at += static_cast<size_t>(used);
    out.push_back(std::move(f));
  }
  in_.erase(0, at);
  return ok;
}

void IpcConnection::ShutDown() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  ::shutdown(fd_, SHUT_RDWR);
}

struct IpcChannel::State {
  uint64_t key = 0;
  uint32_t pid = 0;
  int listenFd = -1;
  int wakeFd = -1;
  std::mutex mu;
  std::vector<std::shared_ptr<IpcConnection>> conns;
  std::map<uint32_t, std::shared_ptr<IpcConnection>> outgoing;
  std::map<std::pair<uint32_t, uint32_t>, std::weak_ptr<IpcConnection>> routes;  // (peer, id): theirs
  std::atomic<uint64_t> seq{1};
  bool standIn = false;                                // a thread reads `claimed` in the reader's stead
  std::vector<std::shared_ptr<IpcConnection>> claimed;
  bool readerLeaves = false;                           // the reader polls without them: wake it at the end

  bool ClaimedLocked(const std::shared_ptr<IpcConnection>& c) const {
    return standIn && std::find(claimed.begin(), claimed.end(), c) != claimed.end();
  }

  std::mutex writeMu;
  WaitCondition writeCond;
  std::deque<std::pair<std::shared_ptr<IpcConnection>, std::string>> writes;
};

namespace {

struct ChannelHolder {
  std::mutex mu;
  std::string runtime;
  IpcChannel* channel = nullptr;
  std::vector<IpcChannel*> retired;  // earlier devices' channels: their threads still run
};

ChannelHolder& Holder() {
  static ChannelHolder* h = new ChannelHolder;  // leaked: its threads outlive static destruction
  return *h;
}

}  // namespace

IpcChannel& IpcChannel::Get() {
  ChannelHolder& h = Holder();
  const std::string& runtime = RuntimeDir();
  std::lock_guard<std::mutex> lock(h.mu);
  if (h.channel && h.runtime == runtime) return *h.channel;
  auto* s = new State;
  s->key = RuntimeKey(runtime);
  s->pid = static_cast<uint32_t>(::getpid());
  s->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un addr;
  socklen_t len = Address(&addr, s->key, s->pid);
  if (s->listenFd < 0 || ::bind(s->listenFd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(s->listenFd, 64) != 0) {
    std::fprintf(stderr, "velk platform: cannot listen for window messages: %s\n", std::strerror(errno));
    std::abort();
  }
  s->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::thread(ReadLoop, s).detach();
  std::thread(WriteLoop, s).detach();
  if (h.channel) h.retired.push_back(h.channel);
  h.channel = new IpcChannel(s);
  h.runtime = runtime;
  return *h.channel;
}

IpcChannel* IpcChannel::Started() {
  ChannelHolder& h = Holder();
  const std::string& runtime = RuntimeDir();
  std::lock_guard<std::mutex> lock(h.mu);
  return h.channel && h.runtime == runtime ? h.channel : nullptr;
}

bool IpcChannel::StandIn(std::vector<std::shared_ptr<IpcConnection>>* conns) {
  std::lock_guard<std::mutex> lock(s_->mu);
  if (s_->standIn || s_->conns.empty()) return false;
  s_->standIn = true;
  s_->claimed = s_->conns;
  *conns = s_->claimed;
  return true;
}

void IpcChannel::EndStandIn() {
  bool wake;
  {
    std::lock_guard<std::mutex> lock(s_->mu);
    s_->standIn = false;
    s_->claimed.clear();
    wake = s_->readerLeaves;
    s_->readerLeaves = false;
  }
  if (wake) {
    uint64_t one = 1;
    ssize_t ignored = ::write(s_->wakeFd, &one, sizeof one);
    (void)ignored;
  }
}

void IpcChannel::Serve(const std::shared_ptr<IpcConnection>& c) {
  thread_local std::vector<char> buf(64 * 1024);
  std::vector<IpcFrame> frames;
  Serve(s_, c, frames, buf);
}

std::shared_ptr<IpcConnection> IpcChannel::ConnectTo(uint32_t pid) {
  {
    std::lock_guard<std::mutex> lock(s_->mu);
    auto it = s_->outgoing.find(pid);
    if (it != s_->outgoing.end()) {
      std::lock_guard<std::mutex> c(it->second->mu_);
      if (!it->second->closed_) return it->second;
    }
  }
  std::shared_ptr<IpcConnection> conn = Dial(pid);
  if (!conn) return nullptr;
  {
    std::lock_guard<std::mutex> lock(s_->mu);
    s_->conns.push_back(conn);
    s_->outgoing[pid] = conn;
  }
  uint64_t one = 1;
  ssize_t ignored = ::write(s_->wakeFd, &one, sizeof one);
  (void)ignored;
  return conn;
}

std::shared_ptr<IpcConnection> IpcChannel::OpenRoute(uint32_t pid, uint32_t id) {
  std::shared_ptr<IpcConnection> route = Dial(pid);
  IpcFrame hello;
  hello.type = IpcType::kRoute;
  hello.seq = id;
  hello.senderPid = s_->pid;
  if (!route || !route->Write(EncodeFrame(hello))) return nullptr;
  return route;
}

std::shared_ptr<IpcConnection> IpcChannel::RouteFor(uint32_t peer, uint32_t id) {
  std::lock_guard<std::mutex> lock(s_->mu);
  auto it = s_->routes.find({peer, id});
  return it == s_->routes.end() ? nullptr : it->second.lock();
}

// A connection to the listener of process `pid`, checked to be that process of our user.
std::shared_ptr<IpcConnection> IpcChannel::Dial(uint32_t pid) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  sockaddr_un addr;
  socklen_t len = Address(&addr, s_->key, pid);
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
  } while (rc != 0 && errno == EINTR);
  uint32_t listener = 0;
  if (rc == 0 && !PeerOfOurs(fd, &listener)) rc = -1;
  if (rc == 0 && listener != pid) {
    // Another process holds the name the window's process listens on: it gets nothing of ours.
    std::fprintf(stderr, "velk platform: the window message name of process %u is held by process %u, not used\n",
                 pid, listener);
    rc = -1;
  }
  if (rc != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_shared<IpcConnection>(fd, pid);
}

void IpcChannel::WriteLater(std::shared_ptr<IpcConnection> conn, std::string bytes) {
  {
    std::lock_guard<std::mutex> lock(s_->writeMu);
    s_->writes.emplace_back(std::move(conn), std::move(bytes));
  }
  s_->writeCond.NotifyOne();
}

uint64_t IpcChannel::NextSeq() { return s_->seq.fetch_add(1); }

void IpcChannel::WriteLoop(State* s) {
  for (;;) {
    std::pair<std::shared_ptr<IpcConnection>, std::string> job;
    {
      std::unique_lock<std::mutex> lock(s->writeMu);
      s->writeCond.Wait(lock, [&] { return !s->writes.empty(); });
      job = std::move(s->writes.front());
      s->writes.pop_front();
    }
    job.first->Write(job.second);
  }
}

void IpcChannel::Serve(State* s, const std::shared_ptr<IpcConnection>& c, std::vector<IpcFrame>& frames,
                       std::vector<char>& buf) {
  std::lock_guard<std::mutex> reading(c->readMu_);
  frames.clear();
  bool lost = !c->ReadFrames(frames, buf);
  for (IpcFrame& f : frames) {
    if (f.type != IpcType::kRoute) {
      OnIpcFrame(f, c);
      continue;
    }
    std::lock_guard<std::mutex> lock(s->mu);
    if (s->routes.size() >= kMaxRoutes) {
      for (auto it = s->routes.begin(); it != s->routes.end();) it = it->second.expired() ? s->routes.erase(it) : ++it;
    }
    if (s->routes.size() < kMaxRoutes) s->routes[{c->Peer(), static_cast<uint32_t>(f.seq)}] = c;
  }
  if (!lost) return;
  c->ShutDown();
  {
    std::lock_guard<std::mutex> lock(s->mu);
    s->conns.erase(std::remove(s->conns.begin(), s->conns.end(), c), s->conns.end());
    for (auto it = s->outgoing.begin(); it != s->outgoing.end(); ++it) {
      if (it->second == c) {
        s->outgoing.erase(it);
        break;
      }
    }
    for (auto it = s->routes.begin(); it != s->routes.end();) {
      std::shared_ptr<IpcConnection> r = it->second.lock();
      it = (!r || r == c) ? s->routes.erase(it) : ++it;
    }
  }
  OnIpcConnectionLost(c.get());
}

void IpcChannel::ReadLoop(State* s) {
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<IpcConnection>> polled;
  std::vector<char> buf(256 * 1024);
  std::vector<IpcFrame> frames;
  for (;;) {
    fds.clear();
    polled.clear();
    fds.push_back({s->listenFd, POLLIN, 0});
    fds.push_back({s->wakeFd, POLLIN, 0});
    {
      std::lock_guard<std::mutex> lock(s->mu);
      s->readerLeaves = false;
      for (auto& c : s->conns) {
        if (s->ClaimedLocked(c)) {
          s->readerLeaves = true;
          continue;
        }
        fds.push_back({c->fd_, POLLIN, 0});
        polled.push_back(c);
      }
    }
    if (PollUntil(fds.data(), fds.size(), kForever) < 0) continue;
    if (fds[0].revents & POLLIN) {
      for (;;) {
        int fd = ::accept4(s->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        uint32_t peer = 0;
        if (!PeerOfOurs(fd, &peer)) {
          ::close(fd);
          continue;
        }
        std::lock_guard<std::mutex> lock(s->mu);
        s->conns.push_back(std::make_shared<IpcConnection>(fd, peer));
      }
    }
    if (fds[1].revents & POLLIN) {
      uint64_t v;
      ssize_t ignored = ::read(s->wakeFd, &v, sizeof v);
      (void)ignored;
    }
    for (size_t i = 0; i < polled.size(); ++i) {
      if (!fds[i + 2].revents) continue;
      {
        // A thread stood in since the poll began: what arrived is its to read.
        std::lock_guard<std::mutex> lock(s->mu);
        if (s->ClaimedLocked(polled[i])) continue;
      }
      Serve(s, polled[i], frames, buf);
    }
  }
}

}  // namespace platform::detail
