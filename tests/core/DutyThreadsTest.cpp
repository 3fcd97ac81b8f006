// The dispatch road's threads on the manual clock with the real main dialog, its siblings and
// the simulated dispatch server in this process: the report period of each state, the early link
// request, a call offer and each answer the main window can give, the server's faults, the boot
// phase's tries and update check (with the simulated update server), the login results, the
// boarding report's tries, the address watch and the link check. A report's moment is the
// track-report thread's link request for it (its log line), which comes before any socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CAirUpdate.h"
#include "CCallData.h"
#include "CDispatchServer.h"
#include "CGpsBlock.h"
#include "ClosedPort.h"
#include "MainDialogSupport.h"
#include "SimHarness.h"
#include "SiblingMessages.h"
#include "UserMessages.h"
#include "support/ChildProcess.h"

namespace {

using velk::sim::FaultKind;

const char kReportAsked[] = "Data 연결 시도[0x00000002]";
const char kEarlyAsked[] = "Data 연결 시도[0x00000080]";

class DutyThreadsTest : public velk::test::MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    ASSERT_TRUE(server_.Start()) << server_.Error();
    // This ten-day period is checked already: the boot phase asks no update server.
    CAirUpdate::SaveUpdatePeriod();
  }

  void Start(long meterRide = 1, long linkDelayMs = 1000, std::unique_ptr<CVelkarisDlg> dlg = nullptr) {
    for (const char* role : {"VelkModem", "VelkMeter", "VelkChecker", "Launcher"}) {
      auto s = std::make_unique<velk::sim::FakeSibling>(role);
      s->config().linkDelayMs = linkDelayMs;
      s->config().rideState = meterRide;
      if (std::string(role) == "VelkMeter") s->config().answerDelayMs = meterAnswerDelayMs_;
      ASSERT_TRUE(s->Start()) << role;
      siblings_[role] = std::move(s);
    }
    CDispatchServer::SetAddress("127.0.0.1", server_.Port());
    g_CallData.SetModemPhoneNum("01012345678", 11);
    OpenDialog(std::move(dlg));
  }

  // The terminal as a logged-in, working car: empty unless occupied, the server's settings.
  void OnDuty(int occupied, int period, int carState = 1) {
    g_CallData.SetCallLogin(1);
    g_CallData.SetDriverId("01234", 5);
    g_CallData.SetCarState(carState);
    g_CallData.SetGpsReport(period, 2, 1);
    g_CallData.SetRideState(occupied);
    g_CallData.SetRideCodeSent(occupied ? 3 : 0);
    g_CallData.SetRideEnd(0);
    auto s = server_.GetScenario();
    s.vehicleState = static_cast<uint8_t>(carState);
    s.gpsPeriod = static_cast<uint8_t>(period);
    server_.SetScenario(s);
  }

  size_t LogCount(const std::string& text) { return CountOf(LogText(), text); }

  // The boot asks for the driver with the keypad, and no track report goes while it is open; a
  // car the test logged in has its keypad closed, as the login would.
  void CloseKeypadOfALoggedInCar() {
    if (g_CallData.GetCallLogin() == 1 && CVelkarisDlg::IsOpen(dlg_->m_pInputUserIdDlg))
      dlg_->m_pInputUserIdDlg->DestroyWindow();
  }

  // Moves the clock in steps until done() holds; the device ms it took, -1 after limitMs. A
  // thread waiting for a reply counts as blocked while its exchange goes on in real time, so a
  // condition the peer settles gets up to realMs of real time after each step.
  long StepUntil(const std::function<bool()>& done, DWORD stepMs, DWORD limitMs, int realMs = 300) {
    const DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start >= limitMs) return -1;
      Advance(stepMs);
      CloseKeypadOfALoggedInCar();
      for (int i = 0; i < realMs && !done(); i += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Settle();
      }
    }
    return static_cast<long>(GetTickCount() - start);
  }

  // A line written before any socket needs no real time (realMs 0); one written after an
  // exchange does.
  long UntilLog(const std::string& text, size_t count, DWORD limitMs, DWORD stepMs = 500, int realMs = 0) {
    return StepUntil([&] { return LogCount(text) >= count; }, stepMs, limitMs, realMs);
  }

  std::vector<velk::sim::RequestRecord> OfType(int type) {
    std::vector<velk::sim::RequestRecord> out;
    for (const auto& r : server_.Records())
      if (r.header.type == type) out.push_back(r);
    return out;
  }

  velk::test::SimHarness server_{"20260302090000"};
  long meterAnswerDelayMs_ = 0;
};

// ---- periods ----

struct PeriodCase {
  const char* name;
  friend void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }
  int login, occupied, period, carState, callState, appCall;
  long firstS, nextS;  // report decisions: after the thread's start, and after that one
  int type;            // of the second report's message
};

