#include "WindowDirectory.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/device.h"
#include "platform/widestr.h"

namespace platform::detail {
namespace {

constexpr uint32_t kMagic = 0x57444952;  // "WDIR"
constexpr uint32_t kVersion = 1;
constexpr int kWindowSlots = 1024;
constexpr int kNameSlots = 1024;
constexpr int kTitleMax = 255;
constexpr int kClassMax = 63;
constexpr int kNameMax = 255;
constexpr uint32_t kFirstHwnd = 0x00010000;
// The program uses 0xC009 as a fixed message number of its own.
constexpr UINT kReservedMessage = 0xC009;

constexpr uint32_t kVisible = 1, kDisabled = 2, kTopmost = 4;

struct SharedWindow {
  uint32_t hwnd;  // 0: free slot
  uint32_t pid;
  uint32_t tid;
  uint32_t owner;
  int32_t left, top, right, bottom;
  uint32_t flags;
  int32_t z;
  uint16_t titleLen;
  uint16_t classLen;
  char16_t title[kTitleMax + 1];
  char16_t cls[kClassMax + 1];
};

struct SharedName {
  uint16_t id;
  uint16_t len;
  char16_t name[kNameMax + 1];
};

bool SameText(const std::u16string& a, const char16_t* b, size_t n) {
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (towlower(a[i]) != towlower(b[i])) return false;
  return true;
}

void Store(char16_t* dst, uint16_t* len, const std::u16string& s, size_t max) {
  size_t n = std::min(s.size(), max);
  std::memcpy(dst, s.data(), n * sizeof(char16_t));
  dst[n] = 0;
  *len = static_cast<uint16_t>(n);
}

DirectoryRecord ToRecord(const SharedWindow& w) {
  DirectoryRecord r;
  r.hwnd = w.hwnd;
  r.pid = w.pid;
  r.tid = w.tid;
  r.owner = w.owner;
  r.rect = RECT{w.left, w.top, w.right, w.bottom};
  r.visible = w.flags & kVisible;
  r.enabled = !(w.flags & kDisabled);
  r.topmost = w.flags & kTopmost;
  r.z = w.z;
  r.title.assign(w.title, std::min<size_t>(w.titleLen, kTitleMax));
  r.className.assign(w.cls, std::min<size_t>(w.classLen, kClassMax));
  return r;
}

void FromRecord(SharedWindow& w, const DirectoryRecord& r) {
  w.pid = r.pid;
  w.tid = r.tid;
  w.owner = r.owner;
  w.left = r.rect.left;
  w.top = r.rect.top;
  w.right = r.rect.right;
  w.bottom = r.rect.bottom;
  uint32_t keep = w.flags & kTopmost;  // the band is the z-order's, not the owner's
  w.flags = keep | (r.visible ? kVisible : 0) | (r.enabled ? 0 : kDisabled);
  Store(w.title, &w.titleLen, r.title, kTitleMax);
  Store(w.cls, &w.classLen, r.className, kClassMax);
}

// Above: topmost band first, then higher z.
bool Above(const SharedWindow& a, const SharedWindow& b) {
  bool ta = a.flags & kTopmost, tb = b.flags & kTopmost;
  if (ta != tb) return ta;
  if (a.z != b.z) return a.z > b.z;
  return a.hwnd > b.hwnd;
}

}  // namespace

struct WindowDirectory::Shared {
  uint32_t magic;
  uint32_t version;
  uint32_t windowSlots;
  uint32_t nameSlots;
  pthread_mutex_t mu;
  std::atomic<uint64_t> generation;
  uint32_t nextHwnd;
  uint32_t foreground;
  uint32_t capture;  // may be a child window, which has no record
  uint32_t capturePid;
  uint32_t windowHigh;  // slots [0, windowHigh) may be used
  uint32_t nameCount;
  uint32_t nextMessage;
  int32_t zTop;
  int32_t zBottom;
  SharedWindow windows[kWindowSlots];
  SharedName names[kNameSlots];
};

class WindowDirectory::Guard {
 public:
  explicit Guard(WindowDirectory& d) : d_(d) {
    int rc = pthread_mutex_lock(&d_.shared_->mu);
    // The last holder died inside: its record may be half written, the table is still usable.
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&d_.shared_->mu);
  }
  ~Guard() { pthread_mutex_unlock(&d_.shared_->mu); }

