// The call-bid result strip, the please-wait popup and the waiting-zone strip under a stand-in
// main window: their places, pictures and texts on the composed screen, their timers on the
// manual clock, their sounds and what the parent gets.
#include <memory>
#include <string>
#include <vector>

#include "CWaitCallDlg.h"
#include "CWaitMsgDlg.h"
#include "CWaitZoneDlg.h"
#include "DispatchTestSupport.h"
#include "UserMessages.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

constexpr uint32_t kWhite = 0xFFFFFF;
const char16_t kStripSound[] = u"\\ResidentFlash\\Velkaris\\sound\\call_58.wav";
const char16_t kClick[] = u"\\ResidentFlash\\Velkaris\\sound\\call_55.wav";

// Holds the three screens and a reading position in the parent's list of sounds, so that each step
// of a test can ask only for the strip sounds it caused itself.
class StripsTest : public DispatchScreenTest {
 protected:
  // Strip sounds played since the last call.
  int StripSounds() {
    const auto all = m_parent->Sounds();
    int n = 0;
    // Other sounds, such as the click, are passed over but still count as read.
    for (size_t i = m_seen; i < all.size(); ++i) n += all[i].path == kStripSound;
    m_seen = all.size();
    return n;
  }
  // Moves a strip-relative rectangle to the screen: 46, 0, 481, 40 at (273, 440) becomes {319,
  // 440, 754, 480}.
  static Box At(CPoint o, int l, int t, int r, int b) { return {o.x + l, o.y + t, o.x + r, o.y + b}; }
  size_t m_seen = 0;
  std::unique_ptr<CWaitCallDlg> m_call;
  std::unique_ptr<CWaitMsgDlg> m_wait;
  std::unique_ptr<CWaitZoneDlg> m_zone;
};

TEST_F(StripsTest, BidStripShowsEachStateAtTheBottomWithoutGini) {
  const char* names[] = {"sending", "other_car", "customer_boarded", "reserving", "unknown"};
  // The state is also the index into names. State 4 has no meaning of its own and must still open,
  // sound and show a text.
  for (int state = 0; state <= 4; ++state) {
    SCOPED_TRACE(names[state]);
    CWaitCallDlg& s = Open(m_call, 142, state);
    ASSERT_EQ(WindowRect(s), CRect(273, 440, 800, 480));
    EXPECT_EQ(FindWindowW(NULL, u"WaitCall"), s.m_hWnd);
    EXPECT_EQ(StripSounds(), 1);
    const CPoint o(273, 440);
    EXPECT_TRUE(ColourAt(o.x + 6, o.y + 20, kPanel));
    EXPECT_GT(InkIn(At(o, 46, 0, 481, 40), kWhite), 100);
    // The text keeps to x 46 to 481 of the 527 wide strip; both margins stay free of white.
    EXPECT_EQ(InkIn(At(o, 0, 0, 45, 40), kWhite), 0);
    EXPECT_EQ(InkIn(At(o, 482, 0, 527, 40), kWhite), 0);
    SavePng(std::string("waitcall_") + names[state]);
    s.DestroyWindow();
  }
}

TEST_F(StripsTest, BidStripClosesFiveSecondsAfterTheLastRefreshIntoADecidedState) {
  CWaitCallDlg& s = Open(m_call, 142, 0);
  StripSounds();
  // State 0 runs no closing timer, so even 30 seconds leave the strip open.
  Run(30000);
  EXPECT_NE(s.m_hWnd, nullptr) << "sending lasts until the owner decides";
  s.SendMessage(UM_REFRESH, 0, 0);
  EXPECT_EQ(StripSounds(), 0) << "the same state plays nothing";
  // wParam carries the new state. A change plays the sound and starts the five seconds.
  s.SendMessage(UM_REFRESH, 1, 0);
  EXPECT_EQ(StripSounds(), 1);
  Run(3000);
  s.SendMessage(UM_REFRESH, 2, 0);
  EXPECT_EQ(StripSounds(), 1);
  // 7900 ms after state 1 but only 4900 after state 2: the second change must have started the
  // five seconds again.
  Run(4900);
  EXPECT_NE(s.m_hWnd, nullptr);
  Run(100);
  EXPECT_EQ(s.m_hWnd, nullptr);
  EXPECT_EQ(m_parent->Take(true), std::vector<Received>{Posted(3036, 37, 0)});
}

TEST_F(StripsTest, StripsOpenAtTheTopWithGini) {
  MakeHostDir("\\SDMMC\\SpeedNavi_GiNi\\Bin");
  // The size stays 527 x 40; only the corner moves from (273, 440) to (256, 0).
  EXPECT_EQ(WindowRect(Open(m_call, 142, 1)), CRect(256, 0, 783, 40));
  EXPECT_EQ(WindowRect(Open(m_zone, 140, CString(u"시청"), 0, 3)), CRect(256, 0, 783, 40));
  SavePng("strips_gini");
}