class DutyPeriodTest : public DutyThreadsTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(DutyPeriodTest, ReportsAtThePeriodOfItsState) {
  const PeriodCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(c.occupied ? 2 : 1));
  const DWORD t0 = GetTickCount();
  OnDuty(c.occupied, c.period, c.carState);
  g_CallData.SetCallLogin(c.login);
  g_CallData.SetAppCall(c.appCall);
  if (c.callState) {
    g_CallData.GetCallRecord().SetState(c.callState);
    g_CallData.GetCallRecord().SetCallId("260302085900001");
  }
  const size_t before = LogCount(kReportAsked);
  ASSERT_GE(UntilLog(kReportAsked, before + 1, 400000), 0);
  const long first = static_cast<long>(GetTickCount() - t0);
  EXPECT_GE(first, c.firstS * 1000);
  EXPECT_LE(first, c.firstS * 1000 + 1500);
  const size_t records = server_.Records().size();
  const long next = UntilLog(kReportAsked, before + 2, 400000);
  EXPECT_GE(next, c.nextS * 1000 - 1500);
  EXPECT_LE(next, c.nextS * 1000 + 600);
  ASSERT_GE(StepUntil([&] { return server_.Records().size() > records + 0; }, 100, 5000), 0);
  EXPECT_EQ(server_.Records().back().header.type, c.type);
}

const PeriodCase kPeriods[] = {
    {"NotLoggedIn", 0, 0, 30, 1, 0, 0, 90, 300, 1},
    {"EmptyAndFree", 1, 0, 30, 1, 0, 0, 30, 30, 2},
    {"EmptyServerPeriod100", 1, 0, 100, 1, 0, 0, 100, 100, 2},
    {"EmptyServerPeriod29", 1, 0, 29, 1, 0, 0, 50, 50, 2},
    {"EmptyServerPeriod101", 1, 0, 101, 1, 0, 0, 50, 50, 2},
    {"Resting", 1, 0, 30, 3, 0, 0, 90, 300, 1},
    {"DispatchedCall", 1, 0, 30, 1, 1, 0, 15, 15, 1},
    {"DispatchedAppCall", 1, 0, 30, 1, 1, 1, 12, 12, 1},
    {"ExternalCall", 1, 0, 30, 6, 0, 0, 300, 300, 1},
    {"Occupied", 1, 1, 30, 1, 0, 0, 300, 300, 1},
    {"OccupiedAppCall", 1, 1, 30, 1, 0, 1, 60, 60, 1},
};
INSTANTIATE_TEST_SUITE_P(States, DutyPeriodTest, ::testing::ValuesIn(kPeriods),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DutyThreadsTest, AsksForTheLinkTwentySecondsBeforeAnEmptyCarsReport) {
  ASSERT_NO_FATAL_FAILURE(Start());
  OnDuty(0, 50);
  const DWORD t0 = GetTickCount();
  ASSERT_GE(UntilLog(kEarlyAsked, LogCount(kEarlyAsked) + 1, 60000), 0);
  const long early = static_cast<long>(GetTickCount() - t0);
  EXPECT_GE(early, 30000);
  EXPECT_LE(early, 31000);
  EXPECT_EQ(LogCount(kReportAsked), 0u) << "the report itself is not due yet";
}

TEST_F(DutyThreadsTest, OccupiedWithADispatchedCallSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  OnDuty(1, 30);
  g_CallData.GetCallRecord().SetState(1);
  // The boot phase's server-time request.
  ASSERT_GE(StepUntil([&] { return server_.Records().size() >= 1; }, 500, 10000), 0);
  const size_t before = server_.Records().size();
  EXPECT_EQ(UntilLog(kReportAsked, 1, 400000, 5000), -1);
  EXPECT_EQ(server_.Records().size(), before);
}

TEST_F(DutyThreadsTest, AStateRequestIsReportedAtTheNextTickAndAnImmediateReportWhenNotLoggedInIsForgotten) {
  ASSERT_NO_FATAL_FAILURE(Start());
  OnDuty(0, 100);
  dlg_->m_cStateRequest = 3;
  ASSERT_GE(UntilLog("ReqCarState Start", LogCount("ReqCarState Start") + 1, 3000, 100), 0);
  auto restAsked = [&] {
    for (const auto& r : OfType(1))
      if (r.header.subType == 3) return true;
    return false;
  };
  ASSERT_GE(StepUntil(restAsked, 100, 3000), 0);
  ASSERT_GE(UntilLog("Data 연결해제 시도[0x00000002]", 1, 3000, 100, 300), 0);

  g_CallData.SetCallLogin(0);
  const size_t asked = LogCount(kReportAsked);
  dlg_->m_cTrackNow = 6;
  Advance(300);
  EXPECT_EQ(dlg_->m_cTrackNow.load(), 0);
  EXPECT_EQ(LogCount(kReportAsked), asked);
  EXPECT_EQ(dlg_->m_dwLinkRequest.load() & 0x0002u, 0u);
}

