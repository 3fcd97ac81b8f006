// The display: windows painting into their surfaces, composition in z-order onto the screen,
// hidden windows, child windows, the message box's look, PNG screenshots and the request of
// another process for one.
#include <zlib.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "GdiTestSupport.h"
#include "platform/mfc.h"
#include "support/DeviceTest.h"

namespace velk::test {
namespace {

constexpr COLORREF kRed = RGB(220, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);
constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kFace = RGB(228, 228, 228);

// A window that paints itself in the colour kept in its user data, through CPaintDC.
LRESULT CALLBACK SolidProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    CPaintDC dc(h);
    RECT r;
    GetClientRect(h, &r);
    HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(h, GWLP_USERDATA)));
    FillRect(dc, &r, b);
    DeleteObject(b);
    return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

bool Dark(COLORREF c) { return GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96; }

COLORREF Screen(int x, int y) {
  HDC dc = GetDC(NULL);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(NULL, dc);
  return c;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t Be32(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
         static_cast<unsigned char>(s[at + 3]);
}

// The RGB rows of a PNG as this layer writes it (one IDAT, no filters), checked on the way.
std::string PngPixels(const std::string& png, uint32_t& w, uint32_t& h) {
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  w = Be32(png, 16);
  h = Be32(png, 20);
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 2);  // RGB
  const size_t idat = png.find("IDAT");
  if (idat == std::string::npos) return "";
  const uint32_t len = Be32(png, idat - 4);
  std::string raw(static_cast<size_t>(h) * (1 + 3 * w), '\0');
  uLongf rawLen = raw.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawLen,
                       reinterpret_cast<const Bytef*>(png.data() + idat + 4), len),
            Z_OK);
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(png.data() + idat), len + 4), Be32(png, idat + 4 + len));
  return raw;
}

COLORREF PngAt(const std::string& raw, uint32_t w, int x, int y) {
  const size_t row = static_cast<size_t>(y) * (1 + 3 * w);
  EXPECT_EQ(raw[row], 0) << "filter of row " << y;
  const size_t p = row + 1 + 3 * static_cast<size_t>(x);
  return RGB(static_cast<unsigned char>(raw[p]), static_cast<unsigned char>(raw[p + 1]),
             static_cast<unsigned char>(raw[p + 2]));
}

class DisplayTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = SolidProc;
      wc.lpszClassName = u"Solid";
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    // What lies under no window stays as it was: start from black.
    HDC screen = GetDC(NULL);
    RECT all{0, 0, 800, 480};
    FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(NULL, screen);
  }
  HWND Solid(COLORREF c, RECT r, DWORD style = WS_POPUP | WS_VISIBLE, HWND parent = NULL) {
    HWND h = CreateWindowExW(0, u"Solid", u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                             NULL, NULL, NULL);
    EXPECT_NE(h, nullptr);
    SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(c));
    InvalidateRect(h, NULL, TRUE);
    return h;
  }
};

TEST_F(DisplayTest, VisibleWindowsAreComposedInZOrder) {
  HWND a = Solid(kRed, RECT{0, 0, 400, 300});
  HWND b = Solid(kBlue, RECT{200, 100, 600, 400});
  HWND c = Solid(kGreen, RECT{100, 50, 300, 150}, WS_POPUP);  // hidden
  Pump();
  platform::ComposeScreen();
  EXPECT_EQ(Screen(50, 50), kRed);
  EXPECT_EQ(Screen(300, 200), kBlue);  // b is above a
  EXPECT_EQ(Screen(599, 399), kBlue);
  EXPECT_EQ(Screen(150, 75), kRed);  // c is hidden
  EXPECT_EQ(Screen(700, 450), kBlack);

  BringWindowToTop(a);
  platform::ComposeScreen();
  EXPECT_EQ(Screen(300, 200), kRed);
  EXPECT_EQ(Screen(500, 350), kBlue);

  ShowWindow(c, SW_SHOWNA);  // shown where it stands: under a
  Pump();
  platform::ComposeScreen();
  EXPECT_EQ(Screen(150, 75), kRed);
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  platform::ComposeScreen();
  EXPECT_EQ(Screen(150, 75), kGreen);

  SetWindowPos(b, HWND_TOP, 500, 300, 400, 300, 0);  // partly off the screen
  Pump();
  platform::ComposeScreen();
  EXPECT_EQ(Screen(799, 479), kBlue);
  EXPECT_EQ(Screen(550, 350), kBlue);
  DestroyWindow(b);
  DestroyWindow(a);
  DestroyWindow(c);
}

