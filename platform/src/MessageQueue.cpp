// Reading a thread's queue (GetMessage, PeekMessage, MsgWaitForMultipleObjects), dispatching,
// posting, WM_QUIT and timers.
#include <unistd.h>

#include <algorithm>

#include "IpcChannel.h"
#include "WindowCore.h"
#include "WindowDirectory.h"
#include "platform/clock.h"
#include "platform/sync.h"

using namespace platform::detail;

namespace {

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

bool InRange(UINT msg, UINT min, UINT max) { return (min == 0 && max == 0) || (msg >= min && msg <= max); }

bool WindowMatchesLocked(HWND h, HWND filter) {
  if (!filter) return true;
  if (filter == kThreadMessagesOnly) return h == nullptr;
  for (Window* w = FindLocked(h); w; w = w->IsChild() ? FindLocked(w->parent) : nullptr)
    if (w->hwnd == filter) return true;
  return false;
}

// `time` is read before the user lock is taken: no public call is made under it.
MSG Make(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, DWORD time) {
  MSG m{};
  m.hwnd = h;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = time;
  return m;
}

bool TakeFrom(std::deque<QueuedMessage>& list, ThreadQueue& q, LPMSG out, HWND filter, UINT min, UINT max,
              bool remove) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!InRange(it->msg.message, min, max) || !WindowMatchesLocked(it->msg.hwnd, filter)) continue;
    *out = it->msg;
    if (it->payload) out->lParam = it->payload->Bind();
    if (remove) {
      q.retrieved = it->payload;
      list.erase(it);
    }
    return true;
  }
  return false;
}

// Input goes where the capture is when it is read, as Win32 routes it: a press that takes the
// capture gets the moves queued behind it.
void RouteToCaptureLocked(ThreadQueue& q) {
  if (q.input.empty()) return;
  Window* cap = FindLocked(ToHwnd(WindowDirectory::Get().Capture()));
  if (!cap || cap->queue.get() != &q) return;
  POINT o = ClientOriginLocked(*cap);
  for (QueuedMessage& m : q.input) {
    if (m.msg.hwnd == cap->hwnd) continue;
    m.msg.hwnd = cap->hwnd;
    m.msg.lParam = MAKELPARAM(static_cast<WORD>(static_cast<short>(m.msg.pt.x - o.x)),
                              static_cast<WORD>(static_cast<short>(m.msg.pt.y - o.y)));
  }
}

// One look at the queue, in Win32's order; sent messages are handled on the way. False when
// nothing is there; `nextTimer` is then the earliest due timer (kForever without one).
bool Look(LPMSG out, HWND filter, UINT min, UINT max, bool remove, DeviceNs* nextTimer) {
  DWORD tick = GetTickCount();
  auto lock = UserLock();
  std::shared_ptr<ThreadQueue> qp = CurrentQueueLocked();
  ThreadQueue& q = *qp;
  for (;;) {
    q.lastRead = DeviceNow();
    if (!q.sent.empty()) {
      std::shared_ptr<SentMessage> sm = q.sent.front();
      q.sent.pop_front();
      lock.unlock();
      DeliverSent(sm);
      tick = GetTickCount();
      lock.lock();
      continue;
    }
    if (TakeFrom(q.posted, q, out, filter, min, max, remove)) return true;
    if (q.quit) {
      *out = Make(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, tick);
      if (remove) q.quit = false;
      return true;
    }
    RouteToCaptureLocked(q);
    if (TakeFrom(q.input, q, out, filter, min, max, remove)) return true;
    if (InRange(WM_PAINT, min, max)) {
      for (HWND h : q.windows) {
        Window* w = FindLocked(h);
        if (w && w->hasUpdate && !w->destroying && VisibleLocked(*w) && WindowMatchesLocked(h, filter)) {
          *out = Make(h, WM_PAINT, 0, 0, tick);
          return true;
        }
      }
    }
    DeviceNs now = DeviceNow();
    Timer* best = nullptr;
    DeviceNs next = kForever;
    for (Timer& t : q.timers) {
      next = std::min(next, t.due);
      if (t.due > now || !InRange(WM_TIMER, min, max) || !WindowMatchesLocked(t.hwnd, filter)) continue;
      if (!best || t.due < best->due) best = &t;
    }
    if (best) {
      *out = Make(best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), tick);
      if (remove) {
        // A late timer gives one message and moves on to its next due time in the future.
        DeviceNs period = DeviceNs{best->period} * 1000000;
        best->due += ((now - best->due) / period + 1) * period;
      }
      return true;
    }
    if (nextTimer) *nextTimer = next;
    return false;
  }
}

