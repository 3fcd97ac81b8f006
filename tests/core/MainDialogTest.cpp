// The main dialog as its peers see it: the start-up messages at the simulated siblings, its timers
// on the manual clock, the terminal lock with its banner and marker, device broadcasts, the
// terminal version text and the shutdown.
#include <gtest/gtest.h>

#include <optional>

#include "CCallData.h"
#include "CCallHst.h"
#include "CSmsHst.h"
#include "CVoiceData.h"
#include "CMsgDlg.h"
#include "CWaitMsgDlg.h"
#include "MainDialogSupport.h"
#include "ServicePopups.h"
#include "VoicePlaceSource.h"
#include "ScreenHelpers.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

namespace {

using velk::test::Field;
using velk::test::LinesOf;
using velk::test::MainDialogTest;

// This process's top-level window h as the device sees it now.
std::optional<platform::TopLevelWindow> FindTop(HWND h) {
  for (const platform::TopLevelWindow& w : platform::TopLevelWindows(true))
    if (w.hwnd == h) return w;
  return std::nullopt;
}

// The worker threads' wake-up events, named.
const char16_t* const kDialogEvents[] = {u"VoiceRecognizeEvent", u"CallLoginEvent",   u"CallResultEvent",
                                         u"WaitAreaEvent",       u"TachoEvent",       u"LogEvent",
                                         u"PickupPhoneEvent",    u"VerificationConnectionEvent",
                                         u"VelkarisSoundEvent",  u"DeferredPaymentEvent"};

TEST_F(MainDialogTest, StartUpTellsTheSiblingsInOrderAndAwaitsTheStartSound) {
  WriteHostFile("\\ResidentFlash\\Velkaris\\sound\\call_25.wav", velk::test::Wav(300));
  StartSiblings();
  OpenDialog();

  std::vector<std::string> modem = Record("VelkModem");
  std::vector<std::string> cmds = LinesOf(modem, 3038);
  ASSERT_EQ(cmds.size(), 4u);
  const long kCodes[] = {5, 1, 2, 3};
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(Field(cmds[i], "wparam"), std::to_string(kCodes[i])) << i;
    EXPECT_EQ(Field(cmds[i], "lparam"), "0") << i;
    EXPECT_EQ(Field(cmds[i], "how"), "notify") << i;
  }
  std::vector<std::string> connect = LinesOf(modem, 2120);
  // The boot request first; the login thread's boot wait may ask again behind it.
  ASSERT_GE(connect.size(), 1u) << "the boot request";

  std::vector<std::string> launcher = LinesOf(Record("Launcher"), 2028);
  ASSERT_EQ(launcher.size(), 2u);
  EXPECT_EQ(Field(launcher[0], "wparam"), "11");
  EXPECT_EQ(Field(launcher[0], "lparam"), "0") << "no position yet";
  EXPECT_EQ(Field(launcher[1], "wparam"), "12");
  EXPECT_EQ(Field(launcher[1], "lparam"), "2") << "resting icon";

  // The start prompt plays out before the link is requested.
  std::vector<platform::test::PlayedSound> sounds = platform::test::TakePlayedSounds();
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds[0].path, u"\\ResidentFlash\\Velkaris\\sound\\call_25.wav");
  EXPECT_EQ(sounds[0].flags & SND_ASYNC, 0u);
  EXPECT_EQ(sounds[0].lengthMs, 300u);
  EXPECT_FALSE(sounds[0].stopTick.has_value());
  EXPECT_LE(std::stoul(Field(cmds[3], "tick")), sounds[0].startTick);
  EXPECT_GE(std::stoul(Field(connect[0], "tick")), sounds[0].startTick + 300);

  for (const char16_t* name : kDialogEvents) {
    HANDLE h = CreateEventW(NULL, FALSE, FALSE, name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << std::string(name, name + 3) << "...";
    CloseHandle(h);
  }

  // Topmost, shown, of no size, found by its title.
  EXPECT_EQ(FindWindowW(NULL, u"Velkaris"), dlg_->GetSafeHwnd());
  std::optional<platform::TopLevelWindow> w = FindTop(dlg_->GetSafeHwnd());
  ASSERT_TRUE(w.has_value());
  EXPECT_TRUE(w->topmost);
  EXPECT_TRUE(w->visible);
  EXPECT_EQ(w->rect.right - w->rect.left, 0);
  EXPECT_EQ(w->rect.bottom - w->rect.top, 0);

  std::string log = LogText();
  EXPECT_EQ(CountOf(log, "###################### Velkaris Start ######################\r\n"), 1u);
  EXPECT_EQ(CountOf(log, "콜정보 TimeOut[60 초]\r\n"), 1u);
  EXPECT_EQ(CountOf(log, "차량조회주기[300 초]\r\n"), 1u);
  EXPECT_EQ(CountOf(log, "연결확인주기[80 초]\r\n"), 1u);
}

