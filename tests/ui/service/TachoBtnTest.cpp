// The tachograph button under a stand-in main dialog on the manual clock: the time since the
// last extraction from Tacho.dat, the minute timer, the tap gate, the long-press drag and its
// saved place, and the button's pixels.
#include <string>
#include <vector>

#include "CTachoBtnDlg.h"
#include "CUIData.h"
#include "ServiceScreenFixture.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

constexpr UINT kCommand = 3036;
constexpr UINT kRefresh = 3026;
constexpr UINT kClose = 3025;
const char kTacho[] = "\\ResidentFlash\\Velkaris\\Tacho.dat";
const char kUIConfig[] = "\\ResidentFlash\\Velkaris\\UIConfig.ini";

// The 22 bytes of Tacho.dat: the 14-digit local time stamp in a 16-byte field, the driver ID.
std::string TachoFile(const std::string& stamp) {
  std::string b = stamp;
  b.resize(16, '\0');
  b += "12345";
  b.resize(22, '\0');
  return b;
}

// The fixture's clock starts at 2024-05-01 12:00:00 local time.
class TachoBtnTest : public ServiceScreenTest {
 protected:
  CTachoBtnDlg& OpenButton(int belowWaitZone = 0) {
    return Open(std::make_unique<CTachoBtnDlg>(belowWaitZone, m_parentWnd.get()));
  }
  CTachoBtnDlg& Button() { return static_cast<CTachoBtnDlg&>(*m_screen); }
  RECT Place() {
    RECT rc{};
    ::GetWindowRect(m_screen->m_hWnd, &rc);
    return rc;
  }
  void TapButton() {
    RECT rc = Place();
    Tap(rc.left + 80, rc.top + 20);
  }
  // The text as the button draws it, checked against a reference drawing at its place.
  int TextMismatch(const Shot& shot, const std::u16string& text) {
    RECT rc = Place();
    RECT box{rc.left + 60, rc.top, rc.left + 160, rc.top + 40};
    return InkMismatch(shot, text, box, 18, RGB(0, 0, 0), DT_VCENTER, rc, shot.At(rc.left + 3, rc.top + 38));
  }
};

TEST_F(TachoBtnTest, ShowsHoursAndMinutesSinceTheStamp) {
  const struct {
    const char* name;
    std::string file;
    const char16_t* text;
    unsigned seconds;
  } cases[] = {
      {"OneHourFiveMinutes", TachoFile("20240501105430"), u"마감 01:05", 3930},
      {"TwentyFiveHours", TachoFile("20240430110000"), u"마감 25:00", 90000},
      {"HundredHours", TachoFile("20240427080000"), u"마감 100:00", 360000},
      {"StampAhead", TachoFile("20240501130000"), u"마감 00:00", 0},
      {"Missing", "", u"마감 00:00", 0},
      {"Truncated", "2024050", u"마감 00:00", 0},
      {"Oversized", TachoFile("20240501105430") + std::string(4000, '9'), u"마감 01:05", 3930},
      {"NotDigits", TachoFile("2024-05-01 10:00"), u"마감 00:00", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.file.empty()) WriteHostFile(kTacho, c.file);
    OpenButton();
    EXPECT_EQ(Button().GetShownElapsed(), c.seconds);
    Shot shot = Screen();
    EXPECT_LT(TextMismatch(shot, c.text), 60);
    if (std::string(c.name) == "OneHourFiveMinutes") Keep("tacho_01_05");
    SendToScreen(kClose, 0, 0);
    Take();
  }
}

TEST_F(TachoBtnTest, MinuteTimerMovesTheTextWithoutReadingTheFileAgain) {
  WriteHostFile(kTacho, TachoFile("20240501115930"));  // 30 s ago
  OpenButton();
  EXPECT_EQ(Button().GetShownElapsed(), 30u);
  WriteHostFile(kTacho, TachoFile("20240501120000"));
  Advance(59900);
  EXPECT_EQ(Button().GetShownElapsed(), 30u);
  Advance(100);
  EXPECT_EQ(Button().GetShownElapsed(), 90u);
  EXPECT_LT(TextMismatch(Screen(), u"마감 00:01"), 60);
  // UM_REFRESH reads the file again: the new extraction counts from 0.
  SendToScreen(kRefresh, 0, 0);
  EXPECT_EQ(Button().GetShownElapsed(), 60u);
}

TEST_F(TachoBtnTest, TapsAreTakenOnlyMoreThanTenSecondsAfterTheExtraction) {
  WriteHostFile(kTacho, TachoFile("20240501100000"));
  OpenButton();
  Take();
  TapButton();
  std::vector<ParentEvent> got = Take();
  EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), Posted(kCommand, 20, 5)})) << Describe(got);

  // A new extraction, announced by UM_REFRESH.
  WriteHostFile(kTacho, TachoFile("20240501120000"));
  SendToScreen(kRefresh, 0, 0);
  const struct {
    const char* name;
    DWORD after;  // ms since the refresh
    std::vector<ParentEvent> want;
  } cases[] = {
      {"EightSeconds", 8000, {}},
      {"TenSeconds", 10000, {}},
      {"ElevenSeconds", 11000, {Sound(55), Posted(kCommand, 20, 5)}},
  };
  DWORD now = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Advance(c.after - now);
    now = c.after;
    TapButton();
    got = Take();
    EXPECT_EQ(got, c.want) << Describe(got);
  }
}

