// The driver-number keypad under a stand-in main dialog: what each touch sends and plays, the
// validity rule, AutoLogin.dat read and rewritten, the automatic submission on the manual clock,
// the verdicts, and the screen at its layout.
#include <string>
#include <vector>

#include "CInputUserIdDlg.h"
#include "ServiceScreenFixture.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

constexpr UINT kDriverLogin = 3035;
constexpr UINT kMenuBusiness = 2230;
constexpr UINT kCommand = 3036;
constexpr UINT kResult = 3032;
constexpr UINT kRefresh = 3026;
constexpr UINT kClose = 3025;

// Centres of the keys' rectangles, by key number (0-9 digits, 10 delete, 11 OK, 12 business,
// 13 close, 14 the auto-login box, 16 and 17 the amount keypad's mode keys).
POINT Key(int k) {
  static const RECT kKeys[18] = {
      {320, 388, 481, 457}, {155, 172, 316, 241}, {320, 172, 481, 241}, {485, 172, 646, 241}, {155, 244, 316, 313},
      {320, 244, 481, 313}, {485, 244, 646, 313}, {155, 316, 316, 385}, {320, 316, 481, 385}, {485, 316, 646, 385},
      {155, 388, 316, 457}, {485, 388, 646, 457}, {642, 7, 778, 51},    {9, 7, 84, 51},       {495, 75, 671, 151},
      {495, 75, 671, 151},  {113, 316, 195, 457}, {113, 172, 195, 313}};
  const RECT& r = kKeys[k];
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

const char kAutoLogin[] = "\\ResidentFlash\\Velkaris\\AutoLogin.dat";

class InputUserIdTest : public ServiceScreenTest {
 protected:
  CInputUserIdDlg& OpenKeypad(int closeAllowed) {
    CInputUserIdDlg& dlg = Open(std::make_unique<CInputUserIdDlg>(closeAllowed, m_parentWnd.get()));
    return dlg;
  }
  CInputUserIdDlg& Keypad() { return static_cast<CInputUserIdDlg&>(*m_screen); }
  void PressKey(int k) {
    POINT p = Key(k);
    Tap(p.x, p.y);
  }
  void Type(const std::string& digits) {
    for (char c : digits) PressKey(c - '0');
  }
  static std::vector<ParentEvent> Clicks(size_t n) { return std::vector<ParentEvent>(n, Sound(55)); }
};

TEST_F(InputUserIdTest, OpensTitledWithItsSoundAndNothingSent) {
  OpenKeypad(0);
  EXPECT_EQ(FindWindowW(NULL, u"InputUserID"), m_screen->m_hWnd);
  RECT rc{};
  ::GetWindowRect(m_screen->m_hWnd, &rc);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rc.right, 800);
  EXPECT_EQ(rc.bottom, 480);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{Sound(64)});
  EXPECT_TRUE(Keypad().GetTypedText().IsEmpty());
}

// The typed text, then OK: the number sent, or nothing.
struct SubmitCase {
  const char* name;
  const char* typed;
  const char16_t* shown;  // after typing
  long sent;              // -1: nothing sent
};
const SubmitCase kSubmitCases[] = {
    {"FourZeros", "0000", u"0000", 0},       {"Largest", "65535", u"65535", 65535},
    {"TooLarge", "65536", u"65536", -1},     {"AllNines", "99999", u"99999", -1},
    {"ThreeDigits", "123", u"123", -1},      {"LeadingZero", "0123", u"0123", 123},
    {"SixthDigitIgnored", "123456", u"12345", 12345},
};

TEST_F(InputUserIdTest, SubmitsOnlyFourOrFiveDigitsBelow65536) {
  for (const SubmitCase& c : kSubmitCases) {
    SCOPED_TRACE(c.name);
    OpenKeypad(0);
    Take();
    Type(c.typed);
    EXPECT_EQ(std::u16string(Keypad().GetTypedText().GetString()), c.shown);
    PressKey(11);
    std::vector<ParentEvent> want = Clicks(std::string(c.typed).size() + 1);
    if (c.sent >= 0) want.push_back(Sent(kDriverLogin, static_cast<WPARAM>(c.sent), 0));
    std::vector<ParentEvent> got = Take();
    EXPECT_EQ(got, want) << Describe(got);
    EXPECT_EQ(Keypad().IsPending(), c.sent >= 0 ? 1 : 0);
    EXPECT_FALSE(HostExists(kAutoLogin)) << "a keypad without the file never makes it";
    SendToScreen(kClose, 0, 0);
    Take();
  }
}

