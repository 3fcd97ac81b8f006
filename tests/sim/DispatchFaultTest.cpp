// Each fault switch spoils exactly the reply it is queued for, as the terminal sees it.
#include <chrono>
#include <thread>

#include "DispatchFixture.h"

namespace velk::simtest {
namespace {

using sim::Fault;
using sim::FaultKind;
using Clock = std::chrono::steady_clock;

const std::string kLoginReply = Head("00 00 00 48", "00 04 00") + FromHex("00 00 01 00 00 00 00");

TEST_F(SimDispatchTest, FaultsThatCutOrReshapeTheReply) {
  struct Case {
    const char* name;
    Fault fault;
    std::string expect;  // every byte the terminal gets before the server closes or idles
    bool closes;
  } cases[] = {
      {"refuse", {FaultKind::kRefuse, 0}, "", true},
      {"drop", {FaultKind::kDrop, 0}, "", true},
      {"close after header", {FaultKind::kCloseAfterHeader, 0}, kLoginReply.substr(0, 65), true},
      {"close mid-reply at 70", {FaultKind::kCloseMidReply, 70}, kLoginReply.substr(0, 70), true},
      {"close mid-reply, half", {FaultKind::kCloseMidReply, 0}, kLoginReply.substr(0, 36), true},
      {"partial 66, held", {FaultKind::kPartial, 66}, kLoginReply.substr(0, 66), false},
      {"wrong type", {FaultKind::kWrongType, 0},
       Head("00 00 00 48", "00 63 00") + FromHex("00 00 01 00 00 00 00"), false},
      {"wrong type 2", {FaultKind::kWrongType, 2},
       Head("00 00 00 48", "00 02 00") + FromHex("00 00 01 00 00 00 00"), false},
      {"excess 8", {FaultKind::kExcess, 8},
       Head("00 00 00 50", "00 04 00") + FromHex("00 00 01 00 00 00 00 ee ee ee ee ee ee ee ee"), false},
  };
  for (const Case& k : cases) {
    server_->QueueFault(4, k.fault);
    TcpClient c;
    ASSERT_TRUE(c.Connect(server_->Port())) << k.name;
    ASSERT_TRUE(c.Send(LoginRequest())) << k.name;
    EXPECT_EQ(Hex(c.Read(k.expect.size())), Hex(k.expect)) << k.name;
    // Nothing more: the connection ends, or stays open without another byte.
    if (k.closes) EXPECT_TRUE(c.ClosedWithin(2000)) << k.name;
    else EXPECT_TRUE(c.SilentFor(100)) << k.name;
  }
  ASSERT_TRUE(server_->WaitForRequests(std::size(cases), std::chrono::seconds(2)));
  auto recs = server_->Records();
  EXPECT_EQ(recs[0].fault, "refuse");
  EXPECT_EQ(recs[0].raw.size(), 65u);  // refused before the body was read
  EXPECT_EQ(recs[1].fault, "drop");
  EXPECT_EQ(recs[1].raw.size(), 88u);
  EXPECT_EQ(recs[8].fault, "excess");
  // The faults were used up: the next login gets the plain reply.
  EXPECT_EQ(Hex(Exchange(LoginRequest())), Hex(kLoginReply));
}

TEST_F(SimDispatchTest, StallHoldsTheReplyUntilThePeerGivesUp) {
  server_->QueueFault(4, Fault{FaultKind::kStall, 0});
  TcpClient c;
  ASSERT_TRUE(c.Connect(server_->Port()));
  ASSERT_TRUE(c.Send(LoginRequest()));
  EXPECT_TRUE(c.SilentFor(300));
  c.Close();
  // The stalled connection does not hold up the others.
  EXPECT_EQ(Hex(Exchange(LoginRequest())), Hex(kLoginReply));
}

TEST_F(SimDispatchTest, TimedStallSendsTheReplyLate) {
  server_->QueueFault(4, Fault{FaultKind::kStall, 250});
  TcpClient c;
  ASSERT_TRUE(c.Connect(server_->Port()));
  auto sent = Clock::now();
  ASSERT_TRUE(c.Send(LoginRequest()));
  EXPECT_EQ(Hex(c.Read(72, 3000)), Hex(kLoginReply));
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(250));
}

TEST_F(SimDispatchTest, RefusalForAnyTypeClosesTheNextConnectionAtOnce) {
  server_->QueueFault(sim::kAnyType, Fault{FaultKind::kRefuse, 0});
  TcpClient c;
  ASSERT_TRUE(c.Connect(server_->Port()));
  EXPECT_TRUE(c.ClosedWithin(2000));
  c.Close();
  EXPECT_EQ(Hex(Exchange(LoginRequest())), Hex(kLoginReply));
  EXPECT_EQ(server_->RecordCount(), 1u);  // the refused connection carried no request
}

TEST_F(SimDispatchTest, FaultsGoToTheirTypeInOrderAndAnyTypeToTheNext) {
  server_->QueueFault(4, Fault{FaultKind::kWrongType, 7});
  server_->QueueFault(4, Fault{FaultKind::kCloseAfterHeader, 0});
  server_->QueueFault(sim::kAnyType, Fault{FaultKind::kWrongType, 9});

  std::string track = Exchange(TrackRequest());  // takes the fault for any type
  ASSERT_EQ(track.size(), 126u);
  EXPECT_EQ(track[21], 9);
  std::string first = Exchange(LoginRequest());
  ASSERT_EQ(first.size(), 72u);
  EXPECT_EQ(first[21], 7);
  EXPECT_EQ(Exchange(LoginRequest()).size(), 65u);
  EXPECT_EQ(Exchange(TrackRequest())[21], 2);
}

TEST_F(SimDispatchTest, CorruptEchoNamesAnotherChunk) {
  server_->QueueFault(6, Fault{FaultKind::kCorruptEcho, 0});
  std::string chunk = Head("00 00 00 98", "00 06 00") + Txt("SEOULTX0021", 12) + Txt("20240301-000001-3000.tco", 64) +
                      FromHex("00 00 00 01 00 01 00 00 00 01") + "x";
  std::string echo = Exchange(chunk);
  EXPECT_EQ(Hex(echo), Hex(FromHex("00 00 00 97") + chunk.substr(4, 141) + FromHex("00 02 00 00 00 01")));
}

TEST_F(SimDispatchTest, FaultOnTheTrackReportSpoilsTheOfferToo) {
  server_->QueueOffer(server_->GetScenario().offer);
  server_->QueueFault(2, Fault{FaultKind::kCloseMidReply, 150});
  TcpClient c;
  ASSERT_TRUE(c.Connect(server_->Port()));
  ASSERT_TRUE(c.Send(TrackRequest()));
  std::string r = c.Read(400);
  ASSERT_EQ(r.size(), 150u);
  EXPECT_EQ(Hex(r.substr(0, 4) + r.substr(21, 1)), Hex(FromHex("00 00 01 13 05")));
  EXPECT_TRUE(c.ClosedWithin(2000));
}

TEST_F(SimDispatchTest, ShortTotalCountsLessButSendsEveryByte) {
  server_->QueueFault(4, Fault{FaultKind::kShortTotal, 0});
  server_->QueueFault(4, Fault{FaultKind::kShortTotal, 70});
  for (const char* total : {"00 00 00 41", "00 00 00 46"}) {
    TcpClient c;
    ASSERT_TRUE(c.Connect(server_->Port()));
    ASSERT_TRUE(c.Send(LoginRequest()));
    EXPECT_EQ(Hex(c.Read(72)), Hex(FromHex(total) + kLoginReply.substr(4))) << total;
    EXPECT_TRUE(c.SilentFor(100)) << total;
  }
}

TEST_F(SimDispatchTest, DripSendsOneByteAtATime) {
  server_->QueueFault(4, Fault{FaultKind::kDrip, 40});
  TcpClient c;
  ASSERT_TRUE(c.Connect(server_->Port()));
  auto sent = Clock::now();
  ASSERT_TRUE(c.Send(LoginRequest()));
  std::string first = c.Read(72, 200);
  EXPECT_GE(first.size(), 1u);
  EXPECT_LE(first.size(), 8u) << "a byte every 40 ms";
  std::string all = first + c.Read(72 - first.size(), 10000);
  EXPECT_EQ(Hex(all), Hex(kLoginReply));
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(71 * 40));
  // A terminal that gives up ends the drip: the server serves the next one at once.
  server_->QueueFault(4, Fault{FaultKind::kDrip, 1000});
  TcpClient d;
  ASSERT_TRUE(d.Connect(server_->Port()));
  ASSERT_TRUE(d.Send(LoginRequest()));
  EXPECT_EQ(d.Read(72, 300).size(), 1u);
  d.Close();
  EXPECT_EQ(Hex(Exchange(LoginRequest())), Hex(kLoginReply));
}

