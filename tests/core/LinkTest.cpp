// The data link as the program's threads and the card program use it: requests, releases, waits
// and their limits against the simulated VelkModem, on the manual clock. The test's thread is the
// user-interface thread that owns the main dialog's window.
//
// Codes as the tables give them: requester bits 0x0001 boot, 0x0002 report, 0x0008 call result,
// 0x0010 waiting area, 0x0020 voice, 0x0040 card, 0x0080 preconnect, 0x0100 update, 0x0200
// tachograph, 0x0400 J, 0x0800 log, 0x4000 deferred payment; to VelkModem 2120 connect and 2121
// disconnect, from it 2122 up and 2123 down; 1425 the card view; 3036 with 10 (refresh the
// business screen) and 13 (the card program's line).
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>

#include "CCallData.h"
#include "DialogLinkSupport.h"
#include "FreshGlobals.h"
#include "LinkRequest.h"
#include "SiblingMessages.h"
#include "UserMessages.h"
#include "support/DeviceTest.h"

namespace {

using velk::sim::FakeSibling;
using velk::test::Field;
using velk::test::LinesOf;
using velk::test::RecordingDlg;
using velk::test::RecordOf;
using velk::test::ServeUntil;
using velk::test::StartThread;

constexpr int64_t kStartUtcMs = 1709251200000LL;

class LinkTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    velk::test::FreshProgramGlobals();
    platform::test::UseManualClock(kStartUtcMs, 0);
  }
  void TearDown() override {
    platform::test::SetClockAutoJump(true);
    DeviceTest::TearDown();
  }

  // The link requests VelkModem got: their ticks, and the wParam of each.
  static std::vector<DWORD> RequestTicks(const std::vector<std::string>& record) {
    std::vector<DWORD> ticks;
    for (const std::string& l : LinesOf(record, 2120)) ticks.push_back(std::stoul(Field(l, "tick")));
    return ticks;
  }

  // A fresh dispatch state: logged in or not, vacant, waiting, GPS reports on, unlocked, no calls.
  static void ResetCallData(int bLogin) {
    g_CallData.SetCallLogin(bLogin);
    g_CallData.SetRideState(0);
    g_CallData.SetCarState(CARSTATE_WAIT1);
    g_CallData.SetGpsReport(50, 10, 1);
    g_CallData.SetCallLock(SVCLOCK_NONE);
    g_CallData.SetSmsLock(SVCLOCK_NONE);
    g_CallData.GetCallRecord().SetState(0);
    g_CallData.GetTakeOnCallRecord().SetState(0);
    g_CallData.SetTakeOnCallType(TAKEON_TYPE_OFF);
    g_CallData.CheckTakeOnCall(nullptr, nullptr);  // closes take-on offers
    g_CallData.ClearSendGpsAbort();
  }
};

struct WaitArgs {
  CVelkarisDlg* dlg;
  DWORD bit;
  int slow;
  int result = -1;
  DWORD endTick = 0;
};

HANDLE StartWait(WaitArgs* a, std::function<void()>* fn) {
  *fn = [a] {
    a->result = a->dlg->WaitLink(a->bit, a->slow);
    a->endTick = GetTickCount();
  };
  return StartThread(fn);
}

struct PollLimitCase {
  const char* name;
  DWORD bit;
  int slow;
  DWORD waitMs;     // polls x 100 ms
  DWORD everyMs;    // re-request step
  size_t requests;  // on poll 0 and every step after it
};

// A VelkModem that never answers: the wait asks again on schedule and gives up at its limit,
// 60 s for the track report, 30 s for everyone else.
TEST_F(LinkTest, WaitReRequestsOnScheduleAndGivesUpAtItsLimit) {
  const PollLimitCase cases[] = {
      {"report, slow", 0x0002u, 1, 60000, 10000, 6},
      {"report, fast", 0x0002u, 0, 60000, 3000, 20},
      {"call result, slow", 0x0008u, 1, 30000, 10000, 3},
      {"waiting area, fast", 0x0010u, 0, 30000, 3000, 10},
  };
  FakeSibling modem("VelkModem");
  modem.config().linkDelayMs = -1;
  ASSERT_TRUE(modem.Start()) << modem.Error();
  RecordingDlg dlg;
  for (const PollLimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = RequestTicks(RecordOf(modem)).size();
    DWORD start = GetTickCount();
    WaitArgs args{&dlg, c.bit, c.slow};
    std::function<void()> fn;
    HANDLE h = StartWait(&args, &fn);
    ServeUntil({h});
    CloseHandle(h);
    EXPECT_EQ(args.result, 0);
    EXPECT_EQ(args.endTick - start, c.waitMs);
    std::vector<DWORD> ticks = RequestTicks(RecordOf(modem));
    ASSERT_EQ(ticks.size() - before, c.requests);
    for (size_t i = 0; i < c.requests; ++i) EXPECT_EQ(ticks[before + i] - start, i * c.everyMs) << "request " << i;
    EXPECT_TRUE(dlg.m_dwLinkRequest.load() & c.bit) << "the bit stays set until it is released";
  }
}

