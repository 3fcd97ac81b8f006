// The voice-server messages as the voice search sends them: their bytes against the published
// layouts, the one exchange against loopback peers that answer, lie about lengths, go silent or
// close, with every time-out on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CBlockingSocket.h"
#include "CSocketException.h"
#include "CVoice_Packet_Adpcm.h"
#include "CVoice_Packet_MchInfo.h"
#include "CVoice_Packet_Poi.h"
#include "NetTestSupport.h"

namespace {

using velk::test::NetTest;
using velk::test::PeerStep;
using velk::test::ScriptedPeer;

PeerStep Send(const std::string& b) { return {PeerStep::kSend, b, 0}; }
// After a Send, this keeps the peer reading until the terminal closes, so Received holds the whole
// request for the test to compare.
PeerStep ReadAll() { return {PeerStep::kReadAll, "", 0}; }
PeerStep WaitClose() { return {PeerStep::kWaitClose, "", 0}; }
PeerStep CloseNow() { return {PeerStep::kClose, "", 0}; }

std::string Z(size_t n) { return std::string(n, '\0'); }

class VoiceMessagesTest : public NetTest {};

// A terminal socket connected to a peer that plays its steps; Done closes the socket and
// waits for the peer, whose thread ends with the connection.
struct Served {
  Served(SOCKET listener, std::vector<PeerStep> steps) : peer(listener, std::move(steps)) {
    sockaddr_in a = {};
    int len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    sock.Connect("127.0.0.1", ntohs(a.sin_port), 1);
  }
  const std::string& Done() {
    // Close must come before Join: a peer that reads to the end or waits for the close would
    // otherwise never finish.
    sock.Close();
    peer.Join();
    return peer.Received();
  }
  ScriptedPeer peer;
  CBlockingSocket sock;
};

TEST_F(VoiceMessagesTest, RequestsCarryTheTablesBytes) {
  CVoice_Packet_MchInfo fresh;
  // The four-digit length counts what follows it: code 4, phone 15, "1", city flag 1 and city 5
  // make 26, or 30 bytes in all. Unset fields are NUL.
  EXPECT_EQ(std::string(fresh.GetRequest(), 30), "0026" "0001" + Z(15) + "1" + Z(6));

  CVoice_Packet_MchInfo city;
  city.SetPhoneNumber("01012345678", 11);
  city.SetCityFlag(1);
  city.SetCityCode("11000", 5);
  EXPECT_EQ(std::string(city.GetRequest(), 30), "0026" "0001" "01012345678" + Z(4) + "1Y11000");

  CVoice_Packet_MchInfo none;
  // The refused number comes first, then one of 15 digits that fills the field, so the bytes show
  // which was kept.
  none.SetPhoneNumber("0101234567890123", 16);  // too long: ignored
  none.SetPhoneNumber("010987654321234", 15);
  none.SetCityFlag(0);
  none.SetCityCode("123456", 6);  // too long: ignored
  EXPECT_EQ(std::string(none.GetRequest(), 30), "0026" "0001" "010987654321234" "1N" + Z(5));

  CVoice_Packet_Adpcm adpcm;
  EXPECT_EQ(adpcm.GetMaxDataSize(), 4000);
  const std::string full(4000, '\x5A');
  EXPECT_EQ(adpcm.SetData(full.data(), 4000), 4000);
  adpcm.SetMore(0);
  // 4005 is code 4, flag 1 and 4000 data bytes.
  EXPECT_EQ(std::string(adpcm.GetRequest(), 4009), "4005" "0002" "0" + full);
  // Out-of-range sizes change nothing; a shorter chunk zeroes what the longer one left.
  EXPECT_EQ(adpcm.SetData(full.data(), 0), 0);
  EXPECT_EQ(adpcm.SetData(full.data(), 4001), 0);
  EXPECT_EQ(std::string(adpcm.GetRequest(), 9), "4005" "0002" "0");
  EXPECT_EQ(adpcm.SetData("\x01\x02\x03", 3), 3);
  adpcm.SetMore(1);
  EXPECT_EQ(std::string(adpcm.GetRequest(), 4009), "0008" "0002" "1" "\x01\x02\x03" + Z(3997));

  CVoice_Packet_Poi poi;
  EXPECT_EQ(std::string(poi.GetRequest(), 8), "00040013");
}

TEST_F(VoiceMessagesTest, ShortRepliesAreKeptOrRejected) {
  struct Case {
    const char* name;
    std::string reply;
    // Expected IsReplyOk. A reply passes when its body has at least six bytes and opens with code
    // 1001 and result 01; extra bytes are tolerated.
    int ok;
  } cases[] = {
      {"success", "0006" "100101", 1},
      {"success with more bytes", "0009" "100101" "xyz", 1},
      {"negative result", "0006" "100102", 0},
      {"wrong code", "0006" "100201", 0},
      {"empty body", "0000", 0},
      {"five bytes", "0005" "10010", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Served s(Listener(), {Send(c.reply), ReadAll()});
    CVoice_Packet_MchInfo m;
    m.SetPhoneNumber("01012345678", 11);
    m.SetCityFlag(0);
    // The request returns 1 once a whole reply has arrived, even a refusal; IsReplyOk gives the
    // verdict.
    EXPECT_EQ(m.RequestMchInfo(&s.sock), 1);
    EXPECT_EQ(m.IsReplyOk(), c.ok);
    EXPECT_EQ(s.Done(), "0026" "0001" "01012345678" + Z(4) + "1N" + Z(5));
  }
  // A "0002" reply is judged by its own code.
  Served s(Listener(), {Send("0006" "100201" "0006" "100101"), ReadAll()});
  CVoice_Packet_Adpcm a;
  a.SetData("\x11", 1);
  a.SetMore(1);
  // Both replies may already lie in the socket, so an exchange has to read exactly its own ten
  // bytes and leave the next reply untouched.
  EXPECT_EQ(a.RequestAdpcm(&s.sock), 1);
  EXPECT_EQ(a.IsReplyOk(), 1);
  // Forgets the first verdict; the data set above stays and goes out again with flag 0.
  a.ClearReply();
  a.SetMore(0);
  EXPECT_EQ(a.RequestAdpcm(&s.sock), 1);
  EXPECT_EQ(a.IsReplyOk(), 0);
  // The literal is split after \x11, since a hex escape would swallow the digits that follow.
  EXPECT_EQ(s.Done(), "0006" "0002" "1\x11" "0006" "0002" "0\x11");
}

TEST_F(VoiceMessagesTest, PlaceReplyLengthsAreCheckedAgainstTheBody) {
  // One place: a 28-byte head ("lon" 4571021, "lat" 1351867, text length 3) and its 3 bytes.
  const std::string place = std::string("ABCDEFGHIJK") + "4571021" "1351867" "003" "xyz";
  // The reply's own head is code 4, result 2, text length 3 and place count 3, 12 bytes; with 3
  // bytes of text and a 31-byte place the frame length is 46.
  struct Case {
    const char* name;
    std::string reply;
    // A well-framed answer gives 1 here even when the search failed; lengths that are not digits
    // or reach past the body give 0.
    int request;     // RequestPoi
    int result;      // CheckResult
    int count;       // GetPoiCount
    std::string text;
    std::string data;
  } cases[] = {
      {"nothing found", "0012" "101301" "000" "000", 1, 1, 0, "", ""},
      {"text and one place", "0046" "101301" "003" "001" "abc" + place, 1, 1, 1, "abc", place},
      {"places without a count", "0043" "101301" "000" "000" + place, 1, 1, 0, "", ""},
      {"failed search", "0012" "101302" "000" "000", 1, 0, 0, "", ""},
      {"body shorter than its head", "0011" "101301" "00000", 1, 0, 0, "", ""},
      {"text longer than the body", "0015" "101301" "999" "001" "abc", 0, 0, 0, "", ""},
      {"text one byte past the body", "0015" "101301" "004" "000" "abc", 0, 0, 0, "", ""},
      {"text length not digits", "0015" "101301" "0x3" "000" "abc", 0, 0, 0, "", ""},
      {"frame length not digits", "00x2" "101301" "000" "000", 0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Served s(Listener(), {Send(c.reply), ReadAll()});
    CVoice_Packet_Poi poi;
    EXPECT_EQ(poi.RequestPoi(&s.sock), c.request);
    // Starts at -1 to show that CheckResult writes it in the failing cases too.
    int result = -1;
    EXPECT_EQ(poi.CheckResult(&result), c.result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(poi.GetPoiCount(), c.count);
    EXPECT_EQ(poi.GetPoiDataLength(), static_cast<int>(c.data.size()));
    char buf[256] = {};
    EXPECT_EQ(poi.GetPoiData(buf, sizeof buf), static_cast<int>(c.data.size()));
    EXPECT_EQ(std::string(buf, c.data.size()), c.data);
    EXPECT_EQ(poi.GetText(buf, sizeof buf), static_cast<int>(c.text.size()));
    EXPECT_EQ(std::string(buf, c.text.size()), c.text);
    if (!c.data.empty()) {
      // One byte too little yields 0 instead of a cut copy. Cases without data are left out, since
      // the size passed would become -1.
      EXPECT_EQ(poi.GetPoiData(buf, static_cast<int>(c.data.size()) - 1), 0) << "a buffer too small";
    }
    EXPECT_EQ(s.Done(), "00040013");
  }
}

TEST_F(VoiceMessagesTest, ExchangeWaitsSixtySecondsForTheLengthAndTwentyForTheBody) {
  struct Case {
    const char* name;
    std::vector<PeerStep> peer;
    // Least time the call may take. Part of a field does not end its wait: "00" still runs to the
    // 60 seconds of the length, "100" to the 20 of the body.
    DWORD ms;
  } cases[] = {
      {"silent server", {WaitClose()}, 60000},
      {"length, then silence", {Send("0006"), WaitClose()}, 20000},
      {"part of the body, then silence", {Send("0006" "100"), WaitClose()}, 20000},
      {"part of the length, then silence", {Send("00"), WaitClose()}, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Served s(Listener(), c.peer);
    CVoice_Packet_MchInfo m;
    int result = -1;
    const DWORD took = velk::test::RunAdvancing([&] { result = m.RequestMchInfo(&s.sock); }, 62000);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m.IsReplyOk(), 0);
    EXPECT_GE(took, c.ms);
    EXPECT_LE(took, c.ms + 1000);  // the socket counts its time-out in whole seconds
    s.Done();
  }
}

TEST_F(VoiceMessagesTest, ServerClosingMidReplyFailsTheStepWithALogLine) {
  // No byte, half the length, and a length of 16 with four body bytes: the connection ends at a
  // different stage of the read each time.
  for (const std::string& reply : {std::string(""), std::string("00"), std::string("0016" "1013")}) {
    SCOPED_TRACE(reply);
    Served s(Listener(), {Send(reply), CloseNow()});
    CVoice_Packet_Poi poi;
    int result = -1;
    velk::test::RunAdvancing([&] { result = poi.RequestPoi(&s.sock); }, 61000);
    EXPECT_EQ(result, 0);
    // A null pointer is accepted when the caller wants just the return value.
    EXPECT_EQ(poi.CheckResult(nullptr), 0);
    s.Done();
  }
  // Checked once after the loop, so one line from the three cases is enough.
  EXPECT_NE(Log().find("CVoice_Packet_Poi::RequestPoi"), std::string::npos) << Log();
}

}  // namespace
