// The main window's message catalogue as its senders see it: a message with its wParam and lParam
// in the car's state of the case, and what follows: the message box's text, the requests the
// track-report thread reads, the call data, the files, and the messages the sibling programs
// receive. Gating by the air update, the service locks, the login and the ride state.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CCallData.h"
#include "CCallHst.h"
#include "CDTGSession.h"
#include "CSmsHst.h"
#include "CMsgDlg.h"
#include "DispatchTestSupport.h"

extern CCallHst g_CallHst;
extern CCallHst g_DefferredPaymentHst;
extern CSmsHst g_SmsHst;
extern CDTGSession g_DTGSession;

namespace {

using velk::test::Car;
using velk::test::CaseName;
using velk::test::DispatchTest;
using velk::test::Field;

class Catalogue : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    OpenWith({"AccountManager", "Hotwindow", "SKNavi"});
    CloseBox();
    Mark();
  }

  void Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    dlg_->SendMessage(msg, wParam, lParam);
    Settle();
  }

  // The call message box's text, empty while none is open.
  CString Box() const {
    return CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg) ? dlg_->m_pCallMsgDlg->GetShownText() : CString();
  }
  void CloseBox() {
    if (CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg)) dlg_->m_pCallMsgDlg->DestroyWindow();
  }

  void Mark() {
    for (auto& s : siblings_) marks_[s.first] = Record(s.first).size();
  }

  // "msg wparam lparam" of each message the role got since the mark (alive beats left out), with
  // " code hex" for a WM_COPYDATA.
  std::vector<std::string> Got(const std::string& role) {
    std::vector<std::string> all = Record(role), out;
    for (size_t i = marks_[role]; i < all.size(); i++) {
      const std::string& l = all[i];
      if (Field(l, "msg") == "3049") continue;
      std::string s = Field(l, "msg") + " " + Field(l, "wparam") + " " + Field(l, "lparam");
      if (l.find("\"copydata\"") != std::string::npos) s += " " + Field(l, "code") + " " + Field(l, "hex");
      out.push_back(s);
    }
    return out;
  }

  std::map<std::string, size_t> marks_;
};

const char16_t kNotReady[] = u"콜서비스 초기화 중입니다.";
const char16_t kCallLockText[] = u"콜서비스가 정지되었습니다. 콜 센터로 문의바랍니다.";
const char16_t kCardLockText[] = u"카드결제 서비스가 정지되었습니다. 콜 센터로 문의바랍니다.";
const char16_t kCardOnlyText[] = u"카드결제 서비스만 가능합니다. 콜 센터로 문의바랍니다.";

// ---- menu messages and their gates ----

struct MenuCase {
  const char* name;
  friend void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }
  UINT msg;
  WPARAM wParam;
  Car car;
  const char16_t* box;  // nullptr: no box opens
  std::vector<std::string> card;  // what AccountManager gets
};

Car Air() { Car c; c.login = 0; c.airUpdate = 1; c.callLock = 1; return c; }
Car LoggedOut() { Car c; c.login = 0; return c; }
Car Locked(int code) { Car c; c.callLock = code; return c; }
Car Resting() { Car c; c.carState = 3; return c; }

class MenuGates : public Catalogue, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuGates, ShowWhatTheGateSays) {
  const MenuCase& c = GetParam();
  Apply(c.car);
  Mark();
  Send(c.msg, c.wParam, 0);
  if (c.box)
    EXPECT_EQ(Box(), CString(c.box));
  else
    EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg)) << "no box at all";
  EXPECT_EQ(Got("AccountManager"), c.card);
}

const MenuCase kMenuCases[] = {
    {"NoticesDuringAnAirUpdate", 2225, 0, Air(), nullptr, {}},
    {"CallHistoryDuringAnAirUpdate", 2226, 0, Air(), nullptr, {}},
    {"WaitAreaDuringAnAirUpdate", 2227, 0, Air(), nullptr, {}},
    {"CardPppDuringAnAirUpdate", 2228, 0, Air(), nullptr, {}},
    {"BusinessDuringAnAirUpdate", 2230, 0, Air(), nullptr, {}},
    {"CallServiceDuringAnAirUpdate", 2231, 1, Air(), nullptr, {}},
    {"VoiceButtonDuringAnAirUpdate", 3027, 0, Air(), nullptr, {}},
    {"NoticesLockedBeforeTheLogin", 2225, 0, [] { Car c = LoggedOut(); c.callLock = 1; return c; }(), kCallLockText,
     {}},
    {"NoticesNotLoggedIn", 2225, 0, LoggedOut(), kNotReady, {}},
    {"CallHistoryNotLoggedIn", 2226, 0, LoggedOut(), kNotReady, {}},
    {"WaitAreaCardOnly", 2227, 0, Locked(4), kCardOnlyText, {}},
    {"CallServiceLocked", 2231, 0, Locked(1), kCallLockText, {}},
    {"CallServiceNotLoggedIn", 2231, 1, LoggedOut(), kNotReady, {}},
    {"CallServiceResting", 2231, 0, Resting(),
     u"콜영업 종료/휴식 상태입니다. 영업을 원하시면 '콜설정->배차대기'를 하십시오.", {}},
    {"BusinessLocked", 2230, 0, Locked(1), kCallLockText, {}},
    {"BusinessNotLoggedIn", 2230, 1, LoggedOut(), kNotReady, {}},
    {"BusinessWithTheCardLocked", 2230, 0, Locked(2), kCardLockText, {}},
    {"CardPppCardLocked", 2228, 0, Locked(2), kCardLockText, {}},
    {"CardPppBeforeTheLoginWithinTenMinutes", 2228, 0, LoggedOut(), kNotReady, {}},
    {"CardPppLoggedIn", 2228, 0, Car(), nullptr, {"74 0 null 8001 06"}},
    {"VoiceButtonNotLoggedIn", 3027, 0, LoggedOut(), kNotReady, {}},
};

