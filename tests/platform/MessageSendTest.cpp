// Messages between threads: sent before posted, how a receiver sees a message arrive, a
// receiver that sends back while the sender waits, receivers that go away, time-outs on the
// device clock.
#include <atomic>
#include <chrono>

#include "KernelTestSupport.h"
#include "WindowTestSupport.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::MakeWindow;
using velk::test::Recorder;
using velk::test::StartThread;

constexpr UINT kA = WM_USER + 1, kB = WM_USER + 2, kC = WM_USER + 3, kD = WM_USER + 4;

// A thread with one recording window that waits for `go` and then reads its queue until WM_QUIT.
class Receiver {
 public:
  Receiver() {
    go_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = StartThread([this] {
      hwnd_ = MakeWindow(u"receiver", "R");
      tid_ = GetCurrentThreadId();
      SetEvent(ready_);
      WaitForSingleObject(go_, INFINITE);
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
      return DWORD{0};
    });
    WaitForSingleObject(ready_, INFINITE);
  }
  ~Receiver() {
    SetEvent(go_);
    PostThreadMessageW(tid_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(go_);
    CloseHandle(ready_);
  }
  HWND hwnd() const { return hwnd_; }
  void Go() { SetEvent(go_); }

 private:
  HANDLE go_, ready_, thread_;
  HWND hwnd_ = nullptr;
  DWORD tid_ = 0;
};

class MessageSendTest : public velk::test::WindowTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::test::UseManualClock(0, 0);
    Recorder::Get().Clear();
    Recorder::Get().React(nullptr);
  }
  void TearDown() override {
    Recorder::Get().React(nullptr);
    WindowTest::TearDown();
  }
  std::string Seq(std::initializer_list<UINT> msgs) {
    return Recorder::Get().Describe(Recorder::Get().Of(msgs));
  }
};

TEST_F(MessageSendTest, SentAndNotifiedMessagesAreHandledBeforePostedOnes) {
  Recorder::Get().React([](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT* r) {
    if (msg != kC) return false;
    *r = static_cast<LRESULT>(wParam * 10);
    return true;
  });
  Receiver rx;
  ASSERT_TRUE(PostMessageW(rx.hwnd(), kA, 1, 0));
  ASSERT_TRUE(SendNotifyMessageW(rx.hwnd(), kB, 2, 0));
  std::atomic<LRESULT> sent{-1};
  HANDLE sender = StartThread([&] {
    sent = SendMessageW(rx.hwnd(), kC, 3, 0);
    return DWORD{0};
  });
  ASSERT_TRUE(platform::test::WaitForOtherThreadsBlocked());  // the send is queued, nothing read yet
  rx.Go();
  WaitForSingleObject(sender, INFINITE);
  CloseHandle(sender);
  EXPECT_EQ(sent.load(), 30);
  // Let the receiver drain its queue first: a send arriving earlier would rightly pass the post.
  ASSERT_TRUE(platform::test::WaitForOtherThreadsBlocked());
  SendMessageW(rx.hwnd(), kD, 4, 0);
  EXPECT_EQ(Seq({kA, kB, kC, kD}), "R:WM_USER+2(2)/notify, R:WM_USER+3(3)/send, R:WM_USER+1(1)/direct, R:WM_USER+4(4)/send");
}

TEST_F(MessageSendTest, AWindowOfTheCallingThreadIsCalledDirectly) {
  HWND w = MakeWindow(u"own", "W");
  Recorder::Get().React([](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != kA) return false;
    *r = 5;
    return true;
  });
  EXPECT_EQ(SendMessageW(w, kA, 0, 0), 5);
  DWORD_PTR result = 0;
  EXPECT_EQ(SendMessageTimeoutW(w, kA, 1, 0, SMTO_NORMAL, 10, &result), 1);
  EXPECT_EQ(result, 5u);
  EXPECT_TRUE(SendNotifyMessageW(w, kB, 2, 0));
  EXPECT_EQ(Seq({kA, kB}), "W:WM_USER+1(0)/direct, W:WM_USER+1(1)/direct, W:WM_USER+2(2)/direct");
}

