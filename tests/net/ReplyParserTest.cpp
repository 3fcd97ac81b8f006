// The reply parsers fed with bytes, as the fuzz targets feed them: the variants of the notice
// reply, the call-info record and its tails, the vehicle-state notice part and the waiting-area
// list, lengths that contradict each other, the text rule, and the waiting-area file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CCall_Packet_CallInfo.h"
#include "CCall_Packet_CarState.h"
#include "CCall_Packet_Header.h"
#include "CCall_Packet_SendGps.h"
#include "CCall_Packet_WaitAreaList.h"
#include "CReplyReader.h"
#include "CWaitAreaList.h"
#include "NetDefs.h"
#include "NetTestSupport.h"
#include "RecordingPoiSink.h"

namespace {

using velk::test::Be16;
using velk::test::Be32;
using velk::test::Bytes;
using velk::test::Hex;
using velk::test::NetTest;
using velk::test::Zeros;

const BYTE* B(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

// A reply header: total length and type; the rest is what any server might echo.
std::string ReplyHeader(size_t total, int type) {
  std::string h = Be32(static_cast<unsigned long>(total)) + "01012345678" + Zeros(4) + Bytes("64 00");
  h += static_cast<char>(type);
  h += Zeros(65 - h.size());
  return h;
}

// Total length written last, from the bytes the reply really has (or a given value).
std::string Finish(std::string r, long total = -1) {
  const std::string t = Be32(static_cast<unsigned long>(total < 0 ? r.size() : total));
  r.replace(0, 4, t);
  return r;
}

using velk::test::PoiSink;

// The 61-byte notice part: area 0x0102, registered, queue 3, a name, a date, text length n.
std::string NoticePart(unsigned n) {
  return Be16(0x0102) + Bytes("01 03") + "강남역" + Zeros(32 - 6) + "20240305093000" + Zeros(1) + Be16(n) + Zeros(8);
}

class ParserTest : public NetTest {};

TEST_F(ParserTest, NoticeReplyVariantsAndContradictions) {
  const std::string places = std::string("B") + Bytes("01 02") + "AB" + Be32(4521600) + Be32(1351800);
  struct Case {
    const char* name;
    std::string bytes;
    int bits;
    const char* text;   // the notice text afterwards
    int poiLists;       // place lists handed on
    const char* log;    // a line the log must hold; empty: none
  } cases[] = {
      {"no text, total 126", Finish(ReplyHeader(0, 2) + NoticePart(0)), 0x010000, "", 0, ""},
      {"text, skipped bytes and places", Finish(ReplyHeader(0, 2) + NoticePart(5) + "hello" + Zeros(4) + places),
       0x010000, "hello", 1, ""},
      {"only the skipped bytes", Finish(ReplyHeader(0, 2) + NoticePart(2) + "hi" + Zeros(4)), 0x010000, "hi", 0,
       ""},
      {"text beyond the total", Finish(ReplyHeader(0, 2) + NoticePart(100) + "0123456789"), 0x40000000, "", 0,
       "응답 길이 불일치"},
      // A total beyond 64 KB is drained like any other, here until the bytes run out.
      {"total over 64 KB", Finish(ReplyHeader(0, 2) + NoticePart(0), 70000), 0x010000 | 0x40000000, "", 0,
       "남은 응답 수신 실패"},
      // The server counted less than the fixed part: the fixed part stands, nothing more is read.
      {"total shorter than the header", Finish(ReplyHeader(0, 2) + NoticePart(0), 10), 0x010000, "", 0,
       "응답 길이 짧음: 전체[10]"},
      {"places cut short", Finish(ReplyHeader(0, 2) + NoticePart(5) + "hello", 200), 0x010000 | 0x40000000,
       "", 0, "남은 응답 수신 실패"},
      {"text cut short", Finish(ReplyHeader(0, 2) + NoticePart(50) + "hello", 200), 0x40000000, "", 0, ""},
      {"another type", Finish(ReplyHeader(0, 7) + NoticePart(0)), 0x40000000, "", 0, "응답 종류 오류[7]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t logBefore = Log().size();
    CCall_Packet_SendGps m;
    PoiSink sink;
    m.SetPoiSink(&sink);
    CReplyReader r(B(c.bytes), static_cast<int>(c.bytes.size()), "ParserTest");
    EXPECT_EQ(m.ReadReply(&r), c.bits);
    EXPECT_LE(r.GetConsumed(), r.GetTotal());
    std::vector<char> text(1020);
    m.GetSmsText(text.data(), 1020);
    if (c.bits == 0x010000) {
      EXPECT_STREQ(text.data(), c.text);
      EXPECT_EQ(r.GetConsumed(), static_cast<int>(c.bytes.size())) << "read to the end";
      EXPECT_EQ(m.GetWaitAreaCode(), 0x0102);
      EXPECT_EQ(m.GetWaitAreaNumber(), 3);
      char name[32];
      m.GetWaitAreaName(name, sizeof name);
      EXPECT_STREQ(name, "강남역");
    }
    ASSERT_EQ(static_cast<int>(sink.lists.size()), c.poiLists);
    if (c.poiLists) {
      EXPECT_EQ(Hex(sink.lists[0]), Hex(places));
    }
    EXPECT_EQ(m.GetPoiCount(), c.poiLists);
    const std::string log = Log().substr(logBefore);
    if (*c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("<E>"), std::string::npos) << log;
    }
  }
}

// The 113-byte call-info record.
std::string Record(int state, int type, int options, const std::string& start, const std::string& dest,
                   unsigned version) {
  std::string r;
  r += static_cast<char>(state);
  r += static_cast<char>(type);
  r += "0212345678" + Zeros(5);
  r += static_cast<char>(options);
  r += start + Zeros(30 - start.size());
  r += Be32(4521600) + Be32(1351800);
  r += dest + Zeros(30 - dest.size());
  r += Be32(4554000) + Be32(1346400);
  r += "C24030500000017";
  r += Be32(version);
  return r;
}

std::string Lengths(const std::string& a, const std::string& b) {
  return std::string{static_cast<char>(a.size()), static_cast<char>(b.size())} + a + b;
}

TEST_F(ParserTest, CallInfoRecordAndItsTails) {
  const std::string longStart = "서울특별시 중구 한강대로 405 서울역 서부 택시승강장";
  struct Case {
    const char* name;
    std::string body;  // behind the header
    long total;        // -1: the bytes' own length
    bool ok;
    const char* start;
    const char* memo;
    const char* fee;
  } cases[] = {
      {"version 5, total 178", Record(3, 2, 1, "서울역", "강남역", 5), -1, true, "서울역", "", ""},
      {"version 5 with excess", Record(3, 2, 1, "서울역", "강남역", 5) + std::string(8, '\xee'), -1, true, "서울역", "",
       ""},
      {"version 6, tail 5: long names", Record(3, 2, 1, "x", "y", 6) + Lengths(longStart, "강남역") + Be32(5), -1, true,
       longStart.c_str(), "", ""},
      {"version 6, tail 6, no memo", Record(3, 2, 1, "x", "y", 6) + Lengths("", "") + Be32(6) + Lengths("", ""), -1,
       true, "x", "", ""},
      {"version 6, tail 6 with memo, fee and excess",
       Record(3, 2, 1, "x", "y", 6) + Lengths("", "") + Be32(6) + Lengths("짐 있음", "3000") + Zeros(3), -1, true, "x",
       "짐 있음", "3000"},
      {"tail beyond the total", Record(3, 2, 1, "x", "y", 6) + Lengths("abcdef", ""), 65 + 113 + 4, false, "", "", ""},
      {"record cut short", Record(3, 2, 1, "x", "y", 5).substr(0, 100), 178, false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = Finish(ReplyHeader(0, 5) + c.body, c.total);
    CCall_Packet_SendGps m;
    CReplyReader r(B(bytes), static_cast<int>(bytes.size()), "ParserTest");
    EXPECT_EQ(m.ReadReply(&r), c.ok ? 0x010000 : 0x40000000);
    if (!c.ok) continue;
    EXPECT_EQ(r.GetConsumed(), static_cast<int>(bytes.size())) << "tails and excess all read";
    char text[256];
    m.GetStartName(text, sizeof text);
    EXPECT_STREQ(text, c.start);
    m.GetMemo(text, sizeof text);
    EXPECT_STREQ(text, c.memo);
    m.GetAdditionalFee(text, sizeof text);
    EXPECT_STREQ(text, c.fee);
    EXPECT_EQ(m.GetStartX(), 4521600u);
    EXPECT_EQ(m.GetStartY(), 1351800u);
    EXPECT_EQ(m.GetArrivalX(), 4554000u);
    EXPECT_EQ(m.GetArrivalY(), 1346400u);
  }
}

TEST_F(ParserTest, ReservationsPhoneOptionsAndHalfCharacters) {
  struct Case {
    const char* name;
    int type, options;
    std::string start, dest;
    const char* arrival;
    const char* reserve;  // "-": left alone
    int display, voice;
    bool cut;  // the start name loses its last byte
  } cases[] = {
      {"reservation", 9, 1, "서울역", "202403051430@강남역", "강남역", "2024/03/05 14:30", 1, 1, false},
      {"reservation without @", 9, 2, "서울역", "강남역", "강남역", "-", 0, 1, false},
      {"@ in another call", 2, 3, "서울역", "202403051430@강남역", "202403051430@강남역", "-", 1, 0, false},
      {"no options", 2, 0, std::string("서울") + "\xbf", "강남역", "강남역", "-", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = Finish(ReplyHeader(0, 5) + Record(1, c.type, c.options, c.start, c.dest, 5));
    CCall_Packet_SendGps m;
    CReplyReader r(B(bytes), static_cast<int>(bytes.size()), "ParserTest");
    ASSERT_EQ(m.ReadReply(&r), 0x010000);
    const size_t logBefore = Log().size();
    char text[256];
    m.GetArrivalName(text, sizeof text);
    EXPECT_STREQ(text, c.arrival);
    char reserve[18] = "-";
    m.GetReserveTime(reserve, sizeof reserve);
    EXPECT_STREQ(reserve, c.reserve);
    EXPECT_EQ(m.IsPhoneDisplay(), c.display);
    EXPECT_EQ(m.IsVoiceCall(), c.voice);
    m.GetStartName(text, sizeof text);
    EXPECT_EQ(std::string(text), c.cut ? c.start.substr(0, c.start.size() - 1) : c.start);
    const bool logged = Log().find("CCall_Packet_SendGps::GetStartName[", logBefore) != std::string::npos;
    EXPECT_EQ(logged, c.cut);
    char small[255];
    std::memset(small, 'q', sizeof small);
    m.GetStartName(small, sizeof small);
    EXPECT_EQ(small[0], 'q') << "a buffer smaller than the field is left alone";
  }
}

TEST_F(ParserTest, VehicleStateNoticePart) {
  const std::string places = std::string("B") + Bytes("01 02") + "AB" + Be32(1) + Be32(2);
  // The fixed part: lock 0, state 1, period 30, interval 2, GPS on, server time, company.
  const std::string fixed = ReplyHeader(0, 1) + Bytes("00 01 1e 02 01") + "20240305100000" + Zeros(1) + "SEOULTX0021" +
                            Zeros(4);
  auto notice = [](unsigned n, const std::string& text) {
    return "20240305093000" + Zeros(1) + Be16(n) + text;
  };
  struct Case {
    const char* name;
    std::string rest;
    int flag;
    std::string text;
    std::string placeList;  // empty: none handed on
  } cases[] = {
      {"fixed part only", "", 0, "", ""},
      {"a part of 20 bytes", notice(0, "") + Zeros(3), 0, "", ""},
      {"no text, places from offset 21", notice(0, "") + Zeros(4) + places, 0, "", places},
      {"text and places", notice(5, "hello") + Zeros(4) + places, 1, "hello", places},
      {"text running to the end", notice(5, "hello") + Zeros(4), 1, "hello", ""},
      {"text longer than the part", notice(900, "hello") + Zeros(4) + places, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = Finish(fixed + c.rest);
    CCall_Packet_CarState m;
    PoiSink sink;
    m.SetPoiSink(&sink);
    CReplyReader r(B(bytes), static_cast<int>(bytes.size()), "ParserTest");
    EXPECT_EQ(m.ReadReply(&r), 0x010000);
    EXPECT_EQ(m.GetSmsFlag(), c.flag);
    std::vector<char> text(1020);
    m.GetSmsText(text.data(), 1020);
    EXPECT_EQ(std::string(text.data()), c.text);
    ASSERT_EQ(sink.lists.size(), c.placeList.empty() ? 0u : 1u);
    if (!c.placeList.empty()) {
      EXPECT_EQ(Hex(sink.lists[0]), Hex(c.placeList));
    }
    EXPECT_EQ(m.GetVehicleState(), 1);
    EXPECT_EQ(m.GetGpsPeriod(), 30);
    EXPECT_EQ(m.GetGpsInterval(), 2);
    EXPECT_EQ(m.IsGpsOn(), 1);
    char company[11];
    m.GetCompanyId(company, sizeof company);
    EXPECT_EQ(std::string(company, 11), "SEOULTX0021");
  }
}

std::string Entry(const std::string& name, unsigned lon, unsigned lat) {
  return name + Zeros(25 - name.size()) + Be32(lon) + Be32(lat);
}

TEST_F(ParserTest, WaitingAreaListKeepsAtMostAHundred) {
  auto reply = [](unsigned n, unsigned entries) {
    std::string r = ReplyHeader(0, 8) + Be16(n);
    for (unsigned i = 0; i < entries; ++i) r += Entry("대기" + std::to_string(i), 4521600 + i, 1351800 + i);
    return r;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int bits;
    int count;
  } cases[] = {
      {"no entries: 71 bytes", Finish(reply(0, 0) + Zeros(4)), 0x010000, 0},
      {"three entries and excess", Finish(reply(3, 3) + Zeros(4) + Zeros(9)), 0x010000, 3},
      {"a hundred", Finish(reply(100, 100) + Zeros(4)), 0x010000, 100},
      {"a hundred and twenty", Finish(reply(120, 120) + Zeros(4)), 0x010000, 100},
      {"cut in entry 7", Finish(reply(10, 10) + Zeros(4)).substr(0, 67 + 33 * 6 + 20), 0, 6},
      {"more entries than the total holds", Finish(reply(10, 2) + Zeros(4)), 0x40000000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCall_Packet_WaitAreaList m;
    m.GetList().SetCount(55);  // a list from before
    CReplyReader r(B(c.bytes), static_cast<int>(c.bytes.size()), "ParserTest");
    EXPECT_EQ(m.ReadReply(&r), c.bits);
    ASSERT_EQ(m.GetList().GetCount(), c.count);
    if (c.count == 0) continue;
    const CWaitAreaItem* last = m.GetList().GetItem(c.count - 1);
    EXPECT_EQ(std::string(last->GetName()), "대기" + std::to_string(c.count - 1));
    EXPECT_EQ(last->GetLongitude(), 4521600 + c.count - 1);
    EXPECT_EQ(last->GetLatitude(), 1351800 + c.count - 1);
    if (c.count < 100) {
      EXPECT_EQ(m.GetList().GetItem(c.count)->GetName()[0], 0) << "entries beyond the count are zero";
    }
  }
}

void SetLocalDate(int year, int month, int day) {
  SYSTEMTIME utc = {};
  utc.wYear = static_cast<WORD>(year);
  utc.wMonth = static_cast<WORD>(month);
  utc.wDay = static_cast<WORD>(day);
  utc.wHour = 3;  // 12:00 local
  platform::test::UseManualClock(utc);
}

TEST_F(ParserTest, WaitingAreaFileCountsOnlyOnItsDay) {
  const char kFile[] = "\\ResidentFlash\\Velkaris\\WaitAreaList.dat";
  MakeHostDir("\\ResidentFlash\\Velkaris");
  SetLocalDate(2024, 2, 29);
  CWaitAreaList list;
  list.SetCount(2);
  list.GetItem(0)->SetName("서울역", 6);
  list.GetItem(0)->SetPosition(4521600, 1351800);
  list.GetItem(1)->SetName("0123456789012345678901234567", 28);  // cut to 25
  ASSERT_EQ(list.SaveFile(kFile), 1);
  const std::string image = ReadHostFile(kFile);
  ASSERT_EQ(image.size(), 3616u);
  EXPECT_EQ(Hex(image.substr(0, 16)), Hex(std::string("20240229") + Zeros(4) + Bytes("02 00 00 00")));
  EXPECT_EQ(Hex(image.substr(16, 36)), Hex("서울역" + Zeros(20) + Zeros(2) + Bytes("80 fe 44 00  78 a0 14 00")));
  EXPECT_EQ(image.substr(52, 26), "0123456789012345678901234" + Zeros(1));

  CWaitAreaList loaded;
  EXPECT_EQ(loaded.LoadFile(kFile), 1) << "the same day";
  EXPECT_EQ(loaded.GetCount(), 2);
  EXPECT_STREQ(loaded.GetItem(0)->GetName(), "서울역");
  EXPECT_EQ(loaded.GetItem(0)->GetLatitude(), 1351800);

  SetLocalDate(2024, 3, 1);
  CWaitAreaList next;
  next.SetCount(7);
  EXPECT_EQ(next.LoadFile(kFile), 0) << "the next day";
  EXPECT_EQ(next.GetCount(), 7) << "left unchanged";

  // A count from outside is clamped; a short file counts as far as it goes.
  std::string bad = std::string("20240301") + Zeros(4) + Bytes("f4 01 00 00") + "AB";
  WriteHostFile(kFile, bad);
  EXPECT_EQ(next.LoadFile(kFile), 1);
  EXPECT_EQ(next.GetCount(), 100);
  EXPECT_STREQ(next.GetItem(0)->GetName(), "AB");
  EXPECT_EQ(next.GetItem(1)->GetName()[0], 0);

  // A full disk leaves the last list whole and is reported.
  platform::test::FailWritesAfter(100);
  EXPECT_EQ(list.SaveFile(kFile), 0);
  platform::test::FailWritesAfter(-1);
  EXPECT_EQ(ReadHostFile(kFile), bad);
}

TEST_F(ParserTest, HeaderSettersKeepTheirWidths) {
  CCall_Packet_Header h;
  h.SetLength(0x01020304);
  h.SetPhoneNumber("0101234567890123", 16);  // too long: ignored
  h.SetPhoneNumber("0101", 4);
  h.SetPhoneNumber(nullptr, 4);
  h.SetRideCode(2);
  h.SetType(5);
  h.SetSubType(8);
  h.SetWaitAreaCode(0xA1B2);
  h.SetCallId("CALL", 4);
  h.SetCallId("C", 0);  // empty: ignored
  const BYTE driver[1] = {0x07};
  h.SetDriverNumber(driver, 1);
  const BYTE ip[5] = {10, 1, 2, 3, 4};
  h.SetServerIp(ip, 5);  // too long: ignored
  h.SetServerIp(ip, 4);
  const BYTE port[2] = {0x20, 0x4F};
  h.SetServerPort(port, 2);
  h.SetLastSmsDate("20240305", 8);
  const std::string expected = Bytes("01 02 03 04") + "0101" + Zeros(11) + Bytes("64 02 05 08 00 00 a1 b2") + "CALL" +
                               Zeros(11) + Bytes("07 00  0a 01 02 03  20 4f") + "20240305" + Zeros(7);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(h.GetData()), 65)), Hex(expected));
  EXPECT_EQ(h.CheckStatus(), 1);
  h.GetData()[24] = 2;
  EXPECT_EQ(h.CheckStatus(), 0) << "status 2: no voice destination search";
}

}  // namespace