// Touches in a given state: what reaches the parent and whether the keypad stays.
struct TouchCase {
  const char* name;
  int closeAllowed;
  bool pending;  // a number was sent before the touch
  int key;
  std::vector<ParentEvent> want;
  bool stays;
};

TEST_F(InputUserIdTest, TouchesAnswerWithTheirMessages) {
  const std::vector<TouchCase> cases = {
      {"BusinessKey", 0, false, 12, {Sound(55), Sent(kMenuBusiness, 0, 0)}, true},
      {"BusinessKeyWhilePending", 0, true, 12, {Sound(55), Sent(kMenuBusiness, 0, 0)}, true},
      {"CloseRefusedWhenNotAllowed", 0, false, 13, {}, true},
      {"CloseAllowed", 1, false, 13, {Sound(55), Posted(kCommand, 37, 0)}, false},
      {"CloseWhilePendingStays", 1, true, 13, {Sound(55)}, true},
      {"AutoLoginBoxIsNoKey", 0, false, 14, {}, true},
      {"AddKeyIsNoKey", 0, false, 16, {}, true},
      {"ManualKeyIsNoKey", 0, false, 17, {}, true},
      {"DigitWhilePendingOnlyClicks", 0, true, 7, {Sound(55)}, true},
      {"OkWhilePendingOnlyClicks", 0, true, 11, {Sound(55)}, true},
  };
  for (const TouchCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenKeypad(c.closeAllowed);
    if (c.pending) {
      Type("4321");
      PressKey(11);
    }
    Take();
    PressKey(c.key);
    std::vector<ParentEvent> got = Take();
    EXPECT_EQ(got, c.want) << Describe(got);
    EXPECT_EQ(IsOpen(), c.stays);
    if (IsOpen() && c.pending) {
      EXPECT_EQ(std::u16string(Keypad().GetTypedText().GetString()), u"4321");
    }
    if (IsOpen()) SendToScreen(kClose, 0, 0);
    Take();
  }
}

TEST_F(InputUserIdTest, DeleteRemovesTheLastDigit) {
  OpenKeypad(0);
  Type("987");
  PressKey(10);
  EXPECT_EQ(std::u16string(Keypad().GetTypedText().GetString()), u"98");
  PressKey(10);
  PressKey(10);
  PressKey(10);  // on an empty text: only the click
  EXPECT_TRUE(Keypad().GetTypedText().IsEmpty());
  Take();
}

TEST_F(InputUserIdTest, SlidingOffAKeyTypesNothing) {
  OpenKeypad(0);
  Take();
  POINT p = Key(5);
  Touch(Mouse::kDown, p.x, p.y);
  Touch(Mouse::kMove, p.x, p.y + 80);
  Touch(Mouse::kMove, p.x, p.y);
  Touch(Mouse::kUp, p.x, p.y);
  EXPECT_TRUE(Keypad().GetTypedText().IsEmpty());
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});
}

TEST_F(InputUserIdTest, RefusalClearsTheTextOtherResultsDoNot) {
  OpenKeypad(0);
  Type("1234");
  PressKey(11);
  Take();
  SendToScreen(kResult, 2, 0);
  EXPECT_EQ(Keypad().IsPending(), 1);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});
  SendToScreen(kResult, 3, 0);
  EXPECT_EQ(Keypad().IsPending(), 0);
  EXPECT_TRUE(Keypad().GetTypedText().IsEmpty());
  EXPECT_EQ(Take(), std::vector<ParentEvent>{Sound(65)});
  // Typing works again, and refusal 1 does the same.
  Type("5678");
  PressKey(11);
  SendToScreen(kResult, 1, 0);
  std::vector<ParentEvent> got = Take();
  std::vector<ParentEvent> want = Clicks(5);
  want.push_back(Sent(kDriverLogin, 5678, 0));
  want.push_back(Sound(65));
  EXPECT_EQ(got, want) << Describe(got);
}

