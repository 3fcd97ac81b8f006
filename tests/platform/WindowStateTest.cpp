// Window state within a process: z-order and the topmost band, position, size and visibility,
// destruction, capture and where a touch goes.
#include <string>

#include "KernelTestSupport.h"
#include "WindowTestSupport.h"
#include "platform/sync.h"
#include "support/DeviceTest.h"

namespace {

using platform::test::InjectMouse;
using platform::test::Mouse;
using velk::test::MakeWindow;
using velk::test::Pump;
using velk::test::Recorder;

class WindowStateTest : public velk::test::WindowTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Recorder::Get().Clear();
    Recorder::Get().React(nullptr);
  }
  std::string Seq(std::initializer_list<UINT> msgs) { return Recorder::Get().Describe(Recorder::Get().Of(msgs)); }

  // This process's top-level windows, topmost first, by title.
  static std::string ZOrder() {
    std::string out;
    for (const platform::TopLevelWindow& w : platform::TopLevelWindows(true)) {
      std::string title(w.title.begin(), w.title.end());
      out += title + (w.topmost ? "*" : "") + " ";
    }
    return out;
  }
};

TEST_F(WindowStateTest, WindowsStackInOneZOrderWithATopmostBand) {
  HWND a = MakeWindow(u"A", "A"), b = MakeWindow(u"B", "B"), c = MakeWindow(u"C", "C");
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  struct Step {
    const char* name;
    std::function<void()> act;
    const char* order;
  } steps[] = {
      {"new windows go on top", [] {}, "C B A "},
      {"A enters the topmost band", [&] { SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, keep); }, "A* C B "},
      {"B to the top stays below the band", [&] { BringWindowToTop(b); }, "A* B C "},
      {"C placed below A leaves nothing above A", [&] { SetWindowPos(c, a, 0, 0, 0, 0, keep); }, "A* C* B "},
      {"not-topmost goes to the top of the rest", [&] { SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, keep); }, "C* A B "},
      {"not-topmost of a plain window changes nothing", [&] { SetWindowPos(b, HWND_NOTOPMOST, 0, 0, 0, 0, keep); }, "C* A B "},
      {"bottom also leaves the band", [&] { SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, keep); }, "A B C "},
      {"no z-order keeps the place", [&] { SetWindowPos(c, HWND_TOPMOST, 0, 0, 0, 0, keep | SWP_NOZORDER); }, "A B C "},
      {"a destroyed window leaves the order", [&] { DestroyWindow(b); }, "A C "},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(ZOrder(), s.order) << s.name;
  }
}

TEST_F(WindowStateTest, PositionSizeAndVisibility) {
  HWND w = MakeWindow(u"w", "W", WS_POPUP, RECT{10, 20, 110, 70});
  HWND child = MakeWindow(u"c", "C", WS_CHILD | WS_VISIBLE, RECT{5, 6, 25, 16}, w);
  RECT r;
  ASSERT_TRUE(GetWindowRect(child, &r));
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 26);
  EXPECT_FALSE(IsWindowVisible(child)) << "its parent is hidden";

  EXPECT_TRUE(SetWindowPos(w, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.right, 400);
  EXPECT_TRUE(SetWindowPos(w, nullptr, 0, 0, 800, 480, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW));
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.right, 1100);
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.bottom, 480);
  EXPECT_TRUE(IsWindowVisible(child));
  POINT p{1, 2};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 306);
  EXPECT_EQ(p.y, 208);
  ScreenToClient(w, &p);
  EXPECT_EQ(p.x, 6);

  // ShowWindow answers the previous state and tells the window only of a change.
  Recorder::Get().Clear();
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  EXPECT_FALSE(ShowWindow(w, SW_HIDE));
  EXPECT_FALSE(ShowWindow(w, SW_SHOWNA));
  EXPECT_EQ(Seq({WM_SHOWWINDOW}), "W:WM_SHOWWINDOW(0)/direct, W:WM_SHOWWINDOW(1)/direct");
  EXPECT_NE(GetForegroundWindow(), w) << "SW_SHOWNA does not activate";
  ShowWindow(w, SW_HIDE);
  ShowWindow(w, SW_SHOW);
  EXPECT_EQ(GetForegroundWindow(), w);
  ShowWindow(w, SW_HIDE);
  EXPECT_EQ(GetForegroundWindow(), nullptr);

  EXPECT_FALSE(EnableWindow(w, FALSE));
  EXPECT_FALSE(IsWindowEnabled(w));
  EXPECT_TRUE(EnableWindow(w, TRUE));
  EXPECT_EQ(Seq({WM_ENABLE}), "W:WM_ENABLE(0)/direct, W:WM_ENABLE(1)/direct");
}

