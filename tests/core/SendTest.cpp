// What the main dialog's send routines deliver to the other programs of the terminal, as the
// simulated siblings record it: window, message, kind of send, wParam and lParam, payload bytes.
// One table; each case sets the state it needs, calls one routine and lists every message that
// must arrive, per program (anything else arriving fails the case).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "CCallData.h"
#include "CCallRZ4.h"
#include "CLogWriter.h"
#include "CVoiceCallDlg.h"
#include "DialogLinkSupport.h"
#include "FreshGlobals.h"
#include "SiblingMessages.h"
#include "SiblingSend.h"
#include "support/DeviceTest.h"

namespace {

using velk::sim::FakeSibling;
using velk::test::Field;
using velk::test::RecordingDlg;
using velk::test::RecordOf;

// The program's own voice screens ("VoiceRec", and the open voice call screen) on the test's
// thread, recording what they get.
class ScreenStandIn : public CDialog {
 public:
  ScreenStandIn() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.lpszClassName = u"VoiceRecStandIn";
    RegisterClassW(&wc);
    CreateEx(0, u"VoiceRecStandIn", u"VoiceRec", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
  }
  ~ScreenStandIn() override {
    if (m_hWnd) DestroyWindow();
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= WM_USER) lines.push_back(std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
    return CDialog::WindowProc(message, wParam, lParam);
  }
  std::vector<std::string> lines;
};

// The voice call screen's window, its messages recorded into the stand-in's lines.
class VoiceCallStandIn : public CVoiceCallDlg {
 public:
  explicit VoiceCallStandIn(std::vector<std::string>* pLines) : CVoiceCallDlg(3, u"", 5, nullptr), lines_(pLines) {
    CreateEx(0, u"VoiceRecStandIn", u"VoiceCall", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= WM_USER)
      lines_->push_back(std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
    return CVoiceCallDlg::WindowProc(message, wParam, lParam);
  }

 private:
  std::vector<std::string>* lines_;
};

// One message as a record line shows it: "how msg wparam lparam" and, for WM_COPYDATA,
// " code hex".
struct Arrival {
  const char* role;
  std::string text;
};

struct SendCase {
  const char* name;
  std::function<void()> setup;
  std::function<int()> call;  // the routine's result (1 for routines without one)
  int result;
  std::vector<Arrival> expect;
};

std::string Describe(const std::string& line) {
  std::string s = Field(line, "how") + " " + Field(line, "msg") + " " + Field(line, "wparam") + " " + Field(line, "lparam");
  if (line.find("\"copydata\"") != std::string::npos) s += " " + Field(line, "code") + " " + Field(line, "hex");
  return s;
}

std::string Repeat(const std::string& hex, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += hex;
  return s;
}
std::string Zeros(size_t n) { return Repeat("00", n); }

constexpr const char* kRoles[] = {"VelkModem", "VelkMeter", "Launcher", "AccountManager", "SKNavi",
                                  "GiNi",      "DMBPLAYER", "SETUP"};

class SendTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    velk::test::FreshProgramGlobals();
    platform::test::UseManualClock(1709251200000LL, 1000000);
    for (const char* role : kRoles) {
      auto s = std::make_unique<FakeSibling>(role);
      s->config().linkDelayMs = -1;
      // The meter's state answer carries a state the main window takes without a word back.
      s->config().rideState = 3;
      ASSERT_TRUE(s->Start()) << role << ": " << s->Error();
      seen_[role] = 0;
      siblings_[role] = std::move(s);
    }
    dlg_ = std::make_unique<RecordingDlg>();
    dlg_->m_dwStartTick = GetTickCount();
    screen_ = std::make_unique<ScreenStandIn>();
  }
  void TearDown() override {
    screen_.reset();
    dlg_.reset();
    siblings_.clear();
    DeviceTest::TearDown();
  }

