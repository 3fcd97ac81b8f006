// The kernel of the layer's waits: one record per thread (its Waiter), the threads the clock knows
// of, the manual clock, and the hand-off of waitable objects to waiting threads.
//
// Everything here is guarded by one lock, the kernel lock, as a small OS kernel would do it: a
// wait-all then sees and takes all its objects at once, and the manual clock sees exactly which
// threads are blocked. Whoever wakes a thread marks it running in the same lock section, so the
// clock never takes a woken thread that has not run yet for a blocked one.
#include "Wait.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/sync.h"

namespace platform::detail {

struct Waiter {
  enum class State { kRunning, kBlocked, kOutside };
  std::condition_variable cv;
  DWORD tid = 0;
  State state = State::kRunning;
  DeviceNs deadline = kForever;  // while not running
  bool woken = false;            // a notification or a hand-off arrived
  bool known = false;            // in Kernel::threads
  const pollfd* fds = nullptr;   // while in PollUntil: what it polls
  nfds_t nfds = 0;
  int kickFd = -1;               // in PollIdleUntil: blocked while nothing is ready; its eventfd
  std::vector<ThreadEndWatcher*> watchers;
};

struct ObjectWait {
  Waiter* waiter;
  Waitable* const* objects;
  size_t count;
  bool all;
  bool done = false;
  DWORD result = WAIT_TIMEOUT;
};

namespace {

constexpr int kOutsideSliceMs = 2;        // re-check of objects that live outside the process
constexpr int kManualPollSliceMs = 10;    // PollUntil's slices under the manual clock
constexpr auto kSettleTime = std::chrono::seconds(1);

enum class Woke { kWoken, kDeadline, kOther };

}  // namespace

struct Kernel {
  std::mutex mu;
  std::condition_variable changed;  // a known thread blocked or ended
  std::vector<Waiter*> threads;     // known threads, alive
  std::vector<Waiter*> waiting;     // every waiter inside a wait
  std::vector<Waiter*> leftovers;   // waiters of threads that waited after their end (kept reachable)
  std::atomic<bool> manual{false};
  std::atomic<DeviceNs> vnow{0};
  std::atomic<int64_t> manualUtcAtZero{0};
  // Added to the shared clock once the manual clock was left ahead of it: device time never runs
  // backwards in a process, so deadlines taken in one mode stay valid in the other.
  std::atomic<DeviceNs> realOffset{0};
  std::atomic<DWORD> manualTickAtZero{0};
  bool autoJump = true;

  static Kernel& Get() {
    static Kernel* k = [] {
      auto* made = new Kernel;  // leaked: threads wait during static destruction too
      // The offset kept this process's ticks monotone after its manual clock; another device's
      // processes count that device's own ticks, and so does this one there.
      OnDeviceReset([made] {
        std::lock_guard<std::mutex> g(made->mu);
        if (!made->manual.load()) made->realOffset.store(0);
      });
      return made;
    }();
    return *k;
  }

  DeviceNs RealNow() const { return SharedDeviceNow() + realOffset.load(); }
  int64_t HostSteadyNsAt(DeviceNs t) const { return SharedHostSteadyNsAt(t - realOffset.load()); }
  DeviceNs NowLocked() const { return manual.load() ? vnow.load() : RealNow(); }

  static void WakeLocked(Waiter& w) {
    w.woken = true;
    w.state = Waiter::State::kRunning;
    w.cv.notify_one();
  }

  // Makes a waiter look at the clock again: its condition, or the eventfd of an idle poll.
  static void NudgeLocked(Waiter& w) {
    w.cv.notify_one();
    if (w.kickFd >= 0) {
      uint64_t one = 1;
      ssize_t ignored = ::write(w.kickFd, &one, sizeof one);
      (void)ignored;
    }
  }