TEST_F(SimDispatchTest, GarbageReplacesTheReplyAndCloses) {
  server_->QueueFault(4, Fault{FaultKind::kGarbage, 0});
  server_->QueueFault(4, Fault{FaultKind::kGarbage, 3000});
  std::string noise[2];
  for (int i = 0; i < 2; ++i) {
    TcpClient c;
    ASSERT_TRUE(c.Connect(server_->Port()));
    ASSERT_TRUE(c.Send(LoginRequest()));
    noise[i] = c.ReadToEnd();
  }
  ASSERT_EQ(noise[0].size(), 256u);
  ASSERT_EQ(noise[1].size(), 3000u);
  EXPECT_EQ(noise[1].substr(0, 256), noise[0]) << "the same noise every time";
  EXPECT_NE(noise[0].substr(0, 4), kLoginReply.substr(0, 4));
}

TEST_F(SimDispatchTest, ResetComesAfterThePartSent) {
  server_->QueueFault(4, Fault{FaultKind::kReset, 72});
  TcpClient c;
  ASSERT_TRUE(c.Connect(server_->Port()));
  ASSERT_TRUE(c.Send(LoginRequest()));
  EXPECT_EQ(Hex(c.Read(72)), Hex(kLoginReply));
  EXPECT_TRUE(c.ResetWithin(2000)) << "a reset, not a close";
}

