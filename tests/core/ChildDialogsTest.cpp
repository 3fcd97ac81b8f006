// The main dialog's child dialogs as a driver and the sibling programs see them: which window
// opens, what an open one is sent, what the siblings receive, the texts and records the screens
// are given.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

#include "CCallData.h"
#include "CDeviceConfig.h"
#include "ChildDialogSupport.h"
#include "SiblingMessages.h"

namespace {

using velk::test::ChildDialogTest;
using velk::test::Field;
using velk::test::LinesOf;
using velk::test::WindowSpy;

class ChildDialogs : public ChildDialogTest {
 protected:
  void SetUp() override {
    ChildDialogTest::SetUp();
    StartSiblings();
    OpenDialog();
  }
};

TEST_F(ChildDialogs, AnOpenMessageBoxTakesTheNewTextWithOneRefresh) {
  dlg_->RunCallMsgDlg(u"첫 번째", u"");
  CMsgDlg* box = dlg_->m_pCallMsgDlg;
  ASSERT_TRUE(CVelkarisDlg::IsOpen(box));
  EXPECT_EQ(box->GetType(), 0);
  EXPECT_EQ(box->GetShownText(), CString(u"첫 번째"));
  const size_t windows = WindowCount();

  WindowSpy spy(box->GetSafeHwnd());
  dlg_->RunCallMsgDlg(u"두 번째", u"");
  EXPECT_EQ(dlg_->m_pCallMsgDlg, box);
  EXPECT_EQ(WindowCount(), windows) << "nothing new was made";
  std::vector<WindowSpy::Sent> refresh = spy.Of(UM_REFRESH);
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(refresh[0].wParam, 0u);
  EXPECT_EQ(refresh[0].lParam, 0);
  EXPECT_EQ(box->GetShownText(), CString(u"두 번째"));

  // A box that closed itself is made anew by the next message.
  box->DestroyWindow();
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg));
  dlg_->RunCallMsgDlg(u"세 번째", u"");
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg));
  EXPECT_EQ(dlg_->m_pCallMsgDlg->GetShownText(), CString(u"세 번째"));
}

TEST_F(ChildDialogs, TheCardToastIsReplacedOnlyWhenAsked) {
  dlg_->RunCardMsgDlg(u"결제기 통신중입니다.", 1, u"");
  CMsgDlg* toast = dlg_->m_pCardMsgDlg;
  ASSERT_TRUE(CVelkarisDlg::IsOpen(toast));
  EXPECT_EQ(toast->GetType(), 2);
  WindowSpy spy(toast->GetSafeHwnd());

  dlg_->RunCardMsgDlg(u"결제기 연동을 재설정 중입니다.   잠시만 기다리세요.", 0, u"");
  EXPECT_TRUE(spy.Of(UM_REFRESH).empty());
  EXPECT_EQ(toast->GetShownText(), CString(u"결제기 통신중입니다."));

  dlg_->RunCardMsgDlg(u"결제기 연동을 재설정 중입니다.   잠시만 기다리세요.", 1, u"");
  EXPECT_EQ(spy.Of(UM_REFRESH).size(), 1u);
  EXPECT_EQ(toast->GetShownText(), CString(u"결제기 연동을 재설정 중입니다.   잠시만 기다리세요."));

  dlg_->CloseCardMsgDlg();
  EXPECT_EQ(dlg_->m_pCardMsgDlg, nullptr);
  ASSERT_EQ(spy.Of(UM_CLOSE).size(), 1u);
  dlg_->CloseCardMsgDlg();  // nothing left to close
}

TEST_F(ChildDialogs, ANoticeBoxOpensWithItsIndexAndChimeAndIsOnlyRaisedAfterwards) {
  WriteHostFile("\\ResidentFlash\\Velkaris\\sound\\call_12.wav", velk::test::Wav(100));
  platform::test::TakePlayedSounds();
  dlg_->RunSmsMsgDlg(0, u"", u"");
  EXPECT_EQ(dlg_->m_pSmsMsgDlg, nullptr) << "no notice, no box";

  dlg_->RunSmsMsgDlg(7, u"공지 하나", u"");
  CMsgDlg* box = dlg_->m_pSmsMsgDlg;
  ASSERT_TRUE(CVelkarisDlg::IsOpen(box));
  EXPECT_EQ(box->GetType(), 1);
  EXPECT_EQ(dlg_->m_nSmsIndex, 7);
  std::vector<platform::test::PlayedSound> sounds = platform::test::TakePlayedSounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].path, u"\\ResidentFlash\\Velkaris\\sound\\call_12.wav");
  EXPECT_NE(sounds[0].flags & SND_ASYNC, 0u);

  WindowSpy spy(box->GetSafeHwnd());
  dlg_->RunSmsMsgDlg(9, u"공지 둘", u"");
  EXPECT_EQ(spy.Of(UM_REFRESH).size(), 1u);
  EXPECT_EQ(box->GetShownText(), CString(u"공지 하나")) << "the box keeps its text";
  EXPECT_EQ(dlg_->m_nSmsIndex, 7);
  EXPECT_TRUE(platform::test::TakePlayedSounds().empty());
}

