// The deferred-payment button and the amount keypad under a stand-in main dialog: the tap and
// the drag of the button with its saved place, the keypad's preset, add and manual modes, the
// 1,001 .. 999,999 rule and the posted "REPORT_DEFERRED_PAYMENT", and both at their layout.
#include <string>
#include <vector>

#include "CDeferredPaymentDlg.h"
#include "CInputDeferredPaymentDlg.h"
#include "CUIData.h"
#include "ServiceScreenFixture.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

constexpr UINT kCommand = 3036;
// Sent to a screen, not posted by it: the button goes back to its saved place on this message, and
// a pending keypad ignores it.
constexpr UINT kRefresh = 3026;
constexpr UINT kClose = 3025;
constexpr UINT kResult = 3032;
const char kUIConfig[] = "\\ResidentFlash\\Velkaris\\UIConfig.ini";

class DeferredPaymentButtonTest : public ServiceScreenTest {
 protected:
  CDeferredPaymentDlg& OpenButton() { return Open(std::make_unique<CDeferredPaymentDlg>(m_parentWnd.get())); }
  // Asks the window itself for its screen rectangle, so the tests see where the button really
  // stands and not what g_pUIData says.
  RECT Place() {
    RECT rc{};
    ::GetWindowRect(m_screen->m_hWnd, &rc);
    return rc;
  }
  // The file has to be written before the new CUIData is made, and the wait keeps a test from
  // going on before its loader is done. The old object is deleted here, so close an open button
  // first.
  void ReloadUIData(const std::string& ini) {
    WriteHostFile(kUIConfig, ini);
    delete g_pUIData;
    g_pUIData = new CUIData();
    g_pUIData->WaitForLoader();
  }
};

TEST_F(DeferredPaymentButtonTest, TapAsksForTheAmountKeypad) {
  OpenButton();
  Take();
  // The point lies inside the default place, x 424 to 591 and y 0 to 40.
  Tap(500, 20);
  std::vector<ParentEvent> got = Take();
  EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), Posted(kCommand, 42, 0)})) << Describe(got);
  // Pressed, slid off and released outside: nothing.
  Touch(Mouse::kDown, 500, 20);
  // y 200 is far below the 40-pixel button. The clock isn't advanced, so this stays a slide and
  // doesn't become a long press.
  Touch(Mouse::kMove, 500, 200);
  Touch(Mouse::kUp, 500, 200);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});
}

