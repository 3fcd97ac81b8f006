#include "DevNotifyChannel.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "Utf.h"
#include "Wait.h"
#include "platform/device.h"

namespace platform::detail {
namespace {

constexpr size_t kMaxDatagram = 1024;

void Put(std::string& s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
uint64_t Get(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

constexpr ssize_t kStranger = -2;

// One datagram, or kStranger when it came from a process of another user (an abstract socket is
// open to every local process): the device's notifications are its own processes' alone.
ssize_t ReceiveFromThisUser(int fd, std::vector<char>* buf) {
  iovec io{buf->data(), buf->size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
  if (n < 0) return n;
  const ucred* cred = nullptr;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
      cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
  if (!cred || cred->uid != ::geteuid()) {
    std::fprintf(stderr, "velk: device notifications: a datagram of user %ld dropped\n",
                 cred ? static_cast<long>(cred->uid) : -1L);
    return kStranger;
  }
  return n;
}

// The abstract socket of process `pid` of this device (no path: runtime folders can be deep).
socklen_t SocketName(const std::string& runtime, long pid, sockaddr_un* addr) {
  char name[64];
  int n = std::snprintf(name, sizeof name, "velk-devnotify-%016llx-%ld",
                        static_cast<unsigned long long>(Fnv1a(runtime)), pid);
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path + 1, name, static_cast<size_t>(n));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

std::vector<std::u16string> SplitNames(const std::string& list) {
  std::vector<std::u16string> out;
  std::string item;
  std::istringstream in(list);
  while (std::getline(in, item, ',')) {
    size_t a = item.find_first_not_of(" \t"), b = item.find_last_not_of(" \t");
    if (a != std::string::npos) out.push_back(Utf8ToUtf16(item.substr(a, b - a + 1)));
  }
  return out;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char16_t>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string EncodeNotice(const DeviceNotice& n) {
  std::string s = "VDN1";
  Put(s, n.seq, 8);
  Put(s, n.attached ? 1 : 0, 1);
  Put(s, n.type, 4);
  Put(s, n.name.size(), 2);
  for (char16_t c : n.name) Put(s, c, 2);
  return s;
}

bool DecodeNotice(const char* p, size_t n, DeviceNotice* out) {
  constexpr size_t kHead = 4 + 8 + 1 + 4 + 2;
  if (n < kHead || std::memcmp(p, "VDN1", 4) != 0) return false;
  size_t chars = Get(p + 17, 2);
  if (n != kHead + 2 * chars) return false;
  out->seq = Get(p + 4, 8);
  out->attached = p[12] != 0;
  out->type = static_cast<uint32_t>(Get(p + 13, 4));
  out->name.clear();
  for (size_t i = 0; i < chars; ++i) out->name += static_cast<char16_t>(Get(p + kHead + 2 * i, 2));
  return true;
}

struct DevNotifyChannel::State {
  std::mutex mu;  // this process's threads, before the flock that orders processes
  std::string runtime;
  std::string dir;
  int lockFd = -1;
  int sock = -1;  // the listening socket, once joined
  int wake = -1;  // ends the listener
  std::thread listener;
  std::mutex receiverMu;
  std::function<void(const DeviceNotice&)> receiver;

  // Held while the device's state is read or changed.
  class DeviceLock {
   public:
    explicit DeviceLock(State& s) : s_(s), lock_(s.mu) {
      s_.OpenLocked();
      if (s_.lockFd >= 0)
        while (::flock(s_.lockFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~DeviceLock() {
      if (s_.lockFd >= 0) ::flock(s_.lockFd, LOCK_UN);
    }

   private:
    State& s_;
    std::unique_lock<std::mutex> lock_;
  };

  void OpenLocked() {
    const std::string& rt = RuntimeDir();
    if (rt != runtime) {
      ResetLocked();
      runtime = rt;
      dir = rt + "/devnotify";
      ::mkdir(dir.c_str(), 0700);
      ::mkdir((dir + "/proc").c_str(), 0700);
      lockFd = ::open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (lockFd < 0) std::fprintf(stderr, "velk: device notifications: cannot open %s/lock\n", dir.c_str());
    }
  }

  // The process now belongs to another device (tests): the old device's listener goes.
  void ResetLocked() {
    if (listener.joinable()) {
      uint64_t one = 1;
      ssize_t w = ::write(wake, &one, sizeof one);
      (void)w;
      listener.join();
    }
    if (sock >= 0) {
      ::unlink((dir + "/proc/" + std::to_string(::getpid())).c_str());
      ::close(sock);
    }
    if (wake >= 0) ::close(wake);
    if (lockFd >= 0) ::close(lockFd);
    sock = wake = lockFd = -1;
    runtime.clear();
  }

  void ReadStateLocked(uint64_t* seq, std::vector<std::u16string>* attached) {
    std::ifstream in(dir + "/state");
    std::string line;
    if (!in || !std::getline(in, line) || line.compare(0, 4, "seq ") != 0) {
      *seq = 0;
      *attached = SplitNames(Setting("attached_devices"));
      return;
    }
    *seq = std::strtoull(line.c_str() + 4, nullptr, 10);
    attached->clear();
    while (std::getline(in, line))
      if (!line.empty()) attached->push_back(Utf8ToUtf16(line));
  }

  void WriteStateLocked(uint64_t seq, const std::vector<std::u16string>& attached) {
    std::string text = "seq " + std::to_string(seq) + "\n";
    for (const auto& name : attached) text += Utf16ToUtf8(name.data(), name.size()) + "\n";
    std::string tmp = dir + "/state." + std::to_string(::getpid()) + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) ::close(fd);
    if (!ok || ::rename(tmp.c_str(), (dir + "/state").c_str()) != 0) {
      ::unlink(tmp.c_str());
      std::fprintf(stderr, "velk: device notifications: cannot write %s/state\n", dir.c_str());
    }
  }

  void ListenLocked() {
    if (sock >= 0) return;
    sockaddr_un addr;
    socklen_t len = SocketName(runtime, ::getpid(), &addr);
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
      std::fprintf(stderr, "velk: device notifications: cannot listen (%s); other processes cannot reach this one\n",
                   std::strerror(errno));
      if (fd >= 0) ::close(fd);
      return;
    }
    // Every datagram then carries its sender's credentials from the kernel.
    int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
      std::fprintf(stderr, "velk: device notifications: cannot check senders (%s); not listening\n", std::strerror(errno));
      ::close(fd);
      return;
    }
    sock = fd;
    wake = ::eventfd(0, EFD_CLOEXEC);
    int mark = ::open((dir + "/proc/" + std::to_string(::getpid())).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (mark >= 0) ::close(mark);
    listener = std::thread([this, fd, w = wake] { Listen(fd, w); });
  }

  void Listen(int fd, int w) {
    std::vector<char> buf(kMaxDatagram);
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {w, POLLIN, 0}};
      if (PollUntil(fds, 2, kForever) < 0) continue;
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      ssize_t n = ReceiveFromThisUser(fd, &buf);
      if (n == kStranger) continue;
      DeviceNotice notice;
      if (n <= 0 || !DecodeNotice(buf.data(), static_cast<size_t>(n), &notice)) {
        if (n > 0) std::fprintf(stderr, "velk: device notifications: a malformed datagram of %zd bytes dropped\n", n);
        continue;
      }
      std::lock_guard<std::mutex> lock(receiverMu);
      if (receiver) receiver(notice);
    }
  }

  void TellOthersLocked(const DeviceNotice& notice) {
    DIR* d = ::opendir((dir + "/proc").c_str());
    if (!d) return;
    std::string bytes = EncodeNotice(notice);
    int out = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    long self = ::getpid();
    while (dirent* e = ::readdir(d)) {
      char* end = nullptr;
      long pid = std::strtol(e->d_name, &end, 10);
      if (pid <= 0 || *end || pid == self || out < 0) continue;
      sockaddr_un addr;
      socklen_t len = SocketName(runtime, pid, &addr);
      if (::sendto(out, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                   len) >= 0)
        continue;
      if (errno == ECONNREFUSED || errno == ENOENT)
        ::unlink((dir + "/proc/" + e->d_name).c_str());  // that process has gone
      else
        std::fprintf(stderr, "velk: device notifications: process %ld missed one (%s)\n", pid, std::strerror(errno));
    }
    if (out >= 0) ::close(out);
    ::closedir(d);
  }
};

DevNotifyChannel& DevNotifyChannel::Get() {
  // Lives as long as the process: its listener may still run while statics are destroyed.
  static DevNotifyChannel* c = [] {
    auto* made = new DevNotifyChannel;
    made->s_ = new State;
    return made;
  }();
  return *c;
}

void DevNotifyChannel::SetReceiver(std::function<void(const DeviceNotice&)> receiver) {
  std::lock_guard<std::mutex> lock(s_->receiverMu);
  s_->receiver = std::move(receiver);
}

void DevNotifyChannel::Join(
    const std::function<void(uint64_t seq, const std::vector<std::u16string>& attached)>& withSnapshot) {
  State::DeviceLock lock(*s_);
  s_->ListenLocked();
  uint64_t seq;
  std::vector<std::u16string> attached;
  s_->ReadStateLocked(&seq, &attached);
  withSnapshot(seq, attached);
}

void DevNotifyChannel::Publish(DeviceNotice notice, const std::function<void(const DeviceNotice&)>& local) {
  State::DeviceLock lock(*s_);
  uint64_t seq;
  std::vector<std::u16string> attached;
  s_->ReadStateLocked(&seq, &attached);
  notice.seq = seq + 1;
  auto it = attached.begin();
  while (it != attached.end() && !SameName(*it, notice.name)) ++it;
  if (notice.attached && it == attached.end()) attached.push_back(notice.name);
  if (!notice.attached && it != attached.end()) attached.erase(it);
  s_->WriteStateLocked(notice.seq, attached);
  s_->TellOthersLocked(notice);
  local(notice);
}

std::vector<std::u16string> DevNotifyChannel::Attached() {
  State::DeviceLock lock(*s_);
  uint64_t seq;
  std::vector<std::u16string> attached;
  s_->ReadStateLocked(&seq, &attached);
  return attached;
}

}  // namespace platform::detail