TEST_F(ChildDialogs, TheKeyOffQuestionOpensOnceWithItsType) {
  dlg_->RunKeyOffMsgDlg(u"", 4, u"");
  CMsgDlg* box = dlg_->m_pKeyOffMsgDlg;
  ASSERT_TRUE(CVelkarisDlg::IsOpen(box));
  EXPECT_EQ(box->GetType(), 4);
  WindowSpy spy(box->GetSafeHwnd());
  dlg_->RunKeyOffMsgDlg(u"", 4, u"");
  EXPECT_EQ(dlg_->m_pKeyOffMsgDlg, box);
  EXPECT_TRUE(spy.Of(UM_REFRESH).empty());
}

// ---- opening what is open ----

struct ReopenCase {
  const char* name;
  std::function<void(CVelkarisDlg&)> open;    // the first opening
  std::function<void(CVelkarisDlg&)> reopen;  // the same screen again, with new data
  std::function<CWnd*(CVelkarisDlg&)> member;
  WPARAM wParam;
  LPARAM lParam;
};

void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class Reopening : public ChildDialogs, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(Reopening, CreatesNothingAndSendsOneRefreshWithTheNewData) {
  const ReopenCase& c = GetParam();
  g_CallData.SetCarNumber("12가3456", 8);
  c.open(*dlg_);
  CWnd* pDlg = c.member(*dlg_);
  ASSERT_TRUE(CVelkarisDlg::IsOpen(pDlg));
  const size_t windows = WindowCount();
  WindowSpy spy(pDlg->GetSafeHwnd());
  c.reopen(*dlg_);
  EXPECT_EQ(c.member(*dlg_), pDlg);
  EXPECT_EQ(WindowCount(), windows);
  std::vector<WindowSpy::Sent> refresh = spy.Of(UM_REFRESH);
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(refresh[0].wParam, c.wParam);
  EXPECT_EQ(refresh[0].lParam, c.lParam);
}

