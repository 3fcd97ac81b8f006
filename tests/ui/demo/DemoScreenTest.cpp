// The demonstration screen as its own process on a device made by velk-device, in the headless
// display and in an SDL window under Xvfb: velk-ctl's screenshots show its pictures and Korean
// texts where the layout puts them, velk-ctl's touch presses its button, a held finger shows the
// pressed look, and under Xvfb the X window shows the same pixels.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DemoTestSupport.h"
#include "platform/window.h"
#include "support/DeviceTest.h"

namespace velk::test {
namespace {

// The default image set's palette.
constexpr uint32_t kBackdrop = 0x2E3A4A;  // full-screen backgrounds
constexpr uint32_t kBand = 0x3E4E63;      // their title band
constexpr uint32_t kPanel = 0xC8D3DF;     // pictures
constexpr uint32_t kButton = 0x4F8A8B;    // a button at rest
constexpr uint32_t kPressed = 0xF0A040;   // a pressed button
// The screen's text colours: white, and warm yellow once something was counted.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kCounted = 0xFFD250;

struct Box {
  int left, top, right, bottom;
  bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
// Places from the call-service pictures' table and the screen's text layout.
constexpr Box kTitleText{300, 72, 780, 112};
constexpr Box kCountText{300, 150, 780, 210};
constexpr Box kHintText{300, 280, 780, 360};
constexpr Box kAccept{224, 402, 392, 465};
constexpr Box kRefuse{408, 402, 576, 465};

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xff); }
int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s : {16, 8, 0}) d = std::max(d, std::abs(Channel(a, s) - Channel(b, s)));
  return d;
}
// Text ink: far from the background it is drawn on.
bool IsInk(uint32_t c) { return Distance(c, kBackdrop) > 100; }

struct Probe {
  const char* name;
  int x, y;
  uint32_t colour;
};
// Points a few pixels inside and outside each picture's rectangle, clear of its label; JPEG
// leaves flat areas within a few steps of their colour.
constexpr Probe kLayout[] = {
    {"background", 40, 300, kBackdrop},
    {"title band", 20, 28, kBand},
    {"connect picture, top left", 111, 126, kPanel},
    {"connect picture, bottom right", 274, 208, kPanel},
    {"left of the connect picture", 103, 160, kBackdrop},
    {"above the connect picture", 190, 118, kBackdrop},
    {"right of the connect picture", 282, 160, kBackdrop},
    {"waiting-zone picture, top left", 146, 280, kPanel},
    {"waiting-zone picture, bottom right", 240, 356, kPanel},
    {"left of the waiting-zone picture", 138, 318, kBackdrop},
    {"below the waiting-zone picture", 193, 364, kBackdrop},
    {"accept button, top left", 230, 408, kButton},
    {"accept button, bottom right", 382, 455, kButton},
    {"left of the accept button", 220, 430, kBackdrop},
    {"between the buttons", 400, 430, kBackdrop},
    {"refuse button, top left", 414, 408, kButton},
    {"refuse button, bottom right", 565, 455, kButton},
    {"right of the refuse button", 580, 430, kBackdrop},
};
constexpr int kJpegTolerance = 12;

void ExpectLayout(const Picture& p, const char* state, const Box* pressed) {
  for (const Probe& probe : kLayout) {
    const bool inPressed = pressed && pressed->Holds(probe.x, probe.y);
    const uint32_t want = inPressed ? kPressed : probe.colour;
    EXPECT_LE(Distance(p.At(probe.x, probe.y), want), kJpegTolerance)
        << state << ": " << probe.name << (inPressed ? " (pressed)" : "") << " at " << probe.x << "," << probe.y
        << " is " << std::hex << p.At(probe.x, probe.y) << ", not " << want;
  }
}

struct InkStats {
  int count = 0;
  int nearWhite = 0, nearCounted = 0;
  int top = -1, bottom = -1;  // rows with ink
  int left = -1, right = -1;  // columns with ink
};
InkStats InkIn(const Picture& p, const Box& b) {
  InkStats s;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) {
      const uint32_t c = p.At(x, y);
      if (!IsInk(c)) continue;
      ++s.count;
      s.nearWhite += Distance(c, kWhite) <= 8;
      s.nearCounted += Distance(c, kCounted) <= 8;
      if (s.top < 0) s.top = y;
      s.bottom = y + 1;
      if (s.left < 0 || x < s.left) s.left = x;
      if (x + 1 > s.right) s.right = x + 1;
    }
  return s;
}

// Korean text in white, a few hundred pixels of it, inside its box; nothing drawn between the
// boxes on the right half of the screen. Hangul syllables are about one em wide, so each text is
// at least as wide as its syllables at its size; the fallback face's empty boxes are much narrower.
struct TextBox {
  const char* name;
  Box box;
  int minWidth;
};
constexpr TextBox kTexts[] = {
    {"title (8 syllables at 30 px)", kTitleText, 180},
    {"count (3 syllables and a digit at 44 px)", kCountText, 120},
    {"hint (its longer line: 11 syllables and a digit at 24 px)", kHintText, 240},
};

