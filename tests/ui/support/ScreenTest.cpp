/*
 * Sets up a device screen for tests, drives it and measures what it shows. SetUp puts pictures,
 * sounds and the font into the device's folders and holds the clock; touches and clock steps then
 * pump this thread's messages so that the windows react. Screen() copies the composed 800 x 480
 * picture into a Shot, and the mismatch functions compare it with a reference they draw
 * themselves, in thousandths. The two fixtures at the end add a main window, started after the
 * base SetUp and stopped before the base TearDown.
 */
#include "ScreenTest.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ImageSet.h"
#include "ScreenPixels.h"
#include "SoundSet.h"

namespace velk::test {
namespace {

const char kFontHost[] = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";

// A COLORREF keeps red in its low byte, the result keeps it in the high one: 0x059EFF becomes
// 0xFF9E05.
uint32_t Rgb(COLORREF c) {
  return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

// The sum of the channel differences within `tolerance`: the few steps a glyph's nearly covered
// edge pixel takes from what lies under it (12), or a JPEG's noise (24).
bool Near(COLORREF a, COLORREF b, int tolerance = 12) {
  return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
             std::abs(GetBValue(a) - GetBValue(b)) <=
         tolerance;
}

// Found by family name, so SetUp must have added the font first. The caller deletes the handle.
HFONT ScreenFont(int height) {
  return CreateFontW(height, 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"나눔고딕");
}

// The navigation map the screens open over: a plain dark screen under every topmost window.
LRESULT CALLBACK MapProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // BeginPaint marks the window as drawn; without it the WM_PAINT would keep coming back and Pump
  // would not end.
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    HBRUSH brush = CreateSolidBrush(RGB(24, 24, 24));
    RECT rc{0, 0, 800, 480};
    FillRect(hdc, &rc, brush);
    DeleteObject(brush);
    EndPaint(hWnd, &ps);
    return 0;
  }
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

}  // namespace

// The largest difference of one channel, where Near adds all three up: 0x102030 and 0x142830 are 8
// apart here and 12 there.
int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s : {16, 8, 0})
    d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)));
  return d;
}

void ScreenTest::SetUp() {
  DeviceTest::SetUp();
  UseManualClockAtUtc(2024, 5, 1, 3, m_setup.startTick);  // 12:00 in Korea
  // The parent's thread and the screen's wait on each other: only the test moves the clock.
  platform::test::SetClockAutoJump(false);
  MakeHostDir("\\ResidentFlash\\Velkaris\\image");
  MakeHostDir("\\ResidentFlash\\Velkaris\\sound");
  ASSERT_GT(velk::imageset::WriteImageSet(HostPath("\\ResidentFlash\\Velkaris\\image")), 0);
  ASSERT_GT(velk::soundset::WriteSoundSet(HostPath("\\ResidentFlash\\Velkaris\\sound")), 0);
  std::ifstream font(kFontHost, std::ios::binary);
  ASSERT_TRUE(font) << "fonts-nanum is not installed";
  WriteHostFile("\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf",
                std::string((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>()));
  ASSERT_GT(AddFontResourceW(u"\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf"), 0);
  if (m_setup.loadsImages) LoadImages();
  if (m_setup.showsMap) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MapProc;
    wc.lpszClassName = kMapClass;
    RegisterClassW(&wc);
    m_hMap = CreateWindowExW(0, kMapClass, u"Map", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL, NULL, NULL);
  }
}

void ScreenTest::TearDown() {
  // Cleared as well as deleted, or LoadImages would take the old pointer for loaded pictures in
  // the next test.
  delete g_pUIData;
  g_pUIData = NULL;
  CoUninitialize();
  DeviceTest::TearDown();
}

void ScreenTest::DestroyLeftovers(HWND hParent) {
  // The screens of a test are gone with its fixture's members; what is left are windows the
  // test let stand, destroyed here before their parent goes.
  for (const auto& w : platform::TopLevelWindows(true))
    if (w.hwnd != hParent && w.hwnd != m_hMap) DestroyWindow(w.hwnd);
  if (m_hMap != NULL) DestroyWindow(m_hMap);
  m_hMap = NULL;
  Pump();
}

