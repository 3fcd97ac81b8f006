// The voice call screen under a stand-in main dialog on the manual clock: what each state plays
// and shows, the dialling repeat every 5 s, the closes 2 s after the end and 5 s after hanging up
// (also before VelkModem reports the end), the buttons' UM_MODEM_CMD sends, the volume it is
// told, the animation's direction and the blinking end text, at their layout.
#include <string>
#include <vector>

#include "CVoiceCallDlg.h"
#include "ServiceScreenFixture.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

constexpr UINT kClose = 3025;
constexpr UINT kRefresh = 3026;
constexpr UINT kModem = 3038;
const ParentEvent kClosed = Posted(3036, 37, 0);

const RECT kStateBox{0, 300, 800, 342};
const RECT kVolumeBox{32, 228, 107, 306};
const RECT kAnimation{281, 42, 519, 281};
const POINT kCall{288, 408}, kHangUp{515, 408}, kVolumeUp{63, 189}, kVolumeDown{63, 345};

class VoiceCallTest : public ServiceScreenTest {
 protected:
  CVoiceCallDlg& OpenCall(int state, const char16_t* name = u"", BYTE volume = 5) {
    return Open(std::make_unique<CVoiceCallDlg>(state, CString(name), volume, m_parentWnd.get()));
  }
  CVoiceCallDlg& Call() { return static_cast<CVoiceCallDlg&>(*m_screen); }
  void TapAt(POINT p) { Tap(p.x, p.y); }
  // The state line's ink against a reference drawing of text (orange, 36 px, centred).
  int StateTextMismatch(const Shot& shot, const std::u16string& text) {
    return InkMismatch(shot, text, kStateBox, 36, RGB(255, 158, 5), DT_CENTER, kStateBox, shot.At(20, 320));
  }
  int OrangeInk(const Shot& shot) { return CountNear(shot, RGB(255, 158, 5), kStateBox); }
  // The animation picture shown, 0, 1 or 2 (the pictures differ only in their labels: the closest
  // one), or -1 for none of them.
  int Frame(const Shot& shot) {
    const char16_t* files[3] = {u"voicecall_1.jpg", u"voicecall_2.jpg", u"voicecall_3.jpg"};
    int best = -1, bestMismatch = 5;
    for (int f = 0; f < 3; ++f) {
      const int m = ImageMismatch(shot, files[f], kAnimation);
      if (m < bestMismatch) best = f, bestMismatch = m;
    }
    return best;
  }
};

TEST_F(VoiceCallTest, EachStateOpensWithItsSoundAndText) {
  const struct {
    const char* name;
    int state;
    const char16_t* given;
    std::vector<ParentEvent> opening;
    const char16_t* text;
  } cases[] = {
      {"incoming", 1, u"", {Sound(56)}, u"전화가 왔습니다."},
      {"dialling without a number", 2, u"", {Sound(10)}, u"전화 연결중 입니다."},
      {"dialling shows the number", 2, u"010-1234-5678", {Sound(10)}, u"010-1234-5678"},
      {"in call", 3, u"010-1234-5678", {}, u"통화중"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenCall(c.state, c.given);
    std::vector<ParentEvent> got = Take();
    EXPECT_EQ(got, c.opening) << Describe(got);
    Shot shot = Screen();
    EXPECT_LT(StateTextMismatch(shot, c.text), 100);
    Keep(std::string("voice_call_") + std::to_string(c.state) + (c.given[0] ? "_number" : ""));
    m_screen->SendMessage(kClose, 0, 0);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Take(), std::vector<ParentEvent>{kClosed});
  }
}

TEST_F(VoiceCallTest, DiallingDialsAgainEveryFiveSecondsUntilTheCallMovesOn) {
  OpenCall(2);
  Take();
  Advance(4900);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});
  Advance(100);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{Sent(kModem, 12, 0)});
  Advance(5000);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{Sent(kModem, 12, 0)});
  // Answered: a refresh to 3 stops the repeat; a later 2 does not bring it back.
  SendToScreen(kRefresh, 3, 0);
  SendToScreen(kRefresh, 2, 0);
  EXPECT_EQ(Call().GetState(), 3);
  Advance(15000);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});
  EXPECT_TRUE(IsOpen()) << "a call in progress stays open";
  EXPECT_LT(StateTextMismatch(Screen(), u"통화중"), 100);
}

