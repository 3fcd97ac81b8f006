// WM_PAINT after invalidation, the update rectangle, erasing, and the standard controls.
#include "WindowTestSupport.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::MakeWindow;
using velk::test::Names;
using velk::test::Pump;
using velk::test::Recorder;

class WindowPaintTest : public velk::test::WindowTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Recorder::Get().Clear();
    // Paints record what BeginPaint handed out.
    Recorder::Get().React([this](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
      if (msg == WM_ERASEBKGND) {
        *r = eraseAnswer_;
        return true;
      }
      if (msg != WM_PAINT) return false;
      PAINTSTRUCT ps;
      lastDc_ = BeginPaint(h, &ps);
      EndPaint(h, &ps);
      paints_ += std::to_string(ps.rcPaint.left) + "," + std::to_string(ps.rcPaint.top) + "," +
                 std::to_string(ps.rcPaint.right) + "," + std::to_string(ps.rcPaint.bottom) +
                 (ps.fErase ? " erase" : "") + ";";
      *r = 0;
      return true;
    });
  }
  void TearDown() override {
    Recorder::Get().React(nullptr);
    WindowTest::TearDown();
  }
  std::string paints_;
  LRESULT eraseAnswer_ = 1;
  HDC lastDc_ = nullptr;
};

TEST_F(WindowPaintTest, AVisibleInvalidWindowGetsOnePaintOfEverythingInvalidated) {
  HWND w = MakeWindow(u"w", "W", WS_POPUP, RECT{0, 0, 200, 100});
  InvalidateRect(w, nullptr, FALSE);
  EXPECT_EQ(Names(Pump()), "") << "hidden windows are not painted";
  ShowWindow(w, SW_SHOWNA);
  Pump();
  EXPECT_EQ(paints_, "0,0,200,100;");
  paints_.clear();
  EXPECT_EQ(Names(Pump()), "") << "painting validated it";

  RECT a{10, 10, 20, 20}, b{50, 5, 60, 15};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  PostMessageW(w, WM_USER, 0, 0);
  EXPECT_EQ(Names(Pump()), "WM_USER(0), WM_PAINT(0)");
  EXPECT_EQ(paints_, "10,5,60,20;");
  paints_.clear();

  RECT outside{300, 300, 400, 400};
  InvalidateRect(w, &outside, FALSE);
  InvalidateRect(w, &a, FALSE);
  ValidateRect(w, &a);
  EXPECT_EQ(Names(Pump()), "");
  RECT u;
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
}

TEST_F(WindowPaintTest, AnEraseRequestIsAnsweredByWmEraseBkgndDuringBeginPaint) {
  HWND w = MakeWindow(u"w", "W", WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50});
  Pump();
  paints_.clear();
  Recorder::Get().Clear();
  eraseAnswer_ = 0;  // not erased: the painter must do it
  InvalidateRect(w, nullptr, TRUE);
  Pump();
  EXPECT_EQ(paints_, "0,0,50,50 erase;");
  auto seq = Recorder::Get().Of({WM_PAINT, WM_ERASEBKGND});
  ASSERT_EQ(seq.size(), 2u);
  EXPECT_EQ(seq[0].msg, static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(seq[1].msg, static_cast<UINT>(WM_ERASEBKGND));
  EXPECT_EQ(seq[1].wParam, reinterpret_cast<WPARAM>(lastDc_)) << "erased with the paint's DC";
  paints_.clear();
  eraseAnswer_ = 1;
  InvalidateRect(w, nullptr, TRUE);
  UpdateWindow(w);  // paints at once, without the queue
  EXPECT_EQ(paints_, "0,0,50,50;");
}

TEST_F(WindowPaintTest, ResizingOrShowingRepaintsMovingDoesNot) {
  HWND w = MakeWindow(u"w", "W", WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50});
  Pump();
  paints_.clear();
  MoveWindow(w, 100, 100, 50, 50, TRUE);
  Pump();
  EXPECT_EQ(paints_, "");
  MoveWindow(w, 100, 100, 80, 60, TRUE);
  Pump();
  EXPECT_EQ(paints_, "0,0,80,60;");
}

TEST_F(WindowPaintTest, AButtonClicksOnlyWhenReleasedOverIt) {
  HWND dlg = MakeWindow(u"d", "D", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300});
  HWND button = CreateWindowExW(0, u"BUTTON", u"확인", WS_CHILD | WS_VISIBLE, 100, 100, 100, 50, dlg,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(1001)), nullptr, nullptr);
  ASSERT_TRUE(button);
  char16_t text[8];
  GetWindowTextW(button, text, 8);
  EXPECT_EQ(std::u16string(text), u"확인");
  using platform::test::InjectMouse;
  using platform::test::Mouse;
  struct Gesture {
    const char* name;
    int downX, moveX, upX;
    bool pressedAfterMove;
    bool clicked;
  } gestures[] = {
      {"press and release on it", 150, 160, 170, true, true},
      {"slide off and release outside", 150, 250, 250, false, false},
      {"slide off and back", 150, 250, 150, false, true},
      {"press outside, release on it", 50, 150, 150, false, false},
  };
  for (const Gesture& g : gestures) {
    Recorder::Get().Clear();
    InjectMouse(Mouse::kDown, g.downX, 120);
    InjectMouse(Mouse::kMove, g.moveX, 120);
    Pump();
    EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) == BST_PUSHED, g.pressedAfterMove) << g.name;
    InjectMouse(Mouse::kUp, g.upX, 120);
    Pump();
    auto commands = Recorder::Get().Of({WM_COMMAND});
    EXPECT_EQ(commands.size(), g.clicked ? 1u : 0u) << g.name;
    if (!commands.empty()) {
      EXPECT_EQ(commands[0].wParam, MAKEWPARAM(1001, BN_CLICKED)) << g.name;
      EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(button)) << g.name;
    }
    EXPECT_EQ(GetCapture(), nullptr) << g.name;
  }
}

}  // namespace
