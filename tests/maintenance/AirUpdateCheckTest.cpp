// The over-the-air update's decisions that need no server: the ten-day period and its files,
// the version offered by an update order, the map data's date, the parsers of the version and
// MD5 files, and the choice of a download volume.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CAirUpdate.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace velk::test {
namespace {

const char kFlashPeriod[] = "\\ResidentFlash\\Velkaris\\update.dat";
const char kCardPeriod[] = "\\SDMMC\\update.dat";
const char kMarker[] = "\\SDMMC\\ExecuteAirUpdate";

class AirUpdateCheckTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    LogLineByLine();
    MakeHostDir("\\SDMMC");
  }
  void TearDown() override {
    platform::test::UseRealClock();
    DeviceTest::TearDown();
  }
  // Local time is UTC + 9 h: 01:00 UTC is 10:00 on the same day.
  void Today(int day, int month = 3) { UseManualClockAtUtc(2024, month, day, 1); }
  std::string Log() const { return ReadHostFile("\\ResidentFlash\\Log\\velkaris-20240315" "10.log"); }
};

struct PeriodCase {
  const char* name;
  int day;
  const char* flash;  // update.dat contents; nullptr: no file
  const char* card;
  bool marker;
  int due;
};

const PeriodCase kPeriodCases[] = {
    {"FifteenthAfterTheFifthsPeriod", 15, "2024030", nullptr, false, 1},
    {"FifteenthCheckedInFlash", 15, "2024031", nullptr, false, 0},
    {"FifteenthCheckedOnTheCard", 15, "2024030", "2024031", false, 0},
    {"NoFiles", 15, nullptr, nullptr, false, 1},
    {"ShortFileHoldsNoPeriod", 15, "202403", nullptr, false, 1},
    {"SamePeriodOfLastMonth", 15, "2024021", nullptr, false, 1},
    {"PeriodWithTrailingBytes", 15, "2024031\r\n", nullptr, false, 0},
    {"NinthIsStillPeriodZero", 9, "2024030", nullptr, false, 0},
    {"TenthStartsPeriodOne", 10, "2024030", nullptr, false, 1},
    {"TwentyNinthChecked", 29, "2024032", nullptr, false, 0},
    {"ThirtiethNeverDue", 30, nullptr, nullptr, false, 0},
    {"ThirtyFirstNeverDue", 31, nullptr, nullptr, false, 0},
    {"ThirtiethForcedByTheMarker", 30, nullptr, nullptr, true, 1},
    {"MarkerWinsOverACheckedPeriod", 15, "2024031", "2024031", true, 1},
};

TEST_F(AirUpdateCheckTest, PeriodRules) {
  for (const PeriodCase& c : kPeriodCases) {
    SCOPED_TRACE(c.name);
    Today(c.day);
    for (const char* f : {kFlashPeriod, kCardPeriod, kMarker}) std::remove(HostPath(f).c_str());
    if (c.flash) WriteHostFile(kFlashPeriod, c.flash);
    if (c.card) WriteHostFile(kCardPeriod, c.card);
    if (c.marker) WriteHostFile(kMarker, "");
    EXPECT_EQ(CAirUpdate::CheckUpdatePeriod(), c.due);
    EXPECT_FALSE(HostExists(kMarker)) << "the marker is used once";
  }
}

TEST_F(AirUpdateCheckTest, SavedPeriodIsSevenBytesInBothFilesAndDeletingItMakesTheCheckDue) {
  Today(15);
  CAirUpdate::SaveUpdatePeriod();
  EXPECT_EQ(ReadHostFile(kFlashPeriod), "2024031");
  EXPECT_EQ(ReadHostFile(kCardPeriod), "2024031");
  EXPECT_EQ(CAirUpdate::CheckUpdatePeriod(), 0);
  CAirUpdate::DeleteUpdatePeriod();
  EXPECT_FALSE(HostExists(kFlashPeriod));
  EXPECT_FALSE(HostExists(kCardPeriod));
  EXPECT_EQ(CAirUpdate::CheckUpdatePeriod(), 1);

  Today(5, 12);
  CAirUpdate::SaveUpdatePeriod();
  EXPECT_EQ(ReadHostFile(kFlashPeriod), "2024120");
}

struct VersionCase {
  const char* name;
  const char* text;
  int length;  // -1: the whole text
  int result;
  const char* url;
};