INSTANTIATE_TEST_SUITE_P(Menu, MenuGates, ::testing::ValuesIn(kMenuCases), CaseName());

TEST_F(Catalogue, TheCardProgramMayUseTheLinkTenMinutesAfterTheStartWithoutALogin) {
  Apply(LoggedOut());
  Advance(600001);
  Mark();
  Send(2228, 0, 0);
  EXPECT_EQ(Got("AccountManager"), std::vector<std::string>{"74 0 null 8001 06"});
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg));
}

TEST_F(Catalogue, TheVoiceButtonAsksForTheSoundFirstWhileMuted) {
  Apply(Car());
  HKEY key = NULL;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, NULL, 0, 0, NULL, &key, NULL), 0);
  DWORD volume = 0;
  ASSERT_EQ(RegSetValueExW(key, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&volume), sizeof volume), 0);
  Send(3027, 0, 0);
  EXPECT_EQ(Box(), CString(u"음소거 해제 후 사용해 주세요."));
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pVoiceRecognizeDlg));
  CloseBox();
  volume = 5;
  ASSERT_EQ(RegSetValueExW(key, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&volume), sizeof volume), 0);
  RegCloseKey(key);
  Send(3027, 0, 0);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg));
  EXPECT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pVoiceRecognizeDlg));
}

// ---- the requests to the track-report thread and the refusals ----

struct RequestCase {
  const char* name;
  friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  Car car;
  const char16_t* box;
  int offerAnswer, stateRequest, trackNow;
};

Car Occupied() { Car c; c.ride = 1; return c; }
Car Dispatched() { Car c; c.callState = 1; return c; }
Car Dispatching() { Car c; c.dispatching = 1; return c; }
Car Offered() { Car c; c.callState = 3; return c; }
Car External() { Car c; c.carState = 6; return c; }

class Requests : public Catalogue, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Requests, SetWhatTheThreadReadsOrRefuse) {
  const RequestCase& c = GetParam();
  Apply(c.car);
  dlg_->m_cOfferAnswer = 0;
  dlg_->m_cStateRequest = 0;
  dlg_->m_cTrackNow = 0;
  Send(c.msg, c.wParam, c.lParam);
  if (c.box)
    EXPECT_EQ(Box(), CString(c.box));
  else
    EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg)) << "no box at all";
  EXPECT_EQ(dlg_->m_cOfferAnswer.load(), c.offerAnswer);
  EXPECT_EQ(dlg_->m_cStateRequest.load(), c.stateRequest);
  EXPECT_EQ(dlg_->m_cTrackNow.load(), c.trackNow);
}

