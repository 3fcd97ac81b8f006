// velk-sibling and velk-ctl as processes of the test's device, the test process playing the
// terminal's main window. The device clock runs 50 times faster, so the link delay costs little.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "SiblingTestSupport.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/gdi.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::Child;
using velk::test::Field;
using velk::test::LinesOf;
using velk::test::ProgramStandIn;
using velk::test::ReadLines;

class SiblingProcessTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Before anything reads the clock: the first reader fixes the scale for the whole device.
    WriteHostFile("\\platform.ini", "time_scale = 50\n");
    program_ = std::make_unique<ProgramStandIn>();
  }

  // A sibling running in its role; its window once it says it is up.
  HWND StartSibling(const std::string& role, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{VELK_SIBLING_EXE, "--role", role};
    argv.insert(argv.end(), extra.begin(), extra.end());
    siblings_.push_back(std::make_unique<Child>(argv));
    std::string line = siblings_.back()->Line();
    unsigned long h = 0;
    if (std::sscanf(line.c_str(), ("velk-sibling role=" + role + " hwnd=0x%lx").c_str(), &h) != 1) {
      ADD_FAILURE() << role << " did not start: " << line;
      return nullptr;
    }
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(h));
  }

  // velk-ctl with these words, the stand-in's queue read while it runs; its answer line.
  std::string Ctl(const std::vector<std::string>& words, int* code = nullptr) {
    std::vector<std::string> argv{VELK_CTL_EXE};
    argv.insert(argv.end(), words.begin(), words.end());
    Child ctl(argv);
    bool ended = program_->PumpUntil([&] { return ctl.Exited(); });
    EXPECT_TRUE(ended) << "velk-ctl did not end";
    if (code) *code = ctl.code();
    return ctl.Line(1000);
  }

  // velk-ctl with `env` (an env(1) prefix such as {"-u", "VELK_ROOT"}) and these words; every line
  // it prints, standard error included.
  std::vector<std::string> CtlOutput(const std::vector<std::string>& env, const std::vector<std::string>& words,
                                     int* code) {
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh", "/usr/bin/env"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(VELK_CTL_EXE);
    argv.insert(argv.end(), words.begin(), words.end());
    Child ctl(argv);
    EXPECT_TRUE(program_->PumpUntil([&] { return ctl.Exited(); })) << "velk-ctl did not end";
    *code = ctl.code();
    std::vector<std::string> lines;
    for (std::string l = ctl.Line(1000); !l.empty(); l = ctl.Line(1000)) lines.push_back(l);
    return lines;
  }

  std::vector<std::string> Record(const std::string& role) {
    return ReadLines(runtime_ + "/siblings/" + role + ".jsonl");
  }

  std::unique_ptr<ProgramStandIn> program_;
  std::vector<std::unique_ptr<Child>> siblings_;
};

TEST_F(SiblingProcessTest, ModemAnswersLinkRequestsAfterItsDelayAndGivesThePhoneNumber) {
  HWND modem = StartSibling("VelkModem", {"--link-delay", "3000", "--phone", "01077776666"});
  ASSERT_NE(modem, nullptr);
  ASSERT_EQ(FindWindowW(nullptr, u"VelkModem"), modem);

  for (int round = 1; round <= 2; ++round) {  // the second while the link is up
    SCOPED_TRACE(round);
    DWORD asked = GetTickCount();
    ASSERT_TRUE(SendNotifyMessageW(modem, 2120, 0, 0));
    ASSERT_TRUE(program_->PumpUntil([&] { return program_->Count(2122) == static_cast<size_t>(round); }));
    const velk::test::Arrived& up = program_->arrived.back();
    EXPECT_GE(up.tick - asked, 3000u);
    EXPECT_TRUE(up.posted);
  }

  ASSERT_TRUE(SendNotifyMessageW(modem, 3038, 1, 0));
  ASSERT_TRUE(program_->PumpUntil([&] { return program_->Find(WM_COPYDATA, 9000) != nullptr; }));
  EXPECT_EQ(program_->Find(WM_COPYDATA, 9000)->bytes, "01077776666");

  // What the modem saw, as its record in the runtime folder keeps it.
  std::vector<std::string> lines = Record("VelkModem");
  std::vector<std::string> connects = LinesOf(lines, 2120);
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(Field(connects[0], "how"), "notify");
  EXPECT_EQ(Field(connects[0], "name"), "UM_LINK_CONNECT");
  ASSERT_EQ(LinesOf(lines, 3038, 1).size(), 1u);
}

