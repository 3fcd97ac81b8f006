// The floating voice button under a stand-in main dialog: the tap, the default places with and
// without GiNi, the saved place (held on the screen when read back), the long-press drag that
// stops at the lower right corner and stores its place, and the button's pixels.
#include <string>
#include <vector>

#include "CUIData.h"
#include "CVoiceBtnDlg.h"
#include "ServiceScreenFixture.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

constexpr UINT kRefresh = 3026;
constexpr UINT kClose = 3025;
// Expected both when the button closes and when a drag ends, so a test that does both has to empty
// the record in between.
const ParentEvent kClosed = Posted(3036, 37, 0);
const char kUIConfig[] = "\\ResidentFlash\\Velkaris\\UIConfig.ini";

class VoiceBtnTest : public ServiceScreenTest {
 protected:
  CVoiceBtnDlg& OpenButton() { return Open(std::make_unique<CVoiceBtnDlg>(m_parentWnd.get())); }
  RECT Place() {
    RECT rc{};
    ::GetWindowRect(m_screen->m_hWnd, &rc);
    return rc;
  }
  // Replaces the settings file and the global data built from it. An empty text deletes the file,
  // since one written by an earlier case would otherwise still be there. A button opened before
  // the call should be gone first, as the old g_pUIData is deleted.
  void ReloadUIData(const std::string& ini) {
    if (ini.empty())
      DeleteFileW(u"\\ResidentFlash\\Velkaris\\UIConfig.ini");
    else
      WriteHostFile(kUIConfig, ini);
    delete g_pUIData;
    g_pUIData = new CUIData();
    g_pUIData->WaitForLoader();
  }
};

TEST_F(VoiceBtnTest, TapAsksForTheVoiceSearch) {
  OpenButton();
  Take();
  Tap(120, 400);
  std::vector<ParentEvent> got = Take();
  // The key click comes before the request, and the request is sent, not posted.
  EXPECT_EQ(got, (std::vector<ParentEvent>{Sound(55), Sent(3027, 0, 0)})) << Describe(got);
  // Pressed, slid off and lifted outside: nothing; lifted back on the button: nothing either.
  Touch(Mouse::kDown, 120, 400);
  // x = 300 is well past the button's right edge at 163. Leaving the button cancels the press for
  // good, so coming back in the second round does not revive it.
  Touch(Mouse::kMove, 300, 400);
  Touch(Mouse::kUp, 300, 400);
  Touch(Mouse::kDown, 120, 400);
  Touch(Mouse::kMove, 300, 400);
  Touch(Mouse::kMove, 120, 400);
  Touch(Mouse::kUp, 120, 400);
  got = Take();
  EXPECT_EQ(got, std::vector<ParentEvent>{}) << Describe(got);
  SendToScreen(kClose, 0, 0);
  EXPECT_EQ(Take(), std::vector<ParentEvent>{kClosed});
}

