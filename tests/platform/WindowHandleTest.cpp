// Every window function given a handle it cannot work on here: a window destroyed in this
// process, a live window of another process, and one whose process has ended. Each call runs
// under a watchdog: a call that takes a layer lock it already holds hangs, and the test fails
// instead of hanging with it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "WindowPeerProcess.h"
#include "WindowTestSupport.h"
#include "platform/gdi.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::MakeWindow;
using velk::test::Peer;

struct Call {
  const char* name;
  std::function<intptr_t(HWND)> run;
  intptr_t onDestroyed;  // what it returns for a window destroyed in this process
};

LRESULT CALLBACK NoProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

const std::vector<Call>& Calls() {
  static const std::vector<Call> calls = {
      {"IsWindow", [](HWND h) { return intptr_t{IsWindow(h)}; }, 0},
      {"DestroyWindow", [](HWND h) { return intptr_t{DestroyWindow(h)}; }, 0},
      {"DefWindowProcW", [](HWND h) { return DefWindowProcW(h, WM_GETTEXTLENGTH, 0, 0); }, 0},
      {"CallWindowProcW", [](HWND h) { return CallWindowProcW(NoProc, h, WM_NULL, 0, 0); }, 0},
      {"GetWindowLongW", [](HWND h) { return intptr_t{GetWindowLongW(h, GWL_STYLE)}; }, 0},
      {"SetWindowLongW", [](HWND h) { return intptr_t{SetWindowLongW(h, GWL_STYLE, WS_POPUP)}; }, 0},
      {"GetWindowLongPtrW", [](HWND h) { return GetWindowLongPtrW(h, GWLP_USERDATA); }, 0},
      {"SetWindowLongPtrW", [](HWND h) { return SetWindowLongPtrW(h, GWLP_USERDATA, 5); }, 0},
      {"GetWindowThreadProcessId",
       [](HWND h) {
         DWORD pid = 0;
         return intptr_t{GetWindowThreadProcessId(h, &pid)};
       },
       0},
      {"GetClassNameW",
       [](HWND h) {
         char16_t buf[32];
         return intptr_t{GetClassNameW(h, buf, 32)};
       },
       0},
      {"SetWindowTextW", [](HWND h) { return intptr_t{SetWindowTextW(h, u"Velkaris")}; }, 0},
      {"GetWindowTextW",
       [](HWND h) {
         char16_t buf[32];
         return intptr_t{GetWindowTextW(h, buf, 32)};
       },
       0},
      {"GetWindowTextLengthW", [](HWND h) { return intptr_t{GetWindowTextLengthW(h)}; }, 0},
      {"GetParent", [](HWND h) { return reinterpret_cast<intptr_t>(GetParent(h)); }, 0},
      {"IsChild", [](HWND h) { return intptr_t{IsChild(h, h)}; }, 0},
      {"GetDlgItem", [](HWND h) { return reinterpret_cast<intptr_t>(GetDlgItem(h, 1)); }, 0},
      {"GetDlgCtrlID", [](HWND h) { return intptr_t{GetDlgCtrlID(h)}; }, 0},
      {"SetDlgItemTextW", [](HWND h) { return intptr_t{SetDlgItemTextW(h, 1, u"x")}; }, 0},
      {"GetDlgItemTextW",
       [](HWND h) {
         char16_t buf[8];
         return intptr_t{GetDlgItemTextW(h, 1, buf, 8)};
       },
       0},
      {"SetWindowPos", [](HWND h) { return intptr_t{SetWindowPos(h, HWND_TOP, 1, 2, 3, 4, SWP_NOACTIVATE)}; }, 0},
      {"MoveWindow", [](HWND h) { return intptr_t{MoveWindow(h, 100, 100, 200, 100, TRUE)}; }, 0},
      {"GetWindowRect",
       [](HWND h) {
         RECT r;
         return intptr_t{GetWindowRect(h, &r)};
       },
       0},
      {"GetClientRect",
       [](HWND h) {
         RECT r;
         return intptr_t{GetClientRect(h, &r)};
       },
       0},
      {"ClientToScreen",
       [](HWND h) {
         POINT p{0, 0};
         return intptr_t{ClientToScreen(h, &p)};
       },
       0},
      {"ScreenToClient",
       [](HWND h) {
         POINT p{0, 0};
         return intptr_t{ScreenToClient(h, &p)};
       },
       0},
      {"MapWindowPoints",
       [](HWND h) {
         POINT p{0, 0};
         return intptr_t{MapWindowPoints(h, nullptr, &p, 1)};
       },
       0},
      {"ShowWindow", [](HWND h) { return intptr_t{ShowWindow(h, SW_SHOWNA)}; }, 0},
      {"IsWindowVisible", [](HWND h) { return intptr_t{IsWindowVisible(h)}; }, 0},
      {"EnableWindow", [](HWND h) { return intptr_t{EnableWindow(h, TRUE)}; }, 0},
      {"IsWindowEnabled", [](HWND h) { return intptr_t{IsWindowEnabled(h)}; }, 0},
      {"BringWindowToTop", [](HWND h) { return intptr_t{BringWindowToTop(h)}; }, 0},
      {"SetForegroundWindow", [](HWND h) { return intptr_t{SetForegroundWindow(h)}; }, 0},
      {"SetCapture", [](HWND h) { return reinterpret_cast<intptr_t>(SetCapture(h)); }, 0},
      {"InvalidateRect", [](HWND h) { return intptr_t{InvalidateRect(h, nullptr, TRUE)}; }, 0},
      {"ValidateRect", [](HWND h) { return intptr_t{ValidateRect(h, nullptr)}; }, 0},
      {"GetUpdateRect",
       [](HWND h) {
         RECT r;
         return intptr_t{GetUpdateRect(h, &r, FALSE)};
       },
       0},
      {"UpdateWindow", [](HWND h) { return intptr_t{UpdateWindow(h)}; }, 0},
      {"BeginPaint",
       [](HWND h) {
         PAINTSTRUCT ps;
         return reinterpret_cast<intptr_t>(BeginPaint(h, &ps));
       },
       0},
      {"GetDC", [](HWND h) { return reinterpret_cast<intptr_t>(GetDC(h)); }, 0},
      {"PeekMessageW",
       [](HWND h) {
         MSG m;
         return intptr_t{PeekMessageW(&m, h, 0, 0, PM_REMOVE)};
       },
       0},
      {"GetMessageW",
       [](HWND h) {
         MSG m;
         return intptr_t{GetMessageW(&m, h, 0, 0)};
       },
       -1},
      {"PostMessageW", [](HWND h) { return intptr_t{PostMessageW(h, WM_USER + 40, 1, 2)}; }, 0},
      {"SendMessageW", [](HWND h) { return SendMessageW(h, WM_GETTEXTLENGTH, 0, 0); }, 0},
      {"SendMessageW(WM_SETTEXT)",
       [](HWND h) { return SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Velkaris")); }, 0},
      {"SendMessageW(WM_GETTEXT)",
       [](HWND h) {
         char16_t buf[16];
         return SendMessageW(h, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(buf));
       },
       0},
      {"SendMessageTimeoutW",
       [](HWND h) {
         DWORD_PTR r = 0;
         return SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &r);
       },
       0},
      {"SendNotifyMessageW", [](HWND h) { return intptr_t{SendNotifyMessageW(h, WM_USER + 41, 0, 0)}; }, 0},
      {"SetTimer", [](HWND h) { return static_cast<intptr_t>(SetTimer(h, 7, 1000, nullptr)); }, 0},
      {"KillTimer", [](HWND h) { return intptr_t{KillTimer(h, 7)}; }, 0},
      {"EndDialog", [](HWND h) { return intptr_t{EndDialog(h, 1)}; }, 0},
      {"DefDlgProcW", [](HWND h) { return DefDlgProcW(h, WM_GETTEXTLENGTH, 0, 0); }, 0},
  };
  return calls;
}

constexpr auto kWatchdog = std::chrono::seconds(3);

// Runs every call on `h` on a thread of its own; a call that hangs ends the test process.
void RunAll(HWND h, const char* kind, bool checkResult) {
  for (const Call& c : Calls()) {
    SCOPED_TRACE(std::string(kind) + ": " + c.name);
    std::packaged_task<intptr_t()> task([&c, h] { return c.run(h); });
    std::future<intptr_t> result = task.get_future();
    std::thread t(std::move(task));
    if (result.wait_for(kWatchdog) != std::future_status::ready) {
      ADD_FAILURE() << c.name << " on " << kind << " did not return within 3 s";
      // The call holds a lock for good: nothing more can run in this process.
      std::fflush(stdout);
      std::_Exit(1);
    }
    t.join();
    if (checkResult) {
      EXPECT_EQ(result.get(), c.onDestroyed);
    }
  }
}

class WindowHandleTest : public velk::test::WindowTest {};

TEST_F(WindowHandleTest, EveryWindowFunctionReturnsForAWindowDestroyedHere) {
  HWND h = MakeWindow(u"gone", "G", WS_POPUP | WS_VISIBLE);
  ASSERT_TRUE(h);
  ASSERT_TRUE(DestroyWindow(h));
  RunAll(h, "destroyed", true);
}

TEST_F(WindowHandleTest, EveryWindowFunctionReturnsForAWindowOfAnotherProcess) {
  Peer peer;
  ASSERT_TRUE(peer.main());
  MakeWindow(u"tester", "T");  // so that the peer has a window to come back to
  RunAll(peer.main(), "foreign", false);
  EXPECT_TRUE(IsWindow(peer.main())) << "DestroyWindow is for the owner's thread only";
  char16_t title[16];
  EXPECT_EQ(GetWindowTextW(peer.main(), title, 16), 8);
  EXPECT_EQ(std::u16string(title), u"Velkaris");
}

TEST_F(WindowHandleTest, EveryWindowFunctionReturnsForAWindowWhoseProcessEnded) {
  HWND gone;
  {
    Peer peer;
    ASSERT_TRUE(peer.main());
    gone = peer.main();
    peer.Kill();
  }
  RunAll(gone, "foreign, ended", true);
}

}  // namespace
