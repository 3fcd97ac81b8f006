// Surfaces made on a loader thread and drawn on the user-interface thread, as the screen image
// cache does it: the screen DC taken on one thread and released on the other, pictures decoded
// without COM set up on the loader, text drawn on several threads through one glyph cache.
#include <cstdio>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "GdiTestSupport.h"
#include "JpegFixture.h"
#include "platform/imaging.h"
#include "support/DeviceTest.h"

namespace velk::test {
namespace {

constexpr int kSlots = 40;

struct Slot {
  HDC dc = NULL;
  HBITMAP bitmap = NULL;
  std::atomic<int> ready{0};
};

class GdiThreadTest : public DeviceTest {};

TEST_F(GdiThreadTest, LoaderThreadMakesSurfacesTheUiThreadDraws) {
  for (int i = 0; i < kSlots; ++i)
    WriteHostFile("\\ResidentFlash\\image\\slot" + std::to_string(i) + ".jpg",
                  SolidJpeg(32, 24, static_cast<BYTE>(i * 6), 100, static_cast<BYTE>(250 - i * 6)));
  ASSERT_EQ(CoInitializeEx(NULL, COINIT_MULTITHREADED), S_OK);
  HDC screen = GetDC(NULL);
  std::array<Slot, kSlots> slots;

  std::thread loader([&] {
    IImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                reinterpret_cast<void**>(&factory))))
      return;
    for (int i = 0; i < kSlots; ++i) {
      Slot& s = slots[static_cast<size_t>(i)];
      s.dc = CreateCompatibleDC(screen);
      s.bitmap = CreateCompatibleBitmap(screen, 32, 24);
      SelectObject(s.dc, s.bitmap);
      const std::string name = "\\ResidentFlash\\image\\slot" + std::to_string(i) + ".jpg";
      IImage* img = nullptr;
      if (SUCCEEDED(factory->CreateImageFromFile(std::u16string(name.begin(), name.end()).c_str(), &img))) {
        RECT r{0, 0, 32, 24};
        img->Draw(s.dc, &r, NULL);
        img->Release();
      }
      s.ready.store(1, std::memory_order_release);
    }
    factory->Release();
    ReleaseDC(NULL, screen);
  });

  // Text on two more threads meanwhile, through the same faces and cache.
  std::atomic<int> textErrors{0};
  auto writer = [&](COLORREF colour) {
    Canvas c(200, 40, RGB(255, 255, 255));
    HFONT f = MakeFont(-22, u"");
    SelectObject(c.dc(), f);
    SetBkMode(c.dc(), TRANSPARENT);
    SetTextColor(c.dc(), colour);
    for (int k = 0; k < 30; ++k) {
      RECT r{0, 0, 200, 40};
      if (DrawTextW(c.dc(), u"Taxi 0123456789", -1, &r, DT_SINGLELINE | DT_VCENTER) <= 0) ++textErrors;
    }
    if (FindInk(c, RGB(255, 255, 255)).Empty()) ++textErrors;
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  };
  std::thread t1(writer, RGB(200, 0, 0)), t2(writer, RGB(0, 0, 200));

  Canvas ui(32 * kSlots, 24, RGB(0, 0, 0));
  std::vector<bool> drawn(kSlots, false);
  int left = kSlots;
  while (left > 0) {
    for (int i = 0; i < kSlots; ++i) {
      Slot& s = slots[static_cast<size_t>(i)];
      if (drawn[static_cast<size_t>(i)] || !s.ready.load(std::memory_order_acquire)) continue;
      ASSERT_TRUE(BitBlt(ui.dc(), i * 32, 0, 32, 24, s.dc, 0, 0, SRCCOPY));
      drawn[static_cast<size_t>(i)] = true;
      --left;
    }
    std::this_thread::yield();
  }
  loader.join();
  t1.join();
  t2.join();
  EXPECT_EQ(textErrors.load(), 0);

  for (int i = 0; i < kSlots; ++i) {
    const COLORREF p = ui.At(i * 32 + 16, 12);
    EXPECT_NEAR(GetRValue(p), i * 6, 4) << i;
    EXPECT_NEAR(GetGValue(p), 100, 4) << i;
    EXPECT_NEAR(GetBValue(p), 250 - i * 6, 4) << i;
    Slot& s = slots[static_cast<size_t>(i)];
    EXPECT_TRUE(DeleteDC(s.dc));
    EXPECT_TRUE(DeleteObject(s.bitmap));
  }
  EXPECT_EQ(GetPixel(screen, 0, 0), CLR_INVALID);  // released by the loader
  CoUninitialize();
}

}  // namespace
}  // namespace velk::test