void ExpectTexts(const Picture& p, const char* state, uint32_t countColour) {
  for (const TextBox& t : kTexts) {
    const InkStats s = InkIn(p, t.box);
    const bool counted = t.box.top == kCountText.top && countColour == kCounted;
    EXPECT_GT(s.count, 300) << state << ": the " << t.name << " has too little ink";
    EXPECT_GE(s.right - s.left, t.minWidth) << state << ": the " << t.name << " is not drawn in the Korean face";
    EXPECT_GT(counted ? s.nearCounted : s.nearWhite, 40) << state << ": the " << t.name << "'s colour";
    if (counted) {
      EXPECT_EQ(s.nearWhite, 0) << state << ": the count is still white";
    }
  }
  const InkStats hint = InkIn(p, kHintText);
  EXPECT_GT(hint.bottom - hint.top, 40) << state << ": the hint is not on two lines";
  int stray = 0;
  for (int y = 56; y < 400; ++y)
    for (int x = 300; x < 790; ++x)
      if (!kTitleText.Holds(x, y) && !kCountText.Holds(x, y) && !kHintText.Holds(x, y)) stray += IsInk(p.At(x, y));
  EXPECT_EQ(stray, 0) << state << ": ink outside the text boxes";
}

// Pixels that differ between two screenshots, and whether they all lie inside `box`.
struct Difference {
  int count = 0;
  int outside = 0;
};
Difference Compare(const Picture& a, const Picture& b, const Box& box) {
  Difference d;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.At(x, y) != b.At(x, y)) {
        ++d.count;
        d.outside += !box.Holds(x, y);
      }
  return d;
}

using Env = std::vector<std::pair<std::string, std::string>>;

class DemoScreenTest : public DeviceTest {
 protected:
  void TearDown() override {
    demo_.reset();  // before the device goes
    xvfb_.reset();
    DeviceTest::TearDown();
  }

  std::string Scratch(const std::string& name) const {
    return std::filesystem::path(root_).parent_path().string() + "/" + name;
  }