// UTF-16LE bytes of an ASCII text, as the history files hold it.
std::string Le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// The log folder is made when missing; the SMS, call and voice histories move from the SD card
// over the program folder's (the deferred payments stay), and the three stores load.
TEST_F(MainDialogTest, StartMakesTheLogFolderMovesTheCardsHistoriesAndLoadsTheStores) {
  std::filesystem::remove_all(HostPath("\\ResidentFlash\\Log"));
  const std::string sms = Le("2026/03/02 08:00:00notice from the card\r\n");
  const std::string calls = Le("2026/03/02 08:10:00OK\tCity Hall\tGangnam\tx\r\n2026/03/02 08:40:00OK\tA\tB\t\r\n");
  const std::string voice = "voice results";
  const std::string payments = Le("2026/03/01 07:00:001500\tA\tB\t\r\n");
  WriteHostFile("\\SDMMC\\SmsHst.dat", sms);
  WriteHostFile("\\SDMMC\\CallHst.dat", calls);
  WriteHostFile("\\SDMMC\\VoiceResult.dat", voice);
  WriteHostFile("\\SDMMC\\DefferredPaymentHst.dat", "stays on the card");
  WriteHostFile("\\ResidentFlash\\Velkaris\\SmsHst.dat", Le("2026/01/01 00:00:00replaced\r\n"));
  WriteHostFile("\\ResidentFlash\\Velkaris\\DefferredPaymentHst.dat", payments);
  StartSiblings();
  OpenDialog();

  EXPECT_EQ(CountOf(LogText(), "###################### Velkaris Start ######################\r\n"), 1u)
      << "the banner went into the new log folder";
  for (const char* name : {"SmsHst.dat", "CallHst.dat", "VoiceResult.dat"})
    EXPECT_FALSE(HostExists(std::string("\\SDMMC\\") + name)) << name;
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\SmsHst.dat"), sms);
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\CallHst.dat"), calls);
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\VoiceResult.dat"), voice);
  EXPECT_EQ(ReadHostFile("\\SDMMC\\DefferredPaymentHst.dat"), "stays on the card");
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\DefferredPaymentHst.dat"), payments);

  ASSERT_EQ(g_SmsHst.GetCount(), 1);
  EXPECT_EQ(g_SmsHst.GetText(0), CString(u"notice from the card"));
  ASSERT_EQ(g_CallHst.GetCount(), 2);
  EXPECT_EQ(g_CallHst.GetStartName(0), CString(u"City Hall"));
  ASSERT_EQ(g_DefferredPaymentHst.GetCount(), 1);
  EXPECT_EQ(g_DefferredPaymentHst.GetInfo(0), CString(u"1500"));
}

// The service screens' boxes are made by the program once it runs: a real message box of the
// asked type over its screen, and a please-wait popup that takes a new text.
TEST_F(MainDialogTest, ServiceScreensGetRealBoxesOnceTheProgramRuns) {
  SetServicePopupMaker(NULL);
  StartSiblings();
  OpenDialog();
  CServicePopupMaker* maker = GetServicePopupMaker();
  ASSERT_NE(maker, nullptr);
  std::unique_ptr<CDialog> box(maker->NewMsgDlg(u"모두 지울까요?", u"", 3, dlg_.get()));
  auto* msg = dynamic_cast<CMsgDlg*>(box.get());
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->GetType(), 3);
  EXPECT_EQ(msg->GetShownText(), CString(u"모두 지울까요?"));
  ASSERT_TRUE(box->Create(138, dlg_.get()));
  EXPECT_TRUE(IsPopupOpen(box.get()));
  CDialog* wait = maker->NewWaitMsgDlg(u"잠시만 기다려 주세요", dlg_.get());
  ASSERT_NE(dynamic_cast<CWaitMsgDlg*>(wait), nullptr);
  ASSERT_TRUE(wait->Create(139, dlg_.get()));
  ClosePopup(wait);
  EXPECT_EQ(wait, nullptr);
  box->DestroyWindow();
}

