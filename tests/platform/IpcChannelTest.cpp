// Who may reach the terminal's windows through its window-message socket: a process of another
// user may not, a process of the device's user cannot pass for another one, and a frame whose
// pointer was not carried is refused, whoever sends it. The stranger is ipc_stranger.
#include <unistd.h>

#include <string>
#include <vector>

#include "IpcTestSupport.h"
#include "KernelTestSupport.h"
#include "WindowPeerProcess.h"
#include "WindowTestSupport.h"
#include "platform/clock.h"
#include "support/ChildProcess.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::MakeWindow;
using velk::test::Peer;
using velk::test::RawFrame;
using velk::test::Recorder;

constexpr uint32_t kNobody = 65534;
constexpr UINT kHang = WM_USER + 6;

uint32_t Id(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

// What ipc_stranger made of each of this process's listening sockets.
std::vector<std::string> Stranger(const std::string& uid, const std::string& frames) {
  std::vector<std::string> outcomes;
  for (const std::string& address : velk::test::ListeningSocketsOf(::getpid())) {
    velk::test::ChildProcess child({VELK_IPC_STRANGER, uid, address, velk::test::HexOf(frames)});
    outcomes.push_back(child.Line(20000));
  }
  return outcomes;
}

class IpcChannelTest : public velk::test::WindowTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Recorder::Get().Clear();
  }
};

TEST_F(IpcChannelTest, AProcessOfAnotherUserCannotSendTheTerminalAMessage) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a process as another user";
  HWND mine = MakeWindow(u"Velkaris", "V", WS_POPUP | WS_VISIBLE);
  RawFrame post;
  post.type = 3;
  post.hwnd = Id(mine);
  post.msg = WM_USER + 77;
  RawFrame disable;  // a window operation, answered by the channel itself
  disable.type = 5;
  disable.seq = 9;
  disable.hwnd = Id(mine);
  disable.msg = 3;
  disable.wParam = 0;
  std::vector<std::string> outcomes = Stranger(std::to_string(kNobody), post.Bytes() + disable.Bytes());
  ASSERT_FALSE(outcomes.empty()) << "the terminal listens for window messages";
  for (const std::string& o : outcomes) EXPECT_EQ(o, "refused");
  velk::test::Pump();
  EXPECT_TRUE(IsWindowEnabled(mine));
  EXPECT_TRUE(Recorder::Get().Of({WM_USER + 77}).empty());
}

TEST_F(IpcChannelTest, AProcessOfTheDevicesUserIsHeard) {
  HWND mine = MakeWindow(u"Velkaris", "V", WS_POPUP | WS_VISIBLE);
  RawFrame unknownOp;
  unknownOp.type = 5;
  unknownOp.seq = 9;
  unknownOp.hwnd = Id(mine);
  unknownOp.msg = 99;
  std::vector<std::string> outcomes = Stranger("-", unknownOp.Bytes());
  ASSERT_FALSE(outcomes.empty());
  for (const std::string& o : outcomes) EXPECT_EQ(o, "answered 0 0");
}

TEST_F(IpcChannelTest, ARepliesSenderIsTheProcessTheKernelNamesNotTheFrame) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  HWND mine = MakeWindow(u"tester", "T");
  platform::test::UseManualClock(0, 0);
  // While the send to the hung peer waits, another process answers in its name every request
  // this process may have made; then the clock runs out.
  HANDLE forger = velk::test::StartThread([&] {
    if (peer.Expect("msg PeerMain " + std::to_string(kHang)).empty()) return DWORD{1};
    std::string frames;
    for (uint64_t seq = 1; seq <= 64; ++seq) {
      RawFrame reply;
      reply.type = 4;
      reply.seq = seq;
      reply.pid = static_cast<uint32_t>(peer.pid());
      reply.lParam = 4242;
      frames += reply.Bytes();
    }
    RawFrame unknownOp;  // its answer tells that the replies before it were read
    unknownOp.type = 5;
    unknownOp.seq = 1000;
    unknownOp.hwnd = Id(mine);
    unknownOp.msg = 99;
    std::vector<std::string> outcomes = Stranger("-", frames + unknownOp.Bytes());
    platform::test::WaitForOtherThreadsBlocked();
    platform::test::AdvanceClock(5000);
    for (const std::string& o : outcomes)
      if (o != "answered 0 0") return DWORD{2};
    return outcomes.empty() ? DWORD{3} : DWORD{0};
  });
  DWORD_PTR result = 0;
  EXPECT_EQ(SendMessageTimeoutW(peer.main(), kHang, 0, 0, SMTO_NORMAL, 5000, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0u);
  WaitForSingleObject(forger, INFINITE);
  DWORD code = 9;
  GetExitCodeThread(forger, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(forger);
}

TEST_F(IpcChannelTest, AFrameWithAnAddressAndNothingCarriedIsRefused) {
  HWND mine = MakeWindow(u"Velkaris", "V", WS_POPUP | WS_VISIBLE);
  Recorder::Get().Clear();
  auto frame = [&](uint8_t type, UINT msg, uint64_t wParam, uint64_t lParam) {
    RawFrame f;
    f.type = type;
    f.hwnd = Id(mine);
    f.msg = msg;
    f.wParam = wParam;
    f.lParam = lParam;
    return f.Bytes();
  };
  std::string frames = frame(3, WM_TIMER, 1, 0x7f0000001000) + frame(3, WM_COPYDATA, 0, 0x7f0000002000) +
                       frame(2, WM_DEVICECHANGE, 0x8000, 0x7f0000003000) + frame(2, WM_SETTEXT, 0, 0) +
                       frame(1, WM_NCCREATE, 0, 0x7f0000004000);
  RawFrame setText;  // sent, so its answer comes after everything before it was read
  setText.type = 1;
  setText.seq = 7;
  setText.hwnd = Id(mine);
  setText.msg = WM_SETTEXT;
  setText.lParam = 0x7f0000005000;
  std::vector<std::string> outcomes = Stranger("-", frames + setText.Bytes());
  ASSERT_FALSE(outcomes.empty());
  for (const std::string& o : outcomes) {
    EXPECT_EQ(o.rfind("answered ", 0), 0u) << o;
    EXPECT_NE(o, "answered 0 1") << "refused, not handled";
  }
  velk::test::Pump();
  EXPECT_EQ(Recorder::Get().Describe(Recorder::Get().Of({WM_TIMER, WM_COPYDATA, WM_DEVICECHANGE, WM_SETTEXT, WM_NCCREATE})),
            "");
  char16_t title[16];
  GetWindowTextW(mine, title, 16);
  EXPECT_EQ(std::u16string(title), u"Velkaris");
  EXPECT_EQ(FindWindowW(nullptr, u"Velkaris"), mine);
}

}  // namespace
