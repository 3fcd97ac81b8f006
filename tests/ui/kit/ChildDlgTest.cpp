// The screen frame with two small screens: a full-screen list with pressed-only buttons and a
// floating window; touches go through the display's input, pixels come from the composed screen.
#include <memory>
#include <string>
#include <vector>

#include "CChildDlg.h"
#include "ScreenPixels.h"
#include "UserMessages.h"
#include "support/DeviceTest.h"

namespace velk::test {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGray = RGB(128, 128, 128);

// A full-screen screen on the history pictures: background slot 0, buttons 11..14 (the last one
// closes the screen).
class CTestListDlg : public CChildDlg {
 public:
  explicit CTestListDlg(int nReadyFlag) : CChildDlg(129, NULL, "CTestListDlg") {
    m_nReadyFlag = nReadyFlag;
    m_bCaptures = 1;
    m_bFrontOnRefresh = 1;
    m_nFirstButton = 11;
    m_nButtonCount = 4;
  }
  std::vector<int> m_taps;
  std::vector<size_t> m_soundsBeforeTap;
  int m_nRefreshes = 0;
  int m_nDestroyNotices = 0;

 protected:
  void DrawScreen(HDC hdc) override {
    DrawPicture(hdc, 0);
    for (int i = 0; i < m_nButtonCount; ++i) DrawButton(hdc, i);
  }
  void OnButtonTap(int nIndex) override {
    m_taps.push_back(nIndex);
    m_soundsBeforeTap.push_back(platform::test::TakePlayedSounds().size());
    if (nIndex == 3) DestroyWindow();
  }
  void OnRefresh(WPARAM, LPARAM) override { ++m_nRefreshes; }
  void OnScreenDestroy() override { ++m_nDestroyNotices; }
};

// A floating window: its size, picture or button slot, ready flag, saved place and defaults.
struct FloatLayout {
  int nFlag, nWidth, nHeight, nPictureSlot, nButtonSlot;
  int CUIData::*pnLeft;
  int CUIData::*pnTop;
  void (CUIData::*pfnSave)(int, int);
  int nGiniX, nGiniY, nOtherX, nOtherY;
};
const FloatLayout kBanner = {17, 527, 40, 272, -1, &CUIData::m_nACLeft, &CUIData::m_nACTop, &CUIData::SetACPos,
                           256, 0, 273, 440};
const FloatLayout kTacho = {18, 167, 40, -1, 273, &CUIData::m_nTBLeft, &CUIData::m_nTBTop, &CUIData::SetTBPos,
                          256, 0, 256, 0};

class CTestFloatDlg : public CChildDlg {
 public:
  explicit CTestFloatDlg(const FloatLayout& layout) : CChildDlg(150, NULL, "CTestFloatDlg"), m_layout(layout) {
    m_nReadyFlag = layout.nFlag;
    m_bFloating = 1;
    m_nFirstButton = layout.nButtonSlot;
    m_nButtonCount = layout.nButtonSlot >= 0 ? 1 : 0;
  }
  std::vector<int> m_taps;
  HFONT m_hFont = NULL;

 protected:
  void CreateFonts() override {
    m_hFont = CreateScreenFont(26);
    CreateScreenFont(30);
  }
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override {
    CPoint pt = ChoosePlace(g_pUIData->*m_layout.pnLeft, g_pUIData->*m_layout.pnTop, m_layout.nGiniX, m_layout.nGiniY,
                            m_layout.nOtherX, m_layout.nOtherY);
    *pnX = pt.x;
    *pnY = pt.y;
    *pnWidth = m_layout.nWidth;
    *pnHeight = m_layout.nHeight;
  }
  void DrawScreen(HDC hdc) override {
    if (m_layout.nPictureSlot >= 0) DrawPicture(hdc, m_layout.nPictureSlot);
    if (m_nButtonCount) DrawButton(hdc, 0);
  }
  void OnButtonTap(int nIndex) override { m_taps.push_back(nIndex); }
  void SavePlace(int nLeft, int nTop) override { (g_pUIData->*m_layout.pfnSave)(nLeft, nTop); }