TEST_F(VoiceBtnTest, OpensAtTheSavedPlaceHeldOnTheScreenElseByTheNavigation) {
  // A place counts as saved only when neither value is -1; with one missing, both defaults apply.
  // Other values are held on the 800x480 screen: 900 becomes 800 - 74 = 726, 700 becomes 480 - 68
  // = 412, and -30 and -5 become 0.
  const struct {
    const char* name;
    bool gini;
    const char* ini;
    int x, y;
  } cases[] = {
      {"no file", false, "", 89, 368},
      {"no file, GiNi", true, "", 163, 40},
      {"only Left saved", true, "[VoiceBtnDlg]\r\nLeft=10\r\nTop=-1\r\n", 163, 40},
      {"only Top saved", false, "[VoiceBtnDlg]\r\nLeft=-1\r\nTop=10\r\n", 89, 368},
      {"saved", true, "[VoiceBtnDlg]\r\nLeft=500\r\nTop=200\r\n", 500, 200},
      {"saved past the lower right", false, "[VoiceBtnDlg]\r\nLeft=900\r\nTop=700\r\n", 726, 412},
      {"saved above the upper left", false, "[VoiceBtnDlg]\r\nLeft=-30\r\nTop=-5\r\n", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_screen.reset();
    // The folder's presence alone selects the GiNi place. Both branches set it, because the folder
    // outlives the case that made it.
    if (c.gini)
      MakeHostDir("\\SDMMC\\GNX\\Bin");
    else
      RemoveDirectoryW(u"\\SDMMC\\GNX\\Bin");
    ReloadUIData(c.ini);
    OpenButton();
    RECT rc = Place();
    EXPECT_EQ(rc.left, c.x);
    EXPECT_EQ(rc.top, c.y);
    EXPECT_EQ(rc.right - rc.left, 74);
    EXPECT_EQ(rc.bottom - rc.top, 68);
    // Stays false if the window is not in the list at all, so that fails too.
    bool topmost = false;
    for (const auto& w : platform::TopLevelWindows(true))
      if (w.hwnd == m_screen->m_hWnd) topmost = w.topmost && w.visible;
    EXPECT_TRUE(topmost);
  }
}

TEST_F(VoiceBtnTest, DraggedToTheLowerRightCornerStopsThereAndIsRemembered) {
  OpenButton();
  Take();
  Touch(Mouse::kDown, 120, 400);
  // Holding still for a second turns the press into a drag.
  Advance(1000);
  Shot shot = Screen();
  Keep("voice_button_dragging");
  EXPECT_EQ(CountNear(shot, RGB(0, 0, 255), RECT{89, 368, 163, 436}), 74 * 68) << "blue while held";
  Touch(Mouse::kMove, 700, 300);  // within the screen: centred on the finger
  Advance(100);
  // Half the button's 74x68 size is taken off the finger's position, giving 663 and 266.
  EXPECT_EQ(Place().left, 700 - 37);
  EXPECT_EQ(Place().top, 300 - 34);
  // Centred on this point the button would start at 762, 445, so both limits apply.
  Touch(Mouse::kMove, 799, 479);
  Advance(100);
  EXPECT_EQ(Place().left, 726);
  EXPECT_EQ(Place().top, 412);
  Touch(Mouse::kUp, 799, 479);
  std::vector<ParentEvent> got = Take();
  EXPECT_EQ(got, std::vector<ParentEvent>{kClosed}) << "no tap, the overlays redrawn" << Describe(got);
  const std::string ini = ReadHostFile(kUIConfig);
  EXPECT_NE(ini.find("[VoiceBtnDlg]\r\nLeft=726\r\nTop=412\r\n"), std::string::npos) << ini;
  // Opened again, it is where it was left.
  m_screen->DestroyWindow();
  // Discards what closing the button sent, and the reload then makes the place come from the file,
  // not from data still in memory.
  Take();
  ReloadUIData(ini);
  OpenButton();
  EXPECT_EQ(Place().left, 726);
  EXPECT_EQ(Place().top, 412);
}

TEST_F(VoiceBtnTest, ButtonAtItsLayout) {
  OpenButton();
  Shot shot = Screen();
  Keep("voice_button");
  EXPECT_LT(ImageMismatch(shot, u"voice_nor.jpg", RECT{89, 368, 163, 436}), 5);
  Touch(Mouse::kDown, 120, 400);
  shot = Screen();
  Keep("voice_button_pressed");
  EXPECT_LT(ImageMismatch(shot, u"voice_sel.jpg", RECT{89, 368, 163, 436}), 5);
  Touch(Mouse::kUp, 120, 400);
  // A refresh brings it above another topmost window.
  HWND other = CreateWindowExW(WS_EX_TOPMOST, u"STATIC", u"other", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
                               NULL, NULL);
  // The other window is newer, topmost and covers the whole screen, so the button's picture can
  // show only if the refresh raised it.
  SendToScreen(kRefresh, 0, 0);
  EXPECT_LT(ImageMismatch(Screen(), u"voice_nor.jpg", RECT{89, 368, 163, 436}), 5);
  DestroyWindow(other);
}

}  // namespace
}  // namespace velk::test
