// SMS-DELIVER PDUs built by hand from their octets:
//   SMSC length, SMSC | first octet | OA length (digits), type, semi-octets | PID | DCS
//   | SCTS (7) | UDL | UD
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "CSMSFmt.h"
#include "support/DeviceTest.h"

namespace {

// clang-format off
#define SCTS "42305190035463"              // 2024-03-15 09:30:45, zone +9 h
#define OA_NATIONAL "0B81" "1010325476F8"  // 11 digits 01012345678, F filler
#define OA_INTL "0C91" "280121436587"      // 12 digits 821012345678, international

const char kStart7Bit[] = "0791280102030405" "04" OA_NATIONAL "00" "00" SCTS "08" "A3293528A58E62";
const char kConcat7Bit[] = "00" "44" OA_INTL "00" "00" SCTS "0E" "050003A70201" "46CCE771F47402";
// clang-format on

struct PduCase {
  const char* name;
  std::string pdu;
  std::u16string text, sender, time, header;
};

void PrintTo(const PduCase& c, std::ostream* os) { *os << c.name; }

std::u16string U(const CString& s) { return std::u16string(static_cast<LPCWSTR>(s), s.GetLength()); }

class SmsPdu : public velk::test::DeviceTest, public ::testing::WithParamInterface<PduCase> {};

TEST_P(SmsPdu, Decode) {
  const PduCase& c = GetParam();
  CSMSFmt fmt;
  fmt.Decode(c.pdu.c_str(), static_cast<int>(c.pdu.size()));
  EXPECT_EQ(U(fmt.GetText()), c.text);
  EXPECT_EQ(U(fmt.GetSender()), c.sender);
  EXPECT_EQ(U(fmt.GetTimeStamp()), c.time);
  EXPECT_EQ(U(fmt.GetHeaderInfo()), c.header);
}

const char16_t kTime[] = u"2024/03/15 09:30:45";

std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

std::string RepeatHex(const char* octet, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += octet;
  return s;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SmsPdu, ::testing::Values(
    PduCase{"SevenBitOddSender", kStart7Bit, u"#START#1", u"01012345678", kTime, u""},
    // Header 05 00 03 A7 02 01 takes 7 septets; the text starts after 1 fill bit.
    PduCase{"SevenBitHeaderFillBitIntlSender", kConcat7Bit,
            u"#LOG#ON", u"+821012345678", kTime, u"050003A70201"},
    // a b LF c d e f g: every septet position within the octets, each with its top bit set.
    PduCase{"LineFeedIsBlank", "00" "04" OA_NATIONAL "00" "00" SCTS "08" "61B1624C2E9BCF",
            u"ab cdefg", u"01012345678", kTime, u""},
    // 00 11 1B 65 7F: '@' '_' escape (a blank; no extension table) 'e' 'à'.
    PduCase{"GsmTableAndEscape", "00" "04" OA_NATIONAL "00" "00" SCTS "05" "80C8A6FC07",
            u"@_ e\u00E0", u"01012345678", kTime, u""},
    PduCase{"EightBitCp949EndsAtNul", "00" "04" OA_NATIONAL "00" "04" SCTS "08" "C5C3BDC300414141",
            u"택시", u"01012345678", kTime, u""},
    PduCase{"EightBitWithClass", "00" "04" OA_NATIONAL "00" "FC" SCTS "04" "C5C3BDC3",
            u"택시", u"01012345678", kTime, u""},
    PduCase{"Ucs2Korean", "00" "04" OA_INTL "00" "08" SCTS "0A" "D0DDC2DC0020D638CD9C",
            u"택시 호출", u"+821012345678", kTime, u""},
    PduCase{"Ucs2LowerCaseHex", Lower("00" "04" OA_INTL "00" "08" SCTS "0A" "D0DDC2DC0020D638CD9C"),
            u"택시 호출", u"+821012345678", kTime, u""},
    // U+0E01 has no CP949 form.
    PduCase{"Ucs2OutsideCp949", "00" "04" OA_INTL "00" "08" SCTS "06" "00410E010042",
            u"A?B", u"+821012345678", kTime, u""},
    PduCase{"Ucs2EndsAtZeroUnit", "00" "04" OA_INTL "00" "08" SCTS "06" "004100000042",
            u"A", u"+821012345678", kTime, u""},
    PduCase{"UnknownCodingEmptyText", "00" "04" OA_NATIONAL "00" "11" SCTS "08" "A3293528A58E62",
            u"", u"01012345678", kTime, u""},
    // "%X" reads no digit from "Z8": DCS 0, not 8.
    PduCase{"NonHexDcsReadsAsZero", "00" "04" OA_NATIONAL "00" "Z8" SCTS "08" "A3293528A58E62",
            u"#START#1", u"01012345678", kTime, u""},
    // ... and from "8Z" the digit before the non-hex one: DCS 8.
    PduCase{"NonHexAfterDigitReadsTheDigit", "00" "04" OA_INTL "00" "8Z" SCTS "04" "D0DDC2DC",
            u"택시", u"+821012345678", kTime, u""},
    // UDL says 8 septets; 3 octets hold 3.
    PduCase{"UserDataCutShort", "00" "04" OA_NATIONAL "00" "00" SCTS "08" "A32935",
            u"#ST", u"01012345678", kTime, u""},
    PduCase{"UdlShorterThanHeader", "00" "44" OA_INTL "00" "00" SCTS "05" "050003A70201" "46CCE771F47402",
            u"", u"+821012345678", kTime, u"050003A70201"},
    PduCase{"LongUserDataCappedAt255Octets", "00" "04" OA_NATIONAL "00" "04" SCTS "FF" + RepeatHex("41", 300),
            std::u16string(255, u'A'), u"01012345678", kTime, u""},
    // A header of length 0 is still one octet: 6 fill bits, and the text is "OK".
    PduCase{"SevenBitEmptyHeader", "00440B811010325476F80000622191900351000400C07309",
            u"OK", u"01012345678", u"2026/12/19 09:30:15", u"00"},
    PduCase{"EightBitEmptyHeaderNoText", "00" "44" OA_NATIONAL "00" "04" SCTS "01" "00",
            u"", u"01012345678", kTime, u"00"},
    PduCase{"EmptySender", "00" "04" "0081" "00" "00" SCTS "08" "A3293528A58E62",
            u"#START#1", u"", kTime, u""}),
    [](const ::testing::TestParamInfo<PduCase>& info) { return std::string(info.param.name); });
// clang-format on

void ExpectAllEmpty(const CSMSFmt& fmt) {
  EXPECT_TRUE(fmt.GetText().IsEmpty());
  EXPECT_TRUE(fmt.GetSender().IsEmpty());
  EXPECT_TRUE(fmt.GetTimeStamp().IsEmpty());
  EXPECT_TRUE(fmt.GetHeaderInfo().IsEmpty());
}

class SmsPduCut : public velk::test::DeviceTest {};

// Every cut before the user data leaves all four members empty. Each cut text gets a buffer of
// its own, so AddressSanitizer sees any read beyond it.
TEST_F(SmsPduCut, BeforeTheTextLeavesEverythingEmpty) {
  struct {
    const char* name;
    const char* pdu;
    size_t textStart;
  } const cases[] = {{"SevenBit", kStart7Bit, 54}, {"WithHeader", kConcat7Bit, 52}};
  for (const auto& c : cases) {
    for (size_t n = 0; n < c.textStart; n++) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(n));
      std::unique_ptr<char[]> cut(new char[n ? n : 1]);
      std::memcpy(cut.get(), c.pdu, n);
      CSMSFmt fmt;
      fmt.Decode(cut.get(), static_cast<int>(n));
      ExpectAllEmpty(fmt);
    }
    // Right at the text: a complete head and no user data.
    CSMSFmt fmt;
    fmt.Decode(c.pdu, static_cast<int>(c.textStart));
    EXPECT_EQ(U(fmt.GetTimeStamp()), kTime) << c.name;
    EXPECT_TRUE(fmt.GetText().IsEmpty()) << c.name;
  }
}

