// The data the siblings copy to the main window: each code with full, short and empty payloads,
// and what it becomes (files, call data, messages to other siblings, log lines, boxes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CCallData.h"
#include "CCallRecord.h"
#include "ChildDialogSupport.h"
#include "CopyDataSupport.h"
#include "CAroundCallDlg.h"
#include "CCallBusinessDlg.h"
#include "CMsgDlg.h"
#include "CVoiceRecognizeDlg.h"
#include "platform/platform.h"

namespace {

using velk::test::CopyDataTest;
using velk::test::Field;
using velk::test::LinesOf;

const std::string kPayDir = "\\ResidentFlash\\Velkaris\\PayInfo\\";

// A record of n bytes, zero but for the given runs of bytes at their offsets.
struct SRun {
  size_t at;
  std::string bytes;
};
std::string Bytes(size_t n, std::initializer_list<SRun> runs, char fill = 0) {
  std::string r(n, fill);
  for (const SRun& run : runs) {
    if (r.size() < run.at + run.bytes.size()) r.resize(run.at + run.bytes.size(), fill);
    r.replace(run.at, run.bytes.size(), run.bytes);
  }
  return r.substr(0, n);
}

// The fare record of the meter, BCD form: time 26-03-02 09:15:30, fares 4500 and 3800, boarding
// 09:05:10, alighting 09:15:20, distances 1234 and 567.
std::string BcdRecord(size_t n) {
  return Bytes(n, {{6, "\x26\x03\x02\x09\x15\x30"},
                    {17, std::string("\x00\x45\x00", 3)},
                    {20, std::string("\x00\x38\x00", 3)},
                    {24, "\x09\x05\x10"},
                    {28, "\x09\x15\x20"},
                    {31, std::string("\x00\x12\x34", 3)},
                    {34, std::string("\x00\x05\x67", 3)},
                    {37, "\x77\x77\x77"}},
                '\x11');
}

std::string PayText(const std::string& drvId, const std::string& kind, const std::string& callFee,
                    const std::string& takeOnFee, const std::string& curTime, const std::string& takeOnTime,
                    const std::string& takeOffTime, const std::string& takeOnMileage,
                    const std::string& takeOffMileage) {
  return "\"body\":{\"reqTaxiMeterPayInfo\":{\"drvId\":\"" + drvId + "\",\"kind\":\"" + kind + "\",\"call_fee\":\"" +
         callFee + "\",\"takeon_fee\":\"" + takeOnFee + "\",\"cur_time\":\"" + curTime + "\",\"takeon_time\":\"" +
         takeOnTime + "\",\"takeoff_time\":\"" + takeOffTime + "\",\"takeon_mileage\":\"" + takeOnMileage +
         "\",\"takeoff_mileage\":\"" + takeOffMileage + "\"}}}";
}

std::vector<std::string> PayFiles(const std::string& hostDir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(hostDir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The WM_COPYDATA lines of this code in a sibling's record.
std::vector<std::string> CopiesOf(const std::vector<std::string>& record, unsigned code) {
  std::vector<std::string> out;
  for (const std::string& l : LinesOf(record, 74))
    if (Field(l, "code") == std::to_string(code)) out.push_back(l);
  return out;
}

TEST_F(CopyDataTest, FareRecordsBecomeOneFilePerRecordTime) {
  StartSiblings();
  StartSibling("AccountManager");
  OpenDialog();
  // ASCII form: 2603020915, boarding 0905, alighting 0915, fare 003800, distance 001234, call fee 004500.
  const std::string ascii = "ABCDEFG" "2603020915" "0905" "0915" "003800" "001234" "004500";
  struct SCase {
    const char* name;
    unsigned code;
    std::string record;
    const char* driverId;
    std::string file;  // "" no file
    std::string text;
  } cases[] = {
      {"M full", 3051, BcdRecord(34), "", "20260302091530.pay",
       PayText("", "M", "004500", "003800", "20260302091530", "090510", "091520", "001234", "0")},
      {"M short", 3051, BcdRecord(33), "", "", ""},
      {"K of 39 bytes", 3052, BcdRecord(39), "", "20260302091530.pay",
       PayText("", "K", "004500", "003800", "20260302091530", "090510", "091520", "001234", "0")},
      {"K of 40 bytes", 3052, BcdRecord(40), "", "20260302091530.pay",
       PayText("", "K", "004500", "003800", "20260302091530", "090510", "091520", "001234", "000567")},
      {"J of 40 bytes has no alighting distance", 3053, BcdRecord(40), "01234", "20260302091530.pay",
       PayText("01234", "J", "004500", "003800", "20260302091530", "090510", "091520", "001234", "0")},
      {"BCD above 0x99", 3051, Bytes(34, {{6, "\x26\x03\x02\x09\x15\x30"}, {17, "\xA5\x99\xFF"}}), "",
       "20260302091530.pay", PayText("", "M", "a599ff", "000000", "20260302091530", "000000", "000000", "000000", "0")},
      {"A full", 3054, ascii, "", "20260302091500.pay",
       PayText("", "A", "004500", "003800", "20260302091500", "090500", "091500", "001234", "0")},
      {"H longer", 3055, ascii + "99", "00007", "20260302091500.pay",
       PayText("00007", "H", "004500", "003800", "20260302091500", "090500", "091500", "001234", "0")},
      {"A short", 3054, ascii.substr(0, 42), "", "", ""},
      {"A with a letter in the time", 3054, Bytes(43, {{0, ascii}, {12, "x"}}), "", "", ""},
      {"H with a quote in the fee", 3055, Bytes(43, {{0, ascii}, {30, "\""}}), "", "", ""},
      {"empty", 3051, "", "", "", ""},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(HostPath(kPayDir));
    g_CallData.SetDriverId(c.driverId, static_cast<int>(strlen(c.driverId)));
    const size_t refusals = CountOf(LogText(), "요금 레코드 오류");
    Copy("AccountManager", c.code, c.record);
    const std::vector<std::string> files = PayFiles(HostPath(kPayDir));
    if (c.file.empty()) {
      EXPECT_TRUE(files.empty());
    } else {
      ASSERT_EQ(files, std::vector<std::string>{c.file});
      EXPECT_EQ(ReadHostFile(kPayDir + c.file), c.text);
    }
    const bool refused = c.record.size() >= 43 && c.code >= 3054 && c.file.empty();
    EXPECT_EQ(CountOf(LogText(), "요금 레코드 오류"), refusals + (refused ? 1 : 0));
  }
}

TEST_F(CopyDataTest, TwoRecordsOfOneTimeLeaveTheLaterOne) {
  StartSiblings();
  StartSibling("AccountManager");
  OpenDialog();
  std::string later = BcdRecord(34);
  later[19] = '\x01';
  Copy("AccountManager", 3051, BcdRecord(34));
  Copy("AccountManager", 3051, later);
  ASSERT_EQ(PayFiles(HostPath(kPayDir)), std::vector<std::string>{"20260302091530.pay"});
  EXPECT_EQ(ReadHostFile(kPayDir + "20260302091530.pay"),
            PayText("", "M", "004501", "003800", "20260302091530", "090510", "091520", "001234", "0"));

  // The ASCII form keeps minutes only: seconds apart, one file.
  const std::string ascii = "0000000" "2603020915" "0905" "0915" "003800" "001234" "004500";
  Copy("AccountManager", 3054, ascii);
  Copy("AccountManager", 3055, ascii.substr(0, 37) + "009900");
  EXPECT_EQ(PayFiles(HostPath(kPayDir)), (std::vector<std::string>{"20260302091500.pay", "20260302091530.pay"}));
  EXPECT_EQ(ReadHostFile(kPayDir + "20260302091500.pay"),
            PayText("", "H", "009900", "003800", "20260302091500", "090500", "091500", "001234", "0"));
}

TEST_F(CopyDataTest, BuildOptionsAreComparedAndAMismatchIsShown) {
  StartSiblings();
  OpenDialog();
  struct SCase {
    unsigned code;
    std::string text;
    const char* line;
    bool box;
  } cases[] = {
      {2222, "15 법인 미터기데이타 ", "CheckBuildOption Call[15 법인 미터기데이타 ] Meter[15 법인 미터기데이타 ] Success\r\n",
       false},
      {2223, "15 법인 미터기데이타 ", "CheckBuildOption Call[15 법인 미터기데이타 ] Modem[15 법인 미터기데이타 ] Success\r\n",
       false},
      {2224, "15 개인 미터기데이타 ", "CheckBuildOption Call[15 법인 미터기데이타 ] Checker[15 개인 미터기데이타 ] Fail\r\n",
       true},
      {2222, "15 법인 미터기데이타", "CheckBuildOption Call[15 법인 미터기데이타 ] Meter[15 법인 미터기데이타] Fail\r\n", true},
      {2223, "", "CheckBuildOption Call[15 법인 미터기데이타 ] Modem[] Fail\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const size_t boxes = platform::test::MessageBoxes().size();
    const size_t seen = CountOf(LogText(), c.line);
    Copy("VelkMeter", c.code, c.text);
    EXPECT_EQ(CountOf(LogText(), c.line), seen + 1);
    const std::vector<platform::test::MessageBoxRecord> now = platform::test::MessageBoxes();
    ASSERT_EQ(now.size(), boxes + (c.box ? 1 : 0));
    if (!c.box) continue;
    EXPECT_EQ(now.back().owner, dlg_->GetSafeHwnd());
    EXPECT_EQ(now.back().text, u"15 법인 미터기데이타 ");
    EXPECT_EQ(now.back().caption, u"");
    EXPECT_EQ(now.back().type, 0u) << "MB_OK";
    EXPECT_EQ(now.back().answer, 1) << "answered";
  }
}

TEST_F(CopyDataTest, CardProgramRequestsReachTheirSiblings) {
  StartSiblings();
  StartSibling("AccountManager");
  OpenDialog();
  const size_t modemCmds = LinesOf(Record("VelkModem"), 3038, 15).size();
  Copy("AccountManager", 8001, "\x07");
  EXPECT_EQ(LinesOf(Record("VelkModem"), 3038, 15).size(), modemCmds + 1) << "UM_MODEM_CMD 15";

  const size_t connects = LinesOf(Record("VelkModem"), 2120, 1).size();
  Copy("AccountManager", 8001, "\x0a");
  EXPECT_EQ(LinesOf(Record("VelkModem"), 2120, 1).size(), connects + 1) << "UM_LINK_CONNECT for the card";
  EXPECT_NE(dlg_->m_dwLinkRequest.load() & 0x40u, 0u);
  EXPECT_EQ(CountOf(LogText(), "카드 응용프로그램에서 Data 통신 연결 요청\r\n"), 1u);
  Copy("AccountManager", 8001, "\x0b");
  EXPECT_EQ(dlg_->m_dwLinkRequest.load() & 0x40u, 0u);
  EXPECT_EQ(CountOf(LogText(), "카드 응용프로그램에서 Data 통신 연결 해제 요청\r\n"), 1u);

  const size_t buttons = LinesOf(Record("VelkMeter"), 3039, 6).size();
  Copy("AccountManager", 8001, std::string("\x0e\x00", 2));
  EXPECT_EQ(LinesOf(Record("VelkMeter"), 3039, 6).size(), buttons + 1) << "UM_METER_CMD 6";
  EXPECT_EQ(CountOf(LogText(), "카드 응용프로그램에서 미터기 버튼정보 요청\r\n"), 1u);

  Copy("AccountManager", 8001, "\x10");
  std::vector<std::string> positions = CopiesOf(Record("AccountManager"), 8004);
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(Field(positions[0], "code"), "8004");
  EXPECT_EQ(Field(positions[0], "size"), "8");
  EXPECT_EQ(CountOf(LogText(), "카드 응용프로그램에서 GPS Data 요청\r\n"), 1u);

  Copy("AccountManager", 8001, "\x2a");
  EXPECT_EQ(CountOf(LogText(), "### 카드 응용프로그램에서 요청[2a] ###\r\n"), 1u);
  const std::string before = LogText();
  Copy("AccountManager", 8001, "");
  EXPECT_EQ(CountOf(LogText(), "카드 응용프로그램"), CountOf(before, "카드 응용프로그램")) << "empty request";
}

TEST_F(CopyDataTest, PrinterDataGoesOnToTheMeterAndTheRestIsLogged) {
  StartSiblings();
  StartSibling("AccountManager");
  OpenDialog();
  Copy("AccountManager", 8002, std::string("\x1b@receipt\x00\xff", 11));
  std::vector<std::string> prints = CopiesOf(Record("VelkMeter"), 8002);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(Field(prints[0], "code"), "8002");
  EXPECT_EQ(Field(prints[0], "hex"), "1b407265636569707400ff");
  EXPECT_EQ(Field(prints[0], "size"), "11");

  Copy("AccountManager", 8004, "abc");
  Copy("VelkMeter", 8006, "");
  Copy("VelkMeter", 7777, "ignored");
  EXPECT_EQ(CountOf(LogText(), "<I> COPYDATA_DRIVERID[3]\r\n"), 1u);
  EXPECT_EQ(CountOf(LogText(), "<I> COPYDATA_LIGHT[0]\r\n"), 1u);
}

TEST_F(CopyDataTest, MeterStateOfAnUnknownRideSendsNothing) {
  StartSiblings();
  OpenDialog();
  const size_t echoes = LinesOf(Record("VelkMeter"), 3039, 12).size();
  const int ride = g_CallData.GetRideState();
  const size_t logged = CountOf(LogText(), "COPYDATA_METERDATA[17][1]\r\n");
  Copy("VelkMeter", 8005, Bytes(17, {{0, "\x01\x03"}, {14, "\x65\x43\x21"}}));
  EXPECT_EQ(LinesOf(Record("VelkMeter"), 3039, 12).size(), echoes);
  EXPECT_EQ(g_CallData.GetRideState(), ride);
  EXPECT_EQ(CountOf(LogText(), "COPYDATA_METERDATA[17][1]\r\n"), logged + 1);

  Copy("VelkMeter", 8005, Bytes(17, {{0, "\x01\x02"}}));
  std::vector<std::string> after = LinesOf(Record("VelkMeter"), 3039, 12);
  ASSERT_EQ(after.size(), echoes + 1);
  EXPECT_EQ(Field(after.back(), "lparam"), "1") << "occupied";
  EXPECT_EQ(Field(after.back(), "how"), "send");
  EXPECT_EQ(g_CallData.GetRideState(), 1);

  Copy("VelkMeter", 8005, "\x01");
  EXPECT_EQ(CountOf(LogText(), "COPYDATA_METERDATA[1]"), 0u) << "one byte is too short";
}

// Without a meter running, the car number's digits come from the first kind-1 record.
TEST_F(CopyDataTest, MeterStateStoresTheCarDigitsOnce) {
  StartSibling("VelkModem");
  OpenDialog();
  Copy("VelkModem", 8005, Bytes(16, {{0, "\x01\x03"}}));
  EXPECT_STREQ(g_CallData.GetCarNumberDigits(), "") << "16 bytes hold no digits";
  Copy("VelkModem", 8005, Bytes(17, {{0, "\x01\x03"}, {14, "\x20\x26\xa5"}}));
  EXPECT_STREQ(g_CallData.GetCarNumberDigits(), "2026a5");
  Copy("VelkModem", 8005, Bytes(17, {{0, "\x01\x03"}, {14, "\x11\x11\x11"}}));
  EXPECT_STREQ(g_CallData.GetCarNumberDigits(), "2026a5");
}

TEST_F(CopyDataTest, TachographKindsMoveTheFiles) {
  StartSiblings();
  OpenDialog();
  Copy("VelkModem", 8005, Bytes(17, {{0, "\x01\x03"}, {14, "\x12\x34\x56"}}));
  WriteHostFile("\\Taco.dat", "tacho records");
  MakeHostDir("\\SDMMC\\Tacho");
  MakeHostDir("\\ResidentFlash\\Tacho");
  SYSTEMTIME st;
  GetLocalTime(&st);  // the manual clock stands still
  char name[64];
  snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d-123456-%02d%02d.tco", st.wYear, st.wMonth, st.wDay, st.wHour,
           st.wMinute, st.wSecond, st.wMinute, st.wSecond);
  Copy("VelkMeter", 8005, std::string("\x06\x00", 2));
  const std::string saved = std::string("\\ResidentFlash\\TachoSave\\") + name;
  EXPECT_EQ(ReadHostFile(saved), "tacho records");
  EXPECT_FALSE(HostExists("\\Taco.dat"));
  EXPECT_EQ(LinesOf(Record("VelkMeter"), 3039, 5).size(), 1u) << "UM_METER_CMD 5";
  EXPECT_EQ(CountOf(LogText(), "타코전송 확인\r\n"), 1u);

  Copy("VelkMeter", 8005, std::string("\x08\x00", 2));
  EXPECT_EQ(ReadHostFile(std::string("\\SDMMC\\Tacho\\") + name), "tacho records");
  EXPECT_EQ(ReadHostFile(std::string("\\ResidentFlash\\Tacho\\") + name), "tacho records");
  EXPECT_FALSE(HostExists(saved));
  EXPECT_EQ(CountOf(LogText(), "타코클리어 확인\r\n"), 1u);

  Copy("VelkMeter", 8005, std::string("\x09\x00\x10\x27\x00\x00", 6));
  Copy("VelkMeter", 8005, std::string("\x09\x00\x10\x27\x00", 5));
  EXPECT_EQ(CountOf(LogText(), "타코잔량[10000]\r\n"), 1u);
  EXPECT_EQ(CountOf(LogText(), "타코잔량["), 1u) << "five bytes hold no count";
}

TEST_F(CopyDataTest, ThePhoneNumberReachesEveryHolderOnce) {
  StartSiblings();
  OpenDialog();
  EXPECT_STREQ(g_CallData.GetModemPhoneNum(), "01012345678");
  EXPECT_STREQ(g_DTGSession.GetPhoneNumber(), "01012345678");
  EXPECT_STREQ(g_VoiceData.GetPhoneNumber(), "01012345678");
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\velkaris.cfg"), "szPhoneNum\t01012345678\n");
  Copy("VelkModem", 9000, "01099998888");
  EXPECT_STREQ(g_CallData.GetModemPhoneNum(), "01012345678");
  EXPECT_STREQ(g_VoiceData.GetPhoneNumber(), "01012345678");
}

TEST_F(CopyDataTest, ThePhoneNumberCopiedLaterIsTakenWhenNoneCameBefore) {
  StartSibling("Launcher");
  OpenDialog();
  Copy("Launcher", 9000, "");
  EXPECT_STREQ(g_CallData.GetModemPhoneNum(), "");
  Copy("Launcher", 9000, "01055556666");
  EXPECT_STREQ(g_CallData.GetModemPhoneNum(), "01055556666");
  EXPECT_STREQ(g_DTGSession.GetPhoneNumber(), "01055556666");
  EXPECT_STREQ(g_VoiceData.GetPhoneNumber(), "01055556666");
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\velkaris.cfg"), "szPhoneNum\t01055556666\n");
}

TEST_F(CopyDataTest, IdentityTextsTimeAndVoucherData) {
  StartSibling("Launcher");
  OpenDialog();
  Copy("Launcher", 9005, "VM9.9.9");
  EXPECT_STREQ(g_CallData.GetModemVersion(), "VM9.9.9");
  Copy("Launcher", 9007, "CE7-2.2.56");
  EXPECT_STREQ(g_CallData.GetTerminalVersion(), "CE7-2.2.56");
  Copy("Launcher", 9046, "서울12가3456");
  EXPECT_STREQ(g_CallData.GetCarNumber(), "서울12가3456");
  Copy("Launcher", 9003, "SKT\tLTE");
  EXPECT_EQ(dlg_->m_strNetworkInfo, CString(u"SKT\tLTE"));
  Copy("Launcher", 9006, "배차 메시지");
  EXPECT_EQ(CountOf(LogText(), "<I> 배차 메시지\r\n"), 1u);

  Copy("Launcher", 9047, "20260302103000");
  EXPECT_EQ(CountOf(LogText(), "### 모뎀 시간[20260302103000] ###\r\n"), 1u);
  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear * 10000 + st.wMonth * 100 + st.wDay, 20260302);
  EXPECT_EQ(st.wHour * 100 + st.wMinute, 1030);

  Copy("Launcher", 9048, "ABCDE");
  const BYTE* image = g_CallData.GetVoucherRecord().GetImage();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image + 381), 5), "ABCDE");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image + 386), 112), std::string(112, '\0')) << "zero-filled";
  EXPECT_EQ(image[572], 1) << "meter data flag";
  const std::string full(120, 'v');
  Copy("Launcher", 9048, full);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image + 381), 117), std::string(117, 'v'));
  EXPECT_EQ(image[498], 0) << "nothing beyond the 117 bytes";
}