 private:
  WindowDirectory& d_;
};

namespace {

struct DirectoryHolder {
  std::mutex mu;
  std::string runtime;
  WindowDirectory* dir = nullptr;
  std::vector<WindowDirectory*> retired;  // earlier devices' maps, still reachable
};

DirectoryHolder& Holder() {
  static DirectoryHolder* h = new DirectoryHolder;  // leaked: used while the process exits
  return *h;
}

void RemoveOwnAtExit() { WindowDirectory::Get().RemoveProcess(static_cast<uint32_t>(::getpid())); }

}  // namespace

WindowDirectory& WindowDirectory::Get() {
  DirectoryHolder& h = Holder();
  const std::string& runtime = RuntimeDir();
  std::lock_guard<std::mutex> lock(h.mu);
  if (h.dir && h.runtime == runtime) return *h.dir;
  bool first = h.dir == nullptr;
  if (h.dir) h.retired.push_back(h.dir);  // the old device's stays mapped: a thread may still use it
  auto* d = new WindowDirectory;
  if (!d->Open(runtime)) {
    std::fprintf(stderr, "velk platform: cannot map the window directory in %s\n", runtime.c_str());
    std::abort();
  }
  h.dir = d;
  h.runtime = runtime;
  if (first) std::atexit(RemoveOwnAtExit);
  return *d;
}

bool WindowDirectory::Open(const std::string& runtime) {
  selfPid_ = static_cast<uint32_t>(::getpid());
  std::string path = runtime + "/windows.tab";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::flock(fd, LOCK_EX);  // only the first opener initialises
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 &&
            (st.st_size >= static_cast<off_t>(sizeof(Shared)) || ::ftruncate(fd, sizeof(Shared)) == 0);
  void* mem = ok ? ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (mem == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  shared_ = static_cast<Shared*>(mem);
  if (shared_->magic != kMagic) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&shared_->mu, &a);
    pthread_mutexattr_destroy(&a);
    shared_->version = kVersion;
    shared_->windowSlots = kWindowSlots;
    shared_->nameSlots = kNameSlots;
    shared_->nextHwnd = kFirstHwnd;
    shared_->nextMessage = 0xC000;
    __atomic_store_n(&shared_->magic, kMagic, __ATOMIC_RELEASE);
  } else if (shared_->version != kVersion || shared_->windowSlots != kWindowSlots ||
             shared_->nameSlots != kNameSlots) {
    std::fprintf(stderr, "velk platform: %s was made by another build of the layer\n", path.c_str());
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return false;
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);  // the mapping stays

  // A byte lock at offset pid says "this process lives"; the kernel drops it when the process ends.
  liveFd_ = ::open((runtime + "/windows.live").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (liveFd_ < 0) return false;
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = selfPid_;
  fl.l_len = 1;
  if (::fcntl(liveFd_, F_SETLK, &fl) != 0) return false;
  Guard g(*this);
  SweepLocked(selfPid_);  // records of an earlier process with this pid
  return true;
}

bool WindowDirectory::AliveLocked(uint32_t pid) {
  if (pid == selfPid_) return true;
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = pid;
  fl.l_len = 1;
  if (::fcntl(liveFd_, F_GETLK, &fl) != 0) return true;
  return fl.l_type != F_UNLCK;
}

void WindowDirectory::SweepLocked(uint32_t pid) {
  bool changed = false;
  for (uint32_t i = 0; i < shared_->windowHigh; ++i) {
    SharedWindow& w = shared_->windows[i];
    if (w.hwnd && w.pid == pid) {
      if (shared_->foreground == w.hwnd) shared_->foreground = 0;
      w.hwnd = 0;
      changed = true;
    }
  }
  if (shared_->capture && shared_->capturePid == pid) shared_->capture = 0;
  if (changed) BumpLocked();
}

