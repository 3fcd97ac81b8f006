// The dispatch-server messages against the simulated dispatch server: the exact bytes each one
// sends, the result words for a normal reply, no reply, a partial or cut reply, excess bytes and
// the wrong type, the kept-open track connection with an offer the server sends on its own, long
// notices with their place lists, and a server that cannot be reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "CBlockingSocket.h"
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
#include "SimHarness.h"

namespace {

using velk::test::Be16;
using velk::test::Be32;
using velk::test::Bytes;
using velk::test::Hex;
using velk::test::NetTest;
using velk::test::Zeros;
namespace sim = velk::sim;

// The request fields every test fills, as the call-data object would.
const char kPhone[] = "01012345678";
const BYTE kDriver[2] = {0x04, 0xD2};       // 1234
const BYTE kServerIp[4] = {127, 0, 0, 1};
const BYTE kPortField[2] = {0x20, 0x4F};    // 8271
const char kLastNotice[] = "20240304120000";
const char kCallId[] = "C24030500000017";  // 15 characters

// A track block of two pairs: base time, lon, lat, interval 2, pair count 2, pairs.
const std::string kBlock = Bytes("65 e6 6b 50  00 3f a1 20  00 13 d6 20  02  00 02  01 ff  02 fe");

// The 65-byte header as the table lays it out, for the fields these tests set.
std::string Header(unsigned total, int ride, int type, int sub, unsigned waitArea, const std::string& callId) {
  std::string h = Be32(total);
  h += std::string(kPhone) + Zeros(15 - 11);
  h += Bytes("64");
  h += static_cast<char>(ride);
  h += static_cast<char>(type);
  h += static_cast<char>(sub);
  h += Be16(0);
  h += Be16(waitArea);
  h += callId + Zeros(15 - callId.size());
  h += Bytes("04 d2  7f 00 00 01  20 4f");
  h += std::string(kLastNotice) + Zeros(1);
  return h;
}

void Fill(CCall_Packet_Header& h, int ride) {
  h.SetPhoneNumber(kPhone, 11);
  h.SetDriverNumber(kDriver, 2);
  h.SetServerIp(kServerIp, 4);
  h.SetServerPort(kPortField, 2);
  h.SetLastSmsDate(kLastNotice, 14);
  h.SetRideCode(static_cast<BYTE>(ride));
}

const BYTE* B(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

using velk::test::PoiSink;

class MessageTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    server_.reset(new velk::test::SimHarness("20240305100000"));
    ASSERT_TRUE(server_->Start()) << server_->Error();
    CDispatchServer::SetAddress("127.0.0.1", server_->Port());
  }
  void TearDown() override {
    server_->Stop();
    NetTest::TearDown();
  }
  // The bytes of the server's last recorded request.
  std::string LastRequest() {
    std::vector<sim::RequestRecord> r = server_->Records();
    return r.empty() ? std::string() : r.back().raw;
  }
  // Runs a request whose reply never comes whole: the clock moves past the first-read time-out.
  int Stalled(const std::function<int()>& request, DWORD* took) {
    int word = 0;
    *took = velk::test::RunAdvancing([&] { word = request(); }, 61000);
    return word;
  }
  std::unique_ptr<velk::test::SimHarness> server_;
};

// Each message: its request built as the call-data object builds it, and the bytes the Parts'
// tables give for it.
struct Exchange {
  const char* name;
  int type;
  std::function<int()> run;
  int complete;
  std::string bytes;
};