bool QueueHasLocked(ThreadQueue& q, DWORD mask, DeviceNs* nextTimer) {
  *nextTimer = kForever;
  if ((mask & QS_SENDMESSAGE) && !q.sent.empty()) return true;
  if ((mask & QS_POSTMESSAGE) && (!q.posted.empty() || q.quit)) return true;
  if ((mask & QS_MOUSE) && !q.input.empty()) return true;
  if (mask & QS_PAINT) {
    for (HWND h : q.windows) {
      Window* w = FindLocked(h);
      if (w && w->hasUpdate && VisibleLocked(*w)) return true;
    }
  }
  if (mask & QS_TIMER) {
    DeviceNs now = DeviceNow();
    for (const Timer& t : q.timers) {
      if (t.due <= now) return true;
      *nextTimer = std::min(*nextTimer, t.due);
    }
  }
  return false;
}

bool ValidFilter(HWND filter) {
  if (!filter || filter == kThreadMessagesOnly) return true;
  auto lock = UserLock();
  if (FindLocked(filter)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

}  // namespace

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) return -1;
  if (!ValidFilter(hWnd)) return -1;
  for (;;) {
    DeviceNs next = kForever;
    if (Look(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, &next)) return lpMsg->message != WM_QUIT;
    auto lock = UserLock();
    std::shared_ptr<ThreadQueue> q = CurrentQueueLocked();
    WaitForMessages(lock, *q, next);
  }
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg || !ValidFilter(hWnd)) return FALSE;
  return Look(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0, nullptr) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  MSG m;
  DeviceNs next = kForever;
  if (Look(&m, nullptr, 0, 0, false, &next)) return TRUE;
  auto lock = UserLock();
  std::shared_ptr<ThreadQueue> q = CurrentQueueLocked();
  WaitForMessages(lock, *q, next);
  return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }  // no keyboard on the device

LRESULT DispatchMessageW(const MSG* lpMsg) {
  if (!lpMsg) return 0;
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
    proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
    return 0;
  }
  if (!lpMsg->hwnd) return 0;
  {
    auto lock = UserLock();
    Window* w = FindLocked(lpMsg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->tid != CurrentThreadId()) {
      SetLastError(ERROR_MESSAGE_SYNC_ONLY);
      return 0;
    }
  }
  return CallProcedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void PostQuitMessage(int nExitCode) {
  auto lock = UserLock();
  const std::shared_ptr<ThreadQueue>& q = CurrentQueueLocked();
  q->quit = true;
  q->quitCode = nExitCode;
  q->Wake();
}

BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  const MSG m = Make(nullptr, Msg, wParam, lParam, GetTickCount());
  auto lock = UserLock();
  std::shared_ptr<ThreadQueue> q = QueueOfThreadLocked(idThread);
  if (!q || q->dead) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  q->posted.push_back(QueuedMessage{m, nullptr});
  q->Wake();
  return TRUE;
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (IsSyncOnly(Msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (hWnd == HWND_BROADCAST) {
    for (const DirectoryRecord& r : LiveTopLevel()) PostMessageW(ToHwnd(r.hwnd), Msg, wParam, lParam);
    return TRUE;
  }
  if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
  std::shared_ptr<Payload> payload = CapturePayload(Msg, wParam, lParam);
  {
    const MSG m = Make(hWnd, Msg, wParam, lParam, GetTickCount());
    auto lock = UserLock();
    if (Window* w = FindLocked(hWnd)) {
      w->queue->posted.push_back(QueuedMessage{m, payload});
      w->queue->Wake();
      return TRUE;
    }
  }
  IpcFrame f;
  f.type = IpcType::kPost;
  f.msg = Msg;
  f.wParam = wParam;
  f.lParam = lParam;
  if (payload) {
    f.payload = IpcPayload::kRecord;
    f.data.assign(payload->bytes.begin(), payload->bytes.end());
  } else if (lParam && LParamIsAddress(Msg, wParam)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // an address of this process, meaningless in the window's
    return FALSE;
  }
  if (LParamIsAddress(Msg, wParam)) f.lParam = lParam ? 1 : 0;
  return WriteOneWayFrame(hWnd, f);
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  static UINT_PTR nextThreadTimer = 0x7FFF0000;  // under the user lock
  uElapse = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  auto lock = UserLock();
  std::shared_ptr<ThreadQueue> q;
  if (hWnd) {
    Window* w = FindLocked(hWnd);
    if (!w || w->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->tid != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);  // a timer belongs to the window's own thread
      return 0;
    }
    q = w->queue;
  } else {
    q = CurrentQueueLocked();
  }
  DeviceNs due = DeviceNow() + DeviceNs{uElapse} * 1000000;
  for (Timer& t : q->timers) {
    if (t.hwnd == hWnd && t.id == nIDEvent && (hWnd || nIDEvent)) {
      t.period = uElapse;
      t.due = due;
      t.proc = lpTimerFunc;
      return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
    }
  }
  UINT_PTR id = hWnd ? nIDEvent : nextThreadTimer++;
  q->timers.push_back(Timer{hWnd, id, uElapse, due, lpTimerFunc});
  q->Wake();
  return hWnd ? (nIDEvent ? nIDEvent : 1) : id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  auto lock = UserLock();
  std::shared_ptr<ThreadQueue> q;
  if (hWnd) {
    Window* w = FindLocked(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = w->queue;
  } else {
    q = CurrentQueueLocked();
  }
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
  if (it == q->timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  q->timers.erase(it);
  return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                DWORD dwWakeMask) {
  if (nCount >= MAXIMUM_WAIT_OBJECTS || (nCount && !pHandles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (fWaitAll) {  // "all the objects and input at once": nothing on the device waits so
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  DeviceNs deadline = DeadlineAfterMs(dwMilliseconds);
  std::shared_ptr<Waitable> held[MAXIMUM_WAIT_OBJECTS];
  Waitable* objects[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < nCount; ++i) {
    held[i] = LookupAs<Waitable>(pHandles[i]);
    if (!held[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects[i] = held[i].get();
  }
  for (;;) {
    std::shared_ptr<ThreadQueue> q;
    DeviceNs nextTimer;
    {
      auto lock = UserLock();
      q = CurrentQueueLocked();
      q->lastRead = DeviceNow();
      if (QueueHasLocked(*q, dwWakeMask, &nextTimer)) return WAIT_OBJECT_0 + nCount;
      ++q->reading;
    }
    objects[nCount] = q.get();
    DWORD r = WaitForObjects(objects, nCount + 1, false, std::min(deadline, nextTimer));
    {
      auto lock = UserLock();
      --q->reading;
      q->lastRead = DeviceNow();
    }
    if (r == WAIT_TIMEOUT) {
      if (DeviceNow() >= deadline) return WAIT_TIMEOUT;
      continue;  // a timer came due
    }
    if (r == WAIT_OBJECT_0 + nCount) continue;  // the queue: look again with the mask
    return r;
  }
}

namespace platform::detail {

BOOL WriteOneWayFrame(HWND hWnd, IpcFrame& f) {
  DirectoryRecord r;
  std::shared_ptr<IpcConnection> conn;
  if (LookupRemote(hWnd, &r)) conn = IpcChannel::Get().ConnectTo(r.pid);
  f.senderPid = static_cast<uint32_t>(::getpid());
  f.hwnd = FromHwnd(hWnd);
  if (!conn || !conn->Write(EncodeFrame(f))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace platform::detail