TEST_F(SimDispatchTest, OtherReplyAnswersAnotherRequest) {
  server_->QueueFault(4, Fault{FaultKind::kOtherReply, 0});
  server_->QueueFault(4, Fault{FaultKind::kOtherReply, 40});
  std::string carState = Exchange(LoginRequest());
  ASSERT_EQ(carState.size(), 100u) << "a login gets the vehicle state's reply";
  EXPECT_EQ(carState[21], 1);
  std::string payment = Exchange(LoginRequest());
  ASSERT_EQ(payment.size(), 70u);
  EXPECT_EQ(payment[21], 40);
  server_->QueueFault(2, Fault{FaultKind::kOtherReply, 0});
  std::string login = Exchange(TrackRequest());
  ASSERT_EQ(login.size(), 72u) << "any other request gets a login's";
  EXPECT_EQ(login[21], 4);
}

TEST_F(SimDispatchTest, NeverAcceptLeavesConnectsPendingUntilCleared) {
  TcpClient open;
  ASSERT_TRUE(open.Connect(server_->Port()));
  ASSERT_TRUE(open.Send(LoginRequest()));
  ASSERT_EQ(Hex(open.ReadMessage()), Hex(kLoginReply));
  server_->QueueFault(sim::kAnyType, Fault{FaultKind::kNeverAccept, 0});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  TcpClient c;
  EXPECT_FALSE(c.ConnectWithin(server_->Port(), 500));
  // A connection made before keeps being served.
  ASSERT_TRUE(open.Send(LoginRequest()));
  EXPECT_EQ(Hex(open.ReadMessage()), Hex(kLoginReply));
  server_->ClearQueues();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Hex(Exchange(LoginRequest())), Hex(kLoginReply));
}

TEST_F(SimDispatchTest, TimedNeverAcceptEndsByItself) {
  server_->QueueFault(sim::kAnyType, Fault{FaultKind::kNeverAccept, 300});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  TcpClient c;
  EXPECT_FALSE(c.ConnectWithin(server_->Port(), 100));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Hex(Exchange(LoginRequest())), Hex(kLoginReply));
}

}  // namespace
}  // namespace velk::simtest