// The voice search screen reads the last search's places through the program: a place list of a
// dispatch reply (count 2; text length, text, longitude and latitude big-endian) is what it sees.
TEST_F(MainDialogTest, TheVoiceSearchScreenSeesTheLastSearchsPlaces) {
  SetVoicePlaceSource(NULL);
  StartSiblings();
  OpenDialog();
  CVoicePlaceSource* places = GetVoicePlaceSource();
  ASSERT_NE(places, nullptr);
  const std::string list = std::string("A\x02") + std::string("\x02" "AB" "\x00\x45\xc0\x48" "\x00\x14\xa2\xca", 11) +
                           std::string("\x03" "XYZ" "\x00\x00\x00\x07" "\x00\x00\x00\x09", 12) + "!";
  ASSERT_EQ(g_VoiceData.SetCallPoiResult(list.data(), static_cast<unsigned>(list.size())), 1);
  ASSERT_EQ(places->GetPoiCount(), 2);
  VOICE_PLACE place{};
  places->GetPoi(&place, 0);
  EXPECT_STREQ(place.szAddress, "AB");
  EXPECT_EQ(place.nLongitude, 4571208);
  EXPECT_EQ(place.nLatitude, 1352394);
  places->GetPoi(&place, 1);
  EXPECT_STREQ(place.szAddress, "XYZ");
  EXPECT_EQ(place.nLongitude, 7);
  EXPECT_EQ(place.nLatitude, 9);
}

TEST_F(MainDialogTest, AliveBeatGoesEveryTwoMinutesToModemMeterAndChecker) {
  StartSiblings();
  OpenDialog();
  Advance(119999);
  EXPECT_TRUE(WParamsOf("VelkModem", 3049).empty()) << "early";
  Advance(1);
  Advance(120000);
  for (const char* role : {"VelkModem", "VelkMeter", "VelkChecker"}) {
    std::vector<std::string> beats = LinesOf(Record(role), 3049);
    ASSERT_EQ(beats.size(), 2u) << role;
    EXPECT_EQ(Field(beats[0], "wparam"), "1") << role;
    EXPECT_EQ(Field(beats[0], "how"), "notify") << role;
  }
  EXPECT_TRUE(WParamsOf("Launcher", 3049).empty());
}

struct BannerCase {
  const char* name;
  int nLockCode;
  bool bSecondLine;  // the card-payment line below the first
};

