#include "FilesShare.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/device.h"

namespace platform::detail {
namespace {

// The claim bytes, far past any file a device holds: one byte per access an open holds (read,
// write, delete) and one per access it refuses to share, laid out so that the usual claims are one
// run (a no-sharing writer holds bytes 2-5) and cost one lock call:
//   0 held delete | 1 held read | 2 held write | 3 refused read | 4 refused write | 5 refused delete
constexpr off_t kBase = off_t(1) << 62;
constexpr int kBytes = 6;
constexpr DWORD kAccess[3] = {GENERIC_READ, GENERIC_WRITE, DELETE};
constexpr DWORD kShare[3] = {FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE};
constexpr int kHeldByte[3] = {1, 2, 0};
constexpr int kRefusedByte[3] = {3, 4, 5};

ShareMutex& TheMutex() {
  static ShareMutex* m = [] {
    auto* made = new ShareMutex;  // leaked: files are closed by static destructors too
    OnDeviceReset([made] { made->Reset(); });
    // A forked child shares the parent's description of the lock file, and with it the lock.
    ::pthread_atfork(nullptr, nullptr, [] { TheMutex().Forked(); });
    return made;
  }();
  return *m;
}

DWORD Normalise(DWORD access) {
  DWORD a = access & (GENERIC_READ | GENERIC_WRITE | DELETE);
  if (access & GENERIC_ALL) a |= GENERIC_READ | GENERIC_WRITE | DELETE;
  return a;
}

bool SetLock(int fd, int cmd, short type, off_t start, off_t len = 1) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  for (;;) {
    if (::fcntl(fd, cmd, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether another description holds a lock on any of the bytes.
bool LockedElsewhere(int fd, off_t start, off_t len) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Calls f(start, length) for each run of marked claim bytes.
template <typename F>
bool EachRun(const bool (&marked)[kBytes], F f) {
  for (int i = 0; i < kBytes;) {
    if (!marked[i]) {
      ++i;
      continue;
    }
    int j = i;
    while (j < kBytes && marked[j]) ++j;
    if (f(kBase + i, off_t(j - i))) return true;
    i = j;
  }
  return false;
}

bool ConflictsOn(int fd, DWORD access, DWORD share) {
  DWORD a = Normalise(access);
  if (!a) return false;
  // Another open refusing an access this one wants, or holding one this one refuses.
  bool probe[kBytes] = {};
  for (int k = 0; k < 3; ++k) {
    if (a & kAccess[k]) probe[kRefusedByte[k]] = true;
    if (!(share & kShare[k])) probe[kHeldByte[k]] = true;
  }
  return EachRun(probe, [fd](off_t start, off_t len) { return LockedElsewhere(fd, start, len); });
}

// Shared locks need a readable description, whatever access the open itself has.
ShareHold ClaimOn(int lockFd, DWORD a, DWORD share, bool owned = true) {
  if (lockFd < 0) return ShareHold();
  bool claim[kBytes] = {};
  for (int k = 0; k < 3; ++k) {
    if (a & kAccess[k]) claim[kHeldByte[k]] = true;
    if (!(share & kShare[k])) claim[kRefusedByte[k]] = true;
  }
  EachRun(claim, [lockFd](off_t start, off_t len) {
    SetLock(lockFd, F_OFD_SETLK, F_RDLCK, start, len);
    return false;
  });
  return ShareHold(lockFd, owned);
}

constexpr int kProbeFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

}  // namespace

ShareHold& ShareHold::operator=(ShareHold&& o) noexcept {
  if (this != &o) {
    Release();
    fd_ = o.fd_;
    owned_ = o.owned_;
    o.fd_ = -1;
  }
  return *this;
}

void ShareHold::Release() {
  if (fd_ < 0) return;
  if (owned_)
    ::close(fd_);
  else
    SetLock(fd_, F_OFD_SETLK, F_UNLCK, kBase, kBytes);
  fd_ = -1;
}

void ShareMutex::lock() {
  mu_.lock();
  if (depth_++ > 0) return;
  // The lock file stays open between holds: opening it anew for every open of a file cost more
  // than the open itself. A device reset drops it (another runtime folder, another lock file).
  if (gate_ < 0) gate_ = ::open((RuntimeDir() + "/files.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Without the lock file, only this process is held.
  locked_ = gate_ >= 0 && SetLock(gate_, F_OFD_SETLKW, F_WRLCK, 0);
}

void ShareMutex::unlock() {
  if (--depth_ == 0 && locked_) {
    SetLock(gate_, F_OFD_SETLK, F_UNLCK, 0);
    locked_ = false;
  }
  mu_.unlock();
}

void ShareMutex::Forked() {
  if (gate_ >= 0) ::close(gate_);
  gate_ = -1;
  locked_ = false;
}

void ShareMutex::Reset() {
  std::lock_guard<std::recursive_mutex> l(mu_);
  if (depth_ == 0 && gate_ >= 0) {
    ::close(gate_);
    gate_ = -1;
  }
}

void ShareHold::Closing(int fd) {
  if (!owned_ && fd_ == fd)
    fd_ = -1;
  else
    Release();
}

ShareLock ShareRegistry::Lock() { return ShareLock(TheMutex()); }

bool ShareRegistry::Conflicts(int fd, DWORD access, DWORD share) { return ConflictsOn(fd, access, share); }

ShareHold ShareRegistry::Register(int fd, DWORD access, DWORD share) {
  DWORD a = Normalise(access);
  if (!a) return ShareHold();
  // The claim gets a readable description of its own: the open's may be write-only, and the
  // claim ends at CloseHandle even while a call in flight keeps the open's descriptor.
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ClaimOn(::open(self, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY), a, share);
}

ShareHold ShareRegistry::RegisterOwn(int fd, DWORD access, DWORD share) {
  DWORD a = Normalise(access);
  if (!a) return ShareHold();
  return ClaimOn(fd, a, share, false);
}

bool ShareRegistry::ConflictsAt(const std::string& host, DWORD access, DWORD share) {
  if (!Normalise(access)) return false;
  int fd = ::open(host.c_str(), kProbeFlags);
  if (fd < 0) return false;
  bool c = ConflictsOn(fd, access, share);
  ::close(fd);
  return c;
}

ShareHold ShareRegistry::RegisterAt(const std::string& host, DWORD access, DWORD share) {
  DWORD a = Normalise(access);
  if (!a) return ShareHold();
  return ClaimOn(::open(host.c_str(), kProbeFlags), a, share);
}

}  // namespace platform::detail
