// Messages and window state between two processes of one device; the other one is window_peer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "KernelTestSupport.h"
#include "WindowPeerProcess.h"
#include "WindowTestSupport.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "support/ChildProcess.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::MakeWindow;
using velk::test::Peer;
using velk::test::Recorder;

constexpr UINT kEcho = WM_USER + 1, kSendBack = WM_USER + 2, kBack = WM_USER + 3, kDie = WM_USER + 4,
               kHang = WM_USER + 6, kSetTitleOf = WM_USER + 7, kReadTitleOf = WM_USER + 8;

std::string Msg(const char* title, UINT msg, WPARAM wParam, LPARAM lParam, DWORD how) {
  std::ostringstream s;
  s << "msg " << title << " " << msg << " " << wParam << " " << lParam << " " << how;
  return s.str();
}

// Under the manual clock: a thread that moves it by `ms` once every other thread waits.
HANDLE MoveClockWhenBlocked(DWORD ms) {
  return velk::test::StartThread([ms] {
    platform::test::WaitForOtherThreadsBlocked();
    platform::test::AdvanceClock(ms);
    return DWORD{0};
  });
}

class MessageProcessTest : public velk::test::WindowTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Recorder::Get().Clear();
    Recorder::Get().React(nullptr);
  }
  void TearDown() override {
    Recorder::Get().React(nullptr);
    WindowTest::TearDown();
  }
};

TEST_F(MessageProcessTest, FindWindowSeesAnotherProcessByTitleAndClassUntilItEnds) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "closed");
    Peer peer;
    ASSERT_TRUE(peer.main());
    struct Case {
      const char16_t* cls;
      const char16_t* title;
      HWND expected;
    } cases[] = {
        {nullptr, u"peermain", peer.main()},
        {u"PEERCLASS", nullptr, peer.main()},
        {u"PeerOtherClass", u"PEEROTHER", peer.other()},
        {u"PeerClass", u"PeerOther", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(FindWindowW(c.cls, c.title), c.expected);
    EXPECT_TRUE(IsWindow(peer.main()));
    char16_t title[16];
    EXPECT_EQ(GetWindowTextW(peer.other(), title, 16), 9);
    EXPECT_EQ(std::u16string(title), u"PeerOther");
    if (killed) {
      peer.Kill();
    } else {
      EXPECT_EQ(SendMessageW(peer.main(), WM_CLOSE, 0, 0), 0);
      EXPECT_EQ(peer.Wait(), 0);
    }
    EXPECT_EQ(FindWindowW(nullptr, u"PeerMain"), nullptr);
    EXPECT_EQ(FindWindowW(u"PeerOtherClass", nullptr), nullptr);
    EXPECT_FALSE(IsWindow(peer.main()));
  }
}

TEST_F(MessageProcessTest, TheReceiverSeesHowEachMessageReachedIt) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  ASSERT_TRUE(PostMessageW(peer.main(), WM_USER + 10, 1, -1));
  EXPECT_EQ(peer.Expect("msg PeerMain 1034"), Msg("PeerMain", WM_USER + 10, 1, -1, ISMEX_NOSEND));
  ASSERT_TRUE(SendNotifyMessageW(peer.main(), WM_USER + 11, 2, 0));
  EXPECT_EQ(peer.Expect("msg PeerMain 1035"), Msg("PeerMain", WM_USER + 11, 2, 0, ISMEX_NOTIFY));
  EXPECT_EQ(SendMessageW(peer.main(), kEcho, 20, 0), 41);
  EXPECT_EQ(peer.Expect("msg PeerMain 1025"), Msg("PeerMain", kEcho, 20, 0, ISMEX_SEND));
}

TEST_F(MessageProcessTest, AReceiverThatSendsBackWhileTheSenderWaitsDoesNotDeadlock) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  HWND mine = MakeWindow(u"tester", "T");
  Recorder::Get().React([](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT* r) {
    if (msg != kBack) return false;
    *r = static_cast<LRESULT>(wParam) + 1;
    return true;
  });
  EXPECT_EQ(SendMessageW(peer.main(), kSendBack, reinterpret_cast<WPARAM>(mine), 41), 1042);
  EXPECT_EQ(Recorder::Get().Describe(Recorder::Get().Of({kBack})), "T:WM_USER+3(41)/send");
}