TEST_F(VoiceCallTest, HangingUpWhileDiallingNeverDialsAgainAndClosesAfterFiveSeconds) {
  OpenCall(2);
  Advance(2000);
  Take();
  TapAt(kHangUp);
  std::vector<ParentEvent> got = Take();
  EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), Sent(kModem, 11, 0)})) << Describe(got);
  // VelkModem has not reported the end yet: the state is still 2, and still no re-dial.
  Advance(4900);
  EXPECT_TRUE(IsOpen());
  EXPECT_EQ(Call().GetState(), 2);
  got = Take();
  EXPECT_EQ(got, std::vector<ParentEvent>{}) << Describe(got);
  Advance(100);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(Take(), std::vector<ParentEvent>{kClosed});
}

TEST_F(VoiceCallTest, TheEndClosesTheScreenTwoSecondsLater) {
  // Ended at opening, and ended after the driver hung up: 2 s after the state change either way.
  OpenCall(4);
  Advance(1900);
  EXPECT_TRUE(IsOpen());
  Advance(100);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(Take(), std::vector<ParentEvent>{kClosed});

  OpenCall(3);
  TapAt(kHangUp);
  Advance(1000);
  SendToScreen(kRefresh, 4, 0);
  Advance(1900);
  EXPECT_TRUE(IsOpen());
  Advance(100);
  EXPECT_FALSE(IsOpen()) << "2 s after the end, not 5 s after the hang-up";
  std::vector<ParentEvent> got = Take();
  EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), Sent(kModem, 11, 0), kClosed})) << Describe(got);
}

TEST_F(VoiceCallTest, ButtonsSendTheirModemCommandsByState) {
  const struct {
    const char* name;
    int state;
    POINT at;
    std::vector<ParentEvent> expected;
  } cases[] = {
      {"answer an incoming call", 1, kCall, {Sound(55), Sent(kModem, 10, 0)}},
      {"dial again", 2, kCall, {Sound(55), Sent(kModem, 12, 0)}},
      {"call key in a call", 3, kCall, {Sound(55)}},
      {"call key after the end", 4, kCall, {Sound(55)}},
      {"volume up", 3, kVolumeUp, {Sound(55), Sent(kModem, 21, 100)}},
      {"volume down", 3, kVolumeDown, {Sound(55), Sent(kModem, 21, 101)}},
      {"between the keys", 3, {400, 408}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenCall(c.state);
    Take();
    TapAt(c.at);
    std::vector<ParentEvent> got = Take();
    EXPECT_EQ(got, c.expected) << Describe(got);
    EXPECT_EQ(Call().GetPressedIndex(), -1);
    m_screen->DestroyWindow();
    Take();
  }
  // Pressed, slid off and lifted elsewhere: nothing.
  OpenCall(1);
  Take();
  Touch(Mouse::kDown, kCall.x, kCall.y);
  Touch(Mouse::kMove, kCall.x, 300);
  Touch(Mouse::kUp, kCall.x, 300);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});
}

TEST_F(VoiceCallTest, ShowsTheVolumeItIsTold) {
  OpenCall(3, u"", 5);
  const RECT panel{20, 228, 107, 306};
  auto volumeInk = [&](const std::u16string& text) {
    Shot shot = Screen();
    return InkMismatch(shot, text, kVolumeBox, 24, RGB(255, 255, 0), DT_CENTER | DT_VCENTER, panel, shot.At(25, 300));
  };
  EXPECT_LT(volumeInk(u"5"), 100);
  SendToScreen(kModem, 21, 7);
  EXPECT_LT(volumeInk(u"7"), 100);
  SendToScreen(kModem, 21, 0x10C);  // the low byte
  EXPECT_LT(volumeInk(u"12"), 100);
  SendToScreen(kModem, 10, 3);  // not a volume
  EXPECT_LT(volumeInk(u"12"), 100);
  Keep("voice_call_volume_12");
  EXPECT_EQ(Take(), std::vector<ParentEvent>{}) << "the screen answers nothing";
}

