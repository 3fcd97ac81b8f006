// Drawing: an 800 x 480 JPEG loaded through the imaging service (CreateImageFromFile + Draw into
// a memory DC) against reading and decoding the same file with libjpeg-turbo alone; a line of
// Hangul drawn with DrawTextW against FreeType's own glyph cache, both with the glyphs cached and
// both with the cache emptied before each line. Runs on a temporary device made for the run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include "BenchRatio.h"
#include "ReferenceJpeg.h"
#include "platform/device.h"
#include "platform/gdi.h"
#include "platform/imaging.h"

namespace {

namespace fs = std::filesystem;

const char kNanum[] = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";
const char16_t kLine[] = u"콜과 토르빅 서비스가 정지되었습니다.";

struct Device {
  std::string base, root, jpeg;  // host paths
};

// A screen-like picture: gradients, flat panels and some noise, at quality 90.
std::string ScreenJpeg() {
  const int w = 800, h = 480;
  std::mt19937 rng(7);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(w * 3);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      const bool panel = (x / 200 + y / 120) % 2 == 0;
      row[x * 3] = static_cast<unsigned char>(panel ? 40 : x * 255 / w);
      row[x * 3 + 1] = static_cast<unsigned char>(panel ? 90 : y * 255 / h);
      row[x * 3 + 2] = static_cast<unsigned char>(panel ? 160 : (rng() & 63) + 96);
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

const Device& TheDevice() {
  static const Device d = [] {
    Device d;
    char tmpl[] = "/tmp/velk-bench-gdi-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    d.base = tmpl;
    d.root = d.base + "/root";
    fs::create_directories(d.root + "/ResidentFlash/Velkaris/image");
    platform::test::SetDevice(d.root, d.base + "/rt");
    d.jpeg = d.root + "/ResidentFlash/Velkaris/image/main_bg.jpg";
    const std::string bytes = ScreenJpeg();
    std::ofstream(d.jpeg, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    fs::copy_file(kNanum, d.root + "/ResidentFlash/Velkaris/NanumGothicBold.ttf");
    return d;
  }();
  return d;
}

void BM_Imaging_LoadAndDraw(benchmark::State& state) {
  TheDevice();
  CoInitializeEx(NULL, COINIT_MULTITHREADED);
  IImagingFactory* factory = nullptr;
  CoCreateInstance(CLSID_ImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                   reinterpret_cast<void**>(&factory));
  HDC screen = GetDC(NULL);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 800, 480);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT r{0, 0, 800, 480};
  for (auto _ : state) {
    IImage* img = nullptr;
    if (FAILED(factory->CreateImageFromFile(u"\\ResidentFlash\\Velkaris\\image\\main_bg.jpg", &img))) {
      state.SkipWithError("decode failed");
      break;
    }
    img->Draw(mem, &r, NULL);
    img->Release();
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(NULL, screen);
  factory->Release();
  CoUninitialize();
}
BENCHMARK(BM_Imaging_LoadAndDraw)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurbo_ReadAndDecode(benchmark::State& state) {
  const Device& d = TheDevice();
  std::vector<unsigned char> pixels;
  for (auto _ : state) {
    velk::bench::DecodeJpegBgrx(velk::bench::ReadWholeFile(d.jpeg), pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibjpegTurbo_ReadAndDecode)->Unit(benchmark::kMillisecond);

// One line of Hangul drawn with DrawTextW into a memory DC; `cold` empties the glyph cache
// before each line, so that every glyph is rendered anew.
void DrawHangulLine(benchmark::State& state, bool cold) {
  TheDevice();
  AddFontResourceW(u"\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf");
  HDC screen = GetDC(NULL);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 800, 480);
  HGDIOBJ old = SelectObject(mem, bmp);
  HFONT font = CreateFontW(32, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"나눔고딕");
  SelectObject(mem, font);
  SetBkMode(mem, TRANSPARENT);
  SetTextColor(mem, RGB(255, 255, 255));
  RECT r{10, 150, 790, 250};
  DrawTextW(mem, kLine, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  for (auto _ : state) {
    if (cold) platform::test::DropGlyphCaches();
    DrawTextW(mem, kLine, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(mem, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(NULL, screen);
}

void BM_DrawText_HangulLineCached(benchmark::State& state) { DrawHangulLine(state, false); }
BENCHMARK(BM_DrawText_HangulLineCached)->Unit(benchmark::kMicrosecond);

void BM_DrawText_HangulLineCold(benchmark::State& state) { DrawHangulLine(state, true); }
BENCHMARK(BM_DrawText_HangulLineCold)->Unit(benchmark::kMicrosecond);

// FreeType's own cache (FTC) over the same face, at the same size and rendering, each glyph's
// coverage blended into a BGRX buffer as DrawTextW does. The face is opened once and lent to the
// cache, so that a reset keeps it open.
FT_Error RequestFace(FTC_FaceID, FT_Library, FT_Pointer data, FT_Face* face) {
  *face = static_cast<FT_Face>(data);
  return FT_Reference_Face(*face);
}

// One line through the cache: each glyph looked up (rendered on a miss) and blended. The node of
// each glyph is locked while it is used, and kept locked when `keep` is given: FTC may flush an
// unlocked node at any lookup (here it did at every one), so the line's nodes are held from the
// first line on, as our cache holds its glyphs.
void CachedLine(FTC_Manager manager, FTC_CMapCache cmaps, FTC_SBitCache sbits, FTC_ImageTypeRec* type,
                std::vector<uint32_t>& px, std::vector<FTC_Node>* keep) {
  int pen = 10;
  for (const char16_t* p = kLine; *p; ++p) {
    const FT_UInt index = FTC_CMapCache_Lookup(cmaps, type->face_id, -1, *p);
    FTC_SBit sbit;
    FTC_Node node = nullptr;
    if (FTC_SBitCache_Lookup(sbits, type, index, &sbit, &node) != 0) continue;
    const int top = 180 - sbit->top, left = pen + sbit->left;
    for (int y = 0; y < sbit->height; ++y)
      for (int x = 0; x < sbit->width; ++x) {
        const unsigned a = sbit->buffer[y * sbit->pitch + x];
        uint32_t& d = px[(top + y) * 1600 + left + x];
        d = a ? ((d & 0xFF) * (255 - a) + 255 * a) / 255 * 0x010101u : d;
      }
    pen += sbit->xadvance;
    if (keep)
      keep->push_back(node);
    else
      FTC_Node_Unref(node, manager);
  }
  benchmark::DoNotOptimize(px.data());
}

void ReleaseNodes(FTC_Manager manager, std::vector<FTC_Node>& nodes) {
  for (FTC_Node n : nodes) FTC_Node_Unref(n, manager);
  nodes.clear();
}

// `cold` empties the cache (its glyphs and sizes; the face stays open, as ours does) before each line.
void FreeTypeCachedLine(benchmark::State& state, bool cold) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  if (FT_New_Face(lib, kNanum, 0, &face) != 0) {
    state.SkipWithError("no Nanum font");
    FT_Done_FreeType(lib);
    return;
  }
  FTC_Manager manager;
  FTC_SBitCache sbits;
  FTC_CMapCache cmaps;
  FTC_Manager_New(lib, 0, 0, 0, RequestFace, face, &manager);
  FTC_SBitCache_New(manager, &sbits);
  FTC_CMapCache_New(manager, &cmaps);
  FTC_ImageTypeRec type{};
  type.face_id = face;
  type.width = 0;
  type.height = 28;
  type.flags = FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;
  std::vector<uint32_t> px(1600 * 480);
  std::vector<FTC_Node> held;
  CachedLine(manager, cmaps, sbits, &type, px, &held);
  for (auto _ : state) {
    if (cold) {
      ReleaseNodes(manager, held);
      FTC_Manager_Reset(manager);
      CachedLine(manager, cmaps, sbits, &type, px, &held);
    } else {
      CachedLine(manager, cmaps, sbits, &type, px, nullptr);
    }
  }
  ReleaseNodes(manager, held);
  FTC_Manager_Done(manager);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

void BM_FreeTypeCache_HangulLineCached(benchmark::State& state) { FreeTypeCachedLine(state, false); }
BENCHMARK(BM_FreeTypeCache_HangulLineCached)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeCache_HangulLineCold(benchmark::State& state) { FreeTypeCachedLine(state, true); }
BENCHMARK(BM_FreeTypeCache_HangulLineCold)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv, 5);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("800x480 JPEG load", "BM_Imaging_LoadAndDraw", "BM_LibjpegTurbo_ReadAndDecode");
  reporter.PrintRatio("Hangul line, glyphs cached", "BM_DrawText_HangulLineCached",
                      "BM_FreeTypeCache_HangulLineCached");
  reporter.PrintRatio("Hangul line, glyph caches cold", "BM_DrawText_HangulLineCold",
                      "BM_FreeTypeCache_HangulLineCold");
  std::error_code ec;
  fs::remove_all(TheDevice().base, ec);
  benchmark::Shutdown();
  return 0;
}
