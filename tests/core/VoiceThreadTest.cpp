// The voice-search thread as the device sees it: a search started by its event records the
// microphone file, reaches the simulated voice server and reports to a stand-in "VoiceRec"
// screen, with the media player, the launcher and the modem recording what reached them, in
// order, on the manual clock. Every way a search ends gives its link request back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FreshGlobals.h"
#include "CVoiceData.h"
#include "DialogLinkSupport.h"
#include "UserMessages.h"
#include "support/DeviceTest.h"
#include "support/WavFile.h"
#include "voice/VoiceServer.h"


namespace {

using velk::test::Field;
using velk::test::LinesOf;
using velk::test::RecordingDlg;

using velk::test::Le16;
using velk::test::PcmWav;

// Five seconds of a tone that rises and falls: more than one recording holds.
std::string Tone() {
  std::string data;
  double phase = 0;
  for (int i = 0; i < 40000; ++i) {
    phase += 2 * 3.14159265358979 * (300 + 200 * std::sin(i / 4000.0)) / 8000;
    data += Le16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(phase))));
  }
  return data;
}

// The program's voice search screen, as far as the thread sees it: a window titled "VoiceRec"
// on the test thread that records what reaches it and may close itself after some time.
struct VoiceRecScreen {
  static std::vector<std::pair<UINT, WPARAM>> arrived;
  static bool finished;
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == UM_VOICE_STATE || m == UM_VOICE_CONNECTING || m == UM_RESULT) {
      arrived.emplace_back(m, w);
      if (m == UM_RESULT || (m == UM_VOICE_STATE && w == 3)) finished = true;
    }
    if (m == WM_TIMER) DestroyWindow(h);
    return DefWindowProcW(h, m, w, l);
  }
  explicit VoiceRecScreen(UINT closeAfterMs) {
    arrived.clear();
    finished = false;
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"VoiceRecStandIn";
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, u"VoiceRecStandIn", u"VoiceRec", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (closeAfterMs) SetTimer(hwnd, 1, closeAfterMs, nullptr);
  }
  ~VoiceRecScreen() {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
  HWND hwnd;
};
std::vector<std::pair<UINT, WPARAM>> VoiceRecScreen::arrived;
bool VoiceRecScreen::finished = false;

class VoiceThreadTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    velk::test::FreshProgramGlobals();
    LogLineByLine();
    platform::test::UseManualClock(1772409600000LL, 1000);
    ASSERT_TRUE(server_.Start()) << server_.Error();
    WriteHostFile("\\mic.wav", PcmWav(Tone()));
    WriteHostFile("\\platform.ini",
                  "microphone = \\mic.wav\nendpoint.127.0.0.1.port.12000 = " + std::to_string(server_.Port()) + "\n");
    platform::test::SetDevice(root_, runtime_);
    // 서울특별시 (11000) speaks as prompt 39; 21 is the failure sound.
    WriteHostFile("\\ResidentFlash\\Velkaris\\sound\\call_39.wav", PcmWav(std::string(8000, '\0')));
    WriteHostFile("\\ResidentFlash\\Velkaris\\sound\\call_21.wav", PcmWav(std::string(4800, '\0')));
    // As the main dialog's start-up does.
    g_VoiceData.LoadVoiceResult(u"\\ResidentFlash\\Velkaris", u"VoiceResult.dat");
    dlg_ = std::make_unique<RecordingDlg>();
    dlg_->m_hVoiceRecognizeEvent = CreateEventW(nullptr, FALSE, FALSE, u"VoiceRecognizeEvent");
    thread_ = CreateThread(nullptr, 0, CVelkarisDlg::ThreadVoiceRecognize, dlg_.get(), 0, nullptr);
  }
  void TearDown() override {
    dlg_->m_bStop = 1;
    SetEvent(dlg_->m_hVoiceRecognizeEvent);
    velk::test::ServeUntil({thread_});
    CloseHandle(thread_);
    CloseHandle(dlg_->m_hVoiceRecognizeEvent);
    dlg_->m_hVoiceRecognizeEvent = nullptr;
    dlg_.reset();
    for (auto& s : siblings_) s.second->Stop();
    server_.Stop();
    DeviceTest::TearDown();
  }

  velk::sim::FakeSibling& Sibling(const std::string& role, long linkDelayMs = 1000) {
    auto s = std::make_unique<velk::sim::FakeSibling>(role);
    s->config().linkDelayMs = linkDelayMs;
    EXPECT_TRUE(s->Start()) << role << ": " << s->Error();
    return *(siblings_[role] = std::move(s));
  }
  void Siblings(long linkDelayMs = 1000) {
    Sibling("VelkModem", linkDelayMs);
    Sibling("Launcher");
    Sibling("TRVWQPAN");
  }

  std::string LogText() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(HostPath("\\ResidentFlash\\Log"), ec)) {
      std::ifstream in(e.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
  bool Released() const { return LogText().find("Data 연결해제 시도[0x00000020]") != std::string::npos; }

  // Starts a search for 서울특별시 as the screen's message does, and serves the windows of this
  // thread (the main window, the screen) while the clock runs, until the search has given its
  // link request back.
  void Search() {
    dlg_->m_nVoiceCityCode = 11000;
    platform::test::TakePlayedSounds();
    start_ = GetTickCount();
    SetEvent(dlg_->m_hVoiceRecognizeEvent);
    for (int i = 0; i < 20000 && !Released(); ++i) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      velk::test::Pump();
    }
    ASSERT_TRUE(Released()) << LogText();
    EXPECT_EQ(dlg_->m_dwLinkRequest.load() & 0x0020u, 0u) << "V is given back";
  }

  // (msg, wparam, lparam, tick - start) of what reached a sibling.
  std::vector<std::vector<long>> At(const std::string& role) {
    std::vector<std::vector<long>> out;
    for (const std::string& l : velk::test::RecordOf(*siblings_.at(role)))
      if (std::stol(Field(l, "msg")) >= WM_USER)
        out.push_back({std::stol(Field(l, "msg")), std::stol(Field(l, "wparam")), std::stol(Field(l, "lparam")),
                     static_cast<long>(std::stoul(Field(l, "tick")) - start_)});
    return out;
  }
  std::vector<int> SoundsPlayed() {
    std::vector<int> out;
    for (const auto& s : platform::test::TakePlayedSounds()) {
      std::u16string p = s.path;
      size_t u = p.rfind(u'_');
      int n = 0;
      for (size_t i = u + 1; i < p.size() && p[i] >= u'0' && p[i] <= u'9'; ++i) n = n * 10 + (p[i] - u'0');
      out.push_back((s.flags & SND_ASYNC) ? -n : n);  // negative: not waited for
    }
    return out;
  }

  velk::sim::VoiceServer server_;
  std::unique_ptr<RecordingDlg> dlg_;
  HANDLE thread_ = nullptr;
  std::map<std::string, std::unique_ptr<velk::sim::FakeSibling>> siblings_;
  DWORD start_ = 0;
};

using Msgs = std::vector<std::pair<UINT, WPARAM>>;

TEST_F(VoiceThreadTest, SearchRunsInItsOrderAndItsPlacesReachTheScreen) {
  Siblings();
  VoiceRecScreen screen(0);
  Search();
  EXPECT_EQ(VoiceRecScreen::arrived, (Msgs{{3031, 0}, {3030, 2}, {3030, 3}}));
  EXPECT_EQ(SoundsPlayed(), (std::vector<int>{39}));

  // The media player paused at once, the launcher muted after the province's name (0.5 s), the
  // recording of 4 s after 200 ms more, then both given back at the same moment.
  auto media = At("TRVWQPAN");
  auto launcher = At("Launcher");
  ASSERT_EQ(media.size(), 2u);
  ASSERT_EQ(launcher.size(), 2u);
  EXPECT_EQ(media[0], (std::vector<long>{5024, 106, 1, 0}));
  EXPECT_EQ(launcher[0][0], 4024);
  EXPECT_EQ(launcher[0][3], 500);
  EXPECT_EQ(launcher[1][0], 4025);
  EXPECT_GE(launcher[1][3], 500 + 200 + 4000);
  EXPECT_LE(launcher[1][3], 500 + 200 + 4040);
  EXPECT_EQ(media[1], (std::vector<long>{5024, 106, 0, launcher[1][3]}));

  // The link asked for before the prompt and again by the wait; given back at the end.
  auto modem = At("VelkModem");
  std::vector<long> codes;
  for (const auto& m : modem) codes.push_back(m[0]);
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes.front(), 2120);
  EXPECT_EQ(modem.front()[3], 0);
  EXPECT_EQ(codes.back(), 2121);

  ASSERT_TRUE(server_.WaitForRecords(6, std::chrono::seconds(2)));
  auto r = server_.Records();
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].city, "11000");
  EXPECT_EQ(r[0].cityFlag, 'Y');
  EXPECT_EQ(server_.LastHeard().size(), 32000u) << "4 s of speech reached the server";
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\VoiceResult.dat").size(), 4u * 1028);
  EXPECT_NE(LogText().find("음성 목적지 검색 성공"), std::string::npos);
}