const ReopenCase kReopenCases[] = {
    {"CallHistory", [](CVelkarisDlg& d) { d.RunCallSmsHstDlg(1); }, [](CVelkarisDlg& d) { d.RunCallSmsHstDlg(1); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pCallSmsHstDlg; }, 1, 0},
    {"Notices", [](CVelkarisDlg& d) { d.RunCallSmsHstDlg(0); }, [](CVelkarisDlg& d) { d.RunCallSmsHstDlg(0); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pCallSmsHstDlg; }, 0, 0},
    {"Business", [](CVelkarisDlg& d) { d.RunCallBusinessDlg(1); }, [](CVelkarisDlg& d) { d.RunCallBusinessDlg(0); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pCallBusinessDlg; }, 0, 0},
    {"WaitAreaList", [](CVelkarisDlg& d) { d.RunCallWaitAreaDlg(0); }, [](CVelkarisDlg& d) { d.RunCallWaitAreaDlg(2); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pCallWaitAreaDlg; }, 0, 0},
    {"CallService", [](CVelkarisDlg& d) { d.RunCallServiceDlg(6); }, [](CVelkarisDlg& d) { d.RunCallServiceDlg(1); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pCallServiceDlg; }, 0, 0},
    {"KeypadWithoutBusiness", [](CVelkarisDlg& d) { d.RunInputUserIdDlg(); },
     [](CVelkarisDlg& d) { d.RunInputUserIdDlg(); }, [](CVelkarisDlg& d) -> CWnd* { return d.m_pInputUserIdDlg; }, 0,
     1},
    {"KeypadOverBusinessLoggedIn",
     [](CVelkarisDlg& d) {
       d.RunCallBusinessDlg(0);
       d.RunInputUserIdDlg();
     },
     [](CVelkarisDlg& d) {
       g_CallData.SetCallLogin(1);
       d.RunInputUserIdDlg();
     },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pInputUserIdDlg; }, 1, 0},
    {"VoiceSearch", [](CVelkarisDlg& d) { d.RunVoiceRecognizeDlg(0, 0); },
     [](CVelkarisDlg& d) { d.RunVoiceRecognizeDlg(2, 1); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pVoiceRecognizeDlg; }, 0, 0},
    {"Update", [](CVelkarisDlg& d) { d.RunUpgradeDlg(); }, [](CVelkarisDlg& d) { d.RunUpgradeDlg(); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pUpgradeDlg; }, 0, 0},
    {"StatusIcon", [](CVelkarisDlg& d) { d.RunIconTakeOnOffDlg(3); }, [](CVelkarisDlg& d) { d.RunIconTakeOnOffDlg(5); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pIconTakeOnOffDlg; }, 0, 0},
    {"WaitZone", [](CVelkarisDlg& d) { d.RunWaitZoneDlg(u"역앞", 1, 3); },
     [](CVelkarisDlg& d) { d.RunWaitZoneDlg(u"역앞", 0, 4); }, [](CVelkarisDlg& d) -> CWnd* { return d.m_pWaitZoneDlg; },
     0, 0},
    {"CallInfo", [](CVelkarisDlg& d) { d.RunCallInfoViewDlg(); }, [](CVelkarisDlg& d) { d.RunCallInfoViewDlg(); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pCallInfoViewDlg; }, 0, 0},
    {"BidStrip", [](CVelkarisDlg& d) { d.RunWaitCallDlg(0); }, [](CVelkarisDlg& d) { d.RunWaitCallDlg(1); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pWaitCallDlg; }, 1, 0},
    {"VoiceCall", [](CVelkarisDlg& d) { d.RunVoiceCallDlg(1); }, [](CVelkarisDlg& d) { d.RunVoiceCallDlg(3); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pVoiceCallDlg; }, 3, 0},
    {"ManualTakeOn", [](CVelkarisDlg& d) { d.RunManualTakeOnCallDlg(); },
     [](CVelkarisDlg& d) { d.RunManualTakeOnCallDlg(); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pManualTakeOnCallDlg; }, 0, 0},
    {"NearbyCall", [](CVelkarisDlg& d) { d.RunAroundCallDlg(u"근처 콜", 10); },
     [](CVelkarisDlg& d) { d.RunAroundCallDlg(u"다른 콜", 20); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pAroundCallDlg; }, 0, 0},
    {"Tacho", [](CVelkarisDlg& d) { d.RunTachoBtnDlg(); }, [](CVelkarisDlg& d) { d.RunTachoBtnDlg(); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pTachoBtnDlg; }, 0, 0},
    {"TachoBelowTheWaitZone",
     [](CVelkarisDlg& d) {
       d.RunWaitZoneDlg(u"역앞", 1, 3);
       d.RunTachoBtnDlg();
     },
     [](CVelkarisDlg& d) { d.RunTachoBtnDlg(); }, [](CVelkarisDlg& d) -> CWnd* { return d.m_pTachoBtnDlg; }, 1, 0},
    {"DeferredPayment", [](CVelkarisDlg& d) { d.RunDeferredPaymentDlg(); },
     [](CVelkarisDlg& d) { d.RunDeferredPaymentDlg(); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pDeferredPaymentDlg; }, 0, 0},
    {"DeferredPaymentKeypad", [](CVelkarisDlg& d) { d.RunInputDeferredPaymentDlg(0); },
     [](CVelkarisDlg& d) { d.RunInputDeferredPaymentDlg(5000); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pInputDeferredPaymentDlg; }, 0, 0},
    {"SetupWizard", [](CVelkarisDlg& d) { d.RunDeviceConfigDlg(); }, [](CVelkarisDlg& d) { d.RunDeviceConfigDlg(); },
     [](CVelkarisDlg& d) -> CWnd* { return d.m_pDeviceConfigDlg; }, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Screens, Reopening, ::testing::ValuesIn(kReopenCases),
                         [](const ::testing::TestParamInfo<ReopenCase>& i) { return std::string(i.param.name); });

TEST_F(ChildDialogs, TheHistoryOpenInTheOtherModeIsMadeAnew) {
  dlg_->RunCallSmsHstDlg(0);
  CCallSmsHstDlg* notices = dlg_->m_pCallSmsHstDlg;
  ASSERT_TRUE(CVelkarisDlg::IsOpen(notices));
  const size_t windows = WindowCount();
  WindowSpy spy(notices->GetSafeHwnd());
  dlg_->RunCallSmsHstDlg(1);
  EXPECT_EQ(spy.Of(UM_CLOSE).size(), 1u);
  EXPECT_TRUE(spy.Of(UM_REFRESH).empty());
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pCallSmsHstDlg));
  EXPECT_EQ(dlg_->m_pCallSmsHstDlg->GetMode(), 1);
  EXPECT_EQ(WindowCount(), windows) << "one history screen";
}

