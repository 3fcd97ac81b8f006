// The terminal's fitting as the setup wizard saves it and the program reads it back, the rear
// camera channel as the launcher and the video driver see it, and the registry reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "CDeviceConfig.h"
#include "CRegistryKey.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::Hex;

// These are device paths. The tests hand them to helpers such as HostPath, ReadHostFile and
// WriteHostFile, which find the matching file on the host.
const char kConfigIni[] = "\\ResidentFlash\\Velkaris\\DeviceConfig.ini";
const char kLauncherIni[] = "\\ResidentFlash\\Programs\\launcher.ini";
const char kQ4RCard[] = "\\ResidentFlash\\Velkaris\\Q4RCard.ini";

// Gives each test the two folders the saved files go into, and a manual clock at a set time. The
// folders matter to the results: with Programs gone, SetRearChannel changes nothing, as a test
// below shows.
class DeviceConfigTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    MakeHostDir("\\ResidentFlash\\Velkaris");
    MakeHostDir("\\ResidentFlash\\Programs");
    platform::test::UseManualClock(int64_t{1700000000000});
  }
};

TEST_F(DeviceConfigTest, SaveWritesRawBytesThatLoadBack) {
  CDeviceConfig* pConfig = CDeviceConfig::GetInstance();
  pConfig->SetMeterDevice('K');
  pConfig->SetLightDevice(1);
  // Any nonzero value counts as set: 7 goes in here, and the file and IsTacho both show 1.
  pConfig->SetTacho(7);
  pConfig->SetReTryLight(FALSE);
  pConfig->SaveDeviceConfig();
  // Values are stored as raw bytes, not digits, so the text holds a real zero byte after
  // ReTryLight. The length is therefore passed as sizeof minus 1, which drops only the closing
  // terminator; building the string from the pointer alone would stop at that zero byte.
  static const char kBytes[] = "[DeviceConfig]\nMeterDevice\tK\nLightDevice\t\x01\nTacho\t\x01\nReTryLight\t\x00\n";
  EXPECT_EQ(Hex(ReadHostFile(kConfigIni)), Hex(std::string(kBytes, sizeof(kBytes) - 1)));

  // Each setting is moved away from its saved value, so the checks below can pass only if the load
  // brings the values back.
  pConfig->SetMeterDevice(0);
  pConfig->SetLightDevice(0);
  pConfig->SetTacho(FALSE);
  pConfig->SetReTryLight(TRUE);
  pConfig->LoadDeviceConfig();
  EXPECT_EQ(pConfig->GetMeterDevice(), 'K');
  EXPECT_EQ(pConfig->GetLightDevice(), 1);
  EXPECT_EQ(pConfig->IsTacho(), 1);
  EXPECT_EQ(pConfig->IsReTryLight(), 0);
}

// The rows show that a space or a tab may separate key and value, and that only the first byte of
// the value counts: HAN gives H. A key that does not appear in the section takes its default,
// which is 0 for the meter, 1 for the tacho and 0 for the retry light.
TEST_F(DeviceConfigTest, LoadRules) {
  struct Case {
    const char* name;
    std::string file;
    char meter;
    int tacho;
    int reTry;
  } cases[] = {
      {"no file: defaults", "", 0, 1, 0},
      {"before the header: ignored", "MeterDevice K\n[DeviceConfig]\n", 0, 1, 0},
      {"after the header", "[DeviceConfig]\nMeterDevice\tK\n", 'K', 1, 0},
      {"a key without a value reads 0", "[DeviceConfig]\nTacho\n", 0, 0, 0},
      {"a later header keeps the section open", "[DeviceConfig]\n[Other]\nMeterDevice J\nReTryLight \x01\n", 'J', 1, 1},
      {"comments and indented lines", "[DeviceConfig]\n#MeterDevice A\n MeterDevice A\n/MeterDevice A\nM\n", 0, 1, 0},
      {"first byte of a long value", "[DeviceConfig]\nMeterDevice\tHAN\r\n", 'H', 1, 0},
      {"overlong tokens are bounded", "[DeviceConfig]\nMeterDevice " + std::string(500, 'A') + "\n", 'A', 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(HostPath(kConfigIni).c_str());
    // An empty text stands for a missing file, not for an empty one.
    if (!c.file.empty()) WriteHostFile(kConfigIni, c.file);
    CDeviceConfig* pConfig = CDeviceConfig::GetInstance();
    // Z is no row's expected meter, so a load that left the old value in place would fail. The
    // other two settings carry over from row to row: the row that reads Tacho as 0 is followed by
    // one that expects 1 without naming the key.
    pConfig->SetMeterDevice('Z');
    pConfig->LoadDeviceConfig();
    EXPECT_EQ(pConfig->GetMeterDevice(), c.meter);
    EXPECT_EQ(pConfig->IsTacho(), c.tacho);
    EXPECT_EQ(pConfig->IsReTryLight(), c.reTry);
  }
}

TEST_F(DeviceConfigTest, FirstSetupMarkerCountsOnce) {
  // The marker shares its file name with the saved settings but lies one folder higher, so
  // deleting it does not touch kConfigIni.
  WriteHostFile("\\ResidentFlash\\DeviceConfig.ini", "");
  EXPECT_EQ(CDeviceConfig::GetInstance()->CheckFirstSetup(), 1);
  EXPECT_FALSE(HostExists("\\ResidentFlash\\DeviceConfig.ini"));
  EXPECT_EQ(CDeviceConfig::GetInstance()->CheckFirstSetup(), 0);
}

TEST_F(DeviceConfigTest, RearChannelReachesLauncherRegistryAndDriver) {
  // The video driver's side: it holds the event and waits for it.
  HANDLE hEvent = CreateEventW(NULL, FALSE, FALSE, u"VIDEO_IN_CHANGE");
  ASSERT_NE(hEvent, nullptr);
  CDeviceConfig::GetInstance()->SetRearChannel(2);
  // The channel is the third byte of an eight-byte file; the other bytes are zero.
  EXPECT_EQ(Hex(ReadHostFile(kLauncherIni)), "00 00 02 00 00 00 00 00");
  auto value = platform::RegistryRead(HKEY_LOCAL_MACHINE, u"SOFTWARE\\D4UZIZ", u"RearChannel");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, REG_DWORD);
  EXPECT_EQ(Hex(value->bytes), "02 00 00 00");
  // A timeout of 0 polls without blocking. The first wait consumes the signal, so the second has
  // to time out.
  EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "auto-reset";
  EXPECT_EQ(CDeviceConfig::GetInstance()->GetRearChannel(), 2);
  CloseHandle(hEvent);

  // A new start reads the channel back from launcher.ini.
  platform::test::SetDevice(root_, runtime_);
  EXPECT_EQ(CDeviceConfig::GetInstance()->GetRearChannel(), 2);
}

