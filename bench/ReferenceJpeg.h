// The reference the imaging benchmarks measure against: a file read whole and, for a JPEG,
// libjpeg-turbo decoding it to BGRX on its own, as our imaging service does underneath.
#pragma once

#include <jpeglib.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velk::bench {

inline std::vector<unsigned char> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Decodes `bytes` into the width x height x 4 bytes (rows top down) that `out(size)` gives.
template <class Out>
void DecodeJpegBgrxTo(const std::vector<unsigned char>& bytes, Out out) {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, bytes.data(), bytes.size());
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&c);
  unsigned char* pixels = out(size_t{c.output_width} * c.output_height * 4);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = pixels + size_t{c.output_scanline} * c.output_width * 4;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
}

// Decodes `bytes` into `pixels` (width x height x 4, rows top down).
inline void DecodeJpegBgrx(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& pixels) {
  DecodeJpegBgrxTo(bytes, [&](size_t n) {
    pixels.resize(n);
    return pixels.data();
  });
}

}  // namespace velk::bench