 private:
  FloatLayout m_layout;
};

class ChildDlgTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::test::UseManualClock(0, 0);
    MakeHostDir("\\ResidentFlash\\Velkaris\\image");
    Picture("hst_main.jpg", kRed, kRed);
    Picture("arrow_up_sel.jpg", kYellow, kYellow);
    Picture("close_sel.jpg", kBlue, kBlue);
    Picture("text_box_03.jpg", kGray, kGray);
    Picture("tacho_nor.jpg", kGreen, kGreen);
    Picture("tacho_sel.jpg", kYellow, kYellow);
    m_hMain = CreateStandInMainWindow();
    g_pUIData = new CUIData();
    g_pUIData->WaitForLoader();
  }
  void TearDown() override {
    m_list.reset();
    m_float.reset();
    DestroyWindow(m_hMain);
    delete g_pUIData;
    g_pUIData = NULL;
    CoUninitialize();
    DeviceTest::TearDown();
  }
  void Picture(const std::string& name, COLORREF left, COLORREF right) {
    WriteHostFile("\\ResidentFlash\\Velkaris\\image\\" + name, SplitBmp(4, 2, left, right));
  }
  // Dispatches what is queued; counts the close notices that reached the main window.
  void Pump() {
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
      if (m.hwnd == m_hMain && m.message == 3036 && m.wParam == 37) ++m_nNotices;
      DispatchMessageW(&m);
    }
  }
  void Touch(platform::test::Mouse kind, int x, int y) {
    platform::test::InjectMouse(kind, x, y);
    Pump();
  }
  void Tap(int x, int y) {
    Touch(platform::test::Mouse::kDown, x, y);
    Touch(platform::test::Mouse::kUp, x, y);
  }
  void Advance(DWORD ms) {
    platform::test::AdvanceClock(ms);
    Pump();
  }
  COLORREF ScreenAt(int x, int y) {
    Pump();
    return ComposedPixel(x, y);
  }
  CTestListDlg& OpenList(int nReadyFlag = 1) {
    m_list = std::make_unique<CTestListDlg>(nReadyFlag);
    EXPECT_TRUE(m_list->Create(129, NULL));
    Pump();
    return *m_list;
  }
  CTestFloatDlg& OpenFloat(const FloatLayout& layout) {
    m_float = std::make_unique<CTestFloatDlg>(layout);
    EXPECT_TRUE(m_float->Create(150, NULL));
    Pump();
    return *m_float;
  }
  CRect WindowRect(CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    return r;
  }

  HWND m_hMain = NULL;
  int m_nNotices = 0;
  std::unique_ptr<CTestListDlg> m_list;
  std::unique_ptr<CTestFloatDlg> m_float;
};

using platform::test::Mouse;

TEST_F(ChildDlgTest, OpensTopmostAndPaintsItsPicturesAndPressedButton) {
  CTestListDlg& d = OpenList();
  EXPECT_TRUE(d.IsWindowVisible());
  EXPECT_EQ(WindowRect(d), CRect(0, 0, 800, 480));
  EXPECT_EQ(ScreenAt(400, 240), kRed);
  EXPECT_EQ(ScreenAt(40, 150), kRed);  // pressed-only button: nothing drawn while up
  Touch(Mouse::kDown, 40, 150);
  EXPECT_EQ(d.GetPressedIndex(), 1);
  EXPECT_EQ(ScreenAt(40, 150), kYellow);
  EXPECT_EQ(ScreenAt(40, 60), kRed);
}

TEST_F(ChildDlgTest, SlidingOffAndBackThenLiftingDoesNothing) {
  CTestListDlg& d = OpenList();
  Touch(Mouse::kDown, 40, 150);
  Touch(Mouse::kMove, 200, 150);
  EXPECT_EQ(d.GetPressedIndex(), -1);
  EXPECT_EQ(ScreenAt(40, 150), kRed);
  EXPECT_EQ(GetCapture(), nullptr);
  Touch(Mouse::kMove, 40, 150);
  EXPECT_EQ(d.GetPressedIndex(), -1);
  Touch(Mouse::kUp, 40, 150);
  EXPECT_TRUE(d.m_taps.empty());
}

TEST_F(ChildDlgTest, PressOutsideAndReleaseOnAButtonDoesNothing) {
  CTestListDlg& d = OpenList();
  Touch(Mouse::kDown, 300, 300);
  EXPECT_EQ(d.GetPressedIndex(), -1);
  Touch(Mouse::kUp, 40, 150);
  EXPECT_TRUE(d.m_taps.empty());
  EXPECT_EQ(d.GetPressedIndex(), -1);
}

