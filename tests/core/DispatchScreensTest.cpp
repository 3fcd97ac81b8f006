// The screens the main window's messages open and close: a message in the car's state of the
// case, with the screens the case opened first, and which screen is open afterwards and in what
// state; the messages an open screen is sent.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CCallData.h"
#include "CCallServiceDlg.h"
#include "CSmsHst.h"
#include "CVoiceCallDlg.h"
#include "CWaitCallDlg.h"
#include "CWaitZoneDlg.h"
#include "DispatchTestSupport.h"

// Runs the real main dialog, sends it numbered messages and checks its child dialogs through its
// member pointers. A table-driven test takes each row through the same path: a free car, the
// screens opened beforehand, the row's own car state, the message, then the checks on open and
// closed screens and on one screen's state. Separate tests cover sequences where one message
// depends on what an earlier one left behind, or where the messages a child window receives
// matter. The call data and the history store are globals, so state has to be set before the
// message that reads it.
extern CSmsHst g_SmsHst;

namespace {

using velk::test::Car;
using velk::test::CaseName;
using velk::test::DispatchTest;
using velk::test::WindowSpy;

// The values appear in failure texts as plain numbers counted from 0, so "screen 9" means kKeypad.
// A new screen needs a case in Member and in Open, and one in StateOf if it has a state worth
// checking.
enum Screen {
  kCallService, kWaitCall, kCallInfo, kManualTakeOn, kHistory, kWaitAreaList, kBusiness, kVoiceSearch,
  kUpgrade, kKeypad, kVoiceButton, kWaitZone, kVoiceCall, kCallMenu, kSetup, kAmountKeypad, kTachoButton,
};

// Reads the dialog's member at each call instead of keeping a pointer, so a check made after a
// message sees what that message left there.
CWnd* Member(CVelkarisDlg& d, Screen s) {
  switch (s) {
    case kCallService: return d.m_pCallServiceDlg;
    case kWaitCall: return d.m_pWaitCallDlg;
    case kCallInfo: return d.m_pCallInfoViewDlg;
    case kManualTakeOn: return d.m_pManualTakeOnCallDlg;
    case kHistory: return d.m_pCallSmsHstDlg;
    case kWaitAreaList: return d.m_pCallWaitAreaDlg;
    case kBusiness: return d.m_pCallBusinessDlg;
    case kVoiceSearch: return d.m_pVoiceRecognizeDlg;
    case kUpgrade: return d.m_pUpgradeDlg;
    case kKeypad: return d.m_pInputUserIdDlg;
    case kVoiceButton: return d.m_pVoiceBtnDlg;
    case kWaitZone: return d.m_pWaitZoneDlg;
    case kVoiceCall: return d.m_pVoiceCallDlg;
    case kCallMenu: return d.m_pCallMenuDlg;
    case kSetup: return d.m_pDeviceConfigDlg;
    case kAmountKeypad: return d.m_pInputDeferredPaymentDlg;
    case kTachoButton: return d.m_pTachoBtnDlg;
  }
  return nullptr;
}

// The state a screen shows: the strips' and the voice call's state, the call screen's mode; -1
// for the others.
int StateOf(CVelkarisDlg& d, Screen s) {
  // The open check comes before any dereference below. A closed screen therefore gives -1, which
  // can never equal a state a row asks for, since those are 0 or more.
  if (!CVelkarisDlg::IsOpen(Member(d, s))) return -1;
  if (s == kWaitCall) return d.m_pWaitCallDlg->GetState();
  if (s == kVoiceCall) return d.m_pVoiceCallDlg->GetState();
  if (s == kCallService) return d.m_pCallServiceDlg->GetMode();
  return -1;
}

// Rows fill this by position, so moving or inserting a field shifts the meaning of the whole
// table. PrintTo lets gtest show the row's name instead of its raw bytes.
struct ScreenCase {
  const char* name;
  friend void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  Car car;
  std::vector<Screen> before;  // opened first
  std::vector<Screen> open;    // afterwards
  std::vector<Screen> closed;
  // Must be given in each row because of the positional order, but is read only when state is 0 or
  // more.
  Screen stateOf;
  int state;                   // of stateOf; -1: not looked at
};

class ScreenFixture : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    OpenWith({});
    g_CallData.SetVoiceDestEnable(1);  // the voice button shows after the login
  }

  // Opens a screen by calling the main dialog directly, without the message under test. A failed
  // assertion here only leaves this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop the test as well.
  void Open(Screen s) {
    CVelkarisDlg& d = *dlg_;
    switch (s) {
      case kCallService: d.RunCallServiceDlg(6); break;
      case kWaitCall: d.RunWaitCallDlg(0); break;
      case kCallInfo: d.RunCallInfoViewDlg(); break;
      case kManualTakeOn: d.RunManualTakeOnCallDlg(); break;
      case kHistory: d.RunCallSmsHstDlg(0); break;
      case kWaitAreaList: d.RunCallWaitAreaDlg(0); break;
      case kBusiness: d.RunCallBusinessDlg(0); break;
      case kVoiceSearch: d.RunVoiceRecognizeDlg(2, 0); break;
      case kUpgrade: d.RunUpgradeDlg(); break;
      case kKeypad: d.RunInputUserIdDlg(); break;
      case kVoiceButton: d.RunVoiceBtnDlg(); break;
      case kWaitZone: d.RunWaitZoneDlg(u"Gangnam", 1, 2); break;
      case kVoiceCall: d.RunVoiceCallDlg(1); break;
      // This is a toggle: it opens the menu only if the menu is closed beforehand.
      case kCallMenu: d.ToggleCallMenuDlg(); break;
      case kSetup: d.RunDeviceConfigDlg(); break;
      case kAmountKeypad: d.RunInputDeferredPaymentDlg(0); break;
      case kTachoButton: d.RunTachoBtnDlg(); break;
    }
    // Lets pending work finish before the check.
    Settle();
    ASSERT_TRUE(CVelkarisDlg::IsOpen(Member(d, s))) << "screen " << s << " did not open";
  }
};