TEST_F(MessageProcessTest, AReceiverThatExitsMidSendReleasesTheSender) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  SetLastError(0);
  EXPECT_EQ(SendMessageW(peer.main(), kDie, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(peer.Wait(), 3);
  EXPECT_EQ(FindWindowW(nullptr, u"PeerMain"), nullptr);
  EXPECT_EQ(SendMessageW(peer.main(), kEcho, 0, 0), 0);
}

TEST_F(MessageProcessTest, CopyDataBytesArriveIntactAndNothingComesBack) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  for (size_t size : {size_t{0}, size_t{1}, size_t{65536}}) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    uint32_t fnv = 2166136261u;
    for (uint8_t b : bytes) fnv = (fnv ^ b) * 16777619u;
    COPYDATASTRUCT cds{9001, static_cast<DWORD>(size), size ? bytes.data() : nullptr};
    DWORD_PTR result = 0;
    ASSERT_EQ(SendMessageTimeoutW(peer.main(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &result), 1)
        << size;
    EXPECT_EQ(result, fnv | (static_cast<uint64_t>(size) << 32)) << size;
    std::string line = peer.Expect("msg PeerMain 74");
    EXPECT_EQ(line.substr(line.find(" cd ")), " cd 9001 " + std::to_string(size)) << size;
    if (size) {
      EXPECT_EQ(bytes[0], 7u) << "the receiver wrote on its copy; nothing comes back";
    }
  }
}

TEST_F(MessageProcessTest, SendMessageTimeoutToAHungPeerExpiresOnTheDeviceClock) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  platform::test::UseManualClock(0, 0);
  // The reply would come in real time: the clock may not jump by itself, the test moves it.
  HANDLE mover = MoveClockWhenBlocked(5000);
  DWORD_PTR result = 0;
  EXPECT_EQ(SendMessageTimeoutW(peer.main(), kHang, 0, 0, SMTO_NORMAL, 5000, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(GetTickCount(), 5000u);
  WaitForSingleObject(mover, INFINITE);
  CloseHandle(mover);
}

TEST_F(MessageProcessTest, AnAnswerThatComesAfterItsSenderGaveUpIsNotTakenForTheNextOne) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  // The peer's answer to kSendBack waits for a window of this process on another thread, which
  // holds it until the sender here has given up.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  constexpr UINT kStop = WM_USER + 50;
  HWND holder = nullptr;
  Recorder::Get().React([&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT* r) {
    if (msg != kBack) return false;
    WaitForSingleObject(release, INFINITE);
    *r = static_cast<LRESULT>(wParam) + 1;
    return true;
  });
  HANDLE loop = velk::test::StartThread([&] {
    holder = MakeWindow(u"holder", "H");
    SetEvent(made);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0 && m.message != kStop) DispatchMessageW(&m);
    return DWORD{0};
  });
  WaitForSingleObject(made, INFINITE);
  platform::test::UseManualClock(0, 0);
  HANDLE mover = MoveClockWhenBlocked(5000);
  DWORD_PTR result = 0;
  EXPECT_EQ(SendMessageTimeoutW(peer.main(), kSendBack, reinterpret_cast<WPARAM>(holder), 5, SMTO_NORMAL, 5000,
                                &result),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  WaitForSingleObject(mover, INFINITE);
  SetEvent(release);
  // The peer reads a posted message only back in its own loop, after its late answer (1006) went.
  ASSERT_TRUE(PostMessageW(peer.main(), WM_USER + 10, 0, 0));
  EXPECT_EQ(peer.Expect("msg PeerMain 1034"), Msg("PeerMain", WM_USER + 10, 0, 0, ISMEX_NOSEND));
  EXPECT_EQ(SendMessageW(peer.main(), kEcho, 20, 0), 41);
  EXPECT_EQ(SendMessageW(peer.main(), kEcho, 21, 0), 43);
  PostMessageW(holder, kStop, 0, 0);
  WaitForSingleObject(loop, INFINITE);
  for (HANDLE h : {loop, mover, release, made}) CloseHandle(h);
}

