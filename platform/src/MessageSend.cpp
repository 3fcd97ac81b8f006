// Sent and notified messages: within a thread (a direct call), across threads (the sender waits
// and serves the sends aimed at its own thread meanwhile) and across processes (frames on the
// IPC channel, replies matched by sequence number); how a receiver sees a message reach it
// (InSendMessageEx); registered messages.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unordered_map>

#include "IpcChannel.h"
#include "WindowCore.h"
#include "WindowDirectory.h"
#include "platform/clock.h"
#include "platform/widestr.h"

using namespace platform::detail;

namespace {

// How the message the calling thread is handling reached it.
struct InSendContext {
  std::shared_ptr<SentMessage> sm;  // null: a direct call or a dispatched message
  DWORD flags;
};
thread_local std::vector<InSendContext> tl_contexts;

struct ContextScope {
  ContextScope(std::shared_ptr<SentMessage> sm, DWORD flags) { tl_contexts.push_back({std::move(sm), flags}); }
  ~ContextScope() { tl_contexts.pop_back(); }
};

// Replies waited for from other processes, by sequence number. Under the user lock. A reply
// counts only on the connection the request went out on or on the asking thread's route to the
// same process.
struct Pending {
  std::shared_ptr<ReplySlot> slot;
  IpcConnection* conn;
  IpcConnection* route;  // null without one
};
std::unordered_map<uint64_t, Pending>& PendingLocked() {
  static auto* m = new std::unordered_map<uint64_t, Pending>;
  return *m;
}

// This thread's routes, by process; dropped when the channel (the device) changes.
struct Route {
  IpcChannel* channel = nullptr;
  uint32_t id = 0;
  std::shared_ptr<IpcConnection> conn;
};
thread_local std::unordered_map<uint32_t, Route> tl_routes;

std::atomic<uint32_t> g_nextRouteId{1};

// The calling thread's route to process `pid` (made on first use), or null.
std::shared_ptr<IpcConnection> RouteTo(uint32_t pid, uint32_t* id) {
  IpcChannel& channel = IpcChannel::Get();
  Route& r = tl_routes[pid];
  if (r.conn && r.channel == &channel) {
    *id = r.id;
    return r.conn;
  }
  r.channel = &channel;
  r.id = g_nextRouteId.fetch_add(1);
  if (r.id == 0) r.id = g_nextRouteId.fetch_add(1);
  r.conn = channel.OpenRoute(pid, r.id);
  if (!r.conn) {
    tl_routes.erase(pid);
    return nullptr;
  }
  *id = r.id;
  return r.conn;
}

// A route that ended or whose last request went unanswered is not used again: a late answer
// must not fill a socket that nobody reads.
void DropRoute(uint32_t pid, IpcConnection* conn) {
  auto it = tl_routes.find(pid);
  if (it != tl_routes.end() && it->second.conn.get() == conn) tl_routes.erase(it);
}

uint32_t SelfPid() {
  static const uint32_t pid = static_cast<uint32_t>(::getpid());  // the layer's processes never fork without exec
  return pid;
}

std::string ReplyFrame(uint64_t seq, LRESULT result, IpcStatus status, const std::u16string* text = nullptr) {
  IpcFrame f;
  f.type = IpcType::kReply;
  f.seq = seq;
  f.senderPid = SelfPid();
  f.status = status;
  f.lParam = result;
  if (text) f.SetText(*text);
  return EncodeFrame(f);
}

// `wake` false: the sender is the calling thread, which looks at the slot next anyway.
void CompleteSlotLocked(ReplySlot& slot, LRESULT result, DWORD error, bool wake = true) {
  if (slot.done) return;  // the sender gave up already
  slot.done = true;
  slot.result = result;
  slot.error = error;
  if (wake) slot.sender->Wake();
}

void Reply(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
  std::shared_ptr<IpcConnection> conn;
  {
    auto lock = UserLock();
    if (sm->notify || sm->replied) return;
    sm->replied = true;
    if (sm->slot) CompleteSlotLocked(*sm->slot, result, 0);
    conn = sm->conn;
  }
  if (!conn) return;
  if (sm->payload && sm->payload->kind == Payload::Kind::kTextBuffer) {
    std::u16string answer = sm->payload->Answer();
    conn->Write(ReplyFrame(sm->seq, result, IpcStatus::kOk, &answer));
  } else {
    conn->Write(ReplyFrame(sm->seq, result, IpcStatus::kOk));
  }
}

// A reply from another process that arrived on `via`; false when no request of ours it answers
// went there (forged, or too late).
bool CompleteReplyLocked(IpcFrame& f, IpcConnection* via, const ThreadQueue* reader = nullptr) {
  auto it = PendingLocked().find(f.seq);
  if (it == PendingLocked().end()) return true;
  if (it->second.conn != via && it->second.route != via) return false;
  DWORD error = f.status == IpcStatus::kOk         ? 0
                : f.status == IpcStatus::kHung     ? static_cast<DWORD>(ERROR_TIMEOUT)
                : f.status == IpcStatus::kRefused  ? static_cast<DWORD>(ERROR_INVALID_PARAMETER)
                                                   : static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE);
  ReplySlot& slot = *it->second.slot;
  if (!slot.done && error == 0 && !f.Text(&slot.text)) slot.text.clear();
  CompleteSlotLocked(slot, static_cast<LRESULT>(f.lParam), error, slot.sender.get() != reader);
  return true;
}

