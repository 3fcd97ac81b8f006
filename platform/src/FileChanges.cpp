#include "FileChanges.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

#include "platform/device.h"

namespace platform::detail {
namespace {

constexpr size_t kCounters = 4096;  // by file; one more after them counts the name changes
constexpr size_t kFileSize = (kCounters + 1) * sizeof(ChangeCounter);
static_assert(ChangeCounter::is_always_lock_free, "the counters are shared between processes");

struct State {
  std::mutex mu;
  std::atomic<ChangeCounter*> page{nullptr};  // of the current device; earlier pages stay mapped
  ChangeCounter local[kCounters + 1] = {};        // when the runtime folder cannot hold the page
};

State& TheState() {
  static State* s = [] {
    auto* st = new State;  // leaked: files are closed by static destructors too
    OnDeviceReset([st] { st->page.store(nullptr); });
    return st;
  }();
  return *s;
}

ChangeCounter* Page() {
  State& s = TheState();
  if (ChangeCounter* p = s.page.load(std::memory_order_acquire)) return p;
  std::lock_guard<std::mutex> lock(s.mu);
  if (ChangeCounter* p = s.page.load(std::memory_order_acquire)) return p;
  ChangeCounter* p = s.local;
  int fd = ::open((RuntimeDir() + "/files.changes").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_size >= static_cast<off_t>(kFileSize) || ::ftruncate(fd, kFileSize) == 0)) {
      void* mem = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mem != MAP_FAILED) p = static_cast<ChangeCounter*>(mem);
    }
    ::close(fd);
  }
  s.page.store(p, std::memory_order_release);
  return p;
}

}  // namespace

ChangeCounter* ChangeCounterOf(const struct stat& st) {
  uint64_t h = (static_cast<uint64_t>(st.st_ino) * 0x9E3779B97F4A7C15ull) ^ static_cast<uint64_t>(st.st_dev);
  return Page() + ((h ^ (h >> 29)) % kCounters);
}

ChangeCounter* NamesCounter() { return Page() + kCounters; }

ChangeCounter* ChangeCounterOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return nullptr;
  return ChangeCounterOf(st);
}

}  // namespace platform::detail