const VersionCase kVersionCases[] = {
    {"NextVersion", "#VELKUP#v2.2.57", -1, 1, ""},
    {"OwnVersion", "#VELKUP#v2.2.56", -1, 0, ""},
    {"OlderAfterCapitalV", "#VELKUP#V2.1.99", -1, 0, ""},
    {"MajorThreeRefused", "#VELKUP#v3.0.0", -1, 0, ""},
    {"MajorFourIsNewer", "#VELKUP#v4.0.0", -1, 1, ""},
    {"NoVersion", "#VELKUP#", -1, 1, ""},
    {"SingleNumber", "#VELKUP#v7", -1, 1, ""},
    {"TwoFields", "#VELKUP#v2.3", -1, 1, ""},
    {"MinorTenComparesAsText", "#VELKUP#v2.10.0", -1, 1, ""},
    {"LetterVWithoutDigitThenCapitalV", "#HIDEUP# ver V2.2.57", -1, 1, ""},
    {"LowerVWithoutDigitThenCapitalVOlder", "#HIDEUP#vv V2.2.50", -1, 0, ""},
    {"ALaterLowerVHidesTheCapitalV", "#HIDEUP#V2.2.50 ver", -1, 1, ""},
    {"UrlBeforeTheVersion", "#VELKUP#url:update.example.com,v2.2.57", -1, 1, "update.example.com"},
    {"UrlEndsAtABlank", "#VELKUP#URL:10.1.2.3 v2.2.56", -1, 0, "10.1.2.3"},
    {"VersionReadOnlyWithinTheLength", "#VELKUP#v2.2.567", 14, 0, ""},
    {"UrlReadOnlyWithinTheLength", "#VELKUP#v2.2.57,url:abcdef", 21, 1, "a"},
    {"VersionLetterLastWithinTheLength", "#VELKUP#v2.2.57", 9, 1, ""},
};

TEST_F(AirUpdateCheckTest, OfferedVersions) {
  Today(15);
  for (const VersionCase& c : kVersionCases) {
    SCOPED_TRACE(c.name);
    char url[CAirUpdate::URL_SIZE];
    std::memset(url, 0, sizeof url);
    unsigned n = c.length < 0 ? static_cast<unsigned>(std::strlen(c.text)) : static_cast<unsigned>(c.length);
    EXPECT_EQ(CAirUpdate::CheckVersion(c.text, n, url), c.result);
    EXPECT_STREQ(url, c.url);
  }
  EXPECT_NE(Log().find("현재버전[02.02.56] 업데이트버전[02.02.57]"), std::string::npos);
  EXPECT_NE(Log().find("APP_VER_FIRST[3] 실행안함"), std::string::npos);
}

TEST_F(AirUpdateCheckTest, ALongUrlIsCutTo1023BytesAndTheRestOfTheBufferIsUntouched) {
  Today(15);
  std::string text = "#VELKUP#url:" + std::string(3000, 'h');
  char buffer[CAirUpdate::URL_SIZE + 16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(CAirUpdate::CheckVersion(text.data(), static_cast<unsigned>(text.size()), buffer), 1);
  EXPECT_EQ(std::strlen(buffer), 1023u);
  EXPECT_EQ(std::string(buffer + 1024, 16), std::string(16, '#'));
  // No buffer: only the answer.
  EXPECT_EQ(CAirUpdate::CheckVersion(text.data(), static_cast<unsigned>(text.size()), nullptr), 1);
}

struct DateCase {
  unsigned seconds;
  int year, mon, mday, hour, min, sec, wday, yday;
};

TEST_F(AirUpdateCheckTest, SecondsToCalendarDates) {
  const DateCase cases[] = {
      {0u, 70, 0, 1, 0, 0, 0, 4, 0},               {951782400u, 100, 1, 29, 0, 0, 0, 2, 59},
      {951868800u, 100, 2, 1, 0, 0, 0, 3, 60},     {4107542399u, 200, 1, 28, 23, 59, 59, 0, 58},
      {4107542400u, 200, 2, 1, 0, 0, 0, 1, 59},    {1704067200u, 124, 0, 1, 0, 0, 0, 1, 0},
      {4294967295u, 206, 1, 7, 6, 28, 15, 0, 37},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.seconds);
    struct tm t;
    CAirUpdate::SecondsToTm(c.seconds, &t);
    EXPECT_EQ(t.tm_year, c.year);
    EXPECT_EQ(t.tm_mon, c.mon);
    EXPECT_EQ(t.tm_mday, c.mday);
    EXPECT_EQ(t.tm_hour, c.hour);
    EXPECT_EQ(t.tm_min, c.min);
    EXPECT_EQ(t.tm_sec, c.sec);
    EXPECT_EQ(t.tm_wday, c.wday);
    EXPECT_EQ(t.tm_yday, c.yday);
  }
}

TEST_F(AirUpdateCheckTest, LocalMapDataDateFromBytesFourToSeven) {
  Today(15);
  const char kDb[] = "\\Torvik\\SKNavi\\Map\\SDI\\SDI_MeshInfo.db";
  char out[CAirUpdate::SDI_VERSION_SIZE];
  EXPECT_EQ(CAirUpdate::GetSDIVersion(out), 0);
  WriteHostFile(kDb, std::string("SDI\0\x80\x00\x92\x65", 8));  // 0x65920080 = 2024-01-01 00:00:00 UTC
  EXPECT_EQ(CAirUpdate::GetSDIVersion(out), 1);
  EXPECT_STREQ(out, "20240101");
  WriteHostFile(kDb, std::string("SDI\0\x80\x00\x92", 7));
  EXPECT_EQ(CAirUpdate::GetSDIVersion(out), 0);
}

