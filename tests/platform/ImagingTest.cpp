// The imaging service: COM start-up rules, the factory, JPEG (written here with libjpeg) and BMP
// (written here byte by byte, every depth and both row orders), failures, Draw's scaling.
#include <cstdio>

#include <string>
#include <thread>
#include <vector>

#include "GdiTestSupport.h"
#include "JpegFixture.h"
#include "platform/imaging.h"
#include "support/DeviceTest.h"

namespace velk::test {
namespace {

// --- fixtures written in the test ------------------------------------------------------------

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xffff);
  Put16(s, v >> 16);
}

// A bitmap file from its header fields, palette or masks and rows as they are stored.
struct BmpHeader {
  int width;
  int height;  // negative: top-down
  int bpp;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint32_t> masks;    // after a 40-byte header
  bool core = false;              // 12-byte header
};

BmpHeader Header(int w, int h, int bpp, uint32_t compression = 0, std::vector<uint32_t> palette = {},
             std::vector<uint32_t> masks = {}, bool core = false) {
  BmpHeader s{w, h, bpp, compression, std::move(palette), std::move(masks), core};
  return s;
}

std::string MakeBmp(const BmpHeader& s, const std::vector<std::string>& storedRows) {
  std::string info;
  if (s.core) {
    Put32(info, 12);
    Put16(info, static_cast<unsigned>(s.width));
    Put16(info, static_cast<unsigned>(s.height));
    Put16(info, 1);
    Put16(info, static_cast<unsigned>(s.bpp));
  } else {
    Put32(info, 40);
    Put32(info, static_cast<uint32_t>(s.width));
    Put32(info, static_cast<uint32_t>(s.height));
    Put16(info, 1);
    Put16(info, static_cast<unsigned>(s.bpp));
    Put32(info, s.compression);
    Put32(info, 0);
    Put32(info, 2835);  // 72 dpi
    Put32(info, 2835);
    Put32(info, static_cast<uint32_t>(s.palette.size()));
    Put32(info, 0);
    for (uint32_t m : s.masks) Put32(info, m);
  }
  for (uint32_t p : s.palette) {
    info += static_cast<char>(p & 0xff);
    info += static_cast<char>((p >> 8) & 0xff);
    info += static_cast<char>((p >> 16) & 0xff);
    if (!s.core) info += '\0';
  }
  std::string pixels;
  for (const std::string& r : storedRows) pixels += r;
  std::string file = "BM";
  Put32(file, static_cast<uint32_t>(14 + info.size() + pixels.size()));
  Put32(file, 0);
  Put32(file, static_cast<uint32_t>(14 + info.size()));
  return file + info + pixels;
}

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

// JPEG colours come back within a few steps of what was written.
bool Near(COLORREF got, const Rgb& want) {
  return std::abs(GetRValue(got) - want.r) <= 6 && std::abs(GetGValue(got) - want.g) <= 6 &&
         std::abs(GetBValue(got) - want.b) <= 6;
}

// --- the tests ---------------------------------------------------------------------------------

class ImagingTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(CoInitializeEx(NULL, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                               reinterpret_cast<void**>(&m_factory)),
              S_OK);
  }
  void TearDown() override {
    if (m_factory) m_factory->Release();
    CoUninitialize();
    DeviceTest::TearDown();
  }

  HRESULT Load(const std::string& bytes, IImage** img, const char* name = "\\ResidentFlash\\image\\pic.bin") {
    WriteHostFile(name, bytes);
    return m_factory->CreateImageFromFile(std::u16string(name, name + std::char_traits<char>::length(name)).c_str(),
                                          img);
  }

  IImagingFactory* m_factory = nullptr;
};

