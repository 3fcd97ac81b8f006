// The layer's waiting machinery, for every area that blocks a thread: the device clock's deadlines,
// a condition variable that runs on that clock, host-fd polls with device time-outs, and the base
// class of waitable kernel objects (WaitForSingleObject / WaitForMultipleObjects).
//
// Why every blocking call of the layer must come through here: under the manual clock of tests,
// time moves only when the test advances it, or by itself when every thread the layer knows of is
// blocked in a layer wait (it then jumps to the earliest deadline). The clock can only do that when
// it knows which threads are blocked and until when. A thread that blocks in a plain
// std::condition_variable, a raw poll() or a sleep looks *running* to the clock: the clock then
// never jumps (tests hang) and AdvanceClock cannot wake it at its deadline.
//
// Rules for other areas
// - Time-outs: compute the deadline once, `DeadlineAfterMs(ms)`, at the start of the call, and
//   pass the same deadline to every wait in the call's loop (no re-arming per wake-up).
// - Queues and reply slots: guard your state with your own std::mutex and block with
//   WaitCondition::WaitUntil instead of std::condition_variable. Notify after changing the state
//   (with or without your mutex held). Spurious wake-ups happen: loop on your predicate.
// - Host file descriptors (sockets, pipes): PollUntil instead of poll()/select().
// - A host call that blocks with no time-out and that you cannot replace (a blocking accept):
//   wrap it in a BlockedOutside scope.
// - Kernel objects with a HANDLE that WaitForSingleObject must accept (processes ...): derive from
//   Waitable (or SignalObject for "signalled once, forever"), see below.
// - Never take your own mutex while holding KernelLock(): the kernel lock is the innermost lock
//   of the layer.
//
// Threads the layer knows of: threads made by CreateThread (from their creation on), the thread
// that turned the manual clock on or advances it, and any thread that has used a layer wait (until
// it ends). Other host threads are ignored by the clock.
#pragma once

#include <poll.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "Handles.h"
#include "platform/types.h"

namespace platform::detail {

// ---------------------------------------------------------------------------------------------
// Device time for waits: nanoseconds of device monotonic time since the device started. It is
// GetTickCount's source (tick = start tick + DeviceNow() / 1e6) and ignores SetSystemTime.
// Scaled by the time scale; frozen and stepped under the manual clock.
using DeviceNs = int64_t;
constexpr DeviceNs kForever = INT64_MAX;

DeviceNs DeviceNow();
// DeviceNow() + ms; INFINITE gives kForever.
DeviceNs DeadlineAfterMs(DWORD ms);
// Device milliseconds left until `deadline`, rounded up; 0 when it has passed; INFINITE for kForever.
DWORD MsLeft(DeviceNs deadline);

// The innermost lock of the layer: it guards waiters, kernel-object states and the manual clock.
std::unique_lock<std::mutex> KernelLock();

// GetCurrentThreadId: small, unique within the process, never reused, never 0.
DWORD CurrentThreadId();
// Makes the calling thread known to the clock, as its first layer wait would (a thread that takes
// ownership of something before it ever waits: its end must be seen).
void EnsureCurrentThreadKnown();

// ---------------------------------------------------------------------------------------------
// A condition variable on the device clock. Same contract as std::condition_variable with a
// device deadline: WaitUntil releases `lock` while blocked and holds it again on return.
// Destroying it while a thread waits on it is an error, as for std::condition_variable.
class WaitCondition {
 public:
  WaitCondition() = default;
  WaitCondition(const WaitCondition&) = delete;
  WaitCondition& operator=(const WaitCondition&) = delete;

  // False when the deadline passed without a notification (true may be spurious).
  bool WaitUntil(std::unique_lock<std::mutex>& lock, DeviceNs deadline);
  // Waits until pred() holds or the deadline passes; returns pred().
  template <class Pred>
  bool WaitUntil(std::unique_lock<std::mutex>& lock, DeviceNs deadline, Pred pred) {
    while (!pred()) {
      if (!WaitUntil(lock, deadline)) return pred();
    }
    return true;
  }
  void Wait(std::unique_lock<std::mutex>& lock) { WaitUntil(lock, kForever); }
  template <class Pred>
  void Wait(std::unique_lock<std::mutex>& lock, Pred pred) {
    WaitUntil(lock, kForever, pred);
  }

  void NotifyOne();
  void NotifyAll();