std::vector<Exchange> Exchanges(CCall_Packet_Tacho* tacho, CCall_Packet_SendGps* track) {
  std::vector<Exchange> v;
  v.push_back({"login", PKT_TYPE_CALLLOGIN,
               [] {
                 CCall_Packet_CallLogin m;
                 Fill(m.GetHeader(), 1);
                 m.SetGpsBlock(B(kBlock), 19);
                 return m.RequestCallLogin();
               },
               0x1F0000, Header(88, 1, 4, 0, 0, "") + kBlock + Zeros(4)});
  v.push_back({"vehicle state", PKT_TYPE_CARSTATE,
               [] {
                 CCall_Packet_CarState m;
                 Fill(m.GetHeader(), 3);
                 m.GetHeader().SetSubType(2);
                 m.GetHeader().SetCallId(kCallId, 15);
                 m.SetGpsBlock(B(kBlock), 19);
                 m.SetTerminalVersion("CE7.0.2", 7);
                 m.SetCallVersion("V2.2.56", 7);
                 m.SetMapAppVersion("5.1.0", 5);
                 m.SetLauncherVersion("L1.0.3.2024", 11);
                 return m.RequestCarState();
               },
               0x1F0000,
               Header(130, 3, 1, 2, 0, kCallId) + kBlock + "CE7.0.2" + Zeros(3) + "V2.2.56" + Zeros(3) + "5.1.0" +
                   Zeros(5) + "L1.0.3.2024" + Zeros(1) + Zeros(4)});
  v.push_back({"waiting-area registration", PKT_TYPE_WAITAREA,
               [] {
                 CCall_Packet_WaitArea m;
                 Fill(m.GetHeader(), 3);  // always sent as Ride Code 0
                 m.GetHeader().SetWaitAreaCode(0x0102);
                 m.SetGpsBlock(B(kBlock), 19);
                 return m.RequestWaitArea();
               },
               0x1F0000, Header(88, 0, 3, 0, 0x0102, "") + kBlock + Zeros(4)});
  v.push_back({"waiting-area list", PKT_TYPE_WAITAREALIST,
               [] {
                 CCall_Packet_WaitAreaList m;
                 Fill(m.GetHeader(), 0);
                 m.SetGpsBlock(B(kBlock), 19);
                 return m.RequestWaitAreaList();
               },
               0x1F0000, Header(88, 0, 8, 0, 0, "") + kBlock + Zeros(4)});
  v.push_back({"boarding result", PKT_TYPE_CALLRESULT,
               [] {
                 CCall_Packet_CallResult m;
                 Fill(m.GetHeader(), 1);
                 m.GetHeader().SetSubType(4);
                 m.GetHeader().SetCallId(kCallId, 15);
                 m.SetGpsBlock(B(kBlock), 19);
                 return m.RequestCallResult();
               },
               0x1F0000, Header(88, 1, 5, 4, 0, kCallId) + kBlock + Zeros(4)});
  v.push_back({"deferred payment", PKT_TYPE_DEFERREDPAYMENT,
               [] {
                 CCall_Packet_DeferredPayment m;
                 Fill(m.GetHeader(), 0);
                 m.GetHeader().SetCallId(kCallId, 15);
                 m.SetAmount(12345);
                 m.SetAdditionalAmount(1000);
                 return m.RequestDeferredPayment();
               },
               0x1B0000, Header(77, 0, 40, 0, 0, kCallId) + Bytes("00 00 30 39  00 00 03 e8  00 00 00 00")});
  v.push_back({"tachograph chunk", PKT_TYPE_TACHO,
               [tacho] {
                 tacho->SetData("hello", 5);
                 return tacho->RequestTacho();
               },
               0x1B0000,
               Header(156, 0, 6, 0, 0, "") + "QRB_LOG000" + Zeros(2) + "log.tco" + Zeros(57) +
                   Bytes("00 00 1f 41  00 01  00 00 00 05") + "hello"});
  v.push_back({"track report", PKT_TYPE_SENDGPS, [track] { return track->RequestSendGps(nullptr); }, 0x1F0000,
               Header(98, 3, 2, 0, 0x0102, "") + kBlock + Bytes("00 00 00 0a  7f 00 00 01  27 12  00 00 00 00")});
  return v;
}

class KeptOpen {
 public:
  KeptOpen() {
    Fill(tacho.GetHeader(), 0);
    tacho.SetCompany("QRB_LOG000", 10);
    tacho.SetFileName("log.tco", 7);
    tacho.SetFileSize(8001);
    tacho.SetChunkNumber(1);
    Fill(track.GetGpsHeader(), 3);
    track.GetGpsHeader().SetWaitAreaCode(0x0102);
    track.SetGpsBlock(B(kBlock), 19);
    track.SetLocalIp(kServerIp, 4);
    track.SetUdpPort();
  }
  bool Connect() { return tacho.Connect() == 1 && track.Connect() == 1; }
  ~KeptOpen() {
    tacho.DisConnect();
    track.DisConnect();
  }
  CCall_Packet_Tacho tacho;
  CCall_Packet_SendGps track;
};

