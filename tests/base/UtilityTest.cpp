// Time stamps, the INI reader and the field splitter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "TextParse.h"
#include "TimeStamp.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace {

void StartClockAtUtc(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME utc = {};
  utc.wYear = static_cast<WORD>(year);
  utc.wMonth = static_cast<WORD>(month);
  utc.wDay = static_cast<WORD>(day);
  utc.wHour = static_cast<WORD>(hour);
  utc.wMinute = static_cast<WORD>(minute);
  utc.wSecond = static_cast<WORD>(second);
  platform::test::UseManualClock(utc);
}

class UtilityTest : public velk::test::DeviceTest {};

TEST_F(UtilityTest, ElapsedSeconds) {
  StartClockAtUtc(2012, 12, 31, 15, 1, 0);  // 2013-01-01 00:01:00 local
  struct Case {
    const char* name;
    const char* stamp;
    int seconds;
  } cases[] = {
      {"a minute ago", "20130101000000", 60},
      {"only 14 characters count", "20130101000000999", 60},
      {"a year ago", "20120101000100", 366 * 86400},
      {"now", "20130101000100", 0},
      {"a second in the future", "20130101000101", 0},
      {"NULL", nullptr, 0},
      {"empty", "", 0},
      {"short", "2013010100", 0},
      {"not a number", "2013010100000x", 0},
      {"blank inside", "2013 101000000", 0},
      {"month 13", "20131301000000", 0},
      {"February 30", "20130230000000", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetElapsedSeconds(c.stamp), c.seconds) << c.name;

  // A short stamp in a buffer of its own size is not read beyond its end.
  std::unique_ptr<char[]> pShort(new char[11]);
  memcpy(pShort.get(), "2013010100", 11);
  EXPECT_EQ(GetElapsedSeconds(pShort.get()), 0);
}

TEST_F(UtilityTest, KoreanTimeStampWhateverTheZone) {
  WriteHostFile("\\platform.ini", "timezone_minutes = 0\n");
  StartClockAtUtc(2013, 12, 31, 15, 0, 0);
  struct Case {
    const char* name;
    int offset;
    const char* stamp;
  } cases[] = {
      {"15:00 UTC is the next day's midnight", 0, "20140101000000"},
      {"three days back", -259200, "20131229000000"},
      {"one second back", -1, "20131231235959"},
      {"59 days on", 59 * 86400, "20140301000000"},
  };
  for (const Case& c : cases) {
    char szOut[15];
    memset(szOut, 'x', sizeof(szOut));
    EXPECT_EQ(GetKstTimeStamp(szOut, c.offset), 1) << c.name;
    EXPECT_EQ(std::string(szOut, 15), std::string(c.stamp, 15)) << c.name;
  }
  char szOut[15];
  EXPECT_EQ(GetKstTimeStamp(szOut, -2000000000), 1);
  EXPECT_STREQ(szOut, "19500816202640");
}

TEST_F(UtilityTest, IniLookup) {
  WriteHostFile("\\ResidentFlash\\Velkaris\\UIConfig.ini",
                "Top=before any section\r\n"
                "[CallInfoDlg]\r\n"
                "Top=10\r\n"
                "[IconTakeOnOffDlg]\r\n"
                "Top\r\n"
                "Left=20\r\n"
                "Top=30\r\n"
                "Top=31\r\n"
                "[IconTakeOnOffDlgX]\r\n"
                "Width=1\r\n"
                "[Prefix] more\n"
                "TopMost= a=b \n"
                "Top=never reached\n"
                "[Korean]\r\n"
                "Name=\xC5\xC3\xBD\xC3\r\n");
  const char* kFile = "\\ResidentFlash\\Velkaris\\UIConfig.ini";
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    int outSize;
    int result;
    const char* value;
  } cases[] = {
      {"its own section's first line", "IconTakeOnOffDlg", "Top", 64, 1, "30"},
      {"another section", "CallInfoDlg", "Top", 64, 1, "10"},
      {"header by prefix: a longer name does not match", "IconTakeOnOffDlgX", "Width", 64, 1, "1"},
      {"no such key in the section", "IconTakeOnOffDlg", "Width", 64, 0, "dflt"},
      {"header with text behind it; key by prefix; untrimmed", "Prefix", "Top", 64, 1, " a=b "},
      {"cut to the buffer", "CallInfoDlg", "Top", 2, 1, "1"},
      {"cut at a whole character", "Korean", "Name", 4, 1, "\xC5\xC3"},
      {"no such section", "Missing", "Top", 64, 0, "dflt"},
  };
  for (const Case& c : cases) {
    char szOut[64];
    memset(szOut, 'x', sizeof(szOut));
    EXPECT_EQ(ReadIniString(c.section, c.key, "dflt", szOut, c.outSize, kFile), c.result) << c.name;
    EXPECT_STREQ(szOut, c.value) << c.name;
  }
  char szOut[8];
  EXPECT_EQ(ReadIniString("CallInfoDlg", "Top", "default", szOut, 4, "\\ResidentFlash\\none.ini"), 0);
  EXPECT_STREQ(szOut, "def");
}