TEST_F(ImagingTest, ComStartsPerThreadAndTheMultithreadedApartmentServesEveryThread) {
  EXPECT_EQ(CoInitializeEx(NULL, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CoCreateInstance(IID_IImage, NULL, CLSCTX_INPROC_SERVER, IID_IImagingFactory, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IImage, &p), E_NOINTERFACE);
  EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IImagingFactory, NULL), E_POINTER);

  // A thread that never started COM uses the apartment this thread holds.
  HRESULT other = E_FAIL;
  std::thread([&] {
    IImagingFactory* f = nullptr;
    other = CoCreateInstance(CLSID_ImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                             reinterpret_cast<void**>(&f));
    if (f) f->Release();
  }).join();
  EXPECT_EQ(other, S_OK);

  // Without it, nobody can.
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IImagingFactory, &p),
            CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitializeEx(NULL, COINIT_MULTITHREADED), S_OK);

  EXPECT_EQ(m_factory->AddRef(), 2u);
  EXPECT_EQ(m_factory->Release(), 1u);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(m_factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown->Release(), 1u);
}

TEST_F(ImagingTest, JpegDecodesAndDrawsExactlyAtItsSizeAndScaledIntoAnyRectangle) {
  const Rgb q[4] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {240, 240, 240}};
  IImage* img = nullptr;
  ASSERT_EQ(Load(MakeJpeg(64, 48, q), &img, "\\ResidentFlash\\image\\Quads.JPG"), S_OK);
  ImageInfo info{};
  ASSERT_EQ(img->GetImageInfo(&info), S_OK);
  EXPECT_EQ(info.Width, 64u);
  EXPECT_EQ(info.Height, 48u);
  EXPECT_EQ(info.PixelFormat, PixelFormat24bppRGB);
  EXPECT_TRUE(IsEqualGUID(info.RawDataFormat, ImageFormatJPEG));

  auto near = Near;
  Canvas c(200, 120, RGB(0, 0, 0));
  RECT at{0, 0, 64, 48};
  ASSERT_EQ(img->Draw(c.dc(), &at, NULL), S_OK);
  EXPECT_TRUE(near(c.At(16, 12), q[0]));
  EXPECT_TRUE(near(c.At(48, 12), q[1]));
  EXPECT_TRUE(near(c.At(16, 36), q[2]));
  EXPECT_TRUE(near(c.At(48, 36), q[3]));
  EXPECT_EQ(c.At(64, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(0, 48), RGB(0, 0, 0));

  // The whole picture fills the rectangle: (70, 10)-(198, 106) is twice the size.
  c.Fill(RGB(0, 0, 0));
  RECT big{70, 10, 198, 106};
  ASSERT_EQ(img->Draw(c.dc(), &big, NULL), S_OK);
  EXPECT_TRUE(near(c.At(70, 10), q[0]));
  EXPECT_TRUE(near(c.At(100, 30), q[0]));
  EXPECT_TRUE(near(c.At(190, 30), q[1]));
  EXPECT_TRUE(near(c.At(100, 90), q[2]));
  EXPECT_TRUE(near(c.At(197, 105), q[3]));
  EXPECT_EQ(c.At(69, 50), RGB(0, 0, 0));
  EXPECT_EQ(c.At(198, 50), RGB(0, 0, 0));
  EXPECT_EQ(c.At(100, 106), RGB(0, 0, 0));

  RECT src{0, 0, 1, 1};
  EXPECT_EQ(img->Draw(c.dc(), &big, &src), E_NOTIMPL);
  EXPECT_EQ(img->Draw(reinterpret_cast<HDC>(0x99), &big, NULL), E_INVALIDARG);
  EXPECT_EQ(img->Release(), 0u);

  // Greyscale JPEGs come out grey.
  const Rgb g[4] = {{50, 50, 50}, {50, 50, 50}, {180, 180, 180}, {180, 180, 180}};
  ASSERT_EQ(Load(MakeJpeg(16, 16, g, true), &img), S_OK);
  RECT small{0, 0, 16, 16};
  img->Draw(c.dc(), &small, NULL);
  EXPECT_TRUE(near(c.At(4, 4), g[0]));
  EXPECT_TRUE(near(c.At(4, 12), g[2]));
  img->Release();
}