const RequestCase kRequestCases[] = {
    {"AnswerAccept", 3036, 1, 1, Car(), nullptr, 1, 0, 0},
    {"AnswerRefuseStoresItAndShowsNothing", 3036, 1, 2, Car(), nullptr, 2, 0, 0},
    {"AnswerClose", 3036, 1, 3, Car(), nullptr, 3, 0, 0},
    {"AnswerTakesTheLowByte", 3036, 1, 0x102, Car(), nullptr, 2, 0, 0},
    {"RestFromAFreeCar", 3036, 5, 0, Car(), nullptr, 0, 3, 0},
    {"RestWhileOccupied", 3036, 5, 0, Occupied(), u"승차중에는 휴식상태로 전환이 불가능합니다.", 0, 0, 0},
    {"RestWhileDispatching", 3036, 5, 0, Dispatching(), u"배차중에는 휴식상태로 전환이 불가능합니다.", 0, 0, 0},
    {"RestWithACallDispatched", 3036, 5, 0, Dispatched(), u"배차중에는 휴식상태로 전환이 불가능합니다.", 0, 0, 0},
    {"RestWithACallOffered", 3036, 5, 0, Offered(), u"배차중에는 휴식상태로 전환이 불가능합니다.", 0, 0, 0},
    {"RestOnExternalCalls", 3036, 5, 0, External(), u"외부콜중에는 휴식으로 전환이 불가능합니다.", 0, 0, 0},
    {"RestWhenResting", 3036, 5, 0, Resting(), nullptr, 0, 0, 0},
    {"WaitWhenResting", 3036, 6, 0, Resting(), nullptr, 0, 2, 0},
    {"WaitWhenWorking", 3036, 6, 0, Car(), nullptr, 0, 0, 0},
    {"ExternalFromAFreeCar", 3036, 29, 1, Car(), nullptr, 0, 4, 0},
    {"ExternalWhileOccupied", 3036, 29, 1, Occupied(), u"승차중에는 외부콜상태로 전환이 불가능합니다.", 0, 0, 0},
    {"ExternalWithACallDispatched", 3036, 29, 1, Dispatched(), u"배차중에는 외부콜상태로 전환이 불가능합니다.", 0, 0, 0},
    {"ExternalWhileResting", 3036, 29, 1, [] { Car c; c.carState = 5; return c; }(),
     u"휴식중에는 외부콜상태로 전환이 불가능합니다.", 0, 0, 0},
    {"ExternalOff", 3036, 29, 2, Car(), nullptr, 0, 5, 0},
    {"ExternalFromTheKeyOffQuestionWithoutChecks", 3036, 29, 3, Occupied(), nullptr, 0, 4, 0},
    {"ExternalSetUp", 3036, 29, 4, Car(), u"외부콜 기능 설정에\r\n성공하였습니다.", 0, 0, 0},
    {"ExternalOffByTheLogin", 3036, 30, 0, Car(), u"외부콜 기능 설정을\r\n해제합니다.", 0, 5, 0},
    {"IcsCalling", 3046, 0, 0, Car(), nullptr, 0, 0, 6},
    {"PowerOffReport", 3047, 0, 0, Car(), nullptr, 0, 0, 6},
    {"TachoSending", 3036, 20, 1, Car(), u"데이터 전송중..차량을 움직이거나 시동을 끄지 마십시요.", 0, 0, 0},
    {"TachoSent", 3036, 20, 2, Car(), u"데이터 전송에 성공하였습니다.", 0, 0, 5},
    {"TachoFailed", 3036, 20, 3, Car(), u"데이터 전송에 실패하였습니다.", 0, 0, 0},
    {"TakeOnOffWhileDispatched", 3036, 25, 3, Dispatched(), u"배차중에는 승차중배차 설정을 변경할 수 없습니다.", 0, 0, 0},
    {"TakeOnOffWhileATakeOnCallIsOffered", 3036, 25, 3, [] { Car c; c.takeOnState = 3; return c; }(),
     u"배차중에는 승차중배차 설정을 변경할 수 없습니다.", 0, 0, 0},
    {"TakeOnOff", 3036, 25, 3, Car(), nullptr, 0, 0, 5},
    {"TakeOnManualWithoutOffers", 3036, 25, 2, Car(), nullptr, 0, 0, 0},
    {"CardDriverId", 3036, 23, 0, Car(), u"결제기의 운전자ID를 확인바랍니다.", 0, 0, 0},
    {"KeyOff", 3042, 1, 0, Resting(), u"키 전원이 꺼졌습니다.", 0, 0, 0},
    {"KeyOn", 3042, 2, 0, Car(), u"키 전원이 켜졌습니다.", 0, 0, 0},
    {"MapDataUpdated", 3043, 4, 0, Car(), u"토르빅 안전운전도우미가 업데이트되었습니다. 다음 실행시 부터 적용됩니다.", 0, 0,
     0},
    {"DriverLoginWhileOccupied", 3035, 1234, 0, Occupied(), u"승차중에는 운전자 ID를 변경할 수 없습니다.", 0, 0, 0},
    {"DriverLoginWhileDispatching", 3035, 1234, 0, Dispatching(), u"배차중에는 운전자 ID를 변경할 수 없습니다.", 0, 0, 0},
    {"DriverLoginWithACallOffered", 3035, 1234, 0, [] { Car c = Offered(); c.login = 0; return c; }(),
     u"배차중에는 운전자 ID를 변경할 수 없습니다.", 0, 0, 0},
    {"LoginResultWrongDriver", 3032, 4, 1, Car(),
     u"운전자 ID를 확인하십시오. 운전자ID[01234] 차량전화번호[01012345678]", 0, 0, 0},
    {"LoginResultUnregisteredTerminal", 3032, 4, 2, Car(), u"단말기 등록상태를 확인하십시오. 차량전화번호[01012345678]",
     0, 0, 0},
    {"LoginResultNoLink", 3032, 4, 3, Car(), u"통신복구중입니다. 잠시 후 이용하세요.", 0, 0, 0},
    {"LoginResultOther", 3032, 4, 4, Car(), nullptr, 0, 0, 0},
    {"UnknownCommand14", 3036, 14, 1, Car(), nullptr, 0, 0, 0},
    {"UnknownCommand99", 3036, 99, 1, Car(), nullptr, 0, 0, 0},
    {"UnknownKeyPower", 3042, 3, 0, Car(), nullptr, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, Requests, ::testing::ValuesIn(kRequestCases), CaseName());

// ---- messages to the sibling programs ----

struct SiblingCase {
  const char* name;
  friend void PrintTo(const SiblingCase& c, std::ostream* os) { *os << c.name; }
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  Car car;
  const char* role;
  std::vector<std::string> got;
};

class ToSiblings : public Catalogue, public ::testing::WithParamInterface<SiblingCase> {};

TEST_P(ToSiblings, GetTheirMessagesInOrder) {
  const SiblingCase& c = GetParam();
  Apply(c.car);
  Mark();
  Send(c.msg, c.wParam, c.lParam);
  EXPECT_EQ(Got(c.role), c.got);
}

const SiblingCase kSiblingCases[] = {
    {"ServiceReadyLoggedIn", 3038, 4, 0, Car(), "VelkModem", {"3038 4 0", "3038 16 1234"}},
    {"ServiceReadyNotLoggedIn", 3038, 4, 0, LoggedOut(), "VelkModem", {"3038 5 0"}},
    {"ServiceReadyDuringAnAirUpdate", 3038, 4, 0, [] { Car c; c.airUpdate = 1; return c; }(), "VelkModem",
     {"3038 5 0", "3038 16 1234"}},
    {"AnswerRelayed", 3038, 10, 7, Car(), "VelkModem", {"3038 10 0"}},
    {"HangUpRelayed", 3038, 11, 1, Car(), "VelkModem", {"3038 11 0"}},
    {"Relay17One", 3038, 17, 1, Car(), "VelkModem", {"3038 17 1"}},
    {"Relay17Other", 3038, 17, 5, Car(), "VelkModem", {"3038 17 2"}},
    {"Relay18", 3038, 18, 7, Car(), "VelkModem", {"3038 18 7"}},
    {"VolumeUpRelayed", 3038, 21, 100, Car(), "VelkModem", {"3038 21 100"}},
    {"VolumeReportedIsKept", 3038, 21, 7, Car(), "VelkModem", {}},
    {"UnknownModemCode", 3038, 99, 1, Car(), "VelkModem", {}},
    {"KeyOff", 3042, 1, 0, Car(), "VelkModem", {"3038 5 0"}},
    {"KeyOnLoggedIn", 3042, 2, 0, Car(), "VelkModem", {"3038 4 0"}},
    {"KeyOnNotLoggedIn", 3042, 2, 0, LoggedOut(), "VelkModem", {}},
    {"DispatchedCall", 3036, 2, 0, Dispatched(), "VelkModem", {"3038 22 2", "3038 9 1"}},
    {"DispatchedAppCall", 3036, 2, 10, [] { Car c = Dispatched(); c.appCall = 1; return c; }(), "VelkModem",
     {"3038 22 1", "3038 9 1"}},
    {"CallInfoLightsTheDispatchedLamp", 3036, 15, 0, Dispatched(), "VelkMeter", {"3039 2 1"}},
    {"CallInfoWithoutACall", 3036, 15, 0, Car(), "VelkMeter", {}},
    {"RefreshAllResting", 3036, 7, 0, Resting(), "VelkMeter", {"3039 2 2"}},
    {"RefreshAllFree", 3036, 7, 0, Car(), "VelkMeter", {"3039 2 3"}},
    {"RefreshAllDispatched", 3036, 7, 0, Dispatched(), "VelkMeter", {}},
    {"RefreshAllRestingButLocked", 3036, 7, 0, [] { Car c = Resting(); c.callLock = 1; return c; }(), "VelkMeter",
     {"3039 2 3"}},
    {"WaitAreaToMeter", 3036, 21, 0, Car(), "VelkMeter", {"3039 7 3", "3039 2 3"}},
    {"WaitAreaToMeterResting", 3036, 21, 0, Resting(), "VelkMeter", {"3039 7 3", "3039 2 2"}},
    {"WaitAreaToMeterDispatched", 3036, 21, 0, Dispatched(), "VelkMeter", {"3039 7 3", "3039 2 1"}},
    {"WaitAreaLeft", 3040, 4, 0, Car(), "VelkMeter", {"3039 7 3"}},
    {"TachoNoticeLoggedIn", 3036, 20, 5, Car(), "VelkMeter", {"3039 3 0"}},
    {"TachoNoticeNotLoggedIn", 3036, 20, 5, LoggedOut(), "VelkMeter", {}},
    {"Boarding", 2077, 0, 0, Car(), "VelkMeter", {"3039 2 3"}},
    {"AlightingWithATakeOnCall", 2078, 0, 0, [] { Car c = Occupied(); c.takeOnState = 1; return c; }(), "VelkMeter",
     {"3039 2 1"}},
    {"LauncherOther", 2028, 13, 0, Car(), "Launcher", {}},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, ToSiblings, ::testing::ValuesIn(kSiblingCases), CaseName());

TEST_F(Catalogue, TheGpsReadersFirstFixTellsTheLauncherTheGpsFlagThenTheIcon) {
  g_CallData.SetIconState(7);
  Send(2028, 11, 0);
  Send(2028, 12, 0);
  EXPECT_EQ(Got("Launcher"), (std::vector<std::string>{"2028 11 0", "2028 12 7", "2028 12 7"}));
}

TEST_F(Catalogue, TheHotwindowMenuPostsItsRegisteredMessage) {
  const UINT hot = RegisterWindowMessageW(u"APP_MSG_TO_HOTWINDOW");
  Send(2234, 0, 0);
  Send(2235, 0, 0);
  std::vector<std::string> all = Record("Hotwindow");
  std::vector<std::string> got = Got("Hotwindow");
  EXPECT_EQ(got, (std::vector<std::string>{std::to_string(hot) + " 8005 1", std::to_string(hot) + " 8005 5"}));
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(Field(all.back(), "how"), "post");
}

// A call's start (4571208, 1352394) as the base navigation gets it: 1, longitude, latitude.
const char kRouteToStart[] = "74 0 null 70001 0100000048c04500caa21400";
const char kPointAtStart[] = "74 0 null 70002 48c04500caa2140001000000";
// After each, the navigation is asked to show itself.
const char kNaviShown[] = "1325 505 1";

struct NaviCase {
  const char* name;
  friend void PrintTo(const NaviCase& c, std::ostream* os) { *os << c.name; }
  WPARAM code;
  LPARAM value;
  int callState, takeOnState, voucherGuide;
  std::vector<std::string> got;
};

class CallPositions : public Catalogue, public ::testing::WithParamInterface<NaviCase> {};

TEST_P(CallPositions, GoToTheNavigation) {
  const NaviCase& c = GetParam();
  g_CallData.SetCallLogin(1);
  g_CallData.GetCallRecord().SetState(c.callState);
  g_CallData.GetTakeOnCallRecord().SetState(c.takeOnState);
  CCallRecord& call = c.callState ? g_CallData.GetCallRecord() : g_CallData.GetTakeOnCallRecord();
  call.SetStartPos(4571208, 1352394);
  call.SetStartName("[V]City Hall");  // a voucher call
  g_CallData.SetVoucherRouteGuide(c.voucherGuide);
  Mark();
  Send(3036, c.code, c.value);
  EXPECT_EQ(Got("SKNavi"), c.got);
}

const NaviCase kNaviCases[] = {
    {"RouteToTheCallsStart", 3, 0, 1, 0, 0, {kRouteToStart, kNaviShown}},
    {"RouteToTheTakeOnCallsStart", 3, 0, 0, 1, 0, {kRouteToStart, kNaviShown}},
    {"RouteWithoutADispatchedCall", 3, 0, 3, 0, 0, {}},
    {"VoucherRouteWhileItsGuidanceIsOff", 3, 1, 1, 0, 0, {}},
    {"VoucherRouteWhileItsGuidanceIsOn", 3, 1, 1, 0, 1, {kRouteToStart, kNaviShown}},
    {"RouteWithAnUnknownValue", 3, 2, 1, 0, 1, {}},
    {"PointAtTheCallsStart", 4, 0, 1, 0, 0, {kPointAtStart, kNaviShown}},
    {"PointWithoutADispatchedCall", 4, 0, 0, 0, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, CallPositions, ::testing::ValuesIn(kNaviCases), CaseName());

TEST_F(Catalogue, APointOnTheMapRemembersWhatToReopen) {
  g_CallData.GetCallRecord().SetState(1);
  g_CallData.GetCallRecord().SetStartPos(4571208, 1352394);
  dlg_->m_nPointViewState = 0;
  Send(3036, 4, 0);
  EXPECT_EQ(dlg_->m_nPointViewState, 2);
  Send(3034, 4571208, 1352394);
  EXPECT_EQ(dlg_->m_nPointViewState, 4) << "no voice search screen: the waiting-area list";
  EXPECT_EQ(Got("SKNavi"), (std::vector<std::string>{kPointAtStart, kNaviShown, kPointAtStart, kNaviShown}));
}

// ---- state, stores and files ----

TEST_F(Catalogue, SmallStateChanges) {
  Send(3037, 3, 0);
  EXPECT_EQ(dlg_->m_nListPage, 3);
  Send(3030, 2, 11);
  EXPECT_EQ(dlg_->m_nVoiceCityCode.load(), 0) << "only wParam 1 sets the province";
  Send(3036, 22, 0x141);
  EXPECT_EQ(g_CallData.GetMeterId(), 'A');
  Send(3038, 21, 7);
  EXPECT_EQ(g_CallData.GetModemVolume(), 7);
  g_CallData.GetCallRecord().SetStartName("[V]City Hall");
  g_CallData.SetVoucherRouteGuide(1);
  ASSERT_EQ(g_CallData.GetVoucherRouteGuide(), 1);
  Send(3036, 32, 0);
  EXPECT_EQ(g_CallData.GetVoucherRouteGuide(), 0);
  Send(3036, 24, 1);
  EXPECT_EQ(g_CallData.GetTakeOnCallManual(), 1);
  Send(3036, 25, 1);
  EXPECT_EQ(g_CallData.GetTakeOnCallType(), 1);
  Send(3036, 25, 3);
  EXPECT_EQ(g_CallData.GetTakeOnCallType(), 0);
  Send(2123, 1, 0);
  EXPECT_EQ(dlg_->m_bLinkUpNotice.load(), 0);
  Send(2122, 0, 0);
  EXPECT_EQ(dlg_->m_bLinkUp.load(), 1);
  Send(2123, 0, 0);
  EXPECT_EQ(dlg_->m_bLinkUp.load(), 0);
  Send(3042, 1, 0);
  EXPECT_EQ(dlg_->m_bKeyPowerOff, 1);
  Send(3042, 2, 0);
  EXPECT_EQ(dlg_->m_bKeyPowerOff, 0);
  Send(3044, 4, 0);
  EXPECT_EQ(dlg_->m_bCardUnit, 1);
  Send(3044, 5, 0);
  EXPECT_EQ(dlg_->m_bCardUnit, 0);
}

TEST_F(Catalogue, TheTachographVersionIsKeptAsItsText) {
  Send(6025, 3, 12);
  EXPECT_STREQ(g_DTGSession.GetDtgVersion(), "V3.12");
  Send(6025, 123456, 78);
  EXPECT_STREQ(g_DTGSession.GetDtgVersion(), "V123456.7") << "nine characters at most";
}

TEST_F(Catalogue, ARequestedRestAlsoStopsTheReportWaitAndOwesTheMeterANotice) {
  Apply(Car());
  dlg_->m_bMeterNotice = 0;
  Send(3036, 5, 0);
  EXPECT_EQ(dlg_->m_cStateRequest.load(), 3);
  EXPECT_EQ(dlg_->m_bMeterNotice.load(), 1);
  EXPECT_EQ(g_CallData.GetSendGpsAbortFlag()->load(), 1);
}

TEST_F(Catalogue, TheHistoryScreenDeletesFromTheStoreItNames) {
  g_SmsHst.DeleteAll();
  g_CallHst.DeleteAll();
  g_DefferredPaymentHst.DeleteAll();
  for (int i = 0; i < 3; i++) {
    g_SmsHst.Add(u"notice", u"20260302080000");
    g_CallHst.Add(u"OK", u"A", u"B", u"20260302080000", u"");
    g_DefferredPaymentHst.Add(u"1500", u"A", u"B", u"20260302080000", u"");
  }
  struct {
    const char* name;
    WPARAM entry;
    LPARAM store;
    int sms, calls, payments;
  } const kCases[] = {
      {"one notice", 0, 0, 2, 3, 3},
      {"one call", 2, 1, 2, 2, 3},
      {"one deferred payment", 1, 2, 2, 2, 2},
      {"no such store", 0xFFFFFFFFu, 3, 2, 2, 2},
      {"every call", 0xFFFFFFFFu, 1, 2, 0, 2},
      {"every notice", 0xFFFFFFFFu, 0, 0, 0, 2},
      {"every deferred payment", 0xFFFFFFFFu, 2, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    Send(3028, c.entry, c.store);
    EXPECT_EQ(g_SmsHst.GetCount(), c.sms) << c.name;
    EXPECT_EQ(g_CallHst.GetCount(), c.calls) << c.name;
    EXPECT_EQ(g_DefferredPaymentHst.GetCount(), c.payments) << c.name;
  }
}

TEST_F(Catalogue, AServerNoticeIsHandedOnOnceAndItsDateKept) {
  g_CallData.SetSms("2026030209000001", 16, "#START#1", 8);
  Send(3036, 8, 0);
  EXPECT_EQ(g_CallData.GetSmsLock(), 1) << "the order in the notice was carried out";
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\LastSmsDate.dat"), "2026030209000001");
  WriteHostFile("\\ResidentFlash\\Velkaris\\LastSmsDate.dat", "untouched");
  g_CallData.SetSmsLock(0);
  Send(3036, 8, 0);
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\LastSmsDate.dat"), "untouched") << "seen already";
  EXPECT_EQ(g_CallData.GetSmsLock(), 0);
}

TEST_F(Catalogue, TheDeferredPaymentReportIsSavedAndShownWhenSent) {
  const UINT report = RegisterWindowMessageW(u"REPORT_DEFERRED_PAYMENT");
  Send(report, 3000, 500);
  const std::string file = ReadHostFile("\\ResidentFlash\\Velkaris\\DefferredPayment.dat");
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(file.substr(0, 8), std::string("\xb8\x0b\x00\x00\xf4\x01\x00\x00", 8));
  EXPECT_EQ(dlg_->m_strDeferredPaymentReport, CString(u"후불요금이 보고 되었습니다.\r\n3500[3000 + 500]"));
  Send(3036, 44, 3500);
  EXPECT_EQ(Box(), CString(u"후불요금이 보고 되었습니다.\r\n3500[3000 + 500]"));
}

TEST_F(Catalogue, TheBuiltInLogOrderGoesToTheLogReceiver) {
  Send(4625, 0, 0);
  EXPECT_EQ(CountOf(LogText(),
                    "Command[#CMD#$ULOG$HTTP$logs.velkaris.test$4207$/tebrolix/receive.jsp] Mode[0->2] LogUpload[0]"),
            1u);
}

// ---- the view events of the navigation broadcasts and the fixed view messages ----

struct ViewCase {
  const char* name;
  friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }
  const char16_t* registered;  // nullptr: msg is the fixed number
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  DWORD before, after;  // the hide mask
};

class ViewEvents : public Catalogue, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ViewEvents, SetTheHideMask) {
  const ViewCase& c = GetParam();
  dwHideFlag = c.before;
  Send(c.registered ? RegisterWindowMessageW(c.registered) : c.msg, c.wParam, c.lParam);
  EXPECT_EQ(dwHideFlag, c.after);
  dwHideFlag = 0;
}

const char16_t kMms[] = u"MMS_MSG_BROADCAST";
const char16_t kNext[] = u"DIZAZOVIZUZAZ_MSG_BROADCAST";

const ViewCase kViewCases[] = {
    {"Mms1005NaviEnded", kMms, 0, 1005, 0, 0x02, 0x100},
    {"Mms1008NaviScreen", kMms, 0, 1008, 0, 0, 0x02},
    {"Mms1013NaviBack", kMms, 0, 1013, 0, 0x100, 0},
    {"Mms1018Ignored", kMms, 0, 1018, 0, 0x02, 0x02},
    {"Mms1020Route", kMms, 0, 1020, 0, 0, 0x04},
    {"Mms1021RouteEnded", kMms, 0, 1021, 0, 0x04, 0},
    {"Mms1023WithAValue", kMms, 0, 1023, 5, 0x02, 0},
    {"Mms1023WithoutAValueIsOnlyLogged", kMms, 0, 1023, 0, 0x02, 0x02},
    {"Mms1043TakesItsValue", kMms, 0, 1043, 1, 0, 0x80},
    {"Mms1043Other", kMms, 0, 1043, 2, 0x80, 0},
    {"MmsUnknown", kMms, 0, 1999, 1, 0x02, 0x02},
    {"Next1001NaviBack", kNext, 0, 1001, 0, 0x100, 0},
    {"Next1014NaviScreen", kNext, 0, 1014, 0, 0, 0x02},
    {"Next1015NaviEnded", kNext, 0, 1015, 0, 0, 0x100},
    {"Next1102WithAValue", kNext, 0, 1102, 1, 0x02, 0},
    {"Next1102WithoutAValue", kNext, 0, 1102, 0, 0x02, 0x02},
    {"Next1105RouteEnded", kNext, 0, 1105, 0, 0x04, 0},
    {"Next1107Ignored", kNext, 0, 1107, 0, 0x04, 0x04},
    {"Next1314Route", kNext, 0, 1314, 0, 0, 0x04},
    {"Next1315RouteEnded", kNext, 0, 1315, 0, 0x04, 0},
    {"RearView", nullptr, 1309, 1000, 0, 0, 0x20},
    {"RearViewOther", nullptr, 1309, 1, 0, 0x20, 0},
    {"ViewEvent", nullptr, 1324, 1000, 1, 0, 0x10},
    {"ViewParam", nullptr, 49161, 215, 0, 0, 0x01},
    {"KeyOff", nullptr, 3042, 1, 0, 0, 0x10},
    {"KeyOn", nullptr, 3042, 2, 0, 0x10, 0},
    {"CardView", nullptr, 1425, 1, 0, 0x02, 0x02},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, ViewEvents, ::testing::ValuesIn(kViewCases), CaseName());

TEST_F(Catalogue, TheZmovMessageGivesItsStateToTheViewManager) {
  g_nZmovState = 0;
  Send(RegisterWindowMessageW(u"ZMOV_MSG"), 9, 4);
  EXPECT_EQ(g_nZmovState, 4);
  g_nZmovState = 0;
}

// ---- the navigation broadcasts ----

TEST_F(Catalogue, NavigationBroadcastsAreLoggedExceptTheirSilentCodes) {
  const UINT mms = RegisterWindowMessageW(u"MMS_MSG_BROADCAST");
  const UINT next = RegisterWindowMessageW(u"DIZAZOVIZUZAZ_MSG_BROADCAST");
  Send(mms, 1023, 0);
  Send(mms, 1018, 4);
  Send(mms, 1005, 0);
  Send(next, 1107, 0);
  Send(next, 1014, 2);
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "Gini Message 1023, 0\r\n"), 1u);
  EXPECT_EQ(CountOf(log, "Gini Message 1005, 0\r\n"), 1u);
  EXPECT_EQ(CountOf(log, "Gini Message 1018"), 0u);
  EXPECT_EQ(CountOf(log, "Gini Next Message 1014, 2\r\n"), 1u);
  EXPECT_EQ(CountOf(log, "Gini Next Message 1107"), 0u);
}