  // Every program's new messages since the last call, "role: how msg wparam lparam [code hex]".
  std::vector<std::string> NewArrivals() {
    std::vector<std::string> out;
    for (const char* role : kRoles) {
      std::vector<std::string> record = RecordOf(*siblings_[role]);
      // What a sibling's own thread calls (its window's destruction) did not come from us.
      for (size_t i = seen_[role]; i < record.size(); ++i)
        if (Field(record[i], "how") != "direct") out.push_back(std::string(role) + ": " + Describe(record[i]));
      seen_[role] = record.size();
    }
    for (const std::string& l : screen_->lines) out.push_back("VoiceRec: direct " + l);
    screen_->lines.clear();
    return out;
  }

  void Run(const std::vector<SendCase>& cases) {
    for (const SendCase& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.setup) c.setup();
      NewArrivals();
      EXPECT_EQ(c.call(), c.result);
      std::vector<std::string> want;
      for (const Arrival& a : c.expect) want.push_back(std::string(a.role) + ": " + a.text);
      // Per program in order; programs in table order.
      std::vector<std::string> sorted;
      for (const char* role : kRoles)
        for (const std::string& w : want)
          if (w.rfind(std::string(role) + ": ", 0) == 0) sorted.push_back(w);
      for (const std::string& w : want)
        if (w.rfind("VoiceRec: ", 0) == 0) sorted.push_back(w);
      EXPECT_EQ(NewArrivals(), sorted);
    }
  }

  std::map<std::string, std::unique_ptr<FakeSibling>> siblings_;
  std::map<std::string, size_t> seen_;
  std::unique_ptr<RecordingDlg> dlg_;
  std::unique_ptr<ScreenStandIn> screen_;
};

void Login(int bLogin, const char* pszDriver) {
  g_CallData.SetCallLogin(bLogin);
  g_CallData.SetDriverId(pszDriver, static_cast<int>(std::strlen(pszDriver)));
  g_CallData.SetCallLock(SVCLOCK_NONE);
  g_CallData.SetSmsLock(SVCLOCK_NONE);
}

// Seoul, 1/36000 degree on the Bessel datum: 126.978 E, 37.5665 N.
constexpr int kLon = 4571208, kLat = 1352394;