TEST_F(ChildDlgTest, TapClicksBeforeItsActionAndAClosingActionSendsTheNoticeQueued) {
  CTestListDlg& d = OpenList();
  platform::test::TakePlayedSounds();
  Tap(40, 150);
  ASSERT_EQ(d.m_taps, std::vector<int>{1});
  EXPECT_EQ(d.m_soundsBeforeTap, std::vector<size_t>{1});
  EXPECT_EQ(d.GetPressedIndex(), -1);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(m_nNotices, 0);

  Touch(Mouse::kDown, 40, 30);  // close
  platform::test::InjectMouse(Mouse::kUp, 40, 30);
  const HWND hScreen = d.m_hWnd;
  MSG m;
  while (PeekMessageW(&m, hScreen, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_EQ(d.m_hWnd, nullptr);
  EXPECT_EQ(d.m_taps, (std::vector<int>{1, 3}));
  EXPECT_EQ(d.m_nDestroyNotices, 1);
  EXPECT_EQ(m_nNotices, 0);  // queued, not delivered inside the destruction
  Pump();
  EXPECT_EQ(m_nNotices, 1);
}

TEST_F(ChildDlgTest, RefreshAdoptsAndRepaintsAndCloseDestroys) {
  CTestListDlg& d = OpenList();
  Pump();
  EXPECT_EQ(d.SendMessage(3026, 0, 0), 0);
  EXPECT_EQ(d.m_nRefreshes, 1);
  RECT rc;
  EXPECT_TRUE(GetUpdateRect(d.m_hWnd, &rc, FALSE));
  EXPECT_EQ(d.SendMessage(WM_ERASEBKGND, 0, 0), 1);

  // Front on refresh only where the screen says so.
  CTestFloatDlg& f = OpenFloat(kBanner);
  auto topmost = [] { return platform::TopLevelWindows(true).front().hwnd; };
  ASSERT_EQ(topmost(), f.m_hWnd);
  d.SendMessage(3026, 0, 0);
  EXPECT_EQ(topmost(), d.m_hWnd);
  EXPECT_TRUE(platform::TopLevelWindows(true).front().topmost);
  f.SendMessage(3026, 0, 0);
  EXPECT_EQ(topmost(), d.m_hWnd);
  f.DestroyWindow();
  Pump();
  m_nNotices = 0;

  EXPECT_EQ(d.SendMessage(3025, 0, 0), 1);
  EXPECT_EQ(d.m_hWnd, nullptr);
  EXPECT_EQ(d.m_nDestroyNotices, 1);
  Pump();
  EXPECT_EQ(m_nNotices, 1);
}

TEST_F(ChildDlgTest, PictureWaitIsBoundedToTenSecondsAndDrawsNothingUnready) {
  DWORD start = GetTickCount();
  CTestListDlg& ready = OpenList(1);
  EXPECT_EQ(GetTickCount() - start, 0u);
  ready.DestroyWindow();

  start = GetTickCount();
  CTestListDlg& never = OpenList(14);  // a flag no loader group raises
  EXPECT_EQ(GetTickCount() - start, 10000u);
  EXPECT_TRUE(never.IsWindowVisible());
  EXPECT_NE(ScreenAt(400, 240), kRed);  // slot 0 is loaded, but not for this screen's flag
  Touch(Mouse::kDown, 40, 150);
  EXPECT_EQ(never.GetPressedIndex(), -1);
}

TEST_F(ChildDlgTest, LongPressTurnsBlueAndDragMovesSavesAndFiresNoTap) {
  CTestFloatDlg& d = OpenFloat(kBanner);
  EXPECT_EQ(WindowRect(d), CRect(273, 440, 800, 480));
  EXPECT_EQ(ScreenAt(300, 460), kGray);
  Touch(Mouse::kDown, 373, 450);
  Advance(999);
  EXPECT_EQ(d.IsDragMode(), 0);
  Advance(1);
  EXPECT_EQ(d.IsDragMode(), 1);
  EXPECT_EQ(ScreenAt(373, 450), kBlue);
  // Finger at the window's centre for a place of (10, 300).
  Touch(Mouse::kMove, 273, 320);
  EXPECT_EQ(WindowRect(d).TopLeft(), CPoint(273, 440));  // moves only on the 100-ms step
  Advance(100);
  EXPECT_EQ(WindowRect(d).TopLeft(), CPoint(10, 300));
  Touch(Mouse::kUp, 273, 320);
  EXPECT_EQ(d.IsDragMode(), 0);
  EXPECT_TRUE(d.m_taps.empty());
  EXPECT_EQ(WindowRect(d), CRect(10, 300, 537, 340));
  EXPECT_EQ(ScreenAt(20, 310), kGray);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(m_nNotices, 1);
  const std::string ini = ReadHostFile("\\ResidentFlash\\Velkaris\\UIConfig.ini");
  EXPECT_NE(ini.find("[AroundCallDlg]\r\nLeft=10\r\nTop=300\r\n"), std::string::npos) << Hex(ini);

  // Reopened, with or without GiNi, at the saved place.
  d.DestroyWindow();
  MakeHostDir("\\SDMMC\\SpeedNavi_GiNi\\Bin");
  EXPECT_EQ(WindowRect(OpenFloat(kBanner)).TopLeft(), CPoint(10, 300));
}

TEST_F(ChildDlgTest, FontsFollowTheRuleAndDestructionFreesEverything) {
  const size_t before = platform::test::GdiObjectCount();
  CTestFloatDlg& d = OpenFloat(kBanner);
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(d.m_hFont, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
  EXPECT_EQ(lf.lfHeight, 26);
  EXPECT_EQ(lf.lfWidth, 0);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic + lf.lfUnderline + lf.lfStrikeOut, 0);
  EXPECT_EQ(lf.lfCharSet, 1);
  EXPECT_EQ(lf.lfQuality, 4);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"나눔고딕");
  EXPECT_GT(platform::test::GdiObjectCount(), before);
  d.DestroyWindow();
  EXPECT_EQ(platform::test::GdiObjectCount(), before);
  Pump();
  EXPECT_EQ(m_nNotices, 1);
}

TEST_F(ChildDlgTest, DefaultPlacesFollowGiniUnlessAPlaceIsSaved) {
  struct Case {
    const char* name;
    bool gini;
    int savedLeft, savedTop;
    int x, y;
  } cases[] = {
      {"no GiNi: bottom", false, -1, -1, 273, 440},
      {"GiNi: top", true, -1, -1, 256, 0},
      {"one value unsaved", true, 10, -1, 256, 0},
      {"saved wins", true, 10, 300, 10, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.gini) MakeHostDir("\\SDMMC\\GNX\\Bin");
    g_pUIData->m_nACLeft = c.savedLeft;
    g_pUIData->m_nACTop = c.savedTop;
    EXPECT_EQ(WindowRect(OpenFloat(kBanner)).TopLeft(), CPoint(c.x, c.y));
    m_float->DestroyWindow();
  }
}

TEST_F(ChildDlgTest, DragClampsToTheScreen) {
  struct Case {
    const char* name;
    int fingerX, fingerY;
    int x, y;
  } cases[] = {
      {"past the right and bottom edges", 799, 479, 633, 440},
      {"past the left and top edges", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestFloatDlg& d = OpenFloat(kTacho);
    ASSERT_EQ(WindowRect(d).TopLeft(), CPoint(256, 0));
    Touch(Mouse::kDown, 300, 20);
    Advance(1000);
    ASSERT_EQ(d.IsDragMode(), 1);
    Touch(Mouse::kMove, c.fingerX, c.fingerY);
    Advance(100);
    EXPECT_EQ(WindowRect(d).TopLeft(), CPoint(c.x, c.y));
    Touch(Mouse::kUp, c.fingerX, c.fingerY);
    EXPECT_EQ(g_pUIData->m_nTBLeft, c.x);
    EXPECT_EQ(g_pUIData->m_nTBTop, c.y);
    EXPECT_TRUE(d.m_taps.empty());
    d.DestroyWindow();
    g_pUIData->m_nTBLeft = g_pUIData->m_nTBTop = -1;
  }
}

TEST_F(ChildDlgTest, ShortPressIsATapAndLeavingCancelsTheDrag) {
  CTestFloatDlg& d = OpenFloat(kTacho);
  EXPECT_EQ(ScreenAt(300, 20), kGreen);
  Touch(Mouse::kDown, 300, 20);
  EXPECT_EQ(ScreenAt(300, 20), kYellow);
  Advance(500);
  Touch(Mouse::kUp, 300, 20);
  EXPECT_EQ(d.m_taps, std::vector<int>{0});
  Advance(1000);
  EXPECT_EQ(d.IsDragMode(), 0);
  EXPECT_EQ(WindowRect(d).TopLeft(), CPoint(256, 0));

  Touch(Mouse::kDown, 300, 20);
  Touch(Mouse::kMove, 300, 200);  // off the window (captured)
  Advance(1000);
  EXPECT_EQ(d.IsDragMode(), 0);
  Touch(Mouse::kUp, 300, 200);
  EXPECT_EQ(d.m_taps, std::vector<int>{0});
  EXPECT_EQ(g_pUIData->m_nTBLeft, -1);
  EXPECT_EQ(m_nNotices, 0);
}

}  // namespace
}  // namespace velk::test
