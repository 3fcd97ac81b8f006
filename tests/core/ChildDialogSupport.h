// The main dialog with its child dialogs: the main-dialog fixture with the view and lock counters
// of a fresh process, and a spy that records what the main dialog sends a child's window.
#pragma once

#include <map>
#include <vector>

#include "CVelkarisDlg.h"
#include "MainDialogSupport.h"
#include "UserMessages.h"

namespace velk::test {

// Records UM_REFRESH and UM_CLOSE on one window, then lets the window handle them.
class WindowSpy {
 public:
  struct Sent {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };

  explicit WindowSpy(HWND hWnd) : hWnd_(hWnd) {
    if (!hWnd_) return;
    Spies()[hWnd_] = this;
    old_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hWnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  ~WindowSpy() {
    if (!hWnd_) return;
    if (IsWindow(hWnd_)) SetWindowLongPtrW(hWnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
    Spies().erase(hWnd_);
  }
  WindowSpy(const WindowSpy&) = delete;
  WindowSpy& operator=(const WindowSpy&) = delete;

  std::vector<Sent> Of(UINT msg) const {
    std::vector<Sent> out;
    for (const Sent& s : sent_)
      if (s.msg == msg) out.push_back(s);
    return out;
  }

 private:
  static std::map<HWND, WindowSpy*>& Spies() {
    static std::map<HWND, WindowSpy*> spies;
    return spies;
  }
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = Spies().find(h);
    if (it == Spies().end()) return DefWindowProcW(h, msg, wParam, lParam);
    WindowSpy* self = it->second;
    if (msg == UM_REFRESH || msg == UM_CLOSE) self->sent_.push_back({msg, wParam, lParam});
    WNDPROC old = self->old_;
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
      self->hWnd_ = NULL;
      Spies().erase(it);
    }
    return CallWindowProcW(old, h, msg, wParam, lParam);
  }

  HWND hWnd_;
  WNDPROC old_ = nullptr;
  std::vector<Sent> sent_;
};

class ChildDialogTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    dwHideFlag = 0;
    g_nZmovState = 0;
    g_nLockTextShown = 0;
  }

  // Top-level windows of this process whose title is `title`.
  static int WindowsTitled(const char16_t* title) {
    int n = 0;
    for (const platform::TopLevelWindow& w : platform::TopLevelWindows(true)) {
      char16_t text[64] = {};
      GetWindowTextW(w.hwnd, text, 63);
      if (std::u16string(text) == title) n++;
    }
    return n;
  }
  static size_t WindowCount() { return platform::TopLevelWindows(true).size(); }
};

}  // namespace velk::test
