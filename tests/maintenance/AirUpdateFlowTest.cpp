// The update as the air-update thread runs it, on the simulated update server: the thread tells
// a stand-in main window that the update starts (the update screen opens), runs the program
// update, and reports the updater ready (the screen closes and the updater is started).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CAirUpdate.h"
#include "CUpgradeDlg.h"
#include "ScreenPixels.h"
#include "UpdateServer.h"
#include "UserMessages.h"
#include "platform/platform.h"

namespace velk::test {
namespace {

const UINT kAirUpdateMessage = 3043;  // 1 update starts, 2 it ended (lParam 1: the updater is ready)

// What the main window does with the thread's notices, as far as the update needs it.
struct StandInMain {
  CUpgradeDlg* pScreen = nullptr;
  std::vector<std::string> events;
};
StandInMain* g_pMain = nullptr;

LRESULT CALLBACK MainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg != kAirUpdateMessage || g_pMain == nullptr) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  if (wParam == 1 && g_pMain->pScreen == nullptr) {
    g_pMain->pScreen = new CUpgradeDlg(NULL);
    g_pMain->pScreen->Create(CUpgradeDlg::IDD, NULL);
    g_pMain->events.push_back("screen opened");
  } else if (wParam == 2) {
    if (g_pMain->pScreen != nullptr && g_pMain->pScreen->m_hWnd != NULL && g_pMain->pScreen->IsWindowVisible())
      g_pMain->events.push_back("screen shown at the end");
    if (g_pMain->pScreen != nullptr) ::SendMessageW(g_pMain->pScreen->m_hWnd, UM_CLOSE, 0, 0);
    g_pMain->events.push_back("outcome " + std::to_string(lParam));
    if (lParam == 1) g_pMain->events.push_back(CAirUpdate::RunUpdater() ? "updater started" : "updater failed");
  }
  return 0;
}

struct Job {
  HWND hMain;
  int nResult = -1;
};

// The air-update thread's steps 3 to 6 for a non-silent program update.
DWORD WINAPI AirUpdateThread(LPVOID p) {
  Job* job = static_cast<Job*>(p);
  ::SendMessageW(job->hMain, kAirUpdateMessage, 1, 0);
  job->nResult = CAirUpdate::CheckUpdate("update.velkaris.sim");
  LPARAM outcome = job->nResult == 0 && CAirUpdate::CheckUpdaterFile() ? 1 : 2;
  ::SendMessageW(job->hMain, kAirUpdateMessage, 2, outcome);
  return 0;
}

class AirUpdateFlowTest : public UpdateServerTest {
 protected:
  void SetUp() override {
    UpdateServerTest::SetUp();
    const std::string img = "\\ResidentFlash\\Velkaris\\image\\";
    for (const char* name : {"update_bg.jpg", "autoupdate_img.jpg", "update_gage_01.jpg", "update_gage_02.jpg",
                             "update_gage_03.jpg"})
      WriteHostFile(img + name, SplitBmp(4, 2, RGB(0, 0, 255), RGB(0, 0, 255)));
    m_hMain = CreateStandInMainWindow(MainProc, u"FlowMain");
    g_pUIData = new CUIData();
    g_pUIData->WaitForLoader();
    g_pMain = &m_main;
  }
  void TearDown() override {
    g_pMain = nullptr;
    delete m_main.pScreen;
    DestroyWindow(m_hMain);
    delete g_pUIData;
    g_pUIData = NULL;
    platform::test::RecordProcessLaunches(false);
    UpdateServerTest::TearDown();
  }
  // Serves the main window's messages until the thread has ended (bounded in real time).
  bool RunThread(Job* job) {
    HANDLE h = CreateThread(NULL, 0, AirUpdateThread, job, 0, NULL);
    for (int polls = 0; polls < 5000; ++polls) {
      MSG m;
      while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
        if (m.hwnd == m_hMain && m.message == 3036 && m.wParam == 37)
          m_main.events.push_back("close notice");
        DispatchMessageW(&m);
      }
      if (WaitForSingleObject(h, 0) == WAIT_OBJECT_0) {
        CloseHandle(h);
        return true;
      }
      usleep(2000);
    }
    return false;
  }
  static std::string ReadFile(const std::string& hostPath) {
    std::ifstream in(hostPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  HWND m_hMain = NULL;
  StandInMain m_main;
};

TEST_F(AirUpdateFlowTest, FetchesTheUpdateBehindTheScreenResumingACutPackageAndStartsTheUpdater) {
  ASSERT_TRUE(StartServer({"--fault", "zip:cut:20000"}));
  platform::test::RecordProcessLaunches(true);
  Job job{m_hMain};
  ASSERT_TRUE(RunThread(&job));
  EXPECT_EQ(job.nResult, 0);
  EXPECT_EQ(m_main.events, (std::vector<std::string>{"screen opened", "screen shown at the end", "outcome 1",
                                                     "updater started", "close notice"}));
  std::vector<std::string> asked;
  for (const ServedRequest& r : Requests()) asked.push_back(r.path.substr(r.path.rfind('/') + 1) + " " + r.range);
  EXPECT_EQ(asked, (std::vector<std::string>{"velkaris_v2.2.57.ver bytes=0-", "velkaris_2.2.57.md5 bytes=0-",
                                             "velkaris_2.2.57.zip bytes=0-", "velkaris_2.2.57.zip bytes=20000-"}));
  std::vector<platform::test::ProcessLaunch> launches = platform::test::TakeProcessLaunches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].application, u"\\ResidentFlash\\Update\\Updater.exe");
  EXPECT_FALSE(launches[0].commandLine.has_value());

  // The unpacked stand-in, run for real once it may run (a device file has no run bit), records
  // its start.
  platform::test::RecordProcessLaunches(false);
  ASSERT_EQ(::chmod(HostPath("\\ResidentFlash\\Update\\Updater.exe").c_str(), 0755), 0);
  ASSERT_TRUE(CAirUpdate::RunUpdater());
  std::string record;
  for (int polls = 0; polls < 500 && record.empty(); ++polls) {
    usleep(10000);
    record = ReadFile(runtime_ + "/velk-updater.jsonl");
  }
  EXPECT_NE(record.find("\"program\":\"Updater.exe\",\"version\":\"2.2.57\""), std::string::npos) << record;
}

TEST_F(AirUpdateFlowTest, AFailedUpdateClosesTheScreenAndStartsNothing) {
  ASSERT_TRUE(StartServer({"--md5", "wrong"}));
  platform::test::RecordProcessLaunches(true);
  Job job{m_hMain};
  ASSERT_TRUE(RunThread(&job));
  EXPECT_EQ(job.nResult, 4);
  EXPECT_EQ(m_main.events,
            (std::vector<std::string>{"screen opened", "screen shown at the end", "outcome 2", "close notice"}));
  EXPECT_TRUE(platform::test::TakeProcessLaunches().empty());
  platform::test::RecordProcessLaunches(false);
  EXPECT_FALSE(CAirUpdate::CheckUpdaterFile());
  EXPECT_EQ(CAirUpdate::RunUpdater(), FALSE) << "nothing unpacked to start";
}

}  // namespace
}  // namespace velk::test