TEST_F(ChildDialogs, CloseRoutinesCloseTheOpenScreenAndClearOrKeepTheirMember) {
  dlg_->RunCallWaitAreaDlg(0);
  dlg_->RunCallServiceDlg(6);
  dlg_->RunVoiceRecognizeDlg(0, 0);
  WindowSpy list(dlg_->m_pCallWaitAreaDlg->GetSafeHwnd());
  WindowSpy service(dlg_->m_pCallServiceDlg->GetSafeHwnd());
  dlg_->CloseCallWaitAreaDlg();
  dlg_->CloseCallServiceDlg(1);
  dlg_->CloseVoiceRecognizeDlg();
  EXPECT_EQ(dlg_->m_pCallWaitAreaDlg, nullptr);
  ASSERT_EQ(list.Of(UM_CLOSE).size(), 1u);
  ASSERT_EQ(service.Of(UM_CLOSE).size(), 1u);
  EXPECT_EQ(service.Of(UM_CLOSE)[0].wParam, 1u) << "closed by the offer's time-out";
  // These two keep their object; it no longer counts as open.
  ASSERT_NE(dlg_->m_pCallServiceDlg, nullptr);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCallServiceDlg));
  ASSERT_NE(dlg_->m_pVoiceRecognizeDlg, nullptr);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pVoiceRecognizeDlg));
  // The menu toggles.
  dlg_->ToggleCallMenuDlg();
  EXPECT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pCallMenuDlg));
  dlg_->ToggleCallMenuDlg();
  EXPECT_EQ(dlg_->m_pCallMenuDlg, nullptr);
}

TEST_F(ChildDialogs, TheVoiceCallScreenAsksForTheVolumeAndShowsTheCustomerWhenDialling) {
  g_CallData.GetCallRecord().SetPhone("01098765432");
  g_CallData.GetCallRecord().SetPhoneDisplay(1);
  dlg_->RunVoiceCallDlg(2);
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pVoiceCallDlg));
  EXPECT_EQ(dlg_->m_pVoiceCallDlg->GetState(), 2);
  EXPECT_EQ(dlg_->m_strPhoneDisplay, CString(u"010 - 9876 - 5432"));
  std::vector<std::string> volume = LinesOf(Record("VelkModem"), 3038, 21);
  ASSERT_EQ(volume.size(), 1u);
  EXPECT_EQ(Field(volume[0], "lparam"), "102");
}

// The Launcher's button record: kind, flag, then the text.
std::string BtnHead(const std::string& line) { return Field(line, "hex").substr(0, 4); }
std::string BtnText(const std::string& line) {
  std::string hex = Field(line, "hex"), text;
  for (size_t i = 4; i + 1 < hex.size(); i += 2) {
    char c = static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (!c) break;
    text += c;
  }
  return text;
}

TEST_F(ChildDialogs, FloatingButtonsTellTheLauncher) {
  // The start's own records (the meter's first vacant state clears the manual take-on button).
  size_t before = 0;
  for (const std::string& l : LinesOf(Record("Launcher"), WM_COPYDATA)) before += Field(l, "code") == "6001";
  g_CallData.SetWaitArea(17, 1, 3, "GANGNAM", 7);
  dlg_->RunWaitZoneDlg(u"GANGNAM", 1, 3);
  dlg_->RunCallInfoViewDlg();
  dlg_->RunManualTakeOnCallDlg();
  dlg_->CloseWaitZoneDlg();
  dlg_->CloseCallInfoViewDlg();
  dlg_->CloseManualTakeOnCallDlg();
  g_CallData.SetWaitArea(17, 0, 5, "GANGNAM", 7);
  dlg_->RunWaitZoneDlg(u"GANGNAM", 0, 5);
  std::vector<std::string> btn;
  for (const std::string& l : LinesOf(Record("Launcher"), WM_COPYDATA))
    if (Field(l, "code") == "6001") btn.push_back(l);
  btn.erase(btn.begin(), btn.begin() + static_cast<long>(std::min(before, btn.size())));
  ASSERT_EQ(btn.size(), 7u);
  const struct {
    const char* head;
    const char* text;
  } kExpected[] = {{"0200", "GANGNAM [순번 3]"}, {"0101", ""}, {"0001", ""}, {"0200", ""},
                   {"0100", ""},                 {"0000", ""}, {"0201", "GANGNAM [대기 5]"}};
  for (size_t i = 0; i < 7; i++) {
    EXPECT_EQ(BtnHead(btn[i]), kExpected[i].head) << i;
    EXPECT_EQ(BtnText(btn[i]), kExpected[i].text) << i;
  }
}

