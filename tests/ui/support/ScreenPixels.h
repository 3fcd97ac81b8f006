// Pictures, canvases and reads of the composed screen for the screens' tests, and a bare main
// window for the tests that need no record of what it gets.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "support/Canvas.h"

namespace velk::test {

// A 24-bit bottom-up BMP of w x h whose left half is `left` and right half `right`.
inline std::string SplitBmp(int w, int h, COLORREF left, COLORREF right) {
  const int stride = (w * 3 + 3) & ~3;
  const uint32_t size = 54 + stride * h;
  std::string b(size, '\0');
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF c = x < w / 2 ? left : right;
      int at = 54 + y * stride + x * 3;
      b[at] = static_cast<char>(GetBValue(c));
      b[at + 1] = static_cast<char>(GetGValue(c));
      b[at + 2] = static_cast<char>(GetRValue(c));
    }
  return b;
}

// A top-level window titled "Velkaris", where the screens send their notices; `proc` handles
// them on the creating thread (one window class per test binary).
inline HWND CreateStandInMainWindow(WNDPROC proc = DefWindowProcW, const char16_t* windowClass = u"TestMain") {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = windowClass;
  RegisterClassW(&wc);
  return CreateWindowExW(0, windowClass, u"Velkaris", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
}

// The pixel at a screen point of the screen as the display composes it now.
inline COLORREF ComposedPixel(int x, int y) {
  platform::ComposeScreen();
  HDC hdc = GetDC(NULL);
  COLORREF c = GetPixel(hdc, x, y);
  ReleaseDC(NULL, hdc);
  return c;
}

// A memory DC with its own w x h bitmap, white unless told.
class KitCanvas : public velk::test::Canvas {
 public:
  using Canvas::Canvas;

  // Left and right edge (exclusive) of the non-white pixels in rows [top, bottom); -1/-1 when none.
  std::pair<int, int> InkSpan(int top, int bottom) const {
    int lo = -1, hi = -1;
    for (int y = top; y < bottom && y < height(); ++y)
      for (int x = 0; x < width(); ++x)
        if (At(x, y) != RGB(255, 255, 255)) {
          if (lo < 0 || x < lo) lo = x;
          if (x + 1 > hi) hi = x + 1;
        }
    return {lo, hi};
  }
};

}  // namespace velk::test
