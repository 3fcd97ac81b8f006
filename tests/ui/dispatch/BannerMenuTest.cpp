// The nearby-call banner and the call menu under a stand-in main window: the banner's display
// time, hiding without destruction, the pause under the finger, its drag and saved place; the
// menu's buttons by their rectangles, its five-second close and its missing pictures.
#include <memory>
#include <string>
#include <vector>

#include "CAroundCallDlg.h"
#include "CCallMenuDlg.h"
#include "DispatchTestSupport.h"
#include "UserMessages.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

// InkIn counts pixels of this colour. The tests use white ink as the sign that the banner's text
// is drawn.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kDragBlue = 0x0000FF;
const char16_t kClick[] = u"\\ResidentFlash\\Velkaris\\sound\\call_55.wav";

class BannerMenuTest : public DispatchScreenTest {
 protected:
  std::unique_ptr<CAroundCallDlg> m_banner;
  std::unique_ptr<CCallMenuDlg> m_menu;
};

TEST_F(BannerMenuTest, BannerShowsItsTextThenHidesWithoutGoing) {
  CAroundCallDlg& b = Open(m_banner, 150, CString(u"주변 콜 3건: 시청역 1.2km"), 5);
  // The banner is 527 by 40 pixels, in the bottom right corner of the 800 by 480 screen.
  ASSERT_EQ(WindowRect(b), CRect(273, 440, 800, 480));
  EXPECT_TRUE(ColourAt(276, 470, kPanel));
  EXPECT_GT(InkIn({283, 440, 800, 480}, kWhite), 100);
  EXPECT_EQ(InkIn({273, 440, 282, 480}, kWhite), 0) << "the text starts 10 pixels in";
  SavePng("aroundcall");
  Run(4900);
  EXPECT_TRUE(b.IsWindowVisible());
  EXPECT_TRUE(m_parent->Take(true).empty());
  Run(100);
  EXPECT_FALSE(b.IsWindowVisible());
  EXPECT_NE(b.m_hWnd, nullptr);
  EXPECT_EQ(m_parent->Take(true), std::vector<Received>{Posted(3036, 37, 0)});
  // The parent's map colour is back where the banner was.
  EXPECT_TRUE(ColourAt(300, 460, kMap));

  // New text and time alone do not bring a hidden banner back. UM_REFRESH shows it and starts the
  // new 3 seconds.
  b.SetAroundCallText(u"주변 콜 1건", 3);
  EXPECT_FALSE(b.IsWindowVisible());
  b.SendMessage(UM_REFRESH, 0, 0);
  EXPECT_TRUE(b.IsWindowVisible());
  Run(2900);
  EXPECT_TRUE(b.IsWindowVisible());
  Run(100);
  EXPECT_FALSE(b.IsWindowVisible());
  EXPECT_EQ(b.SendMessage(UM_CLOSE, 0, 0), 1);
  EXPECT_EQ(b.m_hWnd, nullptr);
}

TEST_F(BannerMenuTest, DisplayTimeOfZeroOrLessIsOneSecond) {
  for (int seconds : {0, -5}) {
    CAroundCallDlg& b = Open(m_banner, 150, CString(u"주변 콜"), seconds);
    Run(900);
    EXPECT_TRUE(b.IsWindowVisible()) << seconds;
    Run(100);
    EXPECT_FALSE(b.IsWindowVisible()) << seconds;
    // The banner has hidden itself but its window still exists, so it is destroyed before the next
    // round opens another.
    b.DestroyWindow();
  }
}

TEST_F(BannerMenuTest, FingerDownPausesTheDisplayTimeAndLiftingRestartsItWhole) {
  CAroundCallDlg& b = Open(m_banner, 150, CString(u"주변 콜 2건"), 5);
  // One second of the five is left when the finger goes down. The 2 seconds held would use that up
  // if the time kept running, and after lifting a mere resume would hide the banner within 1
  // second instead of 5.
  Run(4000);
  Touch(Mouse::kDown, 400, 460);
  Touch(Mouse::kMove, 400, 300);  // off the banner: no drag
  Run(2000);
  EXPECT_TRUE(b.IsWindowVisible());
  Touch(Mouse::kUp, 400, 300);
  EXPECT_EQ(WindowRect(b).TopLeft(), CPoint(273, 440));
  Run(4900);
  EXPECT_TRUE(b.IsWindowVisible());
  Run(100);
  EXPECT_FALSE(b.IsWindowVisible());
  // No drag took place, so no place was stored and the left position keeps its -1.
  EXPECT_EQ(g_pUIData->m_nACLeft, -1);
}