// ---- the call service screen's mode ----

struct CallState {
  int login = 1;
  int takeOnActive = 0;  // ride-while-dispatch offers are open
  int takeOnState = 4;
  int callState = 4;
  int dispatching = 0;
  int ride = 0;
  int held = 0;
  int manualButton = 0;
  int waitArea = 0;
  int tourReserve = 0;
};

void Apply(CVelkarisDlg& d, const CallState& s) {
  g_CallData.SetCallLogin(s.login);
  if (s.takeOnActive) {
    g_CallData.SetTakeOnCallType(TAKEON_TYPE_MANUAL);
    g_CallData.SetRideState(1);
    g_CallData.SetTakeOnCallManual(1);
    int started = 0;
    g_CallData.CheckTakeOnCall(nullptr, &started);
  }
  if (s.ride) g_CallData.SetRideState(1);
  g_CallData.GetTakeOnCallRecord().SetState(s.takeOnState);
  g_CallData.GetCallRecord().SetState(s.callState);
  if (s.tourReserve) g_CallData.GetCallRecord().SetType(9);
  g_CallData.SetDispatching(s.dispatching);
  d.m_bCallScreenHeld = s.held;
  if (s.manualButton) d.RunManualTakeOnCallDlg();
  if (s.waitArea) g_CallData.SetWaitArea(s.waitArea, 1, 2, "GANGNAM", 7);
}

struct ModeCase {
  const char* name;
  CallState state;
  int request;
  int mode;
  bool dispatchedLight;  // VelkMeter is told the light shows "dispatched"
};

CallState With(std::function<void(CallState&)> f) {
  CallState s;
  f(s);
  return s;
}

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ServiceMode : public ChildDialogs, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ServiceMode, FirstRuleThatApplies) {
  const ModeCase& c = GetParam();
  Apply(*dlg_, c.state);
  dlg_->RunCallServiceDlg(c.request);
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pCallServiceDlg));
  EXPECT_EQ(dlg_->m_pCallServiceDlg->GetMode(), c.mode);
  size_t lights = 0;
  for (const std::string& l : LinesOf(Record("VelkMeter"), 3039, 2))
    if (Field(l, "lparam") == "1") lights++;
  EXPECT_EQ(lights, c.dispatchedLight ? 1u : 0u);
}

const ModeCase kModeCases[] = {
    {"TakeOnDispatchedDetail", With([](CallState& s) { s.takeOnState = 1; }), 1, 1, false},
    {"TakeOnDispatched", With([](CallState& s) { s.takeOnState = 1; }), 6, 10, false},
    {"TakeOnDispatchedHeld", With([](CallState& s) { s.takeOnState = 1, s.held = 1; }), 1, 9, false},
    {"TakeOnOfferBeingDispatched", With([](CallState& s) { s.takeOnActive = 1, s.takeOnState = 3, s.dispatching = 1; }),
     6, 4, false},
    {"TakeOnOffer", With([](CallState& s) { s.takeOnActive = 1, s.takeOnState = 3; }), 6, 0, false},
    {"RideWhileDispatch", With([](CallState& s) { s.takeOnActive = 1; }), 1, 9, false},
    {"OccupiedWithManualButton", With([](CallState& s) { s.ride = 1, s.manualButton = 1; }), 6, 8, false},
    {"Occupied", With([](CallState& s) { s.ride = 1, s.callState = 1; }), 1, 2, false},
    {"DispatchedDetail", With([](CallState& s) { s.callState = 1; }), 1, 1, true},
    {"Dispatched", With([](CallState& s) { s.callState = 1; }), 6, 7, true},
    {"DispatchedTourReservation", With([](CallState& s) { s.callState = 1, s.tourReserve = 1; }), 6, 7, false},
    {"DispatchedLoggedOut", With([](CallState& s) { s.callState = 1, s.login = 0; }), 6, 7, false},
    {"DispatchedHeld", With([](CallState& s) { s.callState = 1, s.held = 1; }), 1, 6, false},
    {"OfferBeingDispatched", With([](CallState& s) { s.callState = 3, s.dispatching = 1; }), 6, 4, false},
    {"Offer", With([](CallState& s) { s.callState = 3; }), 6, 0, false},
    {"InAWaitingArea", With([](CallState& s) { s.waitArea = 17; }), 6, 5, false},
    {"Vacant", CallState(), 1, 6, false},
};