TEST_F(SendTest, EveryRoutineSendsItsMessages) {
  LogLineByLine();
  CLogWriter::Instance()->LoadSwitches();
  CVelkarisDlg& d = *dlg_;
  auto one = [](std::function<void()> f) {
    return [f] {
      f();
      return 1;
    };
  };
  // The GPS reader's last fix (its thread stopped: nothing replaces the values).
  CCallRZ4 reader(nullptr);
  reader.Release();
  reader.m_fLongitude = 126.978f;
  reader.m_fLatitude = 37.5665f;
  const std::string btnEmpty = "0001" + Zeros(100);
  std::unique_ptr<VoiceCallStandIn> voiceCall;
  std::vector<SendCase> cases = {
      // ---- VelkModem ----
      {"card request", nullptr, [&] { return d.SendModemCardRequest(); }, 1, {{"VelkModem", "notify 3038 15 0"}}},
      {"answer", nullptr, [&] { return d.SendModemAnswer(); }, 1, {{"VelkModem", "notify 3038 10 0"}}},
      {"hang up", nullptr, [&] { return d.SendModemHangUp(); }, 1, {{"VelkModem", "notify 3038 11 0"}}},
      {"relay 18", nullptr, [&] { return d.SendModemRelay18(7); }, 1, {{"VelkModem", "notify 3038 18 7"}}},
      {"volume", nullptr, [&] { return d.SendModemVolume(101); }, 1, {{"VelkModem", "notify 3038 21 101"}}},
      {"call state, app call", [] { g_CallData.SetAppCall(1); }, [&] { return d.SendModemCallState(1); }, 1,
       {{"VelkModem", "notify 3038 22 1"}, {"VelkModem", "notify 3038 9 1"}}},
      {"call state, other call", [] { g_CallData.SetAppCall(0); }, [&] { return d.SendModemCallState(1); }, 1,
       {{"VelkModem", "notify 3038 22 2"}, {"VelkModem", "notify 3038 9 1"}}},
      {"call state, none", [] { g_CallData.SetAppCall(1); }, [&] { return d.SendModemCallState(0); }, 1,
       {{"VelkModem", "notify 3038 22 2"}, {"VelkModem", "notify 3038 9 2"}}},
      {"driver id before login", [] { Login(0, ""); }, [&] { return d.SendModemDriverId(); }, 0, {}},
      {"driver id, 5 digits cut to 4", [] { Login(1, "12345"); }, [&] { return d.SendModemDriverId(); }, 1,
       {{"VelkModem", "notify 3038 16 2345"}}},
      {"driver id, card locked", [] { g_CallData.SetCallLock(SVCLOCK_CARD_STOP); }, [&] { return d.SendModemDriverId(); },
       0, {}},
      {"card ready when logged in", [] { Login(1, "00042"); }, [&] { return d.SendModemCardReady(); }, 1,
       {{"VelkModem", "notify 3038 6 1"}}},
      {"card ready, early", [&] { Login(0, ""); }, [&] { return d.SendModemCardReady(); }, 1,
       {{"VelkModem", "notify 3038 6 0"}}},
      {"card ready after 600 s", [&] { d.m_dwStartTick = GetTickCount() - 600001; },
       [&] { return d.SendModemCardReady(); }, 1, {{"VelkModem", "notify 3038 6 1"}}},
      {"card ready, card locked", [] { g_CallData.SetCallLock(SVCLOCK_CARD_STOP); },
       [&] { return d.SendModemCardReady(); }, 1, {{"VelkModem", "notify 3038 6 0"}}},
      {"dial before the own number is known",
       [] {
         g_CallData.SetCallLock(SVCLOCK_NONE);
         g_CallData.GetCallRecord().SetPhone("0212345678");
       },
       [&] { return d.ReqVoiceCallDial(); }, 0, {}},
      {"dial the call's customer", [] { g_CallData.SetModemPhoneNum("01012345678", 11); },
       [&] { return d.ReqVoiceCallDial(); }, 1, {{"VelkModem", "send 74 0 null 7002 30323132333435363738"}}},
      {"dial the take-on customer",
       [] {
         g_CallData.GetCallRecord().SetPhone("");
         g_CallData.GetTakeOnCallRecord().SetPhone("01098765432");
       },
       [&] { return d.ReqVoiceCallDial(); }, 1, {{"VelkModem", "send 74 0 null 7002 3031303938373635343332"}}},
      // ---- VelkMeter ----
      {"state request", nullptr, [&] { return d.SendMeterStateRequest(); }, 1, {{"VelkMeter", "notify 3039 1 1"}}},
      {"tachograph saved", nullptr, [&] { return d.SendMeterTachoSaved(); }, 1, {{"VelkMeter", "notify 3039 5 0"}}},
      {"button info", nullptr, [&] { return d.SendMeterButtonInfo(); }, 1, {{"VelkMeter", "notify 3039 6 0"}}},
      {"notice due", [&] { d.m_bMeterNotice = 1; }, [&] { return d.SendMeterNotice() + 10 * d.m_bMeterNotice; }, 1,
       {{"VelkMeter", "notify 3039 3 0"}}},
      {"no notice due", nullptr, [&] { return d.SendMeterNotice(); }, 1, {}},
      {"lights before login", [] { Login(0, ""); },
       [&] { return d.SendMeterLightDispatched() + d.SendMeterLightRest() + d.SendMeterLightVacant(); }, 0, {}},
      {"lights", [] { Login(1, "00042"); },
       [&] { return d.SendMeterLightDispatched() + d.SendMeterLightRest() + d.SendMeterLightVacant(); }, 3,
       {{"VelkMeter", "notify 3039 2 1"}, {"VelkMeter", "notify 3039 2 2"}, {"VelkMeter", "notify 3039 2 3"}}},
      {"waiting area registered", [] { g_CallData.SetWaitArea(12, 1, 3, "A", 1); },
       [&] { return d.SendMeterWaitArea(0); }, 1, {{"VelkMeter", "notify 3039 7 2"}}},
      {"waiting area left, light vacant",
       [] {
         g_CallData.SetWaitArea(0, 0, 0, "", 0);
         g_CallData.SetCarState(CARSTATE_WAIT1);
         g_CallData.GetCallRecord().SetState(0);
       },
       [&] { return d.SendMeterWaitArea(1); }, 1, {{"VelkMeter", "notify 3039 7 3"}, {"VelkMeter", "notify 3039 2 3"}}},
      {"waiting area, light rest", [] { g_CallData.SetCarState(CARSTATE_REST3); }, [&] { return d.SendMeterWaitArea(1); },
       1, {{"VelkMeter", "notify 3039 7 3"}, {"VelkMeter", "notify 3039 2 2"}}},
      {"waiting area, light dispatched", [] { g_CallData.GetCallRecord().SetState(3); },
       [&] { return d.SendMeterWaitArea(1); }, 1, {{"VelkMeter", "notify 3039 7 3"}, {"VelkMeter", "notify 3039 2 1"}}},
      {"print data", nullptr, [&] { return d.SendPrintData("\x1b@AB\0", 5); }, 1,
       {{"VelkMeter", "send 74 0 null 8002 1b40414200"}}},
      // ---- Launcher ----
      {"icon state", [] { g_CallData.SetIconState(ICONSTATE_DISPATCHED); }, one([&] { d.SendLauncherIconState(); }), 1,
       {{"Launcher", "notify 2028 12 3"}}},
      {"GPS state, no fix", nullptr, one([&] { d.SendLauncherGpsState(); }), 1, {{"Launcher", "notify 2028 11 0"}}},
      {"button before login", [] { Login(0, ""); }, one([&] { d.SendBtnData(BTNKIND_MANUAL_TAKE_ON, 1, nullptr); }), 1,
       {{"Launcher", "send 74 0 null 6001 " + btnEmpty}, {"Launcher", "send 74 0 null 6002 30303030"}}},
      {"waiting-zone strip text", [] { Login(1, "12345"); },
       one([&] { d.SendBtnData(BTNKIND_WAIT_ZONE, 0, "\xB0\xAD\xB3\xB2 [\xBC\xF8\xB9\xF8 3]"); }), 1,
       {{"Launcher", "send 74 0 null 6001 0200b0adb3b2205bbcf8b9f820335d" + Zeros(100 - 13)},
        {"Launcher", "send 74 0 null 6002 32333435"}}},
      {"text cut to 99 bytes and its NUL", nullptr,
       one([&] { d.SendBtnData(BTNKIND_CALL_INFO, 7, std::string(120, 'x').c_str()); }), 1,
       {{"Launcher", "send 74 0 null 6001 0101" + Repeat("78", 99) + "00"},
        {"Launcher", "send 74 0 null 6002 32333435"}}},
      {"text cut before a split character", nullptr,
       one([&] { d.SendBtnData(BTNKIND_CALL_INFO, 1, (std::string(98, 'x') + "\xB0\xAD").c_str()); }), 1,
       {{"Launcher", "send 74 0 null 6001 0101" + Repeat("78", 98) + "0000"},
        {"Launcher", "send 74 0 null 6002 32333435"}}},
      // ---- AccountManager ----
      {"card answer", nullptr, one([&] { d.ResCardPPP(CARDAPP_LINK_FREE); }), 1,
       {{"AccountManager", "send 74 0 null 8001 06"}}},
      {"position to the card program", [&] { d.m_pGpsReader = &reader; }, [&] { return d.ReqGps(); }, 1,
       // 126.978 and 37.5665 as IEEE floats, little-endian
       {{"AccountManager", "send 74 0 null 8004 bcf4fd4219441642"}}},
      {"GPS state with a fix", nullptr, one([&] { d.SendLauncherGpsState(); }), 1, {{"Launcher", "notify 2028 11 1"}}},
      // ---- navigation, base variant ----
      {"route, base", nullptr, [&] { return d.RoadGuide(kLon, kLat); }, 1,
       {{"DMBPLAYER", "notify 2155 2 0"},
        {"SETUP", "notify 2 0 0"},
        {"SKNavi", "send 74 0 null 70001 0100000048c04500caa21400"},
        {"SKNavi", "notify 1325 505 1"}}},
      {"point, base", nullptr, [&] { return d.PointView(kLon, kLat); }, 1,
       {{"DMBPLAYER", "notify 2155 2 0"},
        {"SETUP", "notify 2 0 0"},
        {"SKNavi", "send 74 0 null 70002 48c04500caa2140001000000"},
        {"SKNavi", "notify 1325 505 1"}}},
      {"no redraw, base", nullptr, one([] { SendRedrawGini(); }), 1, {}},
      // ---- SpeedNavi ----
      {"route, SpeedNavi", [this] { MakeHostDir("\\SDMMC\\SpeedNavi_GiNi\\Bin"); },
       [&] { return d.RoadGuide(kLon, kLat); }, 1,
       {{"DMBPLAYER", "notify 2155 2 0"}, {"SETUP", "notify 2 0 0"}, {"SKNavi", "send 74 0 null 1072 d082b902e45bce00"}}},
      {"point, SpeedNavi", nullptr, [&] { return d.PointView(kLon, kLat); }, 1,
       {{"DMBPLAYER", "notify 2155 2 0"}, {"SETUP", "notify 2 0 0"}, {"SKNavi", "send 74 0 null 1070 d082b902e45bce00"}}},
      // Ten times a value the field holds may not fit it: held at the ends of 32 bits.
      {"point, SpeedNavi, the largest that fits", nullptr, [&] { return d.PointView(214748364, -214748364); }, 1,
       {{"DMBPLAYER", "notify 2155 2 0"}, {"SETUP", "notify 2 0 0"}, {"SKNavi", "send 74 0 null 1070 f8ffff7f08000080"}}},
      {"point, SpeedNavi, beyond a tenth of the range", nullptr,
       [&] { return d.PointView(300000000, -300000000); }, 1,
       {{"DMBPLAYER", "notify 2155 2 0"}, {"SETUP", "notify 2 0 0"}, {"SKNavi", "send 74 0 null 1070 ffffff7f00000080"}}},
      // ---- GNX wins over SpeedNavi: WGS84 in 1/360000 degree ----
      {"route, GNX", [this] { MakeHostDir("\\SDMMC\\GNX\\Bin"); }, [&] { return d.RoadGuide(kLon, kLat); }, 1,
       {{"DMBPLAYER", "notify 2155 2 0"}, {"SETUP", "notify 2 0 0"}, {"SKNavi", "send 74 0 null 1133 d67fb902cc5fce00"}}},
      {"point, GNX", nullptr, [&] { return d.PointView(kLon, kLat); }, 1,
       {{"DMBPLAYER", "notify 2155 2 0"}, {"SETUP", "notify 2 0 0"}, {"SKNavi", "send 74 0 null 1142 d67fb902cc5fce00"}}},
      {"redraw, GNX", nullptr, one([] { SendRedrawGini(); }), 1, {{"SKNavi", "send 74 0 null 1138 "}}},
      {"GiNi without SKNavi", [this] { siblings_["SKNavi"]->Stop(); }, [&] { return d.PointView(kLon, kLat); }, 1,
       {{"DMBPLAYER", "notify 2155 2 0"}, {"SETUP", "notify 2 0 0"}, {"GiNi", "send 74 0 null 1142 d67fb902cc5fce00"}}},
      {"no navigation window", [this] { siblings_["GiNi"]->Stop(); }, [&] { return d.RoadGuide(kLon, kLat); }, 0, {}},
      // ---- the program's own voice screens ----
      {"voice search screen", nullptr, [&] { return d.SendToVoiceRec(WM_USER + 9, 4, 5); }, 1,
       {{"VoiceRec", "direct 1033 4 5"}}},
      {"volume to the voice call screen",
       [&] {
         g_CallData.SetModemVolume(7);
         voiceCall = std::make_unique<VoiceCallStandIn>(&screen_->lines);
         d.m_pVoiceCallDlg = voiceCall.get();
       },
       one([&] { d.SendVolumeToVoiceCall(); }), 1, {{"VoiceRec", "direct 3038 21 7"}}},
      // ---- windows going away ----
      {"missing window", [this] { siblings_["VelkMeter"]->Stop(); }, [&] { return d.SendMeterTachoSaved(); }, 0, {}},
      {"close the TV player", nullptr, [&] { return d.CloseDmbPlayer(); }, 1, {{"DMBPLAYER", "notify 16 0 0"}}},
      {"close the card program", nullptr, [&] { return d.KillAccountManager() + 10 * d.KillAccountManager(); }, 1,
       {{"AccountManager", "notify 2 0 0"}}},
  };
  Run(cases);
  d.m_pGpsReader = nullptr;
  d.m_pVoiceCallDlg = nullptr;

  // Every line the routines logged is a line of its own: "MM:SS [C] " starts each, none runs on.
  std::string log;
  for (const auto& e : std::filesystem::directory_iterator(HostPath("\\ResidentFlash\\Log")))
    log += ReadHostFile("\\ResidentFlash\\Log\\" + e.path().filename().string());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.compare(log.size() - 2, 2, "\r\n"), 0) << "the last line ends";
  size_t lines = 0;
  for (size_t at = 0; at < log.size(); lines++) {
    size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    EXPECT_EQ(line.find(" [C] ", 6), std::string::npos) << "two lines run together: " << line;
    at = end + 2;
  }
  EXPECT_GT(lines, 10u);
}