  std::string Errors(const std::string& name) const {
    std::ifstream in(Scratch(name));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Every line of the device's hourly logs so far.
  std::string DeviceLog() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(HostPath("\\ResidentFlash\\Log"), ec)) {
      std::ifstream in(e.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }

  // velk-ctl with these words; its answer line.
  std::string Ctl(const std::vector<std::string>& words) {
    std::vector<std::string> argv{VELK_CTL_EXE};
    argv.insert(argv.end(), words.begin(), words.end());
    RunResult r = RunToEnd(argv, Scratch("velk-ctl.err"), 20000);
    return r.line;
  }

  Picture Screenshot(const std::string& name) {
    const std::string file = Scratch(name);
    Picture p;
    EXPECT_EQ(Ctl({"screenshot", file, "VelkDemo"}), "ok " + file) << Errors("velk-ctl.err");
    std::string why;
    EXPECT_TRUE(ReadPng(file, &p, &why)) << name << ": " << why;
    EXPECT_EQ(p.width, 800);
    EXPECT_EQ(p.height, 480);
    if (p.width != 800 || p.height != 480) p = Picture{800, 480, std::vector<uint8_t>(800 * 480 * 3, 0)};
    return p;
  }

  bool Await(const std::string& line) {
    const bool ok = demo_->WaitForLine(line, 30000);
    std::string seen;
    for (const std::string& l : demo_->Seen()) seen += "  " + l + "\n";
    EXPECT_TRUE(ok) << "no \"" << line << "\" from velk-demo-screen; it said:\n"
                    << seen << "stderr:\n"
                    << Errors("demo.err");
    return ok;
  }

  // The X window shows `want` (within a few seconds of the display's refresh).
  void ExpectShownInX(const Picture& want, const char* state) {
    if (!xvfb_) return;
    Picture shown;
    std::string why;
    Difference d;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (GrabXWindow(xvfb_->display(), "Velkaris", &shown, &why) && shown.width == 800 && shown.height == 480)
        d = Compare(shown, want, Box{0, 0, 0, 0});
      else
        d.count = -1;
    } while (d.count != 0 && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(d.count, 0) << state << ": the SDL window does not show the screen (" << why << ", " << shown.width << "x"
                          << shown.height << ")";
  }

  // Makes the device, starts the screen in the display named, and walks it through a count, a
  // held press and a reset.
  void Exercise(const std::string& display, Env env) {
    RunResult made = RunToEnd({VELK_DEVICE_EXE, "create", root_, "--force"}, Scratch("velk-device.err"), 30000);
    ASSERT_EQ(made.code, 0) << Errors("velk-device.err");
    env.emplace_back("VELK_DISPLAY", display);
    demo_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{VELK_DEMO_EXE, "--title", "VelkDemo", "--seconds", "600"}, env, Scratch("demo.err"));
    ASSERT_TRUE(demo_->Started());
    ASSERT_TRUE(Await("shown count=0 pressed=-1"));
    EXPECT_EQ(demo_->Seen().front().rfind("velk-demo-screen title=VelkDemo pid=", 0), 0u) << demo_->Seen().front();

    const Picture first = Screenshot("first.png");
    ExpectLayout(first, "at rest", nullptr);
    ExpectTexts(first, "at rest", kWhite);
    ExpectShownInX(first, "at rest");

    EXPECT_EQ(Ctl({"touch", "300", "430"}), "ok");
    ASSERT_TRUE(Await("tap accept count=1"));
    ASSERT_TRUE(Await("shown count=1 pressed=-1"));
    EXPECT_NE(DeviceLog().find("CDemoScreenDlg::OnButtonTap"), std::string::npos) << DeviceLog();
    EXPECT_NE(DeviceLog().find(" accept count=1\r\n"), std::string::npos) << DeviceLog();
    const Picture counted = Screenshot("counted.png");
    ExpectLayout(counted, "counted", nullptr);
    ExpectTexts(counted, "counted", kCounted);
    const Difference byTap = Compare(first, counted, kCountText);
    EXPECT_GT(byTap.count, 0) << "the tap changed nothing";
    EXPECT_EQ(byTap.outside, 0) << "the tap changed more than the count";
    ExpectShownInX(counted, "counted");

    // A finger held on the refuse button: its pressed look, nothing else changes.
    ASSERT_TRUE(platform::test::InjectMouse(platform::test::Mouse::kDown, 490, 430));
    ASSERT_TRUE(Await("shown count=1 pressed=1"));
    const Picture held = Screenshot("held.png");
    ExpectLayout(held, "refuse held", &kRefuse);
    const Difference byPress = Compare(counted, held, kRefuse);
    EXPECT_GT(byPress.count, 0);
    EXPECT_EQ(byPress.outside, 0) << "the press changed more than its button";
    ExpectShownInX(held, "refuse held");
    const std::string keep = std::string(VELK_DEMO_OUTPUT_DIR) + "/demo-screen-" + display + ".png";
    std::error_code ec;
    std::filesystem::copy_file(Scratch("held.png"), keep, std::filesystem::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << keep << ": " << ec.message();
    std::printf("demo screen (%s display, refuse held, count 1): %s\n", display.c_str(), keep.c_str());

    ASSERT_TRUE(platform::test::InjectMouse(platform::test::Mouse::kUp, 490, 430));
    ASSERT_TRUE(Await("tap refuse count=0"));
    ASSERT_TRUE(Await("shown count=0 pressed=-1"));
    const Picture reset = Screenshot("reset.png");
    EXPECT_EQ(Compare(first, reset, Box{0, 0, 0, 0}).count, 0) << "the reset screen is not the first one";

    EXPECT_EQ(Ctl({"send", "VelkDemo", "WM_CLOSE"}).rfind("ok", 0), 0u);
    ASSERT_TRUE(Await("velk-demo-screen end count=0"));
    ASSERT_TRUE(demo_->Wait(20000)) << "velk-demo-screen did not end";
    EXPECT_EQ(demo_->code(), 0) << Errors("demo.err");
  }

  std::unique_ptr<ChildProcess> demo_;
  std::unique_ptr<Xvfb> xvfb_;
};

TEST_F(DemoScreenTest, HeadlessDisplay) { Exercise("headless", {}); }

// The time limit is device time: at 1,000 times the speed, 60 seconds pass in a blink.
TEST_F(DemoScreenTest, EndsAtItsTimeLimit) {
  RunResult made = RunToEnd({VELK_DEVICE_EXE, "create", root_, "--force"}, Scratch("velk-device.err"), 30000);
  ASSERT_EQ(made.code, 0) << Errors("velk-device.err");
  WriteHostFile("\\platform.ini", ReadHostFile("\\platform.ini") + "time_scale = 1000\n");
  demo_ = std::make_unique<ChildProcess>(std::vector<std::string>{VELK_DEMO_EXE, "--seconds", "60"}, Env{},
                                      Scratch("demo.err"));
  ASSERT_TRUE(Await("shown count=0 pressed=-1"));
  ASSERT_TRUE(Await("velk-demo-screen end count=0"));
  ASSERT_TRUE(demo_->Wait(20000)) << "velk-demo-screen did not end";
  EXPECT_EQ(demo_->code(), 0) << Errors("demo.err");
}

TEST_F(DemoScreenTest, SdlWindowUnderXvfb) {
  if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup: xvfb)";
  xvfb_ = std::make_unique<Xvfb>(Scratch("xvfb.err"));
  ASSERT_FALSE(xvfb_->display().empty()) << xvfb_->why() << "\n" << Errors("xvfb.err");
  // No bus of the host: SDL's X11 video would connect to it, and libdbus keeps buffers of that
  // connection to the end, which the leak checker reports.
  const std::string noBus = "unix:path=" + Scratch("no-bus");
  Exercise("sdl", {{"DISPLAY", xvfb_->display()},
                   {"SDL_VIDEODRIVER", "x11"},
                   {"DBUS_SESSION_BUS_ADDRESS", noBus},
                   {"DBUS_SYSTEM_BUS_ADDRESS", noBus}});
  EXPECT_EQ(Errors("demo.err").find("headless it is"), std::string::npos) << Errors("demo.err");
}

}  // namespace
}  // namespace velk::test
