// The main dialog's service threads as they run: woken by their events (or their UDP ports),
// asking VelkModem for the link, talking to the simulated dispatch server and telling the main
// window, on the manual clock. The test's thread owns the dialog's window and serves it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FreshGlobals.h"
#include "CCallData.h"
#include "CCheckCmd.h"
#include "CDispatchServer.h"
#include "DialogLinkSupport.h"
#include "LinkRequest.h"
#include "SiblingMessages.h"
#include "SimHarness.h"
#include "UdpTestSupport.h"
#include "UserMessages.h"
#include "support/DeviceTest.h"

namespace {

using velk::sim::FakeSibling;
using velk::test::Field;
using velk::test::FreeUdpPort;
using velk::test::LinesOf;
using velk::test::Pump;
using velk::test::RecordOf;
using velk::test::UdpDatagram;

// The dialog's window, recording the WM_COPYDATA it gets with their bytes as well.
class CopyRecordingDlg : public velk::test::RecordingDlg {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COPYDATA) {
      const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      copies.push_back(
          {static_cast<DWORD>(cds->dwData), std::string(static_cast<const char*>(cds->lpData), cds->cbData)});
      return 1;
    }
    return RecordingDlg::WindowProc(message, wParam, lParam);
  }
  struct Copy {
    DWORD code;
    std::string bytes;
  };
  std::vector<Copy> copies;
};

class ServiceThreadsTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    velk::test::FreshProgramGlobals();
    LogLineByLine();
    noticePort_ = FreeUdpPort();
    callInfoPort_ = FreeUdpPort();
    WriteHostFile("\\platform.ini", "endpoint.127.0.0.1.port.10002 = " + std::to_string(noticePort_) +
                                        "\nendpoint.127.0.0.1.port.10003 = " + std::to_string(callInfoPort_) + "\n");
    platform::test::SetDevice(root_, runtime_);
    velk::test::UseManualClockAtUtc(2026, 12, 19, 1, 1000000);
    server_ = std::make_unique<velk::test::SimHarness>("20261219100000", "127.0.0.1:" + std::to_string(noticePort_),
                                                       "127.0.0.1:" + std::to_string(callInfoPort_));
    ASSERT_TRUE(server_->Start()) << server_->Error();
    CDispatchServer::SetAddress("127.0.0.1", server_->Port());
    g_CallData.SetModemPhoneNum("01012345678", 11);
    g_CallData.SetRideState(0);
    dlg_ = std::make_unique<CopyRecordingDlg>();
  }
  void TearDown() override {
    StopThread();
    dlg_.reset();
    server_.reset();
    DeviceTest::TearDown();
  }

  // The thread fn on the dialog, woken by *event (a fresh auto-reset event).
  void StartThread(LPTHREAD_START_ROUTINE fn, HANDLE* event) {
    if (event) {
      *event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      event_ = *event;
    }
    thread_ = CreateThread(nullptr, 0, fn, dlg_.get(), 0, nullptr);
  }
  // The way OnDestroy ends it: the stop flag, the event and the UDP sockets.
  void StopThread() {
    if (!thread_) return;
    dlg_->m_bStop = 1;
    if (event_) SetEvent(event_);
    g_CallData.GetSmsListener().CloseUdpSocket();
    g_CallData.GetCallInfoListener().CloseUdpSocket();
    velk::test::ServeUntil({thread_});
    DWORD code = 0;
    GetExitCodeThread(thread_, &code);
    EXPECT_EQ(code, 1u);
    CloseHandle(thread_);
    thread_ = nullptr;
  }

  // Serves the window on the manual clock until pred holds (true) or deviceMs pass (true only
  // without pred); a limit in real time ends a hang.
  bool Serve(const std::function<bool()>& pred, DWORD deviceMs = 120000) {
    const DWORD start = GetTickCount();
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      Pump();
      if (pred && pred()) return true;
      if (GetTickCount() - start >= deviceMs) return !pred;
      if (std::chrono::steady_clock::now() > realEnd) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
  }
  std::string Log() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(HostPath("\\ResidentFlash\\Log"), ec))
      all += ReadHostFile("\\ResidentFlash\\Log\\" + e.path().filename().string());
    return all;
  }
  size_t Arrived(UINT msg) const {
    size_t n = 0;
    for (const auto& a : dlg_->arrived) n += a.msg == msg;
    return n;
  }

  uint16_t noticePort_ = 0, callInfoPort_ = 0;
  std::unique_ptr<velk::test::SimHarness> server_;
  std::unique_ptr<CopyRecordingDlg> dlg_;
  HANDLE thread_ = nullptr;
  HANDLE event_ = nullptr;
};

