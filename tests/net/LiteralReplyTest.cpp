// Every reply getter against a reply written byte by byte from the published tables, served by a
// scripted peer over a real loopback connection: once whole (with an excess to drain) and once
// cut off after its fixed part, where the word keeps REQ_REPLY_READ beside the failure and the
// fixed part's fields stay readable. Then the drain of an excess: one time-out for all of it,
// however the server paces it, and a megabyte taken in passing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CCall_Packet_CallLogin.h"
#include "CCall_Packet_CallResult.h"
#include "CCall_Packet_CarState.h"
#include "CCall_Packet_DeferredPayment.h"
#include "CCall_Packet_SendGps.h"
#include "CCall_Packet_Tacho.h"
#include "CCall_Packet_WaitArea.h"
#include "CCall_Packet_WaitAreaList.h"
#include "CDispatchServer.h"
#include "NetDefs.h"
#include "NetTestSupport.h"
#include "RecordingPoiSink.h"

namespace {

using velk::test::Be16;
using velk::test::Be32;
using velk::test::Bytes;
using velk::test::NetTest;
using velk::test::PeerStep;
using velk::test::ScriptedPeer;
using velk::test::Zeros;

// A reply header: 0 total | 4 phone (15) | 19 fixed 100 | 20 ride code | 21 type | 22 sub-type |
// 23 status (2) | 25 waiting-area code (2) | 27 call ID (15) | 42 driver (2) | 44 server address
// (4) | 48 port field (2) | 50 last notice date (15).
std::string Head(unsigned total, int type, unsigned status = 0) {
  std::string h = Be32(total) + "01012345678" + Zeros(4);
  h += Bytes("64 00");
  h += static_cast<char>(type);
  h += Bytes("00");
  h += Be16(status) + Be16(0) + Zeros(15) + Bytes("04 d2  7f 00 00 01  20 4f") + Zeros(15);
  return h;
}

const std::string kExcess = Bytes("ee ee ee ee ee ee ee ee");

using velk::test::PoiSink;

// A place list: form 'B', one place of text length 2 "AB", longitude 4521600, latitude 1351800.
const std::string kPlaces = std::string("B") + Bytes("01  02") + "AB" + Bytes("00 44 fe 80  00 14 a0 78");

class LiteralReplyTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    listener_ = Keep(Listener());
    CDispatchServer::SetAddress("127.0.0.1", PortOf(listener_));
  }
  // The peer reads a request of requestLength bytes and sends reply; cut: only the first cut
  // bytes of it, then it closes. Returns the word of run.
  int Serve(const std::string& reply, DWORD requestLength, size_t cut, const std::function<int()>& run) {
    std::vector<PeerStep> steps;
    steps.push_back({PeerStep::kRead, "", requestLength});
    if (cut) {
      steps.push_back({PeerStep::kSend, reply.substr(0, cut), 0});
      steps.push_back({PeerStep::kClose, "", 0});
    } else {
      steps.push_back({PeerStep::kSend, reply, 0});
      steps.push_back({PeerStep::kWaitClose, "", 0});
    }
    ScriptedPeer peer(listener_, steps);
    const int word = run();
    after_();
    EXPECT_TRUE(peer.Join());
    return word;
  }
  // What ends a kept-open connection before the peer is joined.
  std::function<void()> after_ = [] {};
  SOCKET listener_ = INVALID_SOCKET;
};

struct Variant {
  const char* name;
  bool cut;
};
constexpr Variant kVariants[] = {{"whole, with excess", false}, {"cut after the fixed part", true}};

TEST_F(LiteralReplyTest, Login) {
  // 65 header | 65 unused (2) | 67 accepted = 1 | 68 unused (4) | excess 8
  const std::string reply = Head(80, 4) + Bytes("02 02  01  02 02 02 02") + kExcess;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    CCall_Packet_CallLogin m;
    m.GetHeader().SetPhoneNumber("01012345678", 11);
    EXPECT_EQ(Serve(reply, 84, v.cut ? 72 : 0, [&] { return m.RequestCallLogin(); }),
              v.cut ? 0x801F0000u : 0x1F0000u);
    EXPECT_EQ(m.IsLoginOk(), 1);
  }
  // Any other value at 67 is a refusal.
  CCall_Packet_CallLogin m;
  EXPECT_EQ(Serve(Head(72, 4) + Bytes("01 01  02  01 01 01 01"), 84, 0, [&] { return m.RequestCallLogin(); }), 0x1F0000);
  EXPECT_EQ(m.IsLoginOk(), 0);
}