// The banner lines are top-aligned in their boxes (DT_VCENTER without DT_SINGLELINE): text only
// in the first 32-pixel rows of each box, plain red below.
TEST_F(MainDialogTest, ScreenLockShowsTheBannerAndKeepsTheMarkerWhileTheServiceIsStopped) {
  StartSiblings();
  OpenDialog();
  const BannerCase cases[] = {{"call and card stopped", 3, false}, {"call and Torvik stopped", 9, true}};
  HWND hDlg = dlg_->GetSafeHwnd();
  for (const BannerCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_CallData.SetCallLock(c.nLockCode);
    dlg_->UpdateScreenLock();
    dlg_->UpdateScreenLock();
    Settle();
    EXPECT_TRUE(HostExists("\\ResidentFlash\\Velkaris\\VelkLock"));
    EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\VelkLock"), "");
    std::optional<platform::TopLevelWindow> w = FindTop(hDlg);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->rect.left, 0);
    EXPECT_EQ(w->rect.top, 0);
    EXPECT_EQ(w->rect.right, 800);
    EXPECT_EQ(w->rect.bottom, 480);
    EXPECT_TRUE(w->topmost);

    dlg_->Invalidate();
    dlg_->UpdateWindow();
    platform::ComposeScreen();
    HDC hScreen = GetDC(NULL);
    auto textPixels = [&](int y0, int y1) {
      int n = 0;
      for (int y = y0; y < y1; y++)
        for (int x = 10; x < 790; x++)
          if (GetGValue(GetPixel(hScreen, x, y)) > 128) n++;
      return n;
    };
    EXPECT_EQ(GetPixel(hScreen, 11, 249), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(hScreen, 788, 151), RGB(255, 0, 0));
    EXPECT_GT(textPixels(150, 184), 100) << "first line";
    EXPECT_EQ(textPixels(186, 200), 0) << "first box below its line";
    if (c.bSecondLine)
      EXPECT_GT(textPixels(200, 234), 50) << "second line";
    else
      EXPECT_EQ(textPixels(200, 234), 0);
    EXPECT_EQ(textPixels(236, 250), 0);
    ReleaseDC(NULL, hScreen);

    g_CallData.SetCallLock(0);
    dlg_->UpdateScreenLock();
    dlg_->UpdateScreenLock();
    EXPECT_FALSE(HostExists("\\ResidentFlash\\Velkaris\\VelkLock"));
    w = FindTop(hDlg);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->rect.right - w->rect.left, 0);
  }
  std::string log = LogText();
  EXPECT_EQ(CountOf(log, "단말 화면잠금 시작\r\n"), 2u);
  EXPECT_EQ(CountOf(log, "단말 화면잠금 끝\r\n"), 2u);
  EXPECT_EQ(CountOf(log, "단말잠금 파일생성[VelkLock]\r\n"), 2u);
  EXPECT_EQ(CountOf(log, "단말잠금 파일삭제[VelkLock]\r\n"), 2u);
}

TEST_F(MainDialogTest, LockScreenComesBackAboveACoveringWindowEveryThirtySeconds) {
  StartSiblings();
  OpenDialog();
  g_CallData.SetCallLock(3);
  dlg_->UpdateScreenLock();
  HWND hCover = CreateWindowExW(WS_EX_TOPMOST, u"STATIC", u"cover", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL,
                                NULL, NULL, NULL);
  ASSERT_NE(hCover, nullptr);
  Settle();
  ASSERT_EQ(platform::TopLevelWindows(true).front().hwnd, hCover);
  // The handler's 500 ms pause needs the clock to move by itself.
  platform::test::SetClockAutoJump(true);
  Advance(29990);
  EXPECT_EQ(platform::TopLevelWindows(true).front().hwnd, hCover) << "early";
  Advance(10);
  Settle();
  const platform::TopLevelWindow top = platform::TopLevelWindows(true).front();
  EXPECT_EQ(top.hwnd, dlg_->GetSafeHwnd());
  EXPECT_EQ(top.rect.right - top.rect.left, 800);
  EXPECT_EQ(top.rect.bottom - top.rect.top, 480);
  DestroyWindow(hCover);
}

struct IconStep {
  DWORD dwAtMs;  // since the cycle started
  bool bVisibleWithOverlays;
  bool bVisibleWithoutOverlays;
};

// One cycle: hidden at 7 s for 200 ms, again 7 s later for 200 ms, then shown for good; without
// the overlays it stays hidden after the first hide.
TEST_F(MainDialogTest, CheckDrawHidesTheStatusIconTwiceForTwoHundredMilliseconds) {
  const IconStep steps[] = {{6999, true, true},    {7000, false, false},  {7199, false, false},
                            {7200, true, false},   {14199, true, false},  {14200, false, false},
                            {14399, false, false}, {14400, true, false},  {60000, true, false}};
  StartSiblings();
  OpenDialog();
  for (int bOverlays = 1; bOverlays >= 0; bOverlays--) {
    SCOPED_TRACE(bOverlays ? "overlays shown" : "overlays hidden");
    CWnd icon;
    ASSERT_TRUE(icon.CreateEx(0, u"STATIC", u"icon", WS_POPUP | WS_VISIBLE, 700, 0, 100, 60, NULL, NULL));
    dlg_->m_pIconTakeOnOffDlg = &icon;
    dlg_->m_bOverlayShown = bOverlays;
    // The GPS reader's first-fix notice starts the cycle.
    dlg_->PostMessage(3036, 34, 0);
    Settle();
    DWORD dwAt = 0;
    for (const IconStep& s : steps) {
      Advance(s.dwAtMs - dwAt);
      dwAt = s.dwAtMs;
      EXPECT_EQ(icon.IsWindowVisible() != 0, bOverlays ? s.bVisibleWithOverlays : s.bVisibleWithoutOverlays)
          << "at " << s.dwAtMs;
    }
    dlg_->m_pIconTakeOnOffDlg = NULL;
    icon.DestroyWindow();
  }
}