TEST_F(MessageProcessTest, SendersOnSeveralThreadsEachGetTheirOwnAnswers) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  constexpr int kThreads = 4, kEach = 100;
  HANDLE threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    threads[i] = velk::test::StartThread([&peer, i] {
      for (int k = 0; k < kEach; ++k) {
        const WPARAM w = static_cast<WPARAM>(i * 1000 + k);
        if (SendMessageW(peer.main(), kEcho, w, 0) != static_cast<LRESULT>(w * 2 + 1)) return DWORD{1};
      }
      return DWORD{0};
    });
  }
  for (int i = 0; i < kThreads; ++i) {
    WaitForSingleObject(threads[i], INFINITE);
    DWORD code = 9;
    GetExitCodeThread(threads[i], &code);
    EXPECT_EQ(code, 0u) << "thread " << i;
    CloseHandle(threads[i]);
  }
}

// A thread waiting for messages may read what other processes send to any thread of this one:
// each thread's windows still get theirs, while their neighbour waits and while it is busy.
TEST_F(MessageProcessTest, SendsFromAnotherProcessReachEachThreadWhetherItsNeighbourWaitsOrIsBusy) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  constexpr UINT kBusy = WM_USER + 51, kStop = WM_USER + 50;
  HANDLE busy = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE inside = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Recorder::Get().React([&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT* r) {
    if (msg == kBusy) {
      SetEvent(inside);
      WaitForSingleObject(busy, INFINITE);
    } else if (msg != kBack) {
      return false;
    }
    *r = static_cast<LRESULT>(wParam) + 1;
    return true;
  });
  HWND windows[2] = {};
  HANDLE made[2], loops[2];
  for (int i = 0; i < 2; ++i) {
    made[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    loops[i] = velk::test::StartThread([&, i] {
      windows[i] = MakeWindow(i ? u"second" : u"first", i ? "S" : "F");
      SetEvent(made[i]);
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0 && m.message != kStop) DispatchMessageW(&m);
      return DWORD{0};
    });
    WaitForSingleObject(made[i], INFINITE);
  }
  // The peer sends kBack (wParam = lParam here) to the window and answers its answer + 1000;
  // a message nobody reads fails the send at its time-out instead of hanging the test.
  auto viaPeer = [&](HWND target, LPARAM n) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(peer.main(), kSendBack, reinterpret_cast<WPARAM>(target), n, SMTO_NORMAL, 10000,
                               &result)
               ? static_cast<LRESULT>(result)
               : LRESULT{-1};
  };
  for (LPARAM n = 0; n < 20; ++n)
    for (HWND target : windows) ASSERT_EQ(viaPeer(target, n), 1001 + n);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ResetEvent(busy);
    ResetEvent(inside);
    ASSERT_TRUE(PostMessageW(windows[i], kBusy, 0, 0));
    WaitForSingleObject(inside, INFINITE);
    EXPECT_EQ(viaPeer(windows[1 - i], 7), 1008);
    SetEvent(busy);
    EXPECT_EQ(viaPeer(windows[i], 8), 1009);
  }
  EXPECT_EQ(Recorder::Get().Of({kBack}).size(), 44u);
  for (int i = 0; i < 2; ++i) {
    PostMessageW(windows[i], kStop, 0, 0);
    WaitForSingleObject(loops[i], INFINITE);
    CloseHandle(loops[i]);
    CloseHandle(made[i]);
  }
  CloseHandle(busy);
  CloseHandle(inside);
}

// A thread that waits for messages reads another process's connections itself; the manual
// clock must still count it as blocked until its timer.
TEST_F(MessageProcessTest, AThreadWaitingOnOtherProcessesSleepsUntilItsTimerOnTheManualClock) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  HWND mine = MakeWindow(u"tester", "T");
  ASSERT_EQ(SendMessageW(peer.main(), kEcho, 1, 0), 3);  // the connections exist from now on
  platform::test::UseManualClock(0, 0);
  const DWORD start = GetTickCount();
  ASSERT_EQ(SetTimer(mine, 4, 250, nullptr), 4u);
  MSG m;
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);  // nobody else runs: the clock jumps to the timer
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(GetTickCount() - start, 250u);
  EXPECT_TRUE(KillTimer(mine, 4));
}