TEST_F(InputUserIdTest, RefusalDuringTheSendLeavesTheKeypadReady) {
  // The main dialog refuses (UM_RESULT 3) before its handling of UM_DRIVER_LOGIN returns.
  OpenKeypad(0);
  m_parent.ReplyWith(kDriverLogin, m_screen->m_hWnd, kResult, 3, 0);
  Type("2468");
  PressKey(11);
  std::vector<ParentEvent> got = Take();
  std::vector<ParentEvent> want = {Sound(64)};
  for (int i = 0; i < 5; ++i) want.push_back(Sound(55));
  want.push_back(Sent(kDriverLogin, 2468, 0));
  want.push_back(Sound(65));
  EXPECT_EQ(got, want) << Describe(got);
  EXPECT_EQ(Keypad().IsPending(), 0);
  EXPECT_TRUE(Keypad().GetTypedText().IsEmpty());
}

TEST_F(InputUserIdTest, CloseKeyAppearsWithRefresh) {
  OpenKeypad(0);
  Take();
  PressKey(13);
  EXPECT_TRUE(IsOpen());
  SendToScreen(kRefresh, 1, 0);
  PressKey(13);
  EXPECT_FALSE(IsOpen());
  std::vector<ParentEvent> got = Take();
  EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), Posted(kCommand, 37, 0)})) << Describe(got);
}

TEST_F(InputUserIdTest, RefreshKeepsTheTextAndComesForwardOnlyWhenAsked) {
  OpenKeypad(0);
  Type("42");
  HWND other = CreateWindowExW(WS_EX_TOPMOST, u"STATIC", u"other", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
                               NULL, NULL);
  ASSERT_NE(other, nullptr);
  ::SetWindowPos(other, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SendToScreen(kRefresh, 0, 0);
  EXPECT_EQ(WindowFromPoint(POINT{400, 240}), other);
  SendToScreen(kRefresh, 0, 1);
  EXPECT_EQ(WindowFromPoint(POINT{400, 240}), m_screen->m_hWnd);
  EXPECT_EQ(std::u16string(Keypad().GetTypedText().GetString()), u"42");
  DestroyWindow(other);
}

// --- AutoLogin.dat ---

TEST_F(InputUserIdTest, KeptNumberIsSubmittedAfterFiveSeconds) {
  WriteHostFile(kAutoLogin, "01234");
  OpenKeypad(0);
  EXPECT_EQ(std::u16string(Keypad().GetTypedText().GetString()), u"01234");
  Take();
  Advance(4900);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});
  Advance(100);
  EXPECT_EQ(Take(), (std::vector<ParentEvent>{Sent(kDriverLogin, 1234, 0)}));
  EXPECT_EQ(Keypad().IsPending(), 1);
  Advance(10000);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{}) << "the timer runs once";
}

TEST_F(InputUserIdTest, AutomaticSubmissionDoesNotRewriteTheFile) {
  WriteHostFile(kAutoLogin, "1234");
  OpenKeypad(0);
  Advance(5000);
  EXPECT_EQ(Take(), (std::vector<ParentEvent>{Sound(64), Sent(kDriverLogin, 1234, 0)}));
  EXPECT_EQ(ReadHostFile(kAutoLogin), "1234");
}

TEST_F(InputUserIdTest, AnyTouchStopsTheAutomaticSubmission) {
  WriteHostFile(kAutoLogin, "01234");
  OpenKeypad(0);
  Advance(2000);
  Tap(60, 300);  // on no key at all
  Advance(10000);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{Sound(64)});
  EXPECT_EQ(Keypad().IsPending(), 0);
}

TEST_F(InputUserIdTest, KeptNumberIsOnlyPrefilledWhenTheKeypadMayBeLeft) {
  WriteHostFile(kAutoLogin, "01234");
  OpenKeypad(1);
  Advance(10000);
  EXPECT_EQ(std::u16string(Keypad().GetTypedText().GetString()), u"01234");
  EXPECT_EQ(Take(), std::vector<ParentEvent>{Sound(64)});
}

