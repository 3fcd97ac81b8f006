// The business screen under a stand-in main window: what each touch sends in each state, which
// buttons answer, the please-wait popups, the technician's gestures with their timing, the log
// copy and what the screen draws where.
#include <string>
#include <vector>

#include "CCallBusinessDlg.h"
#include "ServiceTestSupport.h"
#include "UserMessages.h"

namespace velk::test {
namespace {

using platform::test::Mouse;

// Button centres, from the button table.
const POINT kCentre[16] = {{46, 29},   {154, 174}, {154, 278}, {199, 32},  {408, 32},  {437, 186},
                           {437, 290}, {437, 394}, {542, 216}, {542, 349}, {419, 186}, {419, 290},
                           {419, 394}, {665, 216}, {665, 349}, {234, 430}};
const POINT kTopRight = {750, 50};
const POINT kBottomLeft = {40, 440};
const POINT kBottomRight = {760, 440};
const POINT kMiddle = {290, 440};

const char16_t kWaitText[] = u"배차대기 상태로 전환중입니다.\r\n이 창이 자동으로 닫히기 전에 시동을 끄지 마십시오.";
const char16_t kRestText[] = u"휴식 상태로 전환중입니다.\r\n이 창이 자동으로 닫히기 전에 시동을 끄지 마십시오.";
const char16_t kPhoneText[] = u"전화 배차 상태로 전환중입니다.\r\n이 창이 자동으로 닫히면 시동을 꺼주시기 바랍니다.";
const char16_t kTerminalText[] = u"단말기 배차 상태로 전환중입니다.\r\n이 창이 자동으로 닫히기 전에 시동을 끄지 마십시오.";
const char16_t kLogCopyText[] = u"로그를 복사중 입니다.\r\n이 창이 자동으로 닫히기 전에 SD카드를 빼지 마십시오.";
const char16_t kNoCardText[] = u"SD카드가 없습니다.\r\nSD카드를 넣으시고 다시 시도하세요.";

struct State {
  int work, ride, external, tab;
};

CBusinessInfo Info() {
  CBusinessInfo info;
  const char16_t* rows[16] = {u"V2.2.56",      u"RZ4    서울32바1234", u"2024.03",       u"FW 7.1.0",
                              u"VM2.4.1",      u"연동형 카드결제기(PPP)", u"010-1234-5678", u"LTE",
                              u"SKT",          u"R 10002:dispatch.velkaris.test", u"C 12000:10.0.0.7",
                              u"운행 대기",     u"1.0.3",          u"12345",      u"7",
                              u"한국 미터기, 미래시스템 갓등(232)"};
  for (int i = 0; i < 16; ++i) info.m_strRow[i] = rows[i];
  return info;
}

std::u16string Text(const CString& s) { return std::u16string(s.GetString()); }

class BusinessScreenTest : public ServiceScreenTest {
 protected:
  void TearDown() override {
    m_screen.reset();
    ServiceScreenTest::TearDown();
  }
  CCallBusinessDlg& Open(State s, CBusinessInfo info = Info()) {
    LoadImages();
    m_screen = std::make_unique<CCallBusinessDlg>(s.work, info, s.ride, s.external, s.tab, m_parent->Wnd());
    EXPECT_TRUE(m_screen->Create(130, m_parent->Wnd()));
    Pump();
    if (!m_bGesturesFresh) {
      // The corner gestures are counted program-wide, across screens: a touch away from the
      // corners starts them afresh, as in a process that has just started.
      TapAt(kMiddle);
      Pump();
      m_bGesturesFresh = true;
    }
    m_parent->Take();
    return *m_screen;
  }
  void TapAt(POINT p) { Tap(p.x, p.y); }
  CPopupStandIn* Popup(CDialog* p) { return static_cast<CPopupStandIn*>(p); }
  // A log folder with two files and an SD card.
  void LogFiles(bool card) {
    MakeHostDir("\\ResidentFlash\\Log");
    WriteHostFile("\\ResidentFlash\\Log\\2024050112.log", "first");
    WriteHostFile("\\ResidentFlash\\Log\\2024050111.log", "second");
    if (card) MakeHostDir("\\SDMMC");
  }
  bool LogsMoved() {
    return ReadHostFile("\\SDMMC\\Log2\\2024050112.log") == "first" &&
           ReadHostFile("\\SDMMC\\Log2\\2024050111.log") == "second" && !HostExists("\\ResidentFlash\\Log\\2024050112.log");
  }
  // Whatever a thread started by the screen would have asked by now has been handled.
  void Settle() {
    platform::test::WaitForOtherThreadsBlocked(2000);
    Pump();
    platform::test::WaitForOtherThreadsBlocked(2000);
    Pump();
  }

