// One thread's queue: the order in which it is read, timers on the device clock, WM_QUIT,
// thread messages and what may not be posted.
#include "WindowTestSupport.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::MakeWindow;
using velk::test::Names;
using velk::test::Pump;
using velk::test::Recorder;

class MessageQueueTest : public velk::test::WindowTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::test::UseManualClock(0, 0);
  }
};

TEST_F(MessageQueueTest, TheQueueIsReadPostedQuitInputPaintThenTimers) {
  HWND w = MakeWindow(u"w", "W", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  ASSERT_TRUE(w);
  Pump();  // the first paint of the new window
  ASSERT_EQ(SetTimer(w, 9, 100, nullptr), 9u);
  platform::test::AdvanceClock(100);
  InvalidateRect(w, nullptr, FALSE);
  ASSERT_TRUE(platform::test::InjectMouse(platform::test::Mouse::kDown, 10, 10));
  ASSERT_TRUE(PostMessageW(w, WM_USER + 1, 1, 0));
  PostQuitMessage(5);
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 2, 0));
  EXPECT_EQ(Names(Pump()), "WM_USER+1(1), WM_USER+2(2), WM_QUIT(5), WM_LBUTTONDOWN(1), WM_PAINT(0), WM_TIMER(9)");
}

TEST_F(MessageQueueTest, GetMessageReturnsZeroForQuitAndMinusOneForABadFilter) {
  PostQuitMessage(3);
  MSG m;
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(GetMessageW(&m, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7ffffff0)), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(MessageQueueTest, ALateTimerGivesOneMessageAndKeepsItsPeriod) {
  HWND w = MakeWindow(u"w", "W");
  SetTimer(w, 7, 100, nullptr);
  platform::test::AdvanceClock(350);  // due at 100, 200 and 300, never read
  EXPECT_EQ(Names(Pump()), "WM_TIMER(7)");
  platform::test::AdvanceClock(49);  // 399: the next is due at 400, not 450
  EXPECT_EQ(Names(Pump()), "");
  platform::test::AdvanceClock(1);
  EXPECT_EQ(Names(Pump()), "WM_TIMER(7)");
}

TEST_F(MessageQueueTest, PeekWithoutRemoveLeavesTheTimerDue) {
  HWND w = MakeWindow(u"w", "W");
  SetTimer(w, 1, 100, nullptr);
  platform::test::AdvanceClock(100);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(Names(Pump()), "WM_TIMER(1)");
}

TEST_F(MessageQueueTest, SettingATimerAgainReplacesItAndExpiredTimersComeEarliestFirst) {
  HWND w = MakeWindow(u"w", "W");
  SetTimer(w, 1, 100, nullptr);
  SetTimer(w, 1, 500, nullptr);
  platform::test::AdvanceClock(100);
  EXPECT_EQ(Names(Pump()), "");
  platform::test::AdvanceClock(400);
  EXPECT_EQ(Names(Pump()), "WM_TIMER(1)");
  ASSERT_TRUE(KillTimer(w, 1));
  EXPECT_FALSE(KillTimer(w, 1));

  SetTimer(w, 2, 300, nullptr);
  SetTimer(w, 3, 200, nullptr);
  platform::test::AdvanceClock(300);
  EXPECT_EQ(Names(Pump()), "WM_TIMER(3), WM_TIMER(2)");
  platform::test::AdvanceClock(1000);
  KillTimer(w, 2);
  KillTimer(w, 3);
  EXPECT_EQ(Names(Pump()), "");
}

TEST_F(MessageQueueTest, TimersAndPostedMessagesDieWithTheirWindow) {
  HWND w = MakeWindow(u"w", "W");
  SetTimer(w, 1, 100, nullptr);
  PostMessageW(w, WM_USER, 0, 0);
  ASSERT_TRUE(DestroyWindow(w));
  platform::test::AdvanceClock(1000);
  EXPECT_EQ(Names(Pump()), "");
  EXPECT_FALSE(KillTimer(w, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(SetTimer(w, 1, 100, nullptr), 0u);
  EXPECT_FALSE(PostMessageW(w, WM_USER, 0, 0));
}

TEST_F(MessageQueueTest, GetMessageSleepsUntilTheTimerIsDueOnTheDeviceClock) {
  static DWORD calledAt = 0;
  calledAt = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 250, [](HWND, UINT msg, UINT_PTR, DWORD tick) {
    if (msg == WM_TIMER) calledAt = tick;
  });
  ASSERT_NE(id, 0u);
  MSG m;
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);  // nobody else runs: the clock jumps to 250
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, id);
  DispatchMessageW(&m);
  EXPECT_EQ(calledAt, 250u);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(MessageQueueTest, MessagesThatCarryPointersCannotBePosted) {
  HWND w = MakeWindow(u"w", "W");
  COPYDATASTRUCT cds{1, 0, nullptr};
  EXPECT_FALSE(PostMessageW(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  EXPECT_FALSE(PostThreadMessageW(0x7fff, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST_F(MessageQueueTest, MsgWaitReturnsForAnObjectOrForInput) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 700, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetTickCount(), 700u);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 700, QS_POSTMESSAGE), 1u);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_TIMER), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(ev);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_TIMER), WAIT_OBJECT_0);
  CloseHandle(ev);
}

}  // namespace