TEST_F(MessageSendTest, AReceiverThatSendsBackWhileTheSenderWaitsDoesNotDeadlock) {
  HWND mine = MakeWindow(u"sender", "S");
  Receiver rx;
  Recorder::Get().React([&](HWND h, UINT msg, WPARAM wParam, LPARAM, LRESULT* r) {
    if (h == rx.hwnd() && msg == kA) {
      *r = SendMessageW(mine, kB, wParam + 1, 0) + 100;  // back to the waiting sender
      return true;
    }
    if (h == mine && msg == kB) {
      *r = SendMessageW(rx.hwnd(), kC, wParam + 1, 0) + 10;  // and once more, while both wait
      return true;
    }
    if (h == rx.hwnd() && msg == kC) {
      *r = static_cast<LRESULT>(wParam);
      return true;
    }
    return false;
  });
  rx.Go();
  EXPECT_EQ(SendMessageW(rx.hwnd(), kA, 1, 0), 113);
  EXPECT_EQ(Seq({kA, kB, kC}), "R:WM_USER+1(1)/send, S:WM_USER+2(2)/send, R:WM_USER+3(3)/send");
}

TEST_F(MessageSendTest, ABlockingSendServesNothingAndTimesOut) {
  HWND mine = MakeWindow(u"sender", "S");
  Receiver rx;
  Recorder::Get().React([&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (h == rx.hwnd() && msg == kA) {
      *r = SendMessageW(mine, kB, 0, 0);
      return true;
    }
    return false;
  });
  rx.Go();
  DWORD_PTR result = 99;
  EXPECT_EQ(SendMessageTimeoutW(rx.hwnd(), kA, 0, 0, SMTO_BLOCK, 1000, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(GetTickCount(), 1000u);
  EXPECT_EQ(result, 99u);
  EXPECT_EQ(Seq({kB}), "");  // not served while blocked; served by the next read of the queue
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(Seq({kB}), "S:WM_USER+2(0)/send");
}

TEST_F(MessageSendTest, SendMessageTimeoutExpiresOnTheDeviceClock) {
  HANDLE busy = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Recorder::Get().React([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == kB) WaitForSingleObject(busy, INFINITE);
    return false;
  });
  Receiver rx;
  rx.Go();
  SendNotifyMessageW(rx.hwnd(), kB, 0, 0);  // keeps the receiver from its queue
  auto start = std::chrono::steady_clock::now();
  DWORD_PTR result = 0;
  EXPECT_EQ(SendMessageTimeoutW(rx.hwnd(), kA, 0, 0, SMTO_NORMAL, 5000, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(GetTickCount(), 5000u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  SetEvent(busy);  // the receiver still handles the message later; its answer goes nowhere
  CloseHandle(busy);
}

TEST_F(MessageSendTest, AbortIfHungGivesUpOnAQueueNotReadForFiveSeconds) {
  struct Case {
    const char* name;
    bool pumping;
    DWORD idleMs;
    bool delivered;
  } cases[] = {
      {"waiting in GetMessage for a long time", true, 6000, true},
      {"busy for four seconds", false, 4000, true},
      {"busy for six seconds", false, 6000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE busyUntil = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Recorder::Get().React([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
      if (msg == kB) WaitForSingleObject(busyUntil, INFINITE);
      if (msg != kA) return false;
      *r = 7;
      return true;
    });
    Receiver rx;
    rx.Go();
    if (!c.pumping) SendNotifyMessageW(rx.hwnd(), kB, 0, 0);
    ASSERT_TRUE(platform::test::WaitForOtherThreadsBlocked());
    platform::test::AdvanceClock(c.idleMs);
    DWORD before = GetTickCount();
    HANDLE release = StartThread([&] {
      Sleep(100);
      SetEvent(busyUntil);
      return DWORD{0};
    });
    DWORD_PTR result = 0;
    LRESULT ok = SendMessageTimeoutW(rx.hwnd(), kA, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
    EXPECT_EQ(ok != 0, c.delivered);
    if (c.delivered) {
      EXPECT_EQ(result, 7u);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
      EXPECT_EQ(GetTickCount(), before);  // at once, not after the time-out
    }
    WaitForSingleObject(release, INFINITE);
    CloseHandle(release);
    Recorder::Get().React(nullptr);
    CloseHandle(busyUntil);
  }
}

TEST_F(MessageSendTest, AReceiverThatGoesAwayReleasesTheSender) {
  enum class Gone { kThreadEnds, kWindowDestroyed };
  for (Gone how : {Gone::kThreadEnds, Gone::kWindowDestroyed}) {
    SCOPED_TRACE(how == Gone::kThreadEnds ? "its thread ends" : "its window is destroyed");
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> w{nullptr};
    HANDLE rx = StartThread([&] {
      w = MakeWindow(u"leaving", "Gone");
      SetEvent(ready);
      WaitForSingleObject(go, INFINITE);
      if (how == Gone::kWindowDestroyed) {
        DestroyWindow(w);
        WaitForSingleObject(done, INFINITE);
      }
      return DWORD{0};  // without reading its queue
    });
    WaitForSingleObject(ready, INFINITE);
    DWORD before = GetTickCount();
    HANDLE later = StartThread([&] {
      Sleep(100);
      SetEvent(go);
      return DWORD{0};
    });
    SetLastError(0);
    EXPECT_EQ(SendMessageW(w, kA, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(GetTickCount(), before + 100);
    EXPECT_FALSE(IsWindow(w));
    SetEvent(done);
    for (HANDLE t : {rx, later}) {
      WaitForSingleObject(t, INFINITE);
      CloseHandle(t);
    }
    for (HANDLE e : {go, done, ready}) CloseHandle(e);
  }
}

TEST_F(MessageSendTest, ReplyMessageReleasesTheSenderBeforeTheHandlerEnds) {
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE replied = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> afterReply{0};
  Recorder::Get().React([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != kA) return false;
    EXPECT_TRUE(InSendMessage());
    ReplyMessage(42);
    afterReply = InSendMessageEx(nullptr);
    EXPECT_FALSE(InSendMessage());
    SetEvent(replied);
    WaitForSingleObject(finish, INFINITE);
    *r = 0;
    return true;
  });
  Receiver rx;
  rx.Go();
  EXPECT_EQ(SendMessageW(rx.hwnd(), kA, 0, 0), 42);  // while the handler still waits for `finish`
  WaitForSingleObject(replied, INFINITE);
  EXPECT_EQ(afterReply.load(), ISMEX_SEND | ISMEX_REPLIED);
  SetEvent(finish);
  CloseHandle(finish);
  CloseHandle(replied);
}

TEST_F(MessageSendTest, CopyDataReachesAnotherThreadAsACopyValidDuringTheCall) {
  std::string got;
  const void* where = nullptr;
  Recorder::Get().React([&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* r) {
    if (msg != WM_COPYDATA) return false;
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
    got.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    got += "/" + std::to_string(cds->dwData);
    where = cds->lpData;
    *r = TRUE;
    return true;
  });
  Receiver rx;
  rx.Go();
  char bytes[] = {'a', 0, 'b'};
  COPYDATASTRUCT cds{9001, sizeof bytes, bytes};
  DWORD_PTR result = 0;
  ASSERT_EQ(SendMessageTimeoutW(rx.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &result), 1);
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(got, std::string("a\0b/9001", 8));
  EXPECT_NE(where, static_cast<const void*>(bytes));
  EXPECT_FALSE(SendNotifyMessageW(rx.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
}

TEST_F(MessageSendTest, OnlyTheOwningThreadDestroysAWindowOrSetsItsTimers) {
  Receiver rx;
  rx.Go();
  EXPECT_FALSE(DestroyWindow(rx.hwnd()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SetTimer(rx.hwnd(), 1, 100, nullptr), 0u);
  EXPECT_TRUE(IsWindow(rx.hwnd()));
}

}  // namespace
