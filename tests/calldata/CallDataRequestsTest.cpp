// The ride and call exchanges against the simulated dispatch server: what the server received
// (header fields, Ride Code, sub-type, total length) and what the object holds after the reply.
#include <gtest/gtest.h>

#include <string>

#include "CDispatchServer.h"
#include "CGpsBlock.h"
#include "CallDataFixture.h"
#include "NetTestSupport.h"
#include "SimHarness.h"

// The track the requests take their blocks from: empty, as on a terminal without a fix.
CRITICAL_SECTION g_csGpsTrack;
CGpsBlock g_GpsBlock;
CGpsTrack g_GpsTrack;

namespace {

const bool kTrackLockReady = [] {
  InitializeCriticalSection(&g_csGpsTrack);
  return true;
}();

using velk::test::CallDataFixture;
using velk::sim::FaultKind;

class CallDataRequestsTest : public CallDataFixture {
 protected:
  void SetUp() override {
    CallDataFixture::SetUp();
    ASSERT_TRUE(server_.Start()) << server_.Error();
    Data();
    CDispatchServer::SetAddress("127.0.0.1", server_.Port());
    Data().SetModemPhoneNum("01012345678", 11);
    Data().SetDriverId("01234", 5);
  }
  // The meter's first report and the ones after it: ride code = 2 x sent + now.
  void Ride(int sent, int now) {
    Data().SetRideState(sent);
    Data().SetRideState(now);
  }
  void Dispatched(const char* id, int state = 1) {
    Data().GetCallRecord().SetState(state);
    Data().GetCallRecord().SetCallId(id);
  }
  void Fresh() {
    Restart();
    Data().SetModemPhoneNum("01012345678", 11);
    Data().SetDriverId("01234", 5);
    CDispatchServer::SetAddress("127.0.0.1", server_.Port());
  }
  velk::sim::RequestRecord Last() {
    auto records = server_.Records();
    EXPECT_FALSE(records.empty());
    return records.empty() ? velk::sim::RequestRecord{} : records.back();
  }
  velk::test::SimHarness server_{"20261219100000"};
};

TEST_F(CallDataRequestsTest, LoginSendsTheComputedRideCodeAndForgetsAPassageToEmpty) {
  struct Case {
    const char* name;
    int sent, now;
    bool accepted;
    int wireCode, toEmptyAfter;
  } const kCases[] = {
      {"empty", 0, 0, true, 0, 0},
      {"alighted", 1, 0, true, 2, 0},
      {"boarded", 0, 1, false, 1, 0},
      {"occupied", 1, 1, true, 3, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    auto s = server_.GetScenario();
    s.loginDriver = c.accepted ? 0 : 4321;
    server_.SetScenario(s);
    Ride(c.sent, c.now);
    EXPECT_EQ(Data().ReqCallLogin(), 1);
    auto r = Last();
    EXPECT_EQ(r.header.type, 4);
    EXPECT_EQ(r.header.subType, 0);
    EXPECT_EQ(r.header.total, 84u);
    EXPECT_EQ(r.header.rideCode, c.wireCode);
    EXPECT_EQ(r.header.driver, 1234);
    EXPECT_EQ(r.header.phone, "01012345678");
    EXPECT_EQ(r.header.portField, 8271);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(Data().GetCallLogin(), c.accepted ? 1 : 0);
    EXPECT_EQ(Data().IsRideCodeToEmpty(), c.toEmptyAfter);
  }
  Restart();
  CDispatchServer::SetAddress("127.0.0.1", server_.Port());
  const size_t before = server_.Records().size();
  EXPECT_EQ(Data().ReqCallLogin(), 0) << "no phone number, no request";
  EXPECT_EQ(server_.Records().size(), before);
}

TEST_F(CallDataRequestsTest, VehicleStateRideCodeSeries) {
  struct Case {
    const char* name;
    int sent, now;
    int carState;
    int callState;     // 0: no call
    bool callIdSend;   // a saved call ID whose ride ended while off
    int forceEmpty;
    int kind;
    int wireSub, wireCode;
    const char* wireCallId;
    int emptyAcked;
  } const kCases[] = {
      {"query empty", 0, 0, 1, 0, false, 0, 1, 1, 0, "", 0},
      {"occupied", 1, 1, 1, 0, false, 0, 1, 1, 3, "", 0},
      {"alighted", 1, 0, 1, 0, false, 0, 1, 1, 2, "", 1},
      {"boarded with a dispatched call", 0, 1, 1, 1, false, 0, 1, 1, 0, "261219095900001", 0},
      {"boarded without a call", 0, 1, 1, 0, false, 0, 1, 1, 1, "", 0},
      {"forced empty while occupied", 1, 1, 1, 0, false, 1, 1, 1, 2, "", 1},
      {"external call occupied", 1, 1, 6, 0, false, 0, 1, 4, 2, "", 1},
      {"external call boarded", 0, 1, 6, 0, false, 0, 1, 4, 0, "", 0},
      {"saved call ID", 0, 0, 1, 4, true, 0, 1, 1, 2, "261219095900002", 1},
      {"rest request", 0, 0, 1, 0, false, 0, 3, 3, 0, "", 0},
      {"terminal dispatch", 0, 0, 1, 0, false, 0, 5, 5, 0, "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Ride(c.sent, c.now);
    Data().SetCarState(c.carState);
    if (c.callState) Dispatched(c.wireCallId, c.callState);
    if (c.callIdSend) {
      Data().SaveCallIDFile();
      Data().SetCallIDSend(1);
    }
    int promoted = 0, overflow = 0, emptyAcked = 0;
    EXPECT_EQ(Data().ReqCarState(c.kind, c.forceEmpty, &promoted, &overflow, &emptyAcked), 1);
    auto r = Last();
    EXPECT_EQ(r.header.type, 1);
    EXPECT_EQ(r.header.subType, c.wireSub);
    EXPECT_EQ(r.header.rideCode, c.wireCode);
    EXPECT_EQ(r.header.callId, c.wireCallId);
    EXPECT_EQ(r.header.total, 126u);
    EXPECT_EQ(r.header.driver, 0) << "only a logged-in driver's number goes";
    EXPECT_TRUE(r.versions.has_value());
    EXPECT_TRUE(r.zeroTail);
    EXPECT_EQ(emptyAcked, c.emptyAcked);
    if (c.callIdSend) {
      EXPECT_EQ(Data().GetCallIDSend(), 0);
      EXPECT_STREQ(Data().GetCallId(), "");
      EXPECT_FALSE(HasState("CallID.dat"));
    }
  }
}

TEST_F(CallDataRequestsTest, VehicleStateReplyIsApplied) {
  struct Case {
    const char* name;
    int period, wantPeriod;
  } const kCases[] = {{"29", 29, 60}, {"30", 30, 30}, {"100", 100, 100}, {"101", 101, 60}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = server_.GetScenario();
    s.gpsPeriod = static_cast<uint8_t>(c.period);
    s.gpsInterval = 3;
    s.vehicleState = 2;
    server_.SetScenario(s);
    Ride(0, 0);
    EXPECT_EQ(Data().ReqCarState(1, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Data().GetGpsPeriod(), c.wantPeriod);
    EXPECT_EQ(Data().GetGpsInterval(), 3);
    EXPECT_EQ(Data().GetGpsSend(), 1);
    EXPECT_EQ(Data().GetCarState(), 2);
    EXPECT_STREQ(Data().GetCompanyId(), "SEOULTX0021");
    EXPECT_STREQ(Data().GetServerTime(), "20261219100000");
    EXPECT_EQ(Data().IsGpsSendState(), 1);
  }
}

TEST_F(CallDataRequestsTest, VehicleStateIsSentAgainTwoSecondsLaterWhenTheFirstGetsNoReply) {
  Ride(0, 0);
  server_.QueueFault(1, {FaultKind::kDrop, 0});
  int result = 0;
  DWORD took = velk::test::RunStepping([&] { result = Data().ReqCarState(1, 0, nullptr, nullptr, nullptr); }, 100, 10000);
  EXPECT_EQ(result, 1);
  EXPECT_GE(took, 2000u);
  auto records = server_.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].connection, records[1].connection);

  server_.QueueFault(1, {FaultKind::kDrop, 0});
  server_.QueueFault(1, {FaultKind::kDrop, 0});
  velk::test::RunStepping([&] { result = Data().ReqCarState(1, 0, nullptr, nullptr, nullptr); }, 100, 10000);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(server_.Records().size(), 4u) << "two sends, no third";
}

TEST_F(CallDataRequestsTest, ServerTimeStoresTheTimeAndNothingElse) {
  Ride(0, 0);
  auto s = server_.GetScenario();
  s.vehicleState = 2;
  s.serverTime = "20261219100500";
  server_.SetScenario(s);
  EXPECT_EQ(Data().ReqServerTime(), 1);
  auto r = Last();
  EXPECT_EQ(r.header.type, 1);
  EXPECT_EQ(r.header.subType, 1);
  EXPECT_EQ(r.header.total, 126u);
  EXPECT_STREQ(Data().GetServerTime(), "20261219100500");
  EXPECT_EQ(Data().GetCarState(), 3) << "the vehicle state stays";
  EXPECT_EQ(Data().GetGpsPeriod(), 0);
}

TEST_F(CallDataRequestsTest, TrackReportRideCodesAndTheNoticeReply) {
  struct Case {
    const char* name;
    int sent, now, takeOn;
    int wireCode;
  } const kCases[] = {
      {"empty", 0, 0, 0, 0}, {"alighted goes as occupied", 1, 0, 0, 3}, {"occupied", 1, 1, 0, 3}, {"take-on", 1, 1, 1, 4},
  };
  auto s = server_.GetScenario();
  s.trackAreaCode = 102;
  server_.SetScenario(s);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Ride(c.sent, c.now);
    // The meter's boarding cuts a waiting report short; the thread clears it before each one.
    Data().ClearSendGpsAbort();
    ASSERT_EQ(Data().ConnectSendGps(), 1);
    EXPECT_EQ(Data().ReqSendGps(5, c.takeOn), 2);
    Data().DisConnectSendGps();
    auto r = Last();
    EXPECT_EQ(r.header.type, 2);
    EXPECT_EQ(r.header.subType, 0);
    EXPECT_EQ(r.header.total, 94u);
    EXPECT_EQ(r.header.fixed, 100);
    EXPECT_EQ(r.header.rideCode, c.wireCode);
    ASSERT_TRUE(r.track.has_value());
    EXPECT_EQ(r.track->word, 10u);
    EXPECT_EQ(r.track->udpPort, 10002);
    EXPECT_EQ(Data().GetWaitAreaCode(), 102);
    EXPECT_STREQ(Data().GetWaitAreaName(), "강남역");
  }
  // The next report carries the area it was told.
  ASSERT_EQ(Data().ConnectSendGps(), 1);
  Data().ReqSendGps(5, 0);
  EXPECT_EQ(Last().header.waitArea, 102);
  // Right after a registration the reply is older than it and is not applied.
  Data().ClearWaitArea();
  Data().SetWaitAreaJustRegistered(1);
  EXPECT_EQ(Data().ReqSendGps(5, 0), 2);
  EXPECT_EQ(Data().GetWaitAreaCode(), 0);
  EXPECT_EQ(Data().GetWaitAreaJustRegistered(), 0);
  Data().DisConnectSendGps();
}

TEST_F(CallDataRequestsTest, AnOfferFillsTheCurrentOrTheTakeOnRecord) {
  Ride(0, 0);
  velk::sim::CallOffer offer = server_.GetScenario().offer;
  offer.callId = "261219100000001";
  for (int takeOn : {0, 1}) {
    SCOPED_TRACE(takeOn);
    server_.QueueOffer(offer);
    ASSERT_EQ(Data().ConnectSendGps(), 1);
    EXPECT_EQ(Data().ReqSendGps(5, takeOn), 5);
    Data().DisConnectSendGps();
    CCallRecord& rec = takeOn ? Data().GetTakeOnCallRecord() : Data().GetCallRecord();
    EXPECT_EQ(rec.GetState(), 3);
    EXPECT_EQ(rec.GetType(), 2);
    EXPECT_STREQ(rec.GetCallId(), "261219100000001");
    EXPECT_STREQ(rec.GetPhone(), "01048213377");
    EXPECT_STREQ(rec.GetStartName(), offer.startName.c_str());
    EXPECT_STREQ(rec.GetArrivalName(), offer.destName.c_str());
    EXPECT_EQ(rec.GetStartLon(), static_cast<int>(offer.startLon));
    EXPECT_STREQ(rec.GetMemo(), offer.memo.c_str());
    EXPECT_STREQ(rec.GetAdditionalFee(), offer.fee.c_str());
    Data().GetCallRecord().Reset();
    Data().GetTakeOnCallRecord().Reset();
  }
}

TEST_F(CallDataRequestsTest, CallAnswers) {
  Ride(0, 0);
  velk::sim::CallOffer offer = server_.GetScenario().offer;
  offer.callId = "261219100000007";
  struct Case {
    const char* name;
    int type;
    int want;
    const char* idAfter;
    bool savedAfter;
  } const kCases[] = {
      {"accept", 1, 1, "261219100000007", false},
      {"confirm", 8, 1, "261219100000007", true},
  };
  server_.QueueOffer(offer);
  ASSERT_EQ(Data().ConnectSendGps(), 1);
  ASSERT_EQ(Data().ReqSendGps(5, 0), 5);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Data().ReqCallInfo(c.type, 0, 1), c.want);
    auto r = Last();
    EXPECT_EQ(r.header.type, 5);
    EXPECT_EQ(r.header.subType, c.type);
    EXPECT_EQ(r.header.callId, "261219100000007");
    EXPECT_EQ(r.header.total, 84u);
    EXPECT_EQ(r.header.rideCode, 0);
    EXPECT_STREQ(Data().GetCallId(), c.idAfter);
    EXPECT_EQ(HasState("CallData.dat"), c.savedAfter);
  }
  EXPECT_EQ(Data().GetCallState(), 1);
  // Already dispatched: the acceptance is not sent again.
  const size_t before = server_.Records().size();
  EXPECT_EQ(Data().ReqCallInfo(1, 0, 1), 1);
  EXPECT_EQ(server_.Records().size(), before);
  Data().DisConnectSendGps();
}