// ---- the message boxes of their own ----

struct KeyOffCase {
  const char* name;
  int login, carState, callState, callLock, externalEnabled, gpsSend;
  bool question;
};

TEST_F(Catalogue, KeyOffAsksForExternalCallsOnlyOfAWorkingFreeCar) {
  const KeyOffCase kCases[] = {
      {"working free car", 1, 1, 0, 0, 1, 1, true},
      {"on external calls already", 1, 6, 0, 0, 1, 1, false},
      {"external calls not enabled", 1, 1, 0, 0, 0, 1, false},
      {"not logged in", 0, 1, 0, 0, 1, 1, false},
      {"resting", 1, 3, 0, 0, 1, 1, false},
      {"no GPS reports asked for", 1, 1, 0, 0, 1, 0, false},
      {"call service locked", 1, 1, 0, 1, 1, 1, false},
      {"a call dispatched", 1, 1, 1, 0, 1, 1, false},
  };
  for (const KeyOffCase& c : kCases) {
    if (CVelkarisDlg::IsOpen(dlg_->m_pKeyOffMsgDlg)) dlg_->m_pKeyOffMsgDlg->DestroyWindow();
    Car car;
    car.login = c.login;
    car.carState = c.carState;
    car.callState = c.callState;
    car.callLock = c.callLock;
    Apply(car);
    g_CallData.SetExternalCallEnable(c.externalEnabled);
    g_CallData.SetGpsReport(30, 2, c.gpsSend);
    Send(3042, 1, 0);
    EXPECT_EQ(Box(), CString(u"키 전원이 꺼졌습니다.")) << c.name;
    ASSERT_EQ(CVelkarisDlg::IsOpen(dlg_->m_pKeyOffMsgDlg), c.question) << c.name;
    if (c.question) {
      EXPECT_EQ(dlg_->m_pKeyOffMsgDlg->GetType(), 4) << c.name;
    }
  }
}