// A picture drawn over a whole bitmap of its size is the cache's common case; the bitmap and the
// picture must stay independent however either is used afterwards.
TEST_F(ImagingTest, APictureCoveringWholeBitmapsStaysApartFromThemWhenTheyAreDrawnOn) {
  const Rgb q[4] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {240, 240, 240}};
  IImage* img = nullptr;
  ASSERT_EQ(Load(MakeJpeg(64, 48, q), &img), S_OK);
  auto showsQuads = [&](const Canvas& c, int dy) {
    return Near(c.At(16, 12 + dy), q[0]) && Near(c.At(48, 12 + dy), q[1]) && Near(c.At(16, 36 + dy), q[2]) &&
           Near(c.At(48, 36 + dy), q[3]);
  };
  RECT whole{0, 0, 64, 48};
  Canvas a(64, 48, RGB(0, 0, 0)), b(64, 48, RGB(0, 0, 0));
  ASSERT_EQ(img->Draw(a.dc(), &whole, NULL), S_OK);
  ASSERT_EQ(img->Draw(b.dc(), &whole, NULL), S_OK);
  EXPECT_TRUE(showsQuads(a, 0));
  EXPECT_TRUE(showsQuads(b, 0));

  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT left{0, 0, 32, 48};
  FillRect(a.dc(), &left, red);
  DeleteObject(red);
  EXPECT_EQ(a.At(16, 12), RGB(255, 0, 0));
  EXPECT_TRUE(Near(a.At(48, 36), q[3]));
  EXPECT_TRUE(showsQuads(b, 0));

  // An overlapping copy down the bitmap itself reads the rows it had, not rows it just wrote.
  ASSERT_TRUE(BitBlt(b.dc(), 0, 8, 64, 40, b.dc(), 0, 0, SRCCOPY));
  EXPECT_TRUE(Near(b.At(16, 20), q[0]));
  EXPECT_TRUE(Near(b.At(48, 44), q[3]));
  EXPECT_TRUE(Near(b.At(16, 4), q[0]));

  Canvas c(64, 48, RGB(0, 0, 0));
  ASSERT_EQ(img->Draw(c.dc(), &whole, NULL), S_OK);
  EXPECT_TRUE(showsQuads(c, 0));
  EXPECT_EQ(img->Release(), 0u);
  EXPECT_EQ(a.At(16, 12), RGB(255, 0, 0));
  EXPECT_TRUE(Near(a.At(48, 12), q[1]));
  EXPECT_TRUE(showsQuads(c, 0));

  // Drawn into part of a new bitmap: the rest is black as a new bitmap is.
  ASSERT_EQ(Load(MakeJpeg(64, 48, q), &img), S_OK);
  HDC screen = GetDC(NULL);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP fresh = CreateCompatibleBitmap(screen, 64, 48);
  ReleaseDC(NULL, screen);
  HGDIOBJ old = SelectObject(mem, fresh);
  RECT part{0, 0, 32, 24};
  ASSERT_EQ(img->Draw(mem, &part, NULL), S_OK);
  EXPECT_TRUE(Near(GetPixel(mem, 4, 4), q[0]));
  EXPECT_EQ(GetPixel(mem, 40, 30), RGB(0, 0, 0));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(fresh);
  img->Release();
}

TEST_F(ImagingTest, ABrokenJpegFailsInsteadOfGivingAPartialPicture) {
  const Rgb q[4] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {240, 240, 240}};
  const std::string good = MakeJpeg(64, 64, q);
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string corrupt = good;
  for (size_t i = corrupt.size() / 2; i < corrupt.size() - 2; ++i) corrupt[i] = static_cast<char>(0xFF);
  const Case cases[] = {
      {"cut_in_half", good.substr(0, good.size() / 2)},
      {"cut_before_the_end_marker", good.substr(0, good.size() - 40)},
      {"header_only", good.substr(0, 20)},
      {"corrupt_data", corrupt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IImage* img = reinterpret_cast<IImage*>(0x1);
    EXPECT_TRUE(FAILED(Load(k.bytes, &img)));
    EXPECT_EQ(img, nullptr);
  }
}

