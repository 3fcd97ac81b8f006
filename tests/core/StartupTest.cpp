// Start-up as InitInstance runs it: one instance, the marker files, the staged-update hand-off
// and the sibling programs (their launches recorded, not run), then the main dialog until a
// WM_DESTROY from outside ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "CVelkarisApp.h"
#include "CLogWriter.h"
#include "MainDialogSupport.h"

namespace {

using velk::test::MainDialogTest;

const std::u16string kModemExe = u"\\ResidentFlash\\Velkaris\\VelkModem.exe";
const std::u16string kMeterExe = u"\\ResidentFlash\\Velkaris\\VelkMeter.exe";
const std::u16string kCheckerExe = u"\\ResidentFlash\\Velkaris\\VelkChecker.exe";

std::vector<std::u16string> Launched() {
  std::vector<std::u16string> out;
  for (const platform::test::ProcessLaunch& l : platform::test::TakeProcessLaunches()) {
    EXPECT_FALSE(l.commandLine.has_value()) << "no command line";
    out.push_back(l.application);
  }
  return out;
}

// Ends the main dialog from outside once its window is up, as a sibling's KILL does.
DWORD WINAPI CloseMainWindow(LPVOID) {
  for (int i = 0; i < 1000; i++) {
    if (HWND h = FindWindowW(NULL, u"Velkaris")) {
      PostMessageW(h, WM_DESTROY, 0, 0);
      return 1;
    }
    Sleep(10);
  }
  return 0;
}

// Answers the message box with OK once it is open, as the driver's touch would.
DWORD WINAPI AnswerOk(LPVOID) {
  for (int i = 0; i < 1000; i++) {
    if (platform::test::AnswerMessageBox(IDOK)) return 1;
    Sleep(10);
  }
  return 0;
}

class StartupTest : public MainDialogTest {
 protected:
  bool ManualClock() const override { return false; }

  void SetUp() override {
    MainDialogTest::SetUp();
    platform::test::RecordProcessLaunches(true);
    platform::test::TakeProcessLaunches();
    // An earlier start of this process may leave its WM_QUIT, which would end the next modal loop.
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
    }
  }
  void TearDown() override {
    theApp.CloseInstanceMutex();
    MainDialogTest::TearDown();
  }
};