TEST_F(MessageTest, EachMessageSendsItsExactBytesAndCompletes) {
  KeptOpen open;
  ASSERT_TRUE(open.Connect());
  for (const Exchange& e : Exchanges(&open.tacho, &open.track)) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.run(), e.complete);
    EXPECT_EQ(Hex(LastRequest()), Hex(e.bytes));
  }
}

// One message a case, so that the slow cases (a minute of device time each) run side by side.
class FaultTest : public MessageTest, public ::testing::WithParamInterface<int> {};

TEST_P(FaultTest, FaultsGiveTheirResultWords) {
  KeptOpen open;
  ASSERT_TRUE(open.Connect());
  const Exchange e = Exchanges(&open.tacho, &open.track)[static_cast<size_t>(GetParam())];
  const BYTE t = static_cast<BYTE>(e.type);
  // Without a GPS block the progress skips REQ_BODY_SENT: 0x1A0000 is all sent.
  const int sent = e.complete & ~0x010000;

  server_->QueueFault(t, {sim::FaultKind::kExcess, 40});
  EXPECT_EQ(e.run(), e.complete) << "excess bytes are drained";
  EXPECT_EQ(e.run(), e.complete) << "the next exchange starts at a message boundary";

  // Only the boarding result and the track report name the types they take.
  const bool typed = t == PKT_TYPE_CALLRESULT || t == PKT_TYPE_SENDGPS;
  server_->QueueFault(t, {sim::FaultKind::kWrongType, 99});
  EXPECT_EQ(e.run(), typed ? sent | 0x40000000 : e.complete) << "wrong type";
  EXPECT_EQ(e.run(), e.complete) << "after a reply of the wrong type";

  DWORD took = 0;
  server_->QueueFault(t, {sim::FaultKind::kStall, 0});
  EXPECT_EQ(Stalled(e.run, &took), sent | 0x40000000) << "no reply";
  EXPECT_GE(took, 60000u);
  EXPECT_LE(took, 61000u);

  if (t == PKT_TYPE_SENDGPS || t == PKT_TYPE_TACHO) return;  // a kept connection is gone after a stall
  server_->QueueFault(t, {sim::FaultKind::kPartial, 40});
  EXPECT_EQ(Stalled(e.run, &took), sent | 0x40000000) << "partial reply";

  server_->QueueFault(t, {sim::FaultKind::kCloseMidReply, 40});
  EXPECT_EQ(e.run(), sent | static_cast<int>(0x80000000u)) << "closed mid-reply";
}

std::string ExchangeName(const ::testing::TestParamInfo<int>& info) {
  std::string name = Exchanges(nullptr, nullptr)[static_cast<size_t>(info.param)].name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EachMessage, FaultTest, ::testing::Range(0, 8), ExchangeName);

// Every message once against each fault of the server that a dispatch client must survive: the
// word, the device time it took against the Part's time-outs, and what the getters then hold.
struct Messages {
  Messages() {
    for (CCall_Packet_Header* h : {&login.GetHeader(), &state.GetHeader(), &area.GetHeader(), &list.GetHeader(),
                                   &result.GetHeader(), &payment.GetHeader(), &tacho.GetHeader(), &track.GetGpsHeader()})
      Fill(*h, 1);
    area.GetHeader().SetWaitAreaCode(101);
    result.GetHeader().SetSubType(4);
    result.GetHeader().SetCallId(kCallId, 15);
    payment.GetHeader().SetCallId(kCallId, 15);
    payment.SetAmount(12345);
    tacho.SetCompany("QRB_LOG000", 10);
    tacho.SetFileName("log.tco", 7);
    tacho.SetFileSize(5);
    tacho.SetChunkNumber(1);
    tacho.SetData("hello", 5);
    track.SetGpsBlock(B(kBlock), 19);
    track.SetLocalIp(kServerIp, 4);
    track.SetUdpPort();
  }
  ~Messages() {
    tacho.DisConnect();
    track.DisConnect();
  }
  CCall_Packet_CallLogin login;
  CCall_Packet_CarState state;
  CCall_Packet_WaitArea area;
  CCall_Packet_WaitAreaList list;
  CCall_Packet_CallResult result;
  CCall_Packet_DeferredPayment payment;
  CCall_Packet_Tacho tacho;
  CCall_Packet_SendGps track;
};