TEST_F(VoiceCallTest, AnimationRunsForwardOnlyWhileDialling) {
  const struct {
    const char* name;
    int state;
    int frames[4];
  } cases[] = {
      {"dialling", 2, {0, 1, 2, 0}},
      {"incoming", 1, {0, 2, 1, 0}},
      {"in call", 3, {0, 2, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenCall(c.state);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Frame(Screen()), c.frames[i]) << "step " << i;
      Advance(500);
    }
    m_screen->DestroyWindow();
  }
}

TEST_F(VoiceCallTest, RefreshMovesTheStateAndTheEndTextBlinks) {
  OpenCall(3);
  // 0 only repaints and raises the screen above another topmost window.
  HWND other = CreateWindowExW(WS_EX_TOPMOST, u"STATIC", u"other", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
                               NULL, NULL);
  SendToScreen(kRefresh, 0, 0);
  EXPECT_EQ(Call().GetState(), 3);
  EXPECT_LT(StateTextMismatch(Screen(), u"통화중"), 100) << "in front again";
  DestroyWindow(other);
  SendToScreen(kRefresh, 1, 0);
  EXPECT_LT(StateTextMismatch(Screen(), u"전화가 왔습니다."), 100);
  SendToScreen(kRefresh, 4, 0);
  // Every repaint of the ended screen toggles the text.
  Shot first = Screen();
  Keep("voice_call_4");
  Advance(500);
  Shot second = Screen();
  const bool firstShows = StateTextMismatch(first, u"통화종료") < 100;
  const bool secondShows = StateTextMismatch(second, u"통화종료") < 100;
  EXPECT_NE(firstShows, secondShows);
  EXPECT_EQ(OrangeInk(firstShows ? second : first), 0) << "the hidden phase draws nothing";
}

TEST_F(VoiceCallTest, PicturesAtTheirPlaces) {
  OpenCall(2);
  Shot shot = Screen();
  const RECT full{0, 0, 800, 480};
  EXPECT_LT(ImageMismatch(shot, u"voicecall_main.jpg", full, RECT{600, 0, 800, 290}), 5);
  EXPECT_LT(ImageMismatch(shot, u"voicecall_main.jpg", full, RECT{199, 371, 604, 446}), 5) << "keys at rest are the background";
  EXPECT_LT(ImageMismatch(shot, u"vol_up_but_nor.bmp", RECT{20, 150, 107, 228}), 5);
  EXPECT_LT(ImageMismatch(shot, u"vol_down_but_nor.bmp", RECT{20, 306, 107, 384}), 5);
  EXPECT_LT(ImageMismatch(shot, u"VOL_NOR.bmp", RECT{20, 228, 107, 306}, RECT{20, 260, 107, 306}), 5);
  const struct {
    const char* name;
    POINT at;
    const char16_t* file;
    RECT rc;
  } keys[] = {
      {"call", kCall, u"call_btn_sel.jpg", {199, 371, 377, 446}},
      {"hang_up", kHangUp, u"hangup_btn_sel.jpg", {426, 371, 604, 446}},
      {"volume_up", kVolumeUp, u"vol_up_but_sel.bmp", {20, 150, 107, 228}},
      {"volume_down", kVolumeDown, u"vol_down_but_sel.bmp", {20, 306, 107, 384}},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    Touch(Mouse::kDown, k.at.x, k.at.y);
    Shot pressed = Screen();
    EXPECT_LT(ImageMismatch(pressed, k.file, k.rc), 5);
    Keep(std::string("voice_call_pressed_") + k.name);
    Touch(Mouse::kMove, 700, 100);
    Touch(Mouse::kUp, 700, 100);
  }
}

}  // namespace
}  // namespace velk::test