void LogForgedReply(uint32_t peer) {
  std::fprintf(stderr, "velk platform: a reply from process %u to a request it did not get, ignored\n", peer);
}

// Waits for the slot, serving the sends to this thread unless SMTO_BLOCK. With a route, the
// thread also reads its replies from it itself; false when the route ended meanwhile.
bool WaitSlotLocked(std::unique_lock<std::mutex>& lock, ReplySlot& slot, UINT flags, DeviceNs deadline,
                    IpcConnection* route = nullptr) {
  ThreadQueue& me = *slot.sender;
  std::vector<IpcFrame> frames;
  thread_local std::vector<char> buf;  // made once per thread: a route's reads are small
  while (!slot.done) {
    if (!(flags & SMTO_BLOCK) && !me.sent.empty()) {
      std::shared_ptr<SentMessage> sm = me.sent.front();
      me.sent.pop_front();
      lock.unlock();
      DeliverSent(sm);
      lock.lock();
      continue;
    }
    if (DeviceNow() >= deadline) {
      CompleteSlotLocked(slot, 0, ERROR_TIMEOUT);
      break;
    }
    if (!route) {
      WaitQueue(lock, me, deadline);
      continue;
    }
    ++me.reading;
    lock.unlock();
    const int events = me.WaitWithFd(route->Fd(), deadline);
    bool lost = false;
    frames.clear();
    if (events > 0) {
      if (buf.empty()) buf.resize(64 * 1024);
      lost = !route->ReadFrames(frames, buf);
    }
    lock.lock();
    --me.reading;
    me.lastRead = DeviceNow();
    for (IpcFrame& f : frames)
      if (f.type != IpcType::kReply || !CompleteReplyLocked(f, route, &me)) LogForgedReply(route->Peer());
    if (events < 0) {
      WaitQueue(lock, me, deadline);
    } else if (lost) {
      // The process ended, or closed the route: its connection's end releases the slot.
      route = nullptr;
      return false;
    }
  }
  return true;
}

// The most a WM_GETTEXT from another process is answered with: its buffer is made here.
constexpr size_t kMaxRemoteText = 1u << 20;

// Fills in what the message carries to another process. False when its lParam is an address
// that cannot be carried: the message is refused rather than sent with a meaningless pointer.
bool AddPayload(IpcFrame& f, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (LParamIsAddress(msg, wParam)) f.lParam = lParam ? 1 : 0;  // the address itself means nothing there
  if (msg == WM_SETTEXT) {
    f.SetText(lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string());
    return true;
  }
  if (msg == WM_GETTEXT) {
    if (lParam && wParam) f.payload = IpcPayload::kText;  // the text comes back with the reply
    return true;
  }
  std::shared_ptr<Payload> p = CapturePayload(msg, wParam, lParam);
  if (!p) return !(lParam && LParamIsAddress(msg, wParam));
  f.payload = p->kind == Payload::Kind::kCopyData ? IpcPayload::kCopyData : IpcPayload::kRecord;
  f.dwData = p->dwData;
  f.data.assign(p->bytes.begin(), p->bytes.end());
  return true;
}