  // Manual clock: wakes every wait whose deadline has come.
  void FireDueLocked() {
    DeviceNs now = vnow.load();
    for (Waiter* w : waiting) {
      if (w->state != Waiter::State::kRunning && w->deadline <= now) {
        w->state = Waiter::State::kRunning;
        NudgeLocked(*w);
      }
    }
  }

  // A thread polling host descriptors that are ready has been answered, though it has not run
  // yet: to the clock it is running, or time would pass while the answer waits to be read.
  static bool AnsweredLocked(const Waiter& w) {
    if (w.state != Waiter::State::kOutside || !w.fds) return false;
    pollfd small[8];
    std::vector<pollfd> large;
    pollfd* p = small;
    if (w.nfds > 8) {
      large.resize(w.nfds);
      p = large.data();
    }
    for (nfds_t i = 0; i < w.nfds; ++i) p[i] = pollfd{w.fds[i].fd, w.fds[i].events, 0};
    int r;
    do {
      r = ::poll(p, w.nfds, 0);
    } while (r < 0 && errno == EINTR);
    return r > 0;
  }

  // Every known thread other than `except` waits (in the layer or on the outside world).
  bool QuietLocked(const Waiter* except) const {
    for (const Waiter* w : threads)
      if (w != except && (w->state == Waiter::State::kRunning || AnsweredLocked(*w))) return false;
    return true;
  }

  // Manual clock: when every known thread is blocked, jump to the earliest deadline among them.
  void MaybeJumpLocked() {
    if (!manual.load() || !autoJump || threads.empty()) return;
    DeviceNs earliest = kForever;
    for (const Waiter* w : threads) {
      if (w->state == Waiter::State::kRunning) return;
      if (w->state == Waiter::State::kOutside) {
        if (w->deadline != kForever && w->kickFd < 0) return;  // its peer answers in real time
        if (AnsweredLocked(*w)) return;
        if (w->kickFd < 0) continue;
      }
      earliest = std::min(earliest, w->deadline);
    }
    if (earliest == kForever) return;  // a deadlock: moving time changes nothing
    if (earliest > vnow.load()) vnow.store(earliest);
    FireDueLocked();
  }

  void RegisterLocked(Waiter* w) {
    w->known = true;
    threads.push_back(w);
  }

  void UnregisterLocked(Waiter* w) {
    if (!w->known) return;
    w->known = false;
    threads.erase(std::remove(threads.begin(), threads.end(), w), threads.end());
    changed.notify_all();
    MaybeJumpLocked();
  }

  // One blocking episode of the calling thread `w` (kernel lock held in `g`): returns when it is
  // woken, when the deadline has come, or for no reason (a mode change, a real-time slice).
  Woke BlockLocked(std::unique_lock<std::mutex>& g, Waiter& w, DeviceNs deadline, Waiter::State as,
                   int sliceMs) {
    if (w.woken) return Woke::kWoken;
    if (NowLocked() >= deadline) return Woke::kDeadline;
    w.state = as;
    w.deadline = deadline;
    waiting.push_back(&w);
    if (w.known) {
      changed.notify_all();
      MaybeJumpLocked();
    }
    if (w.state == as) {
      if (manual.load()) {
        if (sliceMs > 0)
          w.cv.wait_for(g, std::chrono::milliseconds(sliceMs));
        else
          w.cv.wait(g);
      } else {
        int64_t host = deadline == kForever ? INT64_MAX : HostSteadyNsAt(deadline);
        if (sliceMs > 0) {
          int64_t cap = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count() +
                        int64_t{sliceMs} * 1000000;
          host = std::min(host, cap);
        }
        if (host == INT64_MAX)
          w.cv.wait(g);
        else
          w.cv.wait_until(g, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(host)));
      }
    }
    w.state = Waiter::State::kRunning;
    waiting.erase(std::find(waiting.begin(), waiting.end(), &w));
    if (w.woken) return Woke::kWoken;
    if (NowLocked() >= deadline) return Woke::kDeadline;
    return Woke::kOther;
  }
};