INSTANTIATE_TEST_SUITE_P(Rules, ServiceMode, ::testing::ValuesIn(kModeCases),
                         [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

TEST_F(ChildDialogs, TheDetailAnnouncesAConfirmedDispatchOnce) {
  g_CallData.SetCallLogin(1);
  g_CallData.GetCallRecord().SetState(1);
  dlg_->m_bCallDetailPending = 1;
  dlg_->RunCallServiceDlg(1);
  EXPECT_EQ(dlg_->m_bCallDetailPending.load(), 0);
  dlg_->RunCallServiceDlg(6);
  EXPECT_EQ(dlg_->m_bCallDetailPending.load(), 0);
  dlg_->m_bCallDetailPending = 1;
  dlg_->RunCallServiceDlg(6);
  EXPECT_EQ(dlg_->m_bCallDetailPending.load(), 1) << "only the detail mode takes it";
}

// ---- the status icon ----

struct IconCase {
  const char* name;
  CallState state;
  int carState;
  int icon;
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class IconState : public ChildDialogs, public ::testing::WithParamInterface<IconCase> {};

TEST_P(IconState, FirstRuleThatAppliesReachesTheIconAndTheLauncher) {
  const IconCase& c = GetParam();
  Apply(*dlg_, c.state);
  g_CallData.SetCarState(c.carState);
  dlg_->UpdateIconState();
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pIconTakeOnOffDlg));
  EXPECT_EQ(dlg_->m_pIconTakeOnOffDlg->GetIconState(), c.icon);
  std::vector<std::string> states = LinesOf(Record("Launcher"), 2028, 12);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(Field(states.back(), "lparam"), std::to_string(c.icon));
}

const IconCase kIconCases[] = {
    {"Resting", With([](CallState& s) { s.callState = 1; }), 3, 2},
    {"RestingOtherCode", CallState(), 5, 2},
    {"LoggedOut", With([](CallState& s) { s.login = 0, s.ride = 1; }), 1, 2},
    {"RideWhileDispatch", With([](CallState& s) { s.takeOnActive = 1; }), 1, 4},
    {"RideWhileDispatchWithItsCall", With([](CallState& s) { s.takeOnActive = 1, s.takeOnState = 1; }), 1, 0},
    {"Occupied", With([](CallState& s) { s.ride = 1, s.callState = 1; }), 1, 0},
    {"Dispatched", With([](CallState& s) { s.callState = 1; }), 6, 3},
    {"TakeOnDispatched", With([](CallState& s) { s.takeOnState = 1; }), 1, 3},
    {"DispatchedHeld", With([](CallState& s) { s.callState = 1, s.held = 1; }), 1, 1},
    {"DispatchedTourReservation", With([](CallState& s) { s.callState = 1, s.tourReserve = 1; }), 6, 5},
    {"ExternalCall", CallState(), 6, 5},
    {"Vacant", CallState(), 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Rules, IconState, ::testing::ValuesIn(kIconCases),
                         [](const ::testing::TestParamInfo<IconCase>& i) { return std::string(i.param.name); });

// ---- texts ----

TEST_F(ChildDialogs, PhoneNumbersAreSplitByTheirAreaPart) {
  const struct {
    const char* number;
    const char16_t* shown;
  } kCases[] = {
      {"01012345678", u"010 - 1234 - 5678"}, {"0212345678", u"02 - 1234 - 5678"}, {"021234567", u"02 - 123 - 4567"},
      {"0311234567", u"031 - 123 - 4567"},   {"15881234", u"1588 - 1234"},         {"0212", u"02 - 12"},
      {"12345", u"123 - 45"},                {"0211234", u"02 - 1 - 1234"},        {"123456789012", u"1234 - 5678 - 9012"},
      {"123", u"123"},                       {"12", u"12"},                        {"02", u"02"},
      {"0", u"0"},                           {"", u""},                            {nullptr, u""},
  };
  for (const auto& c : kCases) {
    dlg_->m_strPhoneDisplay = u"old";
    dlg_->FormatPhoneNumber(c.number);
    EXPECT_EQ(dlg_->m_strPhoneDisplay, CString(c.shown)) << (c.number ? c.number : "null");
  }
  std::string longNumber(300, '7');
  dlg_->FormatPhoneNumber(longNumber.c_str());
  EXPECT_EQ(dlg_->m_strPhoneDisplay.GetLength(), 255);
}

TEST_F(ChildDialogs, TheStatusTextShowsProgramsDevicesAndRequesters) {
  dlg_->m_dwLinkRequest = 0;
  dlg_->MakeStatusText();
  EXPECT_EQ(dlg_->m_strStatusText, CString(u"KMTN NNNNN NNNNNNNNNNN ")) << "no card program, no device scan yet";

  StartSibling("AccountManager");
  dlg_->m_DeviceTable.entry[4].nState = 1;
  dlg_->m_DeviceTable.entry[1].nState = 2;
  dlg_->m_bDeviceCheckDone = 1;
  dlg_->m_dwLinkRequest = 0x1;
  dlg_->MakeStatusText();
  EXPECT_EQ(dlg_->m_strStatusText, CString(u"KMTC NNNNS LNNNNNNNNNN "));

  dlg_->m_DeviceTable.entry[0].nState = 1;
  dlg_->m_dwLinkRequest = 0x2000 | 0x800 | 0x400 | 0x200 | 0x100 | 0x80 | 0x40 | 0x20 | 0x10 | 0x8 | 0x2 | 0x4000;
  siblings_["VelkMeter"]->Stop();
  dlg_->MakeStatusText();
  EXPECT_EQ(dlg_->m_strStatusText, CString(u"KMNC INNNS NGRWVCUTJSO ")) << "the pre-connect and deferred bits have no letter";
}

TEST_F(ChildDialogs, TheBusinessScreenGetsItsSixteenRows) {
  g_CallData.SetModemPhoneNum("01012345678", 11);
  g_CallData.SetCarNumber("12가3456", 8);
  g_CallData.SetCallLogin(1);
  g_CallData.SetDriverId("12345", 5);
  g_CallData.SetCarState(3);
  dlg_->m_strNetworkInfo = u"LTE\tSKT 5";
  dlg_->m_dwLinkRequest = 0x1;
  dlg_->RunCallBusinessDlg(1);
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pCallBusinessDlg));
  CCallBusinessDlg& b = *dlg_->m_pCallBusinessDlg;
  EXPECT_EQ(b.GetWorkState(), 2) << "resting";
  EXPECT_EQ(b.GetRideCallMode(), 3) << "not offered";
  EXPECT_EQ(b.GetExternalCallState(), 0);
  EXPECT_EQ(b.GetTab(), 1);
  const CBusinessInfo& info = b.GetInfo();
  EXPECT_EQ(info.m_strRow[1], CString(u"RZ4 (RP9)    12가3456"));
  EXPECT_EQ(info.m_strRow[5], CString(u"연동형 카드결제기(PPP)"));
  EXPECT_EQ(info.m_strRow[6], CString(u"010 - 1234 - 5678"));
  EXPECT_EQ(info.m_strRow[7], CString(u"LTE"));
  EXPECT_EQ(info.m_strRow[8], CString(u"SKT 5"));
  EXPECT_EQ(info.m_strRow[11], CString(u"KMTN NNNNN LNNNNNNNNNN "));
  EXPECT_EQ(info.m_strRow[13], CString(u"12345"));
  EXPECT_EQ(info.m_strRow[15], CString(u"미터기 : 한국, 빈차등 : 미래232, 후방 : 0, 타코추출 : O"));

  // No TAB: both network rows empty; logged out: no driver ID.
  dlg_->m_strNetworkInfo = u"LTE";
  g_CallData.SetCallLogin(0);
  CDeviceConfig::GetInstance()->SetMeterDevice('K');
  CDeviceConfig::GetInstance()->SetLightDevice(1);
  CDeviceConfig::GetInstance()->SetReTryLight(TRUE);
  CDeviceConfig::GetInstance()->SetTacho(FALSE);
  dlg_->RunCallBusinessDlg(0);
  const CBusinessInfo& again = b.GetInfo();
  EXPECT_EQ(b.GetWorkState(), 0);
  EXPECT_EQ(again.m_strRow[7], CString(u""));
  EXPECT_EQ(again.m_strRow[8], CString(u""));
  EXPECT_EQ(again.m_strRow[13], CString(u""));
  EXPECT_EQ(again.m_strRow[15], CString(u"미터기 : 광신, 빈차등 : 나도기획-수동예약불가, 후방 : 0, 타코추출 : X"));
}

