// velkaris as the run command starts it: a fresh device folder (velk-device), the device's start
// script, the program starting its siblings; it takes the link, tells the siblings what they must
// know at start, and ends on a WM_DESTROY that velk-ctl posts. Every wait is bounded; whatever
// was started is ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sim/SiblingTestSupport.h"
#include "support/ChildProcess.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::Child;
using velk::test::Field;
using velk::test::LinesOf;
using velk::test::ReadLines;

class EndToEndTest : public velk::test::DeviceTest {
 protected:
  void TearDown() override {
    // The siblings velkaris started outlive it, as on the device.
    for (const char* role : {"VelkModem", "VelkMeter", "VelkChecker"}) Ctl({"quit", role});
    DeviceTest::TearDown();
  }

  // One velk-ctl order; its answer line.
  std::string Ctl(std::vector<std::string> words) {
    std::vector<std::string> argv = {VELK_CTL_EXE, "--root", root_, "--timeout", "3000"};
    argv.insert(argv.end(), words.begin(), words.end());
    Child ctl(argv);
    std::string line = ctl.Line(10000);
    ctl.Wait(10000);
    return line;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<std::string> Record(const std::string& role) {
    return ReadLines(runtime_ + "/siblings/" + role + ".jsonl");
  }

  // Polls (real time, at most realMs) until done() holds.
  template <class F>
  static bool Eventually(F done, int realMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  void MakeDevice() {
    Child make({VELK_DEVICE_EXE, "create", root_, "--force", "--program", VELKARIS_EXE, "--sibling", VELK_SIBLING_EXE});
    ASSERT_TRUE(make.Wait(30000));
    ASSERT_EQ(make.code(), 0);
  }

  std::string LogBytes() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root_ + "/ResidentFlash/Log", ec)) {
      std::ifstream in(e.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
};

TEST_F(EndToEndTest, StartsItsSiblingsTakesTheLinkAndEndsOnDestroy) {
  ASSERT_NO_FATAL_FAILURE(MakeDevice());
  setenv("VELK_ROLE_START_S", "0.5", 1);
  Child device({root_ + "/start-device"});

  // The boot request is answered by VelkModem: the link is up.
  ASSERT_TRUE(Eventually([&] { return Ctl({"status", "VelkModem"}).find(" link=up") != std::string::npos; }, 30000))
      << Ctl({"status", "VelkModem"});

  std::vector<std::string> modem = Record("VelkModem");
  std::vector<std::string> cmds = LinesOf(modem, 3038);
  ASSERT_GE(cmds.size(), 4u);
  const char* kCodes[] = {"5", "1", "2", "3"};
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(Field(cmds[i], "wparam"), kCodes[i]) << i;
  ASSERT_FALSE(LinesOf(modem, 2120).empty());
  EXPECT_LT(std::stol(Field(cmds[3], "seq")), std::stol(Field(LinesOf(modem, 2120)[0], "seq")));
  std::vector<std::string> launcher = LinesOf(Record("Launcher"), 2028);
  ASSERT_GE(launcher.size(), 2u);
  EXPECT_EQ(Field(launcher[0], "wparam"), "11");
  EXPECT_EQ(Field(launcher[1], "wparam"), "12");
  EXPECT_NE(Ctl({"status", "VelkMeter"}).rfind("ok", 0), std::string::npos);
  EXPECT_NE(Ctl({"status", "VelkChecker"}).rfind("ok", 0), std::string::npos);

  EXPECT_EQ(Ctl({"destroy", "Velkaris"}).rfind("ok", 0), 0u);
  ASSERT_TRUE(device.Wait(20000)) << "velkaris did not end";
  EXPECT_EQ(device.code(), 0);

  // The banners, and a Korean line as CP949 bytes ("콜정보 TimeOut[60 초]"), not UTF-8.
  std::string log = LogBytes();
  const std::string kRule = "############################################################\r\n";
  EXPECT_NE(log.find("<I> ###################### Velkaris Start ######################\r\n"), std::string::npos);
  const std::string kEnd = "<I> ####################### Velkaris End #######################\r\n";
  const size_t end = log.find(kEnd);
  ASSERT_NE(end, std::string::npos);
  // The threads are not joined before the banner: one in the middle of a request (the boot's
  // update check) may still log after it, so only the closing rule must follow it.
  EXPECT_NE(log.find(kRule, end + kEnd.size()), std::string::npos) << log.substr(end);
  EXPECT_NE(log.find("\xc4\xdd\xc1\xa4\xba\xb8 TimeOut[60 \xc3\xca]\r\n"), std::string::npos);
  EXPECT_EQ(log.find("\xec\xbd\x9c"), std::string::npos) << "UTF-8 in the log";
  EXPECT_EQ(LinesOf(Record("VelkModem"), 3038, 5).size(), 1u) << "started once";
}

// The root named on the command line, with no VELK_ROOT at all: the program's globals, built
// before main, already log into it.
TEST_F(EndToEndTest, RunsOnTheRootItsCommandLineNames) {
  ASSERT_NO_FATAL_FAILURE(MakeDevice());
  setenv("VELK_ROLE_START_S", "0.5", 1);
  Child program({"/usr/bin/env", "-u", "VELK_ROOT", VELKARIS_EXE, "--root", root_});
  ASSERT_TRUE(Eventually([&] { return !LogBytes().empty() || program.Exited(); }, 20000));
  ASSERT_FALSE(program.Exited()) << "exit code " << program.code();
  std::string log = LogBytes();
  EXPECT_NE(log.substr(0, log.find('\n')).find("<I> "), std::string::npos) << log.substr(0, 200);
  ASSERT_TRUE(Eventually([&] { return Ctl({"status", "VelkModem"}).find(" link=up") != std::string::npos; }, 30000));
  EXPECT_EQ(Ctl({"destroy", "Velkaris"}).rfind("ok", 0), 0u);
  ASSERT_TRUE(program.Wait(20000)) << "velkaris did not end";
  EXPECT_EQ(program.code(), 0);
  EXPECT_NE(LogBytes().find("<I> ###################### Velkaris Start ######################\r\n"), std::string::npos);
}

// scripts/run on the test's runtime folder: a second run while the first runs refuses at once
// and leaves the first alone; the records start anew with each run; a run ends what it started.
TEST_F(EndToEndTest, ASecondRunRefusesAndTheFirstKeepsRunning) {
  ASSERT_NO_FATAL_FAILURE(MakeDevice());
  setenv("VELK_ROLE_START_S", "0.5", 1);
  std::filesystem::create_directories(runtime_ + "/siblings");
  for (const char* old : {"/siblings/VelkModem.jsonl", "/velk-dispatch.jsonl"})
    std::ofstream(runtime_ + old) << "{\"an\":\"earlier run\"}\n";
  const std::vector<std::string> run = {"/bin/bash", VELK_RUN_SCRIPT, "--build", VELK_BUILD_DIR, "--device", root_};

  velk::test::ChildProcess first(run, {}, root_ + "/../first.err");
  ASSERT_TRUE(first.WaitForLine("Ctrl-C ends it.", 30000)) << "scripts/run did not start";
  ASSERT_TRUE(Eventually([&] { return Ctl({"status", "VelkModem"}).find(" link=up") != std::string::npos; }, 30000));
  for (const std::string& line : Record("VelkModem")) EXPECT_EQ(line.find("earlier run"), std::string::npos);
  for (const std::string& line : ReadLines(runtime_ + "/velk-dispatch.jsonl"))
    EXPECT_EQ(line.find("earlier run"), std::string::npos);

  const std::string err = root_ + "/../second.err";
  velk::test::ChildProcess second(run, {}, err);
  ASSERT_TRUE(second.Wait(10000)) << "the second run did not refuse";
  EXPECT_EQ(second.code(), 1);
  std::vector<std::string> said = ReadLines(err);
  ASSERT_EQ(said.size(), 1u);
  const std::string head =
      "run: the runtime folder " + runtime_ + " is in use by the run of process " + std::to_string(first.pid());
  EXPECT_EQ(said[0].compare(0, head.size(), head), 0) << said[0];
  EXPECT_EQ(Ctl({"send", "Velkaris", "0"}), "ok result=0") << "the first run's program went";

  ::kill(first.pid(), SIGTERM);
  ASSERT_TRUE(first.Wait(30000)) << "the first run did not end";
  EXPECT_NE(Ctl({"send", "Velkaris", "0"}).rfind("error", 0), std::string::npos);
}

// A voice search on the device as the main window starts it: the search event set, a "VoiceRec"
// screen open (here a stand-in window of the test), the device's microphone file recorded and
// sent to velk-voice, whose decoding of it is the speech itself, and the places it answers in
// VoiceResult.dat and the messages to the screen.
std::vector<std::pair<UINT, WPARAM>> g_voiceRec;

LRESULT CALLBACK VoiceRecProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == 3030 || m == 3031 || m == 3032) g_voiceRec.emplace_back(m, w);
  return DefWindowProcW(h, m, w, l);
}