class Screens : public ScreenFixture, public ::testing::WithParamInterface<ScreenCase> {};
// These tests do not call Apply, so each one sets the login, ride or call state it depends on.
class ScreenMessages : public ScreenFixture {};

TEST_P(Screens, OpenAndCloseAsTheMessageSays) {
  const ScreenCase& c = GetParam();
  Car free;
  // The preceding screens are opened with a logged-in, empty car, and the row's state follows only
  // afterwards. RestClosesTheCallScreen, for example, opens the call screen at carState 1 and only
  // then goes to 3.
  Apply(free);
  for (Screen s : c.before) ASSERT_NO_FATAL_FAILURE(Open(s));
  Apply(c.car);
  // The keypad's close waits 100 ms between its tries: the clock may move by itself meanwhile.
  const bool waits = c.msg == 3036 && c.wParam == 11;
  if (waits) platform::test::SetClockAutoJump(true);
  dlg_->SendMessage(c.msg, c.wParam, c.lParam);
  // Switched off again before Settle, so the clock moves by itself only while the message is being
  // handled.
  if (waits) platform::test::SetClockAutoJump(false);
  Settle();
  for (Screen s : c.open) EXPECT_TRUE(CVelkarisDlg::IsOpen(Member(*dlg_, s))) << "screen " << s << " open";
  for (Screen s : c.closed) EXPECT_FALSE(CVelkarisDlg::IsOpen(Member(*dlg_, s))) << "screen " << s << " closed";
  // Because StateOf gives -1 for a closed screen, this also proves the screen open. PhoneEnded
  // relies on that: kVoiceCall is in neither list, yet state 4 can only be read from an open
  // screen.
  if (c.state >= 0) {
    EXPECT_EQ(StateOf(*dlg_, c.stateOf), c.state);
  }
}

Car Dispatched() { Car c; c.callState = 1; return c; }
Car Occupied() { Car c; c.ride = 1; return c; }
Car LoggedOut() { Car c; c.login = 0; return c; }
// Apply turns this flag into a made-up thread handle on the dialog; the fixture's TearDown clears
// it before the dialog is taken down.
Car Air() { Car c; c.airUpdate = 1; return c; }
Car Locked() { Car c; c.callLock = 1; return c; }