TEST_F(MainDialogTest, CheckDrawLeavesTheIconAloneWithAGiNiNavigation) {
  MakeHostDir("\\SDMMC\\GNX\\Bin");
  StartSiblings();
  OpenDialog();
  CWnd icon;
  ASSERT_TRUE(icon.CreateEx(0, u"STATIC", u"icon", WS_POPUP | WS_VISIBLE, 700, 0, 100, 60, NULL, NULL));
  dlg_->m_pIconTakeOnOffDlg = &icon;
  dlg_->m_bOverlayShown = 1;
  dlg_->StartCheckDraw();
  for (DWORD ms : {7000u, 200u, 7000u, 200u}) {
    Advance(ms);
    EXPECT_TRUE(icon.IsWindowVisible());
  }
  dlg_->m_pIconTakeOnOffDlg = NULL;
}

// UMC_TACHO 4 arms the notice; it goes out once, 30 s later, and only when one is pending.
TEST_F(MainDialogTest, MeterNoticeGoesThirtySecondsAfterTheTachographClear) {
  StartSiblings();
  OpenDialog();
  dlg_->m_bMeterNotice = 1;
  dlg_->SendMessage(3036, 20, 4);
  Advance(29999);
  EXPECT_EQ(LinesOf(Record("VelkMeter"), 3039, 3).size(), 0u) << "early";
  Advance(1);
  EXPECT_EQ(LinesOf(Record("VelkMeter"), 3039, 3).size(), 1u);
  EXPECT_EQ(dlg_->m_bMeterNotice.load(), 0);
  Advance(60000);
  EXPECT_EQ(LinesOf(Record("VelkMeter"), 3039, 3).size(), 1u) << "once";

  dlg_->SendMessage(3036, 20, 4);
  Advance(30000);
  EXPECT_EQ(LinesOf(Record("VelkMeter"), 3039, 3).size(), 1u) << "nothing pending";
}

// The modem's call state once, as "none": code 22 (app call) with 2, then code 9 (call active) with 2.
TEST_F(MainDialogTest, TimerSevenFifteenSendsTheModemCallStateNoneOnce) {
  StartSiblings();
  OpenDialog();
  const size_t nBefore = LinesOf(Record("VelkModem"), 3038).size();
  dlg_->SetTimer(715, 1000, NULL);
  Advance(1000);
  std::vector<std::string> cmds = LinesOf(Record("VelkModem"), 3038);
  ASSERT_EQ(cmds.size(), nBefore + 2);
  EXPECT_EQ(Field(cmds[nBefore], "wparam"), "22");
  EXPECT_EQ(Field(cmds[nBefore], "lparam"), "2");
  EXPECT_EQ(Field(cmds[nBefore + 1], "wparam"), "9");
  EXPECT_EQ(Field(cmds[nBefore + 1], "lparam"), "2");
  EXPECT_EQ(Field(cmds[nBefore + 1], "how"), "notify");
  Advance(5000);
  EXPECT_EQ(LinesOf(Record("VelkModem"), 3038).size(), nBefore + 2) << "a one-shot: the timer is killed";
}

// A closing screen's notice waits in the main window's queue: handled from its own loop, never
// inside the screen's destruction.
TEST_F(MainDialogTest, TheChildClosedNoticeIsPostedToTheMainWindow) {
  StartSiblings();
  OpenDialog();
  NotifyChildClosed();
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, dlg_->GetSafeHwnd(), 3036, 3036, PM_REMOVE)) << "queued, not called";
  EXPECT_EQ(m.wParam, 37u);
  EXPECT_EQ(m.lParam, 0);
  EXPECT_FALSE(PeekMessageW(&m, dlg_->GetSafeHwnd(), 3036, 3036, PM_REMOVE)) << "one notice";
}

