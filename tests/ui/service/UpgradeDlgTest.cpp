// The update-in-progress screen on the manual clock: its pictures and gauge read from the
// composed screen, its prompts from the null audio backend's record, its close notice at a
// stand-in main window.
#include <string>
#include <vector>

#include "CUpgradeDlg.h"
#include "ScreenPixels.h"
#include "UserMessages.h"
#include "support/DeviceTest.h"

namespace velk::test {
namespace {

// Each picture is one flat colour, so a single pixel tells which of them shows at a point.
constexpr COLORREF kBackground = RGB(0, 0, 255);
constexpr COLORREF kPicture = RGB(0, 255, 0);
constexpr COLORREF kStep1 = RGB(255, 0, 0);
constexpr COLORREF kStep2 = RGB(255, 255, 0);
constexpr COLORREF kStep3 = RGB(255, 0, 255);

struct Played {
  int id;
  DWORD at;  // ms after the screen opened
  bool async;
};

class UpgradeDlgTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    UseManualClockAtUtc(2024, 3, 5, 1);
    const std::string img = "\\ResidentFlash\\Velkaris\\image\\";
    WriteHostFile(img + "update_bg.jpg", SplitBmp(4, 2, kBackground, kBackground));
    WriteHostFile(img + "autoupdate_img.jpg", SplitBmp(4, 2, kPicture, kPicture));
    WriteHostFile(img + "update_gage_01.jpg", SplitBmp(4, 2, kStep1, kStep1));
    WriteHostFile(img + "update_gage_02.jpg", SplitBmp(4, 2, kStep2, kStep2));
    WriteHostFile(img + "update_gage_03.jpg", SplitBmp(4, 2, kStep3, kStep3));
    for (int id : {11, 27}) WriteWav(id);
    m_hMain = CreateStandInMainWindow();
    g_pUIData = new CUIData();
    g_pUIData->WaitForLoader();
    // Drops whatever was played before the screen opened, so Sounds() reports the screen's own
    // prompts.
    platform::test::TakePlayedSounds();
    // The manual clock stands still until RunFor, so a prompt played while the dialog opens gets
    // the time 0.
    m_nOpened = GetTickCount();
    ASSERT_TRUE(m_dlg.Create(CUpgradeDlg::IDD, NULL));
    Pump();
  }
  void TearDown() override {
    // The UM_CLOSE test has already destroyed the window by the time it gets here.
    if (m_dlg.m_hWnd != NULL) m_dlg.DestroyWindow();
    DestroyWindow(m_hMain);
    delete g_pUIData;
    g_pUIData = NULL;
    CoUninitialize();
    DeviceTest::TearDown();
  }
  // 100 ms of 8 kHz mono 16-bit silence.
  void WriteWav(int id) {
    // Writes the low n bytes of v, lowest first, as WAV headers need: le(1600, 4) gives 40 06 00
    // 00 in hex.
    auto le = [](uint32_t v, int n) {
      std::string s;
      for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
      return s;
    };
    // 8000 samples a second * 2 bytes * 0.1 s. The RIFF size below is 36 more, 1636, because it
    // leaves out the first 8 of the 44 header bytes.
    const uint32_t data = 1600;
    WriteHostFile("\\ResidentFlash\\Velkaris\\sound\\call_" + std::to_string(id) + ".wav",
                  "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
                      le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4) + std::string(data, '\0'));
  }
  void Pump() {
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
      // Counted as it leaves the queue, so only a posted notice is seen; a sent one would go
      // straight to the window procedure.
      if (m.hwnd == m_hMain && m.message == 3036 && m.wParam == 37) ++m_nCloseNotices;
      DispatchMessageW(&m);
    }
  }
  // Moves the clock in 100 ms steps, serving the screen's timers and paints at each.
  void RunFor(DWORD ms) {
    // The steps are whole, so other values round up: RunFor(250) moves the clock 300 ms.
    for (DWORD t = 0; t < ms; t += 100) {
      platform::test::AdvanceClock(100);
      Pump();
    }
  }
  COLORREF ScreenAt(int x, int y) {
    Pump();
    return ComposedPixel(x, y);
  }
  // A point well inside the gauge's area, so its colour names the step being shown.
  COLORREF Gauge() { return ScreenAt(400, 350); }
  std::vector<Played> Sounds() {
    std::vector<Played> out;
    for (const platform::test::PlayedSound& s : platform::test::TakePlayedSounds()) {
      size_t at = s.path.rfind(u"call_");
      int id = 0;
      // Reads the digits after "call_": "call_27.wav" gives 2, then 27. When the name is not
      // found, at + 5 wraps round, but the npos test ends the loop before any character is read,
      // and the id becomes -1.
      for (size_t i = at + 5; at != std::u16string::npos && i < s.path.size() && s.path[i] >= u'0' && s.path[i] <= u'9';
           ++i)
        id = id * 10 + (s.path[i] - u'0');
      out.push_back({at == std::u16string::npos ? -1 : id, s.startTick - m_nOpened, (s.flags & SND_ASYNC) != 0});
    }
    return out;
  }

  HWND m_hMain = NULL;
  CUpgradeDlg m_dlg{NULL};
  DWORD m_nOpened = 0;
  int m_nCloseNotices = 0;
};