struct MessageClass {
  const char* name;
  BYTE type;
  // The exchange as its caller runs it; a kept-open class connects first and gives 0 when
  // Connect fails.
  std::function<int(Messages&)> run;
  std::function<std::string(Messages&)> getters;
};

const MessageClass kClasses[] = {
    {"login", 4, [](Messages& m) { return m.login.RequestCallLogin(); },
     [](Messages& m) { return "ok=" + std::to_string(m.login.IsLoginOk()); }},
    {"vehicle state", 1, [](Messages& m) { return m.state.RequestCarState(); },
     [](Messages& m) {
       return "period=" + std::to_string(m.state.GetGpsPeriod()) + " notice=" + std::to_string(m.state.GetSmsFlag());
     }},
    {"waiting-area registration", 3, [](Messages& m) { return m.area.RequestWaitArea(); },
     [](Messages& m) {
       return "code=" + std::to_string(m.area.GetReply().GetWaitAreaCode()) +
              " registered=" + std::to_string(m.area.GetReply().GetWaitAreaRegistered());
     }},
    {"waiting-area list", 8, [](Messages& m) { return m.list.RequestWaitAreaList(); },
     [](Messages& m) { return "count=" + std::to_string(m.list.GetList().GetCount()); }},
    {"boarding result", 5, [](Messages& m) { return m.result.RequestCallResult(); },
     [](Messages& m) { return "type=" + std::to_string(m.result.GetReplyHeader().GetType()); }},
    {"deferred payment", 40, [](Messages& m) { return m.payment.RequestDeferredPayment(); },
     [](Messages& m) { return "ok=" + std::to_string(m.payment.IsPaymentOk()); }},
    {"tachograph chunk", 6, [](Messages& m) { return m.tacho.Connect() ? m.tacho.RequestTacho() : 0; },
     [](Messages& m) { return "echo=" + std::to_string(m.tacho.IsEchoOk()); }},
    {"track report", 2, [](Messages& m) { return m.track.Connect() ? m.track.RequestSendGps(nullptr) : 0; },
     [](Messages& m) { return "type=" + std::to_string(m.track.GetReplyHeader().GetType()); }},
};

struct FaultCase {
  const char* name;
  sim::Fault fault;
  bool anyType;  // queued for any type (a connection-level fault)
  DWORD within;  // device ms the exchange may take: the Part's time-out that ends it, or 0
  struct Outcome {
    unsigned word;
    const char* getters;
  } outcome[8];  // in the order of kClasses
};

// Garbage is 256 bytes whose total is 0x6217b610, type byte 200 and list count 34130.
const FaultCase kFaultCases[] = {
    {"total shorter than the fixed part", {sim::FaultKind::kShortTotal, 65}, false, 0,
     {{0x1F0000, "ok=1"}, {0x1F0000, "period=30 notice=0"}, {0x1F0000, "code=101 registered=1"},
      {0x401E0000, "count=0"}, {0x1F0000, "type=5"}, {0x1B0000, "ok=1"}, {0x1B0000, "echo=1"},
      {0x1F0000, "type=2"}}},
    // Behind the vehicle state's fixed part the excess is read as its notice part.
    {"a megabyte of excess", {sim::FaultKind::kExcess, 1u << 20}, false, 20000,
     {{0x1F0000, "ok=1"}, {0x1F0000, "period=30 notice=1"}, {0x1F0000, "code=101 registered=1"},
      {0x1F0000, "count=5"}, {0x1F0000, "type=5"}, {0x1B0000, "ok=1"}, {0x1B0000, "echo=1"},
      {0x1F0000, "type=2"}}},
    // One byte every 20 ms: the fixed part is not in when the first read's 60 s are over.
    {"dripped", {sim::FaultKind::kDrip, 20}, false, 61000,
     {{0x401E0000, "ok=0"}, {0x401E0000, "period=0 notice=0"}, {0x401E0000, "code=0 registered=0"},
      {0x401E0000, "count=0"}, {0x401E0000, "type=0"}, {0x401A0000, "ok=0"}, {0x401A0000, "echo=0"},
      {0x401E0000, "type=0"}}},
    {"garbage", {sim::FaultKind::kGarbage, 256}, false, 0,
     {{0x801F0000, "ok=0"}, {0x801F0000, "period=2 notice=0"}, {0x801F0000, "code=34130 registered=2"},
      {0x801E0000, "count=5"}, {0x401E0000, "type=200"}, {0x801B0000, "ok=0"}, {0x801B0000, "echo=0"},
      {0xC01E0000, "type=200"}}},
    // Half the reply, then the reset: what came before it stays in the buffers, unvalidated.
    {"reset in mid-reply", {sim::FaultKind::kReset, 0}, false, 1000,
     {{0x801E0000, "ok=0"}, {0x801E0000, "period=0 notice=0"}, {0x801E0000, "code=0 registered=0"},
      {0x801E0000, "count=1"}, {0x801E0000, "type=5"}, {0x801A0000, "ok=0"}, {0x801A0000, "echo=0"},
      {0x801E0000, "type=2"}}},
    // A login's reply, or for the login the vehicle state's: read as this message's own where
    // it is long enough and its type is not checked; a shorter one times out, its bytes left
    // in the reply buffer without REQ_REPLY_READ.
    {"the reply to another request", {sim::FaultKind::kOtherReply, 0}, false, 61000,
     {{0x1F0000, "ok=0"}, {0x401E0000, "period=1 notice=0"}, {0x401E0000, "code=0 registered=1"},
      {0x1F0000, "count=0"}, {0x401E0000, "type=4"}, {0x1B0000, "ok=0"}, {0x401A0000, "echo=0"},
      {0x401E0000, "type=4"}}},
    // The system's connect time-out ends it; a kept-open Connect gives 0.
    {"a connect never accepted", {sim::FaultKind::kNeverAccept, 0}, true, 21000,
     {{0x80000000, "ok=0"}, {0x80000000, "period=0 notice=0"}, {0x80000000, "code=0 registered=0"},
      {0x80000000, "count=0"}, {0x80000000, "type=0"}, {0x80000000, "ok=0"}, {0, "echo=0"}, {0, "type=0"}}},
};