// A record starts with its size, which its readers trust: it must be what arrived.
bool RecordSizeMatches(const std::string& d) {
  if (d.size() < 4) return false;
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(static_cast<unsigned char>(d[i])) << (8 * i);
  return size == d.size();
}

// What a message from another process is delivered with: its payload (null for integers only)
// and its parameters. False when it cannot be delivered as sent: an address with nothing
// carried for it, or a payload that does not belong to the message.
bool Unpack(const IpcFrame& f, std::shared_ptr<Payload>* payload, WPARAM* wParam, LPARAM* lParam) {
  *wParam = static_cast<WPARAM>(f.wParam);
  *lParam = static_cast<LPARAM>(f.lParam);
  payload->reset();
  bool address = LParamIsAddress(f.msg, *wParam);
  if (f.payload == IpcPayload::kNone) {
    if (!address) return true;
    *lParam = 0;
    return f.lParam == 0 && f.msg != WM_SETTEXT;  // the sender's own null; a text always travels
  }
  if (!address) return false;
  auto p = std::make_shared<Payload>();
  p->dwData = f.dwData;
  if (f.payload == IpcPayload::kCopyData && f.msg == WM_COPYDATA) {
    p->kind = Payload::Kind::kCopyData;
    p->bytes.assign(f.data.begin(), f.data.end());
  } else if (f.payload == IpcPayload::kRecord && f.msg == WM_DEVICECHANGE && RecordSizeMatches(f.data)) {
    p->kind = Payload::Kind::kRecord;
    p->bytes.assign(f.data.begin(), f.data.end());
  } else if (f.payload == IpcPayload::kText && f.msg == WM_SETTEXT) {
    p->kind = Payload::Kind::kText;
    if (!f.Text(&p->text)) return false;
  } else if (f.payload == IpcPayload::kText && f.msg == WM_GETTEXT && f.type == IpcType::kSend && f.wParam) {
    p->kind = Payload::Kind::kTextBuffer;
    // The procedure may fill all of wParam: it gets the size of the buffer that exists.
    *wParam = static_cast<WPARAM>(std::min<uint64_t>(f.wParam, kMaxRemoteText));
    p->text.assign(*wParam, u'\0');
  } else {
    return false;
  }
  *lParam = 0;  // bound to the payload when delivered
  *payload = std::move(p);
  return true;
}

void LogRefused(const IpcFrame& f, const std::shared_ptr<IpcConnection>& from) {
  std::fprintf(stderr,
               "velk platform: window message 0x%04x from process %u refused: it points at memory that was not "
               "carried\n",
               f.msg, from->Peer());
}