// The two files written when the phone number is known: "velkaris.cfg" always, the base
// navigation's ID file only when it does not hold the number already.
TEST_F(SendTest, PhoneFilesAreWrittenForTheOtherPrograms) {
  g_CallData.SetModemPhoneNum("01012345678", 11);
  struct {
    const char* name;
    const char* idBefore;  // nullptr: no file
    const char* idAfter;
  } cases[] = {
      {"missing ID file", nullptr, "T01012345678"},
      {"ID file of another number", "T01099999999", "T01012345678"},
      {"ID file already right, left alone", "X01012345678 kept", "X01012345678 kept"},
      {"short ID file", "T0101", "T01012345678"},
  };
  MakeHostDir("\\SDMMC\\SKNavi\\User");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("\\ResidentFlash\\Velkaris\\velkaris.cfg", "old contents, longer than the new line");
    if (c.idBefore)
      WriteHostFile("\\SDMMC\\SKNavi\\User\\TmapNaviID.cfg", c.idBefore);
    else
      std::remove(HostPath("\\SDMMC\\SKNavi\\User\\TmapNaviID.cfg").c_str());
    dlg_->SavePhoneFiles();
    EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\velkaris.cfg"), "szPhoneNum\t01012345678\n");
    EXPECT_EQ(ReadHostFile("\\SDMMC\\SKNavi\\User\\TmapNaviID.cfg"), c.idAfter);
  }
}

TEST_F(SendTest, PhoneFilesOnAFullDiskKeepTheirOldContents) {
  g_CallData.SetModemPhoneNum("01012345678", 11);
  MakeHostDir("\\SDMMC\\SKNavi\\User");
  WriteHostFile("\\ResidentFlash\\Velkaris\\velkaris.cfg", "szPhoneNum\t01099999999\n");
  WriteHostFile("\\SDMMC\\SKNavi\\User\\TmapNaviID.cfg", "T01099999999");
  platform::test::FailWritesAfter(5);
  EXPECT_EQ(dlg_->SavePhoneFiles(), 0);
  platform::test::FailWritesAfter(-1);
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\velkaris.cfg"), "szPhoneNum\t01099999999\n");
  EXPECT_EQ(ReadHostFile("\\SDMMC\\SKNavi\\User\\TmapNaviID.cfg"), "T01099999999");
  EXPECT_EQ(dlg_->SavePhoneFiles(), 1) << "with room again";
}

}  // namespace