// The link may already be up: each wait asks anew and needs a fresh link-up notice. A link-down
// with a non-zero wParam is not a loss of the link.
TEST_F(LinkTest, EveryWaitNeedsItsOwnLinkUpNotice) {
  FakeSibling modem("VelkModem");
  modem.config().linkDelayMs = 2500;
  ASSERT_TRUE(modem.Start()) << modem.Error();
  RecordingDlg dlg;

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    DWORD start = GetTickCount();
    WaitArgs args{&dlg, 0x0002u, 1};
    std::function<void()> fn;
    HANDLE h = StartWait(&args, &fn);
    ServeUntil({h});
    CloseHandle(h);
    EXPECT_EQ(args.result, 1);
    // The answer comes 2.5 s after the request; the wait sees it at its next poll.
    EXPECT_GE(args.endTick - start, 2500u);
    EXPECT_LE(args.endTick - start, 2600u);
    std::vector<std::string> requests = LinesOf(RecordOf(modem), 2120);
    ASSERT_EQ(requests.size(), static_cast<size_t>(round));
    EXPECT_EQ(Field(requests.back(), "how"), "notify");
    EXPECT_EQ(Field(requests.back(), "wparam"), "0");
    EXPECT_EQ(dlg.m_bLinkUp.load(), 1);
  }

  struct {
    const char* command;
    int linkUpAfter;
  } downs[] = {{"link-down 1", 1}, {"link-down", 0}};
  for (const auto& d : downs) {
    SCOPED_TRACE(d.command);
    size_t n = dlg.arrived.size();
    EXPECT_EQ(modem.Command(d.command).rfind("ok", 0), 0u);
    ASSERT_TRUE(velk::test::PumpUntil([&] {
      for (size_t i = n; i < dlg.arrived.size(); ++i)
        if (dlg.arrived[i].msg == 2123) return true;
      return false;
    }));
    EXPECT_EQ(dlg.m_bLinkUp.load(), d.linkUpAfter);
    EXPECT_EQ(dlg.m_bLinkUpNotice.load(), 0);
  }
}

// Without VelkModem a request waits a second and fails; the bit stays set. A wait gives up at its
// first request.
TEST_F(LinkTest, WithoutModemARequestWaitsASecondAndFails) {
  RecordingDlg dlg;
  DWORD start = GetTickCount();
  EXPECT_EQ(dlg.RequestLink(0x0008u), 0);
  EXPECT_EQ(GetTickCount() - start, 1000u);
  EXPECT_EQ(dlg.m_dwLinkRequest.load(), 0x0008u);
  EXPECT_EQ(dlg.WaitLink(0x0002u, 1), 0);
  EXPECT_EQ(GetTickCount() - start, 2000u);
  EXPECT_EQ(dlg.m_dwLinkRequest.load(), 0x0008u | 0x0002u);
  // Every change of the mask refreshes the business screen, by a send.
  EXPECT_EQ(dlg.Count(3036, 10), 2u);
}

