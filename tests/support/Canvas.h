// A memory DC with its own bitmap, for tests that draw and read pixels back.
#pragma once

#include "platform/gdi.h"

namespace velk::test {

// A memory DC with a w x h bitmap selected, filled with `paper`.
class Canvas {
 public:
  Canvas(int w, int h, COLORREF paper = RGB(255, 255, 255)) : m_w(w), m_h(h) {
    HDC screen = GetDC(NULL);
    m_dc = CreateCompatibleDC(screen);
    m_bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(NULL, screen);
    m_old = SelectObject(m_dc, m_bitmap);
    Fill(paper);
  }
  ~Canvas() {
    SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
    DeleteObject(m_bitmap);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return m_dc; }
  int width() const { return m_w; }
  int height() const { return m_h; }
  COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
  void Fill(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, m_w, m_h};
    FillRect(m_dc, &r, b);
    DeleteObject(b);
  }

 private:
  int m_w, m_h;
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
};

}  // namespace velk::test
