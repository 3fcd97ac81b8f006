// The air-update thread as the main window starts it (UM_AIR_UPDATE 3), against the simulated
// update server and VelkModem, on the manual clock: its four tries for the link and the clock,
// the update with and without the screen, and the finish that runs whatever happened.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CCallData.h"
#include "CDispatchServer.h"
#include "ClosedPort.h"
#include "DialogLinkSupport.h"
#include "FreshGlobals.h"
#include "LinkRequest.h"
#include "SiblingMessages.h"
#include "UpdateServer.h"
#include "UserMessages.h"

namespace {

using velk::sim::FakeSibling;
using velk::test::Field;
using velk::test::LinesOf;
using velk::test::Pump;
using velk::test::RecordOf;

struct UpdateCase;

class UpdateThreadTest : public velk::test::UpdateServerTest {
 protected:
  void SetUp() override {
    UpdateServerTest::SetUp();
    velk::test::FreshProgramGlobals();
    dlg_ = std::make_unique<velk::test::RecordingDlg>();
  }
  void TearDown() override {
    dlg_.reset();
    modem_.reset();
    if (closed_ != INVALID_SOCKET) closesocket(closed_);
    UpdateServerTest::TearDown();
  }
  // The update server at the program's update hosts (both 127.0.0.1 by default, port 80).
  bool Server(std::vector<std::string> options) {
    if (!StartServer(options)) return false;
    UsePlatformIni("endpoint.127.0.0.1.port.80 = " + port_ + "\n");
    // The dispatch server's port of this machine may hold another test's server: the server-time
    // query goes to a port of this test's own that refuses every connection.
    const uint16_t closed = velk::test::BindClosedPort(&closed_);
    if (closed == 0) return false;
    CDispatchServer::SetAddress("127.0.0.1", closed);
    return true;
  }
  SOCKET closed_ = INVALID_SOCKET;  // bound, never listening
  void Modem(long linkDelayMs) {
    modem_ = std::make_unique<FakeSibling>("VelkModem");
    modem_->config().linkDelayMs = linkDelayMs;
    ASSERT_TRUE(modem_->Start()) << modem_->Error();
  }
  // UM_AIR_UPDATE 3 to the main window, then its window served until the pass has finished.
  void RunPass() {
    dlg_->m_bUpdatePending = 1;
    ::SendMessageW(dlg_->m_hWnd, UM_AIR_UPDATE, 3, 0);
    ASSERT_NE(dlg_->m_hAirUpdateThread.load(), nullptr);
    EXPECT_EQ(dlg_->m_bUpdatePending.load(), 0);
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dlg_->m_hAirUpdateThread.load() != nullptr && std::chrono::steady_clock::now() < realEnd) {
      Pump();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    }
    ASSERT_EQ(dlg_->m_hAirUpdateThread.load(), nullptr);
    // The finish's last step reaches VelkModem.
    for (int i = 0; i < 200 && (ModemCodes().empty() || ModemCodes().back() != "4"); i++) {
      Pump();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  std::vector<std::string> ModemCodes() {
    std::vector<std::string> codes;
    for (const std::string& l : LinesOf(RecordOf(*modem_), UM_MODEM_CMD)) codes.push_back(Field(l, "wparam"));
    return codes;
  }
  std::vector<std::pair<WPARAM, LPARAM>> UpdateMessages() const {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    for (const auto& a : dlg_->arrived)
      if (a.msg == UM_AIR_UPDATE && a.wParam != 3) out.push_back({a.wParam, a.lParam});
    return out;
  }
  size_t Count(const std::string& log, const std::string& part) const {
    size_t n = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) n++;
    return n;
  }

  void RunUpdate(const UpdateCase& c);