namespace {

thread_local Waiter* tl_waiter = nullptr;
thread_local bool tl_ended = false;
thread_local DWORD tl_tid = 0;
std::atomic<DWORD> g_nextTid{0};

DWORD NewTid() { return 0x100 + 4 * g_nextTid.fetch_add(1); }

struct ThreadEndGuard {
  ~ThreadEndGuard() {
    auto g = KernelLock();
    EndCurrentThreadLocked();
  }
};

void ArmThreadEnd() { static thread_local ThreadEndGuard guard; }

// The calling thread's record, made (and known to the clock) at its first wait.
Waiter& CurrentWaiter() {
  if (tl_waiter) return *tl_waiter;
  if (!tl_ended) ArmThreadEnd();
  Kernel& k = Kernel::Get();
  auto* w = new Waiter;
  w->tid = CurrentThreadId();
  std::lock_guard<std::mutex> g(k.mu);
  if (tl_ended)
    k.leftovers.push_back(w);  // waits after its end (static destruction): unknown to the clock
  else
    k.RegisterLocked(w);
  tl_waiter = w;
  return *w;
}

bool TrySatisfyLocked(ObjectWait& ow) {
  DWORD tid = ow.waiter->tid;
  if (!ow.all) {
    for (size_t i = 0; i < ow.count; ++i) {
      Waitable* o = ow.objects[i];
      if (!o->IsSignaledLocked(tid)) continue;
      Waitable::Acquire a = o->AcquireLocked(tid);
      if (a == Waitable::Acquire::kLost) continue;
      ow.result = (a == Waitable::Acquire::kAbandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
      ow.done = true;
      return true;
    }
    return false;
  }
  for (size_t i = 0; i < ow.count; ++i)
    if (!ow.objects[i]->IsSignaledLocked(tid)) return false;
  // Objects shared with other processes first: only they can be lost, and only they need undoing.
  bool taken[MAXIMUM_WAIT_OBJECTS] = {};
  long abandoned = -1;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < ow.count; ++i) {
      Waitable* o = ow.objects[i];
      if (o->MayLoseLocked() != (pass == 0)) continue;
      Waitable::Acquire a = o->AcquireLocked(tid);
      if (a == Waitable::Acquire::kLost) {
        for (size_t j = 0; j < ow.count; ++j)
          if (taken[j]) ow.objects[j]->UndoAcquireLocked(tid);
        return false;
      }
      taken[i] = true;
      if (a == Waitable::Acquire::kAbandoned && abandoned < 0) abandoned = static_cast<long>(i);
    }
  }
  ow.result = abandoned >= 0 ? WAIT_ABANDONED_0 + static_cast<DWORD>(abandoned) : WAIT_OBJECT_0;
  ow.done = true;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

DeviceNs DeviceNow() {
  Kernel& k = Kernel::Get();
  if (k.manual.load(std::memory_order_acquire)) return k.vnow.load();
  return k.RealNow();
}

DeviceNs DeadlineAfterMs(DWORD ms) {
  if (ms == INFINITE) return kForever;
  return DeviceNow() + static_cast<DeviceNs>(ms) * 1000000;
}

DWORD MsLeft(DeviceNs deadline) {
  if (deadline == kForever) return INFINITE;
  DeviceNs left = deadline - DeviceNow();
  if (left <= 0) return 0;
  return static_cast<DWORD>(std::min<DeviceNs>((left + 999999) / 1000000, INFINITE - 1));
}

std::unique_lock<std::mutex> KernelLock() { return std::unique_lock<std::mutex>(Kernel::Get().mu); }

DWORD CurrentThreadId() {
  if (tl_tid == 0) tl_tid = NewTid();
  return tl_tid;
}

void EnsureCurrentThreadKnown() { CurrentWaiter(); }

bool ManualClockBase(int64_t* utcAtZeroMs, DWORD* tickAtZero) {
  Kernel& k = Kernel::Get();
  if (!k.manual.load(std::memory_order_acquire)) return false;
  *utcAtZeroMs = k.manualUtcAtZero.load();
  *tickAtZero = k.manualTickAtZero.load();
  return true;
}

void SetManualUtcAtZero(int64_t utcAtZeroMs) { Kernel::Get().manualUtcAtZero.store(utcAtZeroMs); }

// ---------------------------------------------------------------------------------------------

bool WaitCondition::WaitUntil(std::unique_lock<std::mutex>& lock, DeviceNs deadline) {
  Kernel& k = Kernel::Get();
  Waiter& w = CurrentWaiter();
  std::unique_lock<std::mutex> g(k.mu);
  w.woken = false;
  waiters_.push_back(&w);
  lock.unlock();
  Woke r;
  do {
    r = k.BlockLocked(g, w, deadline, Waiter::State::kBlocked, 0);
  } while (r == Woke::kOther);
  waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &w));
  g.unlock();
  lock.lock();
  return r == Woke::kWoken;
}