TEST_F(CallDataRequestsTest, RefusalsClearTheRecordAndAnUnansweredAcceptanceAsksForAReport) {
  Ride(0, 0);
  velk::sim::CallOffer offer = server_.GetScenario().offer;
  for (int type : {2, 3}) {
    SCOPED_TRACE(type);
    offer.callId = type == 2 ? "261219100000002" : "261219100000003";
    server_.QueueOffer(offer);
    ASSERT_EQ(Data().ConnectSendGps(), 1);
    ASSERT_EQ(Data().ReqSendGps(5, 0), 5);
    EXPECT_EQ(Data().ReqCallInfo(type, 0, 1), 4);
    EXPECT_EQ(Last().header.subType, type);
    EXPECT_EQ(Last().header.callId, offer.callId);
    EXPECT_STREQ(Data().GetCallId(), "");
    EXPECT_EQ(Data().GetCallState(), 4);
    Data().DisConnectSendGps();
  }
  offer.callId = "261219100000004";
  server_.QueueOffer(offer);
  ASSERT_EQ(Data().ConnectSendGps(), 1);
  ASSERT_EQ(Data().ReqSendGps(5, 0), 5);
  server_.QueueFault(5, {FaultKind::kCloseAfterHeader, 0});
  EXPECT_EQ(Data().ReqCallInfo(1, 0, 1), 4);
  EXPECT_EQ(Data().GetCallInfoNoReply(), 1);
  EXPECT_STREQ(Data().GetCallId(), "");
  Data().DisConnectSendGps();
  ASSERT_EQ(Data().ConnectSendGps(), 1);
  Data().ReqSendGps(5, 0);
  EXPECT_EQ(Data().GetCallInfoNoReply(), 0) << "the next report clears it";
  Data().DisConnectSendGps();
}

