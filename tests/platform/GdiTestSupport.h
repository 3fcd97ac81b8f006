// Small helpers of the drawing tests: a memory DC with its own bitmap, and where the ink is.
#pragma once

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "support/Canvas.h"

namespace velk::test {

// The bounding box of the pixels that differ from `paper` (empty when none do), and their count.
struct Ink {
  RECT box{0, 0, 0, 0};
  int pixels = 0;
  bool Empty() const { return pixels == 0; }
  LONG Width() const { return box.right - box.left; }
  LONG Height() const { return box.bottom - box.top; }
};

inline Ink FindInk(const Canvas& c, COLORREF paper, RECT area = RECT{0, 0, 0, 0}) {
  if (area.right == 0 && area.bottom == 0) area = RECT{0, 0, c.width(), c.height()};
  Ink ink;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      if (c.At(x, y) == paper) continue;
      if (ink.pixels++ == 0) {
        ink.box = RECT{x, y, x + 1, y + 1};
      } else {
        if (x < ink.box.left) ink.box.left = x;
        if (x + 1 > ink.box.right) ink.box.right = x + 1;
        if (y + 1 > ink.box.bottom) ink.box.bottom = y + 1;
      }
    }
  return ink;
}

// A font by the device program's rule (weight, charset, quality as it passes them).
inline HFONT MakeFont(int height, const char16_t* face, int weight = FW_BOLD) {
  return CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, face);
}

}  // namespace velk::test
