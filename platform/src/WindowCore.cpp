#include "WindowCore.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "IpcChannel.h"
#include "WindowDirectory.h"
#include "WindowHooks.h"
#include "platform/widestr.h"

namespace platform::detail {
namespace {

struct UserState {
  std::mutex mu;
  std::unordered_map<uint32_t, std::unique_ptr<Window>> windows;
  std::vector<std::shared_ptr<WindowClass>> classes;
  bool systemClasses = false;
  ATOM nextAtom = 0xC000;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  WindowFreed freedHook = nullptr;
  WindowPaintHooks paint;
};

UserState& State() {
  static UserState* s = new UserState;  // leaked: threads end and windows go during exit too
  return *s;
}

void ShutDownQueue(const std::shared_ptr<ThreadQueue>& q);

// The calling thread's queue; shut down when the thread ends.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> q;
  ~QueueHolder() {
    if (q) ShutDownQueue(q);
  }
};
thread_local QueueHolder tl_queue;

void ShutDownQueue(const std::shared_ptr<ThreadQueue>& q) {
  std::vector<std::function<void()>> after;
  {
    auto lock = UserLock();
    {
      auto g = KernelLock();
      UnwatchThreadEndLocked(q->tid, q.get());
    }
    q->dead = true;
    State().queues.erase(q->tid);
    std::vector<HWND> mine = q->windows;
    for (HWND h : mine) FreeWindowLocked(h, &after, true);
    while (!q->sent.empty()) {
      auto sm = q->sent.front();
      q->sent.pop_front();
      FailSentLocked(sm, ERROR_INVALID_WINDOW_HANDLE, &after);
    }
    q->posted.clear();
    q->input.clear();
    q->timers.clear();
  }
  RunAfter(after);
}

std::u16string Fold(const std::u16string& s) {
  std::u16string f = s;
  for (char16_t& c : f) c = towlower(c);
  return f;
}

void AddSystemClassLocked(UserState& s, const char16_t* name, WNDPROC proc) {
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->proc = proc;
  c->system = true;
  c->atom = s.nextAtom++;
  s.classes.push_back(c);
}

}  // namespace

std::unique_lock<std::mutex> UserLock() { return std::unique_lock<std::mutex>(State().mu); }

// ---------------------------------------------------------------------------------------------

LPARAM Payload::Bind() {
  if (kind == Kind::kRecord) return reinterpret_cast<LPARAM>(bytes.data());
  if (kind == Kind::kText) return reinterpret_cast<LPARAM>(text.c_str());
  if (kind == Kind::kTextBuffer) return reinterpret_cast<LPARAM>(text.data());
  cds.dwData = dwData;
  cds.cbData = static_cast<DWORD>(bytes.size());
  cds.lpData = bytes.empty() ? nullptr : bytes.data();
  return reinterpret_cast<LPARAM>(&cds);
}

std::u16string Payload::Answer() const {
  size_t n = 0;
  while (n + 1 < text.size() && text[n]) ++n;  // the last place is the terminator's, whatever is there
  return text.substr(0, n);
}

std::shared_ptr<Payload> CapturePayload(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!lParam) return nullptr;
  if (msg == WM_SETTEXT) {
    auto p = std::make_shared<Payload>();
    p->kind = Payload::Kind::kText;
    p->text = reinterpret_cast<LPCWSTR>(lParam);
    return p;
  }
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    auto p = std::make_shared<Payload>();
    p->kind = Payload::Kind::kCopyData;
    p->dwData = cds->dwData;
    if (cds->cbData && cds->lpData) {
      auto* b = static_cast<const uint8_t*>(cds->lpData);
      p->bytes.assign(b, b + cds->cbData);
    }
    return p;
  }
  // Device events from 0x8000 on point at a record whose first DWORD is its size.
  if (msg == WM_DEVICECHANGE && (wParam & 0x8000)) {
    DWORD size;
    std::memcpy(&size, reinterpret_cast<const void*>(lParam), sizeof size);
    if (size < sizeof size || size > 4096) return nullptr;
    auto p = std::make_shared<Payload>();
    p->kind = Payload::Kind::kRecord;
    auto* b = reinterpret_cast<const uint8_t*>(lParam);
    p->bytes.assign(b, b + size);
    return p;
  }
  return nullptr;
}