// Thread A waits; the link-up notice arrives; thread B begins its own wait before A's next poll.
// A must still see the notice; B, which began after it, must not.
TEST_F(LinkTest, ALinkUpNoticeIsNotLostWhenAnotherWaitBegins) {
  platform::test::SetClockAutoJump(false);
  FakeSibling modem("VelkModem");
  modem.config().linkDelayMs = -1;
  ASSERT_TRUE(modem.Start()) << modem.Error();
  RecordingDlg dlg;
  // Before the dialog goes: its OnDestroy sleeps, and only a clock that jumps wakes it.
  struct AutoJumpBack {
    ~AutoJumpBack() { platform::test::SetClockAutoJump(true); }
  } autoJumpBack;

  struct Waiter {
    DWORD bit = 0;
    int result = -1;
    DWORD endTick = 0;
    std::function<void()> fn;
    HANDLE h = nullptr;
  } a, b;
  a.bit = 0x0008u;
  b.bit = 0x0010u;
  auto start = [&](Waiter& w, size_t refreshes) {
    w.fn = [&dlg, &w] {
      w.result = dlg.WaitLinkPolls(w.bit, LINKWAIT_POLLS, LINKWAIT_EVERY_SLOW);
      w.endTick = GetTickCount();
    };
    w.h = StartThread(&w.fn);
    // Its request has been served once the refresh came; then it sleeps before its next poll.
    ASSERT_TRUE(velk::test::PumpUntil([&] { return dlg.Count(3036, 10) == refreshes; }));
    ASSERT_TRUE(platform::test::WaitForOtherThreadsBlocked());
  };

  start(a, 1);
  EXPECT_EQ(modem.Command("link-up").rfind("ok", 0), 0u);
  ASSERT_TRUE(velk::test::PumpUntil([&] { return dlg.Count(2122, 0) == 1; }));
  start(b, 2);

  // Whether the thread has ended, allowing it some real time (the clock stands still).
  auto ended = [](HANDLE h) {
    return velk::test::PumpUntil([h] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }, 2000);
  };
  platform::test::AdvanceClock(100);
  EXPECT_TRUE(ended(a.h)) << "the first wait missed the notice";

  dlg.m_bStop = 1;
  platform::test::AdvanceClock(100);
  ASSERT_TRUE(ended(a.h) && ended(b.h));
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.endTick, 100u);
  EXPECT_EQ(b.result, 0);
  CloseHandle(a.h);
  CloseHandle(b.h);
}

// Requesters on several threads set and clear their own bits at once: no change of one is lost
// by another's (each bit is set after its request and clear after its release).
TEST_F(LinkTest, ConcurrentRequestersKeepEachOthersBits) {
  FakeSibling modem("VelkModem");
  modem.config().linkDelayMs = -1;
  ASSERT_TRUE(modem.Start()) << modem.Error();
  RecordingDlg dlg;
  ResetCallData(0);

  const DWORD bits[] = {0x0002u, 0x0008u, 0x0010u, 0x0020u, 0x0100u, 0x0200u, 0x0800u, 0x4000u};
  std::atomic<int> lost{0};
  std::vector<std::function<void()>> fns(std::size(bits));
  std::vector<HANDLE> threads;
  for (size_t i = 0; i < std::size(bits); ++i) {
    DWORD bit = bits[i];
    fns[i] = [&dlg, &lost, bit] {
      for (int n = 0; n < 200; ++n) {
        dlg.RequestLink(bit);
        if (!(dlg.m_dwLinkRequest.load() & bit)) ++lost;
        dlg.ReleaseLink(bit);
        if (dlg.m_dwLinkRequest.load() & bit) ++lost;
      }
    };
    threads.push_back(StartThread(&fns[i]));
  }
  ServeUntil(threads);
  for (HANDLE h : threads) CloseHandle(h);
  EXPECT_EQ(lost.load(), 0);
  EXPECT_EQ(dlg.m_dwLinkRequest.load(), 0u);
  EXPECT_EQ(dlg.Count(3036, 10), 2u * 200u * std::size(bits));
}

struct RequestCase {
  const char* name;
  DWORD maskBefore;
  DWORD bit;
  DWORD maskAfter;
  const char* connectWParam;  // 1 for the card program's request
  size_t cardViewStarts;      // UM_CARD_VIEW 1 to the main window
};

TEST_F(LinkTest, RequestSetsItsBitAndClearsTheUnusedJBit) {
  const RequestCase cases[] = {
      {"J cleared by another bit", 0x0400u, 0x0008u, 0x0008u, "0", 0},
      {"J itself keeps the others", 0x0008u, 0x0400u, 0x0008u | 0x0400u, "0", 0},
      {"card request", 0x0400u | 0x0020u, 0x0040u, 0x0020u | 0x0040u, "1", 1},
  };
  FakeSibling modem("VelkModem");
  modem.config().linkDelayMs = -1;
  ASSERT_TRUE(modem.Start()) << modem.Error();
  RecordingDlg dlg;
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    dlg.m_dwLinkRequest = c.maskBefore;
    size_t views = dlg.Count(1425, 1);
    EXPECT_EQ(dlg.RequestLink(c.bit), 1);
    EXPECT_EQ(dlg.m_dwLinkRequest.load(), c.maskAfter);
    std::vector<std::string> requests = LinesOf(RecordOf(modem), 2120);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(Field(requests.back(), "wparam"), c.connectWParam);
    EXPECT_EQ(Field(requests.back(), "lparam"), "0");
    EXPECT_EQ(dlg.Count(1425, 1) - views, c.cardViewStarts);
  }
}

