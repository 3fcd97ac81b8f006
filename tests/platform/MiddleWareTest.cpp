// The GPS middleware as the program meets it: the record GetGpsData fills, its sources from the
// setting, the NMEA log parser, and a log replayed on the manual clock.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/middleware.h"
#include "platform/module.h"
#include "support/DeviceTest.h"

namespace {

typedef int (*GpsFn)(void*);

// 2026-03-01 12:34:56 UTC.
constexpr int64_t kStartMs = 1772368496000LL;

class MiddleWareTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::test::UseManualClock(kStartMs);
    platform::test::SetClockAutoJump(false);
    platform::test::CaptureDebugOutput(true);
    module_ = LoadLibraryW(u"MiddleWare.dll");
    ASSERT_NE(module_, nullptr);
    get_ = reinterpret_cast<GpsFn>(GetProcAddressW(module_, u"GetGpsData"));
    ASSERT_NE(get_, nullptr);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    platform::test::CaptureDebugOutput(false);
    ::unsetenv("VELK_GPS_SOURCE");
    DeviceTest::TearDown();
  }
  void Source(const std::string& value) {
    ::setenv("VELK_GPS_SOURCE", value.c_str(), 1);
    platform::test::ReloadGpsSource();
  }
  std::string Poll() {
    std::string rec(88, '\xAA');
    EXPECT_EQ(get_(&rec[0]), 1);
    return rec;
  }
  static int Int(const std::string& rec, int at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(rec[at + i]);
    return static_cast<int>(v);
  }
  static double Double(const std::string& rec, int at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(rec[at + i]);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
  static size_t DebugLines() { return platform::test::TakeDebugOutput().size(); }

  HMODULE module_ = nullptr;
  GpsFn get_ = nullptr;
};

TEST_F(MiddleWareTest, FixedSourceFillsTheRecordByteForByte) {
  Source("fixed 37.5, -122.25, 3.5");
  std::string expect(88, '\0');
  const unsigned char head[] = {0x01, 0, 0, 0, 0xEA, 0x07, 0, 0, 0x03, 0, 0, 0, 0x01, 0, 0, 0,
                                0x0C, 0, 0, 0, 0x22, 0,    0, 0, 0x38, 0, 0, 0};
  const unsigned char lat[] = {0, 0, 0, 0, 0, 0xC0, 0x42, 0x40};
  const unsigned char lon[] = {0, 0, 0, 0, 0, 0x90, 0x5E, 0xC0};
  const unsigned char knots[] = {0, 0, 0, 0, 0, 0, 0x0C, 0x40};
  std::memcpy(&expect[0], head, sizeof head);
  std::memcpy(&expect[32], lat, 8);
  std::memcpy(&expect[40], lon, 8);
  std::memcpy(&expect[56], knots, 8);
  EXPECT_EQ(velk::test::Hex(Poll()), velk::test::Hex(expect));

  // The time is the device clock's, also after the device's clock was set.
  SYSTEMTIME st = {2027, 12, 0, 31, 23, 59, 58, 0};
  ASSERT_TRUE(SetSystemTime(&st));
  std::string rec = Poll();
  EXPECT_EQ(velk::test::Hex(rec.substr(4, 24)), "eb 07 00 00 0c 00 00 00 1f 00 00 00 17 00 00 00 3b 00 00 00 3a 00 00 00");
  EXPECT_EQ(DebugLines(), 0u);
}

TEST_F(MiddleWareTest, SourcesFromTheSetting) {
  WriteHostFile("\\gps\\empty.nmea", "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\n");
  struct Case {
    const char* name;
    const char* setting;
    bool fix;
    size_t debugLines;
  } cases[] = {
      {"unset", nullptr, false, 0},
      {"none", "none", false, 0},
      {"fixed", "fixed 37.566,126.978", true, 0},
      {"fixed with speed", "fixed 37.566,126.978,0", true, 0},
      {"fixed latitude out of range", "fixed 91,126.978", false, 1},
      {"fixed without longitude", "fixed 37.566", false, 1},
      {"fixed with text", "fixed 37.566,east", false, 1},
      {"fixed with four numbers", "fixed 1,2,3,4", false, 1},
      {"nmea missing file", "nmea \\gps\\none.nmea", false, 1},
      {"nmea folder", "nmea \\gps", false, 1},
      {"nmea without GGA or RMC", "nmea \\gps\\empty.nmea", false, 1},
      {"unknown kind", "serial COM3:", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting) Source(c.setting);
    else ::unsetenv("VELK_GPS_SOURCE"), platform::test::ReloadGpsSource();
    std::string rec = Poll();
    if (c.fix) {
      EXPECT_EQ(Int(rec, 0), 1);
      EXPECT_EQ(velk::test::Hex(rec.substr(32, 16)), "9c c4 20 b0 72 c8 42 40 3b df 4f 8d 97 be 5f 40");
    } else {
      EXPECT_EQ(rec, std::string(88, '\0'));
    }
    // A bad setting is told once, not every second.
    Poll();
    EXPECT_EQ(DebugLines(), c.debugLines);
  }
}