class FaultTableTest : public MessageTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(FaultTableTest, EachMessageEndsInTimeWithItsWordAndFields) {
  const FaultCase& f = kFaultCases[GetParam()];
  for (size_t i = 0; i < std::size(kClasses); ++i) {
    const MessageClass& c = kClasses[i];
    SCOPED_TRACE(c.name);
    Messages m;
    server_->QueueFault(f.anyType ? sim::kAnyType : c.type, f.fault);
    if (f.anyType) usleep(200000);  // the server takes it up between accepts, in real time
    int word = 0;
    const DWORD took = velk::test::RunAdvancing([&] { word = c.run(m); }, f.within ? f.within : 1000);
    EXPECT_EQ(static_cast<unsigned>(word), f.outcome[i].word) << std::hex << word;
    EXPECT_LE(took, f.within);
    EXPECT_EQ(c.getters(m), f.outcome[i].getters);
    server_->Clear();
  }
}

std::string FaultCaseName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = kFaultCases[info.param].name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EachFault, FaultTableTest, ::testing::Range<size_t>(0, std::size(kFaultCases)),
                         FaultCaseName);

TEST_F(MessageTest, ACorruptEchoEndsTheFile) {
  KeptOpen open;
  ASSERT_TRUE(open.Connect());
  open.tacho.SetData("abc", 3);
  EXPECT_EQ(open.tacho.RequestTacho(), 0x1B0000);
  EXPECT_EQ(open.tacho.IsEchoOk(), 1);
  server_->QueueFault(PKT_TYPE_TACHO, {sim::FaultKind::kCorruptEcho, 0});
  EXPECT_EQ(open.tacho.RequestTacho(), 0x1B0000);
  EXPECT_EQ(open.tacho.IsEchoOk(), 0) << "the echo names another chunk";
}