TEST_F(AirUpdateCheckTest, VersionFileFieldsByKeyPrefix) {
  Today(15);
  const char kPath[] = "\\ResidentFlash\\v.ver";
  char version[CAirUpdate::FIELD_SIZE], bin[CAirUpdate::FIELD_SIZE], md5[CAirUpdate::FIELD_SIZE];
  int kb = -1;
  WriteHostFile(kPath, "VERSIONX 20250301 extra\r\nURL_BINARY p.zip\nURL_MD5 p.md5\r\n\r\nUPDATE_KB 640\r\n");
  EXPECT_EQ(CAirUpdate::CheckVersionFile(kPath, version, bin, md5, &kb), 1);
  EXPECT_STREQ(version, "20250301");
  EXPECT_STREQ(bin, "p.zip");
  EXPECT_STREQ(md5, "p.md5");
  EXPECT_EQ(kb, 640);

  struct {
    const char* name;
    const char* text;
  } invalid[] = {
      {"NoSize", "URL_BIN p.zip\r\nURL_MD5 p.md5\r\n"},
      {"ZeroSize", "URL_BIN p.zip\r\nURL_MD5 p.md5\r\nUPDATE_KB 0\r\n"},
      {"NoMd5", "URL_BIN p.zip\r\nUPDATE_KB 10\r\n"},
      {"KeyWithoutValue", "URL_BIN\r\nURL_MD5 p.md5\r\nUPDATE_KB 10\r\n"},
      {"Binary", "\x01\x02\xff\r\n"},
  };
  for (const auto& c : invalid) {
    SCOPED_TRACE(c.name);
    WriteHostFile(kPath, c.text);
    EXPECT_EQ(CAirUpdate::CheckVersionFile(kPath, version, bin, md5, &kb), 0);
  }
  // A value longer than a field is cut to 127 characters, never past the caller's buffer.
  WriteHostFile(kPath, "URL_BIN " + std::string(400, 'b') + "\r\nURL_MD5 m\r\nUPDATE_KB 1\r\n");
  EXPECT_EQ(CAirUpdate::CheckVersionFile(kPath, version, bin, md5, &kb), 1);
  EXPECT_EQ(std::strlen(bin), 127u);
  EXPECT_EQ(CAirUpdate::CheckVersionFile("\\ResidentFlash\\none.ver", version, bin, md5, &kb), 0);
}

TEST_F(AirUpdateCheckTest, Md5FileNeedsThirtyTwoHexDigitsFirst) {
  Today(15);
  const char kPath[] = "\\ResidentFlash\\p.md5";
  struct {
    const char* name;
    std::string text;
    int result;
    const char* digest;
  } cases[] = {
      {"LowerCase", "d41d8cd98f00b204e9800998ecf8427e  p.zip\r\n", 1, "d41d8cd98f00b204e9800998ecf8427e"},
      {"UpperCaseIsReadAsIs", "D41D8CD98F00B204E9800998ECF8427E", 1, "D41D8CD98F00B204E9800998ECF8427E"},
      {"ThirtyOneDigits", "d41d8cd98f00b204e9800998ecf8427", 0, ""},
      {"NotHex", "d41d8cd98f00b204e9800998ecf8427g", 0, ""},
      {"NulInside", std::string("d41d8cd98f00b204\0" "9800998ecf8427e", 32), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(kPath, c.text);
    char out[CAirUpdate::MD5_TEXT_SIZE];
    EXPECT_EQ(CAirUpdate::CheckMD5File(kPath, out), c.result);
    EXPECT_STREQ(out, c.digest);
  }
  char out[CAirUpdate::MD5_TEXT_SIZE];
  EXPECT_EQ(CAirUpdate::CheckMD5File("\\ResidentFlash\\none.md5", out), 0);
}

TEST_F(AirUpdateCheckTest, DownloadVolumeNeedsMoreThanThreeTimesTheSize) {
  Today(15);
  struct {
    const char* name;
    const char* ini;
    int volume;
  } cases[] = {
      {"FlashRoomy", "free_disk_bytes.residentflash = 308224\nfree_disk_bytes.sdmmc = 0\n", 1},
      {"FlashExactlyThreeTimes", "free_disk_bytes.residentflash = 307200\nfree_disk_bytes.sdmmc = 308224\n", 2},
      {"NeitherRoomy", "free_disk_bytes.residentflash = 307200\nfree_disk_bytes.sdmmc = 307200\n", 0},
      {"AnyVolumeRoomy", "free_disk_bytes = 1048576\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("\\platform.ini", c.ini);
    platform::test::SetDevice(root_, runtime_);
    UseManualClockAtUtc(2024, 3, 15, 1);
    EXPECT_EQ(CAirUpdate::GetDiskInfo(100), c.volume);
  }
}

}  // namespace
}  // namespace velk::test