TEST_F(CopyDataTest, EmptyPayloadsOfEveryCodeChangeNothing) {
  StartSibling("Launcher");
  OpenDialog();
  const size_t boxes = platform::test::MessageBoxes().size();
  for (unsigned code : {3051u, 3052u, 3053u, 3054u, 3055u, 8001u, 8002u, 8004u, 8005u, 8006u, 9000u, 9001u, 9003u,
                        9005u, 9007u, 9008u, 9045u, 9046u, 9047u, 9048u, 70002u, 1u, 99999u}) {
    SCOPED_TRACE(code);
    Copy("Launcher", code, "");
  }
  EXPECT_STREQ(g_CallData.GetModemPhoneNum(), "");
  EXPECT_STREQ(g_CallData.GetModemVersion(), "");
  EXPECT_STREQ(g_CallData.GetTerminalVersion(), "");
  EXPECT_STREQ(g_CallData.GetCarNumber(), "");
  EXPECT_TRUE(dlg_->m_strNetworkInfo.IsEmpty());
  EXPECT_EQ(g_CallData.GetVoucherRecord().GetImage()[572], 0) << "no voucher data";
  EXPECT_FALSE(HostExists(kPayDir));
  EXPECT_EQ(platform::test::MessageBoxes().size(), boxes);
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg));
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pAroundCallDlg));
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pVoiceRecognizeDlg));
}