TEST_F(LiteralReplyTest, DeferredPayment) {
  // 65 header | 65 accepted = 1 | 66 unused (4) | excess 8
  const std::string reply = Head(78, 40) + Bytes("01  02 02 02 02") + kExcess;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    CCall_Packet_DeferredPayment m;
    EXPECT_EQ(Serve(reply, 77, v.cut ? 70 : 0, [&] { return m.RequestDeferredPayment(); }),
              v.cut ? 0x801B0000u : 0x1B0000u);
    EXPECT_EQ(m.IsPaymentOk(), 1);
  }
  CCall_Packet_DeferredPayment m;
  EXPECT_EQ(Serve(Head(70, 40) + Bytes("00  01 01 01 01"), 77, 0, [&] { return m.RequestDeferredPayment(); }), 0x1B0000);
  EXPECT_EQ(m.IsPaymentOk(), 0);
}

TEST_F(LiteralReplyTest, WaitingAreaRegistration) {
  // 65 header | 65 code 0x0065 (101) | 67 registered 1 | 68 queue number 4 | 69 name (32) |
  // 101 unused (4) | excess 8
  const std::string reply =
      Head(113, 3) + Bytes("00 65  01  04") + "서울역" + Zeros(32 - 6) + Bytes("02 02 02 02") + kExcess;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    CCall_Packet_WaitArea m;
    EXPECT_EQ(Serve(reply, 84, v.cut ? 105 : 0, [&] { return m.RequestWaitArea(); }),
              v.cut ? 0x801F0000u : 0x1F0000u);
    const CCall_Packet_WaitArea_Res& r = m.GetReply();
    EXPECT_EQ(r.GetWaitAreaCode(), 101);
    EXPECT_EQ(r.GetWaitAreaRegistered(), 1);
    EXPECT_EQ(r.GetWaitAreaNumber(), 4);
    char name[32];
    r.GetWaitAreaName(name, sizeof name);
    EXPECT_EQ(std::string(name, 32), "서울역" + Zeros(26));
  }
}

TEST_F(LiteralReplyTest, VehicleState) {
  // 65 header, status 2 at 23 | 65 lock 3 | 66 vehicle state 6 | 67 period 30 | 68 interval 2 |
  // 69 reports on 1 | 70 server time (15) | 85 company ID (11) | 96 unused (4)
  const std::string fixed = Head(0, 1, 2) + Bytes("03  06  1e  02  01") + "20240305100000" + Zeros(1) + "SEOULTX0021" +
                            Bytes("02 02 02 02");
  // notice part: 0 date (15) | 15 text length 5 | 17 text | 22 skipped (4) | 26 place list
  const std::string notice = "20240305093000" + Zeros(1) + Bytes("00 05") + "hello" + Zeros(4) + kPlaces;
  std::string reply = fixed + notice;
  reply.replace(0, 4, Be32(100 + 39));
  ASSERT_EQ(reply.size(), 139u);
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    CCall_Packet_CarState m;
    PoiSink sink;
    m.SetPoiSink(&sink);
    EXPECT_EQ(Serve(reply, 126, v.cut ? 100 : 0, [&] { return m.RequestCarState(); }),
              v.cut ? 0x801F0000u : 0x1F0000u);
    EXPECT_EQ(m.GetReplyHeader().CheckStatus(), 0) << "status 2";
    EXPECT_EQ(m.GetLockCode(), 3);
    EXPECT_EQ(m.GetVehicleState(), 6);
    EXPECT_EQ(m.GetGpsPeriod(), 30);
    EXPECT_EQ(m.GetGpsInterval(), 2);
    EXPECT_EQ(m.IsGpsOn(), 1);
    char time[15], company[11], date[16], text[1020];
    m.GetServerTime(time, sizeof time);
    EXPECT_EQ(std::string(time, 15), "20240305100000" + Zeros(1));
    m.GetCompanyId(company, sizeof company);
    EXPECT_EQ(std::string(company, 11), "SEOULTX0021");
    m.GetSmsDate(date, sizeof date);
    m.GetSmsText(text, sizeof text);
    if (v.cut) {
      EXPECT_EQ(m.GetSmsFlag(), 0);
      EXPECT_EQ(m.GetPoiCount(), 0);
      continue;
    }
    EXPECT_EQ(m.GetSmsFlag(), 1);
    EXPECT_EQ(std::string(date, 16), "20240305093000" + Zeros(2));
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(m.GetPoiCount(), 1);
    ASSERT_EQ(sink.lists.size(), 1u);
    EXPECT_EQ(sink.lists[0], kPlaces);
  }
}