TEST_F(DutyThreadsTest, AnEventScheduledReportGoesOutFiveSecondsLater) {
  ASSERT_NO_FATAL_FAILURE(Start());
  OnDuty(0, 100);
  // Alighted: the passage to empty goes by the vehicle-state report, which schedules a track report.
  g_CallData.SetRideCodeSent(3);
  g_CallData.SetRideState(0);
  ASSERT_GE(UntilLog("[승 -> 빈]에 따른 궤적전송 예정", 1, 5000, 100, 300), 0);
  const long after = UntilLog(kReportAsked, LogCount(kReportAsked) + 1, 10000, 100);
  // Seen at the first step after the scheduling: up to 100 ms late.
  EXPECT_GE(after, 4900);
  EXPECT_LE(after, 5200);
  ASSERT_GE(StepUntil([&] { return !OfType(2).empty(); }, 100, 3000), 0);
  EXPECT_EQ(OfType(1).back().header.rideCode, 2);
}

TEST_F(DutyThreadsTest, ATrackThatDoesNotFitIsSentAgainWhileOccupied) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  OnDuty(1, 30);
  g_CallData.SetAppCall(1);  // occupied with an app call: a vehicle-state report every 60 s
  // After the boot phase's server-time request, which would take the track.
  ASSERT_GE(StepUntil([&] { return server_.Records().size() >= 1; }, 500, 10000), 0);
  // Twenty seconds of driving with one jump too far for a delta: the block is cut there.
  for (int i = 0; i < 20; i++) {
    char szTime[16];
    snprintf(szTime, sizeof(szTime), "202603020000%02d", i);
    CGpsBlock::AddFix(szTime, 126.978 + i * 0.00001 + (i >= 10 ? 0.05 : 0.0), 37.5665, 10.0);
  }
  ASSERT_GE(UntilLog(kReportAsked, 1, 70000), 0);
  ASSERT_GE(UntilLog("궤적 데이타 재전송 재시도[1회]", 1, 5000, 100, 300), 0);
  ASSERT_GE(StepUntil([&] { return OfType(1).size() >= 3; }, 100, 3000), 0);
  std::vector<velk::sim::RequestRecord> states = OfType(1);
  const auto& cut = states[states.size() - 2];
  const auto& again = states.back();
  ASSERT_TRUE(cut.block.has_value() && again.block.has_value());
  EXPECT_NE(cut.block->baseLon, again.block->baseLon) << "the second block starts at the jump";
  EXPECT_EQ(again.header.rideCode, 3);
  EXPECT_EQ(LogCount("궤적 데이타 재전송 재시도[2회]"), 0u) << "the rest fitted";
}

// ---- offers ----

struct AnswerCase {
  const char* name;
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
  int answer;     // 0: none
  DWORD afterMs;  // since the offer screen was asked for
  std::vector<int> subTypes;
  int callStateAfter;
};

class DutyAnswerTest : public DutyThreadsTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DutyAnswerTest, TheDriversAnswerIsSent) {
  const AnswerCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  OnDuty(0, 30);
  velk::sim::CallOffer offer = server_.GetScenario().offer;
  offer.callId = "260302090000001";
  server_.QueueOffer(offer);
  dlg_->m_cTrackNow = 5;
  ASSERT_GE(UntilLog("콜 수신 화면 표시 요청", 1, 5000, 100, 300), 0);
  if (c.answer) {
    Advance(c.afterMs - 100);
    dlg_->SendMessage(UM_COMMAND, UMC_CALL_ANSWER, c.answer);
    Advance(100);
  }
  ASSERT_GE(UntilLog("ReqCallInfo Start", 1, 20000, 100), 0);
  ASSERT_GE(StepUntil([&] { return OfType(5).size() >= c.subTypes.size(); }, 100, 5000), 0);
  std::vector<int> got;
  for (const auto& r : OfType(5)) {
    got.push_back(r.header.subType);
    EXPECT_EQ(r.header.callId, "260302090000001");
    EXPECT_EQ(r.header.total, 84u);
  }
  EXPECT_EQ(got, c.subTypes);
  // The record is settled once the last answer's reply is read.
  ASSERT_GE(UntilLog("ReqCallInfo 결과[", c.subTypes.size(), 3000, 100, 300), 0);
  EXPECT_GE(StepUntil([&] { return g_CallData.GetCallState() == c.callStateAfter; }, 100, 1000), 0);
  EXPECT_GE(StepUntil([&] { return g_CallData.GetDispatching() == 0; }, 100, 1000), 0);
}