TEST_F(CallDataRequestsTest, AConfirmWithoutCallInformationKeepsTheRecord) {
  // The server's reply of sub-type 8 with call state 0: a header and a record of version 5.
  auto reply = [](const std::string& header65) {
    std::string h = header65;
    std::string body(113, '\0');
    body[109 + 3] = 5;  // record version
    const uint32_t total = static_cast<uint32_t>(65 + body.size());
    h[0] = static_cast<char>(total >> 24);
    h[1] = static_cast<char>(total >> 16);
    h[2] = static_cast<char>(total >> 8);
    h[3] = static_cast<char>(total);
    h[21] = 5;
    h[22] = 8;
    return h + body;
  };
  Ride(0, 0);
  std::string header(65, '\0');
  header[19] = 100;
  struct Case {
    const char* name;
    int recordState;
    int want;
  } const kCases[] = {{"dispatched record", 1, 1}, {"dispatching record", 3, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Data().GetCallRecord().Reset();
    Data().GetCallRecord().SetState(c.recordState);
    Data().GetCallRecord().SetStartName("kept");
    server_.QueueReply(5, reply(header));
    ASSERT_EQ(Data().ConnectSendGps(), 1);
    EXPECT_EQ(Data().ReqCallInfo(8, 0, 1), c.want);
    Data().DisConnectSendGps();
    if (c.want == 1) {
      EXPECT_STREQ(Data().GetCallStartName(), "kept");
    }
  }
}

TEST_F(CallDataRequestsTest, BoardingResults) {
  struct Case {
    const char* name;
    int boarded, takeOn, lastTry;
    bool drop;
    int want, wireSub, wireCode;
    const char* idAfter;
    bool callIdFileAfter;
  } const kCases[] = {
      {"boarded", 1, 0, 0, false, 1, 4, 1, "261219090000001", true},
      {"not boarded", 0, 0, 0, false, 1, 5, 0, "", false},
      {"no reply", 0, 0, 0, true, 0, 5, 0, "261219090000001", true},
      {"no reply on the last try", 0, 0, 1, true, 1, 5, 0, "", false},
      {"take-on not boarded", 0, 1, 0, false, 1, 5, 4, "261219090000001", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Ride(0, 0);
    Dispatched("261219090000001");
    Data().SaveCallIDFile();
    Data().GetTakeOnCallRecord().SetState(1);
    Data().GetTakeOnCallRecord().SetCallId("261219090000009");
    if (c.drop) server_.QueueFault(5, {FaultKind::kDrop, 0});
    int result = -1;
    velk::test::RunStepping([&] { result = Data().ReqCallResult(c.boarded, c.takeOn, c.lastTry); }, 100, 10000);
    EXPECT_EQ(result, c.want);
    auto r = Last();
    EXPECT_EQ(r.header.type, 5);
    EXPECT_EQ(r.header.subType, c.wireSub);
    EXPECT_EQ(r.header.rideCode, c.wireCode);
    EXPECT_EQ(r.header.callId, c.takeOn ? "261219090000009" : "261219090000001");
    EXPECT_EQ(r.header.total, 84u);
    EXPECT_STREQ(Data().GetCallId(), c.idAfter);
    EXPECT_EQ(HasState("CallID.dat"), c.callIdFileAfter);
    const int stateAfter = c.want == 1 && !c.takeOn ? 4 : 1;
    EXPECT_EQ(Data().GetCallState(), stateAfter);
    if (c.takeOn) {
      EXPECT_EQ(Data().GetTakeOnCallState(), 4);
    }
  }
}

}  // namespace

// A server notice may carry a maintenance order; neither reply's log line gives its account away.
TEST_F(CallDataRequestsTest, ANoticeThatCarriesAnOrderIsLoggedMasked) {
  velk::sim::Notice notice;
  notice.date = "20261219093000";
  notice.text = "#CMD#$ULOG$FTP$h$21$logger$s3cr3t$/up";
  server_.SetNotice(notice);
  Fresh();
  Data().SetCallLogin(1);  // only a logged-in state query takes the notice
  EXPECT_EQ(Data().ReqCarState(1, 0, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(Data().ConnectSendGps(), 1);
  EXPECT_EQ(Data().ReqSendGps(5, 0), 2);
  Data().DisConnectSendGps();
  EXPECT_STREQ(Data().GetSmsText(), "#CMD#$ULOG$FTP$h$21$logger$s3cr3t$/up") << "the order itself stays whole";
  const std::string log = Log();
  EXPECT_NE(log.find("SMS 텍스트[#CMD#$ULOG$FTP$h$21$****$****$/up]"), std::string::npos) << log;
  EXPECT_NE(log.find("ReqCarState 기존SMS날짜"), std::string::npos) << log;
  EXPECT_NE(log.find("ReqSendGps SMS날짜"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
  EXPECT_EQ(log.find("logger"), std::string::npos) << log;
}