TEST_F(InputUserIdTest, UnusableFilesAreIgnored) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"Zero", "00000"}, {"TwoBytes", "12"}, {"Letters", "abcde"}, {"Empty", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(kAutoLogin, c.bytes);
    OpenKeypad(0);
    EXPECT_TRUE(Keypad().GetTypedText().IsEmpty());
    Advance(6000);
    EXPECT_EQ(Take(), std::vector<ParentEvent>{Sound(64)});
    // The flag stayed off: OK does not rewrite the file.
    Type("7777");
    PressKey(11);
    Take();
    EXPECT_EQ(ReadHostFile(kAutoLogin), c.bytes);
    SendToScreen(kClose, 0, 0);
    Take();
  }
}

TEST_F(InputUserIdTest, OnlyTheLeadingDigitsOfTheFileAreTaken) {
  WriteHostFile(kAutoLogin, std::string("4321\n", 5));
  OpenKeypad(0);
  EXPECT_EQ(std::u16string(Keypad().GetTypedText().GetString()), u"4321");
  Advance(5000);
  EXPECT_EQ(Take(), (std::vector<ParentEvent>{Sound(64), Sent(kDriverLogin, 4321, 0)}));
}

TEST_F(InputUserIdTest, AcceptedOkRewritesTheKeptNumber) {
  WriteHostFile(kAutoLogin, "55555");
  OpenKeypad(1);
  for (int i = 0; i < 5; ++i) PressKey(10);
  Type("0123");
  PressKey(11);
  EXPECT_EQ(ReadHostFile(kAutoLogin), "00123");
  std::vector<ParentEvent> got = Take();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), Sent(kDriverLogin, 123, 0)) << Describe(got);
  // A refused number is not written.
  SendToScreen(kResult, 3, 0);
  Type("999");
  PressKey(11);
  EXPECT_EQ(ReadHostFile(kAutoLogin), "00123");
}

// --- the screen ---

TEST_F(InputUserIdTest, ScreenAtItsLayout) {
  WriteHostFile(kAutoLogin, "01234");
  OpenKeypad(0);
  Shot shot = Screen();
  Keep("userid_autologin");
  // The background everywhere but the keys drawn over it and the text line.
  EXPECT_LT(ImageMismatch(shot, u"userid_main.jpg", RECT{0, 0, 800, 480}, RECT{0, 160, 800, 480}), 5);
  EXPECT_LT(ImageMismatch(shot, u"systeminfo_nor.jpg", RECT{642, 7, 778, 51}), 5);
  // No close key while the keypad cannot be left.
  EXPECT_GT(ImageMismatch(shot, u"close_nor.jpg", RECT{9, 7, 84, 51}), 500);
  // The text line: orange, 56 px, at the top of its box (DT_VCENTER without DT_SINGLELINE).
  EXPECT_LT(InkMismatch(shot, u"01234_", RECT{226, 74, 716, 154}, 56, RGB(255, 165, 0), DT_VCENTER,
                        RECT{200, 60, 760, 170}, GetPixel(GetDC(NULL), 720, 160)),
            80);
  EXPECT_GT(CountNear(shot, RGB(255, 165, 0), RECT{226, 74, 716, 154}), 200);

  // Held 5 with the close key allowed: the pressed digit and the close key drawn.
  SendToScreen(kRefresh, 1, 0);
  Touch(Mouse::kDown, Key(5).x, Key(5).y);
  shot = Screen();
  Keep("userid_pressed_5");
  EXPECT_LT(ImageMismatch(shot, u"num_05_sel.jpg", RECT{320, 244, 481, 313}), 5);
  EXPECT_LT(ImageMismatch(shot, u"close_nor.jpg", RECT{9, 7, 84, 51}), 5);
  EXPECT_LT(ImageMismatch(shot, u"userid_main.jpg", RECT{0, 0, 800, 480}, RECT{485, 244, 646, 313}), 5) << "the other keys are the background";
  Touch(Mouse::kUp, Key(5).x, Key(5).y);

  // Pending: "확인중." after the number.
  for (int i = 0; i < 5; ++i) PressKey(10);
  Type("2024");
  PressKey(11);
  shot = Screen();
  Keep("userid_pending");
  EXPECT_LT(InkMismatch(shot, u"2024 확인중.", RECT{226, 74, 716, 154}, 56, RGB(255, 165, 0), DT_VCENTER,
                        RECT{200, 60, 760, 170}, GetPixel(GetDC(NULL), 720, 160)),
            80);
}

}  // namespace
}  // namespace velk::test