TEST_F(SmsPduCut, HeaderLongerThanThePduLeavesEverythingEmpty) {
  const std::string pdu = std::string("00" "44" OA_INTL "00" "00" SCTS "0E") + "FF0003A70201" "46CCE771F47402";
  CSMSFmt fmt;
  fmt.Decode(pdu.c_str(), static_cast<int>(pdu.size()));
  ExpectAllEmpty(fmt);
}

TEST_F(SmsPduCut, NullOrEmptyLeavesEverythingEmpty) {
  CSMSFmt fmt;
  fmt.Decode(NULL, 10);
  ExpectAllEmpty(fmt);
  fmt.Decode(kStart7Bit, 0);
  ExpectAllEmpty(fmt);
  fmt.Decode(kStart7Bit, -5);
  ExpectAllEmpty(fmt);
}

// A length beyond the text's NUL does not read what follows it.
TEST_F(SmsPduCut, LengthPastTheNulStopsAtTheNul) {
  const std::string buf = std::string(kStart7Bit, 60) + '\0' + "A58E62";
  CSMSFmt fmt;
  fmt.Decode(buf.data(), static_cast<int>(buf.size()));
  EXPECT_EQ(U(fmt.GetText()), u"#ST");
}

TEST(SmsPduHelpers, SwapDigitsEndsAtFirstNonDigit) {
  struct {
    const char* in;
    const char* out;
  } const cases[] = {{"2143", "1234"}, {"10325476F8", "012345678"}, {"21A3", "123"}, {"", ""}, {"2", ""}};
  for (const auto& c : cases) {
    char buf[32];
    const int n = CSMSFmt::SwapDigits(c.in, static_cast<int>(std::strlen(c.in)), buf);
    EXPECT_STREQ(buf, c.out) << c.in;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.out))) << c.in;
  }
}

}  // namespace