TEST_F(CopyDataTest, TheVolumeIsMutedAtZero) {
  StartSibling("Launcher");
  OpenDialog();
  EXPECT_EQ(CVelkarisDlg::IsVolumeMuted(), 0) << "no key";
  HKEY h = NULL;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, NULL, 0, 0, NULL, &h, NULL), ERROR_SUCCESS);
  DWORD zero = 0;
  ASSERT_EQ(RegSetValueExW(h, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4), ERROR_SUCCESS);
  EXPECT_EQ(CVelkarisDlg::IsVolumeMuted(), 1);
  DWORD loud = 0x40000000;
  ASSERT_EQ(RegSetValueExW(h, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&loud), 4), ERROR_SUCCESS);
  RegCloseKey(h);
  EXPECT_EQ(CVelkarisDlg::IsVolumeMuted(), 0);
}

}  // namespace

// ---- the screens the data opens ----

namespace {

using velk::test::WindowSpy;

TEST_F(CopyDataTest, AShownMessageOpensTheCallMessageBox) {
  StartSibling("Launcher");
  OpenDialog();
  Copy("Launcher", 9006, "배차 메시지");
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg));
  EXPECT_EQ(dlg_->m_pCallMsgDlg->GetShownText(), CString(u"배차 메시지"));
  EXPECT_EQ(CountOf(LogText(), "<I> 배차 메시지\r\n"), 1u);
}