const AnswerCase kAnswers[] = {
    {"AcceptAt2s", 1, 2000, {1, 8}, 1},
    {"RefusalAt2s", 2, 2000, {2}, 4},
    {"RefusalAt12_9s", 2, 12900, {2}, 4},
    {"NoAnswer", 0, 0, {3}, 4},
};
INSTANTIATE_TEST_SUITE_P(Answers, DutyAnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DutyThreadsTest, WithoutAnAnswerTheOfferIsRefusedAfterThirteenSeconds) {
  ASSERT_NO_FATAL_FAILURE(Start());
  OnDuty(0, 30);
  server_.QueueOffer(server_.GetScenario().offer);
  dlg_->m_cTrackNow = 5;
  ASSERT_GE(UntilLog("콜 수신 화면 표시 요청", 1, 5000, 100, 300), 0);
  const long waited = UntilLog("ReqCallInfo Start", 1, 20000, 100);
  EXPECT_GE(waited, 13000);
  EXPECT_LE(waited, 13200);
  ASSERT_GE(StepUntil([&] { return !OfType(5).empty(); }, 100, 20000), 0);
  EXPECT_EQ(OfType(5)[0].header.subType, 3);
  EXPECT_EQ(dlg_->m_cOfferAnswer.load(), 3);
}

TEST_F(DutyThreadsTest, AnUnansweredAcceptanceMakesTheNextReportImmediate) {
  ASSERT_NO_FATAL_FAILURE(Start());
  OnDuty(0, 100);
  server_.QueueOffer(server_.GetScenario().offer);
  server_.QueueFault(5, {FaultKind::kCloseAfterHeader, 0});
  dlg_->m_cTrackNow = 5;
  ASSERT_GE(UntilLog("콜 수신 화면 표시 요청", 1, 5000, 100, 300), 0);
  dlg_->SendMessage(UM_COMMAND, UMC_CALL_ANSWER, 1);
  ASSERT_GE(UntilLog("콜로직 비정상 종료로 인한 Retry...", 1, 5000, 100, 300), 0);
  const size_t tracks = LogCount("ReqSendGps Start");
  EXPECT_GE(UntilLog("ReqSendGps Start", tracks + 1, 3000, 100), 0) << "not at the 100-s period";
}

// ---- the server's faults ----

struct FaultCase {
  const char* name;
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
  FaultKind kind;
  long maxMs;
};

class DutyFaultTest : public DutyThreadsTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DutyFaultTest, ATrackReportEndsWithinItsTimeOut) {
  const FaultCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  OnDuty(0, 100);
  server_.QueueFault(2, {c.kind, 0});
  dlg_->m_cTrackNow = 5;
  ASSERT_GE(UntilLog("ReqSendGps Start", 1, 5000, 100), 0);
  const long took = UntilLog("ReqSendGps 결과[", 1, 90000, 500, 50);
  ASSERT_GE(took, 0);
  EXPECT_LE(took, c.maxMs);
  ASSERT_GE(UntilLog("Data 연결해제 시도[0x00000002]", 1, 2000, 100, 300), 0) << "the link is given back";
}

const FaultCase kFaults[] = {
    {"Stall", FaultKind::kStall, 61000},
    {"CloseMidReply", FaultKind::kCloseMidReply, 500},
    {"Refuse", FaultKind::kRefuse, 500},
};
INSTANTIATE_TEST_SUITE_P(Faults, DutyFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- login ----

TEST_F(DutyThreadsTest, TheBootPhaseAsksTheMeterTakesTheServerTimeAndOpensTheKeypad) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_GE(StepUntil([&] { return !OfType(1).empty(); }, 500, 10000), 0);
  EXPECT_EQ(OfType(1)[0].header.subType, 1);
  EXPECT_NE(WParamsOf("VelkMeter", 3039).size(), 0u);
  EXPECT_EQ(WParamsOf("VelkMeter", 3039)[0], 1) << "the state request";
  EXPECT_GE(StepUntil([&] { return g_CallData.IsTerminalTimeSet() == 1; }, 100, 3000), 0);
  EXPECT_EQ(OfType(4).size(), 0u) << "no login before the driver's number";
}

struct LoginCase {
  const char* name;
  friend void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }
  int refuse, drop, noLink;
  const char* message;
  int loggedIn;
};

class DutyLoginTest : public DutyThreadsTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(DutyLoginTest, LoginResults) {
  const LoginCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(1, c.noLink ? -1 : 1000));
  auto s = server_.GetScenario();
  if (c.refuse) s.loginDriver = 4321;
  server_.SetScenario(s);
  if (c.drop) server_.QueueFault(4, {FaultKind::kDrop, 0});
  Advance(10000);
  // A login closes the keypad, which waits 100 ms between its tries on this thread.
  platform::test::SetClockAutoJump(true);
  dlg_->SendMessage(UM_DRIVER_LOGIN, 1234, 0);
  // Without a link the boot phase's four tries come first.
  ASSERT_GE(UntilLog(c.message, 1, 200000, 1000, c.noLink ? 0 : 300), 0);
  EXPECT_EQ(g_CallData.GetCallLogin(), c.loggedIn);
  EXPECT_STREQ(g_CallData.GetDriverId(), "01234");
  if (!c.noLink) {
    ASSERT_FALSE(OfType(4).empty());
    EXPECT_EQ(OfType(4)[0].header.driver, 1234);
  } else {
    EXPECT_TRUE(OfType(4).empty());
  }
}