TEST_F(LiteralReplyTest, WaitingAreaList) {
  // 65 header | 65 entry count 2 | entries of 33: 0 name (25) | 25 longitude | 29 latitude |
  // end (4) | excess 8
  const std::string entries = "서울역" + Zeros(25 - 6) + Bytes("00 45 bf 8d  00 14 a0 bb") + "AB" + Zeros(23) +
                              Bytes("01 02 03 04  0a 0b 0c 0d");
  const std::string reply = Head(71 + 66 + 8, 8) + Bytes("00 02") + entries + Bytes("02 02 02 02") + kExcess;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    CCall_Packet_WaitAreaList m;
    EXPECT_EQ(Serve(reply, 84, v.cut ? 137 : 0, [&] { return m.RequestWaitAreaList(); }),
              v.cut ? 0x801F0000u : 0x1F0000u);
    const CWaitAreaList& list = m.GetList();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list.GetItem(0)->GetName(), "서울역");
    EXPECT_EQ(list.GetItem(0)->GetLongitude(), 4571021);
    EXPECT_EQ(list.GetItem(0)->GetLatitude(), 1351867);
    EXPECT_STREQ(list.GetItem(1)->GetName(), "AB");
    EXPECT_EQ(list.GetItem(1)->GetLongitude(), 0x01020304);
    EXPECT_EQ(list.GetItem(1)->GetLatitude(), 0x0a0b0c0d);
  }
}

TEST_F(LiteralReplyTest, TachographEcho) {
  // 65 header | 65 company (12) | 77 file name (64) | 141 file size 8001 | 145 chunk 1 |
  // 147 data length 0 | excess 8
  const std::string reply = Head(159, 6) + "QRB_LOG000" + Zeros(2) + "log.tco" + Zeros(57) +
                            Bytes("00 00 1f 41  00 01  00 00 00 00") + kExcess;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    CCall_Packet_Tacho m;
    m.SetCompany("QRB_LOG000", 10);
    m.SetFileName("log.tco", 7);
    m.SetFileSize(8001);
    m.SetChunkNumber(1);
    after_ = [&] { m.DisConnect(); };
    EXPECT_EQ(Serve(reply, 151, v.cut ? 151 : 0,
                    [&] {
                      EXPECT_EQ(m.Connect(), 1);
                      return m.RequestTacho();
                    }),
              v.cut ? 0x801B0000u : 0x1B0000u);
    EXPECT_EQ(m.IsEchoOk(), 1);
  }
}