TEST_F(DisplayTest, ChildrenDrawAtTheirPlaceInsideTheirParentAndPaintsStayInTheirUpdate) {
  HWND parent = Solid(kRed, RECT{100, 100, 300, 200});
  Pump();
  HWND child = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 150, 50, 100, 100, parent, NULL, NULL, NULL);
  ASSERT_NE(child, nullptr);
  Pump();
  HDC dc = GetDC(child);
  ASSERT_NE(dc, nullptr);
  RECT all{-50, -50, 500, 500};
  HBRUSH blue = CreateSolidBrush(kBlue);
  FillRect(dc, &all, blue);
  ReleaseDC(child, dc);
  platform::ComposeScreen();
  EXPECT_EQ(Screen(249, 149), kRed);     // the parent, left of and above the child
  EXPECT_EQ(Screen(250, 150), kBlue);    // the child's (0, 0)
  EXPECT_EQ(Screen(299, 199), kBlue);    // the parent's last pixel
  EXPECT_EQ(Screen(300, 199), kBlack);   // the child goes on, the parent does not
  EXPECT_EQ(Screen(250, 200), kBlack);

  // A paint only reaches its update rectangle, whatever it fills.
  SetWindowLongPtrW(parent, GWLP_USERDATA, static_cast<LONG_PTR>(kGreen));
  RECT corner{0, 0, 10, 10};
  InvalidateRect(parent, &corner, FALSE);
  Pump();
  platform::ComposeScreen();
  EXPECT_EQ(Screen(100, 100), kGreen);
  EXPECT_EQ(Screen(109, 109), kGreen);
  EXPECT_EQ(Screen(110, 100), kRed);
  DeleteObject(blue);
  DestroyWindow(parent);
}

// The screens' way of painting: everything into a memory DC, then one copy to the paint DC.
class CBuffered : public CWnd {
 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, 300, 100);
    CBitmap* old = mem.SelectObject(&bmp);
    mem.FillSolidRect(0, 0, 300, 100, RGB(0, 0, 120));
    CFont font;
    font.CreateFont(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"");
    CFont* oldFont = mem.SelectObject(&font);
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(255, 255, 255));
    RECT box{100, 20, 280, 80};
    mem.DrawText(u"TAXI", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.BitBlt(0, 0, 300, 100, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(oldFont);
    mem.SelectObject(old);
  }
};

TEST_F(DisplayTest, ADoubleBufferedCWndPaintReachesTheScreen) {
  CBuffered w;
  ASSERT_TRUE(w.CreateEx(0, u"Solid", u"buffered", WS_POPUP | WS_VISIBLE, 50, 60, 300, 100, nullptr, nullptr));
  InvalidateRect(w.m_hWnd, NULL, TRUE);
  Pump();
  platform::ComposeScreen();
  EXPECT_EQ(Screen(50, 60), RGB(0, 0, 120));
  EXPECT_EQ(Screen(349, 159), RGB(0, 0, 120));
  EXPECT_EQ(Screen(350, 160), kBlack);
  // White ink only inside the text box (150, 80)-(330, 140).
  int inside = 0, outside = 0;
  for (int y = 60; y < 160; ++y)
    for (int x = 50; x < 350; ++x) {
      if (Screen(x, y) != RGB(255, 255, 255)) continue;
      (x >= 150 && x < 330 && y >= 80 && y < 140) ? ++inside : ++outside;
    }
  EXPECT_GT(inside, 40);
  EXPECT_EQ(outside, 0);
  w.DestroyWindow();
}

