// The device's shared clock and the time functions on top of it.
//
// The clock page is a file in the runtime folder mapped by every process of the device. The first
// process to map it fixes the device's start (host monotonic time and UTC) and its time scale;
// SetSystemTime moves the offset for all. Writers serialise with flock and publish through a
// sequence counter, so readers (every GetTickCount) take no lock and no system call but the
// host clock's.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Wait.h"
#include "platform/clock.h"
#include "platform/device.h"

namespace platform {
namespace {

constexpr uint64_t kMagic = 0x564b434c4f434b31ull;  // "VKCLOCK1"

struct ClockPage {
  std::atomic<uint64_t> magic;
  std::atomic<uint64_t> seq;  // odd while a writer changes the fields below
  std::atomic<uint64_t> bootId;
  std::atomic<int64_t> baseMonoNs;  // host CLOCK_MONOTONIC at the device's start
  std::atomic<int64_t> baseUtcMs;   // host UTC at the device's start
  std::atomic<uint64_t> scaleBits;  // the time scale, a double
  std::atomic<int64_t> offsetMs;    // device UTC - undisturbed device UTC
};
static_assert(std::atomic<int64_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "the clock page is shared between processes");

struct Snapshot {
  int64_t baseMonoNs;
  int64_t baseUtcMs;
  double scale;
  int64_t offsetMs;
};

struct Mapping {
  ClockPage* page = nullptr;
  int fd = -1;
};

struct ClockState {
  std::mutex mu;
  std::atomic<Mapping*> mapping{nullptr};
  std::vector<Mapping*> earlier;  // mappings of earlier devices (tests) stay: readers may hold them
  std::atomic<int> zoneMinutes{INT32_MIN};
};

ClockState& State() {
  static ClockState* s = [] {
    auto* st = new ClockState;  // leaked: the clock is read during static destruction too
    OnDeviceReset([st] {
      std::lock_guard<std::mutex> lock(st->mu);
      if (Mapping* m = st->mapping.exchange(nullptr)) st->earlier.push_back(m);
      st->zoneMinutes.store(INT32_MIN);
    });
    return st;
  }();
  return *s;
}

int64_t HostMonoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

int64_t HostUtcMs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

uint64_t BootId() {
  static const uint64_t id = [] {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string s;
    std::getline(in, s);
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
  }();
  return id;
}

double ScaleSetting() {
  double v = SettingDouble("time_scale", 1.0);
  if (!std::isfinite(v) || v < 0.001 || v > 100000.0) return 1.0;
  return v;
}

uint64_t DoubleBits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

double BitsDouble(uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

void WriteBegin(ClockPage* p) {
  p->seq.fetch_add(1);  // odd: readers retry
}

void WriteEnd(ClockPage* p) { p->seq.fetch_add(1); }

Mapping* MapPage() {
  ClockState& s = State();
  Mapping* m = s.mapping.load(std::memory_order_acquire);
  if (m) return m;
  const std::string path = RuntimeDir() + "/clock";  // read before the lock: no public call under it
  std::lock_guard<std::mutex> lock(s.mu);
  m = s.mapping.load();
  if (m) return m;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  void* mem = MAP_FAILED;
  if (fd >= 0) {
    ::flock(fd, LOCK_EX);
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_size >= static_cast<off_t>(sizeof(ClockPage)) || ::ftruncate(fd, 4096) == 0))
      mem = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  auto* page = static_cast<ClockPage*>(mem == MAP_FAILED ? nullptr : mem);
  if (!page) {
    // No shared page (the runtime folder is unusable): this process keeps a clock of its own.
    page = new ClockPage{};
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  if (page->seq.load() & 1) page->seq.fetch_add(1);  // a writer died mid-write
  int64_t mono = HostMonoNs();
  if (page->magic.load() != kMagic || page->bootId.load() != BootId() || page->baseMonoNs.load() > mono) {
    WriteBegin(page);
    page->bootId.store(BootId());
    page->baseMonoNs.store(mono);
    page->baseUtcMs.store(HostUtcMs());
    page->scaleBits.store(DoubleBits(ScaleSetting()));
    page->offsetMs.store(0);
    WriteEnd(page);
    page->magic.store(kMagic);
  }
  if (fd >= 0) ::flock(fd, LOCK_UN);
  m = new Mapping{page, fd};
  s.mapping.store(m, std::memory_order_release);
  return m;
}

Snapshot Read(ClockPage* p) {
  for (int tries = 0;; ++tries) {
    uint64_t s1 = p->seq.load(std::memory_order_acquire);
    // A writer that died in its few instructions would leave the counter odd: not forever.
    if ((s1 & 1) && tries < 100000) {
      std::this_thread::yield();
      continue;
    }
    // Sequentially consistent loads (plain moves on x86): the second read of the counter cannot
    // pass them.
    Snapshot s{p->baseMonoNs.load(), p->baseUtcMs.load(), BitsDouble(p->scaleBits.load()), p->offsetMs.load()};
    if (p->seq.load() == s1 || tries >= 100000) return s;
  }
}

int64_t Scaled(int64_t hostNs, double scale) {
  if (scale == 1.0) return hostNs;
  return static_cast<int64_t>(static_cast<long double>(hostNs) * scale);
}

// Device UTC before the offset: host UTC at scale 1, else scaled from the device's start.
int64_t UndisturbedUtcMs(const Snapshot& s) {
  if (s.scale == 1.0) return HostUtcMs();
  return s.baseUtcMs + Scaled(HostMonoNs() - s.baseMonoNs, s.scale) / 1000000;
}

bool ValidSystemTime(const SYSTEMTIME* st) {
  FILETIME ft;
  return st && SystemTimeToFileTime(st, &ft);
}

int64_t SystemTimeToUnixMs(const SYSTEMTIME* st) {
  FILETIME ft;
  SystemTimeToFileTime(st, &ft);
  return FileTimeToUnixMs(ft);
}

void UnixMsToSystemTime(int64_t ms, LPSYSTEMTIME st) {
  FILETIME ft = UnixMsToFileTime(ms);
  FileTimeToSystemTime(&ft, st);
}

BOOL SetDeviceUtc(int64_t targetMs) {
  int64_t utcAtZero;
  DWORD tickAtZero;
  if (detail::ManualClockBase(&utcAtZero, &tickAtZero)) {
    detail::SetManualUtcAtZero(targetMs - detail::DeviceNow() / 1000000);
    return TRUE;
  }
  Mapping* m = MapPage();
  std::lock_guard<std::mutex> lock(State().mu);
  if (m->fd >= 0) ::flock(m->fd, LOCK_EX);
  int64_t offset = targetMs - UndisturbedUtcMs(Read(m->page));
  WriteBegin(m->page);
  m->page->offsetMs.store(offset);
  WriteEnd(m->page);
  if (m->fd >= 0) ::flock(m->fd, LOCK_UN);
  return TRUE;
}

}  // namespace

int64_t DeviceUtcMs() {
  int64_t utcAtZero;
  DWORD tickAtZero;
  if (detail::ManualClockBase(&utcAtZero, &tickAtZero)) return utcAtZero + detail::DeviceNow() / 1000000;
  Snapshot s = Read(MapPage()->page);
  return UndisturbedUtcMs(s) + s.offsetMs;
}

int64_t DeviceUnixTime() {
  int64_t ms = DeviceUtcMs();
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

int LocalZoneMinutes() {
  ClockState& s = State();
  int z = s.zoneMinutes.load(std::memory_order_relaxed);
  if (z == INT32_MIN) {
    long v = SettingInt("timezone_minutes", 540);
    z = (v < -14 * 60 || v > 14 * 60) ? 540 : static_cast<int>(v);
    s.zoneMinutes.store(z, std::memory_order_relaxed);
  }
  return z;
}

namespace detail {

DeviceNs SharedDeviceNow() {
  Snapshot s = Read(MapPage()->page);
  return Scaled(HostMonoNs() - s.baseMonoNs, s.scale);
}

int64_t SharedHostSteadyNsAt(DeviceNs t) {
  Snapshot s = Read(MapPage()->page);
  long double host = static_cast<long double>(t) / s.scale + static_cast<long double>(s.baseMonoNs);
  if (host >= static_cast<long double>(INT64_MAX)) return INT64_MAX;
  return static_cast<int64_t>(std::ceil(host));
}

}  // namespace detail
}  // namespace platform

DWORD GetTickCount() {
  int64_t utcAtZero;
  DWORD tickAtZero;
  if (platform::detail::ManualClockBase(&utcAtZero, &tickAtZero))
    return tickAtZero + static_cast<DWORD>(platform::detail::DeviceNow() / 1000000);
  return static_cast<DWORD>(platform::detail::DeviceNow() / 1000000);
}

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  platform::detail::SleepUntil(platform::detail::DeadlineAfterMs(dwMilliseconds));
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime) platform::UnixMsToSystemTime(platform::DeviceUtcMs(), lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime)
    platform::UnixMsToSystemTime(platform::DeviceUtcMs() + int64_t{platform::LocalZoneMinutes()} * 60000, lpSystemTime);
}

void GetSystemTimeAsFileTime(LPFILETIME lpFileTime) {
  if (lpFileTime) *lpFileTime = platform::UnixMsToFileTime(platform::DeviceUtcMs());
}

BOOL SetSystemTime(const SYSTEMTIME* lpSystemTime) {
  if (!platform::ValidSystemTime(lpSystemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return platform::SetDeviceUtc(platform::SystemTimeToUnixMs(lpSystemTime));
}

BOOL SetLocalTime(const SYSTEMTIME* lpSystemTime) {
  if (!platform::ValidSystemTime(lpSystemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return platform::SetDeviceUtc(platform::SystemTimeToUnixMs(lpSystemTime) -
                                int64_t{platform::LocalZoneMinutes()} * 60000);
}
