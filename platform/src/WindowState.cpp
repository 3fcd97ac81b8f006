// Window state: rectangles, position, size, visibility, enabled, z-order and foreground, texts,
// parents and dialog items, finding and enumerating the device's top-level windows.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "IpcFrame.h"
#include "WindowCore.h"
#include "WindowDirectory.h"
#include "platform/widestr.h"

using namespace platform::detail;

// ---------------------------------------------------------------------------------------------
// Rectangles

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* r, POINT pt) {
  return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}

BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) {
      SetRectEmpty(dst);
      return FALSE;
    }
    *dst = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *dst = *a;
    return TRUE;
  }
  *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}

// ---------------------------------------------------------------------------------------------

namespace {

bool SameFolded(const std::u16string& a, LPCWSTR b) {
  size_t n = wcslen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (towlower(a[i]) != towlower(b[i])) return false;
  return true;
}

bool Remote(HWND h, DirectoryRecord* r) { return LookupRemote(h, r); }

// The record of a top-level window of this process or another.
bool TopLevelRecord(HWND h, DirectoryRecord* r) {
  {
    auto lock = UserLock();
    Window* w = FindLocked(h);
    if (w && w->IsChild()) return false;
    if (w) return WindowDirectory::Get().Lookup(FromHwnd(h), r);
  }
  return LookupRemote(h, r);
}

// A window operation on another process's window, answered by its owner process.
bool RemoteOp(HWND h, IpcOp op, WPARAM wParam, std::initializer_list<int32_t> ints, LRESULT* result) {
  DirectoryRecord r;
  if (!Remote(h, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  IpcFrame f;
  f.type = IpcType::kOp;
  f.hwnd = FromHwnd(h);
  f.msg = static_cast<uint32_t>(op);
  f.wParam = wParam;
  f.payload = IpcPayload::kInts;
  for (int32_t v : ints) f.AddInt(v);
  DWORD error = 0;
  if (!RemoteRequest(f, r.pid, SMTO_NORMAL, kForever, result, &error)) {
    SetLastError(error);
    return false;
  }
  return true;
}

void InvalidateTreeLocked(Window& w) {
  InvalidateLocked(w, nullptr, true);
  for (HWND c : w.children)
    if (Window* cw = FindLocked(c))
      if (cw->style & WS_VISIBLE) InvalidateTreeLocked(*cw);
}

void SetVisibleLocked(Window& w, bool show) {
  bool was = w.style & WS_VISIBLE;
  if (show == was) return;
  if (show) {
    w.style |= WS_VISIBLE;
    InvalidateTreeLocked(w);
  } else {
    w.style &= ~WS_VISIBLE;
    WindowDirectory& dir = WindowDirectory::Get();
    if (!w.IsChild() && dir.Foreground() == FromHwnd(w.hwnd)) dir.SetForeground(0);
  }
}

void ReorderChildLocked(Window& w, HWND after) {
  Window* p = FindLocked(w.parent);
  if (!p) return;
  auto& sib = p->children;
  sib.erase(std::remove(sib.begin(), sib.end(), w.hwnd), sib.end());
  if (after == HWND_TOP || after == HWND_TOPMOST) {
    sib.insert(sib.begin(), w.hwnd);
  } else if (after == HWND_BOTTOM || after == HWND_NOTOPMOST) {
    sib.push_back(w.hwnd);
  } else {
    auto it = std::find(sib.begin(), sib.end(), after);
    sib.insert(it == sib.end() ? sib.begin() : it + 1, w.hwnd);
  }
}

Window* TopLevelLocked(Window* w) {
  while (w && w->IsChild()) w = FindLocked(w->parent);
  return w;
}

}  // namespace

namespace platform::detail {

BOOL ShowWindowLocked(Window& w, int cmd, bool notify) {
  bool was = w.style & WS_VISIBLE;
  bool show, activate;
  switch (cmd) {
    case SW_HIDE:
      show = activate = false;
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      show = true;
      activate = false;
      break;
    case SW_SHOWNORMAL:
    case SW_SHOW:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      show = activate = true;
      break;
    case SW_SHOWMAXIMIZED:
      show = activate = true;
      if (!w.IsChild()) w.rect = RECT{0, 0, platform::kScreenWidth, platform::kScreenHeight};
      break;
    default:  // minimizing: the device has no task bar to minimize to
      return was;
  }
  SetVisibleLocked(w, show);
  if (!w.IsChild()) {
    WindowDirectory& dir = WindowDirectory::Get();
    if (show && activate && !(w.exStyle & WS_EX_NOACTIVATE)) {
      dir.Raise(FromHwnd(w.hwnd), -1);
      dir.SetForeground(FromHwnd(w.hwnd));
    }
    MirrorLocked(w);
  }
  if (notify && show != was) NotifyLocked(w, WM_SHOWWINDOW, show, 0);
  return was;
}

void SetWindowPosLocked(Window& w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  RECT r = w.rect;
  if (!(flags & SWP_NOMOVE)) OffsetRect(&r, x - r.left, y - r.top);
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(0, cx);
    r.bottom = r.top + std::max(0, cy);
  }
  bool resized = (r.right - r.left) != w.Width() || (r.bottom - r.top) != w.Height();
  w.rect = r;
  if (flags & SWP_SHOWWINDOW) SetVisibleLocked(w, true);
  if (flags & SWP_HIDEWINDOW) SetVisibleLocked(w, false);
  if (resized && !(flags & SWP_NOREDRAW)) InvalidateLocked(w, nullptr, true);
  if (w.IsChild()) {
    if (!(flags & SWP_NOZORDER)) ReorderChildLocked(w, after);
    return;
  }
  WindowDirectory& dir = WindowDirectory::Get();
  uint32_t me = FromHwnd(w.hwnd);
  if (!(flags & SWP_NOZORDER)) {
    if (after == HWND_TOPMOST) {
      dir.Raise(me, 1);
    } else if (after == HWND_NOTOPMOST) {
      DirectoryRecord cur;
      if (dir.Lookup(me, &cur) && cur.topmost) dir.Raise(me, 0);
    } else if (after == HWND_TOP) {
      dir.Raise(me, -1);
    } else if (after == HWND_BOTTOM) {
      dir.Lower(me);
    } else {
      dir.PlaceBelow(me, FromHwnd(after));
    }
  }
  if (!(flags & SWP_NOACTIVATE) && (w.style & WS_VISIBLE) && !(w.exStyle & WS_EX_NOACTIVATE))
    dir.SetForeground(me);
  MirrorLocked(w);
}

BOOL EnableWindowLocked(Window& w, bool enable, bool notify) {
  bool wasDisabled = w.style & WS_DISABLED;
  if (enable)
    w.style &= ~WS_DISABLED;
  else
    w.style |= WS_DISABLED;
  MirrorLocked(w);
  if (notify && wasDisabled == enable) NotifyLocked(w, WM_ENABLE, enable, 0);
  return wasDisabled;
}

}  // namespace platform::detail

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  auto lock = UserLock();
  Window* w = FindLocked(hWnd);
  if (!w) {
    lock.unlock();
    LRESULT was = 0;
    return RemoteOp(hWnd, IpcOp::kShow, static_cast<WPARAM>(nCmdShow), {}, &was) && was;
  }
  bool own = w->tid == CurrentThreadId();
  bool was = w->style & WS_VISIBLE;
  bool show = nCmdShow != SW_HIDE;
  bool changes = (nCmdShow == SW_HIDE || nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOW ||
                  nCmdShow == SW_SHOWNA || nCmdShow == SW_SHOWNOACTIVATE || nCmdShow == SW_RESTORE ||
                  nCmdShow == SW_SHOWDEFAULT || nCmdShow == SW_SHOWMAXIMIZED) &&
                 show != was;
  if (own && changes) {
    // The window hears of it first, as Win32 sends WM_SHOWWINDOW before the change.
    lock.unlock();
    CallProcedure(hWnd, WM_SHOWWINDOW, show, 0);
    lock.lock();
    w = FindLocked(hWnd);
    if (!w) return was;
  }
  return ShowWindowLocked(*w, nCmdShow, !own);
}