TEST_F(CopyDataTest, AVoiceRequestOpensTheSearchOnlyWhenItCanRun) {
  StartSibling("Launcher");
  OpenDialog();
  struct SCase {
    const char* name;
    std::string payload;
    int login;
    DWORD volume;  // 0x40000000 loud
    const char16_t* message;  // NULL no box
    bool search;
  } cases[] = {
      {"two bytes", "\x03\x03", 1, 0x40000000, NULL, false},
      {"another value", "\x04", 1, 0x40000000, NULL, false},
      {"empty", "", 1, 0x40000000, NULL, false},
      {"not logged in", "\x03", 0, 0x40000000, u"콜서비스 초기화 중입니다.", false},
      {"muted", "\x05", 1, 0, u"음소거 해제 후 사용해 주세요.", false},
      {"button", "\x03", 1, 0x40000000, NULL, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (dlg_->m_pCallMsgDlg && dlg_->m_pCallMsgDlg->GetSafeHwnd()) dlg_->m_pCallMsgDlg->DestroyWindow();
    if (dlg_->m_pVoiceRecognizeDlg && dlg_->m_pVoiceRecognizeDlg->GetSafeHwnd())
      dlg_->m_pVoiceRecognizeDlg->DestroyWindow();
    Settle();
    g_CallData.SetCallLogin(c.login);
    HKEY h = NULL;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, NULL, 0, 0, NULL, &h, NULL), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.volume), 4), ERROR_SUCCESS);
    RegCloseKey(h);
    Copy("Launcher", 70002, c.payload);
    ASSERT_EQ(CVelkarisDlg::IsOpen(dlg_->m_pCallMsgDlg), c.message != NULL);
    if (c.message) {
      EXPECT_EQ(dlg_->m_pCallMsgDlg->GetShownText(), CString(c.message));
    }
    ASSERT_EQ(CVelkarisDlg::IsOpen(dlg_->m_pVoiceRecognizeDlg), c.search);
    if (c.search) {
      EXPECT_EQ(dlg_->m_pVoiceRecognizeDlg->GetMode(), 2);
    }
  }
}