std::vector<int16_t> Samples(const std::string& wav) {
  std::vector<int16_t> out;
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    out.push_back(static_cast<int16_t>(static_cast<unsigned char>(wav[i]) | static_cast<unsigned char>(wav[i + 1]) << 8));
  return out;
}

TEST_F(EndToEndTest, VoiceSearchRecordsTheMicrophoneAndBringsBackThePlaces) {
  ASSERT_NO_FATAL_FAILURE(MakeDevice());
  setenv("VELK_ROLE_START_S", "0.5", 1);
  // The 4 s of recording and 3 s of playback run four times faster.
  setenv("VELK_TIME_SCALE", "4", 1);
  Child voice({VELK_VOICE_EXE, "--root", root_, "--listen", "127.0.0.1:0"});
  const std::string hello = voice.Line(10000);
  const size_t at = hello.find("voice=127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << hello;
  const std::string port = hello.substr(at + 16, hello.find(' ', at) - at - 16);
  // The device's voice server moves to the port this one got.
  std::string ini;
  {
    std::ifstream in(root_ + "/platform.ini");
    ini.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string key = "endpoint.voice.velkaris.test.port.12000 = 11200";
  ASSERT_NE(ini.find(key), std::string::npos);
  ini.replace(ini.find(key), key.size(), "endpoint.voice.velkaris.test.port.12000 = " + port);
  std::ofstream(root_ + "/platform.ini") << ini;

  Child device({root_ + "/start-device"});
  // However the test ends, the program goes first (the device's script ends with it).
  struct EndProgram {
    std::function<void()> end;
    ~EndProgram() { end(); }
  } end{[&] {
    Ctl({"destroy", "Velkaris"});
    device.Wait(20000);
  }};
  ASSERT_TRUE(Eventually([&] { return Ctl({"status", "VelkModem"}).find(" link=up") != std::string::npos; }, 30000));

  WNDCLASSW wc{};
  wc.lpfnWndProc = VoiceRecProc;
  wc.lpszClassName = u"VoiceRecStandIn";
  RegisterClassW(&wc);
  HWND screen = CreateWindowExW(0, u"VoiceRecStandIn", u"VoiceRec", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                nullptr);
  ASSERT_NE(screen, nullptr);
  HANDLE search = CreateEventW(nullptr, FALSE, FALSE, u"VoiceRecognizeEvent");
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the program's event";
  SetEvent(search);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < until &&
         (g_voiceRec.empty() || (g_voiceRec.back().first != 3032 && g_voiceRec.back() != std::make_pair(3030u, WPARAM(3))))) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(g_voiceRec, (std::vector<std::pair<UINT, WPARAM>>{{3031, 0}, {3030, 2}, {3030, 3}}));
  DestroyWindow(screen);
  CloseHandle(search);

  // velk-voice heard the microphone: its decoding of about 4 s (the recording ends at the 40 ms
  // poll that finds them passed, give or take the last samples the microphone had not yet handed
  // over), the speech first.
  const std::vector<int16_t> said = Samples(ReadFile(root_ + "/Microphone.wav"));
  const std::vector<int16_t> heard = Samples(ReadFile(runtime_ + "/velk-voice-heard-1.wav"));
  ASSERT_GE(heard.size(), 32000u - 8 * 40);
  ASSERT_LE(heard.size(), 32000u + 8 * 200);
  ASSERT_GT(said.size(), 8000u);
  double signal = 0, noise = 0;
  for (size_t i = 0; i < said.size() && i < heard.size(); ++i) {
    signal += double(said[i]) * said[i];
    noise += (double(said[i]) - heard[i]) * (double(said[i]) - heard[i]);
  }
  EXPECT_GT(10 * std::log10(signal / noise), 15.0);
  // Terminal information, the chunks of at most 4,000 bytes that carry those samples, the last
  // one flagged so, and the place request.
  std::vector<std::string> expected = {"0001"};
  for (size_t sent = 0; sent < heard.size() / 2; sent += 4000)
    expected.push_back("0002 " + std::to_string(std::min<size_t>(4000, heard.size() / 2 - sent)) +
                       (sent + 4000 < heard.size() / 2 ? " 1" : " 0"));
  expected.push_back("0013");
  std::vector<std::string> got;
  for (const std::string& l : ReadLines(runtime_ + "/velk-voice.jsonl"))
    got.push_back(Field(l, "code") + (Field(l, "more").empty() ? "" : " " + Field(l, "data_bytes") + " " + Field(l, "more")));
  EXPECT_EQ(got, expected);
  const std::string places = ReadFile(root_ + "/ResidentFlash/Velkaris/VoiceResult.dat");
  ASSERT_EQ(places.size(), 4u * 1028);
  EXPECT_EQ(places.substr(11, 17), "4571208" "1352394" "041");
}

// A working day on a fresh device, five times faster than real time: the driver's number kept
// for the keypad logs in, the vehicle state and the track reports follow at the server's period,
// an offer is accepted by the answer the call service screen sends, and the boarding is reported
// and written to the history. Every request is whole and well formed.
TEST_F(EndToEndTest, OnDutyWithTheDispatchServer) {
  ASSERT_NO_FATAL_FAILURE(MakeDevice());
  setenv("VELK_ROLE_START_S", "0.5", 1);
  setenv("VELK_TIME_SCALE", "5", 1);
  Child server({VELK_DISPATCH_EXE, "--root", root_, "--listen", "127.0.0.1:0", "--control", "127.0.0.1:0"});
  const std::string ready = server.Line(10000);
  const size_t at = ready.find("dispatch=127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << ready;
  const std::string port = ready.substr(at + 19, ready.find(' ', at) - at - 19);
  // The device's own server port gives way to the one this server got.
  const std::string settingsPath = root_ + "/ResidentFlash/Velkaris/Settings.ini";
  std::ifstream settingsIn(settingsPath);
  std::string settings((std::istreambuf_iterator<char>(settingsIn)), {});
  settingsIn.close();
  const size_t portAt = settings.find("DispatchPort=11030");
  ASSERT_NE(portAt, std::string::npos);
  settings.replace(portAt, 18, "DispatchPort=" + port);
  std::ofstream(settingsPath, std::ios::binary) << settings;

  Child device({root_ + "/start-device"});
  const std::string record = runtime_ + "/velk-dispatch.jsonl";
  auto ofType = [&](const char* type, const char* sub = nullptr) {
    std::vector<std::string> out;
    for (const std::string& l : ReadLines(record))
      if (Field(l, "type") == type && (!sub || Field(l, "sub_type") == sub)) out.push_back(l);
    return out;
  };
  ASSERT_TRUE(Eventually([&] { return ofType("2").size() >= 3; }, 60000)) << LogBytes().substr(0, 4000);
  ASSERT_FALSE(ofType("4").empty()) << "login";
  EXPECT_EQ(Field(ofType("4")[0], "driver"), "1234");
  ASSERT_FALSE(ofType("1").empty()) << "vehicle state";
  // The server's period, 30 s, is 6 s of real time.
  std::vector<std::string> tracks = ofType("2");
  const long gap = std::stol(Field(tracks[2], "at_ms")) - std::stol(Field(tracks[1], "at_ms"));
  EXPECT_GE(gap, 5500);
  EXPECT_LE(gap, 7500);

  EXPECT_EQ(Ctl({"offer"}).rfind("ok", 0), 0u);
  // "콜 수신 화면 표시 요청": the call service screen would open now.
  ASSERT_TRUE(Eventually([&] { return LogBytes().find("\xc4\xdd \xbc\xf6\xbd\xc5 \xc8\xad\xb8\xe9 \xc7\xa5\xbd\xc3 \xbf\xe4\xc3\xbb") != std::string::npos; },
                         30000));
  EXPECT_EQ(Ctl({"send", "Velkaris", "UM_COMMAND", "1", "1"}), "ok result=0");
  ASSERT_TRUE(Eventually([&] { return !ofType("5", "8").empty(); }, 10000));
  ASSERT_EQ(ofType("5", "1").size(), 1u);
  const std::string callId = Field(ofType("5", "1")[0], "call_id");
  EXPECT_EQ(callId.size(), 15u);
  EXPECT_EQ(Field(ofType("5", "8")[0], "call_id"), callId);

  EXPECT_EQ(Ctl({"board"}).rfind("ok", 0), 0u);
  ASSERT_TRUE(Eventually([&] { return !ofType("5", "4").empty(); }, 10000));
  EXPECT_EQ(Field(ofType("5", "4")[0], "call_id"), callId);
  EXPECT_EQ(Field(ofType("5", "4")[0], "ride_code"), "1");
  EXPECT_TRUE(std::filesystem::exists(root_ + "/ResidentFlash/Velkaris/CallHst.dat")) << "the history line";

  for (const std::string& l : ReadLines(record)) {
    EXPECT_EQ(Field(l, "zero_tail"), "true") << l.substr(0, 200);
    EXPECT_EQ(Field(l, "error"), "") << l.substr(0, 200);
  }
  EXPECT_EQ(Ctl({"destroy", "Velkaris"}).rfind("ok", 0), 0u);
  ASSERT_TRUE(device.Wait(20000)) << "velkaris did not end";
  unsetenv("VELK_TIME_SCALE");
}

TEST_F(EndToEndTest, RunRefusesAnUnknownDisplay) {
  const std::string err = root_ + "/../run.err";
  velk::test::ChildProcess run({"/bin/bash", VELK_RUN_SCRIPT, "--build", VELK_BUILD_DIR, "--display", "sld"}, {}, err);
  ASSERT_TRUE(run.Wait(10000));
  EXPECT_EQ(run.code(), 2);
  EXPECT_EQ(ReadLines(err), std::vector<std::string>{"run: --display takes headless or sdl, not 'sld'"});
}

}  // namespace