TEST_F(ServiceThreadsTest, TheWaitingAreaThreadRegistersAndTellsTheStrip) {
  struct Case {
    const char* name;
    bool modem;
    int code, registered;
    size_t requests;  // reaching the server
    int strip;        // UM_WAIT_AREA's wParam, -1 for none
  } cases[] = {
      {"registering at 102", true, 102, 0, 1, 2},
      {"an area the server does not know", true, 999, 0, 1, 4},
      {"already registered: nothing", true, 102, 1, 0, -1},
      {"without VelkModem the strip shows what is held", false, 102, 0, 0, 1},
  };
  StartThread(CVelkarisDlg::ThreadWaitArea, &dlg_->m_hWaitAreaEvent);
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSibling modem("VelkModem");
    if (c.modem) {
      ASSERT_TRUE(modem.Start()) << modem.Error();
    }
    g_CallData.SetWaitArea(c.code, c.registered, 0, "", 0);
    const size_t strips = Arrived(UM_WAIT_AREA);
    const size_t links = c.modem ? LinesOf(RecordOf(modem), UM_LINK_CONNECT).size() : 0;
    SetEvent(dlg_->m_hWaitAreaEvent);
    if (c.strip >= 0) {
      ASSERT_TRUE(Serve([&] { return Arrived(UM_WAIT_AREA) > strips; })) << Log();
      const velk::test::DlgArrival* strip = nullptr;
      for (const auto& a : dlg_->arrived)
        if (a.msg == UM_WAIT_AREA) strip = &a;
      EXPECT_EQ(strip->wParam, static_cast<WPARAM>(c.strip));
      EXPECT_EQ(strip->ismex & ISMEX_SEND, static_cast<DWORD>(ISMEX_SEND));
      EXPECT_TRUE(Serve([&] { return (dlg_->m_dwLinkRequest.load() & LINKREQ_WAITAREA) == 0; })) << "released";
    } else {
      EXPECT_TRUE(Serve(nullptr, 5000));
      EXPECT_EQ(Arrived(UM_WAIT_AREA), strips);
      EXPECT_EQ(LinesOf(RecordOf(modem), UM_LINK_CONNECT).size(), links);
    }
    seen += c.requests;
    auto records = server_->Records();
    ASSERT_EQ(records.size(), seen);
    if (c.requests) {
      EXPECT_EQ(records.back().header.waitArea, c.code);
    }
    modem.Stop();
  }
  EXPECT_NE(Log().find("[대기지역] Data 통신 연결 실패"), std::string::npos);
}

TEST_F(ServiceThreadsTest, TheDeferredPaymentThreadReportsTheTotal) {
  FakeSibling modem("VelkModem");
  ASSERT_TRUE(modem.Start()) << modem.Error();
  CCallRecord& call = g_CallData.GetCallRecord();
  call.SetCallId("2612190930150AB");
  call.SetStartName("[후]시청");
  g_CallData.SaveDeferredPaymentFile(0, 0);
  g_CallData.SaveDeferredPaymentFile(12000, 3000);
  StartThread(CVelkarisDlg::ThreadDeferredPayment, &dlg_->m_hDeferredPaymentEvent);
  SetEvent(dlg_->m_hDeferredPaymentEvent);
  ASSERT_TRUE(Serve([&] { return dlg_->Count(UM_COMMAND, UMC_DEFERRED_PAYMENT_DONE) == 1; })) << Log();
  for (const auto& a : dlg_->arrived)
    if (a.msg == UM_COMMAND && a.wParam == UMC_DEFERRED_PAYMENT_DONE) {
      EXPECT_EQ(a.lParam, 15000);
    }
  ASSERT_EQ(server_->Records().size(), 1u);
  EXPECT_EQ(server_->Records()[0].header.type, 40);
  EXPECT_TRUE(Serve([&] { return (dlg_->m_dwLinkRequest.load() & LINKREQ_DEFERRED) == 0; }));

  // Nothing left to pay: nothing reported.
  SetEvent(dlg_->m_hDeferredPaymentEvent);
  EXPECT_TRUE(Serve(nullptr, 5000));
  EXPECT_EQ(dlg_->Count(UM_COMMAND, UMC_DEFERRED_PAYMENT_DONE), 1u);
  EXPECT_EQ(server_->Records().size(), 1u);
}