void WaitCondition::NotifyOne() {
  auto g = KernelLock();
  for (Waiter* w : waiters_) {
    if (!w->woken) {
      Kernel::WakeLocked(*w);
      return;
    }
  }
}

void WaitCondition::NotifyAll() {
  auto g = KernelLock();
  for (Waiter* w : waiters_)
    if (!w->woken) Kernel::WakeLocked(*w);
}

void SleepUntil(DeviceNs deadline) {
  Kernel& k = Kernel::Get();
  Waiter& w = CurrentWaiter();
  std::unique_lock<std::mutex> g(k.mu);
  w.woken = false;
  while (k.BlockLocked(g, w, deadline, Waiter::State::kBlocked, 0) != Woke::kDeadline) w.woken = false;
}

namespace {

int Poll(struct pollfd* fds, nfds_t nfds, DeviceNs deadline, bool idle) {
  Kernel& k = Kernel::Get();
  Waiter& w = CurrentWaiter();
  for (;;) {
    int timeoutMs;
    {
      std::unique_lock<std::mutex> g(k.mu);
      DeviceNs now = k.NowLocked();
      if (now >= deadline) {
        timeoutMs = 0;
      } else {
        w.state = Waiter::State::kOutside;
        w.deadline = deadline;
        w.fds = fds;
        w.nfds = nfds;
        w.kickFd = idle ? fds[nfds - 1].fd : -1;
        k.waiting.push_back(&w);
        if (w.known) {
          k.changed.notify_all();
          k.MaybeJumpLocked();
        }
        if (k.manual.load()) {
          timeoutMs = kManualPollSliceMs;
        } else if (deadline == kForever) {
          timeoutMs = 1000;  // re-read the mode now and then
        } else {
          int64_t nowHost = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch()).count();
          int64_t left = k.HostSteadyNsAt(deadline) - nowHost;
          timeoutMs = static_cast<int>(std::clamp<int64_t>((left + 999999) / 1000000, 1, 1000));
        }
      }
    }
    int r = ::poll(fds, nfds, timeoutMs);
    int err = errno;
    if (timeoutMs != 0) {
      std::lock_guard<std::mutex> g(k.mu);
      w.state = Waiter::State::kRunning;
      w.fds = nullptr;
      w.nfds = 0;
      w.kickFd = -1;
      k.waiting.erase(std::find(k.waiting.begin(), k.waiting.end(), &w));
    }
    if (r < 0 && err == EINTR) continue;
    if (r != 0 || timeoutMs == 0) {
      errno = err;
      return r;
    }
  }
}

}  // namespace

int PollUntil(struct pollfd* fds, nfds_t nfds, DeviceNs deadline) { return Poll(fds, nfds, deadline, false); }

int PollIdleUntil(struct pollfd* fds, nfds_t nfds, DeviceNs deadline) { return Poll(fds, nfds, deadline, true); }