struct ReleaseCase {
  const char* name;
  int login;
  int occupied;
  int carState;
  int gpsSend;
  int callLock;
  int callState;
  int takeOnManual;  // take-on offers switched on by the driver (needs login and occupied)
  int takeOnState;
  DWORD maskBefore;
  DWORD bit;
  DWORD maskAfter;
  bool disconnect;
  size_t cardViewEnds;
};

// Whether the last release gives the link back depends on the dispatch state: it stays up while
// offers may come.
TEST_F(LinkTest, ReleaseGivesTheLinkBackOnlyWhenNobodyNeedsIt) {
  constexpr DWORD R = 0x0008u;
  const ReleaseCase cases[] = {
      {"waiting for offers keeps it", 1, 0, CARSTATE_WAIT1, 1, 0, 0, 0, 0, R, R, 0, false, 0},
      {"occupied", 1, 1, CARSTATE_WAIT1, 1, 0, 0, 0, 0, R, R, 0, true, 0},
      {"not logged in", 0, 0, CARSTATE_WAIT1, 1, 0, 0, 0, 0, R, R, 0, true, 0},
      {"resting", 1, 0, CARSTATE_REST3, 1, 0, 0, 0, 0, R, R, 0, true, 0},
      {"no GPS reports asked", 1, 0, CARSTATE_WAIT1, 0, 0, 0, 0, 0, R, R, 0, true, 0},
      {"call service locked", 1, 0, CARSTATE_WAIT1, 1, SVCLOCK_CALL_STOP, 0, 0, 0, R, R, 0, true, 0},
      {"dispatched call", 1, 0, CARSTATE_WAIT1, 1, 0, 1, 0, 0, R, R, 0, true, 0},
      {"external call", 1, 0, CARSTATE_EXTERNAL, 1, 0, 0, 0, 0, R, R, 0, true, 0},
      {"take-on offers keep it", 1, 1, CARSTATE_WAIT1, 1, 0, 0, 1, 0, R, R, 0, false, 0},
      {"dispatched take-on call", 1, 1, CARSTATE_WAIT1, 1, 0, 0, 1, 1, R, R, 0, true, 0},
      {"another requester remains", 1, 1, CARSTATE_WAIT1, 1, 0, 0, 0, 0, R | 0x0020u, R, 0x0020u, false, 0},
      {"report takes the preconnect", 1, 1, CARSTATE_WAIT1, 1, 0, 0, 0, 0, 0x0002u | 0x0080u,
       0x0002u, 0, true, 0},
      {"preconnect stays for others", 1, 1, CARSTATE_WAIT1, 1, 0, 0, 0, 0, R | 0x0080u, R,
       0x0080u, false, 0},
      {"login takes the boot bit", 1, 1, CARSTATE_WAIT1, 1, 0, 0, 0, 0, R | 0x0001u, R, 0, true, 0},
      {"boot bit stays before login", 0, 1, CARSTATE_WAIT1, 1, 0, 0, 0, 0, R | 0x0001u, R, 0x0001u, false,
       0},
      {"card program never disconnects", 1, 1, CARSTATE_WAIT1, 1, 0, 0, 0, 0, 0x0040u, 0x0040u, 0, false, 1},
  };
  FakeSibling modem("VelkModem");
  modem.config().linkDelayMs = -1;
  ASSERT_TRUE(modem.Start()) << modem.Error();
  RecordingDlg dlg;
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetCallData(c.login);
    g_CallData.SetRideState(c.occupied);
    g_CallData.SetCarState(c.carState);
    g_CallData.SetGpsReport(50, 10, c.gpsSend);
    g_CallData.SetCallLock(c.callLock);
    g_CallData.GetCallRecord().SetState(c.callState);
    if (c.takeOnManual) {
      g_CallData.SetTakeOnCallType(TAKEON_TYPE_MANUAL);
      g_CallData.SetTakeOnCallManual(1);
      int started = 0;
      g_CallData.CheckTakeOnCall(nullptr, &started);  // as the track-report thread switches them on
    }
    g_CallData.GetTakeOnCallRecord().SetState(c.takeOnState);
    dlg.m_dwLinkRequest = c.maskBefore;
    dlg.m_dwCardLinkTick = GetTickCount();
    size_t disconnects = LinesOf(RecordOf(modem), 2121).size();
    size_t ends = dlg.Count(1425, 2);

    dlg.ReleaseLink(c.bit);
    EXPECT_EQ(dlg.m_dwLinkRequest.load(), c.maskAfter);
    std::vector<std::string> after = LinesOf(RecordOf(modem), 2121);
    ASSERT_EQ(after.size() - disconnects, c.disconnect ? 1u : 0u);
    if (c.disconnect) {
      EXPECT_EQ(Field(after.back(), "how"), "notify");
      EXPECT_EQ(Field(after.back(), "wparam"), "0");
    }
    EXPECT_EQ(dlg.Count(1425, 2) - ends, c.cardViewEnds);
  }
}