// velk-ctl orders the meter to report a boarding; the stand-in echoes the ride state with a send
// while the meter waits in its copy, and the meter's answer shows it took the echo meanwhile.
TEST_F(SiblingProcessTest, BoardingThroughVelkCtlRunsTheNestedExchange) {
  ASSERT_NE(StartSibling("VelkMeter", {"--set", "car_digits=654321"}), nullptr);
  int code = -1;
  EXPECT_EQ(Ctl({"board"}, &code), "ok result=0 served=1 echo=1");
  EXPECT_EQ(code, 0);
  const velk::test::Arrived* data = program_->Find(WM_COPYDATA, 8005);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(velk::test::Hex(data->bytes), "01 02 00 00 00 00 00 00 00 00 00 00 00 00 65 43 21");
  EXPECT_EQ(program_->echoResults, std::vector<LRESULT>{1});
  std::vector<std::string> echo = LinesOf(Record("VelkMeter"), 3039, 12);
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(Field(echo[0], "how"), "send");
  EXPECT_EQ(Field(echo[0], "nested"), "true");
}

TEST_F(SiblingProcessTest, VelkCtlOrdersReachTheTerminalThroughTheSiblings) {
  ASSERT_NE(StartSibling("VelkModem"), nullptr);
  HWND launcher = StartSibling("Launcher");
  ASSERT_NE(launcher, nullptr);

  // An SMS typed in UTF-8 arrives in CP949 ("택시 OK"), from the modem's window.
  EXPECT_EQ(Ctl({"sms", "\xed\x83\x9d\xec\x8b\x9c", "OK"}), "ok result=0");
  const velk::test::Arrived* sms = program_->Find(WM_COPYDATA, 9001);
  ASSERT_NE(sms, nullptr);
  EXPECT_EQ(velk::test::Hex(sms->bytes), "c5 c3 bd c3 20 4f 4b");
  EXPECT_EQ(reinterpret_cast<HWND>(sms->wParam), FindWindowW(nullptr, u"VelkModem"));

  EXPECT_EQ(Ctl({"link-down"}), "ok");
  ASSERT_TRUE(program_->PumpUntil([&] { return program_->Find(2123) != nullptr; }));
  EXPECT_EQ(program_->Find(2123)->wParam, 0u);
  EXPECT_TRUE(program_->Find(2123)->posted);

  // Raw sends, from the tool itself and from a sibling's window.
  EXPECT_EQ(Ctl({"copydata", "Launcher", "COPYDATA_BTNDATA", "0001ff"}), "ok result=0");
  EXPECT_EQ(Ctl({"--from", "VelkModem", "notify", "Launcher", "UM_LAUNCHER_STATE", "12", "3"}), "ok");
  EXPECT_EQ(Ctl({"sd", "insert"}), "ok");
  std::vector<std::string> lines;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (LinesOf(lines = Record("Launcher"), WM_DEVICECHANGE).empty() || LinesOf(lines, 2028).empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the Launcher's record stays short";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::vector<std::string> copy = LinesOf(lines, WM_COPYDATA);
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(Field(copy[0], "how"), "send");
  EXPECT_NE(copy[0].find("\"code\":6001,\"name\":\"COPYDATA_BTNDATA\",\"size\":3,\"hex\":\"0001ff\""),
            std::string::npos);
  std::vector<std::string> state = LinesOf(lines, 2028, 12);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(Field(state[0], "how"), "notify");
  EXPECT_EQ(Field(state[0], "lparam"), "3");
  EXPECT_NE(LinesOf(lines, WM_DEVICECHANGE, 0x8000)[0].find("\"device\":{\"type\":3,\"name\":\"DSK2:\"}"),
            std::string::npos);
}

TEST_F(SiblingProcessTest, DestroyEndsTheCardProgramAndErrorsSayWhy) {
  ASSERT_NE(StartSibling("AccountManager"), nullptr);
  EXPECT_EQ(Ctl({"destroy", "AccountManager"}), "ok");
  ASSERT_TRUE(siblings_.back()->Wait(10000)) << "AccountManager still runs";
  EXPECT_EQ(siblings_.back()->code(), 0);
  EXPECT_EQ(FindWindowW(nullptr, u"AccountManager"), nullptr);

  int code = -1;
  EXPECT_EQ(Ctl({"board"}, &code), "error no VelkMeter window on this device (its windows: Velkaris)");
  EXPECT_EQ(code, 1);
  Ctl({"board", "9"}, &code);
  EXPECT_EQ(code, 2);
}

// A visible window of the test process, recording the finger as it arrives.
struct Touched {
  UINT msg;
  int x, y;
};
std::vector<Touched> g_touched;

LRESULT CALLBACK TouchProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_MOUSEMOVE)
    g_touched.push_back({msg, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  return DefWindowProcW(h, msg, wParam, lParam);
}

TEST_F(SiblingProcessTest, TouchesAndDragsReachTheWindowUnderTheFinger) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = TouchProc;
  wc.lpszClassName = u"TouchTarget";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(WS_EX_TOPMOST, u"TouchTarget", u"Touched", WS_POPUP | WS_VISIBLE, 100, 50, 200, 200, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Ctl({"touch", "110", "60"}), "ok");
  EXPECT_EQ(Ctl({"drag", "110", "60", "130", "80", "2"}), "ok");
  auto ups = [] {
    size_t n = 0;
    for (const Touched& t : g_touched) n += t.msg == WM_LBUTTONUP;
    return n;
  };
  ASSERT_TRUE(program_->PumpUntil([&] { return ups() == 2; }));
  // Client coordinates: the window starts at (100, 50). Moves not yet read merge into the last
  // one, as Win32 queues them.
  const Touched expected[] = {{WM_LBUTTONDOWN, 10, 10}, {WM_LBUTTONUP, 10, 10}, {WM_LBUTTONDOWN, 10, 10}};
  ASSERT_GE(g_touched.size(), 5u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_touched[i].msg, expected[i].msg);
    EXPECT_EQ(g_touched[i].x, expected[i].x);
    EXPECT_EQ(g_touched[i].y, expected[i].y);
  }
  for (size_t i = 3; i + 1 < g_touched.size(); ++i) EXPECT_EQ(g_touched[i].msg, static_cast<UINT>(WM_MOUSEMOVE));
  const Touched& lastMove = g_touched[g_touched.size() - 2];
  EXPECT_EQ(lastMove.x, 30);
  EXPECT_EQ(lastMove.y, 30);
  EXPECT_EQ(g_touched.back().msg, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(g_touched.back().x, 30);
  DestroyWindow(h);
  int code = -1;
  EXPECT_EQ(Ctl({"touch", "700", "400"}, &code),
            "error no window took the touch at 700 400 (none is shown there, or it is disabled)");
  EXPECT_EQ(code, 1);
}