// ---- service locks ----

TEST_F(ChildDialogs, ALockTextIsShownAtMostTwiceAndAgainAfterAnEmptyOne) {
  const char16_t kCallStop[] = u"콜서비스가 정지되었습니다. 콜 센터로 문의바랍니다.";
  const char16_t kCardStop[] = u"카드결제 서비스가 정지되었습니다. 콜 센터로 문의바랍니다.";
  // Applies the lock and says what the call message box then shows ("" for no box).
  auto apply = [this]() -> CString {
    dlg_->ApplyServiceLock();
    CString shown;
    if (CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg)) {
      shown = dlg_->m_pCallMsgDlg->GetShownText();
      dlg_->m_pCallMsgDlg->DestroyWindow();
    }
    return shown;
  };
  g_CallData.SetCallLock(1);
  EXPECT_EQ(apply(), CString(kCallStop));
  EXPECT_EQ(apply(), CString(kCallStop));
  EXPECT_EQ(apply(), CString(u""));
  g_CallData.SetCallLock(2);
  EXPECT_EQ(apply(), CString(kCardStop));
  EXPECT_EQ(apply(), CString(kCardStop));
  EXPECT_EQ(apply(), CString(u""));
  g_CallData.SetCallLock(0);
  EXPECT_EQ(apply(), CString(u""));
  EXPECT_EQ(dlg_->m_strLockText, CString(kCardStop)) << "the last text is kept";
  g_CallData.SetCallLock(2);
  EXPECT_EQ(apply(), CString(kCardStop));
}