// One window's send; `ok` false with `error` when it was not delivered.
LRESULT SendOne(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, DeviceNs deadline, DWORD* error) {
  *error = 0;
  auto lock = UserLock();
  Window* w = FindLocked(h);
  if (w) {
    if (w->tid == CurrentThreadId()) {
      lock.unlock();
      return CallProcedure(h, msg, wParam, lParam);
    }
    if ((flags & SMTO_ABORTIFHUNG) && w->queue->HungLocked()) {
      *error = ERROR_TIMEOUT;
      return 0;
    }
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = h;
    sm->msg = msg;
    sm->wParam = wParam;
    sm->lParam = lParam;
    // Copied: a sender that times out must not leave the receiver with its memory.
    sm->payload = CapturePayload(msg, wParam, lParam);
    sm->slot = std::make_shared<ReplySlot>();
    sm->slot->sender = CurrentQueueLocked();
    std::shared_ptr<ReplySlot> slot = sm->slot;
    w->queue->sent.push_back(sm);
    w->queue->Wake();
    WaitSlotLocked(lock, *slot, flags, deadline);
    *error = slot->error;
    return slot->result;
  }
  lock.unlock();
  DirectoryRecord r;
  if (!LookupRemote(h, &r)) {
    *error = ERROR_INVALID_WINDOW_HANDLE;
    return 0;
  }
  IpcFrame f;
  f.type = IpcType::kSend;
  f.flags = (flags & SMTO_ABORTIFHUNG) ? kIpcAbortIfHung : 0;
  f.hwnd = FromHwnd(h);
  f.msg = msg;
  f.wParam = wParam;
  f.lParam = lParam;
  if (!AddPayload(f, msg, wParam, lParam)) {
    *error = ERROR_INVALID_PARAMETER;
    return 0;
  }
  LRESULT result = 0;
  std::u16string text;
  bool delivered = RemoteRequest(f, r.pid, flags, deadline, &result, error, &text);
  if (msg == WM_GETTEXT && lParam && wParam) {
    auto* buf = reinterpret_cast<LPWSTR>(lParam);
    size_t n = delivered ? std::min<size_t>(text.size(), wParam - 1) : 0;
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buf);
    buf[n] = 0;
    if (delivered) result = static_cast<LRESULT>(n);
  }
  return result;
}

LRESULT Send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, DeviceNs deadline, DWORD* error) {
  if (h != HWND_BROADCAST) return SendOne(h, msg, wParam, lParam, flags, deadline, error);
  for (const DirectoryRecord& r : LiveTopLevel()) {
    DWORD ignored;
    SendOne(ToHwnd(r.hwnd), msg, wParam, lParam, flags, deadline, &ignored);
  }
  *error = 0;
  return TRUE;
}

}  // namespace

namespace platform::detail {

LRESULT CallProcedure(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    auto lock = UserLock();
    Window* w = FindLocked(h);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
  }
  if (!proc) return 0;
  ContextScope scope(nullptr, ISMEX_NOSEND);
  return proc(h, msg, wParam, lParam);
}

void DeliverSent(const std::shared_ptr<SentMessage>& sm) {
  WNDPROC proc = nullptr;
  LPARAM lParam = sm->lParam;
  {
    auto lock = UserLock();
    Window* w = FindLocked(sm->hwnd);
    if (!w || w->tid != CurrentThreadId()) {
      std::vector<std::function<void()>> after;
      FailSentLocked(sm, ERROR_INVALID_WINDOW_HANDLE, &after);
      lock.unlock();
      RunAfter(after);
      return;
    }
    proc = w->proc;
    if (sm->payload) lParam = sm->payload->Bind();
  }
  LRESULT r = 0;
  if (proc) {
    ContextScope scope(sm, sm->notify ? ISMEX_NOTIFY : ISMEX_SEND);
    r = proc(sm->hwnd, sm->msg, sm->wParam, lParam);
  }
  Reply(sm, r);
}

void FailSentLocked(const std::shared_ptr<SentMessage>& sm, DWORD error, std::vector<std::function<void()>>* after) {
  if (sm->notify || sm->replied) return;
  sm->replied = true;
  if (sm->slot) CompleteSlotLocked(*sm->slot, 0, error);
  if (sm->conn) {
    std::shared_ptr<IpcConnection> conn = sm->conn;
    uint64_t seq = sm->seq;
    after->push_back([conn, seq] { IpcChannel::Get().WriteLater(conn, ReplyFrame(seq, 0, IpcStatus::kNoWindow)); });
  }
}

void NotifyLocked(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto sm = std::make_shared<SentMessage>();
  sm->notify = true;
  sm->hwnd = w.hwnd;
  sm->msg = msg;
  sm->wParam = wParam;
  sm->lParam = lParam;
  w.queue->sent.push_back(std::move(sm));
  w.queue->Wake();
}

