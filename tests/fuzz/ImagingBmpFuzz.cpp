// The BMP reader on arbitrary bytes: every read stays within them, and a picture it accepts has
// the size its header gives, read here from the header's own fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ImagingDecode.h"

namespace {

uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::imaging::Picture pic;
  std::string error;
  if (!platform::imaging::DecodeBmp(data, size, pic, error)) {
    if (error.empty() || pic.width || pic.height) std::abort();
    return 0;
  }
  if (size < 26) std::abort();
  int64_t width, height;
  if (Le(data + 14, 4) == 12) {
    width = Le(data + 18, 2);
    height = Le(data + 20, 2);
  } else {
    if (size < 30) std::abort();
    width = static_cast<int32_t>(Le(data + 18, 4));
    height = static_cast<int32_t>(Le(data + 22, 4));
  }
  if (height < 0) height = -height;
  if (pic.width != width || pic.height != height || !pic.pixels) std::abort();
  uint32_t all = 0;
  for (int64_t i = 0; i < width * height; ++i) all |= pic.pixels[i];
  if (all > 0xFFFFFFu) std::abort();  // pixels are 0x00RRGGBB
  return 0;
}