const LoginCase kLogins[] = {
    {"Accepted", 0, 0, 0, "ReqCarState 콜상태[0][콜동작] 배차대기[1]", 1},
    {"Refused", 1, 0, 0, "운전자 ID를 확인하십시오. 운전자ID[01234] 차량전화번호[01012345678]", 0},
    {"NoReply", 0, 1, 0, "단말기 등록상태를 확인하십시오. 차량전화번호[01012345678]", 0},
    {"NoLink", 0, 0, 1, "통신복구중입니다. 잠시 후 이용하세요.", 0},
};
INSTANTIATE_TEST_SUITE_P(Results, DutyLoginTest, ::testing::ValuesIn(kLogins),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- boarding result ----

TEST_F(DutyThreadsTest, ABoardingReportIsTriedSixTimesTheLastCountingWhenSent) {
  ASSERT_NO_FATAL_FAILURE(Start());
  OnDuty(0, 100);
  g_CallData.GetCallRecord().SetState(1);
  g_CallData.GetCallRecord().SetCallId("260302085900003");
  g_CallData.GetCallRecord().SetStartName("서울역");
  for (int i = 0; i < 6; i++) server_.QueueFault(5, {FaultKind::kDrop, 0});
  dlg_->SendMessage(UM_COMMAND, UMC_DISPATCH_RESULT, 5);
  ASSERT_GE(StepUntil([&] { return OfType(5).size() >= 6; }, 500, 60000, 50), 0);
  for (const auto& r : OfType(5)) {
    EXPECT_EQ(r.header.subType, 5);
    EXPECT_EQ(r.header.rideCode, 0);
    EXPECT_EQ(r.header.callId, "260302085900003");
  }
  ASSERT_GE(StepUntil([&] { return g_CallData.GetCallState() == 4; }, 100, 3000), 0);
  EXPECT_STREQ(g_CallData.GetCallId(), "");
  Advance(20000);
  EXPECT_EQ(OfType(5).size(), 6u);
  EXPECT_GE(StepUntil([&] { return dlg_->m_bCallScreenHeld.load() == 0; }, 100, 3000), 0);
}

TEST_F(DutyThreadsTest, AnOccupiedStateThatEndsWithinFiveSecondsIsAKeyOffFlicker) {
  ASSERT_NO_FATAL_FAILURE(Start());
  OnDuty(0, 100);
  g_CallData.GetCallRecord().SetState(1);
  g_CallData.GetCallRecord().SetCallId("260302085900004");
  dlg_->SendMessage(UM_METER_OCCUPIED, 0, 0);
  Advance(3000);
  dlg_->SendMessage(UM_METER_VACANT, 0, 0);
  ASSERT_GE(UntilLog("키오프로 인한 승차로 판단", 1, 7000, 100, 300), 0);
  Advance(20000);
  EXPECT_TRUE(OfType(5).empty());
  EXPECT_EQ(g_CallData.GetCallState(), 1);
}

// ---- boot phase ----

// The main dialog, keeping the update steps and commands the worker threads told it.
class TellingDlg : public CVelkarisDlg {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == UM_AIR_UPDATE) updates.push_back({wParam, lParam});
    if (message == UM_COMMAND) commands.push_back(wParam);
    if (message == WM_DESTROY && !destroyPosted) {
      // A posted end waits behind whatever the worker threads send meanwhile: let them run on
      // until none is left to send.
      destroyPosted = true;
      for (int i = 0; i < 5; i++) {
        platform::test::WaitForOtherThreadsBlocked(2000);
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
      }
      // The shutdown's pauses need the clock to move by itself.
      platform::test::SetClockAutoJump(true);
    }
    return CVelkarisDlg::WindowProc(message, wParam, lParam);
  }
  bool Told(WPARAM command) const { return std::find(commands.begin(), commands.end(), command) != commands.end(); }

  std::vector<std::pair<WPARAM, LPARAM>> updates;
  std::vector<WPARAM> commands;
  bool destroyPosted = false;
};

class BootPhaseTest : public DutyThreadsTest {
 protected:
  void TearDown() override {
    platform::test::RecordProcessLaunches(false);
    DutyThreadsTest::TearDown();
    update_.reset();
    if (closed_ != INVALID_SOCKET) closesocket(closed_);
  }

  // Opens the dialog; the boot phase starts at once.
  void StartTelling(long linkDelayMs = 1000) {
    auto dlg = std::make_unique<TellingDlg>();
    telling_ = dlg.get();
    Start(1, linkDelayMs, std::move(dlg));
  }