bool IsSyncOnly(UINT msg) { return msg == WM_COPYDATA || msg == WM_SETTEXT || msg == WM_GETTEXT; }

bool LParamIsAddress(UINT msg, WPARAM wParam) {
  switch (msg) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_COPYDATA:
    case WM_TIMER:  // a TIMERPROC, which DispatchMessage would call
      return true;
    case WM_DEVICECHANGE:
      return (wParam & 0x8000) != 0;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------

bool ThreadQueue::HungLocked() const {
  return reading == 0 && DeviceNow() - lastRead > DeviceNs{5000} * 1000000;
}

ThreadQueue::~ThreadQueue() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void ThreadQueue::Wake() {
  auto g = KernelLock();
  wake_ = true;
  SignalLocked();
  if (polling_) {
    uint64_t one = 1;
    ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
    (void)ignored;
  }
}

int ThreadQueue::WaitWithFd(int fd, DeviceNs deadline) {
  pollfd p{fd, POLLIN, 0};
  int r = Poll(&p, 1, deadline, false);
  return r < 0 ? r : p.revents;
}

int ThreadQueue::WaitWithFds(pollfd* fds, size_t n, DeviceNs deadline) {
  if (Poll(fds, n, deadline, true) < 0) return -1;
  int ready = 0;
  for (size_t i = 0; i < n; ++i) ready += fds[i].revents != 0;
  return ready;
}

// The owner's wait on its queue and host descriptors: -1 when it cannot wait so, else 0 with
// the descriptors' revents filled in.
int ThreadQueue::Poll(pollfd* fds, size_t n, DeviceNs deadline, bool idle) {
  {
    auto g = KernelLock();
    if (wakeFd_ < 0) wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return -1;
    for (size_t i = 0; i < n; ++i) fds[i].revents = 0;
    if (wake_) {
      wake_ = false;
      return 0;
    }
    polling_ = true;
  }
  pollfd small[9];
  std::vector<pollfd> large;
  pollfd* all = small;
  if (n + 1 > 9) {
    large.resize(n + 1);
    all = large.data();
  }
  std::copy(fds, fds + n, all);
  all[n] = {wakeFd_, POLLIN, 0};
  if (idle)
    PollIdleUntil(all, n + 1, deadline);
  else
    PollUntil(all, n + 1, deadline);
  {
    auto g = KernelLock();
    polling_ = false;
    wake_ = false;  // the owner looks at everything now, as after WaitQueue
  }
  if (all[n].revents) {
    uint64_t v;
    ssize_t ignored = ::read(wakeFd_, &v, sizeof v);
    (void)ignored;
  }
  for (size_t i = 0; i < n; ++i) fds[i].revents = all[i].revents;
  return 0;
}

void ThreadQueue::AddOutside(int delta) {
  auto g = KernelLock();
  outside_ += delta;
}

bool ThreadQueue::AwaitsOutside() const {
  auto g = KernelLock();
  return outside_ > 0;
}

const std::shared_ptr<ThreadQueue>& CurrentQueueLocked() {
  QueueHolder& h = tl_queue;
  if (!h.q) {
    h.q = std::make_shared<ThreadQueue>(CurrentThreadId());
    h.q->lastRead = DeviceNow();
    State().queues[h.q->tid] = h.q;
    auto g = KernelLock();
    WatchThreadEndLocked(h.q->tid, h.q.get());
  }
  return h.q;
}

std::shared_ptr<ThreadQueue> QueueOfThreadLocked(DWORD tid) {
  auto& m = State().queues;
  auto it = m.find(tid);
  return it == m.end() ? nullptr : it->second;
}

void WaitQueue(std::unique_lock<std::mutex>& user, ThreadQueue& q, DeviceNs deadline) {
  Waitable* obj = &q;
  ++q.reading;
  user.unlock();
  WaitForObjects(&obj, 1, false, deadline);
  user.lock();
  --q.reading;
  q.lastRead = DeviceNow();
}

void WaitForMessages(std::unique_lock<std::mutex>& user, ThreadQueue& q, DeviceNs deadline) {
  IpcChannel* channel = IpcChannel::Started();
  thread_local std::vector<std::shared_ptr<IpcConnection>> conns;
  thread_local std::vector<pollfd> fds;
  // A thread that also awaits a reply from another process waits as that reply requires.
  if (!channel || q.AwaitsOutside() || !channel->StandIn(&conns)) {
    WaitQueue(user, q, deadline);
    return;
  }
  fds.clear();
  for (const auto& c : conns) fds.push_back({c->Fd(), POLLIN, 0});
  ++q.reading;
  user.unlock();
  int ready = q.WaitWithFds(fds.data(), fds.size(), deadline);
  for (size_t i = 0; ready > 0 && i < conns.size(); ++i)
    if (fds[i].revents) channel->Serve(conns[i]);
  channel->EndStandIn();
  conns.clear();
  user.lock();
  --q.reading;
  q.lastRead = DeviceNow();
  if (ready < 0) WaitQueue(user, q, deadline);
}

// ---------------------------------------------------------------------------------------------

Window* FindAnyLocked(HWND h) {
  if (!PlausibleHwnd(h)) return nullptr;
  auto& m = State().windows;
  auto it = m.find(FromHwnd(h));
  return it == m.end() ? nullptr : it->second.get();
}

Window* FindLocked(HWND h) {
  Window* w = FindAnyLocked(h);
  return (w && !w->queue->ended) ? w : nullptr;
}

bool LookupRemote(HWND h, DirectoryRecord* r) {
  DirectoryRecord tmp;
  if (!r) r = &tmp;
  return PlausibleHwnd(h) && WindowDirectory::Get().Lookup(FromHwnd(h), r) && r->pid != static_cast<uint32_t>(::getpid());
}

std::vector<DirectoryRecord> LiveTopLevel() {
  std::vector<DirectoryRecord> all = WindowDirectory::Get().List();
  uint32_t self = static_cast<uint32_t>(::getpid());
  auto lock = UserLock();
  all.erase(std::remove_if(all.begin(), all.end(),
                           [self](const DirectoryRecord& r) { return r.pid == self && !FindLocked(ToHwnd(r.hwnd)); }),
            all.end());
  return all;
}

void AddWindowLocked(std::unique_ptr<Window> w) {
  uint32_t id = FromHwnd(w->hwnd);
  State().windows[id] = std::move(w);
}

std::unique_ptr<Window> TakeWindowLocked(HWND h) {
  auto& m = State().windows;
  auto it = m.find(FromHwnd(h));
  if (it == m.end()) return nullptr;
  std::unique_ptr<Window> w = std::move(it->second);
  m.erase(it);
  return w;
}

std::vector<Window*> AllWindowsLocked() {
  std::vector<Window*> out;
  for (auto& kv : State().windows) out.push_back(kv.second.get());
  return out;
}

std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
  UserState& s = State();
  if (!s.systemClasses) {
    s.systemClasses = true;
    AddSystemClassLocked(s, u"BUTTON", ButtonProc);
    AddSystemClassLocked(s, u"STATIC", StaticProc);
    AddSystemClassLocked(s, u"EDIT", EditProc);
    AddSystemClassLocked(s, u"#32770", DefDlgProcW);
  }
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (auto& c : s.classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  std::u16string key = Fold(name);
  for (auto& c : s.classes)
    if (Fold(c->name) == key) return c;
  return nullptr;
}

bool AddClassLocked(std::shared_ptr<WindowClass> c) {
  if (FindClassLocked(c->name.c_str())) return false;
  UserState& s = State();
  c->atom = s.nextAtom++;
  s.classes.push_back(std::move(c));
  return true;
}

bool RemoveClassLocked(LPCWSTR name) {
  UserState& s = State();
  std::shared_ptr<WindowClass> c = FindClassLocked(name);
  for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
    if (*it != c || (*it)->system) continue;
    for (auto& kv : s.windows)
      if (kv.second->cls == *it) return false;  // still in use, as Win32 refuses
    s.classes.erase(it);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

void MirrorLocked(const Window& w) {
  if (w.IsChild()) return;
  DirectoryRecord r;
  r.hwnd = FromHwnd(w.hwnd);
  r.pid = static_cast<uint32_t>(::getpid());
  r.tid = w.tid;
  r.owner = FromHwnd(w.owner);
  r.rect = w.rect;
  r.visible = w.style & WS_VISIBLE;
  r.enabled = !(w.style & WS_DISABLED);
  r.title = w.title;
  r.className = w.cls ? w.cls->name : std::u16string();
  WindowDirectory::Get().Update(r);
}

POINT ClientOriginLocked(const Window& w) {
  POINT p{w.rect.left, w.rect.top};
  if (w.IsChild()) {
    if (Window* parent = FindLocked(w.parent)) {
      POINT o = ClientOriginLocked(*parent);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

bool VisibleLocked(const Window& w) {
  for (const Window* p = &w; p; p = p->IsChild() ? FindLocked(p->parent) : nullptr)
    if (!(p->style & WS_VISIBLE)) return false;
  return true;
}

bool EnabledLocked(const Window& w) {
  for (const Window* p = &w; p; p = p->IsChild() ? FindLocked(p->parent) : nullptr)
    if (p->style & WS_DISABLED) return false;
  return true;
}

void InvalidateLocked(Window& w, const RECT* r, bool erase) {
  RECT client{0, 0, w.Width(), w.Height()};
  RECT add = client;
  if (r && !IntersectRect(&add, r, &client)) return;
  if (IsRectEmpty(&add)) return;
  if (w.hasUpdate)
    UnionRect(&w.update, &w.update, &add);
  else
    w.update = add;
  w.hasUpdate = true;
  w.erase = w.erase || erase;
  w.queue->Wake();
}

void PurgeWindowLocked(ThreadQueue& q, HWND h, std::vector<std::function<void()>>* after) {
  auto drop = [h](std::deque<QueuedMessage>& d) {
    d.erase(std::remove_if(d.begin(), d.end(), [h](const QueuedMessage& m) { return m.msg.hwnd == h; }), d.end());
  };
  drop(q.posted);
  drop(q.input);
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [h](const Timer& t) { return t.hwnd == h; }),
                 q.timers.end());
  for (auto it = q.sent.begin(); it != q.sent.end();) {
    if ((*it)->hwnd == h) {
      FailSentLocked(*it, ERROR_INVALID_WINDOW_HANDLE, after);
      it = q.sent.erase(it);
    } else {
      ++it;
    }
  }
}

void FreeWindowLocked(HWND h, std::vector<std::function<void()>>* after, bool threadEnded) {
  Window* w = FindAnyLocked(h);
  if (!w) return;
  std::vector<HWND> children = w->children;
  for (HWND c : children) FreeWindowLocked(c, after, threadEnded);
  if (w->IsChild()) {
    if (Window* p = FindAnyLocked(w->parent)) p->children.erase(std::remove(p->children.begin(), p->children.end(), h), p->children.end());
  }
  ThreadQueue& q = *w->queue;
  PurgeWindowLocked(q, h, after);
  if (w->dialog) q.Wake();  // a modal loop waiting for messages must see that its dialog went
  q.windows.erase(std::remove(q.windows.begin(), q.windows.end(), h), q.windows.end());
  WindowDirectory& dir = WindowDirectory::Get();
  if (!w->IsChild()) dir.Remove(FromHwnd(h));
  if (dir.Capture() == FromHwnd(h)) dir.SetCapture(0);
  TakeWindowLocked(h);
  UserState& s = State();
  WindowFreed freed = s.freedHook;
  void (*paintFreed)(HWND) = s.paint.windowFreed;
  after->push_back([h, freed, paintFreed, threadEnded] {
    if (paintFreed) paintFreed(h);
    if (freed) freed(h, threadEnded);
  });
}

void RunAfter(std::vector<std::function<void()>>& after) {
  for (auto& f : after) f();
  after.clear();
}

void SetWindowFreedHook(WindowFreed hook) {
  auto lock = UserLock();
  State().freedHook = hook;
}

void SetWindowPaintHooks(const WindowPaintHooks& hooks) {
  auto lock = UserLock();
  State().paint = hooks;
}

WindowPaintHooks PaintHooks() {
  auto lock = UserLock();
  return State().paint;
}

}  // namespace platform::detail