TEST_F(MessageTest, FileGoesOutInChunksOfFourThousand) {
  CCall_Packet_Tacho tacho;
  Fill(tacho.GetHeader(), 0);
  tacho.SetCompany("QRB_LOG000", 10);
  tacho.SetFileName("0305100000A-B00-8271.tco", 24);
  tacho.SetFileSize(8001);
  ASSERT_EQ(tacho.Connect(), 1);
  std::string file(8001, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  for (WORD chunk = 1, off = 0; off < file.size(); ++chunk, off += 4000) {
    const unsigned n = static_cast<unsigned>(std::min<size_t>(4000, file.size() - off));
    tacho.SetChunkNumber(chunk);
    tacho.SetData(file.data() + off, n);
    ASSERT_EQ(tacho.RequestTacho(), 0x1B0000);
    ASSERT_EQ(tacho.IsEchoOk(), 1);
  }
  tacho.SetData(file.data(), 4001);  // too long: the last chunk stays as it was
  EXPECT_EQ(tacho.GetDataLength(), 1u);
  tacho.DisConnect();
  std::vector<sim::RequestRecord> r = server_->Records();
  ASSERT_EQ(r.size(), 3u);
  const unsigned lengths[3] = {4000, 4000, 1};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(r[i].tacho.has_value());
    EXPECT_EQ(r[i].tacho->chunk, i + 1);
    EXPECT_EQ(r[i].tacho->fileSize, 8001u);
    EXPECT_EQ(r[i].tacho->dataLength, lengths[i]);
    EXPECT_EQ(r[i].raw.substr(151), file.substr(4000 * i, lengths[i]));
    EXPECT_EQ(r[i].connection, r[0].connection) << "one connection for the whole file";
  }
}

TEST_F(MessageTest, TrackConnectionCarriesOffersAndTheServersOwnCallInformation) {
  KeptOpen open;
  ASSERT_TRUE(open.Connect());
  PoiSink sink;
  open.track.SetPoiSink(&sink);
  EXPECT_EQ(open.track.RequestSendGps(nullptr), 0x1F0000);
  EXPECT_EQ(open.track.GetReplyHeader().GetType(), PKT_TYPE_SENDGPS);
  EXPECT_EQ(open.track.GetPoiCount(), 0);

  sim::CallOffer offer;
  offer.type = 2;
  offer.phoneOptions = 2;
  offer.startName = "서울역 서부역 택시승강장 앞 (중구 청파로 378)";
  offer.startLon = 4521600;
  offer.startLat = 1351800;
  offer.destName = "강남역 11번 출구";
  offer.destLon = 4554000;
  offer.destLat = 1346400;
  offer.memo = "트렁크 짐 있음";
  offer.fee = "3000";
  std::string callId;
  ASSERT_TRUE(server_->PushOffer(offer, &callId));
  std::atomic<int> cancel{0};
  EXPECT_EQ(open.track.RequestCallInfo(&cancel, 0), 0x100000 | 0x010000) << "read without sending";
  char text[256] = {}, id[15] = {};
  open.track.GetStartName(text, sizeof text);
  EXPECT_STREQ(text, offer.startName.c_str()) << "the long name replaces the 30-byte one";
  open.track.GetArrivalName(text, sizeof text);
  EXPECT_STREQ(text, offer.destName.c_str());
  open.track.GetMemo(text, sizeof text);
  EXPECT_STREQ(text, "트렁크 짐 있음");
  open.track.GetAdditionalFee(text, sizeof text);
  EXPECT_STREQ(text, "3000");
  open.track.GetCallId(id, sizeof id);
  EXPECT_EQ(std::string(id, 15), callId);
  EXPECT_EQ(open.track.GetStartX(), 4521600u);
  EXPECT_EQ(open.track.GetArrivalY(), 1346400u);
  EXPECT_EQ(open.track.IsVoiceCall(), 1);
  EXPECT_EQ(open.track.IsPhoneDisplay(), 0);

  // The driver accepts on the same connection; the server answers with the call's state.
  Fill(open.track.GetCallInfoHeader(), 3);
  open.track.GetCallInfoHeader().SetSubType(1);
  open.track.GetCallInfoHeader().SetCallId(callId.data(), 15);
  open.track.SetCallInfoBlock(B(kBlock), 19);
  EXPECT_EQ(open.track.RequestCallInfo(&cancel, 1), 0x1F0000);
  EXPECT_EQ(open.track.GetCallState(), 1) << "dispatched";
  EXPECT_EQ(Hex(LastRequest()), Hex(Header(88, 3, 5, 1, 0, callId) + kBlock + Zeros(4)));

  // An offer as the answer to a report.
  server_->QueueOffer(offer);
  EXPECT_EQ(open.track.RequestSendGps(nullptr), 0x1F0000);
  EXPECT_EQ(open.track.GetReplyHeader().GetType(), PKT_TYPE_CALLRESULT);
  EXPECT_EQ(open.track.GetCallState(), 3) << "dispatching";
  std::vector<sim::RequestRecord> r = server_->Records();
  for (const sim::RequestRecord& rec : r) EXPECT_EQ(rec.connection, r[0].connection) << "one kept connection";
}

