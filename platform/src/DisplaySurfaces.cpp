// Window surfaces and the paint hooks of the window layer.
#include <algorithm>
#include <map>
#include <mutex>

#include "Display.h"
#include "WindowHooks.h"

namespace platform::display {

namespace {

// A new window shows this grey until it paints (the face of dialogs and message boxes).
constexpr uint32_t kWindowFace = 0xE4E4E4;

struct Surfaces {
  std::mutex mutex;
  std::map<HWND, gdi::SurfacePtr> byWindow;
};

Surfaces& TheSurfaces() {
  static Surfaces* const s = new Surfaces;  // windows may go during exit
  return *s;
}

std::atomic<uint64_t> g_paints{0};

bool IsChildWindow(HWND h) { return (static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & WS_CHILD) != 0; }

// The surface of a top-level window at its current size, made or remade as needed (a remade one
// keeps what the old one showed where they overlap).
gdi::SurfacePtr SurfaceFor(HWND top, int w, int h) {
  Surfaces& s = TheSurfaces();
  std::lock_guard<std::mutex> lock(s.mutex);
  gdi::SurfacePtr& slot = s.byWindow[top];
  if (slot && slot->Width() == w && slot->Height() == h) return slot;
  auto fresh = std::make_shared<gdi::Surface>(w, h);
  for (int y = 0; y < h; ++y) std::fill(fresh->Row(y), fresh->Row(y) + w, kWindowFace);
  if (slot) {
    gdi::SurfaceLock both(*fresh, slot.get());
    const gdi::Surface& old = *slot;
    const int cw = std::min(w, old.Width()), ch = std::min(h, old.Height());
    for (int y = 0; y < ch; ++y) std::copy(old.Row(y), old.Row(y) + cw, fresh->Row(y));
  }
  slot = fresh;
  return slot;
}

HDC BeginPaintHook(HWND hwnd, const RECT& paint) {
  StartBackend();
  gdi::Target t;
  if (!WindowTarget(hwnd, &paint, t)) return NULL;
  return gdi::CreateTargetDC(t, hwnd);
}

void EndPaintHook(HWND hwnd, HDC hdc) {
  if (hdc) ReleaseDC(hwnd, hdc);
  g_paints.fetch_add(1, std::memory_order_release);
}

void WindowFreedHook(HWND hwnd) {
  gdi::SurfacePtr dying;  // released after the lock
  Surfaces& s = TheSurfaces();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.byWindow.find(hwnd);
  if (it == s.byWindow.end()) return;
  dying = std::move(it->second);
  s.byWindow.erase(it);
  g_paints.fetch_add(1, std::memory_order_release);
}

CDC* CdcFromHandle(HDC hdc) { return CDC::FromHandle(hdc); }

// Installed when this library is part of the program.
const bool g_installed = [] {
  platform::detail::WindowPaintHooks hooks;
  hooks.beginPaint = BeginPaintHook;
  hooks.endPaint = EndPaintHook;
  hooks.paintControl = PaintControl;
  hooks.windowFreed = WindowFreedHook;
  hooks.cdcFromHandle = CdcFromHandle;
  platform::detail::SetWindowPaintHooks(hooks);
  gdi::SetWindowTargetProvider([](HWND h, gdi::Target& t) { return WindowTarget(h, nullptr, t); });
  return true;
}();

}  // namespace

bool WindowTarget(HWND hwnd, const RECT* paint, gdi::Target& out) {
  RECT own;
  if (!IsWindow(hwnd) || !GetWindowRect(hwnd, &own)) return false;
  // Up to the top-level window, cutting the visible part by every ancestor on the way.
  RECT visible = own;
  HWND top = hwnd;
  while (IsChildWindow(top)) {
    HWND parent = GetParent(top);
    RECT pr;
    if (!parent || !GetWindowRect(parent, &pr)) return false;
    visible = gdi::Intersect(visible, pr);
    top = parent;
  }
  RECT topRect;
  if (!GetWindowRect(top, &topRect)) return false;
  const int w = topRect.right - topRect.left, h = topRect.bottom - topRect.top;
  if (w <= 0 || h <= 0) {
    out = gdi::Target{};
    return true;  // a window without pixels: its DC draws nothing
  }
  out.surface = SurfaceFor(top, w, h);
  out.originX = own.left - topRect.left;
  out.originY = own.top - topRect.top;
  RECT clip{visible.left - topRect.left, visible.top - topRect.top, visible.right - topRect.left,
            visible.bottom - topRect.top};
  if (paint) {  // as Win32: a paint without an update region draws nothing
    const RECT p{paint->left + out.originX, paint->top + out.originY, paint->right + out.originX,
                 paint->bottom + out.originY};
    clip = gdi::Intersect(clip, p);
  }
  out.clip = gdi::Intersect(clip, RECT{0, 0, w, h});
  return true;
}

gdi::SurfacePtr SurfaceOf(HWND topLevel) {
  Surfaces& s = TheSurfaces();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.byWindow.find(topLevel);
  return it == s.byWindow.end() ? nullptr : it->second;
}

uint64_t PaintGeneration() {
  (void)g_installed;
  return g_paints.load(std::memory_order_acquire);
}

}  // namespace platform::display
