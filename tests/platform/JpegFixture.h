// JPEG fixtures written in the test with libjpeg, so that a decode is checked against pixels the
// test chose (link JPEG::JPEG).
#pragma once

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <string>
#include <vector>

#include "platform/types.h"

namespace velk::test {

struct Rgb {
  BYTE r, g, b;
};

// A w x h JPEG of four flat quadrants (top left, top right, bottom left, bottom right).
inline std::string MakeJpeg(int w, int h, const Rgb q[4], bool gray = false, int quality = 95) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = gray ? 1 : 3;
  c.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      const Rgb& p = q[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      if (gray) {
        row[static_cast<size_t>(x)] = p.r;
      } else {
        row[static_cast<size_t>(x) * 3] = p.r;
        row[static_cast<size_t>(x) * 3 + 1] = p.g;
        row[static_cast<size_t>(x) * 3 + 2] = p.b;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  free(buf);
  return out;
}

// A w x h JPEG of one colour.
inline std::string SolidJpeg(int w, int h, BYTE r, BYTE g, BYTE b) {
  const Rgb q[4] = {{r, g, b}, {r, g, b}, {r, g, b}, {r, g, b}};
  return MakeJpeg(w, h, q);
}

}  // namespace velk::test