// Each row reads: name, message, wParam, lParam, car, opened before, open after, closed after,
// stateOf, state. AnotherCarGotTheCall opens the bid strip, sends 3036 with 2 and 6, and expects
// the strip still open and in state 1. A screen in neither list is not checked, so a row says
// nothing about side effects on others.
const ScreenCase kScreenCases[] = {
    {"AnOfferOpensTheCallScreen", 3036, 1, 0, Car(), {}, {kCallService}, {}, kCallService, -1},
    {"AcceptingOpensTheBidStrip", 3036, 1, 1, Car(), {kCallService}, {kWaitCall}, {}, kWaitCall, 0},
    {"RefusingOpensNothing", 3036, 1, 2, Car(), {}, {}, {kWaitCall, kCallService}, kWaitCall, -1},
    {"ClosingClosesTheCallScreen", 3036, 1, 3, Car(), {kCallService}, {}, {kCallService, kWaitCall}, kWaitCall, -1},
    {"DispatchedOpensTheCallInfoAndTheDetail", 3036, 2, 0, Dispatched(), {kWaitCall}, {kCallInfo, kCallService},
     {kWaitCall}, kCallService, -1},
    {"AnotherCarGotTheCall", 3036, 2, 6, Car(), {kWaitCall}, {kWaitCall}, {}, kWaitCall, 1},
    {"BoardingFailureClosesTheCallInfo", 3036, 2, 5, Dispatched(), {kCallInfo, kWaitCall}, {}, {kCallInfo, kWaitCall},
     kWaitCall, -1},
    {"ManualTakeOnButtonOpens", 3036, 24, 0, Occupied(), {}, {kManualTakeOn}, {}, kWaitCall, -1},
    {"ManualTakeOnButtonCloses", 3036, 24, 2, Occupied(), {kManualTakeOn}, {}, {kManualTakeOn}, kWaitCall, -1},
    {"ManualTakeOnTapped", 3036, 24, 1, Occupied(), {kManualTakeOn}, {}, {kManualTakeOn}, kWaitCall, -1},
    {"TakeOnOffClosesTheManualButton", 3036, 25, 3, Occupied(), {kManualTakeOn}, {}, {kManualTakeOn}, kWaitCall, -1},
    {"NoticesMenu", 2225, 0, 0, Car(), {}, {kHistory}, {}, kWaitCall, -1},
    {"CallHistoryMenu", 2226, 0, 0, Car(), {}, {kHistory}, {}, kWaitCall, -1},
    {"NoticesMenuNotLoggedIn", 2225, 0, 0, LoggedOut(), {}, {}, {kHistory}, kWaitCall, -1},
    {"NoticesMenuDuringAnAirUpdate", 2225, 0, 0, Air(), {}, {}, {kHistory}, kWaitCall, -1},
    {"WaitAreaMenu", 2227, 0, 0, Car(), {}, {kWaitAreaList}, {}, kWaitCall, -1},
    {"WaitAreaMenuLocked", 2227, 0, 0, Locked(), {}, {}, {kWaitAreaList}, kWaitCall, -1},
    {"BusinessMenu", 2230, 0, 0, Car(), {}, {kBusiness}, {}, kWaitCall, -1},
    {"BusinessMenuBeforeTheLogin", 2230, 0, 0, LoggedOut(), {}, {kBusiness}, {}, kWaitCall, -1},
    {"BusinessMenuLocked", 2230, 0, 0, Locked(), {}, {}, {kBusiness}, kWaitCall, -1},
    {"CallServiceMenu", 2231, 0, 0, Car(), {}, {kCallService}, {}, kWaitCall, -1},
    {"CallServiceToggleOpens", 2231, 1, 0, Car(), {}, {kCallService}, {}, kWaitCall, -1},
    {"CallServiceToggleCloses", 2231, 1, 0, Car(), {kCallService}, {}, {kCallService}, kWaitCall, -1},
    {"VoiceButton", 3027, 0, 0, Car(), {}, {kVoiceSearch}, {}, kWaitCall, -1},
    {"VoiceSearchResults", 3036, 38, 0, Car(), {}, {kVoiceSearch}, {}, kWaitCall, -1},
    {"AirUpdateStarts", 3043, 1, 0, Car(), {kHistory, kBusiness, kWaitAreaList, kCallService, kWaitZone}, {kUpgrade},
     {kHistory, kBusiness, kWaitAreaList, kCallService, kWaitZone}, kWaitCall, -1},
    {"AirUpdateNotReady", 3043, 2, 2, Car(), {kUpgrade}, {}, {kUpgrade}, kWaitCall, -1},
    {"DriverIdAsked", 3036, 9, 0, LoggedOut(), {}, {kKeypad}, {}, kWaitCall, -1},
    {"LoggedIn", 3036, 11, 0, Car(), {kKeypad}, {kVoiceButton}, {kKeypad}, kWaitCall, -1},
    {"WaitingZoneLeft", 3040, 4, 0, Car(), {kWaitZone}, {}, {kWaitZone}, kWaitCall, -1},
    {"BoardingClosesTheStrips", 2077, 0, 0, Car(), {kWaitZone, kWaitCall, kCallInfo}, {},
     {kWaitZone, kWaitCall, kCallInfo}, kWaitCall, -1},
    {"BoardingADispatchedCallClosesTheCallScreen", 2077, 0, 0, Dispatched(), {kCallService}, {}, {kCallService},
     kWaitCall, -1},
    {"AlightingClosesTheManualButton", 2078, 0, 0, Occupied(), {kManualTakeOn}, {}, {kManualTakeOn}, kWaitCall, -1},
    {"PhoneRings", 3036, 17, 0, Car(), {}, {kVoiceCall}, {}, kVoiceCall, 1},
    {"PhoneConnected", 3036, 19, 0, Car(), {kVoiceCall}, {kVoiceCall}, {}, kVoiceCall, 3},
    {"PhoneConnectedWithBit10", 3036, 19, 0x10, Car(), {kVoiceCall}, {kVoiceCall}, {}, kVoiceCall, 1},
    {"PhoneEnded", 3036, 18, 0, Car(), {kVoiceCall}, {}, {}, kVoiceCall, 4},
    {"PhoneEndedWithoutTheScreen", 3036, 18, 0, Car(), {}, {}, {kVoiceCall}, kVoiceCall, -1},
    {"CallMenuOpens", 3036, 27, 0, Car(), {}, {kCallMenu}, {}, kWaitCall, -1},
    {"CallMenuCloses", 3036, 27, 0, Car(), {kCallMenu}, {}, {kCallMenu}, kWaitCall, -1},
    {"SetupWizard", 3036, 28, 0, Car(), {}, {kSetup}, {}, kWaitCall, -1},
    {"AmountKeypad", 3036, 42, 0, Car(), {}, {kAmountKeypad}, {}, kWaitCall, -1},
    {"RestClosesTheCallScreen", 3036, 7, 0, [] { Car c; c.carState = 3; return c; }(), {kCallService}, {},
     {kCallService}, kWaitCall, -1},
};