TEST_F(DisplayTest, TheMessageBoxShowsItsTextAndButtonAndAnswersATouch) {
  HWND owner = Solid(RGB(120, 200, 255), RECT{0, 0, 800, 480});  // light: no ink of its own
  Pump();
  std::atomic<bool> seen{false};
  RECT box{}, ok{};
  int inkInText = 0, inkInButton = 0;
  COLORREF corner = 0, frame = 0;
  std::thread watcher([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      std::vector<platform::test::MessageBoxRecord> boxes = platform::test::MessageBoxes();
      if (!boxes.empty() && boxes.back().answer == 0) {
        HWND b = boxes.back().box;
        HWND button = GetDlgItem(b, IDOK);
        platform::ComposeScreen();
        if (button && GetWindowRect(b, &box) && GetWindowRect(button, &ok)) {
          HDC s = GetDC(NULL);
          inkInText = inkInButton = 0;
          for (int y = box.top; y < ok.top - 4; ++y)
            for (int x = box.left; x < box.right; ++x) inkInText += Dark(GetPixel(s, x, y));
          for (int y = ok.top + 3; y < ok.bottom - 3; ++y)
            for (int x = ok.left + 3; x < ok.right - 3; ++x) inkInButton += Dark(GetPixel(s, x, y));
          corner = GetPixel(s, box.left + 1, box.top + 1);
          frame = GetPixel(s, ok.left, ok.top);
          ReleaseDC(NULL, s);
          if (corner == kFace && inkInText > 20 && inkInButton > 5) {
            seen = true;
            // The finger on the OK button answers the box.
            const int x = (ok.left + ok.right) / 2, y = (ok.top + ok.bottom) / 2;
            platform::test::InjectMouse(platform::test::Mouse::kDown, x, y);
            platform::test::InjectMouse(platform::test::Mouse::kUp, x, y);
            return;
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    platform::test::AnswerMessageBox(IDOK);  // never left hanging (seen stays false)
  });
  const int answer = MessageBoxW(owner, u"Server connection failed", u"Velkaris", MB_OK);
  watcher.join();
  EXPECT_TRUE(seen.load());
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(corner, kFace);
  EXPECT_EQ(frame, RGB(64, 64, 64));
  EXPECT_GT(inkInText, 20);
  EXPECT_GT(inkInButton, 5);
  DestroyWindow(owner);
}

TEST_F(DisplayTest, TheScreenIsSavedAsPngOnRequest) {
  HWND a = Solid(kRed, RECT{0, 0, 400, 240});
  HWND b = Solid(kBlue, RECT{400, 240, 800, 480});
  Pump();
  const std::string path = root_ + "/screen.png";
  ASSERT_TRUE(platform::SaveScreenPng(path));
  uint32_t w = 0, h = 0;
  const std::string raw = PngPixels(ReadFile(path), w, h);
  ASSERT_EQ(w, 800u);
  ASSERT_EQ(h, 480u);
  EXPECT_EQ(PngAt(raw, w, 0, 0), kRed);
  EXPECT_EQ(PngAt(raw, w, 399, 239), kRed);
  EXPECT_EQ(PngAt(raw, w, 400, 239), kBlack);
  EXPECT_EQ(PngAt(raw, w, 799, 479), kBlue);

  // Asked for by another process of the device (here another thread, by this process's id).
  SetWindowLongPtrW(a, GWLP_USERDATA, static_cast<LONG_PTR>(kGreen));
  InvalidateRect(a, NULL, FALSE);
  Pump();
  const std::string asked = root_ + "/asked.png";
  ASSERT_TRUE(platform::RequestScreenshot(static_cast<uint32_t>(::getpid()), asked, 5000));
  const std::string raw2 = PngPixels(ReadFile(asked), w, h);
  EXPECT_EQ(PngAt(raw2, w, 10, 10), kGreen);
  std::string why;
  EXPECT_FALSE(platform::RequestScreenshot(static_cast<uint32_t>(::getpid()), root_ + "/no/such/folder/x.png", 5000,
                                           &why));
  EXPECT_NE(why.find("/no/such/folder/x.png: No such file or directory"), std::string::npos) << why;
  EXPECT_FALSE(platform::RequestScreenshot(static_cast<uint32_t>(::getpid()) + 100000, asked, 100, &why));
  EXPECT_NE(why.find("did not answer in 100 ms"), std::string::npos) << why;
  EXPECT_FALSE(platform::SaveScreenPng(root_ + "/no/such/folder/x.png"));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(DisplayTest, AnUnknownDisplaySettingIsRefusedAtTheFirstPaint) {
  // A fresh process for each case: the backend starts once per process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* name : {"sdl2", "Headless", "none"}) {
    SCOPED_TRACE(name);
    ::setenv("VELK_DISPLAY", name, 1);
    EXPECT_EXIT(
        {
          Solid(kRed, RECT{0, 0, 10, 10});
          Pump();
        },
        ::testing::ExitedWithCode(70), std::string("display setting '") + name + "'.*not known: headless or sdl");
  }
  ::unsetenv("VELK_DISPLAY");
}

}  // namespace
}  // namespace velk::test