// The card program's request lapses 240 s after it was made and the boot bit is dropped once,
// 90 s after the start without a login, each at the next release by anyone.
TEST_F(LinkTest, CardRequestAndBootBitLapseAtTheNextRelease) {
  FakeSibling modem("VelkModem");
  modem.config().linkDelayMs = -1;
  ASSERT_TRUE(modem.Start()) << modem.Error();
  RecordingDlg dlg;
  ResetCallData(0);
  dlg.m_dwStartTick = GetTickCount();
  ASSERT_EQ(dlg.RequestLink(0x0001u), 1);
  ASSERT_EQ(dlg.RequestLink(0x0040u), 1);

  struct Step {
    DWORD atMs;
    bool rebootBit;  // the boot bit requested again before the release
    DWORD maskAfter;
    int bootDropped;
    size_t cardViewEnds;
  };
  const Step steps[] = {
      {90000, false, 0x0001u | 0x0040u, 0, 0},
      {90001, false, 0x0040u, 1, 0},
      {100000, true, 0x0001u | 0x0040u, 1, 0},
      {240000, false, 0x0001u | 0x0040u, 1, 0},
      {240001, false, 0x0001u, 1, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.atMs);
    platform::test::AdvanceClock(s.atMs - GetTickCount());
    if (s.rebootBit) dlg.RequestLink(0x0001u);
    dlg.RequestLink(0x0008u);
    dlg.ReleaseLink(0x0008u);
    EXPECT_EQ(dlg.m_dwLinkRequest.load(), s.maskAfter);
    EXPECT_EQ(g_bBootLinkDropped.load(), s.bootDropped);
    EXPECT_EQ(dlg.Count(1425, 2), s.cardViewEnds);
  }
  EXPECT_TRUE(LinesOf(RecordOf(modem), 2121).empty()) << "the mask never emptied";
}

struct CardLineCase {
  const char* name;
  int login;
  int cardLocked;
  DWORD sinceStartMs;
  DWORD maskBefore;
  DWORD maskAfter;
  bool disconnect;
  int abort;  // a waiting track report gives up
};

// UMC_CARD_LINE from the card program: the link is handed over when nobody else needs it.
TEST_F(LinkTest, CardLineCheckHandsTheLinkOverWhenFree) {
  const CardLineCase cases[] = {
      {"empty mask", 0, 0, 0, 0, 0, true, 0},
      {"preconnect alone", 0, 0, 0, 0x0080u, 0, true, 0},
      {"boot bit before login", 0, 0, 1000, 0x0001u, 0x0001u, false, 1},
      {"boot bit after login", 1, 0, 1000, 0x0001u, 0, true, 0},
      {"boot bit at 600 s", 0, 0, 600000, 0x0001u, 0x0001u, false, 1},
      {"boot bit after 600 s", 0, 0, 600001, 0x0001u, 0, true, 0},
      {"boot bit, card locked", 0, 1, 600001, 0x0001u, 0x0001u, false, 1},
      {"report waiting", 1, 0, 1000, 0x0002u | 0x0080u, 0x0002u | 0x0080u, false,
       1},
  };
  platform::test::UseManualClock(kStartUtcMs, 1000000);
  FakeSibling modem("VelkModem");
  modem.config().linkDelayMs = -1;
  ASSERT_TRUE(modem.Start()) << modem.Error();
  RecordingDlg dlg;
  for (const CardLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetCallData(c.login);
    g_CallData.SetCallLock(c.cardLocked ? SVCLOCK_CARD_STOP : SVCLOCK_NONE);
    dlg.m_dwStartTick = GetTickCount() - c.sinceStartMs;
    dlg.m_dwLinkRequest = c.maskBefore;
    size_t disconnects = LinesOf(RecordOf(modem), 2121).size();

    SendMessageW(dlg.m_hWnd, 3036, 13, 0);
    EXPECT_EQ(dlg.m_dwLinkRequest.load(), c.maskAfter);
    EXPECT_EQ(LinesOf(RecordOf(modem), 2121).size() - disconnects, c.disconnect ? 1u : 0u);
    EXPECT_EQ(g_CallData.GetSendGpsAbortFlag()->load(), c.abort);
  }
}

}  // namespace