  std::unique_ptr<CCallBusinessDlg> m_screen;
  bool m_bGesturesFresh = false;
};

TEST_F(BusinessScreenTest, TouchesSendTheirCommandsOnlyWhenTheyChangeSomething) {
  struct Case {
    const char* name;
    State state;
    int button;
    std::vector<Received> expected;
    int clicks;
    int rideAfter, tabAfter;
  } cases[] = {
      {"wait while resting", {2, 0, 0, 0}, 1, {Sent(3036, 6, 0)}, 1, 0, 0},
      {"wait while waiting", {1, 0, 0, 0}, 1, {}, 0, 0, 0},
      {"rest while waiting", {1, 0, 0, 0}, 2, {Sent(3036, 5, 0)}, 1, 0, 0},
      {"rest while resting", {2, 0, 0, 0}, 2, {}, 0, 0, 0},
      {"ride-call automatic", {1, 0, 0, 0}, 5, {Posted(3036, 25, 1)}, 1, 1, 0},
      {"ride-call automatic again", {1, 1, 0, 0}, 5, {}, 0, 1, 0},
      {"ride-call off is 3 on the wire", {1, 1, 0, 0}, 7, {Posted(3036, 25, 3)}, 1, 0, 0},
      {"ride-call manual, combined panel", {1, 0, 2, 0}, 11, {Posted(3036, 25, 2)}, 1, 2, 0},
      {"phone dispatch, combined panel", {1, 0, 2, 0}, 13, {Sent(3036, 29, 1)}, 1, 0, 0},
      {"terminal dispatch while on it", {1, 0, 2, 0}, 14, {}, 0, 0, 0},
      {"terminal dispatch, no ride-call", {1, 3, 1, 0}, 9, {Sent(3036, 29, 2)}, 1, 3, 0},
      {"phone dispatch, no ride-call", {1, 3, 2, 0}, 8, {Sent(3036, 29, 1)}, 1, 3, 0},
      {"no panel button without both functions", {1, 3, 0, 0}, 5, {}, 0, 3, 0},
      {"driver ID", {1, 0, 0, 0}, 15, {Sent(3036, 9, 0)}, 1, 0, 0},
      {"system information tab", {1, 0, 0, 0}, 4, {}, 1, 0, 1},
      {"back to call settings", {1, 0, 0, 1}, 3, {}, 1, 0, 0},
      {"rest on the system information tab", {1, 0, 0, 1}, 2, {}, 0, 0, 1},
      {"driver ID before login", {0, 0, 0, 0}, 15, {}, 0, 0, 0},
      {"rest before login", {0, 0, 0, 0}, 2, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCallBusinessDlg& d = Open(c.state);
    const size_t clicks = m_parent->Clicks();
    TapAt(kCentre[c.button]);
    std::vector<Received> got = m_parent->Take();
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(m_parent->Clicks() - clicks, static_cast<size_t>(c.clicks));
    if (!got.empty()) {
      EXPECT_EQ(got[0].soundsBefore, clicks + 1) << "the click comes first";
    }
    EXPECT_EQ(d.GetRideCallMode(), c.rideAfter);
    EXPECT_EQ(d.GetTab(), c.tabAfter);
    EXPECT_EQ(d.GetWorkState(), c.state.work) << "the work state changes only by a new record";
    EXPECT_EQ(d.GetExternalCallState(), c.state.external);
    d.DestroyWindow();
    Pump();
  }
}

TEST_F(BusinessScreenTest, WhichButtonAPressTakesInEachState) {
  // For each button centre, the button it presses (-1: none). Panel variants overlap, so a
  // centre may press another button than its own.
  struct Case {
    const char* name;
    State state;
    int pressed[16];
  } cases[] = {
      {"before login", {0, 1, 2, 0}, {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"system information", {1, 1, 2, 1}, {0, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"ride-call only", {1, 1, 0, 0}, {0, 1, 2, -1, 4, 5, 6, 7, 5, -1, 5, 6, 7, -1, -1, 15}},
      {"neither", {2, 3, 0, 0}, {0, 1, 2, -1, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 15}},
      {"external call only", {1, 3, 1, 0}, {0, 1, 2, -1, 4, 8, -1, -1, 8, 9, -1, -1, -1, -1, -1, 15}},
      {"both", {1, 2, 2, 0}, {0, 1, 2, -1, 4, 10, 11, 12, -1, -1, 10, 11, 12, 13, 14, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCallBusinessDlg& d = Open(c.state);
    for (int i = 0; i < 16; ++i) {
      Touch(Mouse::kDown, kCentre[i].x, kCentre[i].y);
      EXPECT_EQ(d.GetPressedIndex(), c.pressed[i]) << "centre of button " << i;
      Touch(Mouse::kMove, 790, 470);
      Touch(Mouse::kUp, 790, 470);
    }
    EXPECT_TRUE(m_parent->Take().empty());
    d.DestroyWindow();
    Pump();
  }
}

TEST_F(BusinessScreenTest, AStateRequestWaitsBehindItsPopupUntilTheMainWindowAnswers) {
  struct Case {
    const char* name;
    State state;
    int button;
    const char16_t* text;
  } cases[] = {
      {"wait", {2, 0, 0, 0}, 1, kWaitText},
      {"rest", {1, 0, 0, 0}, 2, kRestText},
      {"phone dispatch", {1, 0, 2, 0}, 13, kPhoneText},
      {"terminal dispatch", {1, 3, 1, 0}, 9, kTerminalText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCallBusinessDlg& d = Open(c.state);
    TapAt(kCentre[c.button]);
    ASSERT_TRUE(IsPopupOpen(d.GetStatePopup()));
    EXPECT_EQ(Text(Popup(d.GetStatePopup())->m_strText), c.text);
    EXPECT_EQ(m_parent->Take().size(), 1u);
    // Nothing presses while it is open.
    TapAt(kCentre[15]);
    EXPECT_EQ(d.GetPressedIndex(), -1);
    EXPECT_TRUE(m_parent->Take().empty());
    // A refusal closes it, the states stay.
    EXPECT_EQ(::SendMessageW(d.m_hWnd, UM_RESULT, 6, 0), 0);
    EXPECT_FALSE(IsPopupOpen(d.GetStatePopup()));
    EXPECT_EQ(d.GetWorkState(), c.state.work);
    TapAt(kCentre[15]);
    EXPECT_EQ(m_parent->Take(), std::vector<Received>{Sent(3036, 9, 0)});
    d.DestroyWindow();
    Pump();
  }
}

TEST_F(BusinessScreenTest, ANewRecordClosesThePopupOnlyWhenTheRequestedStateChanged) {
  CCallBusinessDlg& d = Open({2, 1, 2, 0});
  TapAt(kCentre[1]);
  ASSERT_TRUE(IsPopupOpen(d.GetStatePopup()));
  // Ride-call mode and record changes alone leave it open.
  CBusinessInfo info = Info();
  info.m_strRow[14] = u"9";
  d.SetBusinessInfo(2, info, 2, 2);
  EXPECT_EQ(d.GetRideCallMode(), 1) << "pending until UM_REFRESH";
  ::SendMessageW(d.m_hWnd, UM_REFRESH, 0, 0);
  EXPECT_TRUE(IsPopupOpen(d.GetStatePopup()));
  EXPECT_EQ(d.GetRideCallMode(), 2);
  EXPECT_EQ(Text(d.GetInfo().m_strRow[14]), u"9");
  // The work state arrives.
  d.SetBusinessInfo(1, info, 2, 2);
  ::SendMessageW(d.m_hWnd, UM_REFRESH, 0, 0);
  EXPECT_FALSE(IsPopupOpen(d.GetStatePopup()));
  EXPECT_EQ(d.GetWorkState(), 1);

  // The external-call state arriving closes it too.
  TapAt(kCentre[13]);
  ASSERT_TRUE(IsPopupOpen(d.GetStatePopup()));
  d.SetBusinessInfo(1, info, 2, 1);
  ::SendMessageW(d.m_hWnd, UM_REFRESH, 0, 0);
  EXPECT_FALSE(IsPopupOpen(d.GetStatePopup()));
  EXPECT_EQ(d.GetExternalCallState(), 1);

  // UM_CLOSE takes the popup along.
  TapAt(kCentre[14]);
  CDialog* popup = d.GetStatePopup();
  ASSERT_TRUE(IsPopupOpen(popup));
  const HWND hPopup = popup->m_hWnd;
  EXPECT_EQ(::SendMessageW(d.m_hWnd, UM_CLOSE, 0, 0), 1);
  EXPECT_EQ(d.m_hWnd, nullptr);
  EXPECT_FALSE(IsWindow(hPopup));
}

TEST_F(BusinessScreenTest, TheLauncherRowGainsOneTPerRecordWhileLogMsgRTExists) {
  for (bool marker : {false, true}) {
    SCOPED_TRACE(marker);
    MakeHostDir("\\ResidentFlash\\Velkaris");
    if (marker) WriteHostFile("\\ResidentFlash\\Velkaris\\LogMsgRT", "");
    CCallBusinessDlg& d = Open({1, 0, 0, 1});
    const std::u16string expected = marker ? u"1.0.3T" : u"1.0.3";
    EXPECT_EQ(Text(d.GetInfo().m_strRow[12]), expected);
    ::SendMessageW(d.m_hWnd, UM_REFRESH, 0, 0);
    ::SendMessageW(d.m_hWnd, UM_REFRESH, 0, 0);
    EXPECT_EQ(Text(d.GetInfo().m_strRow[12]), expected);
    EXPECT_EQ(d.GetTab(), 1) << "the tab stays";
    d.DestroyWindow();
    Pump();
  }
}

TEST_F(BusinessScreenTest, FiveQuickCornerTapsMoveTheLogsToTheCard) {
  struct Case {
    const char* name;
    std::vector<int> gaps;  // ms before each tap; -1: a tap outside the corner instead
    int startsAt;           // the tap (from 1) that starts the copy; 0 none
  } cases[] = {
      {"gaps of 799 ms", {0, 799, 799, 799, 799}, 5},
      {"a last gap of 800 ms", {0, 100, 100, 100, 800}, 0},
      {"a gap of 800 ms in the middle: six more", {0, 100, 800, 100, 100, 100, 100, 100}, 8},
      {"a tap elsewhere resets", {0, 100, 100, -1, 100, 100}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogFiles(true);
    CCallBusinessDlg& d = Open({1, 0, 0, 0});
    m_popups.m_nMade = 0;
    for (size_t i = 0; i < c.gaps.size(); ++i) {
      if (c.gaps[i] < 0) {
        TapAt(kMiddle);
        continue;
      }
      Run(static_cast<DWORD>(c.gaps[i]));
      TapAt(kTopRight);
      Settle();
      if (static_cast<int>(i + 1) < c.startsAt || c.startsAt == 0) {
        EXPECT_EQ(m_popups.m_nMade, 0) << "after tap " << i + 1;
      }
    }
    if (c.startsAt) {
      ASSERT_TRUE(PumpUntil([&] { return LogsMoved() && !IsPopupOpen(d.GetLogPopup()); }));
      EXPECT_EQ(m_popups.m_nMade, 1) << "the copy popup";
    } else {
      EXPECT_FALSE(LogsMoved());
    }
    EXPECT_TRUE(m_parent->Take().empty());
    d.DestroyWindow();
    Pump();
    Run(1000);  // the next case starts afresh
    TapAt(kMiddle);
  }
}

TEST_F(BusinessScreenTest, TheTapCountOutlivesTheScreen) {
  LogFiles(true);
  Open({1, 0, 0, 0});
  for (int i = 0; i < 3; ++i) TapAt(kTopRight);
  m_screen->SendMessage(UM_CLOSE, 0, 0);
  CCallBusinessDlg& d = Open({1, 0, 0, 0});
  TapAt(kTopRight);
  TapAt(kTopRight);
  ASSERT_TRUE(PumpUntil([&] { return LogsMoved() && !IsPopupOpen(d.GetLogPopup()); }));
}

TEST_F(BusinessScreenTest, TheCopyPopupShowsItsTextAndWithoutACardSaysSoForTwoSeconds) {
  LogFiles(false);
  CCallBusinessDlg& d = Open({1, 0, 0, 0});
  for (int i = 0; i < 5; ++i) TapAt(kTopRight);
  ASSERT_TRUE(PumpUntil([&] { return IsPopupOpen(d.GetLogPopup()) && Popup(d.GetLogPopup())->m_nRefreshes == 1; }));
  CPopupStandIn* popup = Popup(d.GetLogPopup());
  EXPECT_EQ(Text(popup->m_strText), kNoCardText) << "the first text, replaced";
  EXPECT_EQ(m_popups.m_texts, (std::vector<std::u16string>{kLogCopyText, kNoCardText}));
  EXPECT_EQ(m_popups.m_nMade, 1);
  SavePng("business_no_card");
  // The buttons wait behind it; the gestures do not.
  TapAt(kCentre[15]);
  EXPECT_TRUE(m_parent->Take().empty());
  Run(1900);
  Settle();
  EXPECT_TRUE(IsPopupOpen(d.GetLogPopup()));
  Run(100);
  ASSERT_TRUE(PumpUntil([&] { return !IsPopupOpen(d.GetLogPopup()); }));
  EXPECT_TRUE(HostExists("\\ResidentFlash\\Log\\2024050112.log"));
}

TEST_F(BusinessScreenTest, TheCopyPopupOpensForTheCopyAndClosesAfterIt) {
  LogFiles(true);
  CCallBusinessDlg& d = Open({1, 0, 0, 0});
  for (int i = 0; i < 5; ++i) TapAt(kTopRight);
  ASSERT_TRUE(PumpUntil([&] { return LogsMoved() && !IsPopupOpen(d.GetLogPopup()); }));
  EXPECT_EQ(m_popups.m_texts, std::vector<std::u16string>{kLogCopyText});
}

TEST_F(BusinessScreenTest, TheCopyThreadTalksToAClosedScreenNoMore) {
  LogFiles(true);
  Open({1, 0, 0, 0});
  for (int i = 0; i < 5; ++i) TapAt(kTopRight);
  // Closed and deleted while the copy runs; the next screen in its place is not the old one.
  m_screen->SendMessage(UM_CLOSE, 0, 0);
  m_screen.reset();
  const int made = m_popups.m_nMade;
  CCallBusinessDlg& next = Open({1, 0, 0, 0});
  ASSERT_TRUE(PumpUntil([&] { return LogsMoved(); }));
  Settle();
  EXPECT_EQ(m_popups.m_nMade, made);
  EXPECT_EQ(next.GetLogPopup(), nullptr);
}

TEST_F(BusinessScreenTest, BottomLeftThenBottomRightAsksForTheSetup) {
  struct Case {
    const char* name;
    std::vector<POINT> taps;
    int notices;
  } cases[] = {
      {"left, right, right", {kBottomLeft, kBottomRight, kBottomRight}, 2},
      {"left, middle, right", {kBottomLeft, kMiddle, kBottomRight}, 0},
      {"left, left, right", {kBottomLeft, kBottomLeft, kBottomRight}, 0},
      {"right alone", {kBottomRight}, 0},
      {"on a button in between", {kBottomLeft, kCentre[15], kBottomRight}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCallBusinessDlg& d = Open({1, 0, 0, 0});
    for (POINT p : c.taps) TapAt(p);
    std::vector<Received> got = m_parent->Take();
    std::vector<Received> expected(static_cast<size_t>(c.notices), Notified(3036, 28, 0));
    if (c.taps.size() > 1 && c.taps[1].x == kCentre[15].x) expected.insert(expected.begin(), Sent(3036, 9, 0));
    EXPECT_EQ(got, expected);
    d.DestroyWindow();
    Pump();
    TapAt(kMiddle);
  }
}

TEST_F(BusinessScreenTest, GesturesCountWhileAPopupBlocksTheButtons) {
  CCallBusinessDlg& d = Open({2, 0, 0, 0});
  TapAt(kCentre[1]);
  ASSERT_TRUE(IsPopupOpen(d.GetStatePopup()));
  m_parent->Take();
  TapAt(kBottomLeft);
  TapAt(kBottomRight);
  EXPECT_EQ(m_parent->Take(), std::vector<Received>{Notified(3036, 28, 0)});
}

TEST_F(BusinessScreenTest, RestPressedAndReleasedOnCloseStartsTheCardProgram) {
  struct Case {
    const char* name;
    State state;
  } cases[] = {
      {"waiting", {1, 0, 0, 0}},
      {"resting, rest not allowed", {2, 0, 0, 0}},
      {"before login", {0, 0, 0, 0}},
      {"system information tab", {1, 0, 0, 1}},
  };
  platform::test::RecordProcessLaunches(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCallBusinessDlg& d = Open(c.state);
    const size_t clicks = m_parent->Clicks();
    Press(kCentre[2].x, kCentre[2].y, kCentre[0].x, kCentre[0].y);
    auto launches = platform::test::TakeProcessLaunches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].application, u"\\SDMMC\\Excute.exe");
    EXPECT_FALSE(launches[0].commandLine.has_value());
    EXPECT_TRUE(d.IsWindowVisible()) << "not closed";
    EXPECT_TRUE(m_parent->Take().empty()) << "no rest";
    EXPECT_EQ(m_parent->Clicks(), clicks);
    // Pressed elsewhere, released on close: the close button's own rules.
    Press(kCentre[15].x, kCentre[15].y, kCentre[0].x, kCentre[0].y);
    EXPECT_TRUE(platform::test::TakeProcessLaunches().empty());
    d.DestroyWindow();
    Pump();
  }
  platform::test::RecordProcessLaunches(false);
  // Without the program on the card nothing happens.
  CCallBusinessDlg& d = Open({1, 0, 0, 0});
  Press(kCentre[2].x, kCentre[2].y, kCentre[0].x, kCentre[0].y);
  EXPECT_TRUE(d.IsWindowVisible());
}

TEST_F(BusinessScreenTest, CloseEndsTheScreen) {
  CCallBusinessDlg& d = Open({0, 0, 0, 0});
  TapAt(kCentre[0]);
  EXPECT_EQ(d.m_hWnd, nullptr);
  EXPECT_TRUE(m_parent->Take().empty());
}

// Each panel and tick its own colour.
constexpr uint32_t kRideBg = 0x2060A0;
constexpr uint32_t kRideDis = 0x606060;
constexpr uint32_t kOutBg = 0x8040A0;
constexpr uint32_t kRideBg2 = 0x20A060;
constexpr uint32_t kTick = 0xE02060;
constexpr uint32_t kFocus = 0xE0E020;
constexpr uint32_t kLabel = 0xC8FF64;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kDriverId = 0xFF9600;

TEST_F(BusinessScreenTest, CallSettingsDrawTheirPanelTicksAndFocus) {
  Paint("ridecall_bg.jpg", kRideBg);
  Paint("ridecall_dis.jpg", kRideDis);
  Paint("outcall_bg.jpg", kOutBg);
  Paint("ridecall_bg2.jpg", kRideBg2);
  for (const char* f : {"ridecall_auto_check.jpg", "ridecall_manual_check.jpg", "ridecall_unuse_check.jpg",
                        "ridecall_auto2_check.jpg", "ridecall_manual2_check.jpg", "ridecall_unuse2_check.jpg",
                        "outcall_set3_check.jpg", "outcall_unset3_check.jpg", "outcall_set_check.jpg",
                        "outcall_unset_check.jpg"})
    Paint(f, kTick);
  Paint("call_setting_wait_but_foc.jpg", kFocus);
  Paint("call_setting_rest_but_foc.jpg", kFocus);
  struct Case {
    const char* name;
    State state;
    uint32_t panel;
    std::vector<POINT> ticks;
    POINT focus;
    Box minutes;  // where the switching time is; empty when not shown
  } cases[] = {
      {"ride-call automatic", {1, 1, 0, 0}, kRideBg, {{330, 150}}, {40, 140}, {620, 160, 645, 185}},
      {"ride-call off, resting", {2, 0, 0, 0}, kRideBg, {{330, 360}}, {40, 244}, {620, 160, 645, 185}},
      {"neither", {1, 3, 0, 0}, kRideDis, {}, {40, 140}, {0, 0, 0, 0}},
      {"phone dispatch only", {1, 3, 1, 0}, kOutBg, {{430, 180}}, {40, 140}, {0, 0, 0, 0}},
      {"terminal dispatch only", {1, 3, 2, 0}, kOutBg, {{430, 315}}, {40, 140}, {0, 0, 0, 0}},
      {"both, manual and terminal", {1, 2, 2, 0}, kRideBg2, {{330, 255}, {570, 315}}, {40, 140}, {405, 195, 422, 215}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCallBusinessDlg& d = Open(c.state);
    EXPECT_TRUE(ColourAt(780, 80, c.panel)) << std::hex << ScreenAt(780, 80);
    for (POINT p : c.ticks) EXPECT_TRUE(ColourAt(p.x, p.y, kTick)) << p.x << "," << p.y;
    EXPECT_TRUE(ColourAt(c.focus.x, c.focus.y, kFocus));
    if (c.minutes.right > 0) {
      EXPECT_GT(CountNear(c.minutes, kWhite), 5) << "the minutes";
    }
    EXPECT_GT(CountNear({21, 396, 197, 464}, kDriverId), 40) << "the driver ID";
    EXPECT_TRUE(ColourAt(101, 50, kPressed)) << "call settings tab in its pressed look";
    EXPECT_TRUE(ColourAt(310, 50, kButton)) << "system tab normal";
    d.DestroyWindow();
    Pump();
  }
}

TEST_F(BusinessScreenTest, PressedLooksSkipTheButtonOfTheCurrentState) {
  CCallBusinessDlg& d = Open({1, 0, 0, 0});
  Touch(Mouse::kDown, kCentre[2].x, kCentre[2].y);
  EXPECT_TRUE(ColourAt(42, 300, kPressed)) << "rest pressed";
  Touch(Mouse::kMove, 790, 470);
  Touch(Mouse::kDown, kCentre[7].x, kCentre[7].y);
  EXPECT_EQ(d.GetPressedIndex(), 7);
  EXPECT_FALSE(ColourAt(325, 430, kPressed)) << "off is the current mode: no pressed look";
  Touch(Mouse::kMove, 790, 470);
  Touch(Mouse::kUp, 790, 470);
}

TEST_F(BusinessScreenTest, SystemInformationShowsLabelsAndRows) {
  for (bool gini : {false, true}) {
    SCOPED_TRACE(gini);
    if (gini) MakeHostDir("\\SDMMC\\GNX\\Bin");
    CCallBusinessDlg& d = Open({1, 1, 0, 1});
    EXPECT_GT(CountNear({29, 88, 239, 112}, kLabel), 30) << "row 0 label";
    EXPECT_EQ(CountNear({29, 112, 239, 136}, kLabel), 0) << "row 1 has none";
    EXPECT_GT(CountNear({266, 112, 772, 136}, kWhite), 30) << "row 1 value";
    EXPECT_GT(CountNear({29, 376, 239, 400}, kLabel), 30) << "launcher";
    EXPECT_GT(CountNear({29, 400, 239, 424}, kLabel), 30) << "ride-call line";
    EXPECT_GT(CountNear({29, 424, 239, 448}, kLabel), 30) << "devices line";
    EXPECT_TRUE(ColourAt(101, 50, kButton)) << "call settings tab normal";
    EXPECT_TRUE(ColourAt(310, 50, kPressed)) << "system tab in its pressed look";
    SavePng(gini ? "business_sysinfo_gini" : "business_sysinfo");
    d.DestroyWindow();
    Pump();
  }
  CBusinessInfo info = Info();
  info.m_strRow[15] = u"";
  Open({0, 0, 0, 0}, info);
  EXPECT_EQ(CountNear({29, 400, 239, 448}, kLabel), 0) << "mode off, no devices: neither line";
  EXPECT_TRUE(ColourAt(200, 30, kPanel)) << "no tabs before login";
  SavePng("business_logged_out");
}

TEST_F(BusinessScreenTest, ScreenshotsAsTheDriverSeesThem) {
  struct Shot {
    const char* name;
    State state;
  } shots[] = {
      {"business_ridecall", {1, 1, 0, 0}},
      {"business_neither", {2, 3, 0, 0}},
      {"business_outcall", {1, 3, 1, 0}},
      {"business_both", {1, 2, 2, 0}},
  };
  for (const Shot& s : shots) {
    CCallBusinessDlg& d = Open(s.state);
    SavePng(s.name);
    d.DestroyWindow();
    Pump();
  }
  Open({2, 0, 0, 0});
  TapAt(kCentre[1]);
  SavePng("business_wait_popup");
}

}  // namespace
}  // namespace velk::test