TEST_F(CopyDataTest, TheNearbyCallBannerTakesItsSecondsFromTheText) {
  StartSibling("Launcher");
  OpenDialog();
  Copy("Launcher", 9008, "\x0b\x0b" "1");
  EXPECT_FALSE(CVelkarisDlg::IsOpen(dlg_->m_pAroundCallDlg)) << "three bytes with the prefix";
  EXPECT_EQ(CountOf(LogText(), "주변콜 길이 오류[3]"), 1u);
  Copy("Launcher", 9008, "\x0b\x0b" "15근처 콜 3건");
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pAroundCallDlg));
  EXPECT_EQ(dlg_->m_pAroundCallDlg->GetSeconds(), 15);
  Copy("Launcher", 9008, "07x");
  EXPECT_EQ(dlg_->m_pAroundCallDlg->GetSeconds(), 7) << "without the prefix the first two characters";
  Copy("Launcher", 9008, "\x0b\x0b" "09");
  EXPECT_EQ(dlg_->m_pAroundCallDlg->GetSeconds(), 9) << "four bytes are enough";

  // Not while a call is dispatched or being dispatched.
  g_CallData.SetDispatching(1);
  Copy("Launcher", 9008, "30busy");
  EXPECT_EQ(dlg_->m_pAroundCallDlg->GetSeconds(), 9);
  g_CallData.SetDispatching(0);
  for (int state : {1, 3}) {
    g_CallData.GetCallRecord().SetState(state);
    Copy("Launcher", 9008, "30busy");
    EXPECT_EQ(dlg_->m_pAroundCallDlg->GetSeconds(), 9) << state;
  }
  g_CallData.GetCallRecord().SetState(2);
  Copy("Launcher", 9008, "30idle");
  EXPECT_EQ(dlg_->m_pAroundCallDlg->GetSeconds(), 30);
}

TEST_F(CopyDataTest, NetworkInfoRefreshesAnOpenBusinessScreen) {
  StartSibling("Launcher");
  OpenDialog();
  dlg_->RunCallBusinessDlg(1);
  Settle();
  ASSERT_TRUE(CVelkarisDlg::IsOpen(dlg_->m_pCallBusinessDlg));
  WindowSpy spy(dlg_->m_pCallBusinessDlg->GetSafeHwnd());
  Copy("Launcher", 9003, "KT\t5G");
  EXPECT_EQ(dlg_->m_strNetworkInfo, CString(u"KT\t5G"));
  EXPECT_EQ(spy.Of(UM_REFRESH).size(), 1u);
}

}  // namespace