BlockedOutside::BlockedOutside() {
  Kernel& k = Kernel::Get();
  Waiter& w = CurrentWaiter();
  std::lock_guard<std::mutex> g(k.mu);
  w.state = Waiter::State::kOutside;
  w.deadline = kForever;
  k.waiting.push_back(&w);
  if (w.known) {
    k.changed.notify_all();
    k.MaybeJumpLocked();
  }
}

BlockedOutside::~BlockedOutside() {
  Kernel& k = Kernel::Get();
  Waiter& w = CurrentWaiter();
  std::lock_guard<std::mutex> g(k.mu);
  w.state = Waiter::State::kRunning;
  k.waiting.erase(std::find(k.waiting.begin(), k.waiting.end(), &w));
}

// ---------------------------------------------------------------------------------------------

Waitable::~Waitable() = default;  // no wait can be in flight: every wait holds a reference

Waitable::Acquire Waitable::AcquireLocked(DWORD) { return Acquire::kAcquired; }

void Waitable::UndoAcquireLocked(DWORD) {}

void Waitable::SignalLocked() {
  // A wait satisfied here may leave the list only after its thread runs, so index, not iterate.
  for (size_t i = 0; i < waits_.size(); ++i) {
    ObjectWait* ow = waits_[i];
    if (ow->done) continue;
    if (TrySatisfyLocked(*ow)) Kernel::WakeLocked(*ow->waiter);
  }
}

void SignalObject::Set() {
  auto g = KernelLock();
  signaled_ = true;
  SignalLocked();
}

void SignalObject::Reset() {
  auto g = KernelLock();
  signaled_ = false;
}

bool SignalObject::IsSet() const {
  auto g = KernelLock();
  return signaled_;
}

DWORD WaitForObjects(Waitable* const* objects, size_t count, bool all, DeviceNs deadline) {
  Kernel& k = Kernel::Get();
  Waiter& w = CurrentWaiter();
  std::unique_lock<std::mutex> g(k.mu);
  ObjectWait ow{&w, objects, count, all};
  if (TrySatisfyLocked(ow)) return ow.result;
  if (k.NowLocked() >= deadline) return WAIT_TIMEOUT;
  bool outside = false;
  for (size_t i = 0; i < count; ++i) {
    objects[i]->waits_.push_back(&ow);
    outside = outside || objects[i]->WatchesOutsideLocked();
  }
  for (;;) {
    w.woken = false;
    Woke r = outside ? k.BlockLocked(g, w, deadline, Waiter::State::kOutside, kOutsideSliceMs)
                     : k.BlockLocked(g, w, deadline, Waiter::State::kBlocked, 0);
    if (ow.done) break;
    if (r == Woke::kDeadline) break;
    if (TrySatisfyLocked(ow)) break;
  }
  for (size_t i = 0; i < count; ++i) {
    auto& v = objects[i]->waits_;
    v.erase(std::remove(v.begin(), v.end(), &ow), v.end());
  }
  return ow.result;
}

void WatchThreadEndLocked(DWORD tid, ThreadEndWatcher* watcher) {
  for (Waiter* w : Kernel::Get().threads)
    if (w->tid == tid) w->watchers.push_back(watcher);
}

void UnwatchThreadEndLocked(DWORD tid, ThreadEndWatcher* watcher) {
  for (Waiter* w : Kernel::Get().threads) {
    if (w->tid == tid) {
      auto it = std::find(w->watchers.begin(), w->watchers.end(), watcher);
      if (it != w->watchers.end()) w->watchers.erase(it);
    }
  }
}

// ---------------------------------------------------------------------------------------------

Waiter* PrepareThread(DWORD* tid) {
  auto* w = new Waiter;
  w->tid = NewTid();
  *tid = w->tid;
  auto g = KernelLock();
  Kernel::Get().RegisterLocked(w);
  return w;
}

void AdoptThread(Waiter* w) {
  tl_tid = w->tid;
  ArmThreadEnd();
  tl_waiter = w;
}

void DiscardThread(Waiter* w) {
  {
    auto g = KernelLock();
    Kernel::Get().UnregisterLocked(w);
  }
  delete w;
}