  // The update hosts (127.0.0.1, port 80) lead to this host port.
  void UpdateHostsAt(const std::string& port) {
    WritePlatformIni("endpoint.127.0.0.1.port.80 = " + port + "\n");
    platform::test::UseManualClock(velk::test::kStartUtcMs, velk::test::kStartTick);
  }

  // The simulated update server offering this program version, at the update hosts.
  bool StartUpdateServer(const char* version, bool withoutUpdater = false) {
    std::vector<std::string> argv{"/usr/bin/python3", VELK_UPDATE_SIM, "--listen", "127.0.0.1:0", "--record",
                                  runtime_ + "/velk-update.jsonl", "--version", version};
    if (withoutUpdater) argv.push_back("--without-updater");
    update_ = std::make_unique<velk::test::ChildProcess>(argv);
    const std::string line = update_->Line(10000);
    const std::string prefix = "velk-update http=127.0.0.1:";
    if (line.compare(0, prefix.size(), prefix) != 0) {
      ADD_FAILURE() << "the update server did not start: " << line;
      return false;
    }
    UpdateHostsAt(line.substr(prefix.size()));
    return true;
  }

  bool KeypadAsked() const { return telling_->Told(UMC_DRIVER_ID); }

  TellingDlg* telling_ = nullptr;
  std::unique_ptr<velk::test::ChildProcess> update_;
  SOCKET closed_ = INVALID_SOCKET;
};

TEST_F(BootPhaseTest, WithoutTheLinkFourTriesOfThirtySecondsThenTheKeypad) {
  ASSERT_NO_FATAL_FAILURE(StartTelling(-1));
  const DWORD t0 = GetTickCount();
  for (long i = 1; i <= 4; i++) {
    SCOPED_TRACE(i);
    ASSERT_GE(UntilLog("[콜 로그인(시간체크)] Data 통신 연결 실패", i, 40000), 0);
    const long at = static_cast<long>(GetTickCount() - t0);
    EXPECT_GE(at, i * 30000);
    EXPECT_LE(at, i * 30000 + 1000) << "the next try follows at once";
    if (i < 4) {
      EXPECT_FALSE(KeypadAsked());
    }
  }
  EXPECT_GE(StepUntil([&] { return KeypadAsked(); }, 100, 1000, 0), 0);
  EXPECT_TRUE(OfType(3).empty() && server_.Records().empty()) << "nothing reached the server";
  EXPECT_TRUE(telling_->updates.empty());
}

TEST_F(BootPhaseTest, AMeterThatDoesNotAnswerIsAskedThreeTimesMoreThenTheKeypadOpens) {
  meterAnswerDelayMs_ = 86400000;  // never within the test
  ASSERT_NO_FATAL_FAILURE(StartTelling());
  ASSERT_GE(UntilLog("승빈차 상태 오지않음", 1, 10000, 100, 50), 0);
  const DWORD given = GetTickCount();
  EXPECT_GE(StepUntil([&] { return KeypadAsked(); }, 100, 1000, 0), 0);
  // At the start, once the link is up, then on polls 0, 10 and 20 of the last three seconds.
  std::vector<long> ticks;
  for (const std::string& l : velk::test::LinesOf(Record("VelkMeter"), 3039)) {
    EXPECT_EQ(velk::test::Field(l, "wparam"), "1") << "the state request";
    ticks.push_back(std::stol(velk::test::Field(l, "tick")));
  }
  ASSERT_EQ(ticks.size(), 5u);
  EXPECT_EQ(ticks[3] - ticks[2], 1000);
  EXPECT_EQ(ticks[4] - ticks[3], 1000);
  EXPECT_GE(static_cast<long>(given) - ticks[2], 3000);
  EXPECT_LE(static_cast<long>(given) - ticks[2], 3200);
}

struct NoServerCase {
  const char* name;
  friend void PrintTo(const NoServerCase& c, std::ostream* os) { *os << c.name; }
  bool marker;  // the SD card asks for the update check
  size_t timeQueries;
  std::vector<std::pair<WPARAM, LPARAM>> updates;
  long keypadMinMs, keypadMaxMs;
};

class BootNoServerTest : public BootPhaseTest, public ::testing::WithParamInterface<NoServerCase> {};

