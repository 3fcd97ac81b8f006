// The JPEG reader on arbitrary bytes: libjpeg's errors end in a failure, never an exit, and a
// picture it accepts has the size of the frame header found by walking the markers here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ImagingDecode.h"

namespace {

// The first SOFn's size when the markers before it are well formed; false otherwise.
bool FrameSize(const uint8_t* d, size_t n, int* width, int* height) {
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  size_t i = 2;
  while (i + 4 <= n) {
    if (d[i] != 0xFF) return false;
    const uint8_t m = d[i + 1];
    if (m == 0xFF || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) return false;  // fill bytes, stand-alone markers
    const size_t len = (static_cast<size_t>(d[i + 2]) << 8) | d[i + 3];
    if (len < 2 || i + 2 + len > n) return false;
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      if (len < 7) return false;
      *height = (d[i + 5] << 8) | d[i + 6];
      *width = (d[i + 7] << 8) | d[i + 8];
      return true;
    }
    if (m == 0xDA || m == 0xD9) return false;
    i += 2 + len;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::imaging::Picture pic;
  std::string error;
  if (!platform::imaging::DecodeJpeg(data, size, pic, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (pic.width <= 0 || pic.height <= 0 || pic.width > platform::imaging::kMaxSide ||
      pic.height > platform::imaging::kMaxSide || !pic.pixels)
    std::abort();
  int w = 0, h = 0;
  if (FrameSize(data, size, &w, &h) && (w != pic.width || h != pic.height)) std::abort();
  return 0;
}