void EndCurrentThreadLocked() {
  if (tl_ended) return;
  tl_ended = true;
  Waiter* w = tl_waiter;
  if (!w) return;
  while (!w->watchers.empty()) {
    ThreadEndWatcher* watcher = w->watchers.back();
    w->watchers.pop_back();
    watcher->OwnerEndedLocked(w->tid);
  }
  Kernel::Get().UnregisterLocked(w);
  delete w;
  tl_waiter = nullptr;
}

}  // namespace platform::detail

// ---------------------------------------------------------------------------------------------
// The manual clock's test controls.

namespace platform::test {

using detail::Kernel;
using detail::Waiter;

void UseManualClock(int64_t startUtcMs, DWORD startTick) {
  Kernel& k = Kernel::Get();
  detail::CurrentWaiter();  // the thread that drives the clock is known to it
  std::lock_guard<std::mutex> g(k.mu);
  if (!k.manual.load()) k.vnow.store(k.RealNow());  // no jump in device time
  int64_t nowMs = k.vnow.load() / 1000000;
  k.manualUtcAtZero.store(startUtcMs - nowMs);
  k.manualTickAtZero.store(startTick - static_cast<DWORD>(nowMs));
  k.manual.store(true, std::memory_order_release);
  for (Waiter* w : k.waiting) Kernel::NudgeLocked(*w);  // re-evaluate their deadlines in manual time
  k.MaybeJumpLocked();
}

void UseManualClock(const SYSTEMTIME& startUtc, DWORD startTick) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&startUtc, &ft)) ft = platform::UnixMsToFileTime(0);
  UseManualClock(platform::FileTimeToUnixMs(ft), startTick);
}

void UseRealClock() {
  Kernel& k = Kernel::Get();
  std::lock_guard<std::mutex> g(k.mu);
  if (!k.manual.load()) return;
  detail::DeviceNs behind = k.vnow.load() - k.RealNow();
  if (behind > 0) k.realOffset.store(k.realOffset.load() + behind);
  k.manual.store(false, std::memory_order_release);
  for (Waiter* w : k.waiting) Kernel::NudgeLocked(*w);
}

bool IsManualClock() { return Kernel::Get().manual.load(); }

void SetClockAutoJump(bool on) {
  Kernel& k = Kernel::Get();
  std::lock_guard<std::mutex> g(k.mu);
  k.autoJump = on;
  k.MaybeJumpLocked();
}

void AdvanceClock(DWORD ms) {
  Kernel& k = Kernel::Get();
  Waiter& me = detail::CurrentWaiter();
  std::unique_lock<std::mutex> g(k.mu);
  if (!k.manual.load()) return;
  detail::DeviceNs target = k.vnow.load() + static_cast<detail::DeviceNs>(ms) * 1000000;
  // Threads still on their way to a wait get there first; later stops wait for the threads they
  // woke. Once threads fail to settle within the bound, the clock stops waiting for them.
  bool patient = k.changed.wait_for(g, detail::kSettleTime, [&] { return k.QuietLocked(&me); });
  for (;;) {
    detail::DeviceNs next = target;
    for (const Waiter* w : k.waiting)
      if (w->state != Waiter::State::kRunning && w->deadline > k.vnow.load()) next = std::min(next, w->deadline);
    k.vnow.store(next);
    k.FireDueLocked();
    if (patient) patient = k.changed.wait_for(g, detail::kSettleTime, [&] { return k.QuietLocked(&me); });
    if (next >= target) break;
  }
}

bool WaitForOtherThreadsBlocked(unsigned realTimeoutMs) {
  Kernel& k = Kernel::Get();
  Waiter& me = detail::CurrentWaiter();
  std::unique_lock<std::mutex> g(k.mu);
  return k.changed.wait_for(g, std::chrono::milliseconds(realTimeoutMs), [&] { return k.QuietLocked(&me); });
}

}  // namespace platform::test
