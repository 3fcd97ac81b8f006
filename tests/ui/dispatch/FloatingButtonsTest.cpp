// The call-info button, the manual take-on button and the status icon under a stand-in main
// window: pictures and pressed looks on the composed screen, what a tap sends and how, the
// icon's state pictures, its drag and its saved place.
#include <memory>
#include <string>
#include <vector>

#include "CCallInfoViewDlg.h"
#include "CIconTakeOnOffDlg.h"
#include "CManualTakeOnCallDlg.h"
#include "DispatchTestSupport.h"
#include "UserMessages.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

constexpr uint32_t kDragBlue = 0x0000FF;
const char16_t kClick[] = u"\\ResidentFlash\\Velkaris\\sound\\call_55.wav";

// Each slot owns the screen object, not just its window: the object stays readable after its
// window is destroyed, and a second Open on the same slot replaces it.
class FloatingButtonsTest : public DispatchScreenTest {
 protected:
  std::unique_ptr<CCallInfoViewDlg> m_info;
  std::unique_ptr<CManualTakeOnCallDlg> m_takeOn;
  std::unique_ptr<CIconTakeOnOffDlg> m_icon;
};

TEST_F(FloatingButtonsTest, ButtonsShowTheirPicturesAndSendTheirCommandAfterTheClick) {
  struct Case {
    const char* name;
    Received expected;
  } cases[] = {{"callinfo", Sent(3036, 2, 10)}, {"manual_takeon", Posted(3036, 24, 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected message also picks the screen: wParam 2 is the call-info button, which sends,
    // while 24 is the take-on button, which posts.
    const bool info = c.expected.wParam == 2;
    CChildDlg& b = info ? static_cast<CChildDlg&>(Open(m_info, 141)) : Open(m_takeOn, 146);
    // Both buttons are 167 x 40 and the colour probes depend on this place: (279, 446) and (434,
    // 474) lie 6 pixels inside opposite corners, (444, 460) 4 pixels past the right edge.
    ASSERT_EQ(WindowRect(b), CRect(273, 440, 440, 480));
    EXPECT_TRUE(ColourAt(279, 446, kButton));
    EXPECT_TRUE(ColourAt(434, 474, kButton));
    EXPECT_TRUE(ColourAt(444, 460, kMap)) << "nothing right of the button";
    SavePng(std::string(c.name));
    Touch(Mouse::kDown, 356, 460);
    EXPECT_TRUE(ColourAt(279, 446, kPressed));
    SavePng(std::string(c.name) + "_pressed");
    // Counted while the finger is still down, so the one extra sound below must come from the
    // release.
    const size_t soundsBefore = m_parent->Sounds().size();
    Touch(Mouse::kUp, 356, 460);
    const auto got = m_parent->Take();
    ASSERT_EQ(got, std::vector<Received>{c.expected});
    const auto sounds = m_parent->Sounds();
    ASSERT_EQ(sounds.size(), soundsBefore + 1);
    EXPECT_EQ(sounds.back().path, kClick);
    EXPECT_EQ(got[0].soundsBefore, soundsBefore + 1) << "the click comes first";
    EXPECT_TRUE(ColourAt(279, 446, kButton));
    EXPECT_EQ(GetCapture(), nullptr);
    // A press that slides out of the window and is lifted outside sends nothing.
    Touch(Mouse::kDown, 356, 460);
    // y = 400 is 40 pixels above the window. Leaving it has to give up the capture, or the release
    // outside would still reach the button.
    Touch(Mouse::kMove, 356, 400);
    EXPECT_EQ(GetCapture(), nullptr);
    Touch(Mouse::kUp, 356, 400);
    EXPECT_TRUE(m_parent->Take().empty());
    // Both cases use the same rectangle, so the first window has to go before the second is
    // probed.
    b.DestroyWindow();
  }
}

TEST_F(FloatingButtonsTest, TitlesPlacesAndRefreshFront) {
  // With this folder present the buttons open at (256, 0) instead of (273, 440); their size stays
  // 167 x 40.
  MakeHostDir("\\SDMMC\\GNX\\Bin");
  CCallInfoViewDlg& info = Open(m_info, 141);
  CManualTakeOnCallDlg& takeOn = Open(m_takeOn, 146);
  EXPECT_EQ(WindowRect(info), CRect(256, 0, 423, 40));
  EXPECT_EQ(WindowRect(takeOn), CRect(256, 0, 423, 40));
  EXPECT_EQ(FindWindowW(NULL, u"CheckManualTakeOnCall"), takeOn.m_hWnd);
  // The screen opened last covers the other. Without this precondition the refresh below could not
  // be seen to raise anything.
  ASSERT_TRUE(IsFront(takeOn));
  info.SendMessage(UM_REFRESH, 0, 0);
  EXPECT_TRUE(IsFront(info)) << "the call-info button comes to the front";
  takeOn.SendMessage(UM_REFRESH, 0, 0);
  EXPECT_TRUE(IsFront(info)) << "the take-on button repaints where it is";
  EXPECT_EQ(info.SendMessage(UM_CLOSE, 0, 0), 1);
  EXPECT_EQ(info.m_hWnd, nullptr);
}

TEST_F(FloatingButtonsTest, IconShowsItsStateAfterTheRefresh) {
  // The state pictures differ only in their labels: each state's pixels against state 0's.
  auto icon = [&] {
    std::vector<uint32_t> px;
    // Reads the icon's whole 93 x 36 area. The shift drops the lowest four bits of each pixel
    // value, so pixels that differ only there compare as equal.
    for (int y = 442; y < 478; ++y)
      for (int x = 180; x < 273; ++x) px.push_back(ScreenAt(x, y) >> 4);
    return px;
  };
  CIconTakeOnOffDlg& i = Open(m_icon, 136, 0);
  ASSERT_EQ(WindowRect(i), CRect(180, 442, 273, 478));
  EXPECT_TRUE(ColourAt(183, 445, kPanel));
  SavePng("icon_takeon");
  const auto occupied = icon();
  i.SetIconState(5);
  EXPECT_EQ(icon(), occupied) << "the setter alone changes nothing";
  i.SendMessage(UM_REFRESH, 0, 0);
  const auto outcall = icon();
  EXPECT_NE(outcall, occupied);
  SavePng("icon_outcall");
  i.DestroyWindow();
  // Open puts a new object into m_icon, so the reference i is dangling from here on and the rest
  // goes through m_icon.
  Open(m_icon, 136, 5);
  EXPECT_EQ(icon(), outcall) << "state 5 is OUTCALL.JPG";
  m_icon->SetIconState(9);
  m_icon->SendMessage(UM_REFRESH, 0, 0);
  EXPECT_TRUE(ColourAt(183, 445, 0x000000)) << "no picture for an unknown state";
  EXPECT_TRUE(ColourAt(230, 460, 0x000000));
}

TEST_F(FloatingButtonsTest, IconDragsToTheCornerSavesItsPlaceAndTapsDoNothing) {
  CIconTakeOnOffDlg& i = Open(m_icon, 136, 1);
  Tap(220, 460);
  // Two seconds are longer than the hold that starts a drag below, so a hold timer left running by
  // the tap would show up here.
  Run(2000);
  EXPECT_EQ(WindowRect(i).TopLeft(), CPoint(180, 442));
  EXPECT_TRUE(m_parent->Take(true).empty()) << "a short tap sends nothing";
  // Holding for a second without moving turns the icon into its drag look; only then does it
  // follow the finger.
  Touch(Mouse::kDown, 220, 460);
  Run(1000);
  EXPECT_TRUE(ColourAt(220, 460, kDragBlue));
  SavePng("icon_dragged");
  Touch(Mouse::kMove, 799, 479);
  Run(100);
  // The icon stops at the screen's edge: 800 - 93 = 707 and 480 - 36 = 444, although the finger is
  // at (799, 479).
  EXPECT_EQ(WindowRect(i).TopLeft(), CPoint(707, 444));
  Touch(Mouse::kUp, 799, 479);
  EXPECT_EQ(WindowRect(i), CRect(707, 444, 800, 480));
  EXPECT_TRUE(ColourAt(710, 447, kPanel));
  EXPECT_NE(ReadHostFile("\\ResidentFlash\\Velkaris\\UIConfig.ini").find("[IconTakeOnOffDlg]\r\nLeft=707\r\nTop=444\r\n"),
            std::string::npos);
  // The drop is reported by exactly one posted message; the hold and the move add none.
  EXPECT_EQ(m_parent->Take(true), std::vector<Received>{Posted(3036, 37, 0)});
  i.DestroyWindow();
  EXPECT_EQ(WindowRect(Open(m_icon, 136, 1)).TopLeft(), CPoint(707, 444)) << "the next start";
}

TEST_F(FloatingButtonsTest, SavedPlacesOffTheScreenAreKeptOnIt) {
  struct Case {
    const char* name;
    const char* ini;
    CPoint place;
  } cases[] = {
      {"past the right and bottom", "[IconTakeOnOffDlg]\r\nLeft=5000\r\nTop=900\r\n", CPoint(707, 444)},
      {"negative", "[IconTakeOnOffDlg]\r\nLeft=-40\r\nTop=-7\r\n", CPoint(0, 0)},
      {"on the screen", "[IconTakeOnOffDlg]\r\nLeft=300\r\nTop=200\r\n", CPoint(300, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("\\ResidentFlash\\Velkaris\\UIConfig.ini", c.ini);
    // The file was rewritten without g_pUIData taking part, so it has to be loaded again before
    // the icon opens and asks for its place.
    g_pUIData->LoadUIConfig();
    EXPECT_EQ(WindowRect(Open(m_icon, 136, 1)).TopLeft(), c.place);
    m_icon->DestroyWindow();
  }
}

}  // namespace
}  // namespace velk::test