// Dispatch orders go to velk-dispatch's control port, found in the runtime folder.
TEST_F(SiblingProcessTest, DispatchOrdersGoToTheDispatchSimulator) {
  int code = -1;
  EXPECT_EQ(Ctl({"offer"}, &code).compare(0, 39, "error no dispatch simulator on this dev"), 0);
  EXPECT_EQ(code, 1);
  Child dispatch(
      {VELK_DISPATCH_EXE, "--listen", "127.0.0.1:0", "--notice-to", "127.0.0.1:9", "--callinfo-to", "127.0.0.1:9"});
  ASSERT_EQ(dispatch.Line().compare(0, 23, "velk-dispatch dispatch="), 0);
  EXPECT_EQ(Ctl({"dispatch", "status"}).compare(0, 8, "ok port="), 0);
  EXPECT_EQ(Ctl({"offer"}, &code).compare(0, 2, "ok"), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Ctl({"dispatch", "fault", "2", "nonsense"}, &code).compare(0, 5, "error"), 0);
  EXPECT_EQ(code, 1);
}

// The screen of the process that owns a window, saved by that process's display.
TEST_F(SiblingProcessTest, ScreenshotSavesTheScreenOfTheWindowsProcess) {
  platform::ComposeScreen();  // this process's display runs (headless)
  std::string file = root_ + "/../shot.png";
  EXPECT_EQ(Ctl({"screenshot", file}), "ok " + file);  // "Velkaris" is this process's stand-in
  std::ifstream in(file, std::ios::binary);
  std::string head(24, '\0');
  in.read(head.data(), 24);
  // PNG signature, then IHDR: 800 x 480.
  EXPECT_EQ(velk::test::Hex(head), "89 50 4e 47 0d 0a 1a 0a 00 00 00 0d 49 48 44 52 00 00 03 20 00 00 01 e0");
  int code = -1;
  EXPECT_EQ(Ctl({"screenshot", file, "NoSuchWindow"}, &code),
            "error no window NoSuchWindow on this device (its windows: Velkaris)");
  EXPECT_EQ(code, 1);
}