TEST_F(ImagingTest, FilesThatAreNotPicturesOrNotThereFail) {
  IImage* img = nullptr;
  EXPECT_EQ(m_factory->CreateImageFromFile(u"\\ResidentFlash\\image\\none.jpg", &img),
            HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  MakeHostDir("\\ResidentFlash\\image");
  EXPECT_EQ(m_factory->CreateImageFromFile(u"\\ResidentFlash\\image\\none.jpg", &img),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(img, nullptr);
  EXPECT_EQ(Load("", &img), E_FAIL);
  EXPECT_EQ(Load("GIF89a........", &img), E_FAIL);
  EXPECT_EQ(m_factory->CreateImageFromFile(NULL, &img), E_INVALIDARG);
  EXPECT_EQ(m_factory->CreateImageFromFile(u"\\x.jpg", NULL), E_POINTER);
}

// Every depth of BMP: a 3 x 2 picture, top row red green blue, bottom row white black grey,
// stored bottom-up and top-down.
constexpr COLORREF kTop[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
constexpr COLORREF kBottom[3] = {RGB(255, 255, 255), RGB(0, 0, 0), RGB(128, 128, 128)};

struct BmpCase {
  const char* name;
  BmpHeader header;
  std::string top, bottom;  // stored rows, padded to 4 bytes
  COLORREF grey;            // what the depth makes of the grey
  PixelFormatID format;
};

TEST_F(ImagingTest, BmpOfEveryDepthInBothRowOrders) {
  const std::vector<uint32_t> palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
  const BmpCase cases[] = {
      {"1bpp", Header(3, 2, 1, 0, {0x000000, 0xFFFFFF}), Bytes({0x00, 0, 0, 0}), Bytes({0xA0, 0, 0, 0}), RGB(255, 255, 255),
       PixelFormat1bppIndexed},
      {"4bpp", Header(3, 2, 4, 0, palette), Bytes({0x01, 0x20, 0, 0}), Bytes({0x34, 0x50, 0, 0}), RGB(128, 128, 128),
       PixelFormat4bppIndexed},
      {"8bpp", Header(3, 2, 8, 0, palette), Bytes({0, 1, 2, 0}), Bytes({3, 4, 5, 0}), RGB(128, 128, 128),
       PixelFormat8bppIndexed},
      {"8bpp_core", Header(3, 2, 8, 0, palette, {}, true), Bytes({0, 1, 2, 0}), Bytes({3, 4, 5, 0}), RGB(128, 128, 128),
       PixelFormat8bppIndexed},
      // 5-5-5: 0x7C00 red, 0x03E0 green, 0x001F blue; grey 16/31 widens to 132.
      {"16bpp_555", Header(3, 2, 16), Bytes({0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0}),
       Bytes({0xFF, 0x7F, 0x00, 0x00, 0x10, 0x42, 0, 0}), RGB(132, 132, 132), PixelFormat16bppRGB555},
      // 5-6-5 bit fields: grey 16/31, 32/63 -> 132, 130.
      {"16bpp_565", Header(3, 2, 16, 3, {}, {0xF800, 0x07E0, 0x001F}), Bytes({0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0}),
       Bytes({0xFF, 0xFF, 0x00, 0x00, 0x10, 0x84, 0, 0}), RGB(132, 130, 132), PixelFormat16bppRGB565},
      {"24bpp", Header(3, 2, 24), Bytes({0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}),
       Bytes({255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0}), RGB(128, 128, 128), PixelFormat24bppRGB},
      {"24bpp_core", Header(3, 2, 24, 0, {}, {}, true), Bytes({0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}),
       Bytes({255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0}), RGB(128, 128, 128), PixelFormat24bppRGB},
      {"32bpp", Header(3, 2, 32), Bytes({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}),
       Bytes({255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0}), RGB(128, 128, 128), PixelFormat32bppRGB},
      // Bit fields with red in the low byte.
      {"32bpp_fields", Header(3, 2, 32, 3, {}, {0x0000FF, 0x00FF00, 0xFF0000}),
       Bytes({255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0}), Bytes({255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0}),
       RGB(128, 128, 128), PixelFormat32bppRGB},
      // A mask with a gap counts its lowest run only: blue's stray bit 9 must not reach green.
      {"32bpp_fields_with_a_gap", Header(3, 2, 32, 3, {}, {0x00FF0000, 0xFF000000, 0x000002FF}),
       Bytes({0, 0, 255, 0, 0, 0, 0, 255, 255, 2, 0, 0}), Bytes({255, 2, 255, 255, 0, 0, 0, 0, 128, 0, 128, 128}),
       RGB(128, 128, 128), PixelFormat32bppRGB},
  };
  for (const BmpCase& k : cases) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (topDown ? " top-down" : " bottom-up"));
      if (topDown && k.header.core) continue;  // the core header has no signed height
      BmpHeader header = k.header;
      if (topDown) header.height = -header.height;
      const std::string file = topDown ? MakeBmp(header, {k.top, k.bottom}) : MakeBmp(header, {k.bottom, k.top});
      IImage* img = nullptr;
      ASSERT_EQ(Load(file, &img), S_OK);
      ImageInfo info{};
      img->GetImageInfo(&info);
      EXPECT_EQ(info.Width, 3u);
      EXPECT_EQ(info.Height, 2u);
      EXPECT_EQ(info.PixelFormat, k.format);
      EXPECT_TRUE(IsEqualGUID(info.RawDataFormat, ImageFormatBMP));
      Canvas c(3, 2, RGB(1, 2, 3));
      RECT r{0, 0, 3, 2};
      ASSERT_EQ(img->Draw(c.dc(), &r, NULL), S_OK);
      img->Release();
      const bool mono = k.header.bpp == 1;
      for (int x = 0; x < 3; ++x) {
        // The 1-bit picture holds black (0) and white (1) only: top row 000, bottom row 101.
        const COLORREF top = mono ? RGB(0, 0, 0) : kTop[x];
        const COLORREF bottom = mono ? (x == 1 ? RGB(0, 0, 0) : RGB(255, 255, 255)) : (x == 2 ? k.grey : kBottom[x]);
        EXPECT_EQ(c.At(x, 0), top) << "top " << x;
        EXPECT_EQ(c.At(x, 1), bottom) << "bottom " << x;
      }
    }
  }
}