TEST_F(ServiceThreadsTest, TheTachographThreadWaitsThreeMinutesAfterTheLogin) {
  FakeSibling modem("VelkModem");
  ASSERT_TRUE(modem.Start()) << modem.Error();
  g_CallData.SetCompanyId("TX0021", 6);
  WriteHostFile("\\ResidentFlash\\Tacho\\20261219093000.tco", std::string(1500, 't'));
  g_CallData.SetLoginTime();
  StartThread(CVelkarisDlg::ThreadTacho, &dlg_->m_hTachoEvent);

  platform::test::AdvanceClock(180000);
  SetEvent(dlg_->m_hTachoEvent);
  EXPECT_TRUE(Serve(nullptr, 5000));
  EXPECT_EQ(server_->Records().size(), 0u) << "within three minutes of the login";
  EXPECT_TRUE(LinesOf(RecordOf(modem), UM_LINK_CONNECT).empty());

  platform::test::AdvanceClock(1000);
  SetEvent(dlg_->m_hTachoEvent);
  ASSERT_TRUE(Serve([&] { return !HostExists("\\ResidentFlash\\Tacho\\20261219093000.tco"); })) << Log();
  auto records = server_->Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].tacho->company, "TX0021");
  EXPECT_EQ(records[1].tacho->dataLength, 500u);
  EXPECT_TRUE(Serve([&] { return (dlg_->m_dwLinkRequest.load() & LINKREQ_TACHO) == 0; }));

  // An empty folder asks for no link.
  const size_t requests = LinesOf(RecordOf(modem), UM_LINK_CONNECT).size();
  SetEvent(dlg_->m_hTachoEvent);
  EXPECT_TRUE(Serve(nullptr, 5000));
  EXPECT_EQ(LinesOf(RecordOf(modem), UM_LINK_CONNECT).size(), requests);
}

TEST_F(ServiceThreadsTest, TheLinkCheckTellsVelkModemOfABrokenLink) {
  // The six reach hosts' port 80 leads to a port nobody listens on.
  const uint16_t closed = FreeUdpPort();
  WriteHostFile("\\platform.ini",
                "endpoint.localhost = 127.0.0.1\nendpoint.localhost.port.80 = " + std::to_string(closed) +
                    "\nendpoint.127.0.0.1.port.80 = " + std::to_string(closed) + "\n");
  platform::test::SetDevice(root_, runtime_);
  CDispatchServer::SetAddress("127.0.0.1", server_->Port());
  FakeSibling modem("VelkModem");
  ASSERT_TRUE(modem.Start()) << modem.Error();
  StartThread(CVelkarisDlg::ThreadVerificationConnection, &dlg_->m_hVerificationConnectionEvent);

  SetEvent(dlg_->m_hVerificationConnectionEvent);
  EXPECT_TRUE(Serve(nullptr, 5000));
  EXPECT_EQ(Log().find("연결확인["), std::string::npos) << "no link, no check";

  dlg_->m_bLinkUp = 1;
  SetEvent(dlg_->m_hVerificationConnectionEvent);
  ASSERT_TRUE(Serve([&] { return !LinesOf(RecordOf(modem), UM_LINK_CHECK_FAILED).empty(); })) << Log();
  const auto lines = LinesOf(RecordOf(modem), UM_LINK_CHECK_FAILED);
  EXPECT_EQ(Field(lines[0], "how"), "notify");
  EXPECT_EQ(Field(lines[0], "wparam"), "0");
  EXPECT_NE(Log().find("연결확인[비정상] @@@@@@"), std::string::npos);
}

// Each relay hands the pushed text to the main window; a track-now push asks for a report even
// without a text; a foreign sender's datagram goes nowhere, and the nearby-call port takes only
// nearby calls.
TEST_F(ServiceThreadsTest, TheUdpRelaysHandPushesToTheMainWindow) {
  StartThread(CVelkarisDlg::ThreadUdpListen, nullptr);
  HANDLE callInfoThread = CreateThread(nullptr, 0, CVelkarisDlg::ThreadCallInfoUdpListen, dlg_.get(), 0, nullptr);
  auto until = [&](const std::function<bool()>& push, const std::function<bool()>& done) {
    return Serve([&] {
      if (done()) return true;
      push();
      return false;
    });
  };

  EXPECT_TRUE(until([&] { return server_->PushRawFrom("127.0.0.3", false, UdpDatagram(9000, "\x0b\x0bnot ours")); },
                    [&] { return Log().find("허용되지 않은 발신지[127.0.0.3]") != std::string::npos; }));
  EXPECT_TRUE(until([&] { return server_->PushTrackNow(); }, [&] { return dlg_->m_cTrackNow.load() == 8; }));
  EXPECT_TRUE(until([&] { return server_->PushNotice("배차 안내"); }, [&] { return !dlg_->copies.empty(); }));
  EXPECT_TRUE(until([&] { return server_->PushNearby(15, "강남역 부근"); },
                    [&] { return dlg_->copies.size() >= 2 && dlg_->copies.back().code == 9008; }));
  // Repeated pushes may bring more than one copy of each; the foreign one never comes.
  ASSERT_GE(dlg_->copies.size(), 2u);
  for (const auto& copy : dlg_->copies) {
    if (copy.code == 9001) {
      EXPECT_EQ(copy.bytes, "\x0b\x0b배차 안내");
    } else {
      EXPECT_EQ(copy.code, 9008u);
    }
    if (copy.code == 9008) {
      EXPECT_EQ(copy.bytes,
                "\x0b\x0b"
                "15강남역 부근");
    }
  }
  EXPECT_NE(Log().find("UDP Listen으로 인한 궤적전송 실행"), std::string::npos);
  EXPECT_NE(Log().find("UDP Listen Call Info 수신"), std::string::npos);

  // A notice on the nearby-call port is dropped.
  const size_t copies = dlg_->copies.size();
  auto taken = [&] {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find("종류[9000]"); at != std::string::npos; at = log.find("종류[9000]", at + 1)) n++;
    return n;
  };
  const size_t notices = taken();
  EXPECT_TRUE(until([&] { return server_->PushRawFrom("127.0.0.1", true, UdpDatagram(9000, "\x0b\x0bwrong port")); },
                    [&] { return taken() > notices; }));
  EXPECT_TRUE(Serve(nullptr, 500));
  for (size_t i = copies; i < dlg_->copies.size(); i++) EXPECT_EQ(dlg_->copies[i].code, 9001u);

  dlg_->m_bStop = 1;
  g_CallData.GetCallInfoListener().CloseUdpSocket();
  velk::test::ServeUntil({callInfoThread});
  CloseHandle(callInfoThread);
}

