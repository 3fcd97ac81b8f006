// Windows bitmaps: the core (12-byte) and info (40-byte and later) headers, 1, 4 and 8 bits with a
// palette, 16 bits (5-5-5, or bit fields), 24 bits, 32 bits (plain or bit fields), rows bottom-up or
// top-down (negative height). Run-length compressed bitmaps are refused.
#include <cstring>
#include <new>

#include "ImagingDecode.h"

namespace platform::imaging {

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// One colour channel held by a bit mask, widened to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    while (!(m & 1u)) {
      m >>= 1;
      ++shift;
    }
    while (m & 1u) {
      m >>= 1;
      ++bits;
    }
  }
  uint32_t Of(uint32_t v) const {
    if (!bits) return 0;
    // Only the mask's lowest run of bits: the rest of a mask with gaps would spill into the
    // other channels.
    v = static_cast<uint32_t>((v >> shift) & ((1ull << bits) - 1));
    if (bits >= 8) return v >> (bits - 8);
    const uint32_t max = (1u << bits) - 1;
    return (v * 255 + max / 2) / max;
  }
};

bool Fail(std::string& error, const std::string& why) {
  error = "BMP: " + why;
  return false;
}

}  // namespace

bool DecodeBmp(const uint8_t* d, size_t n, Picture& out, std::string& error) {
  if (n < 14 + 12 || d[0] != 'B' || d[1] != 'M') return Fail(error, "the file is too short for its headers");
  const uint32_t offBits = Le32(d + 10);
  const uint32_t headerSize = Le32(d + 14);
  int64_t width = 0, height = 0;
  int bpp = 0;
  uint32_t compression = kBiRgb, colorsUsed = 0;
  size_t paletteEntry = 4;
  uint32_t masks[3] = {0, 0, 0};
  size_t paletteStart = 14 + static_cast<size_t>(headerSize);

  if (headerSize == 12) {
    width = Le16(d + 18);
    height = Le16(d + 20);
    if (Le16(d + 22) != 1) return Fail(error, "planes is not 1");
    bpp = Le16(d + 24);
    paletteEntry = 3;
  } else if (headerSize >= 40 && headerSize <= 124) {
    if (n < 14 + static_cast<size_t>(headerSize)) return Fail(error, "the file is too short for its headers");
    width = static_cast<int32_t>(Le32(d + 18));
    height = static_cast<int32_t>(Le32(d + 22));
    if (Le16(d + 26) != 1) return Fail(error, "planes is not 1");
    bpp = Le16(d + 28);
    compression = Le32(d + 30);
    colorsUsed = Le32(d + 46);
    const uint32_t xppm = Le32(d + 38), yppm = Le32(d + 42);
    if (xppm && yppm) {
      out.dpiX = xppm * 0.0254;
      out.dpiY = yppm * 0.0254;
    }
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
      // The masks end the header from its third version on; a 40-byte header is followed by them.
      size_t at = 14 + 40;
      if (headerSize == 40) paletteStart += compression == kBiAlphaBitfields ? 16 : 12;
      if (n < at + 12) return Fail(error, "the file is too short for its bit fields");
      for (int i = 0; i < 3; ++i) masks[i] = Le32(d + at + 4 * i);
    } else if (compression != kBiRgb) {
      return Fail(error, "compression " + std::to_string(compression) + " is not read");
    }
  } else {
    return Fail(error, "header of " + std::to_string(headerSize) + " bytes is not read");
  }

  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
    return Fail(error, "size " + std::to_string(width) + " x " + std::to_string(height) + " is not allowed");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Fail(error, std::to_string(bpp) + " bits per pixel is not read");
  if ((compression == kBiBitfields || compression == kBiAlphaBitfields) && bpp != 16 && bpp != 32)
    return Fail(error, "bit fields need 16 or 32 bits per pixel");
  if (compression == kBiRgb) {
    if (bpp == 16) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
    } else if (bpp == 32) {
      masks[0] = 0xFF0000;
      masks[1] = 0x00FF00;
      masks[2] = 0x0000FF;
    }
  }

  // Palette: the colours it declares (all 2^bpp when it declares none), as many as lie between
  // the headers and the pixels; indexes past them are black.
  uint32_t palette[256] = {};
  if (bpp <= 8) {
    size_t count = colorsUsed ? colorsUsed : (1u << bpp);
    if (count > (1u << bpp)) count = 1u << bpp;
    const size_t end = offBits < n ? offBits : n;
    if (paletteStart >= end) return Fail(error, "there is no room for the palette");
    const size_t room = (end - paletteStart) / paletteEntry;
    if (room < count) count = room;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = d + paletteStart + i * paletteEntry;
      palette[i] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
  }

  // Rows are padded to 4 bytes; the last row's padding may be missing.
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * bpp + 7) / 8;
  const uint64_t stride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
  const uint64_t need = stride * static_cast<uint64_t>(height - 1) + rowBytes;
  if (offBits >= n || n - offBits < need) return Fail(error, "the pixel data is cut short");

  const int w = static_cast<int>(width), h = static_cast<int>(height);
  out.pixels.reset(new (std::nothrow) uint32_t[static_cast<size_t>(w) * h]);
  if (!out.pixels) return Fail(error, "no memory for the picture");
  const Channel r(masks[0]), g(masks[1]), b(masks[2]);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = d + offBits + stride * static_cast<uint64_t>(topDown ? y : h - 1 - y);
    uint32_t* px = out.pixels.get() + static_cast<size_t>(y) * w;
    switch (bpp) {
      case 1:
        for (int x = 0; x < w; ++x) px[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        for (int x = 0; x < w; ++x) px[x] = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
        break;
      case 8:
        for (int x = 0; x < w; ++x) px[x] = palette[row[x]];
        break;
      case 16:
        for (int x = 0; x < w; ++x) {
          const uint32_t v = Le16(row + 2 * x);
          px[x] = (r.Of(v) << 16) | (g.Of(v) << 8) | b.Of(v);
        }
        break;
      case 24:
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = row + 3 * x;
          px[x] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
        }
        break;
      case 32:
        if (compression == kBiRgb) {
          for (int x = 0; x < w; ++x) px[x] = Le32(row + 4 * x) & 0xFFFFFFu;
        } else {
          for (int x = 0; x < w; ++x) {
            const uint32_t v = Le32(row + 4 * x);
            px[x] = (r.Of(v) << 16) | (g.Of(v) << 8) | b.Of(v);
          }
        }
        break;
    }
  }
  out.width = w;
  out.height = h;
  out.rawFormat = ImageFormatBMP;
  switch (bpp) {
    case 1: out.pixelFormat = PixelFormat1bppIndexed; break;
    case 4: out.pixelFormat = PixelFormat4bppIndexed; break;
    case 8: out.pixelFormat = PixelFormat8bppIndexed; break;
    case 16: out.pixelFormat = masks[1] == 0x07E0 ? PixelFormat16bppRGB565 : PixelFormat16bppRGB555; break;
    case 24: out.pixelFormat = PixelFormat24bppRGB; break;
    default: out.pixelFormat = PixelFormat32bppRGB; break;
  }
  return true;
}

}  // namespace platform::imaging
