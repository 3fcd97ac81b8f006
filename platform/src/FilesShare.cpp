#include "FilesShare.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/device.h"

namespace platform::detail {
namespace {

// The claim bytes: for access k (read, write, delete) kHeld + k is locked by every open that has
// it and kRefused + k by every open that does not share it. Far past any file a device holds.
constexpr off_t kHeld = off_t(1) << 62;
constexpr off_t kRefused = kHeld + 3;
constexpr DWORD kAccess[3] = {GENERIC_READ, GENERIC_WRITE, DELETE};
constexpr DWORD kShare[3] = {FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE};

ShareMutex& TheMutex() {
  static ShareMutex* m = new ShareMutex;  // leaked: files are closed by static destructors too
  return *m;
}

DWORD Normalise(DWORD access) {
  DWORD a = access & (GENERIC_READ | GENERIC_WRITE | DELETE);
  if (access & GENERIC_ALL) a |= GENERIC_READ | GENERIC_WRITE | DELETE;
  return a;
}

bool SetLock(int fd, int cmd, short type, off_t start) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd, cmd, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether another description holds a lock on the byte.
bool LockedElsewhere(int fd, off_t start) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool ConflictsOn(int fd, DWORD access, DWORD share) {
  DWORD a = Normalise(access);
  if (!a) return false;
  for (int k = 0; k < 3; ++k) {
    if ((a & kAccess[k]) && LockedElsewhere(fd, kRefused + k)) return true;
    if (!(share & kShare[k]) && LockedElsewhere(fd, kHeld + k)) return true;
  }
  return false;
}

// Shared locks need a readable description, whatever access the open itself has.
ShareHold ClaimOn(int lockFd, DWORD a, DWORD share) {
  if (lockFd < 0) return ShareHold();
  for (int k = 0; k < 3; ++k) {
    if (a & kAccess[k]) SetLock(lockFd, F_OFD_SETLK, F_RDLCK, kHeld + k);
    if (!(share & kShare[k])) SetLock(lockFd, F_OFD_SETLK, F_RDLCK, kRefused + k);
  }
  return ShareHold(lockFd);
}

constexpr int kProbeFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

}  // namespace

ShareHold& ShareHold::operator=(ShareHold&& o) noexcept {
  if (this != &o) {
    Release();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void ShareHold::Release() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

void ShareMutex::lock() {
  mu_.lock();
  if (depth_++ > 0) return;
  // A lock file the host unlocks when its holder dies; without one, only this process is held.
  gate_ = ::open((RuntimeDir() + "/files.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (gate_ >= 0 && !SetLock(gate_, F_OFD_SETLKW, F_WRLCK, 0)) {
    ::close(gate_);
    gate_ = -1;
  }
}

void ShareMutex::unlock() {
  if (--depth_ == 0 && gate_ >= 0) {
    ::close(gate_);
    gate_ = -1;
  }
  mu_.unlock();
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