BOOL IsWindowVisible(HWND hWnd) {
  {
    auto lock = UserLock();
    if (Window* w = FindLocked(hWnd)) return VisibleLocked(*w);
  }
  DirectoryRecord r;
  return Remote(hWnd, &r) && r.visible;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  auto lock = UserLock();
  Window* w = FindLocked(hWnd);
  if (!w) {
    lock.unlock();
    LRESULT ok = 0;
    return RemoteOp(hWnd, IpcOp::kSetPos, uFlags,
                    {static_cast<int32_t>(reinterpret_cast<intptr_t>(hWndInsertAfter)), X, Y, cx, cy}, &ok) &&
           ok;
  }
  SetWindowPosLocked(*w, hWndInsertAfter, X, Y, cx, cy, uFlags);
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0u : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return FALSE;
  {
    auto lock = UserLock();
    if (Window* w = FindLocked(hWnd)) {
      POINT o = ClientOriginLocked(*w);
      *lpRect = RECT{o.x, o.y, o.x + w->Width(), o.y + w->Height()};
      return TRUE;
    }
  }
  DirectoryRecord r;
  if (!Remote(hWnd, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *lpRect = r.rect;
  return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  RECT r;
  if (!lpRect || !GetWindowRect(hWnd, &r)) return FALSE;
  *lpRect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  RECT r;
  if (!lpPoint || !GetWindowRect(hWnd, &r)) return FALSE;
  lpPoint->x += r.left;
  lpPoint->y += r.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  RECT r;
  if (!lpPoint || !GetWindowRect(hWnd, &r)) return FALSE;
  lpPoint->x -= r.left;
  lpPoint->y -= r.top;
  return TRUE;
}

int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  POINT from{0, 0}, to{0, 0};
  if (hWndFrom && !ClientToScreen(hWndFrom, &from)) return 0;
  if (hWndTo && !ClientToScreen(hWndTo, &to)) return 0;
  int dx = from.x - to.x, dy = from.y - to.y;
  for (UINT i = 0; lpPoints && i < cPoints; ++i) {
    lpPoints[i].x += dx;
    lpPoints[i].y += dy;
  }
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  auto lock = UserLock();
  Window* w = FindLocked(hWnd);
  if (!w) {
    lock.unlock();
    LRESULT wasDisabled = 0;
    return RemoteOp(hWnd, IpcOp::kEnable, bEnable ? 1 : 0, {}, &wasDisabled) && wasDisabled;
  }
  bool own = w->tid == CurrentThreadId();
  BOOL wasDisabled = EnableWindowLocked(*w, bEnable, !own);
  if (own && (wasDisabled != 0) == (bEnable != 0)) {
    lock.unlock();
    CallProcedure(hWnd, WM_ENABLE, bEnable ? 1 : 0, 0);
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
  {
    auto lock = UserLock();
    if (Window* w = FindLocked(hWnd)) return !(w->style & WS_DISABLED);
  }
  DirectoryRecord r;
  return Remote(hWnd, &r) && r.enabled;
}

BOOL BringWindowToTop(HWND hWnd) {
  {
    auto lock = UserLock();
    if (Window* w = FindLocked(hWnd)) {
      if (w->IsChild()) {
        ReorderChildLocked(*w, HWND_TOP);
        return TRUE;
      }
    }
  }
  DirectoryRecord r;
  if (!TopLevelRecord(hWnd, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WindowDirectory& dir = WindowDirectory::Get();
  dir.Raise(r.hwnd, -1);
  if (r.visible) dir.SetForeground(r.hwnd);
  return TRUE;
}

BOOL SetForegroundWindow(HWND hWnd) {
  HWND top = hWnd;
  {
    auto lock = UserLock();
    if (Window* t = TopLevelLocked(FindLocked(hWnd))) top = t->hwnd;
  }
  DirectoryRecord r;
  if (!TopLevelRecord(top, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WindowDirectory& dir = WindowDirectory::Get();
  dir.Raise(r.hwnd, -1);
  dir.SetForeground(r.hwnd);
  return TRUE;
}

HWND GetForegroundWindow() { return ToHwnd(WindowDirectory::Get().Foreground()); }

int GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN:
      return platform::kScreenWidth;
    case SM_CYSCREEN:
      return platform::kScreenHeight;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Texts, parents, dialog items

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  // Another process's window gets the text carried with the message, as the device sends it.
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : u"")) ? TRUE : FALSE;
}

namespace {

// How long a text read waits for another process's window before it takes the stored title.
constexpr UINT kRemoteTextWaitMs = 5000;

// The title of another process's window as its directory record keeps it (at most its first
// 255 characters), for when its owner does not answer.
bool StoredTitle(HWND hWnd, std::u16string* title) {
  DirectoryRecord r;
  if (!Remote(hWnd, &r)) return false;
  *title = r.title;
  return true;
}

bool IsLocal(HWND hWnd) {
  auto lock = UserLock();
  return FindLocked(hWnd) != nullptr;
}

}  // namespace

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  lpString[0] = 0;
  auto max = static_cast<WPARAM>(nMaxCount);
  auto buf = reinterpret_cast<LPARAM>(lpString);
  if (IsLocal(hWnd)) return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, max, buf));
  DWORD_PTR n = 0;
  if (SendMessageTimeoutW(hWnd, WM_GETTEXT, max, buf, SMTO_ABORTIFHUNG, kRemoteTextWaitMs, &n))
    return static_cast<int>(n);
  std::u16string title;
  if (!StoredTitle(hWnd, &title)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  size_t len = std::min<size_t>(title.size(), static_cast<size_t>(nMaxCount - 1));
  std::memcpy(lpString, title.data(), len * sizeof(char16_t));
  lpString[len] = 0;
  return static_cast<int>(len);
}

int GetWindowTextLengthW(HWND hWnd) {
  if (IsLocal(hWnd)) return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
  DWORD_PTR n = 0;
  if (SendMessageTimeoutW(hWnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kRemoteTextWaitMs, &n))
    return static_cast<int>(n);
  std::u16string title;
  return StoredTitle(hWnd, &title) ? static_cast<int>(title.size()) : 0;
}

HWND GetParent(HWND hWnd) {
  {
    auto lock = UserLock();
    if (Window* w = FindLocked(hWnd)) {
      if (w->IsChild()) return w->parent;
      return (w->style & WS_POPUP) ? w->owner : nullptr;
    }
  }
  DirectoryRecord r;
  return Remote(hWnd, &r) ? ToHwnd(r.owner) : nullptr;
}

BOOL IsChild(HWND hWndParent, HWND hWnd) {
  auto lock = UserLock();
  Window* w = FindLocked(hWnd);
  while (w && w->IsChild()) {
    if (w->parent == hWndParent) return TRUE;
    w = FindLocked(w->parent);
  }
  return FALSE;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
  auto lock = UserLock();
  Window* d = FindLocked(hDlg);
  if (!d) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND c : d->children)
    if (Window* cw = FindLocked(c))
      if (cw->id == nIDDlgItem) return c;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
  auto lock = UserLock();
  Window* w = FindLocked(hWnd);
  return (w && w->IsChild()) ? w->id : 0;
}

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SetWindowTextW(item, lpString) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  if (!item) {
    if (lpString && cchMax > 0) lpString[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, lpString, cchMax));
}

