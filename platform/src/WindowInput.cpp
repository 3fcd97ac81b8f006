// Mouse input: capture, the window under a point, and the test hook that the display backends
// and tests use to touch the screen.
#include <unistd.h>

#include <atomic>

#include "IpcChannel.h"
#include "WindowCore.h"
#include "WindowDirectory.h"
#include "platform/clock.h"

using namespace platform::detail;

namespace {

std::atomic<bool> g_buttonDown{false};

void NotifyCaptureLost(HWND lost, HWND gained) {
  if (!lost || lost == gained) return;
  bool own;
  {
    auto lock = UserLock();
    Window* w = FindLocked(lost);
    own = w && w->tid == CurrentThreadId();
  }
  if (own)
    SendMessageW(lost, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(gained));
  else
    SendNotifyMessageW(lost, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(gained));
}

// The top-level window of the device under a screen point: the first visible one in z-order.
bool TopAt(int x, int y, DirectoryRecord* out) {
  POINT pt{x, y};
  for (const DirectoryRecord& r : LiveTopLevel()) {
    if (r.visible && PtInRect(&r.rect, pt)) {
      *out = r;
      return true;
    }
  }
  return false;
}

}  // namespace

namespace platform::detail {

Window* ChildAtLocked(Window& top, int screenX, int screenY) {
  POINT o = ClientOriginLocked(top);
  POINT pt{screenX - o.x, screenY - o.y};
  for (HWND c : top.children) {
    Window* cw = FindLocked(c);
    if (!cw || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED) || !PtInRect(&cw->rect, pt)) continue;
    return ChildAtLocked(*cw, screenX, screenY);
  }
  return &top;
}

void QueueMouseLocked(Window& target, UINT msg, WPARAM keys, int screenX, int screenY, DWORD time) {
  POINT o = ClientOriginLocked(target);
  int x = screenX - o.x, y = screenY - o.y;
  MSG m{};
  m.hwnd = target.hwnd;
  m.message = msg;
  m.wParam = keys;
  m.lParam = MAKELPARAM(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y)));
  m.time = time;
  m.pt = POINT{screenX, screenY};
  std::deque<QueuedMessage>& input = target.queue->input;
  // Moves coalesce, as a queue keeps only the latest position.
  if (msg == WM_MOUSEMOVE && !input.empty() && input.back().msg.message == WM_MOUSEMOVE &&
      input.back().msg.hwnd == target.hwnd)
    input.back().msg = m;
  else
    input.push_back(QueuedMessage{m, nullptr});
  target.queue->Wake();
}

}  // namespace platform::detail

HWND SetCapture(HWND hWnd) {
  HWND previous;
  {
    auto lock = UserLock();
    Window* w = FindLocked(hWnd);
    if (!w || w->tid != CurrentThreadId()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    WindowDirectory& dir = WindowDirectory::Get();
    previous = ToHwnd(dir.Capture());
    dir.SetCapture(FromHwnd(hWnd));
  }
  NotifyCaptureLost(previous, hWnd);
  return previous;
}

BOOL ReleaseCapture() {
  HWND held = nullptr;
  {
    auto lock = UserLock();
    WindowDirectory& dir = WindowDirectory::Get();
    HWND cap = ToHwnd(dir.Capture());
    Window* w = FindLocked(cap);
    if (w && w->tid == CurrentThreadId()) {
      dir.SetCapture(0);
      held = cap;
    }
  }
  NotifyCaptureLost(held, nullptr);
  return TRUE;
}

HWND GetCapture() {
  auto lock = UserLock();
  HWND cap = ToHwnd(WindowDirectory::Get().Capture());
  Window* w = FindLocked(cap);
  return (w && w->tid == CurrentThreadId()) ? cap : nullptr;
}

HWND WindowFromPoint(POINT Point) {
  DirectoryRecord r;
  if (!TopAt(Point.x, Point.y, &r) || !r.enabled) return nullptr;
  auto lock = UserLock();
  if (Window* w = FindLocked(ToHwnd(r.hwnd))) return ChildAtLocked(*w, Point.x, Point.y)->hwnd;
  return ToHwnd(r.hwnd);
}

namespace platform::test {

bool InjectMouse(Mouse kind, int screenX, int screenY) {
  UINT msg = kind == Mouse::kDown ? WM_LBUTTONDOWN : kind == Mouse::kUp ? WM_LBUTTONUP : WM_MOUSEMOVE;
  if (kind == Mouse::kDown) g_buttonDown = true;
  if (kind == Mouse::kUp) g_buttonDown = false;
  WPARAM keys = (kind != Mouse::kUp && g_buttonDown) ? MK_LBUTTON : 0;
  WindowDirectory& dir = WindowDirectory::Get();
  uint32_t capturePid = 0;
  uint32_t target = dir.Capture(&capturePid);
  bool captured = target != 0;
  uint32_t pid = capturePid;
  if (!captured) {
    DirectoryRecord r;
    if (!TopAt(screenX, screenY, &r) || !r.enabled) return false;  // a disabled window swallows it
    target = r.hwnd;
    pid = r.pid;
  }
  {
    const DWORD now = GetTickCount();
    auto lock = UserLock();
    if (Window* w = FindLocked(ToHwnd(target))) {
      Window* to = captured ? w : ChildAtLocked(*w, screenX, screenY);
      QueueMouseLocked(*to, msg, keys, screenX, screenY, now);
      return true;
    }
  }
  std::shared_ptr<IpcConnection> conn = IpcChannel::Get().ConnectTo(pid);
  if (!conn) return false;
  IpcFrame f;
  f.type = IpcType::kInput;
  f.flags = captured ? kIpcCaptured : 0;
  f.senderPid = static_cast<uint32_t>(::getpid());
  f.hwnd = target;
  f.msg = msg;
  f.wParam = keys;
  f.payload = IpcPayload::kInts;
  f.AddInt(screenX);
  f.AddInt(screenY);
  return conn->Write(EncodeFrame(f));
}

}  // namespace platform::test