// Each error names its cause and ends the tool with 1 (an error) or 2 (bad usage: one line and
// the hint, never the whole usage).
TEST_F(SiblingProcessTest, EveryErrorNamesItsCauseWithItsExitCode) {
  platform::ComposeScreen();  // the stand-in's display runs, so a screenshot is answered
  const std::string emptyRuntime = root_ + "/../idle-runtime";
  std::filesystem::create_directories(emptyRuntime);
  const std::string kHint = "velk-ctl --help lists the commands and options";
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> words;
    int code;
    std::vector<std::string> lines;  // each expected line starts so
  } cases[] = {
      {"no command", {}, {}, 2, {"velk-ctl: no command", kHint}},
      {"unknown command", {}, {"fly"}, 2, {"velk-ctl: unknown command fly", kHint}},
      {"bad time-out", {}, {"--timeout", "soon", "status", "VelkModem"}, 2,
       {"velk-ctl: --timeout takes milliseconds above 0, not soon", kHint}},
      {"option without value", {}, {"status", "VelkModem", "--root"}, 2, {"velk-ctl: usage: status ROLE", kHint}},
      {"no root", {"-u", "VELK_ROOT"}, {"status", "VelkModem"}, 2,
       {"velk-ctl: no device: give --root DIR or set VELK_ROOT", kHint}},
      {"root not a folder", {"-u", "VELK_ROOT"}, {"--root", root_ + "/none", "status", "VelkModem"}, 1,
       {"error no device folder " + root_ + "/none"}},
      {"runtime of no device", {"VELK_RUNTIME=" + emptyRuntime}, {"status", "VelkModem"}, 1,
       {"error no VelkModem window: the runtime folder " + emptyRuntime +
        " holds no running device (VELK_RUNTIME names it; set VELK_RUNTIME to the runtime folder scripts/run "
        "printed)"}},
      {"runtime unset", {"-u", "VELK_RUNTIME"}, {"screenshot", "x.png"}, 1, {"error no window Velkaris: the runtime folder /tmp/velk-rt-"}},
      {"touch off the screen", {}, {"touch", "800", "240"}, 2, {"velk-ctl: 800 240 is outside the 800 x 480 screen", kHint}},
      {"drag off the screen", {}, {"drag", "10", "10", "10", "480"}, 2,
       {"velk-ctl: 10 480 is outside the 800 x 480 screen", kHint}},
      {"screenshot not written", {}, {"screenshot", root_ + "/no/such/x.png"}, 1,
       {"error the screen of Velkaris was not saved: cannot write " + root_ + "/no/such/x.png: No such file or directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    std::vector<std::string> lines = CtlOutput(c.env, c.words, &code);
    EXPECT_EQ(code, c.code);
    ASSERT_EQ(lines.size(), c.lines.size()) << (lines.empty() ? "" : lines[0]);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].compare(0, c.lines[i].size(), c.lines[i]), 0) << lines[i];
    if (std::string(c.name) == "runtime unset") {
      EXPECT_NE(lines[0].find("(VELK_RUNTIME is not set, so it is this root's default;"), std::string::npos);
      const size_t at = lines[0].find("/tmp/velk-rt-");
      std::filesystem::remove_all(lines[0].substr(at, lines[0].find(' ', at) - at));
    }
  }
  int code = -1;
  std::vector<std::string> help = CtlOutput({"-u", "VELK_ROOT"}, {"--help"}, &code);
  EXPECT_EQ(code, 0);
  ASSERT_GT(help.size(), 20u);
  EXPECT_EQ(help[0].compare(0, 15, "usage: velk-ctl"), 0);
}

}  // namespace