struct DeviceCase {
  const char* name;
  const char16_t* device;
  bool bAttached;
  DWORD dwType;
  int nEntry;    // index in the device table, -1 for a name it does not hold
  int nState;    // the entry's state afterwards
  long lLauncherEvent;  // the 2152 wParam at the Launcher, 0 for none
};

TEST_F(MainDialogTest, DeviceBroadcastsUpdateTheTableAndTellTheLauncherOfTheSdCard) {
  const DeviceCase cases[] = {
      {"port arrives", u"COM5:", true, DBT_DEVTYP_PORT, 1, 1, 0},
      {"port removed", u"COM0:", false, DBT_DEVTYP_PORT, 3, 2, 0},
      {"SD card removed", u"DSK2:", false, DBT_DEVTYP_PORT, 4, 2, 0x8004},
      {"SD card inserted, as a volume", u"DSK2:", true, DBT_DEVTYP_VOLUME, 4, 1, 0x8000},
      {"unknown device", u"USB1:", true, DBT_DEVTYP_PORT, -1, 0, 0},
  };
  StartSiblings();
  OpenDialog();
  EXPECT_EQ(dlg_->m_DeviceTable.nCount, 5);
  const char* kNames[] = {"PIO1:", "COM5:", "COM4:", "COM0:", "DSK2:"};
  for (int i = 0; i < 5; i++) EXPECT_STREQ(dlg_->m_DeviceTable.entry[i].szName, kNames[i]);
  EXPECT_STREQ(dlg_->m_DeviceTable.entry[5].szName, "");

  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    size_t nBefore = LinesOf(Record("Launcher"), 2152).size();
    int nStates[8];
    for (int i = 0; i < 8; i++) nStates[i] = dlg_->m_DeviceTable.entry[i].nState;
    ASSERT_TRUE(platform::SendDeviceNotification(c.device, c.bAttached, c.dwType));
    Settle();
    for (int i = 0; i < 8; i++)
      EXPECT_EQ(dlg_->m_DeviceTable.entry[i].nState, i == c.nEntry ? c.nState : nStates[i]) << "entry " << i;
    std::vector<std::string> posts = LinesOf(Record("Launcher"), 2152);
    ASSERT_EQ(posts.size(), nBefore + (c.lLauncherEvent ? 1 : 0));
    if (c.lLauncherEvent) {
      EXPECT_EQ(Field(posts.back(), "wparam"), std::to_string(c.lLauncherEvent));
      EXPECT_EQ(Field(posts.back(), "lparam"), "100");
      EXPECT_EQ(Field(posts.back(), "how"), "post");
    }
  }
  std::string log = LogText();
  EXPECT_EQ(CountOf(log, "CVelkarisDlg::OnDeviceChange"), 5u);
  EXPECT_EQ(CountOf(log, "USB1: 디바이스 연결이 되었습니다.\r\n"), 1u);
  EXPECT_EQ(CountOf(log, "COM0: 디바이스 연결해제 되었습니다.\r\n"), 1u);
}

// Records from outside: another device type, a name cut off by the record's end (read within
// the record only), and a record shorter than its header (its type is not read).
TEST_F(MainDialogTest, DeviceRecordsOfOtherTypesOrCutShortChangeNothing) {
  StartSiblings();
  OpenDialog();
  std::vector<BYTE> oem = platform::MakeDeviceBroadcast(u"DSK2:", DBT_DEVTYP_PORT);
  oem[4] = static_cast<BYTE>(DBT_DEVTYP_OEM);
  std::vector<BYTE> cut = platform::MakeDeviceBroadcast(u"DSK2:", DBT_DEVTYP_PORT);
  cut.resize(16);  // "DS" and no terminator
  cut[0] = 16;
  cut[1] = cut[2] = cut[3] = 0;
  std::vector<BYTE> stub = {4, 0, 0, 0};  // the size word alone
  for (std::vector<BYTE>* record : {&oem, &cut, &stub}) {
    std::unique_ptr<BYTE[]> exact(new BYTE[record->size()]);
    memcpy(exact.get(), record->data(), record->size());
    EXPECT_EQ(dlg_->SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(exact.get())), TRUE);
  }
  Settle();
  for (int i = 0; i < 8; i++) EXPECT_EQ(dlg_->m_DeviceTable.entry[i].nState, 0) << i;
  EXPECT_TRUE(LinesOf(Record("Launcher"), 2152).empty());
  EXPECT_EQ(CountOf(LogText(), "CVelkarisDlg::OnDeviceChange"), 1u) << "only the cut-short name is logged";
}