TEST_F(WindowStateTest, TextsAreKeptAndCutToTheCallersBuffer) {
  HWND w = MakeWindow(u"first", "W");
  ASSERT_TRUE(SetWindowTextW(w, u"Velkaris"));
  char16_t buf[5];
  EXPECT_EQ(GetWindowTextW(w, buf, 5), 4);
  EXPECT_EQ(std::u16string(buf), u"Velk");
  EXPECT_EQ(GetWindowTextLengthW(w), 8);
  EXPECT_EQ(FindWindowW(nullptr, u"VELKARIS"), w);
  EXPECT_EQ(FindWindowW(u"rec", nullptr), w);
  EXPECT_EQ(FindWindowW(nullptr, u"first"), nullptr);
}

TEST_F(WindowStateTest, DestroyWindowSendsDestroyThenNcDestroyOwnedWindowsFirst) {
  HWND p = MakeWindow(u"p", "P");
  HWND c1 = MakeWindow(u"c1", "C1", WS_CHILD, RECT{0, 0, 10, 10}, p);
  HWND c2 = MakeWindow(u"c2", "C2", WS_CHILD, RECT{0, 0, 10, 10}, p);
  HWND owned = MakeWindow(u"o", "O", WS_POPUP, RECT{0, 0, 10, 10}, p);
  EXPECT_EQ(GetParent(owned), p);
  EXPECT_EQ(GetParent(c1), p);
  Recorder::Get().Clear();
  ASSERT_TRUE(DestroyWindow(p));
  EXPECT_EQ(Seq({WM_DESTROY, WM_NCDESTROY}),
            "O:WM_DESTROY(0)/direct, O:WM_NCDESTROY(0)/direct, P:WM_DESTROY(0)/direct, C1:WM_DESTROY(0)/direct, "
            "C2:WM_DESTROY(0)/direct, C1:WM_NCDESTROY(0)/direct, C2:WM_NCDESTROY(0)/direct, P:WM_NCDESTROY(0)/direct");
  for (HWND h : {p, c1, c2, owned}) EXPECT_FALSE(IsWindow(h));
  SetLastError(0);
  EXPECT_EQ(SendMessageW(p, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(DestroyWindow(p));
}

TEST_F(WindowStateTest, ATouchGoesToTheTopmostVisibleWindowUnderItOrToTheCapture) {
  HWND below = MakeWindow(u"below", "B", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 400});
  HWND above = MakeWindow(u"above", "A", WS_POPUP | WS_VISIBLE, RECT{100, 100, 200, 200}, nullptr, WS_EX_TOPMOST);
  ASSERT_TRUE(MakeWindow(u"btn", "K", WS_CHILD | WS_VISIBLE, RECT{10, 10, 30, 30}, above));
  ASSERT_TRUE(MakeWindow(u"hidden", "H", WS_POPUP, RECT{0, 0, 800, 480}, nullptr, WS_EX_TOPMOST));
  BringWindowToTop(below);  // below the topmost band still
  Pump();
  Recorder::Get().Clear();
  auto last = [] {
    auto seq = Recorder::Get().Of({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP});
    if (seq.empty()) return std::string("none");
    const velk::test::Seen& s = seq.back();
    return Recorder::Get().Describe({s}) + " at " + std::to_string(GET_X_LPARAM(s.lParam)) + "," +
           std::to_string(GET_Y_LPARAM(s.lParam));
  };
  struct Touch {
    const char* name;
    Mouse kind;
    int x, y;
    std::function<void()> before;
    const char* got;
  } touches[] = {
      {"the topmost window wins", Mouse::kDown, 150, 150, [] {}, "A:WM_LBUTTONDOWN(1)/direct at 50,50"},
      {"a child under the point gets child coordinates", Mouse::kUp, 115, 125, [] {}, "K:WM_LBUTTONUP(0)/direct at 5,15"},
      {"outside the topmost one", Mouse::kMove, 50, 60, [] {}, "B:WM_MOUSEMOVE(0)/direct at 50,60"},
      {"the capture gets it anywhere, signed", Mouse::kMove, 50, 60, [&] { SetCapture(above); },
       "A:WM_MOUSEMOVE(0)/direct at -50,-40"},
      {"released, the window under the point again", Mouse::kMove, 51, 60, [] { ReleaseCapture(); },
       "B:WM_MOUSEMOVE(0)/direct at 51,60"},
      {"a disabled window swallows it", Mouse::kDown, 150, 150, [&] { Recorder::Get().Clear(); EnableWindow(above, FALSE); }, "none"},
  };
  for (const Touch& t : touches) {
    t.before();
    bool taken = InjectMouse(t.kind, t.x, t.y);
    Pump();
    EXPECT_EQ(last(), t.got) << t.name;
    EXPECT_EQ(taken, std::string(t.got) != "none") << t.name;
  }
}

TEST_F(WindowStateTest, CaptureIsReleasedWithNoticeAndWhenTheWindowDies) {
  HWND a = MakeWindow(u"a", "A", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  HWND b = MakeWindow(u"b", "B", WS_POPUP | WS_VISIBLE, RECT{200, 0, 300, 100});
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(Seq({WM_CAPTURECHANGED}), "A:WM_CAPTURECHANGED(0)/direct");
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  SetCapture(a);
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), nullptr);
  Recorder::Get().Clear();
  EXPECT_TRUE(InjectMouse(Mouse::kDown, 250, 50));
  Pump();
  EXPECT_EQ(Seq({WM_LBUTTONDOWN}), "B:WM_LBUTTONDOWN(1)/direct");
  InjectMouse(Mouse::kUp, 250, 50);

  // Only a window of the calling thread can take the capture.
  HANDLE t = velk::test::StartThread([&] { return static_cast<DWORD>(SetCapture(b) == nullptr && GetCapture() == nullptr); });
  WaitForSingleObject(t, INFINITE);
  DWORD ok = 0;
  GetExitCodeThread(t, &ok);
  CloseHandle(t);
  EXPECT_EQ(ok, 1u);
}

TEST_F(WindowStateTest, RectangleHelpersFollowWin32) {
  struct Case {
    const char* name;
    RECT a, b;
    bool overlap;
    RECT both, either;
  } cases[] = {
      {"overlapping", {0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}, {0, 0, 15, 15}},
      {"touching edges do not overlap", {0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}, {0, 0, 20, 10}},
      {"an empty one adds nothing", {0, 0, 10, 10}, {3, 3, 3, 8}, false, {0, 0, 0, 0}, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    RECT r;
    EXPECT_EQ(IntersectRect(&r, &c.a, &c.b) != 0, c.overlap) << c.name;
    EXPECT_TRUE(EqualRect(&r, &c.both)) << c.name;
    UnionRect(&r, &c.a, &c.b);
    EXPECT_TRUE(EqualRect(&r, &c.either)) << c.name;
  }
  RECT r{0, 0, 10, 10};
  EXPECT_TRUE(PtInRect(&r, POINT{0, 9}));
  EXPECT_FALSE(PtInRect(&r, POINT{10, 5}));
  OffsetRect(&r, -3, 4);
  EXPECT_EQ(r.left, -3);
  EXPECT_EQ(r.bottom, 14);
}

}  // namespace