TEST_F(LiteralReplyTest, TrackNoticeReply) {
  // 65 header, type 2 | notice part: 0 code 0x0066 (102) | 2 registered 1 | 3 queue 3 |
  // 4 name (32) | 36 notice date (15) | 51 text length 5 | 53 unused (8) | text | 4 skipped |
  // place list
  const std::string notice = Bytes("00 66  01  03") + "강남역" + Zeros(26) + "20240305093000" + Zeros(1) + Bytes("00 05") +
                             Bytes("02 02 02 02 02 02 02 02") + "hello";
  std::string reply = Head(0, 2) + notice + Zeros(4) + kPlaces;
  reply.replace(0, 4, Be32(static_cast<unsigned>(reply.size())));
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    CCall_Packet_SendGps m;
    PoiSink sink;
    m.SetPoiSink(&sink);
    after_ = [&] { m.DisConnect(); };
    EXPECT_EQ(Serve(reply, 94, v.cut ? 131 : 0,
                    [&] {
                      EXPECT_EQ(m.Connect(), 1);
                      return m.RequestSendGps(nullptr);
                    }),
              v.cut ? 0x801F0000u : 0x1F0000u);
    EXPECT_EQ(m.GetWaitAreaCode(), 102);
    EXPECT_EQ(m.GetWaitAreaRegistered(), 1);
    EXPECT_EQ(m.GetWaitAreaNumber(), 3);
    char name[32], date[15], text[1020];
    m.GetWaitAreaName(name, sizeof name);
    EXPECT_EQ(std::string(name, 32), "강남역" + Zeros(26));
    m.GetSmsDate(date, sizeof date);
    EXPECT_EQ(std::string(date, 15), "20240305093000" + Zeros(1));
    m.GetSmsText(text, sizeof text);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(m.GetPoiCount(), v.cut ? 0 : 1);
  }
}

// The call-info record: 0 state | 1 type | 2 phone (15) | 17 phone options | 18 start name (30) |
// 48 start lon | 52 start lat | 56 destination (30) | 86 dest lon | 90 dest lat | 94 call ID (15) |
// 109 version; then a, b | names | tail version | c, d | memo | fee.
const std::string kRecord = Bytes("01  02") + "0212345678" + Zeros(5) + Bytes("03") + "서울역" + Zeros(24) +
                            Bytes("00 44 fe 80  00 14 a0 78") + "강남역" + Zeros(24) + Bytes("00 45 7d 10  00 14 8b e0") +
                            "C24030500000017" + Bytes("00 00 00 06");
const std::string kTails = Bytes("0d 00") + "서울역 서부역" + Bytes("00 00 00 06") + Bytes("04 04") + "memo" + "3000";

TEST_F(LiteralReplyTest, CallInformation) {
  std::string reply = Head(0, 5) + kRecord + kTails + kExcess;
  reply.replace(0, 4, Be32(static_cast<unsigned>(reply.size())));
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    CCall_Packet_SendGps m;
    after_ = [&] { m.DisConnect(); };
    // Without sending: the server's own call information on the open connection. A record
    // whose tails did not come is no call information.
    EXPECT_EQ(Serve(reply, 0, v.cut ? 178 : 0,
                    [&] {
                      EXPECT_EQ(m.Connect(), 1);
                      return m.RequestCallInfo(nullptr, 0);
                    }),
              v.cut ? 0x80100000u : 0x110000u);
    if (v.cut) continue;
    EXPECT_EQ(m.GetCallState(), 1);
    EXPECT_EQ(m.GetCallType(), 2);
    char phone[15], id[15], text[256];
    m.GetPhoneNumber(phone, sizeof phone);
    EXPECT_EQ(std::string(phone, 15), "0212345678" + Zeros(5));
    EXPECT_EQ(m.IsPhoneDisplay(), 1) << "options 3";
    EXPECT_EQ(m.IsVoiceCall(), 0);
    EXPECT_EQ(m.GetStartX(), 4521600u);
    EXPECT_EQ(m.GetStartY(), 1351800u);
    EXPECT_EQ(m.GetArrivalX(), 4554000u);
    EXPECT_EQ(m.GetArrivalY(), 1346528u);
    m.GetCallId(id, sizeof id);
    EXPECT_EQ(std::string(id, 15), "C24030500000017");
    m.GetStartName(text, sizeof text);
    EXPECT_STREQ(text, "서울역 서부역") << "the long name replaces the 30-byte one";
    m.GetArrivalName(text, sizeof text);
    EXPECT_STREQ(text, "강남역") << "b = 0 keeps the record's name";
    m.GetMemo(text, sizeof text);
    EXPECT_STREQ(text, "memo");
    m.GetAdditionalFee(text, sizeof text);
    EXPECT_STREQ(text, "3000");
  }
}