int WindowDirectory::FindSlotLocked(uint32_t hwnd) {
  if (!hwnd) return -1;
  for (uint32_t i = 0; i < shared_->windowHigh; ++i)
    if (shared_->windows[i].hwnd == hwnd) return static_cast<int>(i);
  return -1;
}

void WindowDirectory::BumpLocked() { shared_->generation.fetch_add(1); }

uint32_t WindowDirectory::NewHwnd() {
  Guard g(*this);
  uint32_t h = shared_->nextHwnd;
  shared_->nextHwnd += 2;
  if (shared_->nextHwnd >= 0x7FFF0000u) shared_->nextHwnd = kFirstHwnd;
  return h;
}

bool WindowDirectory::Insert(const DirectoryRecord& r) {
  Guard g(*this);
  int slot = -1;
  for (uint32_t i = 0; i < shared_->windowHigh && slot < 0; ++i) {
    SharedWindow& w = shared_->windows[i];
    if (w.hwnd && !AliveLocked(w.pid)) SweepLocked(w.pid);
    if (!w.hwnd) slot = static_cast<int>(i);
  }
  if (slot < 0) {
    if (shared_->windowHigh >= kWindowSlots) return false;
    slot = static_cast<int>(shared_->windowHigh++);
  }
  SharedWindow& w = shared_->windows[slot];
  std::memset(&w, 0, sizeof w);
  FromRecord(w, r);
  w.flags = (w.flags & ~kTopmost) | (r.topmost ? kTopmost : 0);
  w.z = ++shared_->zTop;
  __atomic_store_n(&w.hwnd, r.hwnd, __ATOMIC_RELEASE);
  BumpLocked();
  return true;
}

void WindowDirectory::Update(const DirectoryRecord& r) {
  Guard g(*this);
  int slot = FindSlotLocked(r.hwnd);
  if (slot < 0) return;
  FromRecord(shared_->windows[slot], r);
  BumpLocked();
}

void WindowDirectory::Remove(uint32_t hwnd) {
  Guard g(*this);
  int slot = FindSlotLocked(hwnd);
  if (slot < 0) return;
  shared_->windows[slot].hwnd = 0;
  if (shared_->foreground == hwnd) shared_->foreground = 0;
  if (shared_->capture == hwnd) shared_->capture = 0;
  BumpLocked();
}

bool WindowDirectory::Lookup(uint32_t hwnd, DirectoryRecord* out) {
  Guard g(*this);
  int slot = FindSlotLocked(hwnd);
  if (slot < 0) return false;
  SharedWindow& w = shared_->windows[slot];
  if (!AliveLocked(w.pid)) {
    SweepLocked(w.pid);
    return false;
  }
  if (out) *out = ToRecord(w);
  return true;
}

std::vector<DirectoryRecord> WindowDirectory::List() {
  Guard g(*this);
  std::vector<const SharedWindow*> live;
  std::vector<uint32_t> dead, alive;
  for (uint32_t i = 0; i < shared_->windowHigh; ++i) {
    const SharedWindow& w = shared_->windows[i];
    if (!w.hwnd) continue;
    if (std::find(alive.begin(), alive.end(), w.pid) == alive.end()) {
      if (std::find(dead.begin(), dead.end(), w.pid) != dead.end()) continue;
      if (!AliveLocked(w.pid)) {
        dead.push_back(w.pid);
        continue;
      }
      alive.push_back(w.pid);
    }
    live.push_back(&w);
  }
  for (uint32_t pid : dead) SweepLocked(pid);
  std::sort(live.begin(), live.end(), [](const SharedWindow* a, const SharedWindow* b) { return Above(*a, *b); });
  std::vector<DirectoryRecord> out;
  out.reserve(live.size());
  for (const SharedWindow* w : live) out.push_back(ToRecord(*w));
  return out;
}