TEST_F(StartupTest, SecondInstanceOnlyRaisesTheFirst) {
  HANDLE hFirst = CreateMutexW(NULL, TRUE, u"Velkaris");
  ASSERT_NE(hFirst, nullptr);
  HWND hRunning = CreateWindowExW(0, u"STATIC", u"Velkaris", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  HWND hOther = CreateWindowExW(0, u"STATIC", u"other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  SetForegroundWindow(hOther);
  WriteHostFile("\\SDMMC\\nocall", "");
  WriteHostFile("\\ResidentFlash\\Velkaris\\VelkDTG.exe", "old");

  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_EQ(GetForegroundWindow(), hRunning);
  EXPECT_TRUE(HostExists("\\ResidentFlash\\Velkaris\\VelkDTG.exe")) << "nothing else happens";
  EXPECT_TRUE(Launched().empty());
  EXPECT_EQ(CountOf(LogText(), "nocall"), 0u);
  DestroyWindow(hRunning);
  DestroyWindow(hOther);
  CloseHandle(hFirst);
}

TEST_F(StartupTest, NoCallMarkerStopsTheStartAfterTheCleanUp) {
  WriteHostFile("\\SDMMC\\nocall", "");
  WriteHostFile("\\ResidentFlash\\Velkaris\\VelkDTG.exe", "old");
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_FALSE(HostExists("\\ResidentFlash\\Velkaris\\VelkDTG.exe"));
  EXPECT_EQ(CountOf(LogText(), "<I> [nocall] 콜동작안함 \r\n"), 1u);
  EXPECT_TRUE(Launched().empty());
  EXPECT_EQ(FindWindowW(NULL, u"Velkaris"), nullptr);
}

// VelkChecker installs the staged files and starts the program again: nothing else is started.
TEST_F(StartupTest, StagedUpdateIsHandedToVelkCheckerBeforeAnythingElseStarts) {
  WriteHostFile("\\SDMMC\\AirUpdate\\VelkChecker.exe", "new checker");
  WriteHostFile("\\SDMMC\\AirUpdate\\Velkaris.exe", "new program");
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_EQ(Launched(), std::vector<std::u16string>{kCheckerExe});
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\VelkChecker.exe"), "new checker");
  EXPECT_FALSE(HostExists("\\SDMMC\\AirUpdate\\VelkChecker.exe"));
  EXPECT_TRUE(HostExists("\\SDMMC\\AirUpdate\\Velkaris.exe"));
  EXPECT_EQ(FindWindowW(NULL, u"Velkaris"), nullptr);
}

// RetailMsg switches the log's copy to the debugger on, and the Korean font is registered, both
// before the hand-off, so even a start that only hands over has them.
TEST_F(StartupTest, RetailMarkerAndFontAreTakenBeforeTheHandOff) {
  std::ifstream font("/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf", std::ios::binary);
  ASSERT_TRUE(font) << "Debian's fonts-nanum";
  WriteHostFile("\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf",
                std::string(std::istreambuf_iterator<char>(font), {}));
  for (int bRetail : {1, 0}) {
    SCOPED_TRACE(bRetail ? "RetailMsg" : "no RetailMsg");
    std::filesystem::remove(HostPath("\\ResidentFlash\\Velkaris\\RetailMsg"));
    if (bRetail) WriteHostFile("\\ResidentFlash\\Velkaris\\RetailMsg", "");
    WriteHostFile("\\SDMMC\\AirUpdate\\Velkaris.exe", "staged");
    EXPECT_FALSE(theApp.InitInstance());
    theApp.CloseInstanceMutex();
    EXPECT_EQ(Launched(), std::vector<std::u16string>{kCheckerExe}) << "the hand-off";

    platform::test::CaptureDebugOutput(true);
    WriteLog("%s retail check\r\n", "<I>");
    std::vector<std::u16string> chunks = platform::test::TakeDebugOutput();
    platform::test::CaptureDebugOutput(false);
    EXPECT_EQ(chunks.size(), bRetail ? 1u : 0u);
    if (!chunks.empty()) {
      EXPECT_NE(chunks[0].find(u"<I> retail check\r\n"), std::u16string::npos);
    }

    // Removing succeeds only for a registered file.
    EXPECT_TRUE(RemoveFontResourceW(u"\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf"));
  }
}

// Without sockets the start ends at string 103's box, answered OK; no sibling is started.
TEST_F(StartupTest, SocketStartFailureShowsMessageBox103AndStartsNothing) {
  platform::test::FailSocketInit(true);
  const size_t nBefore = platform::test::MessageBoxes().size();  // the process's earlier boxes
  HANDLE hAnswer = CreateThread(NULL, 0, AnswerOk, NULL, 0, NULL);
  EXPECT_FALSE(theApp.InitInstance());
  WaitForSingleObject(hAnswer, 5000);
  CloseHandle(hAnswer);
  platform::test::FailSocketInit(false);
  std::vector<platform::test::MessageBoxRecord> boxes = platform::test::MessageBoxes();
  ASSERT_EQ(boxes.size(), nBefore + 1);
  EXPECT_EQ(boxes.back().text, u"Windows 소켓을 초기화하지 못했습니다.");
  EXPECT_EQ(boxes.back().type, 0u) << "MB_OK";
  EXPECT_EQ(boxes.back().answer, 1) << "IDOK";
  EXPECT_TRUE(Launched().empty());
  EXPECT_EQ(FindWindowW(NULL, u"Velkaris"), nullptr);
}

// A staged VelkChecker that cannot be copied (a folder stands in its place) leaves the staged
// files on the card and the start goes on as without them.
TEST_F(StartupTest, FailedCopyOfTheStagedCheckerSkipsTheHandOff) {
  WriteHostFile("\\SDMMC\\AirUpdate\\VelkChecker.exe", "new checker");
  WriteHostFile("\\SDMMC\\AirUpdate\\Velkaris.exe", "new program");
  MakeHostDir("\\ResidentFlash\\Velkaris\\VelkChecker.exe");
  HANDLE hCloser = CreateThread(NULL, 0, CloseMainWindow, NULL, 0, NULL);
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_EQ(WaitForSingleObject(hCloser, 5000), WAIT_OBJECT_0);
  CloseHandle(hCloser);
  EXPECT_EQ(Launched(), (std::vector<std::u16string>{kModemExe, kMeterExe, kCheckerExe}));
  EXPECT_EQ(ReadHostFile("\\SDMMC\\AirUpdate\\VelkChecker.exe"), "new checker");
  EXPECT_EQ(ReadHostFile("\\SDMMC\\AirUpdate\\Velkaris.exe"), "new program");
  EXPECT_EQ(CountOf(LogText(), "Velkaris Start"), 1u);
}

struct FullStartCase {
  const char* name;
  std::vector<std::string> running;  // siblings whose windows are up already
  std::vector<std::string> staged;   // files in \SDMMC\AirUpdate
  std::vector<std::u16string> launched;
  bool bCheckerMoved;
};

void PrintTo(const FullStartCase& c, std::ostream* os) { *os << c.name; }

class FullStartTest : public StartupTest, public ::testing::WithParamInterface<FullStartCase> {};

TEST_P(FullStartTest, SiblingsStartOnceEachThenTheMainDialogRunsUntilDestroyed) {
  const FullStartCase& c = GetParam();
  for (const std::string& role : c.running) StartSibling(role);
  for (const std::string& f : c.staged) WriteHostFile("\\SDMMC\\AirUpdate\\" + f, "staged " + f);
  HANDLE hCloser = CreateThread(NULL, 0, CloseMainWindow, NULL, 0, NULL);
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_EQ(WaitForSingleObject(hCloser, 5000), WAIT_OBJECT_0);
  CloseHandle(hCloser);
  EXPECT_EQ(Launched(), c.launched);
  EXPECT_EQ(HostExists("\\SDMMC\\AirUpdate\\VelkChecker.exe"), !c.bCheckerMoved);
  EXPECT_EQ(HostExists("\\ResidentFlash\\Velkaris\\VelkChecker.exe"), c.bCheckerMoved);
  EXPECT_EQ(theApp.m_pMainWnd, nullptr);
  EXPECT_EQ(FindWindowW(NULL, u"Velkaris"), nullptr);
  std::string log = LogText();
  EXPECT_EQ(CountOf(log, "Velkaris Start"), 1u);
  EXPECT_EQ(CountOf(log, "Velkaris End"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullStartTest,
    ::testing::Values(FullStartCase{"ModemRunningOnlyCheckerStaged", {"VelkModem"}, {"VelkChecker.exe"},
                                    {kMeterExe, kCheckerExe}, true},
                      FullStartCase{"CheckerRunningWithFilesStaged", {"VelkChecker"},
                                    {"VelkChecker.exe", "Velkaris.exe"}, {kModemExe, kMeterExe}, false}),
    [](const ::testing::TestParamInfo<FullStartCase>& info) { return std::string(info.param.name); });

}  // namespace