TEST_F(StripsTest, PleaseWaitCyclesItsLoadingPictureEveryHalfSecond) {
  CWaitMsgDlg& w = Open(m_wait, 139, CString(u"잠시만 기다려 주십시오."));
  ASSERT_EQ(WindowRect(w), CRect(61, 62, 739, 418));
  const CPoint o(61, 62);
  EXPECT_GT(InkIn(At(o, 233, 67, 617, 217), kWhite), 100);
  EXPECT_EQ(InkIn(At(o, 0, 218, 678, 264), kWhite), 0);
  SavePng("waitmsg");
  // The loading pictures differ in their labels: frames 0, 1, 2, then 0 again.
  auto frame = [&] {
    std::vector<uint32_t> px;
    // Samples every second column of the 16 rows that hold the loading picture, which is enough to
    // tell the frames apart.
    for (int y = o.y + 265; y < o.y + 281; ++y)
      for (int x = o.x + 63; x < o.x + 615; x += 2) px.push_back(ScreenAt(x, y) >> 4);
    return px;
  };
  const auto f0 = frame();
  Run(500);
  const auto f1 = frame();
  Run(500);
  const auto f2 = frame();
  // The third change, at 1500 ms, has to lead back to the first frame.
  Run(500);
  EXPECT_NE(f0, f1);
  EXPECT_NE(f1, f2);
  EXPECT_NE(f0, f2);
  EXPECT_EQ(frame(), f0);
  w.SetMsg(u"다시 요청 중");
  // No refresh has been sent yet, so there must still be text in the rectangle after the setter.
  EXPECT_GT(InkIn(At(o, 233, 67, 617, 217), kWhite), 100);
  w.SendMessage(UM_REFRESH, 0, 0);
  EXPECT_TRUE(IsFront(w));
  EXPECT_GT(InkIn(At(o, 233, 67, 617, 217), kWhite), 50);
  EXPECT_EQ(w.SendMessage(UM_CLOSE, 0, 0), 1);
  EXPECT_EQ(w.m_hWnd, nullptr);
}

TEST_F(StripsTest, WaitingZoneRegistersOnceAndShowsItsRegisteredLook) {
  CWaitZoneDlg& z = Open(m_zone, 140, CString(u"시청앞"), 0, 4);
  ASSERT_EQ(WindowRect(z), CRect(273, 440, 800, 480));
  EXPECT_EQ(StripSounds(), 1);
  // An unregistered zone labels its number with 대기, a registered one with 순번.
  EXPECT_EQ(z.GetStripText(), CString(u"시청앞 [대기 4]"));
  const CPoint o(273, 440);
  EXPECT_TRUE(ColourAt(o.x + 6, o.y + 6, kButton)) << "register button";
  // The register button takes the left part of the strip, so the text starts at 201 until the zone
  // is registered.
  EXPECT_GT(InkIn(At(o, 201, 0, 527, 40), kWhite), 100);
  SavePng("waitzone_not_registered");
  Touch(Mouse::kDown, o.x + 80, o.y + 20);
  EXPECT_TRUE(ColourAt(o.x + 6, o.y + 6, kPressed));
  SavePng("waitzone_register_pressed");
  Touch(Mouse::kUp, o.x + 80, o.y + 20);
  const auto got = m_parent->Take();
  ASSERT_EQ(got, std::vector<Received>{Sent(3040, 3, 0)});
  EXPECT_EQ(m_parent->Sounds().back().path, kClick);
  // Equal to the total number of sounds: the click came before the message and nothing was played
  // after it.
  EXPECT_EQ(got[0].soundsBefore, m_parent->Sounds().size());
  // The strip changes its look on its own, without waiting for a refresh from the parent, so a
  // second tap finds no button and cannot register twice.
  EXPECT_TRUE(ColourAt(o.x + 6, o.y + 6, kPanel)) << "registered: no button";
  Tap(o.x + 80, o.y + 20);
  EXPECT_TRUE(m_parent->Take().empty());
  StripSounds();
  z.SetWaitZone(u"시청앞", 1, 2);
  z.SendMessage(UM_REFRESH, 0, 0);
  EXPECT_EQ(z.GetStripText(), CString(u"시청앞 [순번 2]"));
  EXPECT_EQ(StripSounds(), 1);
  EXPECT_GT(InkIn(At(o, 35, 0, 200, 40), kWhite), 100) << "the text starts at 35 once registered";
  SavePng("waitzone_registered");
}

TEST_F(StripsTest, WaitingZoneSoundsOnlyForANewFlagOrNumberAndStaysBehind) {
  CWaitZoneDlg& z = Open(m_zone, 140, CString(u"시청앞"), 1, 2);
  CWaitMsgDlg& w = Open(m_wait, 139, CString(u"잠시만"));
  // Drops the sounds of opening, so the steps start from zero.
  StripSounds();
  struct Step {
    // The expected sounds follow from the step before: a new name alone gives 0, number 2 to 3
    // gives 1, flag 1 to 0 gives 1, and a repeat gives 0.
    const char16_t* name;
    int registered, number, sounds;
  } steps[] = {{u"역전", 1, 2, 0}, {u"역전", 1, 3, 1}, {u"역전", 0, 3, 1}, {u"역전", 0, 3, 0}};
  for (const Step& s : steps) {
    z.SetWaitZone(s.name, s.registered, s.number);
    z.SendMessage(UM_REFRESH, 0, 0);
    EXPECT_EQ(StripSounds(), s.sounds) << s.registered << " " << s.number;
  }
  EXPECT_TRUE(IsFront(w)) << "a refreshed strip stays where it is";
  // The same press with the button released off it does nothing.
  w.DestroyWindow();
  const CPoint o(273, 440);
  Touch(Mouse::kDown, o.x + 80, o.y + 20);
  // x = 300 is still on the strip but past the button's right end. That alone ends the press, so
  // lifting back on the button registers nothing.
  Touch(Mouse::kMove, o.x + 300, o.y + 20);
  Touch(Mouse::kUp, o.x + 80, o.y + 20);
  EXPECT_TRUE(m_parent->Take().empty());
  EXPECT_EQ(z.IsRegistered(), 0);
}

}  // namespace
}  // namespace velk::test