// The link comes, the dispatch and update servers refuse: without the clock each try ends with a
// 5-s pause, unless the SD card asks for the update check, which then ends the tries.
TEST_P(BootNoServerTest, TheTriesEndWithTheClockOrTheUpdateCheck) {
  const NoServerCase& c = GetParam();
  CAirUpdate::DeleteUpdatePeriod();  // due, but the clock decides
  const uint16_t closed = velk::test::BindClosedPort(&closed_);
  ASSERT_NE(closed, 0);
  UpdateHostsAt(std::to_string(closed));
  if (c.marker) WriteHostFile("\\SDMMC\\ExecuteAirUpdate", "");
  ASSERT_NO_FATAL_FAILURE(StartTelling());
  CDispatchServer::SetAddress("127.0.0.1", closed);
  const long keypad = StepUntil([&] { return KeypadAsked(); }, 500, 60000, 50);
  ASSERT_GE(keypad, 0);
  EXPECT_GE(keypad, c.keypadMinMs);
  EXPECT_LE(keypad, c.keypadMaxMs);
  EXPECT_EQ(LogCount("ReqServerTime Start"), c.timeQueries);
  EXPECT_EQ(g_CallData.IsTerminalTimeSet(), 0);
  EXPECT_EQ(telling_->updates, c.updates);
  EXPECT_FALSE(HostExists("\\SDMMC\\ExecuteAirUpdate"));
}

const NoServerCase kNoServers[] = {
    // Three pauses of 5 s between four tries.
    {"NoClock", false, 4, {}, 16000, 25000},
    {"NoClockButTheMarker", true, 1, {{1, 0}, {2, 2}}, 1000, 5000},
};
INSTANTIATE_TEST_SUITE_P(Servers, BootNoServerTest, ::testing::ValuesIn(kNoServers),
                         [](const auto& info) { return std::string(info.param.name); });

struct BootUpdateCase {
  const char* name;
  friend void PrintTo(const BootUpdateCase& c, std::ostream* os) { *os << c.name; }
  int silent;
  const char* version;  // offered
  LPARAM outcome;
  bool updaterRuns;  // else the program goes on to the driver's login
  bool staged;       // for VelkChecker to install at the next start
  bool withoutUpdater = false;  // the package lacks it
};

class BootUpdateTest : public BootPhaseTest, public ::testing::WithParamInterface<BootUpdateCase> {};

TEST_P(BootUpdateTest, TheUpdateCheckEndsTheProgramOnlyWhenTheUpdaterRuns) {
  const BootUpdateCase& c = GetParam();
  CAirUpdate::DeleteUpdatePeriod();
  MakeHostDir("\\SDMMC");  // the SD card is in
  ASSERT_TRUE(StartUpdateServer(c.version, c.withoutUpdater));
  platform::test::RecordProcessLaunches(true);
  ASSERT_NO_FATAL_FAILURE(StartTelling());
  telling_->m_bSilentUpdate = c.silent;
  // The link, the server's time, then the check's downloads in real time.
  ASSERT_GE(StepUntil([&] { return telling_->updates.size() >= 2; }, 200, 20000), 0) << LogText();
  EXPECT_EQ(telling_->updates, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}, {2, c.outcome}}));
  EXPECT_EQ(g_CallData.IsTerminalTimeSet(), 1);
  EXPECT_EQ(HostExists("\\SDMMC\\AirUpdate\\Updater.exe"), c.staged);

  const std::vector<platform::test::ProcessLaunch> launches = platform::test::TakeProcessLaunches();
  if (c.updaterRuns) {
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].application, u"\\ResidentFlash\\Update\\Updater.exe");
    EXPECT_FALSE(launches[0].commandLine.has_value());
    EXPECT_EQ(LogCount("Velkaris End"), 1u) << "the program ended itself";
    EXPECT_EQ(dlg_->m_bStop.load(), 1);
    EXPECT_FALSE(KeypadAsked()) << "the login thread ended with the check";
    return;
  }
  EXPECT_TRUE(launches.empty());
  if (c.withoutUpdater) {
    EXPECT_EQ(LogCount("CVelkarisDlg::ThreadCallLogin["), 1u);
    EXPECT_EQ(LogCount("] Updater.exe 파일이 없습니다."), 1u);
    // Its plain files go; the folder stays with the package's sub-folder.
    EXPECT_FALSE(HostExists("\\ResidentFlash\\Update\\Velkaris.exe"));
    EXPECT_TRUE(HostExists("\\ResidentFlash\\Update\\image\\update_note.txt"));
  }
  ASSERT_GE(StepUntil([&] { return KeypadAsked(); }, 100, 5000, 0), 0);
  EXPECT_EQ(dlg_->m_dwLinkRequest.load() & 0x0100u, 0u) << "the update's link is given back";
  // A login closes the keypad, which waits 100 ms between its tries on this thread.
  platform::test::SetClockAutoJump(true);
  dlg_->SendMessage(UM_DRIVER_LOGIN, 1234, 0);
  ASSERT_GE(StepUntil([&] { return !OfType(4).empty(); }, 500, 10000), 0);
  EXPECT_EQ(OfType(4)[0].header.driver, 1234);
  EXPECT_EQ(LogCount("Velkaris End"), 0u);
}