TEST_F(Catalogue, TheCardTerminalsToast) {
  Send(3044, 3, 0);
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pCardMsgDlg));
  EXPECT_EQ(dlg_->m_pCardMsgDlg->GetShownText(), CString(u"결제기 연동을 재설정 중입니다.   잠시만 기다리세요."));
  Send(3044, 1, 0);
  EXPECT_EQ(dlg_->m_pCardMsgDlg->GetShownText(), CString(u"결제기 통신중입니다.")) << "replaces an open toast";
  Send(3044, 3, 0);
  EXPECT_EQ(dlg_->m_pCardMsgDlg->GetShownText(), CString(u"결제기 통신중입니다.")) << "keeps an open toast";
  Send(3044, 2, 0);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCardMsgDlg));
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "결제기 통신중입니다.\r\n"), 1u);
  EXPECT_EQ(CountOf(log, "카드결제 처리가 끝났습니다.\r\n"), 1u);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg));
}

TEST_F(Catalogue, TheNextUnreadNoticeShowsHalfASecondAfterTheLastBoxClosed) {
  g_SmsHst.DeleteAll();
  g_SmsHst.Add(u"first notice", u"2026/03/02 08:00:00");
  g_SmsHst.Add(u"second notice", u"2026/03/02 08:10:00");
  dlg_->m_nSmsIndex = 0;
  Send(3041, 2, 0);
  Advance(1000);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pSmsMsgDlg)) << "only wParam 1 asks";
  Send(3041, 1, 0);
  Advance(499);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pSmsMsgDlg));
  Advance(1);
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pSmsMsgDlg));
  EXPECT_EQ(dlg_->m_pSmsMsgDlg->GetShownText(), CString(u"second notice"));
  EXPECT_EQ(dlg_->m_nSmsIndex, 1);
  dlg_->m_pSmsMsgDlg->DestroyWindow();
  Send(3041, 1, 0);
  Advance(500);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pSmsMsgDlg)) << "none after the last";
}

