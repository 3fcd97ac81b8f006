// The side services against the simulated dispatch server: waiting-area registration and the
// day's list, the deferred-payment report, and the UDP pushes of ports 10002 and 10003, each
// checked by the bytes the server read (or sent) and what the object holds afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "CCallHst.h"
#include "CDispatchServer.h"
#include "CGpsBlock.h"
#include "CallDataFixture.h"
#include "SimHarness.h"
#include "UdpTestSupport.h"

namespace {

using velk::test::CallDataFixture;
using velk::test::FreeUdpPort;
using velk::test::Le32;
using velk::test::Put;
using velk::test::UdpDatagram;

class CallDataServicesTest : public CallDataFixture {
 protected:
  void SetUp() override {
    CallDataFixture::SetUp();
    // The requests take their positions from the process's track: each test starts without one.
    EnterCriticalSection(&g_csGpsTrack);
    g_GpsTrack = CGpsTrack();
    g_GpsBlock = CGpsBlock();
    LeaveCriticalSection(&g_csGpsTrack);
    noticePort_ = FreeUdpPort();
    callInfoPort_ = FreeUdpPort();
    WriteHostFile("\\platform.ini", "endpoint.127.0.0.1.port.10002 = " + std::to_string(noticePort_) +
                                        "\nendpoint.127.0.0.1.port.10003 = " + std::to_string(callInfoPort_) + "\n");
    platform::test::SetDevice(root_, runtime_);
    velk::test::UseManualClockAtUtc(2026, 12, 19, 1, 1000);
    server_ = std::make_unique<velk::test::SimHarness>("20261219100000", "127.0.0.1:" + std::to_string(noticePort_),
                                                       "127.0.0.1:" + std::to_string(callInfoPort_));
    ASSERT_TRUE(server_->Start()) << server_->Error();
    Connect();
  }
  void TearDown() override {
    server_.reset();
    CallDataFixture::TearDown();
  }
  // The object as a logged-in driver 01234, the car empty, a notice of 2026-12-18 09:00 seen.
  void Connect() {
    // After the object is made: it sets the server from the settings.
    Data();
    CDispatchServer::SetAddress("127.0.0.1", server_->Port());
    Data().SetModemPhoneNum("01012345678", 11);
    // The meter has told its state: no Ride Code waits for it.
    Data().SetRideState(0);
    Data().SetDriverId("01234", 5);
    Data().SetCallLogin(1);
    Data().SetSms("20261218090000", 14, "", 0);
    Data().SetLastSmsDate();
  }
  void ExpectCommonHeader(const velk::sim::RequestRecord& r, int type) {
    EXPECT_EQ(r.header.type, type);
    EXPECT_EQ(r.header.phone, "01012345678");
    EXPECT_EQ(r.header.fixed, 100);
    EXPECT_EQ(r.header.driver, 1234);
    EXPECT_EQ(r.header.serverIp, "127.0.0.1");
    EXPECT_EQ(r.header.portField, 8271);
    EXPECT_TRUE(r.error.empty()) << r.error;
  }

  // A fix at the device's present second, by the city hall.
  static void AddFixNow() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    char sz[40];
    snprintf(sz, sizeof sz, "%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    CGpsBlock::AddFix(sz, 126.9770, 37.5663, 10.0);
  }