bool WindowDirectory::FindFirst(const std::function<bool(const DirectoryRecord&)>& match, DirectoryRecord* out) {
  for (const DirectoryRecord& r : List()) {
    if (match(r)) {
      if (out) *out = r;
      return true;
    }
  }
  return false;
}

void WindowDirectory::Raise(uint32_t hwnd, int topmost) {
  Guard g(*this);
  int slot = FindSlotLocked(hwnd);
  if (slot < 0) return;
  SharedWindow& w = shared_->windows[slot];
  if (topmost == 1) w.flags |= kTopmost;
  if (topmost == 0) w.flags &= ~kTopmost;
  w.z = ++shared_->zTop;
  BumpLocked();
}

void WindowDirectory::Lower(uint32_t hwnd) {
  Guard g(*this);
  int slot = FindSlotLocked(hwnd);
  if (slot < 0) return;
  SharedWindow& w = shared_->windows[slot];
  w.flags &= ~kTopmost;
  w.z = --shared_->zBottom;
  BumpLocked();
}

void WindowDirectory::PlaceBelow(uint32_t hwnd, uint32_t above) {
  Guard g(*this);
  int slot = FindSlotLocked(hwnd), ref = FindSlotLocked(above);
  if (slot < 0 || ref < 0 || slot == ref) return;
  SharedWindow& w = shared_->windows[slot];
  const SharedWindow& a = shared_->windows[ref];
  w.flags = (w.flags & ~kTopmost) | (a.flags & kTopmost);
  // Make room: everything of the band at or below `above` but above the window moves down by one.
  int32_t target = a.z - 1;
  for (uint32_t i = 0; i < shared_->windowHigh; ++i) {
    SharedWindow& o = shared_->windows[i];
    if (!o.hwnd || &o == &w || (o.flags & kTopmost) != (w.flags & kTopmost)) continue;
    if (o.z <= target) --o.z;
  }
  w.z = target;
  for (uint32_t i = 0; i < shared_->windowHigh; ++i)
    if (shared_->windows[i].hwnd) shared_->zBottom = std::min(shared_->zBottom, shared_->windows[i].z);
  BumpLocked();
}

uint32_t WindowDirectory::Foreground() {
  Guard g(*this);
  int slot = FindSlotLocked(shared_->foreground);
  if (slot < 0 || !AliveLocked(shared_->windows[slot].pid)) return 0;
  return shared_->foreground;
}

void WindowDirectory::SetForeground(uint32_t hwnd) {
  Guard g(*this);
  if (shared_->foreground == hwnd) return;
  shared_->foreground = hwnd;
  BumpLocked();
}

uint32_t WindowDirectory::Capture(uint32_t* pid) {
  Guard g(*this);
  if (shared_->capture && !AliveLocked(shared_->capturePid)) shared_->capture = 0;
  if (pid) *pid = shared_->capturePid;
  return shared_->capture;
}

void WindowDirectory::SetCapture(uint32_t hwnd) {
  Guard g(*this);
  shared_->capture = hwnd;
  shared_->capturePid = selfPid_;
}

UINT WindowDirectory::RegisterMessage(const std::u16string& name) {
  if (name.empty() || name.size() > kNameMax) return 0;
  Guard g(*this);
  for (uint32_t i = 0; i < shared_->nameCount; ++i) {
    const SharedName& n = shared_->names[i];
    if (SameText(name, n.name, std::min<size_t>(n.len, kNameMax))) return n.id;
  }
  if (shared_->nameCount >= kNameSlots) return 0;
  UINT id = shared_->nextMessage;
  if (id == kReservedMessage) ++id;
  if (id > 0xFFFF) return 0;
  shared_->nextMessage = id + 1;
  SharedName& n = shared_->names[shared_->nameCount];
  n.id = static_cast<uint16_t>(id);
  Store(n.name, &n.len, name, kNameMax);
  ++shared_->nameCount;
  return id;
}

uint64_t WindowDirectory::Generation() { return shared_->generation.load(); }

void WindowDirectory::RemoveProcess(uint32_t pid) {
  Guard g(*this);
  SweepLocked(pid);
}

}  // namespace platform::detail
