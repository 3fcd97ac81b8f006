#include "FilesShare.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// The device's gate: a page made whole under a name of its own and then linked in, so that no
// process ever maps one half made. Null when the runtime folder cannot hold it.
pthread_mutex_t* MapGate(const std::string& path) {
  constexpr size_t kSize = 4096;
  for (int attempt = 0; attempt < 4; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      struct stat st;
      void* mem = MAP_FAILED;
      if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(pthread_mutex_t)))
        mem = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      ::close(fd);
      return mem == MAP_FAILED ? nullptr : static_cast<pthread_mutex_t*>(mem);
    }
    if (errno != ENOENT) return nullptr;
    std::string made = path + ".XXXXXX";
    fd = ::mkostemp(made.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* mem = ::ftruncate(fd, kSize) == 0 ? ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                                            : MAP_FAILED;
    ::close(fd);
    bool linked = false;
    int linkErr = 0;
    if (mem != MAP_FAILED) {
      pthread_mutexattr_t attr;
      ::pthread_mutexattr_init(&attr);
      ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
      ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
      ::pthread_mutex_init(static_cast<pthread_mutex_t*>(mem), &attr);
      ::pthread_mutexattr_destroy(&attr);
      linked = ::link(made.c_str(), path.c_str()) == 0;
      linkErr = errno;
    }
    ::unlink(made.c_str());
    if (linked) return static_cast<pthread_mutex_t*>(mem);
    if (mem != MAP_FAILED) ::munmap(mem, kSize);
    if (mem == MAP_FAILED || linkErr != EEXIST) return nullptr;
    // Another process linked its gate first: that one is the device's.
  }
  return nullptr;
}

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
  // A device reset drops the mapping (another runtime folder, another gate).
  if (!gate_) gate_ = MapGate(RuntimeDir() + "/files.gate");
  // Without the gate, only this process is held.
  locked_ = false;
  if (!gate_) return;
  int r = ::pthread_mutex_lock(gate_);
  // A holder that died leaves nothing half done that the gate guards: the host's files are what
  // they are, and its claims died with it.
  if (r == EOWNERDEAD) r = ::pthread_mutex_consistent(gate_);
  locked_ = r == 0;
}

void ShareMutex::unlock() {
  if (--depth_ == 0 && locked_) {
    ::pthread_mutex_unlock(gate_);
    locked_ = false;
  }
  mu_.unlock();
}

void ShareMutex::Forked() { locked_ = false; }

void ShareMutex::Reset() {
  std::lock_guard<std::recursive_mutex> l(mu_);
  if (depth_ == 0 && gate_) {
    ::munmap(gate_, 4096);
    gate_ = nullptr;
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