TEST_F(LiteralReplyTest, BoardingResult) {
  std::string reply = Head(0, 5) + kRecord + kTails + kExcess;
  reply.replace(0, 4, Be32(static_cast<unsigned>(reply.size())));
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    CCall_Packet_CallResult m;
    // Delivered only with the record, its tails and the excess.
    EXPECT_EQ(Serve(reply, 84, v.cut ? 178 : 0, [&] { return m.RequestCallResult(); }),
              v.cut ? 0x801E0000u : 0x1F0000u);
    EXPECT_EQ(m.GetCallInfo().GetCallState(), 1);
    EXPECT_EQ(m.GetCallInfo().GetArrivalX(), 4554000u);
  }
}

// A login reply of 72 bytes whose total announces n more, the excess all 0xEE.
std::string LoginWithExcess(unsigned n) {
  return Head(72 + n, 4) + Bytes("02 02  01  02 02 02 02");
}

TEST_F(LiteralReplyTest, TheWholeExcessDrainsWithinOneLaterReadTimeOut) {
  // A kilobyte every 5 s: each piece comes in time, the whole does not.
  std::vector<PeerStep> steps = {{PeerStep::kRead, "", 84}, {PeerStep::kSend, LoginWithExcess(10240), 0}};
  for (int i = 0; i < 10; ++i) {
    steps.push_back({PeerStep::kSleep, "", 5000});
    steps.push_back({PeerStep::kSend, std::string(1024, '\xee'), 0});
  }
  steps.push_back({PeerStep::kWaitClose, "", 0});
  ScriptedPeer peer(listener_, steps);
  CCall_Packet_CallLogin m;
  int word = 0;
  const DWORD took = velk::test::RunStepping([&] { word = m.RequestCallLogin(); }, 250, 70000);
  EXPECT_EQ(word, 0x401F0000);
  EXPECT_EQ(m.IsLoginOk(), 1);
  EXPECT_GE(took, 20000u);
  EXPECT_LE(took, 21000u);
  EXPECT_TRUE(peer.Join());
}

TEST_F(LiteralReplyTest, AMegabyteOfExcessIsDrained) {
  ScriptedPeer peer(listener_, {{PeerStep::kRead, "", 84},
                                {PeerStep::kSend, LoginWithExcess(1 << 20) + std::string(1 << 20, '\xee'), 0},
                                {PeerStep::kWaitClose, "", 0}});
  CCall_Packet_CallLogin m;
  int word = 0;
  const DWORD took = velk::test::RunStepping([&] { word = m.RequestCallLogin(); }, 250, 30000);
  EXPECT_EQ(word, 0x1F0000);
  EXPECT_EQ(m.IsLoginOk(), 1);
  EXPECT_LE(took, 20000u);
  EXPECT_TRUE(peer.Join());
}

TEST_F(LiteralReplyTest, AVehicleStateNoticePartIsOneRead) {
  // The fixed part, then the notice part's pieces 8 s apart: each in time, the whole part not.
  const std::string fixed = Head(100 + 17 + 5 + 4 + 13, 1) + Bytes("03  06  1e  02  01") + "20240305100000" + Zeros(1) +
                            "SEOULTX0021" + Bytes("02 02 02 02");
  ScriptedPeer peer(listener_, {{PeerStep::kRead, "", 126},
                                {PeerStep::kSend, fixed, 0},
                                {PeerStep::kSleep, "", 8000},
                                {PeerStep::kSend, "20240305093000" + Zeros(1) + Bytes("00 05"), 0},
                                {PeerStep::kSleep, "", 8000},
                                {PeerStep::kSend, "hello" + Zeros(4), 0},
                                {PeerStep::kSleep, "", 8000},
                                {PeerStep::kSend, kPlaces, 0},
                                {PeerStep::kWaitClose, "", 0}});
  CCall_Packet_CarState m;
  int word = 0;
  const DWORD took = velk::test::RunStepping([&] { word = m.RequestCarState(); }, 250, 40000);
  EXPECT_EQ(word, 0x401F0000);
  EXPECT_EQ(m.GetGpsPeriod(), 30) << "the fixed part stands";
  EXPECT_EQ(m.GetPoiCount(), 0);
  EXPECT_GE(took, 20000u);
  EXPECT_LE(took, 21000u);
  EXPECT_TRUE(peer.Join());
}

}  // namespace