TEST_F(TachoBtnTest, MissingFileIgnoresTaps) {
  OpenButton();
  Take();
  Advance(20000);
  TapButton();
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});
}

TEST_F(TachoBtnTest, SlidingOutBeforeReleasingPostsNothing) {
  WriteHostFile(kTacho, TachoFile("20240501100000"));
  OpenButton();
  Take();
  Touch(Mouse::kDown, 336, 20);
  Touch(Mouse::kMove, 336, 200);
  Touch(Mouse::kUp, 336, 200);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{});
}

TEST_F(TachoBtnTest, PlacedByTheWaitingZoneStripUnlessAPlaceIsSaved) {
  OpenButton(0);
  EXPECT_EQ(Place().left, 256);
  EXPECT_EQ(Place().top, 0);
  EXPECT_EQ(Place().right - Place().left, 167);
  EXPECT_EQ(Place().bottom - Place().top, 40);
  SendToScreen(kRefresh, 1, 0);
  EXPECT_EQ(Place().top, 40);
  SendToScreen(kClose, 0, 0);
  OpenButton(1);
  EXPECT_EQ(Place().left, 256);
  EXPECT_EQ(Place().top, 40);
}

TEST_F(TachoBtnTest, LongPressDragsAndKeepsThePlace) {
  WriteHostFile(kTacho, TachoFile("20240501100000"));
  OpenButton();
  Take();
  Touch(Mouse::kDown, 300, 20);
  Advance(1000);
  EXPECT_EQ(Button().IsDragMode(), 1);
  Shot shot = Screen();
  Keep("tacho_dragging");
  EXPECT_EQ(CountNear(shot, RGB(0, 0, 255), RECT{256, 0, 423, 40}), 167 * 40) << "blue while dragged";
  Touch(Mouse::kMove, 100, 300);  // the window follows the finger, centred on it
  Advance(100);
  EXPECT_EQ(Place().left, 100 - 83);
  EXPECT_EQ(Place().top, 300 - 20);
  // Past the right and bottom edges: held at 633 and 440.
  Touch(Mouse::kMove, 900, 900);
  Touch(Mouse::kUp, 900, 900);
  EXPECT_EQ(Place().left, 633);
  EXPECT_EQ(Place().top, 440);
  std::vector<ParentEvent> got = Take();
  EXPECT_EQ(got, (std::vector<ParentEvent>{Posted(kCommand, 37, 0)})) << "no tap, only the overlay notice" << Describe(got);
  const std::string ini = ReadHostFile(kUIConfig);
  EXPECT_NE(ini.find("[TachoBtnDlg]\r\nLeft=633\r\nTop=440\r\n"), std::string::npos) << ini;

  // The next opening, and a refresh below the strip, keep the saved place.
  SendToScreen(kClose, 0, 0);
  OpenButton(0);
  EXPECT_EQ(Place().left, 633);
  EXPECT_EQ(Place().top, 440);
  SendToScreen(kRefresh, 1, 0);
  EXPECT_EQ(Place().top, 440);
}

TEST_F(TachoBtnTest, SavedPlaceOffTheScreenIsBroughtBack) {
  WriteHostFile(kUIConfig, "[TachoBtnDlg]\r\nLeft=1200\r\nTop=-300\r\n");
  delete g_pUIData;
  g_pUIData = new CUIData();
  g_pUIData->WaitForLoader();
  OpenButton();
  EXPECT_EQ(Place().left, 633);
  EXPECT_EQ(Place().top, 0);
}

TEST_F(TachoBtnTest, ButtonAtItsLayout) {
  WriteHostFile(kTacho, TachoFile("20240501105430"));
  OpenButton();
  Shot shot = Screen();
  // The picture outside the text's box; the text black in (60, 0)-(160, 40) of the window.
  EXPECT_LT(ImageMismatch(shot, u"tacho_nor.jpg", RECT{256, 0, 423, 40}, RECT{256, 0, 316, 40}), 5);
  EXPECT_GT(CountNear(shot, RGB(0, 0, 0), RECT{316, 0, 416, 40}), 40);
  Touch(Mouse::kDown, 290, 20);
  shot = Screen();
  Keep("tacho_pressed");
  EXPECT_LT(ImageMismatch(shot, u"tacho_sel.jpg", RECT{256, 0, 423, 40}, RECT{256, 0, 316, 40}), 5);
  Touch(Mouse::kUp, 290, 20);
}

}  // namespace
}  // namespace velk::test