bool RemoteRequest(IpcFrame& frame, uint32_t pid, UINT flags, DeviceNs deadline, LRESULT* result, DWORD* error,
                   std::u16string* text) {
  std::shared_ptr<IpcConnection> conn = IpcChannel::Get().ConnectTo(pid);
  if (!conn) {
    WindowDirectory::Get().Lookup(frame.hwnd, nullptr);  // sweeps the window if its process is gone
    *error = ERROR_INVALID_WINDOW_HANDLE;
    *result = 0;
    return false;
  }
  std::shared_ptr<IpcConnection> route;
  if (frame.type == IpcType::kSend) route = RouteTo(pid, &frame.route);
  auto slot = std::make_shared<ReplySlot>();
  auto lock = UserLock();
  slot->sender = CurrentQueueLocked();
  frame.seq = IpcChannel::Get().NextSeq();
  frame.senderPid = SelfPid();
  PendingLocked()[frame.seq] = Pending{slot, conn.get(), route.get()};
  lock.unlock();
  ThreadQueue& me = *slot->sender;
  me.AddOutside(1);  // the reply comes in real time: the manual clock must not jump past it
  bool written = conn->Write(EncodeFrame(frame));
  lock.lock();
  if (!written) CompleteSlotLocked(*slot, 0, ERROR_INVALID_WINDOW_HANDLE);
  if (!WaitSlotLocked(lock, *slot, flags, deadline, route.get()) || (route && slot->error == ERROR_TIMEOUT)) {
    lock.unlock();
    DropRoute(pid, route.get());
    lock.lock();
    if (!slot->done) WaitSlotLocked(lock, *slot, flags, deadline);
  }
  PendingLocked().erase(frame.seq);
  lock.unlock();
  me.AddOutside(-1);
  *error = slot->error;
  *result = slot->result;
  if (text) *text = std::move(slot->text);
  return slot->error == 0;
}

// ---------------------------------------------------------------------------------------------
// The other side of the channel (the reader thread)

void OnIpcFrame(IpcFrame& f, const std::shared_ptr<IpcConnection>& from) {
  HWND h = ToHwnd(f.hwnd);
  const DWORD now = GetTickCount();
  std::vector<std::function<void()>> after;
  auto refuse = [&](IpcStatus status) {
    after.push_back([from, seq = f.seq, status] { IpcChannel::Get().WriteLater(from, ReplyFrame(seq, 0, status)); });
  };
  {
    auto lock = UserLock();
    switch (f.type) {
      case IpcType::kReply:
        // Only the process that was asked answers: a reply on any other connection is forged.
        if (!CompleteReplyLocked(f, from.get())) LogForgedReply(from->Peer());
        break;
      case IpcType::kRoute:  // the channel's own
        break;
      case IpcType::kSend:
      case IpcType::kNotify: {
        Window* w = FindLocked(h);
        bool send = f.type == IpcType::kSend;
        if (!w) {
          if (send) refuse(IpcStatus::kNoWindow);
          break;
        }
        if (send && (f.flags & kIpcAbortIfHung) && w->queue->HungLocked()) {
          refuse(IpcStatus::kHung);
          break;
        }
        auto sm = std::make_shared<SentMessage>();
        sm->notify = !send;
        sm->hwnd = h;
        sm->msg = f.msg;
        if (!Unpack(f, &sm->payload, &sm->wParam, &sm->lParam) || (!send && IsSyncOnly(f.msg))) {
          LogRefused(f, from);
          if (send) refuse(IpcStatus::kRefused);
          break;
        }
        if (send) {
          // The asking thread's route, once its announcement has been read; else where it came from.
          if (f.route) sm->conn = IpcChannel::Get().RouteFor(from->Peer(), f.route);
          if (!sm->conn) sm->conn = from;
          sm->seq = f.seq;
        }
        w->queue->sent.push_back(sm);
        w->queue->Wake();
        break;
      }
      case IpcType::kPost: {
        Window* w = FindLocked(h);
        if (!w) break;
        MSG m{};
        m.hwnd = h;
        m.message = f.msg;
        m.time = now;
        std::shared_ptr<Payload> payload;
        if (!Unpack(f, &payload, &m.wParam, &m.lParam) || IsSyncOnly(f.msg)) {
          LogRefused(f, from);
          break;
        }
        w->queue->posted.push_back(QueuedMessage{m, payload});
        w->queue->Wake();
        break;
      }
      case IpcType::kOp: {
        Window* w = FindLocked(h);
        if (!w) {
          refuse(IpcStatus::kNoWindow);
          break;
        }
        LRESULT r = TRUE;
        switch (static_cast<IpcOp>(f.msg)) {
          case IpcOp::kShow:
            r = ShowWindowLocked(*w, static_cast<int>(f.wParam), true);
            break;
          case IpcOp::kSetPos:
            SetWindowPosLocked(*w, reinterpret_cast<HWND>(static_cast<intptr_t>(f.Int(0))), f.Int(1), f.Int(2),
                               f.Int(3), f.Int(4), static_cast<UINT>(f.wParam));
            break;
          case IpcOp::kEnable:
            r = EnableWindowLocked(*w, f.wParam != 0, true);
            break;
          default:
            r = 0;
            break;
        }
        after.push_back([from, seq = f.seq, r] { IpcChannel::Get().WriteLater(from, ReplyFrame(seq, r, IpcStatus::kOk)); });
        break;
      }
      case IpcType::kInput: {
        Window* w = FindLocked(h);
        if (!w) break;
        int x = f.Int(0), y = f.Int(1);
        Window* target = (f.flags & kIpcCaptured) ? w : ChildAtLocked(*w, x, y);
        QueueMouseLocked(*target, f.msg, static_cast<WPARAM>(f.wParam), x, y, now);
        break;
      }
    }
  }
  RunAfter(after);
}