const BootUpdateCase kBootUpdates[] = {
    {"UpdaterStarted", 0, "2.2.57", 1, true, false},
    {"StagedForTheNextStart", 1, "2.2.57", 1, false, true},
    {"NoNewerProgram", 0, "2.2.58", 2, false, false},
    {"PackageWithoutTheUpdater", 0, "2.2.57", 2, false, false, true},
};
INSTANTIATE_TEST_SUITE_P(Outcomes, BootUpdateTest, ::testing::ValuesIn(kBootUpdates),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the address watch and the link check ----

TEST_F(DutyThreadsTest, TheAddressWatchLogsAChangeOfARealAddressOnly) {
  platform::test::SetLocalAddresses("127.0.0.1, 10.1.2.3");
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Step {
    const char* addresses;
    DWORD forMs;       // every 10 s one look
    const char* line;  // logged, or nullptr
  } steps[] = {
      {"127.0.0.1, 10.1.2.3", 21000, nullptr},  // the first look only remembers it; it stays
      {"127.0.0.1, 10.1.2.4", 10500, "IP 변경[10.1.2.3] -> [10.1.2.4]"},
      {"127.0.0.1", 10500, nullptr},
      {"127.0.0.1, 10.1.2.4", 10500, nullptr},  // after loopback: only remembered
      {"127.0.0.1, 0.0.0.0", 10500, nullptr},
      {"127.0.0.1, 172.16.0.9", 10500, nullptr},
      {"127.0.0.1, 10.1.2.4", 10500, "IP 변경[172.16.0.9] -> [10.1.2.4]"},
  };
  size_t changes = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.addresses);
    platform::test::SetLocalAddresses(step.addresses);
    for (DWORD done = 0; done < step.forMs; done += 500) Advance(500);
    if (step.line) {
      changes++;
      EXPECT_EQ(LogCount(step.line), 1u);
    }
    EXPECT_EQ(LogCount("IP 변경["), changes);
  }
  EXPECT_EQ(LogCount("[IP 변경]에 따른 궤적전송 예정"), 0u) << "not logged in";
}

// Right after an alighting the server is owed the empty car's track: a new address schedules the
// report again, five seconds after the change was seen.
TEST_F(DutyThreadsTest, ANewAddressAfterAnAlightingMovesTheTrackReport) {
  platform::test::SetLocalAddresses("127.0.0.1, 10.1.2.3");
  ASSERT_NO_FATAL_FAILURE(Start());
  OnDuty(0, 100);
  Advance(12000);
  platform::test::SetLocalAddresses("127.0.0.1, 10.1.2.4");
  ASSERT_GE(UntilLog("IP 변경[10.1.2.3] -> [10.1.2.4]", 1, 11000, 100), 0);
  const DWORD seen = GetTickCount();
  EXPECT_EQ(LogCount("[IP 변경]에 따른 궤적전송 예정"), 0u) << "nothing owed";

  Advance(5500);
  const size_t asked = LogCount(kReportAsked);
  g_CallData.SetRideCodeSent(3);
  g_CallData.SetRideState(0);
  ASSERT_GE(UntilLog("[승 -> 빈]에 따른 궤적전송 예정", 1, 3000, 100, 300), 0);
  ASSERT_LT(GetTickCount() - seen, 9500u) << "the next look comes within the five seconds";
  platform::test::SetLocalAddresses("127.0.0.1, 10.1.2.5");
  const size_t reports = LogCount(kReportAsked);
  ASSERT_GE(UntilLog("IP 변경[10.1.2.4] -> [10.1.2.5]", 1, 5000, 100), 0);
  EXPECT_EQ(LogCount("[IP 변경]에 따른 궤적전송 예정"), 1u);
  const long after = UntilLog(kReportAsked, reports + 1, 10000, 100);
  EXPECT_GE(after, 4900);
  EXPECT_LE(after, 5200);
  EXPECT_GT(reports, asked) << "the alighting's own report";
}

TEST_F(DutyThreadsTest, TheLinkIsCheckedEightySecondsAfterTheLastCheckOrReport) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const DWORD t0 = GetTickCount();
  const char kCheck[] = "[연결확인]에 따른 체크 예정";
  ASSERT_GE(UntilLog(kCheck, 1, 90000), 0);
  const long first = static_cast<long>(GetTickCount() - t0);
  EXPECT_GE(first, 80000);
  EXPECT_LE(first, 80600);
  // The link the early request brought up is checked; the reach hosts are unknown here.
  ASSERT_GE(UntilLog("연결확인[비정상] @@@@@@", 2, 3000, 100, 300), 0);
  // The not-logged-in report at 90 s restarts the count.
  ASSERT_GE(UntilLog(kCheck, 2, 100000), 0);
  const long second = static_cast<long>(GetTickCount() - t0);
  EXPECT_GE(second, 170000);
  EXPECT_LE(second, 171000);
  const std::vector<long> failed = WParamsOf("VelkModem", UM_LINK_CHECK_FAILED);
  EXPECT_GE(failed.size(), 2u);
  for (long w : failed) EXPECT_EQ(w, 0);
}

}  // namespace