// CaseName makes the row's name part of the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Dispatch, Screens, ::testing::ValuesIn(kScreenCases), CaseName());

TEST_F(ScreenMessages, TheWaitingZoneStripShowsTheAreaOnlyForAnEmptyCarInAnArea) {
  g_CallData.SetCallLogin(1);
  g_CallData.SetWaitArea(7, 1, 3, "Gangnam", 7);
  // The area is already set here, so the occupied state alone accounts for the strip staying
  // closed.
  g_CallData.SetRideState(1);
  dlg_->SendMessage(3040, 1, 0);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pWaitZoneDlg)) << "occupied";
  g_CallData.SetRideState(0);
  dlg_->SendMessage(3040, 2, 0);
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pWaitZoneDlg));
  // The 3 is the third value given to SetWaitArea above.
  EXPECT_EQ(dlg_->m_pWaitZoneDlg->GetStripText(), CString(u"Gangnam [순번 3]"));
  dlg_->SendMessage(3040, 4, 0);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pWaitZoneDlg));
  EXPECT_EQ(g_CallData.GetWaitAreaCode(), 0);
  // The car is still empty, so only the area cleared by the previous message keeps the strip
  // closed now.
  dlg_->SendMessage(3040, 1, 0);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pWaitZoneDlg)) << "no area any more";
}