TEST_F(UpgradeDlgTest, CoversTheScreenWithItsPicturesAndTheFirstGaugeStep) {
  CRect rc;
  m_dlg.GetWindowRect(&rc);
  EXPECT_EQ(rc, CRect(0, 0, 800, 480));
  EXPECT_EQ(ScreenAt(20, 20), kBackground);
  EXPECT_EQ(ScreenAt(790, 470), kBackground);
  // The update picture at (114, 109)-(677, 329), the gauge at (128, 343)-(674, 359).
  EXPECT_EQ(ScreenAt(114, 109), kPicture);
  // The right and bottom edges are exclusive: column 676 is the picture's last and 677 is
  // background again.
  EXPECT_EQ(ScreenAt(676, 328), kPicture);
  EXPECT_EQ(ScreenAt(113, 109), kBackground);
  EXPECT_EQ(ScreenAt(677, 200), kBackground);
  EXPECT_EQ(ScreenAt(128, 343), kStep1);
  EXPECT_EQ(ScreenAt(673, 358), kStep1);
  EXPECT_EQ(ScreenAt(400, 359), kBackground);
  EXPECT_EQ(ScreenAt(674, 350), kBackground);
}

TEST_F(UpgradeDlgTest, TheGaugeStepsEvery500MsAndARefreshKeepsItsStep) {
  const COLORREF expected[] = {kStep1, kStep2, kStep3, kStep1, kStep2, kStep3, kStep1};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(Gauge(), expected[i]) << "at " << i * 500 << " ms";
    // The fifth reading, at 2000 ms, is split into 200 + 300 ms around a refresh. Had the refresh
    // restarted the timer, the next step would come at 2700 ms and the reading at 2500 ms would
    // still find kStep2.
    RunFor(i == 4 ? 200 : 500);
    if (i == 4) {
      // Between two steps: a refresh repaints the same step and leaves the timer's phase.
      SendMessageW(m_dlg.m_hWnd, UM_REFRESH, 0, 0);
      EXPECT_EQ(Gauge(), kStep2) << "after the refresh";
      RunFor(300);
    }
  }
}

TEST_F(UpgradeDlgTest, PlaysTheStartPromptOnceThenTheReminderAt2And10And18Seconds) {
  // The reminder comes first after 2 s and then every 8 s. Stopping at 18.5 s takes in the one at
  // 18 s and stays well short of a next one at 26 s, hence exactly four sounds with the start
  // prompt.
  RunFor(18500);
  std::vector<Played> played = Sounds();
  ASSERT_EQ(played.size(), 4u);
  const Played expected[] = {{27, 0, true}, {11, 2000, true}, {11, 10000, true}, {11, 18000, true}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(played[i].id, expected[i].id) << i;
    EXPECT_EQ(played[i].at, expected[i].at) << i;
    EXPECT_TRUE(played[i].async) << i;
  }
}

TEST_F(UpgradeDlgTest, TouchesDoNothingAndOnlyUmCloseEndsItWithOneNoticeAndNoMoreSounds) {
  for (int i = 0; i < 3; ++i) {
    platform::test::InjectMouse(platform::test::Mouse::kDown, 400, 350);
    Pump();
    platform::test::InjectMouse(platform::test::Mouse::kUp, 400, 350);
    Pump();
  }
  platform::test::InjectMouse(platform::test::Mouse::kDown, 10, 10);
  Pump();
  platform::test::InjectMouse(platform::test::Mouse::kUp, 10, 10);
  Pump();
  EXPECT_TRUE(m_dlg.IsWindowVisible());
  EXPECT_EQ(Sounds().size(), 1u);  // the start prompt; no key click
  EXPECT_EQ(m_nCloseNotices, 0);

  // The window is gone when the call returns, but the notice is counted only by the Pump that
  // follows.
  EXPECT_EQ(SendMessageW(m_dlg.m_hWnd, UM_CLOSE, 0, 0), 1);
  Pump();
  EXPECT_EQ(m_dlg.m_hWnd, (HWND)NULL);
  EXPECT_EQ(m_nCloseNotices, 1);
  // The clock has not moved since the screen opened, so a timer that outlived the window would
  // play its reminders at 2 s and 10 s within this run.
  RunFor(10000);
  EXPECT_TRUE(Sounds().empty());
}

}  // namespace
}  // namespace velk::test
