// The call-data object's device side: Call.ini, the version texts and MDTInfo.ini, the terminal
// clock with the log pruning it starts, and the test position shown through the main window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CallDataFixture.h"

namespace {

using velk::test::CallDataFixture;
using velk::test::Hex;

const char kCallIni[] = "\\ResidentFlash\\Velkaris\\Call.ini";

class CallDataClockTest : public CallDataFixture {
 protected:
  void TearDown() override {
    platform::test::SetCreateThreadFailure(nullptr);
    CallDataFixture::TearDown();
  }
  std::string CallIni() const { return ReadHostFile(kCallIni); }
  bool HasCallIni() const { return HostExists(kCallIni); }
  void RemoveHostFile(const std::string& devicePath) const { std::filesystem::remove(HostPath(devicePath)); }
  // Counts the threads the object tries to start, and lets none start.
  void CountThreads() {
    platform::test::SetCreateThreadFailure([this](LPTHREAD_START_ROUTINE, LPVOID) {
      ++threads_;
      return true;
    });
  }
  SYSTEMTIME Utc() const {
    SYSTEMTIME st;
    GetSystemTime(&st);
    return st;
  }
  SYSTEMTIME Local() const {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return st;
  }
  int threads_ = 0;
};

std::string Clock(const SYSTEMTIME& st) {
  char sz[32];
  snprintf(sz, sizeof sz, "%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  return sz;
}

// ---- Call.ini ----

const char kCallIniDefault[] =
    "[승차중배차]\n"
    "// 1 : 자동, 2 : 수동, 0 : 사용안함\n"
    "TYPE\t1\n"
    "// 1 : UI 활성화, 0 : UI 비활성화\n"
    "UI\t0\n"
    "// 승차 후 배차 활성화 시간(분)\n"
    "TIME\t3\n"
    "[외부콜]\n"
    "// 1 : 사용, 0 : 사용안함\n"
    "ENABLE\t0\n";

TEST_F(CallDataClockTest, WithoutCallIniTheDefaultsHoldAndNothingIsWritten) {
  Data().LoadCallConfig();
  EXPECT_EQ(Data().GetTakeOnCallType(), 0);
  EXPECT_EQ(Data().GetTakeOnCallUI(), 0);
  EXPECT_EQ(Data().GetTakeOnCallTime(), 3);
  EXPECT_EQ(Data().GetExternalCallEnable(), 0);
  EXPECT_EQ(Data().GetCallConfigFlags(), 0);
  EXPECT_FALSE(HasCallIni());
  const std::string log = Log();
  for (const char* line : {"<I> 승차중 배차 전환시간[3분]", "<I> 승차중 배차[사용안함]", "<I> 승차중배차 UI[비활성화]",
                           "<I> 외부콜 UI 설정[종료]"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(CallDataClockTest, ASettingThatChangesRewritesTheTenLines) {
  Data().LoadCallConfig();
  Data().SetTakeOnCallType(1);
  EXPECT_EQ(CallIni(), kCallIniDefault);
  EXPECT_EQ(Hex(CallIni().substr(0, 13)), "5b bd c2 c2 f7 c1 df b9 e8 c2 f7 5d 0a") << "CP949, LF";
  EXPECT_NE(Log().find("<I> 승차중 배차 Config 저장[자동사용][3분][UI비활성화]"), std::string::npos);

  Data().SetTakeOnCallUI(1);
  Data().SetTakeOnCallTime(10);
  Data().SetExternalCallEnable(1);
  Data().SetTakeOnCallType(2);
  EXPECT_EQ(CallIni(),
            "[승차중배차]\n// 1 : 자동, 2 : 수동, 0 : 사용안함\nTYPE\t2\n// 1 : UI 활성화, 0 : UI 비활성화\nUI\t1\n"
            "// 승차 후 배차 활성화 시간(분)\nTIME\t10\n[외부콜]\n// 1 : 사용, 0 : 사용안함\nENABLE\t1\n");
  EXPECT_EQ(Data().GetCallConfigFlags(), 3);

  Restart();
  Data().LoadCallConfig();
  EXPECT_EQ(Data().GetTakeOnCallType(), 2);
  EXPECT_EQ(Data().GetTakeOnCallUI(), 1);
  EXPECT_EQ(Data().GetTakeOnCallTime(), 10);
  EXPECT_EQ(Data().GetExternalCallEnable(), 1);
}

TEST_F(CallDataClockTest, SettersCompareBeforeTheyClamp) {
  struct Case {
    const char* name;
    void (CCallData::*set)(int);
    int (CCallData::*get)() const;
    int value;
    bool rewritten;
    int stored;
  } cases[] = {
      {"TYPE 3 differs from 0", &CCallData::SetTakeOnCallType, &CCallData::GetTakeOnCallType, 3, true, 0},
      {"TYPE -1", &CCallData::SetTakeOnCallType, &CCallData::GetTakeOnCallType, -1, true, 0},
      {"TYPE unchanged", &CCallData::SetTakeOnCallType, &CCallData::GetTakeOnCallType, 0, false, 0},
      {"TIME 0", &CCallData::SetTakeOnCallTime, &CCallData::GetTakeOnCallTime, 0, true, 3},
      {"TIME 51", &CCallData::SetTakeOnCallTime, &CCallData::GetTakeOnCallTime, 51, true, 3},
      {"TIME 50", &CCallData::SetTakeOnCallTime, &CCallData::GetTakeOnCallTime, 50, true, 50},
      {"TIME unchanged", &CCallData::SetTakeOnCallTime, &CCallData::GetTakeOnCallTime, 3, false, 3},
      {"UI 5", &CCallData::SetTakeOnCallUI, &CCallData::GetTakeOnCallUI, 5, true, 1},
      {"UI unchanged", &CCallData::SetTakeOnCallUI, &CCallData::GetTakeOnCallUI, 0, false, 0},
      {"ENABLE 1", &CCallData::SetExternalCallEnable, &CCallData::GetExternalCallEnable, 1, true, 1},
      {"ENABLE unchanged", &CCallData::SetExternalCallEnable, &CCallData::GetExternalCallEnable, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveHostFile(kCallIni);
    Restart();
    Data().LoadCallConfig();
    (Data().*c.set)(c.value);
    EXPECT_EQ(HasCallIni(), c.rewritten);
    EXPECT_EQ((Data().*c.get)(), c.stored);
  }
}

TEST_F(CallDataClockTest, CallIniIsReadBySectionsAndExactKeys) {
  struct Case {
    const char* name;
    std::string text;
    int type, ui, time, enable;
  } cases[] = {
      {"as written", kCallIniDefault, 1, 0, 3, 0},
      {"all set, CR LF", "[승차중배차]\r\nTYPE\t2\r\nUI\t1\r\nTIME\t25\r\n[외부콜]\r\nENABLE\t1\r\n", 2, 1, 25, 1},
      {"TIME 0", "[승차중배차]\nTIME\t0\n", 0, 0, 3, 0},
      {"TIME 51", "[승차중배차]\nTIME\t51\n", 0, 0, 3, 0},
      {"TIME 300", "[승차중배차]\nTIME\t300\n", 0, 0, 3, 0},
      {"TIME 1", "[승차중배차]\nTIME 1\n", 0, 0, 1, 0},
      {"TIME beyond any integer", "[승차중배차]\nTIME\t99999999999999999999999\n", 0, 0, 3, 0},
      {"TYPE 5", "[승차중배차]\nTYPE\t5\n", 0, 0, 3, 0},
      {"TYPE -2", "[승차중배차]\nTYPE\t-2\n", 0, 0, 3, 0},
      {"UI 7", "[승차중배차]\nUI\t7\n", 0, 1, 3, 0},
      {"keys before their section", "TYPE\t2\nENABLE\t1\n[승차중배차]\n[외부콜]\n", 0, 0, 3, 0},
      {"external section first", "[외부콜]\nENABLE\t1\nTIME\t9\n[승차중배차]\nTIME\t7\nENABLE\t0\n", 0, 0, 7, 0},
      {"sections stay open", "[승차중배차]\n[외부콜]\nTIME\t9\nENABLE\t1\nTYPE\t1\n", 1, 0, 9, 1},
      {"line beginning with a blank", "[승차중배차]\n TYPE\t2\n\tUI\t1\n", 0, 0, 3, 0},
      {"comments", "[승차중배차]\n#TYPE\t2\n//UI\t1\n/TIME\t8\n", 0, 0, 3, 0},
      {"keys are case-sensitive", "[승차중배차]\ntype\t2\nTime\t8\nTYPES\t2\n", 0, 0, 3, 0},
      {"key without a value", "[승차중배차]\nTIME\nTYPE\t2", 2, 0, 3, 0},
      {"an overlong line", "[승차중배차]\nTYPE\t1\n" + std::string(3000, 'x') + "\nTIME\t5\n", 1, 0, 5, 0},
      {"empty file", "", 0, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(kCallIni, c.text);
    Restart();
    Data().LoadCallConfig();
    EXPECT_EQ(Data().GetTakeOnCallType(), c.type);
    EXPECT_EQ(Data().GetTakeOnCallUI(), c.ui);
    EXPECT_EQ(Data().GetTakeOnCallTime(), c.time);
    EXPECT_EQ(Data().GetExternalCallEnable(), c.enable);
    EXPECT_EQ(CallIni(), c.text) << "reading never rewrites the file";
  }
}

// ---- versions ----

TEST_F(CallDataClockTest, CallVersionIsBuilt) {
  Data().LoadCallVersion();
  EXPECT_STREQ(Data().GetCallVersion(), "V2.2.56QWC");
  EXPECT_NE(Log().find("<I> 콜버전[V2.2.56QWC]"), std::string::npos);
}

TEST_F(CallDataClockTest, NavigationVersionComesFromTheSdCard) {
  struct Case {
    const char* name;
    const char* skNavi;  // nullptr: no file
    const char* gini;
    const char* expected;
  } cases[] = {
      {"APPVER line, lower case", "[info]\r\nappver=1.23.4\r\n", nullptr, "SK 1.23"},
      {"a later line wins", "APPVER=1.00\nAPPVER=2.00\n", "GINI", "SK 2.00"},
      {"short value", "APPVER=7\r\n", nullptr, "SK 7"},
      {"nothing behind the key", "APPVER=", nullptr, "SK "},
      {"only the first 10 lines", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\nAPPVER=9.99\n", nullptr, ""},
      {"GiniVersion.ini", nullptr, "GINI-2.0.15-extra\r\nsecond\r\n", "GINI-2.0.1"},
      {"short GiniVersion.ini", nullptr, "G1\r\n", "G1"},
      {"neither", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveHostFile("\\SDMMC\\SKNavi\\SKNavi.ini");
    RemoveHostFile("\\SDMMC\\GiniVersion.ini");
    if (c.skNavi) WriteHostFile("\\SDMMC\\SKNavi\\SKNavi.ini", c.skNavi);
    if (c.gini) WriteHostFile("\\SDMMC\\GiniVersion.ini", c.gini);
    Data().LoadTorvikVersion();
    EXPECT_STREQ(Data().GetTorvikVersion(), c.expected);
  }
}

TEST_F(CallDataClockTest, CardVersionTakesItsTwoSlices) {
  struct Case {
    const char* name;
    const char* file;
    std::string expected;  // all 12 characters and the NUL behind them
  } cases[] = {
      {"card and dongle", "CARD=1234\r\nDONGLE=5678\r\n", std::string("1234,5678\0\0\0\0", 13)},
      {"lower case", "card=ab12\ndongle=cd34\n", std::string("AB12,CD34\0\0\0\0", 13)},
      {"dongle only", "DONGLE=5678\n", std::string("\0\0\0\0,5678\0\0\0\0", 13)},
      {"short card value", "CARD=12\n", std::string("12\0\0,\0\0\0\0\0\0\0\0", 13)},
      {"SK layout", "SK_VER1234\nDONGLE VERSION :5678\n", std::string("1234,5678\0\0\0\0", 13)},
      {"SK layout, short lines", "SK\nDONGLE\n", std::string("\0\0\0\0,\0\0\0\0\0\0\0\0", 13)},
      {"empty file", "", std::string("\0\0\0\0,\0\0\0\0\0\0\0\0", 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("\\ResidentFlash\\Velkaris\\Card\\Card_Ver.ini", c.file);
    Data().LoadCardVersion();
    EXPECT_EQ(Hex(std::string(Data().GetCardVersion(), 13)), Hex(c.expected));
  }
  RemoveHostFile("\\ResidentFlash\\Velkaris\\Card\\Card_Ver.ini");
  Data().LoadCardVersion();
  EXPECT_STREQ(Data().GetCardVersion(), "") << "no file";
}

TEST_F(CallDataClockTest, LauncherAndPppVersionsCarryTheLogAndLockMarks) {
  struct Case {
    const char* name;
    const char* launcher;
    const char* ppp;
    bool logMsg;
    int callLock;
    const char* expectedLauncher;
    const char* expectedPpp;
  } cases[] = {
      {"plain", "[launcher]\r\nversion=1.2.3\r\n", "Ver 2.1.0\r\n", false, 0, "1.2.3", "2.1.0"},
      {"log marker and call lock", "VERSION=1.2.3\r\n", "Ver 2.1.0\n", true, 1, "1.2.3L1", "2.1.0L1"},
      {"lock 9", "VERSION=1.2.3\n", "Ver 2.1.0\n", false, 9, "1.2.39", "2.1.09"},
      {"no room for marks", "VERSION=1234567890ABC\n", "Ver 1234567890", true, 1, "1234567890", "1234567890"},
      // \x4C: the L mark.
      {"room for one mark", "VERSION=123456789\n", "Ver 123456789\n", true, 1, "123456789\x4C", "123456789\x4C"},
      {"key without a value", "VERSION\n", "Ve\n", false, 0, "", ""},
      {"PPP line too long", "VERSION=1\n", "Version=1.0.0.0.0.0\r\n", false, 0, "1", ""},
      {"PPP later line wins", "VERSION=1\n", "Ver 1.0\nVer 1.1\n", false, 0, "1", "1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("\\ResidentFlash\\Velkaris\\Launcher\\version.ini", c.launcher);
    WriteHostFile("\\ResidentFlash\\Velkaris\\VelkPPPd.ini", c.ppp);
    if (c.logMsg)
      WriteHostFile("\\ResidentFlash\\Velkaris\\LogMsg", "");
    else
      RemoveHostFile("\\ResidentFlash\\Velkaris\\LogMsg");
    Restart();
    Data().SetCallLock(c.callLock);
    Data().LoadLauncherVersion();
    Data().LoadPppVersion();
    EXPECT_STREQ(Data().GetLauncherVersion(), c.expectedLauncher);
    EXPECT_STREQ(Data().GetPppVersion(), c.expectedPpp);
  }
  // The PPP version is only read while it is empty.
  WriteHostFile("\\ResidentFlash\\Velkaris\\VelkPPPd.ini", "Ver 9.9\n");
  Data().LoadPppVersion();
  EXPECT_STREQ(Data().GetPppVersion(), "1.1");
}

TEST_F(CallDataClockTest, VersionsEndInMdtInfoForTheDevice) {
  WriteHostFile("\\ResidentFlash\\Velkaris\\Settings.ini", "TachoServerIP=10.20.30.40\nTachoServerPort=12100\n");
  WriteHostFile("\\ResidentFlash\\Velkaris\\Launcher\\version.ini", "VERSION=1.2.3\r\n");
  RemoveHostFile("\\ResidentFlash\\Velkaris\\LogMsg");
  Data().SetTerminalVersion("T1.05", 5);
  Data().LoadVersions();
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\MDTInfo.ini"),
            "[MDT]\r\nVersion=V2.2.56QWC T1.05\r\nLauncherVer=1.2.3\r\nServerPort=12100\r\nServerIP=10.20.30.40\r\n");
}

TEST_F(CallDataClockTest, AFullDiskLeavesCallIniAndMdtInfoWhole) {
  WriteHostFile(kCallIni, kCallIniDefault);
  WriteHostFile("\\ResidentFlash\\Velkaris\\MDTInfo.ini", "[MDT]\r\n");
  Data().LoadCallConfig();
  platform::test::FailWritesAfter(8);
  Data().SetTakeOnCallType(2);
  Data().WriteMDTInfo();
  platform::test::FailWritesAfter(-1);
  EXPECT_EQ(CallIni(), kCallIniDefault);
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\MDTInfo.ini"), "[MDT]\r\n");
  EXPECT_EQ(Data().GetTakeOnCallType(), 2) << "the value holds in memory";
}

// ---- the terminal clock ----

struct TimeCase {
  const char* name;
  const char* text;
  bool valid;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class TerminalTimeTest : public CallDataClockTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TerminalTimeTest, OnlyACompleteRealTimeSetsTheClock) {
  const TimeCase& c = GetParam();
  CountThreads();
  Data().SetTerminalTime(c.text, 1);
  const std::string log = Log();
  if (c.valid) {
    EXPECT_EQ(Clock(Utc()), c.text);
    EXPECT_EQ(Data().IsTerminalTimeSet(), 1);
    EXPECT_EQ(threads_, 1) << "the log pruning starts";
    EXPECT_NE(log.find("[SystemTime]"), std::string::npos);
    EXPECT_NE(log.find("[GPS시간][성공]"), std::string::npos);
    EXPECT_NE(log.find("ThreadDeleteLog 생성에 실패하였습니다."), std::string::npos) << "a thread that cannot start is logged";
  } else {
    EXPECT_EQ(Clock(Utc()), "20261219010000") << "the clock stays";
    EXPECT_EQ(Data().IsTerminalTimeSet(), 0);
    EXPECT_EQ(threads_, 0) << "no log pruning";
    EXPECT_NE(log.find("<E> CCallData::SetTerminalTime 시간값 이상함["), std::string::npos);
  }
}

const TimeCase kTimeCases[] = {
    {"Valid", "20261219123456", true},
    {"LeapDay", "20240229000000", true},
    {"LastSecondOfTheYear", "20261231235959", true},
    {"FirstYear", "20100101000000", true},
    {"Year2009", "20091231235959", false},
    {"Month13", "20261319120000", false},
    {"Month0", "20260019120000", false},
    {"Day0", "20261200120000", false},
    {"Day32", "20261232120000", false},
    {"Feb30", "20260230120000", false},
    {"Feb29InACommonYear", "20250229120000", false},
    {"Feb29In2100", "21000229120000", false},
    {"Apr31", "20260431120000", false},
    {"Hour24", "20261219240000", false},
    {"Hour25", "20261219250000", false},
    {"Minute60", "20261219126000", false},
    {"Second60", "20261219125960", false},
    {"ThirteenDigits", "2026121912345", false},
    {"FifteenDigits", "202612191234567", false},
    {"Empty", "", false},
    {"Separators", "2026-12-19 12:3", false},
    {"LetterAtTheEnd", "2026121912345x", false},
    {"LeadingBlank", " 20261219123456", false},
    {"SignInside", "2026+219123456", false},
};
INSTANTIATE_TEST_SUITE_P(Texts, TerminalTimeTest, ::testing::ValuesIn(kTimeCases),
                         [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

TEST_F(CallDataClockTest, AfterTheGpsTimeNothingSetsTheClockAgain) {
  CountThreads();
  Data().SetTerminalTime("20261219123456", 1);
  ASSERT_EQ(Clock(Utc()), "20261219123456");
  Data().SetTerminalTime("20261219130000", 0);
  Data().SetServerTime("20261219230000", 14);
  Data().SetTerminalTime(nullptr, 0);
  Data().SetTerminalTime("20261219140000", 1);
  EXPECT_EQ(Clock(Utc()), "20261219123456");
  EXPECT_EQ(threads_, 1);
  EXPECT_EQ(Log().find("모뎀시간"), std::string::npos);
  EXPECT_EQ(Log().find("서버시간"), std::string::npos);
}

TEST_F(CallDataClockTest, ServerTimeSetsTheLocalClockOnceAndTheGpsStillWins) {
  CountThreads();
  Data().SetServerTime("20261219113000", 14);
  Data().SetTerminalTime(nullptr, 0);
  EXPECT_EQ(Clock(Local()), "20261219113000");
  EXPECT_EQ(Data().IsTerminalTimeSet(), 1);
  EXPECT_NE(Log().find("[LocalTime] 2026/12/19  11:30:00 [서버시간][성공]"), std::string::npos);

  Data().SetServerTime("20261219120000", 14);
  Data().SetTerminalTime(nullptr, 0);
  EXPECT_EQ(Clock(Local()), "20261219113000") << "one server setting per run";

  Data().SetTerminalTime("20261219040000", 0);
  EXPECT_EQ(Clock(Utc()), "20261219040000");
  EXPECT_EQ(Clock(Local()), "20261219130000");
  EXPECT_NE(Log().find("[SystemTime] 2026/12/19  04:00:00 [모뎀시간][성공]"), std::string::npos);
  EXPECT_EQ(threads_, 1) << "the pruning starts once per run";
}

TEST_F(CallDataClockTest, AnUnsetOrBrokenServerTimeChangesNothing) {
  CountThreads();
  for (const char* text : {"", "2026121911300", "20261219113060"}) {
    SCOPED_TRACE(text);
    Data().SetServerTime(text, static_cast<int>(strlen(text)));
    Data().SetTerminalTime(nullptr, 0);
    EXPECT_EQ(Clock(Local()), "20261219100000");
    EXPECT_EQ(Data().IsTerminalTimeSet(), 0);
  }
  EXPECT_EQ(threads_, 0);
}

TEST_F(CallDataClockTest, TheFirstSettingPrunesTheLogFoldersByTheDatesInTheirNames) {
  // Korean time stays 2026-12-19 10:00: cut-offs 2026121610 (3 days) and 2026111910 (30 days).
  struct File {
    const char* path;
    bool kept;
  } files[] = {
      {"\\SDMMC\\Log2\\2026121509.log", false},       {"\\SDMMC\\Log2\\2026121611.log", true},
      {"\\SDMMC\\Log2\\readme.txt", false},           {"\\SDMMC\\Log2\\2026122009.log", false},
      {"\\ResidentFlash\\Log\\old-2026121500.txt", false}, {"\\ResidentFlash\\Log\\new-2026121809.txt", true},
      {"\\SDMMC\\Tacho\\2026111909.dtg", false},      {"\\SDMMC\\Tacho\\2026111911.dtg", true},
  };
  for (const File& f : files) WriteHostFile(f.path, "x");
  Data().SetTerminalTime("20261219010000", 1);

  // The pruning runs on a thread of its own; the last folder's stale file goes last.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (HostExists("\\SDMMC\\Tacho\\2026111909.dtg") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (const File& f : files) EXPECT_EQ(HostExists(f.path), f.kept) << f.path;
  EXPECT_TRUE(std::filesystem::exists(HostPath("\\ResidentFlash\\Log")));
}

// ---- the test position ----

struct ShownText {
  ULONG_PTR code;
  std::string text;
};
std::vector<ShownText> g_shown;

LRESULT CALLBACK MainProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    g_shown.push_back({cds->dwData, std::string(static_cast<const char*>(cds->lpData), cds->cbData)});
    return TRUE;
  }
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

// A stand-in main window "Velkaris" that records what it is shown.
HWND MakeMainWindow() {
  static const ATOM atom = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = u"VelkarisTest";
    return RegisterClassW(&wc);
  }();
  if (atom == 0) return NULL;
  return CreateWindowExW(0, u"VelkarisTest", u"Velkaris", 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
}

TEST_F(CallDataClockTest, TestPositionIsShownThroughTheMainWindow) {
  g_shown.clear();
  Data().SetTestGps(1, 1);  // no window yet: nothing is sent
  HWND hMain = MakeMainWindow();
  ASSERT_NE(hMain, nullptr);

  Data().SetTestGps(1, 3);  // steps (1, 1): sums (1, 1)
  Data().SetTestGps(1, 1);  // steps (2, 1): sums (3, 2)
  Data().SetTestGps(1, 7);  // an unknown direction: steps stay, sums (5, 3)
  Data().SetTestGps(0, 1);  // off: everything back to 0, nothing shown
  Data().SetTestGps(2, 4);  // another mode shows the base position
  DestroyWindow(hMain);

  std::vector<std::string> expected = {
      "테스트 GPS 설정[4572614, 1352266]\r\n변화폭[1][1, 1]\r\n",
      "테스트 GPS 설정[4572619, 1352267]\r\n변화폭[1][2, 1]\r\n",
      "테스트 GPS 설정[4572623, 1352268]\r\n변화폭[1][2, 1]\r\n",
      "테스트 GPS 설정[4572613, 1352265]\r\n변화폭[2][0, -1]\r\n",
  };
  ASSERT_EQ(g_shown.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g_shown[i].code, 9006u) << i;
    EXPECT_EQ(g_shown[i].text, expected[i]) << i;
  }
}

// Every UM_TEST_GPS step widens the next: after 2,000 eastward steps the sum times the step
// (2001000 x 2000) is far beyond int, and the shown longitude stays at its end.
TEST_F(CallDataClockTest, TestPositionStepsBeyondIntAreHeldAtItsEnd) {
  g_shown.clear();
  HWND hMain = MakeMainWindow();
  ASSERT_NE(hMain, nullptr);
  for (int i = 0; i < 2000; ++i) Data().SetTestGps(1, 1);
  DestroyWindow(hMain);
  ASSERT_EQ(g_shown.size(), 2000u);
  // 1,624 steps: 4572613 + 1319500 x 1624 = 2147440613 still fits.
  EXPECT_EQ(g_shown[1623].text, "테스트 GPS 설정[2147440613, 1352265]\r\n변화폭[1][1624, 0]\r\n");
  EXPECT_EQ(g_shown[1999].text, "테스트 GPS 설정[2147483647, 1352265]\r\n변화폭[1][2000, 0]\r\n");
}

}  // namespace
