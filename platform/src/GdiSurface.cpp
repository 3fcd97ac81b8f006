#include "GdiSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::gdi {

Surface::Surface(int width, int height) : m_width(std::max(width, 0)), m_height(std::max(height, 0)) {}

Surface::Surface(int width, int height, std::unique_ptr<uint32_t[]> pixels)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_pixels(std::move(pixels)) {}

void Surface::MakeBlack() const {
  m_pixels.reset(new uint32_t[static_cast<size_t>(m_width) * static_cast<size_t>(m_height)]());
}

void Surface::MakeOwn() {
  if (!m_pixels)
    MakeBlack();
  else
    Unshare();
}

void Surface::Unshare() {
  if (!m_pixels || m_pixels.use_count() == 1) return;
  const size_t n = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
  std::shared_ptr<uint32_t[]> own(new uint32_t[n]);
  std::copy(m_pixels.get(), m_pixels.get() + n, own.get());
  m_pixels = std::move(own);
}

void Surface::Share(const Surface& from) {
  if (from.m_width != m_width || from.m_height != m_height) return;
  if (!from.m_pixels) from.MakeBlack();
  m_pixels = from.m_pixels;
}

SurfacePtr Screen() {
  // Leaked: the display thread may still show it while static objects are destroyed.
  static const SurfacePtr* const screen =
      new SurfacePtr(std::make_shared<Surface>(platform::kScreenWidth, platform::kScreenHeight));
  return *screen;
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (IsEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

SurfaceLock::SurfaceLock(Surface& written, const Surface* other) : m_a(&written.Mutex()), m_b(nullptr) {
  if (other && &other->Mutex() != m_a) {
    m_b = &other->Mutex();
    std::lock(*m_a, *m_b);
  } else {
    m_a->lock();
  }
  written.Unshare();
}

SurfaceLock::~SurfaceLock() {
  m_a->unlock();
  if (m_b) m_b->unlock();
}

namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// The source samples one output index reads along an axis, with fixed-point weights summing to one.
struct Taps {
  int first = 0;  // index relative to the source rectangle; may lie outside the surface
  std::vector<int32_t> weights;
};

// Taps of outputs [from, to) of an axis that maps srcLen samples onto dstLen.
std::vector<Taps> AxisTaps(int srcLen, int dstLen, int from, int to, bool filter) {
  std::vector<Taps> taps(static_cast<size_t>(to - from));
  const double scale = static_cast<double>(srcLen) / dstLen;
  const double width = std::max(scale, 1.0);  // the triangle spans the source footprint when shrinking
  for (int i = from; i < to; ++i) {
    Taps& t = taps[static_cast<size_t>(i - from)];
    const double center = (i + 0.5) * scale;
    if (!filter) {
      t.first = std::min(static_cast<int>(center), srcLen - 1);
      t.weights.assign(1, kWeightOne);
      continue;
    }
    int lo = static_cast<int>(std::floor(center - width));
    int hi = static_cast<int>(std::ceil(center + width));
    lo = std::max(lo, 0);
    hi = std::min(hi, srcLen);
    std::vector<double> w;
    double sum = 0;
    for (int j = lo; j < hi; ++j) {
      const double d = std::fabs((j + 0.5 - center) / width);
      const double v = d < 1.0 ? 1.0 - d : 0.0;
      w.push_back(v);
      sum += v;
    }
    // Drop zero taps at both ends.
    size_t a = 0, b = w.size();
    while (a < b && w[a] == 0) ++a;
    while (b > a && w[b - 1] == 0) --b;
    if (a == b || sum <= 0) {
      t.first = std::clamp(static_cast<int>(center), 0, srcLen - 1);
      t.weights.assign(1, kWeightOne);
      continue;
    }
    t.first = lo + static_cast<int>(a);
    int total = 0;
    size_t biggest = 0;
    for (size_t k = a; k < b; ++k) {
      const int32_t q = static_cast<int32_t>(std::lround(w[k] / sum * kWeightOne));
      t.weights.push_back(q);
      total += q;
      if (q > t.weights[biggest]) biggest = t.weights.size() - 1;
    }
    t.weights[biggest] += kWeightOne - total;  // exact sum, so flat areas stay exact
  }
  return taps;
}

inline uint32_t Clamp8(int32_t v) {
  v = (v + (kWeightOne >> 1)) >> kWeightBits;
  return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline uint32_t Weigh(const uint32_t* samples, const Taps& t, size_t stride) {
  int32_t r = 0, g = 0, b = 0;
  const uint32_t* p = samples;
  for (int32_t w : t.weights) {
    const uint32_t v = *p;
    r += static_cast<int32_t>((v >> 16) & 0xff) * w;
    g += static_cast<int32_t>((v >> 8) & 0xff) * w;
    b += static_cast<int32_t>(v & 0xff) * w;
    p += stride;
  }
  return (Clamp8(r) << 16) | (Clamp8(g) << 8) | Clamp8(b);
}

}  // namespace

void Resample(const Surface& src, const RECT& srcRect, Surface& dst, const RECT& dstRect, const RECT& clip,
              bool filter) {
  const RECT out = Intersect(Intersect(dstRect, clip), RECT{0, 0, dst.Width(), dst.Height()});
  if (IsEmpty(out) || IsEmpty(srcRect) || src.Width() <= 0 || src.Height() <= 0) return;
  const int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
  const int dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
  auto srcX = [&](int j) { return std::clamp(srcRect.left + j, 0, src.Width() - 1); };
  auto srcY = [&](int j) { return std::clamp(srcRect.top + j, 0, src.Height() - 1); };

  const int ox0 = out.left - dstRect.left, ox1 = out.right - dstRect.left;
  const int oy0 = out.top - dstRect.top, oy1 = out.bottom - dstRect.top;
  const int outW = ox1 - ox0;

  if (sw == dw && sh == dh) {
    for (int y = oy0; y < oy1; ++y) {
      const uint32_t* s = src.Row(srcY(y));
      uint32_t* d = dst.Row(dstRect.top + y) + out.left;
      if (srcRect.left + ox0 >= 0 && srcRect.left + ox1 <= src.Width()) {
        std::memmove(d, s + srcRect.left + ox0, static_cast<size_t>(outW) * sizeof(uint32_t));
      } else {
        for (int x = ox0; x < ox1; ++x) d[x - ox0] = s[srcX(x)];
      }
    }
    return;
  }

  const std::vector<Taps> hx = AxisTaps(sw, dw, ox0, ox1, filter);
  const std::vector<Taps> vy = AxisTaps(sh, dh, oy0, oy1, filter);
  int rowLo = vy.front().first, rowHi = rowLo;
  for (const Taps& t : vy) {
    rowLo = std::min(rowLo, t.first);
    rowHi = std::max(rowHi, t.first + static_cast<int>(t.weights.size()));
  }

  // Horizontal pass over the source rows the vertical taps read, then the vertical pass.
  std::vector<uint32_t> line;
  std::vector<uint32_t> tmp(static_cast<size_t>(rowHi - rowLo) * static_cast<size_t>(outW));
  for (int r = rowLo; r < rowHi; ++r) {
    const uint32_t* s = src.Row(srcY(r));
    uint32_t* t = tmp.data() + static_cast<size_t>(r - rowLo) * outW;
    for (int x = 0; x < outW; ++x) {
      const Taps& tap = hx[static_cast<size_t>(x)];
      const int n = static_cast<int>(tap.weights.size());
      const int first = srcRect.left + tap.first;
      if (first >= 0 && first + n <= src.Width()) {
        t[x] = Weigh(s + first, tap, 1);
      } else {
        line.resize(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) line[static_cast<size_t>(k)] = s[srcX(tap.first + k)];
        t[x] = Weigh(line.data(), tap, 1);
      }
    }
  }
  for (int y = oy0; y < oy1; ++y) {
    const Taps& tap = vy[static_cast<size_t>(y - oy0)];
    const uint32_t* column = tmp.data() + static_cast<size_t>(tap.first - rowLo) * outW;
    uint32_t* d = dst.Row(dstRect.top + y) + out.left;
    for (int x = 0; x < outW; ++x) d[x] = Weigh(column + x, tap, static_cast<size_t>(outW));
  }
}

}  // namespace platform::gdi