TEST_F(MessageProcessTest, NotifiedAndSentMessagesOfOneThreadArriveInTheOrderTheyWereMade) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  for (WPARAM k = 0; k < 6; ++k) {
    ASSERT_TRUE(SendNotifyMessageW(peer.main(), WM_USER + 11, k, 0));
    if (k % 2) {
      EXPECT_EQ(SendMessageW(peer.main(), kEcho, k, 0), static_cast<LRESULT>(k * 2 + 1));
    }
  }
  std::vector<std::string> seen;
  for (int i = 0; i < 9; ++i) seen.push_back(peer.Line());
  const std::vector<std::string> expected = {
      Msg("PeerMain", WM_USER + 11, 0, 0, ISMEX_NOTIFY), Msg("PeerMain", WM_USER + 11, 1, 0, ISMEX_NOTIFY),
      Msg("PeerMain", kEcho, 1, 0, ISMEX_SEND),          Msg("PeerMain", WM_USER + 11, 2, 0, ISMEX_NOTIFY),
      Msg("PeerMain", WM_USER + 11, 3, 0, ISMEX_NOTIFY), Msg("PeerMain", kEcho, 3, 0, ISMEX_SEND),
      Msg("PeerMain", WM_USER + 11, 4, 0, ISMEX_NOTIFY), Msg("PeerMain", WM_USER + 11, 5, 0, ISMEX_NOTIFY),
      Msg("PeerMain", kEcho, 5, 0, ISMEX_SEND),
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(MessageProcessTest, RegisteredMessagesHaveOneIdPerNameOnTheDevice) {
  UINT alpha = RegisterWindowMessageW(u"VelkAlpha");
  Peer peer({"VelkBeta", "velkalpha"});
  ASSERT_EQ(peer.registered().size(), 2u);
  unsigned beta = 0, alphaThere = 0;
  std::sscanf(peer.registered()[0].c_str(), "registered VelkBeta %u", &beta);
  std::sscanf(peer.registered()[1].c_str(), "registered velkalpha %u", &alphaThere);
  EXPECT_EQ(alphaThere, alpha);
  EXPECT_NE(beta, alpha);
  EXPECT_EQ(RegisterWindowMessageW(u"VELKBETA"), beta);
  for (UINT id : {alpha, static_cast<UINT>(beta)}) {
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
  }
  // The program uses 0xC009 as a number of its own: no name ever gets it.
  for (int i = 0; i < 16; ++i) {
    std::u16string name = u"VelkName" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    EXPECT_NE(RegisterWindowMessageW(name.c_str()), 0xC009u);
  }
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

TEST_F(MessageProcessTest, ABroadcastReachesEveryTopLevelWindowOfTheDevice) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  HWND mine = MakeWindow(u"tester", "T");
  HWND child = MakeWindow(u"child", "C", WS_CHILD, RECT{0, 0, 1, 1}, mine);
  (void)child;
  UINT id = RegisterWindowMessageW(u"VELK_TEST_BROADCAST");
  SendMessageW(HWND_BROADCAST, id, 5, 6);
  // A send waits for each window: both lines are there when it returns.
  std::string first = peer.Line(), second = peer.Line();
  EXPECT_EQ(first < second ? first + "|" + second : second + "|" + first,
            Msg("PeerMain", id, 5, 6, ISMEX_SEND) + "|" + Msg("PeerOther", id, 5, 6, ISMEX_SEND));
  EXPECT_EQ(Recorder::Get().Describe(Recorder::Get().Of({id})), "T:" + std::to_string(id) + "(5)/direct");
  SendNotifyMessageW(HWND_BROADCAST, id, 7, 0);
  EXPECT_NE(peer.Expect("msg PeerOther " + std::to_string(id) + " 7 0 2"), "");
}

TEST_F(MessageProcessTest, AnotherProcessesWindowIsShownMovedRaisedAndTouched) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  HWND mine = MakeWindow(u"tester", "T", WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50});
  EXPECT_TRUE(ShowWindow(peer.main(), SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(peer.main()));
  EXPECT_EQ(peer.Expect("msg PeerMain 24"), Msg("PeerMain", WM_SHOWWINDOW, 0, 0, ISMEX_NOTIFY));
  EXPECT_FALSE(ShowWindow(peer.main(), SW_SHOWNA));
  EXPECT_TRUE(IsWindowVisible(peer.main()));

  ASSERT_TRUE(SetWindowPos(peer.main(), HWND_TOPMOST, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE));
  RECT r;
  GetWindowRect(peer.main(), &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.right, 500);
  EXPECT_EQ(platform::TopLevelWindows(false).front().hwnd, peer.main());
  EXPECT_TRUE(SetForegroundWindow(mine));
  EXPECT_EQ(GetForegroundWindow(), mine);
  EXPECT_TRUE(SetForegroundWindow(peer.main()));
  EXPECT_EQ(GetForegroundWindow(), peer.main());

  EXPECT_TRUE(platform::test::InjectMouse(platform::test::Mouse::kDown, 350, 220));
  EXPECT_EQ(peer.Expect("msg PeerMain 513"), Msg("PeerMain", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 20), ISMEX_NOSEND));
  platform::test::InjectMouse(platform::test::Mouse::kUp, 350, 220);

  EXPECT_FALSE(EnableWindow(peer.main(), FALSE));
  EXPECT_FALSE(IsWindowEnabled(peer.main()));
  EXPECT_FALSE(platform::test::InjectMouse(platform::test::Mouse::kDown, 350, 220)) << "disabled";
}