TEST_F(ImagingTest, BrokenBmpFails) {
  const std::vector<uint32_t> palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
  const std::string good = MakeBmp(Header(3, 2, 24), {std::string(12, 'a'), std::string(12, 'b')});
  std::string rle = MakeBmp(Header(3, 2, 8, 1, palette), {Bytes({0, 1, 2, 0}), Bytes({3, 4, 5, 0})});
  std::string hugeSize = good;
  hugeSize[18] = hugeSize[19] = hugeSize[20] = 0;
  hugeSize[21] = 0x40;  // a width of 2^30
  std::string zeroHeight = good;
  zeroHeight[22] = 0;
  std::string badDepth = good;
  badDepth[28] = 7;
  std::string offPast = good;
  offPast[10] = static_cast<char>(0xF0);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"pixels_cut_short", good.substr(0, good.size() - 4)},
      {"header_cut_short", good.substr(0, 30)},
      {"palette_cut_short", MakeBmp(Header(3, 2, 8, 0, palette), {}).substr(0, 14 + 40 + 10)},
      {"run_length", rle},
      {"huge", hugeSize},
      {"zero_height", zeroHeight},
      {"seven_bits", badDepth},
      {"pixels_past_the_end", offPast},
      {"signature_only", "BM"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IImage* img = reinterpret_cast<IImage*>(0x1);
    EXPECT_EQ(Load(k.bytes, &img), E_FAIL);
    EXPECT_EQ(img, nullptr);
  }
  // The last row may come without its padding.
  IImage* img = nullptr;
  EXPECT_EQ(Load(good.substr(0, good.size() - 3), &img), S_OK);
  if (img) img->Release();
}

}  // namespace
}  // namespace velk::test
