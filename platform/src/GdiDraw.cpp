// Blits, fills, pixels and lines.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "GdiObjects.h"

using namespace platform::gdi;

namespace {

void Fill(Surface& s, const RECT& r, uint32_t px) {
  for (LONG y = r.top; y < r.bottom; ++y) std::fill(s.Row(y) + r.left, s.Row(y) + r.right, px);
}

// Fills a logical rectangle of the DC, clipped.
void FillLogical(const DcState& st, const RECT& logical, COLORREF color) {
  if (!st.target.surface) return;
  const RECT r = ClipTo(st.target, logical);
  if (IsEmpty(r)) return;
  SurfaceLock lock(*st.target.surface, nullptr);
  Fill(*st.target.surface, r, PixelOf(color));
}

// Copies a source rectangle (surface coordinates, already inside the source's clip) to the same size
// at (dx, dy) of dst, within clip; the two may be one surface.
void Copy(const Surface& src, RECT s, Surface& dst, LONG dx, LONG dy, const RECT& clip) {
  const RECT want{dx, dy, dx + (s.right - s.left), dy + (s.bottom - s.top)};
  const RECT d = Intersect(want, clip);
  if (IsEmpty(d)) return;
  s.left += d.left - want.left;
  s.top += d.top - want.top;
  const size_t bytes = static_cast<size_t>(d.right - d.left) * sizeof(uint32_t);
  const LONG rows = d.bottom - d.top;
  const bool upward = &src == &dst && d.top > s.top;  // overlapping copy down the same surface
  for (LONG i = 0; i < rows; ++i) {
    const LONG k = upward ? rows - 1 - i : i;
    std::memmove(dst.Row(d.top + k) + d.left, src.Row(s.top + k) + s.left, bytes);
  }
}

bool CheckRop(DWORD rop) {
  if (rop == SRCCOPY) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  DcState dst, src;
  if (!Snapshot(hdc, dst) || !CheckRop(rop)) return FALSE;
  if (!hdcSrc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!Snapshot(hdcSrc, src)) return FALSE;
  if (!dst.target.surface || !src.target.surface || cx <= 0 || cy <= 0) return TRUE;
  // The source part that exists, and where it lands.
  RECT s = ClipTo(src.target, RECT{x1, y1, x1 + cx, y1 + cy});
  if (IsEmpty(s)) return TRUE;
  const RECT logicalDst = RECT{x, y, x + cx, y + cy};
  const RECT clip = ClipTo(dst.target, logicalDst);
  const LONG dx = x + dst.target.originX + (s.left - (x1 + src.target.originX));
  const LONG dy = y + dst.target.originY + (s.top - (y1 + src.target.originY));
  SurfaceLock lock(*dst.target.surface, src.target.surface.get());
  Copy(*src.target.surface, s, *dst.target.surface, dx, dy, clip);
  return TRUE;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
  if (wDest == wSrc && hDest == hSrc) return BitBlt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, rop);
  DcState dst, src;
  if (!Snapshot(hdcDest, dst) || !CheckRop(rop)) return FALSE;
  if (!hdcSrc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!Snapshot(hdcSrc, src)) return FALSE;
  if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!dst.target.surface || !src.target.surface || wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;
  const RECT s{xSrc + src.target.originX, ySrc + src.target.originY, xSrc + src.target.originX + wSrc,
               ySrc + src.target.originY + hSrc};
  const RECT d{xDest + dst.target.originX, yDest + dst.target.originY, xDest + dst.target.originX + wDest,
               yDest + dst.target.originY + hDest};
  SurfaceLock lock(*dst.target.surface, src.target.surface.get());
  Resample(*src.target.surface, s, *dst.target.surface, d, dst.target.clip, dst.stretchMode != COLORONCOLOR);
  return TRUE;
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  DcState st;
  if (!Snapshot(hDC, st)) return 0;
  std::shared_ptr<Brush> b = LookupAs<Brush>(hbr, Kind::kBrush);
  if (!b || !lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!b->hollow) FillLogical(st, *lprc, b->color);
  return 1;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  DcState st;
  if (!Snapshot(hdc, st) || !st.target.surface) return CLR_INVALID;
  const RECT r = ClipTo(st.target, RECT{x, y, x + 1, y + 1});
  if (IsEmpty(r)) return CLR_INVALID;
  SurfaceLock lock(*st.target.surface, nullptr);
  st.target.surface->Row(r.top)[r.left] = PixelOf(color);
  return color & 0xFFFFFFu;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DcState st;
  if (!Snapshot(hdc, st) || !st.target.surface) return CLR_INVALID;
  const RECT r = ClipTo(st.target, RECT{x, y, x + 1, y + 1});
  if (IsEmpty(r)) return CLR_INVALID;
  const Surface& s = *st.target.surface;
  std::lock_guard<std::mutex> lock(s.Mutex());
  return ColorOf(s.Row(r.top)[r.left]);
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  std::shared_ptr<Dc> dc = LookupDc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(dc->mutex);
  if (lppt) *lppt = dc->state.position;
  dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  std::shared_ptr<Dc> dc = LookupDc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DcState st;
  {
    std::lock_guard<std::mutex> lock(dc->mutex);
    st = dc->state;
    dc->state.position = POINT{x, y};
  }
  if (!st.target.surface || !st.pen || st.pen->style == PS_NULL) return TRUE;
  // Bresenham from the current position, the end point excluded; a wide pen is a square nib.
  const int w = st.pen->width;
  const uint32_t px = PixelOf(st.pen->color);
  Surface& s = *st.target.surface;
  SurfaceLock lock(s, nullptr);
  int x0 = st.position.x, y0 = st.position.y;
  const int ddx = std::abs(x - x0), ddy = -std::abs(y - y0);
  const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  int err = ddx + ddy;
  while (x0 != x || y0 != y) {
    const RECT nib = ClipTo(st.target, RECT{x0 - (w - 1) / 2, y0 - (w - 1) / 2, x0 + w / 2 + 1, y0 + w / 2 + 1});
    if (!IsEmpty(nib)) Fill(s, nib, px);
    const int e2 = 2 * err;
    if (e2 >= ddy) {
      err += ddy;
      x0 += sx;
    }
    if (e2 <= ddx) {
      err += ddx;
      y0 += sy;
    }
  }
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DcState st;
  if (!Snapshot(hdc, st)) return FALSE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const bool outline = st.pen && st.pen->style != PS_NULL;
  const int w = outline ? std::min({st.pen->width, (right - left + 1) / 2, (bottom - top + 1) / 2}) : 0;
  if (st.brush && !st.brush->hollow) {
    // Without a pen Win32 leaves the right and bottom edges out as well.
    const RECT inside = outline ? RECT{left + w, top + w, right - w, bottom - w} : RECT{left, top, right - 1, bottom - 1};
    FillLogical(st, inside, st.brush->color);
  }
  if (outline && w > 0) {
    FillLogical(st, RECT{left, top, right, top + w}, st.pen->color);
    FillLogical(st, RECT{left, bottom - w, right, bottom}, st.pen->color);
    FillLogical(st, RECT{left, top + w, left + w, bottom - w}, st.pen->color);
    FillLogical(st, RECT{right - w, top + w, right, bottom - w}, st.pen->color);
  }
  return TRUE;
}