TEST_F(BannerMenuTest, BannerDragsBlueStopsAtTheEdgeAndOpensThereNextTime) {
  CAroundCallDlg& b = Open(m_banner, 150, CString(u"주변 콜 2건"), 5);
  Touch(Mouse::kDown, 400, 460);
  // Holding still for this second turns the press into a drag, where the earlier test moved off at
  // once and got none.
  Run(1000);
  EXPECT_TRUE(ColourAt(500, 460, kDragBlue));
  EXPECT_EQ(InkIn({283, 440, 800, 480}, kWhite), 0) << "a plain blue strip without text";
  SavePng("aroundcall_dragged");
  // The finger moves by +399 and -440. The left edge would go from 273 to 672, but it stops at
  // 273, because 800 - 527 is the furthest right at which the whole banner still fits.
  Touch(Mouse::kMove, 799, 20);
  Run(100);
  EXPECT_EQ(WindowRect(b).TopLeft(), CPoint(273, 0));
  Touch(Mouse::kUp, 799, 20);
  EXPECT_NE(ReadHostFile("\\ResidentFlash\\Velkaris\\UIConfig.ini").find("[AroundCallDlg]\r\nLeft=273\r\nTop=0\r\n"),
            std::string::npos);
  // Dropping the banner posts the same message as hiding it does, although it stays visible.
  EXPECT_EQ(m_parent->Take(true), std::vector<Received>{Posted(3036, 37, 0)});
  Run(4900);
  EXPECT_TRUE(b.IsWindowVisible()) << "the full display time again after the drag";
  b.DestroyWindow();
  // The saved place still decides where the banner opens when this folder exists.
  MakeHostDir("\\SDMMC\\SpeedNavi_GiNi\\Bin");
  EXPECT_EQ(WindowRect(Open(m_banner, 150, CString(u"x"), 5)).TopLeft(), CPoint(273, 0));
}

TEST_F(BannerMenuTest, BannerDefaultsAndClampedSavedPlace) {
  // With this folder and no saved place the banner opens at 256,0 instead of 273,440.
  MakeHostDir("\\SDMMC\\GNX\\Bin");
  EXPECT_EQ(WindowRect(Open(m_banner, 150, CString(u"x"), 5)).TopLeft(), CPoint(256, 0));
  m_banner->DestroyWindow();
  // 600,470 would put most of the banner off the screen. It is brought back to 800 - 527 = 273 and
  // 480 - 40 = 440.
  WriteHostFile("\\ResidentFlash\\Velkaris\\UIConfig.ini", "[AroundCallDlg]\r\nLeft=600\r\nTop=470\r\n");
  g_pUIData->LoadUIConfig();
  EXPECT_EQ(WindowRect(Open(m_banner, 150, CString(u"x"), 5)).TopLeft(), CPoint(273, 440));
}

TEST_F(BannerMenuTest, MenuButtonsPostTheirMessageAfterTheClickAndClose) {
  // Indexed like ButtonRect: entry i is the message button i posts.
  const UINT messages[] = {2231, 2226, 2225, 2230};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    CCallMenuDlg& m = Open(m_menu, 147);
    ASSERT_EQ(WindowRect(m), CRect(205, 0, 493, 64));
    if (i == 0) {
      // No pictures for the menu in the image set: nothing is painted, not even a stale frame.
      EXPECT_FALSE(ColourAt(300, 30, kButton));
      EXPECT_FALSE(ColourAt(300, 30, kPressed));
      SavePng("callmenu");
    }
    // The rectangle is relative to the menu, which is 288 by 64 pixels. Its left edge at 205 has
    // to be added to get a screen x; its top is 0, so y needs nothing.
    const RECT rc = CCallMenuDlg::ButtonRect(i);
    ASSERT_GE(rc.left, 0);
    ASSERT_LE(rc.right, 288);
    ASSERT_LE(rc.bottom, 64);
    const int x = 205 + (rc.left + rc.right) / 2, y = (rc.top + rc.bottom) / 2;
    // The parent's sound list carries on from one button to the next, so the test looks for one
    // more entry, not for a total.
    const size_t soundsBefore = m_parent->Sounds().size();
    Tap(x, y);
    EXPECT_EQ(m.m_hWnd, nullptr);
    const auto got = m_parent->Take();
    ASSERT_EQ(got, std::vector<Received>{Posted(messages[i], 0, 0)});
    EXPECT_EQ(m_parent->Sounds().size(), soundsBefore + 1);
    EXPECT_EQ(m_parent->Sounds().back().path, kClick);
  }
}

TEST_F(BannerMenuTest, MenuClosesAfterFiveSecondsAndASlidOffPressSendsNothing) {
  CCallMenuDlg& m = Open(m_menu, 147);
  const RECT first = CCallMenuDlg::ButtonRect(0);
  const int x = 205 + (first.left + first.right) / 2;
  Touch(Mouse::kDown, x, 30);
  // y 200 is below the menu, which ends at 64. The release there neither answers nor closes it.
  Touch(Mouse::kMove, x, 200);
  Touch(Mouse::kUp, x, 200);
  EXPECT_NE(m.m_hWnd, nullptr);
  EXPECT_TRUE(m_parent->Take().empty());
  Touch(Mouse::kDown, x, 30);  // held past the time: lost with the window
  // Unlike the banner, the menu does not pause under a finger: it closes at 5 seconds with the
  // button still held, and the later release posts no button message.
  Run(4900);
  EXPECT_NE(m.m_hWnd, nullptr);
  Run(100);
  EXPECT_EQ(m.m_hWnd, nullptr);
  Touch(Mouse::kUp, x, 30);
  EXPECT_EQ(m_parent->Take(true), std::vector<Received>{Posted(3036, 37, 0)});
}

}  // namespace
}  // namespace velk::test