TEST_F(MessageProcessTest, WindowTextsAreCarriedToAnotherProcessesWindow) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  EXPECT_TRUE(SetWindowTextW(peer.main(), u"Velkaris"));
  EXPECT_EQ(peer.Expect("settext "), "settext PeerMain Velkaris");
  EXPECT_EQ(FindWindowW(nullptr, u"VELKARIS"), peer.main());
  EXPECT_EQ(FindWindowW(nullptr, u"PeerMain"), nullptr);
  char16_t buf[64];
  EXPECT_EQ(GetWindowTextW(peer.main(), buf, 64), 8);
  EXPECT_EQ(std::u16string(buf), u"Velkaris");
  EXPECT_EQ(GetWindowTextLengthW(peer.main()), 8);

  // WM_GETTEXT fills no more than the sender's buffer, its terminator included.
  char16_t small[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(SendMessageW(peer.main(), WM_GETTEXT, 4, reinterpret_cast<LPARAM>(small)), 3);
  EXPECT_EQ(std::u16string(small, 5), std::u16string(u"Vel\0#", 5));

  EXPECT_TRUE(SendMessageW(peer.main(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"VelkMeter")));
  EXPECT_EQ(peer.Expect("settext "), "settext Velkaris VelkMeter");
  EXPECT_EQ(FindWindowW(nullptr, u"VelkMeter"), peer.main());

  // Longer than the window directory keeps: the owner answers with the whole text.
  std::u16string text(300, u'k');
  ASSERT_TRUE(SetWindowTextW(peer.main(), text.c_str()));
  std::u16string back(400, u'\0');
  EXPECT_EQ(GetWindowTextW(peer.main(), &back[0], 400), 300);
  EXPECT_EQ(back.c_str(), text);
}

TEST_F(MessageProcessTest, AnotherProcessSetsAndReadsThisProcessesTitle) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  HWND mine = MakeWindow(u"tester", "T");
  EXPECT_EQ(SendMessageW(peer.main(), kSetTitleOf, reinterpret_cast<WPARAM>(mine), 0), TRUE);
  EXPECT_EQ(Recorder::Get().Describe(Recorder::Get().Of({WM_SETTEXT})), "T:WM_SETTEXT(0)/send");
  char16_t buf[16];
  GetWindowTextW(mine, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"SetByPeer");
  EXPECT_EQ(FindWindowW(nullptr, u"SetByPeer"), mine);
  EXPECT_EQ(SendMessageW(peer.main(), kReadTitleOf, reinterpret_cast<WPARAM>(mine), 0), 9);
  EXPECT_EQ(peer.Expect("title "), "title SetByPeer");
}

TEST_F(MessageProcessTest, AMessageWhosePointerCannotCrossIsRefusedBeforeItLeaves) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  SetWindowTextW(peer.main(), u"Velkaris");
  CREATESTRUCTW cs{};
  SetLastError(0);
  EXPECT_EQ(SendMessageW(peer.main(), WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(PostMessageW(peer.main(), WM_TIMER, 1, reinterpret_cast<LPARAM>(&cs)));
  EXPECT_FALSE(SendNotifyMessageW(peer.main(), WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)));
  // Nothing of it arrived: the next message the peer sees is this one.
  EXPECT_EQ(SendMessageW(peer.main(), kEcho, 4, 0), 9);
  EXPECT_EQ(peer.Expect("msg "), Msg("Velkaris", kEcho, 4, 0, ISMEX_SEND));
}

}  // namespace