TEST_F(Catalogue, ACardLinkCheckTellsTheDriverToEndTheVoiceSearchFirst) {
  dlg_->m_dwLinkRequest = 0x0020;
  Send(3036, 13, 0);
  EXPECT_EQ(Box(), CString(u"음성목적지 종료 후 카드결제 이용바랍니다."));
  dlg_->m_dwLinkRequest = 0x0002;
  CloseBox();
  Send(3036, 13, 0);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg)) << "another holder: no word";
  dlg_->m_dwLinkRequest = 0;
}

// ---- a call-cancel notice's boarding failure ----

TEST_F(Catalogue, ACallCancelBoxReportsTheBoardingFailureOnlyForItsCall) {
  g_CallData.SetCallLogin(1);
  g_CallData.GetCallRecord().SetState(1);
  g_CallData.GetCallRecord().SetCallId("2026030209000001");
  HANDLE result = CreateEventW(NULL, FALSE, FALSE, u"CallResultEvent");  // the program's own
  ASSERT_NE(result, nullptr);
  struct {
    const char* name;
    const char* id;
    DWORD eventData;
  } const kCases[] = {
      {"a notice its call outlived", "2026030208000009", 0},
      {"the current call's notice", "2026030209000001", 5},
  };
  for (const auto& c : kCases) {
    SetEventData(result, 0);
    dlg_->RunSmsMsgDlg(1, u"#CALL_CANCEL#x 고객이 취소했습니다.", u"");
    CMsgDlg* box = dlg_->m_pSmsMsgDlg;
    ASSERT_TRUE(CVelkarisDlg::IsOpen(box)) << c.name;
    box->SetCancelCallId(c.id);
    box->SendMessage(UM_REFRESH, 0, 0);
    // The box's close button.
    platform::test::InjectMouse(platform::test::Mouse::kDown, 72, 48);
    Settle();
    platform::test::InjectMouse(platform::test::Mouse::kUp, 72, 48);
    Settle();
    EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pSmsMsgDlg)) << c.name;
    EXPECT_EQ(GetEventData(result), c.eventData) << c.name;
  }
  CloseHandle(result);
}

TEST_F(Catalogue, ACallCancelReportWithAForeignPointerIsNotRead) {
  g_CallData.GetCallRecord().SetState(1);
  g_CallData.GetCallRecord().SetCallId("2026030209000001");
  static const char kId[] = "2026030209000001";
  Send(3036, 45, reinterpret_cast<LPARAM>(kId));
  Send(3036, 45, 12345);
  EXPECT_EQ(CountOf(LogText(), "콜취소 알림의 콜ID를 알 수 없습니다."), 2u);
}

}  // namespace
