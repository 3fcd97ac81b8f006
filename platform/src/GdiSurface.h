// Surfaces and drawing targets, shared by GDI, imaging and the windowing area.
//
// A Surface is a 32-bit picture (one uint32_t 0x00RRGGBB per pixel, so B G R X in memory), rows
// top-down without padding. Its mutex is held by every operation that reads or writes its pixels,
// so a surface drawn on one thread can be read on another (the compositor, a screenshot).
//
// The pixels are made on first use (a bitmap that a picture covers whole is never filled black),
// and a surface may share a picture's pixels until it is first written (the picture loaded into a
// bitmap of its own size is not copied). Writers take a SurfaceLock naming the written surface
// first, which gives it pixels of its own before any row is handed out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi.h"

namespace platform::gdi {

class Surface {
 public:
  Surface(int width, int height);  // black; negative sizes count as 0
  // Takes pixels already made (width x height of them), as a decoder delivers them.
  Surface(int width, int height, std::unique_ptr<uint32_t[]> pixels);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  uint32_t* Row(int y) {
    if (!m_pixels || m_pixels.use_count() > 1) MakeOwn();
    return m_pixels.get() + static_cast<size_t>(y) * m_width;
  }
  const uint32_t* Row(int y) const {
    if (!m_pixels) MakeBlack();
    return m_pixels.get() + static_cast<size_t>(y) * m_width;
  }
  std::mutex& Mutex() const { return m_mutex; }

  // Gives this surface the pixels of `from`, of the same size, until it is next written. Both
  // mutexes held.
  void Share(const Surface& from);
  // Pixels of its own if they are shared now (its mutex held).
  void Unshare();

 private:
  void MakeOwn();
  void MakeBlack() const;

  int m_width;
  int m_height;
  mutable std::shared_ptr<uint32_t[]> m_pixels;  // null: black, not made yet
  mutable std::mutex m_mutex;
};
using SurfacePtr = std::shared_ptr<Surface>;

inline uint32_t PixelOf(COLORREF c) { return ((c & 0xffu) << 16) | (c & 0xff00u) | ((c >> 16) & 0xffu); }
inline COLORREF ColorOf(uint32_t p) { return ((p >> 16) & 0xffu) | (p & 0xff00u) | ((p & 0xffu) << 16); }

// Where a DC draws: a surface, the surface position of the DC's (0, 0), and the part of the
// surface it may touch (surface coordinates, already inside the surface).
struct Target {
  SurfacePtr surface;
  int originX = 0;
  int originY = 0;
  RECT clip{0, 0, 0, 0};
};

// The screen, 800 x 480, made on first use.
SurfacePtr Screen();

// The windowing area says where a window draws (its top-level surface, the window's origin on it,
// its visible part). It returns false for a window it does not know.
using WindowTargetFn = std::function<bool(HWND, Target&)>;
void SetWindowTargetProvider(WindowTargetFn fn);

// A DC over a target, as BeginPaint and GetDC of a window hand out; ReleaseDC or DeleteDC ends it.
HDC CreateTargetDC(const Target& target, HWND owner);

// Where the DC draws now; false for a handle that is not a DC. A memory DC without a bitmap has
// no surface.
bool TargetOf(HDC hdc, Target& out);

// Rectangle helpers (right and bottom exclusive).
inline bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT Intersect(const RECT& a, const RECT& b);

// Copies src's srcRect onto dst's dstRect (surface coordinates; both non-empty), touching only
// dst pixels inside clip. Equal sizes copy exactly; otherwise `filter` chooses a triangle filter
// widened to the source footprint when shrinking (bilinear when enlarging) over nearest-pixel
// sampling. Source pixels outside src repeat its edge. The caller holds both surfaces' mutexes.
void Resample(const Surface& src, const RECT& srcRect, Surface& dst, const RECT& dstRect, const RECT& clip,
              bool filter);

// Locks one or two surfaces (the same surface once) for the lifetime of the object; `written` gets
// pixels of its own at once, so rows read from `other` stay valid when it is the same surface.
class SurfaceLock {
 public:
  SurfaceLock(Surface& written, const Surface* other);
  ~SurfaceLock();
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;

 private:
  std::mutex* m_a;
  std::mutex* m_b;
};

}  // namespace platform::gdi