TEST_F(ChildDialogs, ALockTellsTheModemAndACallLockClosesTheCallScreens) {
  dlg_->RunCallBusinessDlg(0);
  dlg_->RunCallWaitAreaDlg(0);
  dlg_->RunCallServiceDlg(6);
  dlg_->RunWaitCallDlg(0);
  g_CallData.SetCallLock(2);  // card payment only
  dlg_->ApplyServiceLock();
  EXPECT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pCallBusinessDlg));
  g_CallData.SetCallLock(1);
  WriteHostFile("\\ResidentFlash\\Velkaris\\cardunit.dat", "x");
  dlg_->ApplyServiceLock();
  EXPECT_EQ(dlg_->m_pCallBusinessDlg, nullptr);
  EXPECT_EQ(dlg_->m_pCallWaitAreaDlg, nullptr);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCallServiceDlg));
  EXPECT_EQ(dlg_->m_pWaitCallDlg, nullptr);
  EXPECT_FALSE(HostExists("\\ResidentFlash\\Velkaris\\cardunit.dat"));
  std::vector<std::string> modem = LinesOf(Record("VelkModem"), 3038);
  ASSERT_GE(modem.size(), 2u);
  EXPECT_EQ(Field(modem[modem.size() - 2], "wparam"), "7") << "card service locked";
  EXPECT_EQ(Field(modem.back(), "wparam"), "6") << "card service ready flag";
}

// ---- deferred payment ----

struct DeferredCase {
  const char* name;
  int amount;      // stored in the file
  int ride;        // the car is occupied now
  int argument;    // CheckDeferredPayment's amount
  bool button, keypad;
  int fileState;
};

void PrintTo(const DeferredCase& c, std::ostream* os) { *os << c.name; }

class DeferredPayment : public ChildDialogs, public ::testing::WithParamInterface<DeferredCase> {};

TEST_P(DeferredPayment, TheFileStateChoosesTheScreens) {
  const DeferredCase& c = GetParam();
  if (c.fileState != 0) {
    g_CallData.GetCallRecord().SetStartName("[후]시청");
    g_CallData.GetCallRecord().SetCallId("C0001");
    g_CallData.SaveDeferredPaymentFile(0, 0);
    if (c.amount) g_CallData.SaveDeferredPaymentFile(c.amount, 0);
    g_CallData.ClearCallRecord();
    g_CallData.GetCallRecord().SetCallId("C0002");  // the next call
  }
  g_CallData.SetRideState(c.ride);
  dlg_->CheckDeferredPayment(c.argument);
  EXPECT_EQ(CVelkarisDlg::IsOpen(dlg_->m_pDeferredPaymentDlg), c.button);
  EXPECT_EQ(CVelkarisDlg::IsOpen(dlg_->m_pInputDeferredPaymentDlg), c.keypad);
  EXPECT_EQ(CountOf(LogText(), "CVelkarisDlg::CheckDeferredPayment"), 1u);
  EXPECT_NE(LogText().find("] " + std::to_string(c.fileState) + "\r\n"), std::string::npos);
}

const DeferredCase kDeferredCases[] = {
    {"NoFile", 0, 0, 0, false, false, 0},
    {"NewAfterTheRide", 0, 0, 0, true, true, 1},
    {"AmountsToSend", 3000, 0, 0, false, false, 2},
    {"WhileOccupied", 0, 1, 0, true, false, 3},
    {"WhileOccupiedWithAnAmount", 0, 1, 4500, true, true, 3},
};

INSTANTIATE_TEST_SUITE_P(States, DeferredPayment, ::testing::ValuesIn(kDeferredCases),
                         [](const ::testing::TestParamInfo<DeferredCase>& i) { return std::string(i.param.name); });

}  // namespace
