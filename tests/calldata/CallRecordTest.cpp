#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CCallRecord.h"

namespace {

std::string Image(const CCallRecord& r) {
  BYTE ab[CCallRecord::RECORD_SIZE];
  r.GetImage(ab);
  return std::string(reinterpret_cast<const char*>(ab), sizeof(ab));
}

TEST(CallRecord, ClearedImageIsStateFourAndZeros) {
  CCallRecord r;
  std::string expected(1120, '\0');
  expected[0] = 4;
  EXPECT_EQ(Image(r), expected);
}

// Every field at its offset, integers little-endian, padding zero.
TEST(CallRecord, ImageLayout) {
  CCallRecord r;
  r.SetState(1);
  r.SetType(13);
  r.SetPhone("01012345678");
  r.SetPhoneDisplay(1);
  r.SetStartName("[V]start");
  r.SetStartPos(0x01020304, -2);
  r.SetArrivalName("dest");
  r.SetArrivalPos(4572613, 1352265);
  r.SetCallId("240305100000123");
  r.SetSaveTime("20240305100000");
  r.SetReserveTime("2024/03/05 10:30");
  r.SetVoiceCall(1);
  r.SetMemo("memo");
  r.SetAdditionalFee("1000");
  const std::string img = Image(r);
  ASSERT_EQ(img.size(), 1120u);

  struct Field {
    const char* name;
    size_t offset;
    std::string bytes;
  };
  const Field fields[] = {
      {"state", 0, std::string("\x01", 1)},
      {"type", 1, std::string("\x0d", 1)},
      {"phone", 2, std::string("01012345678\0\0\0\0\0", 16)},
      {"pad18", 18, std::string(2, '\0')},
      {"phone display", 20, std::string("\x01\0\0\0", 4)},
      {"start name", 24, std::string("[V]start\0", 9)},
      {"start lon", 280, std::string("\x04\x03\x02\x01", 4)},
      {"start lat", 284, std::string("\xfe\xff\xff\xff", 4)},
      {"arrival name", 288, std::string("dest\0", 5)},
      {"arrival lon", 544, std::string("\xc5\xc5\x45\x00", 4)},
      {"arrival lat", 548, std::string("\x49\xa2\x14\x00", 4)},
      {"call id", 552, std::string("240305100000123\0", 16)},
      {"save time", 568, std::string("20240305100000\0", 15)},
      {"reserve time", 583, std::string("2024/03/05 10:30\0\0", 18)},
      {"pad601", 601, std::string(3, '\0')},
      {"voice call", 604, std::string("\x01\0\0\0", 4)},
      {"memo", 608, std::string("memo\0", 5)},
      {"fee", 864, std::string("1000\0", 5)},
      {"fee tail", 869, std::string(251, '\0')},
  };
  for (const Field& f : fields) EXPECT_EQ(img.substr(f.offset, f.bytes.size()), f.bytes) << f.name;
}

// A file image whose texts fill their fields (no NUL) reads back bounded and writes back the same.
TEST(CallRecord, FullWidthTextsStayBounded) {
  std::string img(1120, '\0');
  img[0] = 1;
  struct Text {
    const char* name;
    size_t offset, width;
    char fill;
    const char* (CCallRecord::*get)() const;
  };
  const Text texts[] = {
      {"phone", 2, 16, 'p', &CCallRecord::GetPhone},
      {"start name", 24, 256, 's', &CCallRecord::GetStartName},
      {"arrival name", 288, 256, 'a', &CCallRecord::GetArrivalName},
      {"call id", 552, 16, 'i', &CCallRecord::GetCallId},
      {"save time", 568, 15, 't', &CCallRecord::GetSaveTime},
      {"reserve time", 583, 18, 'r', &CCallRecord::GetReserveTime},
      {"memo", 608, 256, 'm', &CCallRecord::GetMemo},
      {"fee", 864, 256, 'f', &CCallRecord::GetAdditionalFee},
  };
  for (const Text& t : texts) img.replace(t.offset, t.width, t.width, t.fill);
  CCallRecord r;
  r.SetImage(reinterpret_cast<const BYTE*>(img.data()), static_cast<int>(img.size()));
  for (const Text& t : texts) EXPECT_EQ(std::string((r.*t.get)()), std::string(t.width, t.fill)) << t.name;
  EXPECT_EQ(Image(r), img);
}

TEST(CallRecord, ShortImageReplacesOnlyTheBytesGiven) {
  CCallRecord r;
  r.SetMemo("kept memo");
  r.SetAdditionalFee("kept fee");
  std::string part(608, '\0');
  part[0] = 1;
  part[1] = 2;
  part.replace(24, 5, "start");
  r.SetImage(reinterpret_cast<const BYTE*>(part.data()), static_cast<int>(part.size()));
  EXPECT_EQ(r.GetState(), 1);
  EXPECT_EQ(r.GetType(), 2);
  EXPECT_STREQ(r.GetStartName(), "start");
  EXPECT_STREQ(r.GetMemo(), "kept memo");
  EXPECT_STREQ(r.GetAdditionalFee(), "kept fee");
}

TEST(CallRecord, ClearKeepingIdKeepsCallIdAndSaveTimeOnly) {
  CCallRecord r;
  r.SetState(1);
  r.SetType(2);
  r.SetStartName("start");
  r.SetCallId("ID1");
  r.SetSaveTime("20240305100000");
  r.SetMemo("memo");
  r.ClearKeepingId();
  std::string expected(1120, '\0');
  expected[0] = 4;
  expected.replace(552, 3, "ID1");
  expected.replace(568, 14, "20240305100000");
  EXPECT_EQ(Image(r), expected);
}

TEST(CallRecord, TextSetterCutsAtWidth) {
  CCallRecord r;
  r.SetCallId("0123456789ABCDEFGHIJ");
  EXPECT_STREQ(r.GetCallId(), "0123456789ABCDEF");
  r.SetPhone(nullptr);
  EXPECT_STREQ(r.GetPhone(), "");
}

}  // namespace