struct Second {
  bool fix;
  double lat, lon, knots;
};

TEST(NmeaLogTest, SentencesBecomeSeconds) {
  const char* gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n";
  const char* rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\n";
  const char* rmcVoid = "$GPRMC,123520,V,,,,,,,230394,,,N*5B\n";
  const char* ggaVoid = "$GPGGA,123520,,,,,0,00,99.9,,M,,M,,*76\n";
  const double lat = 48.1173, lon = 11.0 + 31.0 / 60.0;
  struct Case {
    const char* name;
    std::string log;
    std::vector<Second> seconds;
    size_t reports;
  } cases[] = {
      {"GGA alone", gga, {{true, lat, lon, 0}}, 0},
      {"RMC alone", rmc, {{true, lat, lon, 22.4}}, 0},
      {"GGA and RMC of one time are one second", std::string(gga) + rmc, {{true, lat, lon, 22.4}}, 0},
      {"RMC then GGA keeps the speed", std::string(rmc) + "\r\n" + gga, {{true, lat, lon, 22.4}}, 0},
      {"CR LF line ends and blank lines", "\r\n" + std::string(rmc).insert(std::strlen(rmc) - 1, "\r") + "\r\n",
       {{true, lat, lon, 22.4}}, 0},
      {"void RMC", rmcVoid, {{false, 0, 0, 0}}, 0},
      {"GGA quality 0", ggaVoid, {{false, 0, 0, 0}}, 0},
      {"a void sentence voids its second", std::string(rmc) + "$GPGGA,123519,,,,,0,00,99.9,,M,,M,,*7C\n",
       {{false, 0, 0, 0}}, 0},
      {"two times are two seconds", std::string(gga) + rmc + rmcVoid + ggaVoid,
       {{true, lat, lon, 22.4}, {false, 0, 0, 0}}, 0},
      {"south and west",
       "$GPRMC,000001,A,3352.500,S,15112.000,W,1.5,0.0,010126,,,A*7A\n"
       "$GNGGA,000001,3352.500,S,15112.000,W,2,10,0.8,12.0,M,20.0,M,,*6D\n",
       {{true, -33.875, -151.2, 1.5}}, 0},
      {"without times, a repeated type starts a second",
       "$GPRMC,,V,,,,,,,,,,N*53\n$GPGGA,,,,,,0,00,,,M,,M,,*66\n$GPRMC,,V,,,,,,,,,,N*53\n",
       {{false, 0, 0, 0}, {false, 0, 0, 0}}, 0},
      {"bad checksum", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48\n", {}, 1},
      {"no checksum", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\n", {}, 1},
      {"text after the checksum", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47x\n", {}, 1},
      {"not a sentence", "garbage line\n", {}, 1},
      {"minutes of 61", "$GPRMC,000002,A,3361.000,N,12700.000,E,0.0,0.0,010126,,,A*75\n", {}, 1},
      {"hemisphere X", "$GPGGA,000003,3730.000,X,12700.000,E,1,08,0.9,1.0,M,1.0,M,,*65\n", {}, 1},
      {"quality x", "$GPGGA,000004,3730.000,N,12700.000,E,x,08,0.9,1.0,M,1.0,M,,*3D\n", {}, 1},
      {"RMC cut short", "$GPRMC,000005,A,3730.000,N,12700.000*5E\n", {}, 1},
      {"speed with exponent", "$GPRMC,123521,A,4807.038,N,01131.000,E,1e3,084.4,230394,003.1,W*2C\n", {}, 1},
      {"hour 24", "$GPRMC,246000,A,4807.038,N,01131.000,E,1.0,084.4,230394,003.1,W*62\n", {}, 1},
      {"other sentence types pass unreported",
       "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\n" + std::string(gga),
       {{true, lat, lon, 0}}, 0},
      {"a bad sentence leaves its neighbours",
       std::string(gga) + "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6B\n" + rmcVoid,
       {{true, lat, lon, 0}, {false, 0, 0, 0}}, 1},
      {"binary noise", std::string("$\0\xff*00\n\x01\x02\n", 10), {}, 2},
  };
  platform::test::CaptureDebugOutput(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::test::TakeDebugOutput();
    auto got = platform::middleware::ParseNmeaLog(c.log, "test.nmea");
    ASSERT_EQ(got.size(), c.seconds.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].fix, c.seconds[i].fix) << i;
      EXPECT_NEAR(got[i].latitude, c.seconds[i].lat, 1e-9) << i;
      EXPECT_NEAR(got[i].longitude, c.seconds[i].lon, 1e-9) << i;
      EXPECT_NEAR(got[i].knots, c.seconds[i].knots, 1e-9) << i;
    }
    auto lines = platform::test::TakeDebugOutput();
    EXPECT_EQ(lines.size(), c.reports);
    for (const auto& l : lines) EXPECT_NE(l.find(u"test.nmea line"), std::u16string::npos);
  }
  // A log of nothing but bad lines tells a bounded number of them.
  std::string noise;
  for (int i = 0; i < 1000; ++i) noise += "$GPRMC*00\n";
  EXPECT_TRUE(platform::middleware::ParseNmeaLog(noise, "noise").empty());
  EXPECT_LE(platform::test::TakeDebugOutput().size(), 21u);
  platform::test::CaptureDebugOutput(false);
}

TEST_F(MiddleWareTest, LogReplaysOneSecondPerDeviceSecondAndLoops) {
  WriteHostFile("\\ResidentFlash\\GPS\\drive.nmea",
                "$GPRMC,000010,A,3733.990,N,12658.680,E,10.0,0.0,010126,,,A*46\n"
                "$GPRMC,000011,V,3733.990,N,12658.680,E,10.0,0.0,010126,,,N*5F\n"
                "$GPRMC,000012,A,3734.500,N,12659.000,E,20.0,0.0,010126,,,A*4A\n");
  Source("nmea \\residentflash\\gps\\DRIVE.nmea");  // device paths ignore case
  struct Step {
    DWORD advanceMs;
    bool fix;
    double lat, lon, knots;
    int second;  // of the device clock's minute
  } steps[] = {
      {0, true, 37.0 + 33.99 / 60, 126.0 + 58.68 / 60, 10.0, 56},    // the replay starts at the first poll
      {999, true, 37.0 + 33.99 / 60, 126.0 + 58.68 / 60, 10.0, 56},  // still its first second
      {1, false, 0, 0, 0, 57},
      {1000, true, 37.0 + 34.5 / 60, 126.0 + 59.0 / 60, 20.0, 58},
      {1000, true, 37.0 + 33.99 / 60, 126.0 + 58.68 / 60, 10.0, 59},  // looped
      {2000, true, 37.0 + 34.5 / 60, 126.0 + 59.0 / 60, 20.0, 1},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    platform::test::AdvanceClock(s.advanceMs);
    std::string rec = Poll();
    EXPECT_EQ(Int(rec, 0), s.fix ? 1 : 0);
    if (!s.fix) {
      EXPECT_EQ(rec, std::string(88, '\0'));
      continue;
    }
    EXPECT_EQ(Int(rec, 24), s.second) << "the device's time, not the log's";
    EXPECT_EQ(Int(rec, 4), 2026);
    EXPECT_NEAR(Double(rec, 32), s.lat, 1e-9);
    EXPECT_NEAR(Double(rec, 40), s.lon, 1e-9);
    EXPECT_NEAR(Double(rec, 56), s.knots, 1e-9);
  }
  EXPECT_EQ(DebugLines(), 0u);

  // Reloading starts the replay over at the next poll.
  platform::test::AdvanceClock(500);
  platform::test::ReloadGpsSource();
  EXPECT_NEAR(Double(Poll(), 32), 37.0 + 33.99 / 60, 1e-9);
}

}  // namespace