struct VersionCase {
  const char* name;
  const char* versionFile;  // NULL: none
  const char16_t* osVersion;  // NULL: no registry key
  const char* expected;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class TerminalVersionTest : public MainDialogTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(TerminalVersionTest, JoinsTheOsAndSoftwareVersionEnds) {
  const VersionCase& c = GetParam();
  if (c.versionFile) WriteHostFile("\\ResidentFlash\\Programs\\version.ini", c.versionFile);
  if (c.osVersion) {
    ASSERT_TRUE(platform::RegistryWriteString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\BRUDEXO", u"OS Version", c.osVersion));
  }
  CVelkarisDlg dlg;
  dlg.ReadVRDVersion();
  EXPECT_STREQ(g_CallData.GetTerminalVersion(), c.expected);
  EXPECT_EQ(CountOf(LogText(), "S/W 버전이 없습니다.\r\n"), c.versionFile ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalVersionTest,
    ::testing::Values(VersionCase{"Both", "1.0.0.20517\r\nsecond line\r\n", u"CE7.00-B0312", "B031220517"},
                      VersionCase{"ShortTexts", "V1\n", u"7", "7V1"},
                      VersionCase{"LastLineWithoutLineEnd", "R1234", u"OS-A1B2C", "A1B2CR1234"},
                      VersionCase{"NoVersionFile", NULL, u"CE7.00-B0312", "B0312"},
                      VersionCase{"NoRegistryKey", "1.0.0.20517\r\n", NULL, ""}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// Only the shutdown flush writes the log here.
class MainDialogExitTest : public MainDialogTest {
 protected:
  bool RealTimeLog() const override { return false; }
};

// A sibling's KILL sends WM_DESTROY up to three times; the dialog shuts down once, and its window's
// real destruction afterwards changes nothing.
TEST_F(MainDialogExitTest, PostedDestroyShutsDownOnceAndWritesTheEndBanner) {
  StartSiblings();
  OpenDialog();
  WriteHostFile("\\ResidentFlash\\Velkaris\\sound\\call_26.wav", velk::test::Wav(100));
  platform::test::TakePlayedSounds();
  platform::test::SetClockAutoJump(true);  // the 100 ms pause
  for (int i = 0; i < 3; i++) dlg_->PostMessage(WM_DESTROY, 0, 0);
  Settle();
  EXPECT_EQ(dlg_->m_bStop.load(), 1);
  EXPECT_EQ(dlg_->m_pGpsReader, nullptr);
  EXPECT_EQ(dlg_->m_hBannerFont, nullptr);
  std::vector<platform::test::PlayedSound> sounds = platform::test::TakePlayedSounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].path, u"\\ResidentFlash\\Velkaris\\sound\\call_26.wav");
  EXPECT_EQ(sounds[0].flags & SND_ASYNC, static_cast<DWORD>(SND_ASYNC));

  std::string log = LogText();
  const std::string kRule = "############################################################\r\n";
  const std::string kEnd = "####################### Velkaris End #######################\r\n";
  ASSERT_EQ(CountOf(log, kEnd), 1u);
  size_t at = log.find(kEnd);
  EXPECT_LT(log.find("Velkaris Start"), at);
  EXPECT_EQ(log.compare(log.size() - kRule.size(), kRule.size(), kRule), 0) << "the end banner closes the log";

  dlg_->DestroyWindow();
  dlg_.reset();
  EXPECT_EQ(CountOf(LogText(), kEnd), 1u);
  // The shutdown set every event to wake its thread; they go with the dialog, so a dialog opened
  // later in this process starts with none of them set.
  for (const char16_t* name : kDialogEvents) {
    HANDLE h = CreateEventW(NULL, FALSE, FALSE, name);
    EXPECT_EQ(GetLastError(), 0u) << std::string(name, name + 3) << "...";
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(h);
  }
}

}  // namespace