void ScreenTest::Pump() {
  MSG m;
  while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

bool ScreenTest::PumpUntil(const std::function<bool()>& pred) {
  // Up to 200 rounds: handle what is queued, ask, then let the other threads run until they block.
  // The clock is not moved, so a wait for a timer needs Advance instead.
  for (int i = 0; i < 200; ++i) {
    Pump();
    if (pred()) return true;
    platform::test::WaitForOtherThreadsBlocked(2000);
  }
  Pump();
  return pred();
}

void ScreenTest::Advance(DWORD ms) {
  // Small steps let a timer's message be handled before the next falls due; WM_TIMER messages do
  // not pile up, so one jump of 5000 ms could lose ticks. 250 ms is walked as 100, 100 and 50, and
  // 0 does nothing.
  for (DWORD done = 0; done < ms;) {
    const DWORD step = std::min<DWORD>(100, ms - done);
    platform::test::AdvanceClock(step);
    Pump();
    done += step;
  }
}

void ScreenTest::Run(DWORD ms) {
  // Work already queued may start timers, and those should count from now and not from after the
  // first step.
  Pump();
  Advance(ms);
}

void ScreenTest::Touch(platform::test::Mouse kind, int x, int y) {
  platform::test::InjectMouse(kind, x, y);
  Pump();
}

void ScreenTest::Tap(int x, int y) { Press(x, y, x, y); }

void ScreenTest::Press(int xDown, int yDown, int xUp, int yUp) {
  Touch(platform::test::Mouse::kDown, xDown, yDown);
  Touch(platform::test::Mouse::kUp, xUp, yUp);
}

void ScreenTest::LoadImages() {
  if (g_pUIData != NULL) return;
  g_pUIData = new CUIData();
  g_pUIData->WaitForLoader();
}

void ScreenTest::Paint(const std::string& file, uint32_t colour) {
  const COLORREF c = RGB((colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff);
  WriteHostFile("\\ResidentFlash\\Velkaris\\image\\" + file, SplitBmp(4, 4, c, c));
}

uint32_t ScreenTest::ScreenAt(int x, int y) {
  Pump();
  return Rgb(ComposedPixel(x, y));
}

// Composed once for the whole box, whose right and bottom edges are left out. tolerance limits the
// largest channel difference, not the sum the Shot version uses.
int ScreenTest::CountNear(const Box& b, uint32_t colour, int tolerance) {
  Pump();
  platform::ComposeScreen();
  HDC hdc = GetDC(NULL);
  int n = 0;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x)
      if (Distance(Rgb(GetPixel(hdc, x, y)), colour) <= tolerance) ++n;
  ReleaseDC(NULL, hdc);
  return n;
}

CRect ScreenTest::WindowRect(const CWnd& w) {
  CRect r;
  w.GetWindowRect(&r);
  return r;
}

bool ScreenTest::IsFront(const CWnd& w) {
  for (const auto& t : platform::TopLevelWindows(true))
    if (t.visible) return t.hwnd == w.GetSafeHwnd();
  return false;
}

ScreenTest::Shot ScreenTest::Screen() {
  Pump();
  platform::ComposeScreen();
  Shot shot;
  shot.px.resize(800 * 480);
  HDC hdc = GetDC(NULL);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) shot.px[static_cast<size_t>(y) * 800 + x] = GetPixel(hdc, x, y);
  ReleaseDC(NULL, hdc);
  return shot;
}

int ScreenTest::ImageMismatch(const Shot& shot, const char16_t* file, RECT rc, RECT area) {
  CString path;
  path.Format(u"%s\\%s", u"\\ResidentFlash\\Velkaris\\image", file);
  return ImageMismatchAt(shot, path.GetString(), rc, area);
}

int ScreenTest::ImageMismatchAt(const Shot& shot, const char16_t* devicePath, RECT rc, RECT area) {
  // An empty area means the whole of rc. Otherwise area must lie inside rc, as the canvas holds
  // just that part and is read at x - rc.left, y - rc.top.
  if (area.right <= area.left) area = rc;
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  KitCanvas canvas(w, h, RGB(0, 0, 0));
  IImagingFactory* factory = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  if (!factory) return 1000;
  IImage* image = nullptr;
  EXPECT_EQ(factory->CreateImageFromFile(devicePath, &image), S_OK);
  if (image) {
    RECT dst{0, 0, w, h};
    image->Draw(canvas.dc(), &dst, NULL);
    image->Release();
  }
  factory->Release();
  long bad = 0, all = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      ++all;
      if (!Near(shot.At(x, y), canvas.At(x - rc.left, y - rc.top), 24)) ++bad;
    }
  // In thousandths of the pixels compared, rounded down: 3 bad of 700 give 4. An area without
  // pixels counts as a complete mismatch.
  return all == 0 ? 1000 : static_cast<int>(bad * 1000 / all);
}

