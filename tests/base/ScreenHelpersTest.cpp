// The small helpers of the screens: the close notice to the main window, the GiNi check and the
// numbered sounds.
#include <filesystem>
#include <string>
#include <vector>

#include "PlaySoundFile.h"
#include "ScreenHelpers.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace {

using platform::test::TakePlayedSounds;

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> g_seen;
HWND g_main = nullptr;
size_t g_noticesDuringDestroy = 0;

size_t Notices() {
  size_t n = 0;
  for (const Seen& s : g_seen) n += s.hwnd == g_main && s.msg == 3036;
  return n;
}

LRESULT CALLBACK RecordProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back(Seen{h, msg, wParam, lParam});
  if (msg == WM_DESTROY && h != g_main) {
    NotifyChildClosed();  // as a screen does from its OnDestroy
    g_noticesDuringDestroy = Notices();
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

HWND Make(const char16_t* title) {
  static bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = u"HelperRec";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, u"HelperRec", title, WS_POPUP, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
}

class ScreenHelpersTest : public velk::test::DeviceTest {};

TEST_F(ScreenHelpersTest, TheCloseNoticeIsPostedToTheMainWindow) {
  g_seen.clear();
  g_noticesDuringDestroy = 0;
  NotifyChildClosed();  // no main window yet: nothing to tell, nothing breaks
  g_main = Make(u"Velkaris");
  HWND screen = Make(u"CallService");
  ASSERT_TRUE(g_main && screen);
  ASSERT_TRUE(DestroyWindow(screen));
  EXPECT_EQ(g_noticesDuringDestroy, 0u) << "the main window is not entered while the screen is destroyed";
  EXPECT_EQ(Notices(), 0u);

  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "a posted message waits in the queue";
  EXPECT_EQ(m.hwnd, g_main);
  EXPECT_EQ(m.message, 3036u) << "UM_COMMAND";
  EXPECT_EQ(m.wParam, 37u) << "UMC_CHILD_CLOSED";
  EXPECT_EQ(m.lParam, 0);
  DispatchMessageW(&m);
  EXPECT_EQ(Notices(), 1u);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "one notice";
  DestroyWindow(g_main);
}

TEST_F(ScreenHelpersTest, GiniIsInstalledWhenEitherBinFolderIsOnTheCard) {
  struct Case {
    const char* name;
    std::vector<std::string> dirs;
    int expected;
  };
  const Case cases[] = {
      {"nothing on the card", {}, 0},
      {"SpeedNavi", {"\\SDMMC\\SpeedNavi_GiNi\\Bin"}, 1},
      {"GNX", {"\\SDMMC\\GNX\\Bin"}, 1},
      {"GNX without its Bin folder", {"\\SDMMC\\GNX"}, 0},
      {"the base navigation program", {"\\SDMMC\\SKNavi\\Bin"}, 0},
      {"names in another case", {"\\sdmmc\\gnx\\BIN"}, 1},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(HostPath("\\SDMMC"));
    std::filesystem::remove_all(HostPath("\\sdmmc"));
    if (c.dirs.empty()) MakeHostDir("\\SDMMC");
    for (const std::string& d : c.dirs) MakeHostDir(d);
    EXPECT_EQ(IsGiniInstalled(), c.expected) << c.name;
  }
}

std::string Wav(unsigned ms) {
  auto le = [](unsigned v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
  };
  std::string data(ms * 16, '\0');  // 8,000 Hz, mono, 16 bits
  std::string fmt = le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2);
  std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(static_cast<unsigned>(data.size()), 4) + data;
  return "RIFF" + le(static_cast<unsigned>(body.size()), 4) + body;
}

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

class PlaySoundFileTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::test::UseManualClock(1700000000000LL, 1000);
    for (int n : {25, 26, 39, 52, 55})
      WriteHostFile("\\ResidentFlash\\Velkaris\\sound\\call_" + std::to_string(n) + ".wav", Wav(100 * n));
  }
};

TEST_F(PlaySoundFileTest, SoundsByNumberAndRegionCode) {
  struct Case {
    const char* name;
    int id;
    int flags;
    const char16_t* played;  // empty: a stop
    DWORD playedFlags;
    DWORD waitedMs;
  };
  const Case cases[] = {
      {"the start prompt, waited for", 25, 0, u"\\ResidentFlash\\Velkaris\\sound\\call_25.wav", 0, 2500},
      {"the end prompt, asynchronous", 26, 1, u"\\ResidentFlash\\Velkaris\\sound\\call_26.wav", 1, 0},
      {"Seoul speaks sound 39", 11000, 0, u"\\ResidentFlash\\Velkaris\\sound\\call_39.wav", 0, 3900},
      {"Jeju speaks sound 52", 50000, 1, u"\\ResidentFlash\\Velkaris\\sound\\call_52.wav", 1, 0},
      {"the key click never waits", 55, 0, u"\\ResidentFlash\\Velkaris\\sound\\call_55.wav", 1, 0},
      {"a missing file stops the sound", 72, 0, u"", 0, 0},
  };
  for (const Case& c : cases) {
    DWORD before = GetTickCount();
    PlaySoundFile(c.id, c.flags);
    EXPECT_EQ(GetTickCount() - before, c.waitedMs) << c.name;
    auto played = TakePlayedSounds();
    ASSERT_EQ(played.size(), 1u) << c.name;
    EXPECT_EQ(Narrow(played[0].path), Narrow(c.played)) << c.name;
    EXPECT_EQ(played[0].flags, c.playedFlags) << c.name;
    PlaySoundW(nullptr, nullptr, 0);
    TakePlayedSounds();
  }
}

TEST_F(PlaySoundFileTest, AMissingFileStopsTheSoundThatPlays) {
  PlaySoundFile(26, 1);
  platform::test::AdvanceClock(400);
  PlaySoundFile(99, 1);
  EXPECT_FALSE(platform::test::SoundPlaying());
  auto played = TakePlayedSounds();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].stopTick, std::optional<DWORD>(1400));
  EXPECT_TRUE(played[1].path.empty());
}

}  // namespace