TEST_F(MessageTest, LongNoticesAreReadWholeAndTheirPlacesFound) {
  sim::Notice notice;
  notice.date = "20240305093000";
  for (int i = 0; i < 2000; ++i) notice.text += static_cast<char>('a' + i % 26);
  notice.places = {{"서울역", 4521600, 1351800}, {"AB", 0x01020304, 0x0a0b0c0d}};
  notice.placeForm = 'B';
  server_->SetNotice(notice);
  // Form, count, then per place its length, text and big-endian longitude and latitude.
  const std::string places = std::string("B") + Bytes("02") + Bytes("06") + "서울역" + Be32(4521600) + Be32(1351800) +
                             Bytes("02") + "AB" + Bytes("01 02 03 04  0a 0b 0c 0d");

  KeptOpen open;
  ASSERT_TRUE(open.Connect());
  PoiSink sink;
  open.track.SetPoiSink(&sink);
  EXPECT_EQ(open.track.RequestSendGps(nullptr), 0x1F0000);
  std::vector<char> text(1020, 'x');
  open.track.GetSmsText(text.data(), 1020);
  EXPECT_EQ(std::string(text.data()), notice.text.substr(0, 1019));
  ASSERT_EQ(sink.lists.size(), 1u);
  EXPECT_EQ(Hex(sink.lists[0]), Hex(places));
  EXPECT_EQ(open.track.GetPoiCount(), 1);
  EXPECT_EQ(open.track.RequestSendGps(nullptr), 0x1F0000) << "the connection is still in step";

  CCall_Packet_CarState state;
  Fill(state.GetHeader(), 0);
  state.SetPoiSink(&sink);
  EXPECT_EQ(state.RequestCarState(), 0x1F0000);
  EXPECT_EQ(state.GetSmsFlag(), 1);
  state.GetSmsText(text.data(), 1020);
  EXPECT_EQ(std::string(text.data()), notice.text.substr(0, 1019));
  char date[16];
  state.GetSmsDate(date, sizeof date);
  EXPECT_STREQ(date, "20240305093000");
  ASSERT_EQ(sink.lists.size(), 3u);
  EXPECT_EQ(Hex(sink.lists[2]), Hex(places));
  char time[15];
  state.GetServerTime(time, sizeof time);
  EXPECT_EQ(std::string(time, 14), "20240305100000");
}

// VelkModem's window: records what reaches it.
std::vector<std::pair<UINT, WPARAM>> g_modemMessages;

LRESULT CALLBACK ModemProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == 4026) g_modemMessages.push_back({msg, wParam});
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

TEST_F(MessageTest, AnUnreachableServerFailsTheConnectAndTellsVelkModem) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ModemProc;
  wc.lpszClassName = u"VelkModemTest";
  // Registered by an earlier run of this test when the binary runs as one process.
  ASSERT_TRUE(RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
  HWND modem = CreateWindowExW(0, u"VelkModemTest", u"VelkModem", 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
  ASSERT_NE(modem, nullptr);
  CDispatchServer::SetAddress("127.0.0.1", ClosedPort());
  for (const Exchange& e : Exchanges(nullptr, nullptr)) {
    if (e.type == PKT_TYPE_TACHO || e.type == PKT_TYPE_SENDGPS) continue;  // kept-open: Connect reports it
    SCOPED_TRACE(e.name);
    g_modemMessages.clear();
    const size_t logBefore = Log().size();
    EXPECT_EQ(static_cast<unsigned>(e.run()), 0x80000000u);
    const std::string lines = Log().substr(logBefore);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("<E> CCall_Packet_"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] Socket Error[0x0000274d] CSocketException connect"), std::string::npos) << lines;
    ASSERT_EQ(g_modemMessages.size(), 1u);
    EXPECT_EQ(g_modemMessages[0].second, static_cast<WPARAM>(WSAECONNREFUSED));
  }
  CCall_Packet_SendGps track;
  EXPECT_EQ(track.Connect(), 0);
  EXPECT_EQ(track.RequestSendGps(nullptr), 0x100000 | 0x20000000) << "nothing to send on";
  DestroyWindow(modem);
}

}  // namespace