// ---------------------------------------------------------------------------------------------
// The device's top-level windows

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  std::u16string cls;
  if (lpClassName && IS_INTRESOURCE(lpClassName)) {
    auto lock = UserLock();
    std::shared_ptr<WindowClass> c = FindClassLocked(lpClassName);
    if (!c) return nullptr;
    cls = c->name;
    lpClassName = cls.c_str();
  }
  for (const DirectoryRecord& x : LiveTopLevel()) {
    if ((!lpClassName || SameFolded(x.className, lpClassName)) && (!lpWindowName || SameFolded(x.title, lpWindowName)))
      return ToHwnd(x.hwnd);
  }
  return nullptr;
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  for (const DirectoryRecord& r : LiveTopLevel())
    if (!lpEnumFunc(ToHwnd(r.hwnd), lParam)) break;
  return TRUE;
}

namespace platform {

std::vector<TopLevelWindow> TopLevelWindows(bool thisProcessOnly) {
  uint32_t self = static_cast<uint32_t>(::getpid());
  std::vector<TopLevelWindow> out;
  for (const detail::DirectoryRecord& r : detail::LiveTopLevel()) {
    if (thisProcessOnly && r.pid != self) continue;
    out.push_back(TopLevelWindow{detail::ToHwnd(r.hwnd), r.pid, r.tid, detail::ToHwnd(r.owner), r.rect, r.visible,
                                 r.enabled, r.topmost, r.title, r.className});
  }
  return out;
}

uint64_t WindowStateGeneration() { return detail::WindowDirectory::Get().Generation(); }

}  // namespace platform