// The device check: the start-up notifications drained until 3 s pass without one (a device
// that only reports its removal keeps state 0), then a log upload for each "LogEvent" through the
// dispatch link.
TEST_F(ServiceThreadsTest, TheDeviceCheckTakesTheStartUpDevicesThenRunsTheLogJobs) {
  FakeSibling modem("VelkModem");
  ASSERT_TRUE(modem.Start()) << modem.Error();
  dlg_->m_pCheckCmd = new CCheckCmd();
  dlg_->m_pCheckCmd->SetPhoneNumber("01012345678");
  const DWORD start = GetTickCount();
  StartThread(CVelkarisDlg::ThreadCheckDevice, &dlg_->m_hLogEvent);
  // Whether they come before its request (as the devices attached then) or after it, within
  // the quiet time they are drained with the rest.
  ASSERT_TRUE(platform::test::WaitForOtherThreadsBlocked(5000));
  for (const char16_t* name : {u"COM5:", u"DSK2:", u"COM0:"})
    ASSERT_TRUE(platform::test::InjectDeviceNotification(name, true));
  ASSERT_TRUE(platform::test::InjectDeviceNotification(u"PIO1:", false));
  ASSERT_TRUE(Serve([&] { return dlg_->m_bDeviceCheckDone.load() == 1; })) << Log();
  EXPECT_GE(GetTickCount() - start, 3000u);

  // Attached (1) or not; the removal also reaches the main window, which marks it removed (2).
  struct {
    const char* name;
    bool attached;
  } devices[] = {{"PIO1:", false}, {"COM5:", true}, {"COM4:", false}, {"COM0:", true}, {"DSK2:", true}};
  const std::string log = Log();
  for (size_t i = 0; i < 5; i++) {
    SCOPED_TRACE(devices[i].name);
    EXPECT_STREQ(dlg_->m_DeviceTable.entry[i].szName, devices[i].name);
    EXPECT_EQ(dlg_->m_DeviceTable.entry[i].nState == 1, devices[i].attached);
    EXPECT_NE(log.find(std::string("<I> ") + devices[i].name +
                       (devices[i].attached ? " 디바이스 연결이 되었습니다." : " 디바이스 연결해제 되었습니다.")),
              std::string::npos);
  }

  // A log order for the dispatch link.
  WriteHostFile("\\ResidentFlash\\Log\\velkaris-2026121909.log", "program log of nine o'clock");
  const std::string order = "#CMD#$ULOG";
  ASSERT_EQ(dlg_->m_pCheckCmd->ParseCommand(order.c_str(), static_cast<int>(order.size()), 1), 1);
  SetEvent(dlg_->m_hLogEvent);
  ASSERT_TRUE(Serve([&] { return dlg_->m_pCheckCmd->GetMode() == 0 && !server_->Records().empty(); })) << Log();
  const auto records = server_->Records();
  EXPECT_EQ(records[0].header.type, 6);
  ASSERT_TRUE(records[0].tacho.has_value());
  EXPECT_EQ(records[0].tacho->company, "QRB_LOG000");
  EXPECT_EQ(LinesOf(RecordOf(modem), UM_MODEM_CMD, MDC_LOG_COLLECT).size(), 1u);
  EXPECT_TRUE(Serve([&] { return (dlg_->m_dwLinkRequest.load() & LINKREQ_LOG) == 0; }));
}

}  // namespace