  std::unique_ptr<FakeSibling> modem_;
  std::unique_ptr<velk::test::RecordingDlg> dlg_;
};

using Codes = std::vector<std::string>;

TEST_F(UpdateThreadTest, WithoutTheLinkFourTriesThenTheServiceIsReadyAgain) {
  ASSERT_TRUE(Server({}));
  Modem(-1);
  const DWORD start = GetTickCount();
  RunPass();
  // Each try takes the service off and waits its 30 s for the link.
  EXPECT_EQ(ModemCodes(), (Codes{"5", "5", "5", "5", "4"}));
  EXPECT_GE(GetTickCount() - start, 120000u);
  EXPECT_EQ(Count(Log(), "[에어 업데이트] Data 통신 연결 실패"), 4u);
  EXPECT_TRUE(UpdateMessages().empty());
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(dlg_->m_dwLinkRequest.load() & LINKREQ_UPDATE, 0u);
}

TEST_F(UpdateThreadTest, WithoutTheClockFourTriesTenSecondsApart) {
  ASSERT_TRUE(Server({}));
  Modem(0);
  ASSERT_EQ(g_CallData.IsTerminalTimeSet(), 0);
  const DWORD start = GetTickCount();
  RunPass();
  // No modem number yet: it is asked for at the first try, and the modem's answer (9000) gives it.
  EXPECT_EQ(ModemCodes(), (Codes{"5", "1", "5", "5", "5", "4"}));
  // Three pauses of 10 s, and each try's server-time query with its own attempts to connect.
  EXPECT_GE(GetTickCount() - start, 30000u);
  EXPECT_LT(GetTickCount() - start, 50000u);
  EXPECT_EQ(Count(Log(), "ReqServerTime Start"), 4u) << "one query a try";
  EXPECT_TRUE(UpdateMessages().empty());
  EXPECT_TRUE(Requests().empty());
}

struct UpdateCase {
  int silent;
  const char* version;  // offered by the server
  std::vector<std::pair<WPARAM, LPARAM>> messages;
  bool staged;  // the updater waits on the SD card for the next start
};

// One pass with the clock set and an update due (the SD card's marker); the server's map data is
// newer than the device's (2024-01-01).
void UpdateThreadTest::RunUpdate(const UpdateCase& c) {
  ASSERT_TRUE(Server({"--version", c.version, "--sdi-date", "20250301"}));
  Modem(0);
  g_CallData.SetModemPhoneNum("01012345678", 11);
  // After the device's settings: the clock's setting prunes the logs on a thread of its own.
  g_CallData.SetTerminalTime("20240315010000", 1);
  ASSERT_EQ(g_CallData.IsTerminalTimeSet(), 1);
  dlg_->m_bSilentUpdate = c.silent;
  WriteHostFile("\\SDMMC\\ExecuteAirUpdate", "");
  WriteHostFile("\\Torvik\\SKNavi\\Map\\SDI\\SDI_MeshInfo.db", std::string("SDI\0\x80\x00\x92\x65", 8));
  RunPass();
  EXPECT_EQ(UpdateMessages(), c.messages);
  EXPECT_EQ(ModemCodes(), (Codes{"5", "4"}));
  EXPECT_EQ(HostExists("\\SDMMC\\AirUpdate\\Updater.exe"), c.staged);
  // The new map data is in place either way.
  const std::string db = ReadHostFile("\\Torvik\\SKNavi\\Map\\SDI\\SDI_MeshInfo.db");
  EXPECT_EQ(db.substr(0, 3), "SDI");
  EXPECT_NE(db.substr(4, 4), std::string("\x80\x00\x92\x65", 4));
  EXPECT_FALSE(HostExists("\\ResidentFlash\\SDIUpdate"));
  EXPECT_EQ(dlg_->m_dwLinkRequest.load() & LINKREQ_UPDATE, 0u);
}

TEST_F(UpdateThreadTest, WithTheScreenTheUpdateTellsTheMainWindowEachStep) {
  // No newer program: the screen opens, the map data is reported, the screen closes.
  RunUpdate({0, "2.2.58", {{1, 0}, {4, 0}, {2, 2}}, false});
}

TEST_F(UpdateThreadTest, ASilentUpdateOnlyReportsTheUpdaterReady) { RunUpdate({1, "2.2.57", {{2, 1}}, true}); }

// The main window starts no second pass, and none while the car is occupied.
TEST_F(UpdateThreadTest, NoPassWhileOneRunsOrTheCarIsOccupied) {
  g_CallData.SetRideState(1);
  dlg_->m_bUpdatePending = 1;
  ::SendMessageW(dlg_->m_hWnd, UM_AIR_UPDATE, 3, 0);
  EXPECT_EQ(dlg_->m_hAirUpdateThread.load(), nullptr);
  EXPECT_EQ(dlg_->m_bUpdatePending.load(), 1) << "still pending";

  g_CallData.SetRideState(0);
  HANDLE running = reinterpret_cast<HANDLE>(1);
  dlg_->m_hAirUpdateThread = running;
  ::SendMessageW(dlg_->m_hWnd, UM_AIR_UPDATE, 3, 0);
  EXPECT_EQ(dlg_->m_hAirUpdateThread.load(), running);
  EXPECT_EQ(dlg_->m_bUpdatePending.load(), 1);
  dlg_->m_hAirUpdateThread = nullptr;
}

}  // namespace