void OnIpcConnectionLost(IpcConnection* conn) {
  auto lock = UserLock();
  for (auto& kv : PendingLocked())
    if (kv.second.conn == conn) CompleteSlotLocked(*kv.second.slot, 0, ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace platform::detail

// ---------------------------------------------------------------------------------------------

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  DWORD error;
  LRESULT r = Send(hWnd, Msg, wParam, lParam, SMTO_NORMAL, kForever, &error);
  if (error) SetLastError(error);
  return r;
}

LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            PDWORD_PTR lpdwResult) {
  DWORD error;
  LRESULT r = Send(hWnd, Msg, wParam, lParam, fuFlags, DeadlineAfterMs(uTimeout), &error);
  if (error) {
    SetLastError(error);
    return 0;
  }
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(r);
  return 1;
}

BOOL SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == HWND_BROADCAST) {
    for (const DirectoryRecord& r : LiveTopLevel()) SendNotifyMessageW(ToHwnd(r.hwnd), Msg, wParam, lParam);
    return TRUE;
  }
  {
    auto lock = UserLock();
    if (Window* w = FindLocked(hWnd)) {
      if (w->tid == CurrentThreadId()) {
        lock.unlock();
        CallProcedure(hWnd, Msg, wParam, lParam);
        return TRUE;
      }
      if (IsSyncOnly(Msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
      }
      NotifyLocked(*w, Msg, wParam, lParam);
      w->queue->sent.back()->payload = CapturePayload(Msg, wParam, lParam);
      return TRUE;
    }
  }
  if (IsSyncOnly(Msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  IpcFrame f;
  f.type = IpcType::kNotify;
  f.msg = Msg;
  f.wParam = wParam;
  f.lParam = lParam;
  if (!AddPayload(f, Msg, wParam, lParam)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WriteOneWayFrame(hWnd, f);
}

BOOL ReplyMessage(LRESULT lResult) {
  if (tl_contexts.empty()) return FALSE;
  InSendContext& c = tl_contexts.back();
  if (!c.sm || c.sm->notify) return FALSE;
  {
    auto lock = UserLock();
    if (c.sm->replied) return FALSE;
  }
  Reply(c.sm, lResult);
  c.flags |= ISMEX_REPLIED;
  return TRUE;
}

DWORD InSendMessageEx(LPVOID) { return tl_contexts.empty() ? ISMEX_NOSEND : tl_contexts.back().flags; }

BOOL InSendMessage() { return (InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_REPLIED)) == ISMEX_SEND; }

UINT RegisterWindowMessageW(LPCWSTR lpString) {
  if (!lpString || !*lpString) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT id = WindowDirectory::Get().RegisterMessage(lpString);
  if (!id) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return id;
}