// Keys are read from a file kept between calls, yet every change to the file shows at once,
// however it is made and however soon after the last read.
TEST_F(UtilityTest, IniLookupSeesEveryChangeOfTheFile) {
  const char* kFile = "\\ResidentFlash\\Velkaris\\UIConfig.ini";
  MakeHostDir("\\ResidentFlash\\Velkaris");
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* value;  // of [Dlg] Top afterwards
  } cases[] = {
      {"rewritten behind the layer, same length", [this] { WriteHostFile("\\ResidentFlash\\Velkaris\\UIConfig.ini", "[Dlg]\r\nTop=22\r\n"); }, "22"},
      {"rewritten through the layer",
       [] {
         FILE* fp = platform::DeviceFopen("\\ResidentFlash\\Velkaris\\UIConfig.ini", "wb");
         ASSERT_NE(fp, nullptr);
         fputs("[Dlg]\r\nTop=33\r\n", fp);
         fclose(fp);
       },
       "33"},
      {"replaced whole", [] { ASSERT_TRUE(platform::WriteFileSafely(u"\\ResidentFlash\\Velkaris\\UIConfig.ini", "[Dlg]\r\nTop=4\r\n", 14)); }, "4"},
      {"deleted", [] { ASSERT_TRUE(DeleteFileW(u"\\ResidentFlash\\Velkaris\\UIConfig.ini")); }, "dflt"},
  };
  for (int settled = 0; settled < 2; settled++) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (settled ? ", long after it was written" : ", at once"));
      WriteHostFile("\\ResidentFlash\\Velkaris\\UIConfig.ini", "[Dlg]\r\nTop=11\r\n");
      // A file written long enough ago is kept without being read again: its next change moves
      // its change time, which a change within the same clock tick would not.
      if (settled) std::this_thread::sleep_for(std::chrono::milliseconds(120));
      char szOut[16];
      for (int i = 0; i < 2; i++) {
        EXPECT_EQ(ReadIniString("Dlg", "Top", "dflt", szOut, sizeof szOut, kFile), 1);
        EXPECT_STREQ(szOut, "11");
      }
      c.change();
      ReadIniString("Dlg", "Top", "dflt", szOut, sizeof szOut, kFile);
      EXPECT_STREQ(szOut, c.value);
    }
  }
}

// A line longer than the reader's 1,023 bytes comes in pieces, each read as a line of its own.
TEST_F(UtilityTest, IniLookupReadsLongLinesInPieces) {
  WriteHostFile("\\ResidentFlash\\Velkaris\\UIConfig.ini",
                "[Dlg]\r\nNote=" + std::string(1018, 'a') + "Top=5\r\nTop=6\r\n");
  char szOut[16];
  EXPECT_EQ(ReadIniString("Dlg", "Top", "dflt", szOut, sizeof szOut, "\\ResidentFlash\\Velkaris\\UIConfig.ini"), 1);
  EXPECT_STREQ(szOut, "5");
}

TEST_F(UtilityTest, SplitFields) {
  const int kSlots = 25;
  struct Case {
    const char* name;
    std::string data;
    int maxIndex;
    char delimiter;
    int count;
    std::vector<std::string> fields;  // what the slots hold, NULs trimmed
  } cases[] = {
      {"three", "a$b$c", 24, '$', 3, {"a", "b", "c"}},
      {"empty inner field", "a$$b", 24, '$', 3, {"a", "", "b"}},
      {"trailing delimiter", "a$", 24, '$', 1, {"a"}},
      {"leading delimiter", "$a", 24, '$', 2, {"", "a"}},
      {"stops at maxIndex", "a$b$c$d", 2, '$', 3, {"a", "b", "c"}},
      {"version text", "2.2.56", 24, '.', 3, {"2", "2", "56"}},
      {"a field keeps 255 bytes", std::string(300, 'x') + "$y", 24, '$', 2, {std::string(255, 'x'), "y"}},
      {"the last field keeps 254", std::string(300, 'z'), 24, '$', 1, {std::string(254, 'z')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> out(kSlots * SPLIT_SLOT_SIZE, 0);
    EXPECT_EQ(SplitFields(out.data(), c.data.data(), static_cast<int>(c.data.size()), c.maxIndex, c.delimiter),
              c.count);
    for (int j = 0; j < kSlots; j++) {
      std::string slot(out.data() + j * SPLIT_SLOT_SIZE, SPLIT_SLOT_SIZE);
      std::string expected = j < static_cast<int>(c.fields.size()) ? c.fields[j] : "";
      EXPECT_EQ(slot, expected + std::string(SPLIT_SLOT_SIZE - expected.size(), '\0')) << "slot " << j;
    }
  }

  // At most 24 slots, whatever maxIndex asks for.
  std::string many;
  for (int i = 0; i < 30; i++) many += "f$";
  std::vector<char> out(kSlots * SPLIT_SLOT_SIZE, 0);
  EXPECT_EQ(SplitFields(out.data(), many.data(), static_cast<int>(many.size()), 100, '$'), 24);
  EXPECT_EQ(out[23 * SPLIT_SLOT_SIZE], 'f');
  EXPECT_EQ(out[24 * SPLIT_SLOT_SIZE], 0);

  EXPECT_EQ(SplitFields(nullptr, "a", 1, 5, '$'), 0);
  EXPECT_EQ(SplitFields(out.data(), nullptr, 1, 5, '$'), 0);
  EXPECT_EQ(SplitFields(out.data(), "a", 0, 5, '$'), 0);
}

}  // namespace
