// The program's settings file: defaults, overrides, bad values, and secrets kept out of the log.
#include <gtest/gtest.h>

#include <string>

#include "CLogWriter.h"
#include "CSettings.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace {

const char kSettingsIni[] = "\\ResidentFlash\\Velkaris\\Settings.ini";

class SettingsTest : public velk::test::DeviceTest {};

TEST_F(SettingsTest, DefaultsWithoutAFile) {
  EXPECT_STREQ(CSettings::GetString(CSettings::TachoServerIP), "127.0.0.1");
  EXPECT_EQ(CSettings::GetInt(CSettings::TachoServerPort), 11060);
  EXPECT_STREQ(CSettings::GetString(CSettings::PayAppCode), "tumbrelquid");
  EXPECT_EQ(CSettings::IsSet(CSettings::TachoServerIP), 0);
  EXPECT_STREQ(CSettings::GetName(CSettings::TachoServerPort), "TachoServerPort");
}

TEST_F(SettingsTest, FileOverridesAndIsReadOnce) {
  WriteHostFile(kSettingsIni,
                "# the default device's servers\r\n"
                "[Velkaris]\r\n"
                "  tachoserverip =  127.0.0.5 \r\n"
                "TachoServerPort=1\n"
                "TachoServerPort=12100\n"
                "NoSuchKey=1\n"
                "a line without a value\n");
  EXPECT_STREQ(CSettings::GetString(CSettings::TachoServerIP), "127.0.0.5");
  EXPECT_EQ(CSettings::GetInt(CSettings::TachoServerPort), 12100) << "the last line wins";
  EXPECT_EQ(CSettings::IsSet(CSettings::TachoServerIP), 1);
  EXPECT_STREQ(CSettings::GetString(CSettings::PayAppCode), "tumbrelquid");

  WriteHostFile(kSettingsIni, "TachoServerIP=127.0.0.9\n");
  EXPECT_STREQ(CSettings::GetString(CSettings::TachoServerIP), "127.0.0.5") << "read on first use only";
}

TEST_F(SettingsTest, BadNumberFallsBackToTheDefault) {
  WriteHostFile(kSettingsIni, "TachoServerPort=80x\n");
  EXPECT_STREQ(CSettings::GetString(CSettings::TachoServerPort), "80x");
  EXPECT_EQ(CSettings::GetInt(CSettings::TachoServerPort), 11060);
}

TEST_F(SettingsTest, LongValueIsCutAtAWholeCharacter) {
  std::string value = "a";
  for (int i = 0; i < 200; i++) value += "\xB0\xA1";
  WriteHostFile(kSettingsIni, "TachoServerIP=" + value + "\n");
  std::string got = CSettings::GetString(CSettings::TachoServerIP);
  EXPECT_EQ(got, value.substr(0, 255));  // 'a' and 127 whole characters
}

TEST_F(SettingsTest, SecretsAreNeverLogged) {
  LogLineByLine();
  velk::test::UseManualClockAtUtc(2024, 3, 5, 1);  // 10:00 local
  CLogWriter::Instance()->LoadSwitches();
  WriteHostFile(kSettingsIni, "PayAppCode=sekritvalue\nTachoServerIP=127.0.0.7\n");

  EXPECT_STREQ(CSettings::GetString(CSettings::PayAppCode), "sekritvalue");
  std::string log = ReadHostFile("\\ResidentFlash\\Log\\velkaris-2024030510.log");
  EXPECT_NE(log.find("PayAppCode[****]"), std::string::npos) << log;
  EXPECT_NE(log.find("TachoServerIP[127.0.0.7]"), std::string::npos) << log;
  EXPECT_EQ(log.find("sekrit"), std::string::npos) << log;
}

}  // namespace