int ScreenTest::InkMismatch(const Shot& shot, const std::vector<TextLine>& lines, int fontHeight, COLORREF colour,
                            UINT format, RECT area, COLORREF under) {
  // The reference covers the whole screen so the lines keep their screen positions, and starts in
  // the colour under the text because smoothed edges blend with it.
  KitCanvas canvas(800, 480, under);
  HFONT font = ScreenFont(fontHeight);
  HGDIOBJ old = SelectObject(canvas.dc(), font);
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), colour);
  for (const TextLine& line : lines) {
    RECT r = line.rc;
    DrawTextW(canvas.dc(), line.text.c_str(), -1, &r, format);
  }
  SelectObject(canvas.dc(), old);
  DeleteObject(font);
  int bad = 0, ink = 0;
  for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, 480); ++y)
    for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, 800); ++x) {
      const bool want = Near(canvas.At(x, y), colour);
      const bool got = Near(shot.At(x, y), colour);
      ink += want;
      bad += want != got;
    }
  // Relative to the reference's ink: 20 wrong pixels against 500 give 40. Missing and extra ink
  // both count, so the result can pass 1000; -1 means that the reference drew no ink in the area.
  return ink == 0 ? -1 : static_cast<int>(static_cast<long>(bad) * 1000 / ink);
}

std::vector<ScreenTest::TextLine> ScreenTest::WrapLines(const std::u16string& text, int fontHeight, int x, int y,
                                                        int width, int lineHeight, int rows) {
  KitCanvas canvas(8, 8);
  HFONT font = ScreenFont(fontHeight);
  HGDIOBJ old = SelectObject(canvas.dc(), font);
  std::vector<TextLine> lines;
  size_t pos = 0;
  while (pos < text.size() && static_cast<int>(lines.size()) < rows) {
    // A line takes at least one character, so the loop moves on even when that one is wider than
    // width. Lines break between characters, not at words, and what is left after the given rows
    // is dropped.
    size_t n = 1;
    while (pos + n < text.size()) {
      SIZE size{};
      GetTextExtentPoint32W(canvas.dc(), text.c_str() + pos, static_cast<int>(n + 1), &size);
      if (size.cx > width) break;
      ++n;
    }
    const int top = y + static_cast<int>(lines.size()) * lineHeight;
    lines.push_back({text.substr(pos, n), RECT{x, top, x + width, top + lineHeight}});
    pos += n;
  }
  SelectObject(canvas.dc(), old);
  DeleteObject(font);
  return lines;
}

int ScreenTest::CountColour(const Shot& shot, COLORREF colour, RECT rc) {
  int n = 0;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) n += shot.At(x, y) == colour;
  return n;
}

int ScreenTest::CountNear(const Shot& shot, COLORREF colour, RECT rc) {
  int n = 0;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) n += Near(shot.At(x, y), colour);
  return n;
}

void ScreenTest::SaveScreen(const std::string& sub, const std::string& name) {
  Pump();
  const char* env = std::getenv("TEST_OUTPUT_DIR");
  std::error_code ec;
  const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", ec);
  // A set and non-empty TEST_OUTPUT_DIR wins and sub is then not used; otherwise the pictures go
  // to sub beside the test binary.
  const std::string dir = env && *env ? std::string(env) : (binary.parent_path() / sub).string();
  std::filesystem::create_directories(dir, ec);
  EXPECT_TRUE(platform::SaveScreenPng(dir + "/" + name + ".png")) << dir << "/" << name;
}

void StandInScreenTest::SetUp() {
  ScreenTest::SetUp();
  // A failed ASSERT in the base leaves just the base's SetUp, so this one has to ask before it
  // goes on.
  if (HasFatalFailure()) return;
  m_parent = std::make_unique<StandInParent>(m_options);
  Pump();
  platform::test::TakePlayedSounds();
}

void StandInScreenTest::StopParent() {
  // The leftovers go while the parent still stands. After a failed SetUp or an earlier StopParent
  // there is no parent, and NULL is passed.
  DestroyLeftovers(m_parent ? m_parent->Hwnd() : NULL);
  m_parent.reset();
}

void StandInScreenTest::TearDown() {
  StopParent();
  ScreenTest::TearDown();
}

void RecordingScreenTest::SetUp() {
  ScreenTest::SetUp();
  if (HasFatalFailure()) return;
  m_parent.Start();
  m_parentWnd = std::make_unique<CWnd>(m_parent.Hwnd());
  platform::test::TakePlayedSounds();
}

void RecordingScreenTest::TearDown() {
  // Messages still queued are handled while the parent can take them.
  Pump();
  m_parent.Stop();
  m_parentWnd.reset();
  ScreenTest::TearDown();
}

}  // namespace velk::test