 private:
  friend struct Kernel;
  std::vector<struct Waiter*> waiters_;  // under KernelLock()
};

// Blocks the calling thread until the deadline (Sleep).
void SleepUntil(DeviceNs deadline);

// poll() on host descriptors with a device deadline: returns what poll returns (0 at the
// deadline, -1 with errno on error, EINTR retried). Under the manual clock the thread counts as
// waiting on the outside world: with a finite deadline it keeps the clock from jumping by itself
// (its peer answers in real time), with kForever it does not; AdvanceClock ends it at its deadline.
// Once its descriptors are ready it counts as running until it has polled again: AdvanceClock
// waits for it, and no jump passes over an answer not yet read.
int PollUntil(struct pollfd* fds, nfds_t nfds, DeviceNs deadline);
// The same for descriptors that bring work, not an answer the thread waits for (a thread waiting
// for messages that reads their sockets itself): while none is ready the thread counts as blocked
// until its deadline, as in a WaitCondition, so the manual clock may jump to it. The last
// descriptor is the caller's eventfd: the manual clock writes it when the deadline comes.
int PollIdleUntil(struct pollfd* fds, nfds_t nfds, DeviceNs deadline);

// Marks the calling thread, for its lifetime, as blocked on the outside world with no time-out
// (a host call the layer cannot wait on otherwise): the manual clock may jump meanwhile.
class BlockedOutside {
 public:
  BlockedOutside();
  ~BlockedOutside();
  BlockedOutside(const BlockedOutside&) = delete;
  BlockedOutside& operator=(const BlockedOutside&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Waitable kernel objects. All state that decides "signalled" is read and changed under
// KernelLock(). After a change that may satisfy waiters, call SignalLocked() (still under the
// lock): it hands the object to the waiting threads whose wait it now satisfies, in arrival
// order, consuming it as they acquire (so an auto-reset object releases exactly one waiter, and
// set-then-reset within one lock section, a pulse, releases the threads waiting at that moment).
//
// Example, an object signalled once (what SignalObject does):
//   bool IsSignaledLocked(DWORD) const override { return done_; }
//   void Finish() { auto lock = KernelLock(); done_ = true; SignalLocked(); }
class Waitable : public KernelObject {
 public:
  enum class Acquire {
    kAcquired,
    kAbandoned,  // acquired a mutex whose owner ended without releasing it (WAIT_ABANDONED)
    kLost,       // another process took it between the check and the acquisition
  };

  ~Waitable() override;

  // Under KernelLock(): would a wait by thread `tid` be satisfied now?
  virtual bool IsSignaledLocked(DWORD tid) const = 0;
  // Under KernelLock(), when IsSignaledLocked(tid) was true: take what a satisfied wait takes
  // (reset an auto-reset event, own a mutex). Default: nothing.
  virtual Acquire AcquireLocked(DWORD tid);
  // Under KernelLock(): give back an acquisition of a wait-all that could not complete. Only
  // objects whose acquisition can be kLost need it.
  virtual void UndoAcquireLocked(DWORD tid);
  // True when the state can change without SignalLocked in this process (it lives in another
  // process or the host): waits then re-check it every few milliseconds of real time. Such waits
  // keep the manual clock from jumping while their deadline is finite.
  virtual bool WatchesOutsideLocked() const { return false; }
  // True when AcquireLocked may answer kLost (the state is shared with other processes).
  virtual bool MayLoseLocked() const { return WatchesOutsideLocked(); }

 protected:
  void SignalLocked();

 private:
  friend DWORD WaitForObjects(Waitable* const* objects, size_t count, bool all, DeviceNs deadline);
  std::vector<struct ObjectWait*> waits_;  // under KernelLock(), arrival order
};

// Manual-reset signal: processes and threads are signalled when they end and stay signalled.
class SignalObject : public Waitable {
 public:
  bool IsSignaledLocked(DWORD) const override { return signaled_; }
  void Set();
  void Reset();
  bool IsSet() const;

 protected:
  bool signaled_ = false;  // under KernelLock()
};

// The core of WaitForMultipleObjects on objects the caller keeps alive: WAIT_OBJECT_0 + i,
// WAIT_ABANDONED_0 + i or WAIT_TIMEOUT. `all` waits until every object is signalled at once and
// acquires them together. At most MAXIMUM_WAIT_OBJECTS (64), distinct when `all`.
DWORD WaitForObjects(Waitable* const* objects, size_t count, bool all, DeviceNs deadline);

// Under KernelLock(): asks for OwnerEndedLocked(tid) when thread `tid` ends (mutexes it owns are
// then abandoned). Unwatch before the object dies.
void WatchThreadEndLocked(DWORD tid, class ThreadEndWatcher* watcher);
void UnwatchThreadEndLocked(DWORD tid, class ThreadEndWatcher* watcher);
class ThreadEndWatcher {
 public:
  virtual ~ThreadEndWatcher() = default;
  // Under KernelLock(), on the ending thread.
  virtual void OwnerEndedLocked(DWORD tid) = 0;
};

// ---------------------------------------------------------------------------------------------
// Threads (for Thread.cpp). PrepareThread makes the record of a thread CreateThread is about to
// start (known to the clock from now on, so no jump happens before it runs) and gives its id; the
// new thread adopts it as its first act, or DiscardThread drops it when the start failed.
struct Waiter* PrepareThread(DWORD* tid);
void AdoptThread(struct Waiter* w);
void DiscardThread(struct Waiter* w);
// Under KernelLock(): the calling thread ends now (abandons its mutexes, leaves the clock's view),
// in the same lock section that signals its thread object. Idempotent.
void EndCurrentThreadLocked();

// ---------------------------------------------------------------------------------------------
// Between the clock's own files.
// The shared clock of the device (not the manual one): device monotonic ns, and the host
// steady-clock instant at which it reaches `t`.
DeviceNs SharedDeviceNow();
int64_t SharedHostSteadyNsAt(DeviceNs t);
// The manual clock: false when off; else the UTC and tick that belong to DeviceNow() == 0.
bool ManualClockBase(int64_t* utcAtZeroMs, DWORD* tickAtZero);
void SetManualUtcAtZero(int64_t utcAtZeroMs);

}  // namespace platform::detail