// -1 means unset, and one unset value discards the other too: Left=10 with Top=-1 still opens at
// 424, 0. A place off the 800 x 480 screen is pulled back until the whole button shows: 800 - 167
// = 633 and 480 - 40 = 440.
TEST_F(DeferredPaymentButtonTest, SavedPlaceWinsOnlyWhenBothValuesAreSet) {
  const struct {
    const char* name;
    const char* ini;
    int x, y;
  } cases[] = {
      {"NoFile", "", 424, 0},
      {"BothUnset", "[DeferredPaymentDlg]\r\nLeft=-1\r\nTop=-1\r\n", 424, 0},
      {"OnlyLeft", "[DeferredPaymentDlg]\r\nLeft=10\r\nTop=-1\r\n", 424, 0},
      {"OnlyTop", "[DeferredPaymentDlg]\r\nLeft=-1\r\nTop=300\r\n", 424, 0},
      {"Both", "[DeferredPaymentDlg]\r\nLeft=10\r\nTop=300\r\n", 10, 300},
      {"OffTheScreen", "[DeferredPaymentDlg]\r\nLeft=5000\r\nTop=5000\r\n", 633, 440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old button must be gone before ReloadUIData deletes the data object behind it.
    m_screen.reset();
    ReloadUIData(c.ini);
    OpenButton();
    EXPECT_EQ(Place().left, c.x);
    EXPECT_EQ(Place().top, c.y);
    EXPECT_EQ(Place().right - Place().left, 167);
    EXPECT_EQ(Place().bottom - Place().top, 40);
  }
}

TEST_F(DeferredPaymentButtonTest, LongPressDragsAndStoresThePlace) {
  OpenButton();
  Take();
  Touch(Mouse::kDown, 450, 20);
  // Holding still for 1000 ms turns the press into a drag.
  Advance(1000);
  Shot shot = Screen();
  Keep("deferred_button_dragging");
  // While dragging, the button is solid blue: all 167 * 40 = 6680 pixels have to match.
  EXPECT_EQ(CountNear(shot, RGB(0, 0, 255), RECT{424, 0, 591, 40}), 167 * 40);
  Touch(Mouse::kMove, 454, 220);  // the window follows, centred on the finger
  Advance(100);
  // The press began at x 450, off the centre, but only the finger's present point counts: half of
  // 167 is 83, so the left edge is 454 - 83 = 371, and the top is 220 - 20 = 200.
  EXPECT_EQ(Place().left, 454 - 83);
  EXPECT_EQ(Place().top, 220 - 20);
  Touch(Mouse::kUp, 454, 220);
  std::vector<ParentEvent> got = Take();
  // The release after a drag posts 37 alone, without the tap's sound or its command 42.
  EXPECT_EQ(got, (std::vector<ParentEvent>{Posted(kCommand, 37, 0)})) << "no tap" << Describe(got);
  const std::string ini = ReadHostFile(kUIConfig);
  EXPECT_NE(ini.find("[DeferredPaymentDlg]\r\nLeft=371\r\nTop=200\r\n"), std::string::npos) << ini;
  // UM_REFRESH puts it where the place says.
  g_pUIData->m_nDPBLeft = -1;
  // Only Left was unset, Top still holds 200, yet both return to the default: the rule for half a
  // saved place holds on a refresh as well.
  SendToScreen(kRefresh, 0, 0);
  EXPECT_EQ(Place().left, 424);
  EXPECT_EQ(Place().top, 0);
  // Destruction tells the main window too.
  SendToScreen(kClose, 0, 0);
  EXPECT_EQ(Take(), (std::vector<ParentEvent>{Posted(kCommand, 37, 0)}));
}

TEST_F(DeferredPaymentButtonTest, ButtonAtItsLayout) {
  OpenButton();
  Shot shot = Screen();
  Keep("deferred_button");
  EXPECT_LT(ImageMismatch(shot, u"deferred_payment_nor.jpg", RECT{424, 0, 591, 40}), 5);
  Touch(Mouse::kDown, 500, 20);
  shot = Screen();
  EXPECT_LT(ImageMismatch(shot, u"deferred_payment_sel.jpg", RECT{424, 0, 591, 40}), 5);
  Touch(Mouse::kUp, 500, 20);
}

// --- the amount keypad ---

// Centres of the keypad's key rectangles: 0-9 digits, 10 delete, 11 send, 12, 13 close, 14, 16 add,
// 17 manual.
POINT Key(int k) {
  // The index is the key number, so digit 0 comes first although it sits in the bottom row. Keys
  // 14 and 15 have the same rectangle. Centres round down: key 5 gives (444, 278).
  static const RECT kKeys[18] = {
      {364, 388, 525, 457}, {199, 172, 360, 241}, {364, 172, 525, 241}, {529, 172, 690, 241}, {199, 244, 360, 313},
      {364, 244, 525, 313}, {529, 244, 690, 313}, {199, 316, 360, 385}, {364, 316, 525, 385}, {529, 316, 690, 385},
      {199, 388, 360, 457}, {529, 388, 690, 457}, {642, 7, 778, 51},    {9, 7, 84, 51},       {495, 75, 671, 151},
      {495, 75, 671, 151},  {113, 316, 195, 457}, {113, 172, 195, 313}};
  const RECT& r = kKeys[k];
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class AmountKeypadTest : public ServiceScreenTest {
 protected:
  // The two place names are the same in every test; only the preset varies, and an empty string
  // stands for no preset.
  CInputDeferredPaymentDlg& OpenKeypad(const char16_t* preset) {
    return Open(std::make_unique<CInputDeferredPaymentDlg>(u"서울역", u"강남역", preset, m_parentWnd.get()));
  }
  CInputDeferredPaymentDlg& Keypad() { return static_cast<CInputDeferredPaymentDlg&>(*m_screen); }
  // Windows gives the same number for the same string throughout a session, so the test and the
  // dialog agree on it without a shared constant.
  UINT Report() const { return RegisterWindowMessageW(u"REPORT_DEFERRED_PAYMENT"); }
  // 'a' add, 'm' manual, 's' send, 'd' delete, 'c' close, digits.
  void Press(const std::string& keys) {
    for (char c : keys) {
      // Any other character is taken as a digit, so only 0 to 9 may be passed besides the five
      // letters; another one would index outside the key table.
      int k = c == 'a' ? 16 : c == 'm' ? 17 : c == 's' ? 11 : c == 'd' ? 10 : c == 'c' ? 13 : c - '0';
      POINT p = Key(k);
      Tap(p.x, p.y);
    }
  }
  // The area compared is larger than the text box, so ink straying outside the line counts too.
  // The background colour is read at (720, 160), just beyond the text box.
  int LineMismatch(const Shot& shot, const std::u16string& text) {
    return InkMismatch(shot, text, RECT{226, 74, 716, 154}, 40, RGB(255, 165, 0), DT_VCENTER, RECT{200, 60, 760, 170},
                       shot.At(720, 160));
  }
};

TEST_F(AmountKeypadTest, OpensWithItsSound) {
  OpenKeypad(u"15000");
  EXPECT_EQ(Take(), std::vector<ParentEvent>{Sound(84)});
  // Registered messages start at 0xC000; a lower value would mean that the registration failed.
  EXPECT_GE(Report(), 0xC000u);
  EXPECT_EQ(Keypad().GetReportMessage(), Report());
  EXPECT_EQ(Keypad().IsTypingEnabled(), 0);
}

// The range applies to the sum, while the message carries the two parts apart. 990000 + 10000 =
// 1,000,000 is refused though each part is in range. Digits typed over a preset are dropped until
// add is pressed, and manual drops the preset, so "m1000" totals 1000 and not 16000.
TEST_F(AmountKeypadTest, SendsBothAmountsOnlyForATotalInRange) {
  const struct {
    const char* name;
    const char16_t* preset;
    const char* keys;              // before the send key
    long preset_sent, typed_sent;  // -1: nothing posted
  } cases[] = {
      {"PresetAsIs", u"15000", "", 15000, 0},
      {"DigitsNeedAddFirst", u"15000", "3000", 15000, 0},
      {"PresetPlusAdded", u"15000", "a3000", 15000, 3000},
      {"ManualForgetsPreset1000", u"15000", "m1000", -1, -1},
      {"Manual1001", u"15000", "m1001", 0, 1001},
      {"NoPreset1000", u"", "1000", -1, -1},
      {"NoPreset1001", u"", "1001", 0, 1001},
      {"NoPreset999999", u"", "999999", 0, 999999},
      {"NoPreset1000000", u"", "1000000", -1, -1},
      {"SevenNinesEighthIgnored", u"", "99999999", -1, -1},
      {"DeleteThenSend", u"", "12345d", 0, 1234},
      {"PresetPlusAddedOverLimit", u"990000", "a10000", -1, -1},
      {"PresetAloneTooSmall", u"1000", "", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenKeypad(c.preset);
    Take();
    Press(c.keys);
    Press("s");
    // Each key clicks, even one that is ignored: "a3000" and the send key make 5 + 1 = 6 sounds,
    // and the report follows the last of them.
    std::vector<ParentEvent> want(std::string(c.keys).size() + 1, Sound(55));
    if (c.preset_sent >= 0) want.push_back(Posted(Report(), c.preset_sent, c.typed_sent));
    std::vector<ParentEvent> got = Take();
    EXPECT_EQ(got, want) << Describe(got);
    // After a report the pending state blocks it; after a refusal the total is still out of range.
    Press("s");  // a second send is never posted
    EXPECT_EQ(Take(), std::vector<ParentEvent>{Sound(55)});
    EXPECT_EQ(Keypad().IsPending(), c.preset_sent >= 0 ? 1 : 0);
    SendToScreen(kClose, 0, 0);
    Take();
  }
}

TEST_F(AmountKeypadTest, SevenDigitsAtMost) {
  OpenKeypad(u"");
  Press("99999999");
  EXPECT_EQ(std::u16string(Keypad().GetTypedAmount().GetString()), u"9999999");
}

TEST_F(AmountKeypadTest, NothingChangesWhilePending) {
  OpenKeypad(u"15000");
  Press("a3000s");
  Take();
  // A digit, delete, manual, add and close: five clicks and no other effect.
  Press("5dmac");
  EXPECT_EQ(Take(), std::vector<ParentEvent>(5, Sound(55)));
  EXPECT_TRUE(IsOpen()) << "close is refused while pending";
  EXPECT_EQ(std::u16string(Keypad().GetTypedAmount().GetString()), u"3000");
  EXPECT_EQ(std::u16string(Keypad().GetPresetAmount().GetString()), u"15000");
  // Neither the result message nor a refresh ends the pending state. The close message is still
  // obeyed where the close key was not.
  SendToScreen(kResult, 1, 0);
  SendToScreen(kRefresh, 0, 0);
  EXPECT_EQ(Keypad().IsPending(), 1);
  EXPECT_EQ(SendToScreen(kClose, 0, 0), 1);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(Take(), (std::vector<ParentEvent>{Posted(kCommand, 37, 0)}));
}

TEST_F(AmountKeypadTest, KeysWithoutARoleTakeNoPress) {
  OpenKeypad(u"");
  Take();
  // These two have rectangles in the table but give no sound when tapped, unlike the ignored keys
  // of a pending keypad.
  for (int k : {12, 14}) {
    POINT p = Key(k);
    Tap(p.x, p.y);
  }
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});
  Press("c");
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(Take(), (std::vector<ParentEvent>{Sound(55), Posted(kCommand, 37, 0)}));
}

TEST_F(AmountKeypadTest, KeypadAtItsLayout) {
  OpenKeypad(u"15000");
  Shot shot = Screen();
  Keep("amount_preset");
  const RECT full{0, 0, 800, 480};
  // Only the part below y 160 is compared, since the amount line is drawn over the picture above
  // it.
  EXPECT_LT(ImageMismatch(shot, u"deferred_payment_main.jpg", full, RECT{0, 160, 800, 480}), 5);
  EXPECT_LT(ImageMismatch(shot, u"close_nor.jpg", RECT{9, 7, 84, 51}), 5);
  EXPECT_LT(LineMismatch(shot, u"15000"), 80);

  // The add key held: its pressed picture at (113, 316)-(195, 457).
  Touch(Mouse::kDown, Key(16).x, Key(16).y);
  shot = Screen();
  Keep("amount_add_pressed");
  EXPECT_LT(ImageMismatch(shot, u"deferred_payment_add_sel.jpg", RECT{113, 316, 195, 457}), 5);
  // The release completes the press and turns add mode on, so the 300 typed next and the held 5
  // make the added amount 3005.
  Touch(Mouse::kUp, Key(16).x, Key(16).y);

  // A digit held: the driver-ID keypad's pressed picture, 44 px further right.
  Press("300");
  Touch(Mouse::kDown, Key(5).x, Key(5).y);
  shot = Screen();
  Keep("amount_adding_pressed_5");
  EXPECT_LT(ImageMismatch(shot, u"num_05_sel.jpg", RECT{364, 244, 525, 313}), 5);
  // The strip left of the key must still show the main picture; a pressed picture drawn 44 pixels
  // too far left would cover it.
  EXPECT_LT(ImageMismatch(shot, u"deferred_payment_main.jpg", full, RECT{320, 244, 364, 313}), 5);
  Touch(Mouse::kUp, Key(5).x, Key(5).y);
  EXPECT_LT(LineMismatch(Screen(), u"15000 + 3005_"), 80);

  Press("s");
  shot = Screen();
  Keep("amount_pending");
  EXPECT_LT(LineMismatch(shot, u"15000 + 3005 확인중."), 80);
}

TEST_F(AmountKeypadTest, LinesWithoutAPreset) {
  // Without a preset the digits count at once, with no add key and no plus sign in the line.
  OpenKeypad(u"");
  Press("2500");
  EXPECT_LT(LineMismatch(Screen(), u"2500_"), 80);
  Press("s");
  EXPECT_LT(LineMismatch(Screen(), u"2500 확인중."), 80);
}

}  // namespace
}  // namespace velk::test