TEST_F(ScreenMessages, ADeletionRefreshesTheHistoryScreenWithItsStore) {
  g_CallData.SetCallLogin(1);
  // The store is global and may hold entries from earlier tests; the count checked at the end
  // needs a known start.
  g_SmsHst.DeleteAll();
  g_SmsHst.Add(u"notice", u"2026/03/02 08:00:00");
  dlg_->SendMessage(2225, 0, 0);
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pCallSmsHstDlg));
  // Attached after the screen has opened, so messages from the opening are not counted.
  WindowSpy spy(dlg_->m_pCallSmsHstDlg->GetSafeHwnd());
  dlg_->SendMessage(3028, 0, 0);
  dlg_->SendMessage(3028, 0, 7);
  std::vector<WindowSpy::Sent> refresh = spy.Of(3026);
  ASSERT_EQ(refresh.size(), 2u);
  // The lParam of 3028 arrives at the history screen as the wParam of 3026: 0 first, then 7.
  EXPECT_EQ(refresh[0].wParam, 0u);
  EXPECT_EQ(refresh[1].wParam, 7u) << "a store it does not know: only the refresh";
  EXPECT_EQ(g_SmsHst.GetCount(), 0);
}

// A spy of one screen's window that records every message of one number.
class Recorder {
 public:
  Recorder(HWND h, UINT msg) : h_(h), msg_(msg) {
    // Set before the procedure is swapped, because Proc dereferences it on its first message.
    Self() = this;
    old_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  ~Recorder() {
    // The window may already be gone. If it still exists, its own procedure must be back before
    // the slot is cleared, or the next message would reach Proc with a null recorder.
    if (IsWindow(h_)) SetWindowLongPtrW(h_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
    Self() = nullptr;
  }
  std::vector<WPARAM> got;

 private:
  static Recorder*& Self() {
    static Recorder* self = nullptr;
    return self;
  }
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Recorder* r = Self();
    if (m == r->msg_) r->got.push_back(w);
    return CallWindowProcW(r->old_, h, m, w, l);
  }
  HWND h_;
  UINT msg_;
  WNDPROC old_ = nullptr;
};

TEST_F(ScreenMessages, TheBusinessScreenHearsTheOutcomeOfItsRequests) {
  g_CallData.SetCallLogin(1);
  g_CallData.SetCarState(1);
  ASSERT_NO_FATAL_FAILURE(Open(kBusiness));
  Recorder rec(dlg_->m_pCallBusinessDlg->GetSafeHwnd(), 3032);
  // Set after the screen is open, so that the requests below are refused for an occupied car.
  g_CallData.SetRideState(1);
  dlg_->SendMessage(3036, 5, 0);   // rest refused: occupied
  dlg_->SendMessage(3036, 29, 1);  // external calls refused: occupied
  dlg_->SendMessage(3032, 6, 0);   // the login thread's outcome, passed on
  dlg_->SendMessage(3032, 7, 0);   // not one of them
  // The wParam of each passed-on message comes through in sending order; 7 must be absent.
  EXPECT_EQ(rec.got, (std::vector<WPARAM>{5, 29, 6}));
}

TEST_F(ScreenMessages, TheKeypadTakesInputAgainAfterARefusal) {
  g_CallData.SetCallLogin(0);
  ASSERT_NO_FATAL_FAILURE(Open(kKeypad));
  Recorder rec(dlg_->m_pInputUserIdDlg->GetSafeHwnd(), 3032);
  // An active call makes the main dialog refuse the driver number; it is reset to 0 below so that
  // the last number can be accepted.
  g_CallData.GetCallRecord().SetState(1);
  dlg_->SendMessage(3035, 1234, 0);
  g_CallData.GetCallRecord().SetState(0);
  dlg_->SendMessage(3032, 4, 3);
  EXPECT_EQ(rec.got, (std::vector<WPARAM>{3, 3}));
  // Accepted: the number, five digits, for the login thread.
  dlg_->SendMessage(3035, 4321, 0);
  // The fixture starts with driver "01234", which is also what 1234 would give, so a different
  // number is needed to show that this one was taken.
  EXPECT_STREQ(g_CallData.GetDriverId(), "04321");
  // Still two messages: acceptance sends the keypad no further 3032.
  EXPECT_EQ(rec.got.size(), 2u);
}

}  // namespace