TEST_F(DeviceConfigTest, RearChannelWithoutLauncherFolderChangesNothing) {
  // This remove deletes a directory only when it is empty, which holds here because nothing has
  // been saved into Programs yet.
  std::filesystem::remove(HostPath("\\ResidentFlash\\Programs"));
  HANDLE hEvent = CreateEventW(NULL, FALSE, FALSE, u"VIDEO_IN_CHANGE");
  CDeviceConfig::GetInstance()->SetRearChannel(1);
  // When the file cannot be written, the channel in memory, the registry value and the event must
  // all stay untouched, so that none of them announces a channel that a restart would lose.
  EXPECT_EQ(CDeviceConfig::GetInstance()->GetRearChannel(), 0);
  EXPECT_FALSE(platform::RegistryRead(HKEY_LOCAL_MACHINE, u"SOFTWARE\\D4UZIZ", u"RearChannel").has_value());
  EXPECT_EQ(WaitForSingleObject(hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(hEvent);
}

TEST_F(DeviceConfigTest, ShortLauncherFileLeavesChannelZero) {
  // Two bytes end just before the third, where the channel is kept. The explicit length is needed
  // because both bytes are zero.
  WriteHostFile(kLauncherIni, std::string("\x00\x00", 2));
  EXPECT_EQ(CDeviceConfig::GetInstance()->GetRearChannel(), 0);
}

TEST_F(DeviceConfigTest, PayPathFileAndKind) {
  CDeviceConfig* pConfig = CDeviceConfig::GetInstance();
  EXPECT_STREQ(pConfig->GetPayPath(), "");
  EXPECT_EQ(pConfig->IsPayPathPPP(), 1) << "unset counts as PPP";

  pConfig->SetPayPath("\\Residentflash\\Programs\\ceModem.exe");
  EXPECT_EQ(ReadHostFile(kQ4RCard), "[Q4R Card]\r\nPayPath=\\Residentflash\\Programs\\ceModem.exe\r\n");
  // The kind follows from the path text: this spelling, with a small f in Residentflash, is the
  // one that answers 0.
  EXPECT_EQ(pConfig->IsPayPathPPP(), 0);

  platform::test::SetDevice(root_, runtime_);
  platform::test::UseManualClock(int64_t{1700000000000});
  EXPECT_STREQ(CDeviceConfig::GetInstance()->GetPayPath(), "\\Residentflash\\Programs\\ceModem.exe");

  // Only the capital F differs from the path set above, and that is enough to turn the answer back
  // to 1.
  pConfig->SetPayPath("\\ResidentFlash\\Programs\\ceModem.exe");
  EXPECT_EQ(pConfig->IsPayPathPPP(), 1) << "the text is compared exactly";
}

TEST_F(DeviceConfigTest, R715Marker) {
  CDeviceConfig* pConfig = CDeviceConfig::GetInstance();
  EXPECT_EQ(pConfig->IsR715(), 0);
  pConfig->SetR715(1);
  EXPECT_TRUE(HostExists("\\ResidentFlash\\Velkaris\\R715.ini"));
  EXPECT_EQ(pConfig->IsR715(), 1);
  // Setting 2 turns the marker off again. Only the answer is checked here, not whether the file is
  // still there.
  pConfig->SetR715(2);
  EXPECT_EQ(pConfig->IsR715(), 0);
}

// A full disk part-way through a rewrite leaves each file as it was, and the call says so.
TEST_F(DeviceConfigTest, AFullDiskLeavesEveryFileAsItWas) {
  CDeviceConfig* pConfig = CDeviceConfig::GetInstance();
  struct {
    const char* name;
    const char* file;
    int (*save)(CDeviceConfig*);
  } const cases[] = {
      {"DeviceConfig.ini", kConfigIni, [](CDeviceConfig* p) { return p->SaveDeviceConfig(); }},
      {"launcher.ini", kLauncherIni, [](CDeviceConfig* p) { return p->SetRearChannel(3); }},
      {"Q4RCard.ini", kQ4RCard, [](CDeviceConfig* p) { return p->SetPayPath("\\Residentflash\\Programs\\ceModem.exe"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeding old text makes a save that truncates the file before it fails show up as lost
    // content.
    WriteHostFile(c.file, "the previous content");
    platform::test::FailWritesAfter(4);
    EXPECT_EQ(c.save(pConfig), 0);
    // Passing -1 lifts the limit, so the failure does not carry over into the next row.
    platform::test::FailWritesAfter(-1);
    EXPECT_EQ(ReadHostFile(c.file), "the previous content");
  }
  // The answer is neither the rejected 3 nor the letter that the seeded text has in the channel's
  // place.
  EXPECT_EQ(pConfig->GetRearChannel(), 0) << "a channel that was not saved is not taken";
}

TEST_F(DeviceConfigTest, RegistryKeyReads) {
  ASSERT_TRUE(platform::RegistryWriteString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\BRUDEXO", u"OS Version", u"7.0.2"));
  ASSERT_TRUE(platform::RegistryWriteString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\BRUDEXO", u"Max",
                                            std::u16string(127, u'm')));
  ASSERT_TRUE(platform::RegistryWriteString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\BRUDEXO", u"Over",
                                            std::u16string(128, u'o')));
  ASSERT_TRUE(platform::RegistryWriteString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\BRUDEXO", u"Long",
                                            std::u16string(200, u'l')));
  ASSERT_TRUE(platform::RegistryWriteDword(HKEY_CURRENT_USER, u"ControlPanel\\Volume", u"Volume", 0x0A0B0C0D));

  CRegistryKey key(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\BRUDEXO"));
  CString str;
  EXPECT_TRUE(key.QueryString(u"OS Version", str));
  EXPECT_TRUE(str == u"7.0.2");
  EXPECT_EQ(key.GetType(), REG_SZ);
  // The size is in bytes and includes the terminator: five characters and a zero make 6 units of 2
  // bytes, or 12.
  EXPECT_EQ(key.GetSize(), 12u);
  EXPECT_TRUE(key.QueryString(u"Max", str));
  // With its terminator this string takes 128 units, the most QueryString accepts. One more
  // character, as in Over, fails with ERROR_MORE_DATA instead of returning a shortened text.
  EXPECT_EQ(str.GetLength(), 127);
  EXPECT_FALSE(key.QueryString(u"Over", str));
  EXPECT_EQ(key.GetResult(), ERROR_MORE_DATA);
  EXPECT_FALSE(key.QueryString(u"Long", str));
  EXPECT_FALSE(key.QueryString(u"Missing", str));
  key.Close();

  CRegistryKey volume(HKEY_LOCAL_MACHINE);
  // The root given to Open decides, not the one given to the constructor: Volume was written only
  // under HKEY_CURRENT_USER.
  ASSERT_TRUE(volume.Open(HKEY_CURRENT_USER, u"ControlPanel\\Volume"));
  DWORD dw = 0;
  EXPECT_TRUE(volume.QueryDWORD(u"Volume", &dw));
  EXPECT_EQ(dw, 0x0A0B0C0Du);
  EXPECT_EQ(volume.GetType(), REG_DWORD);

  CRegistryKey usb(HKEY_LOCAL_MACHINE);
  // This test never creates the key, so Open has to fail and leave an error code in GetResult.
  EXPECT_FALSE(usb.Open(HKEY_LOCAL_MACHINE, u"Comm\\USB Cable:\\Parms\\Tcpip"));
  EXPECT_NE(usb.GetResult(), ERROR_SUCCESS);
  EXPECT_FALSE(usb.QueryString(u"IpAddress", str)) << "a key that did not open reads nothing";
}

}  // namespace