TEST_F(VoiceThreadTest, FailuresEndWithTheFailureSoundAndTheirResult) {
  struct Case {
    const char* name;
    long linkDelayMs;
    const char* fault;
    Msgs screen;
    std::vector<int> sounds;
    size_t serverMessages;
    const char* log;
  } cases[] = {
      {"the link never comes", -1, "", {{3031, 0}, {3032, 1}}, {39, -21}, 0, "[음성 목적지] Data 통신 연결 실패"},
      {"the server refuses the terminal", 1000, "fault 1 result", {{3031, 0}, {3030, 2}, {3032, 2}}, {39, -21}, 1,
       "음성 목적지 서버와 단말정보 인증 실패"},
      {"the speech is cut off", 1000, "fault 2 close-mid-reply 3", {{3031, 0}, {3030, 2}, {3032, 2}}, {39, -21}, 2,
       "음성 목적지 서버와 음성 전송 실패"},
      {"the places lie about their lengths", 1000, "fault 13 lie", {{3031, 0}, {3030, 2}, {3032, 2}}, {39, -21}, 6,
       "음성 목적지 서버와 POI 응답 실패"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& s : siblings_) s.second->Stop();
    siblings_.clear();
    Siblings(c.linkDelayMs);
    server_.Execute("clear");
    if (*c.fault) {
      ASSERT_EQ(server_.Execute(c.fault), "ok");
    }
    const size_t before = server_.Records().size();
    std::filesystem::remove_all(HostPath("\\ResidentFlash\\Log"));
    MakeHostDir("\\ResidentFlash\\Log");
    VoiceRecScreen screen(0);
    Search();
    EXPECT_EQ(VoiceRecScreen::arrived, c.screen);
    EXPECT_EQ(SoundsPlayed(), c.sounds);
    if (c.serverMessages) {
      server_.WaitForRecords(before + c.serverMessages, std::chrono::seconds(2));
    }
    EXPECT_EQ(server_.Records().size() - before, c.serverMessages);
    EXPECT_NE(LogText().find(c.log), std::string::npos) << LogText();
  }
}

TEST_F(VoiceThreadTest, NoRecordingOrAClosedScreenSendsNothing) {
  Siblings();
  {
    // The microphone is held elsewhere: the recording fails and nothing is coded.
    HWAVEIN held = nullptr;
    const WAVEFORMATEX f = {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    ASSERT_EQ(waveInOpen(&held, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    VoiceRecScreen screen(0);
    Search();
    waveInClose(held);
    EXPECT_EQ(VoiceRecScreen::arrived, Msgs{});
    EXPECT_NE(LogText().find("음성 변환 실패"), std::string::npos);
  }
  {
    // The driver closes the screen 1 s into the recording: the recording stops at the next poll.
    std::filesystem::remove_all(HostPath("\\ResidentFlash\\Log"));
    MakeHostDir("\\ResidentFlash\\Log");
    VoiceRecScreen screen(2000);
    Search();
    EXPECT_EQ(VoiceRecScreen::arrived, Msgs{});
    EXPECT_NE(LogText().find("음성 목적지 녹음 시작 후 음성 목적지 화면 닫힘"), std::string::npos);
    auto launcher = At("Launcher");
    ASSERT_EQ(launcher.size(), 4u);
    EXPECT_EQ(launcher[3][0], 4025) << "the sound is given back all the same";
    EXPECT_LE(launcher[3][3], 2040);
  }
  EXPECT_EQ(server_.Records().size(), 0u);
}

}  // namespace