  uint16_t noticePort_ = 0, callInfoPort_ = 0;
  std::unique_ptr<velk::test::SimHarness> server_;
};

TEST_F(CallDataServicesTest, WaitingAreaRegistrationAndDeregistration) {
  struct Case {
    const char* name;
    int code, registered;  // the object's before the request
    bool fix;              // the GPS has a position
    uint16_t sent;
    int codeAfter, registeredAfter, numberAfter;
    const char* nameAfter;
    int justRegistered;
    const char* attempt;
    DWORD elapsedMs;  // the GPS tries: 4 pauses of 1 s without a position
  } cases[] = {
      {"registering at 102", 102, 0, true, 102, 102, 1, 1, "강남역", 1, "등록시도", 0},
      {"registering without a position", 104, 0, false, 104, 104, 1, 1, "잠실역", 1, "등록시도", 4000},
      {"deregistering sends area 0", 102, 1, true, 0, 0, 0, 0, "", 0, "해지시도", 0},
      {"an area the server does not know", 999, 0, true, 999, 0, 0, 0, "", 1, "등록시도", 0},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data().SetWaitArea(c.code, c.registered, 3, "이전", 4);
    Data().SetWaitAreaJustRegistered(0);
    // Each fix a sampling interval after the last.
    platform::test::AdvanceClock(10000);
    if (c.fix) AddFixNow();
    const DWORD before = GetTickCount();
    ASSERT_EQ(Data().ReqWaitArea(), 1) << Log();
    EXPECT_EQ(GetTickCount() - before, c.elapsedMs);

    auto records = server_->Records();
    ASSERT_EQ(records.size(), seen + 1);
    const auto& r = records[seen++];
    ExpectCommonHeader(r, 3);
    EXPECT_EQ(r.header.subType, 0);
    EXPECT_EQ(r.header.rideCode, 0);
    EXPECT_EQ(r.header.waitArea, c.sent);
    EXPECT_EQ(r.header.lastNotice, "20261218090000");
    ASSERT_TRUE(r.block.has_value());
    EXPECT_EQ(r.block->baseLon != 0, c.fix);
    EXPECT_EQ(r.header.total, 65 + r.block->length + 4);

    EXPECT_EQ(Data().GetWaitAreaCode(), c.codeAfter);
    EXPECT_EQ(Data().GetWaitAreaRegistered(), c.registeredAfter);
    EXPECT_EQ(Data().GetWaitAreaNumber(), c.numberAfter);
    EXPECT_STREQ(Data().GetWaitAreaName(), c.nameAfter);
    EXPECT_EQ(Data().GetWaitAreaJustRegistered(), c.justRegistered);
    EXPECT_NE(Log().find(std::string("ReqWaitArea[") + c.attempt + "] 결과["), std::string::npos) << Log();
  }
}

TEST_F(CallDataServicesTest, AWaitingAreaRequestIsSentTwiceTwoSecondsApartUntilReplied) {
  Data().SetWaitArea(102, 0, 0, "강남역", 6);
  AddFixNow();
  server_->QueueFault(3, {velk::sim::FaultKind::kDrop, 0});
  server_->QueueFault(3, {velk::sim::FaultKind::kDrop, 0});
  const DWORD before = GetTickCount();
  EXPECT_EQ(Data().ReqWaitArea(), 0);
  EXPECT_GE(GetTickCount() - before, 2000u);
  EXPECT_EQ(server_->Records().size(), 2u);
  // Nothing of a registration that was not answered.
  EXPECT_EQ(Data().GetWaitAreaJustRegistered(), 0);
  EXPECT_EQ(Data().GetWaitAreaRegistered(), 0);

  server_->QueueFault(3, {velk::sim::FaultKind::kDrop, 0});
  EXPECT_EQ(Data().ReqWaitArea(), 1);
  EXPECT_EQ(server_->Records().size(), 4u);
  EXPECT_EQ(Data().GetWaitAreaRegistered(), 1);
}

TEST_F(CallDataServicesTest, TheWaitingAreaListComesOncePerRunAndOncePerDay) {
  // Yesterday's list is not today's.
  PutState("WaitAreaList.dat", "20261218" + std::string(3608, '\0'));
  EXPECT_EQ(Data().ReqWaitAreaList(), 1) << Log();
  auto records = server_->Records();
  ASSERT_EQ(records.size(), 1u);
  ExpectCommonHeader(records[0], 8);
  EXPECT_EQ(records[0].header.lastNotice, "20261218090000");
  EXPECT_EQ(records[0].header.rideCode, 0);
  const CWaitAreaList& list = Data().GetWaitAreaListPacket().GetList();
  ASSERT_EQ(list.GetCount(), 5);
  EXPECT_STREQ(list.GetItem(1)->GetName(), "강남역");
  EXPECT_EQ(list.GetItem(1)->GetLongitude(), 4573069);
  EXPECT_EQ(list.GetItem(1)->GetLatitude(), 1349823);
  EXPECT_EQ(State("WaitAreaList.dat").substr(0, 8), "20261219");
  EXPECT_NE(Log().find("ReqWaitAreaList 대기지역 수[5]"), std::string::npos);

  EXPECT_EQ(Data().ReqWaitAreaList(), 1);
  EXPECT_EQ(server_->Records().size(), 1u) << "a second request in one run";
  Restart();
  Connect();
  EXPECT_EQ(Data().ReqWaitAreaList(), 1);
  EXPECT_EQ(server_->Records().size(), 1u) << "a new run on the same day";
  EXPECT_EQ(Data().GetWaitAreaListPacket().GetList().GetCount(), 5);
}

TEST_F(CallDataServicesTest, AFailedListRequestStillLeavesTodaysFile) {
  Data().SetModemPhoneNum("", 0);
  Restart();
  Data();
  EXPECT_EQ(Data().ReqWaitAreaList(), 0) << "no modem number";
  EXPECT_EQ(server_->Records().size(), 0u);
  Connect();
  server_->QueueFault(8, {velk::sim::FaultKind::kDrop, 0});
  EXPECT_EQ(Data().ReqWaitAreaList(), 0);
  EXPECT_EQ(server_->Records().size(), 1u);
  EXPECT_EQ(State("WaitAreaList.dat").substr(0, 8), "20261219");
  EXPECT_EQ(Data().ReqWaitAreaList(), 1);
  Restart();
  Connect();
  EXPECT_EQ(Data().ReqWaitAreaList(), 1);
  EXPECT_EQ(server_->Records().size(), 1u);
}

TEST_F(CallDataServicesTest, DeferredPaymentsGoOutWhenThereIsSomethingToPay) {
  struct Case {
    const char* name;
    const char* callId;
    int amount, additional;
    bool accepted;
    int result;
    bool sent;
    bool fileKept;
    const char* history;  // the new history line's first field, or null for none
  } cases[] = {
      {"accepted", "2612190930150AB", 12000, 3000, true, 15000, true, false, "15000"},
      {"refused", "2612190930150AB", 12000, 3000, false, 0, true, true, nullptr},
      {"only the additional amount", "2612190930150CD", 0, 700, true, 700, true, false, "700"},
      {"both amounts 0", "2612190930150AB", 0, 0, true, 0, false, true, nullptr},
      {"no call ID", "", 12000, 0, true, 0, false, true, nullptr},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scenario = server_->GetScenario();
    scenario.paymentAccepted = c.accepted;
    server_->SetScenario(scenario);
    CCallRecord& call = Data().GetCallRecord();
    call.SetCallId(c.callId);
    call.SetStartName("[후]시청");
    call.SetArrivalName("광화문");
    Data().SaveDeferredPaymentFile(0, 0);
    Data().SaveDeferredPaymentFile(c.amount, c.additional);
    const int before = g_DefferredPaymentHst.GetCount();

    EXPECT_EQ(Data().ReqDeferredPayment(), c.result) << Log();
    auto records = server_->Records();
    ASSERT_EQ(records.size(), seen + (c.sent ? 1 : 0));
    if (c.sent) {
      const auto& r = records[seen++];
      ExpectCommonHeader(r, 40);
      EXPECT_EQ(r.header.total, 77u);
      EXPECT_EQ(r.header.callId, c.callId);
      EXPECT_EQ(r.header.lastNotice, "");
      ASSERT_TRUE(r.payment.has_value());
      EXPECT_EQ(r.payment->amount, static_cast<uint32_t>(c.amount));
      EXPECT_EQ(r.payment->additional, static_cast<uint32_t>(c.additional));
      EXPECT_FALSE(r.block.has_value());
    }
    EXPECT_EQ(HasState("DefferredPayment.dat"), c.fileKept);
    if (c.history) {
      ASSERT_EQ(g_DefferredPaymentHst.GetCount(), before + 1);
      EXPECT_TRUE(g_DefferredPaymentHst.GetInfo(before) == c.history);
      EXPECT_TRUE(g_DefferredPaymentHst.GetStartName(before) == "[후]시청");
      EXPECT_TRUE(g_DefferredPaymentHst.GetArrivalName(before) == "광화문");
    } else {
      EXPECT_EQ(g_DefferredPaymentHst.GetCount(), before);
    }
  }
  // The first report byte for byte: header (total 77, phone, 100, Ride Code 0, type 40, call ID,
  // driver 1234, 127.0.0.1, port field 8271, no notice date), 12000, 3000, four zero bytes.
  EXPECT_EQ(velk::test::Hex(server_->Records()[0].raw),
            "00 00 00 4d 30 31 30 31 32 33 34 35 36 37 38 00 00 00 00 64 00 28 00 00 00 00 00 32 36 31 32 31 39 30 "
            "39 33 30 31 35 30 41 42 04 d2 7f 00 00 01 20 4f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 2e "
            "e0 00 00 0b b8 00 00 00 00");
  Data().DeleteDeferredPaymentFile();
  EXPECT_EQ(Data().ReqDeferredPayment(), 0) << "no file";
  EXPECT_EQ(server_->Records().size(), seen);
}

// One listen of the object on a layer thread while the test pushes until it has returned.
struct Listen {
  CCallData* data;
  bool callInfo;
  std::atomic<int> kind{-1};
};

DWORD WINAPI ListenThread(LPVOID p) {
  Listen* l = static_cast<Listen*>(p);
  l->kind = l->callInfo ? l->data->ListenCallInfoUdp() : l->data->ListenUdp();
  return 0;
}

int ListenWhilePushing(CCallData& data, bool callInfo, const std::function<bool()>& push) {
  Listen l;
  l.data = &data;
  l.callInfo = callInfo;
  HANDLE h = CreateThread(NULL, 0, ListenThread, &l, 0, NULL);
  for (int i = 0; i < 500 && l.kind.load() < 0; i++) {
    push();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  CloseHandle(h);
  return l.kind.load();
}

TEST_F(CallDataServicesTest, OnePushedDatagramPerListenFromTheServerOnly) {
  struct Case {
    const char* name;
    bool callInfo;
    std::function<bool(velk::test::SimHarness&)> push;
    int kind;
    std::string data;
  } cases[] = {
      {"a notice on 10002", false, [](velk::test::SimHarness& s) { return s.PushNotice("배차 안내"); }, 9000,
       "\x0b\x0b배차 안내"},
      {"track now on 10002", false, [](velk::test::SimHarness& s) { return s.PushTrackNow(); }, 9006, ""},
      {"a nearby call on 10003", true, [](velk::test::SimHarness& s) { return s.PushNearby(15, "강남역 부근"); }, 9007,
       "\x0b\x0b"
       "15강남역 부근"},
      {"a foreign sender on 10002", false,
       [](velk::test::SimHarness& s) { return s.PushRawFrom("127.0.0.3", false, UdpDatagram(9000, "\x0b\x0bhello")); },
       0, ""},
      {"a foreign sender on 10003", true,
       [](velk::test::SimHarness& s) {
         return s.PushRawFrom("127.0.0.3", true,
                              UdpDatagram(9007,
                                          "\x0b\x0b"
                                          "15x"));
       },
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data().SetUdpData("old", 3);
    Data().SetCallInfoUdpData("old", 3);
    velk::test::SimHarness& server = *server_;
    const int kind = ListenWhilePushing(Data(), c.callInfo, [&] { return c.push(server); });
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(std::string(c.callInfo ? Data().GetCallInfoUdpData() : Data().GetUdpData()), c.data);
  }
  EXPECT_NE(Log().find("허용되지 않은 발신지[127.0.0.3]"), std::string::npos) << Log();
}

}  // namespace
