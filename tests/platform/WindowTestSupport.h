// Helpers of the window tests, as Wine's user32 message tests work: a window class whose
// procedure records every message with the way it arrived (InSendMessageEx), and the recorded
// sequence compared with an expected one, written legibly ("A:WM_TIMER(7)/post").
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"
#include "support/DeviceTest.h"

namespace velk::test {

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  DWORD how;  // InSendMessageEx at entry
};

// Called for every recorded message; returning true with *result answers it, false passes it to
// DefWindowProc.
using Reaction = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;

class Recorder {
 public:
  static Recorder& Get() {
    static Recorder r;
    return r;
  }

  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Recorder& r = Get();
    Reaction react;
    {
      std::lock_guard<std::mutex> lock(r.mu_);
      r.seen_.push_back(Seen{h, msg, wParam, lParam, InSendMessageEx(nullptr)});
      react = r.react_;
    }
    LRESULT result = 0;
    if (react && react(h, msg, wParam, lParam, &result)) return result;
    return DefWindowProcW(h, msg, wParam, lParam);
  }

  static void RegisterClassOnce() {
    static bool done = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = u"Rec";
      return RegisterClassW(&wc) != 0;
    }();
    (void)done;
  }

  void React(Reaction r) {
    std::lock_guard<std::mutex> lock(mu_);
    react_ = std::move(r);
  }
  void Name(HWND h, const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    names_[h] = name;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.clear();
  }
  // Back to a recorder that has seen nothing, reacts to nothing and names nothing.
  void Reset() {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.clear();
    react_ = nullptr;
    names_.clear();
  }
  // The recorded messages whose number is in `msgs` (all when empty).
  std::vector<Seen> Of(std::initializer_list<UINT> msgs = {}) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Seen> out;
    for (const Seen& s : seen_) {
      bool want = msgs.size() == 0;
      for (UINT m : msgs) want = want || s.msg == m;
      if (want) out.push_back(s);
    }
    return out;
  }
  std::string Describe(const std::vector<Seen>& seq) {
    std::lock_guard<std::mutex> lock(mu_);
    std::string out;
    for (const Seen& s : seq) {
      if (!out.empty()) out += ", ";
      auto it = names_.find(s.hwnd);
      out += it != names_.end() ? it->second : std::to_string(reinterpret_cast<uintptr_t>(s.hwnd));
      out += ":" + MsgName(s.msg) + "(" + std::to_string(s.wParam) + ")/" + HowName(s.how);
    }
    return out;
  }

  static std::string MsgName(UINT m) {
    static const std::map<UINT, std::string> names = {
        {WM_NULL, "WM_NULL"},           {WM_CREATE, "WM_CREATE"},         {WM_DESTROY, "WM_DESTROY"},
        {WM_ENABLE, "WM_ENABLE"},       {WM_SETTEXT, "WM_SETTEXT"},       {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},         {WM_ERASEBKGND, "WM_ERASEBKGND"}, {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_COPYDATA, "WM_COPYDATA"},   {WM_NCCREATE, "WM_NCCREATE"},     {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_TIMER, "WM_TIMER"},         {WM_COMMAND, "WM_COMMAND"},       {WM_INITDIALOG, "WM_INITDIALOG"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"}, {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"}, {WM_QUIT, "WM_QUIT"}};
    auto it = names.find(m);
    if (it != names.end()) return it->second;
    if (m == WM_USER) return "WM_USER";
    if (m > WM_USER && m < WM_APP) return "WM_USER+" + std::to_string(m - WM_USER);
    return std::to_string(m);
  }
  static std::string HowName(DWORD how) {
    if (how == ISMEX_NOSEND) return "direct";
    std::string s = (how & ISMEX_NOTIFY) ? "notify" : "send";
    if (how & ISMEX_REPLIED) s += "+replied";
    return s;
  }

 private:
  std::mutex mu_;
  std::vector<Seen> seen_;
  Reaction react_;
  std::map<HWND, std::string> names_;
};

// A recording window; top-level unless a parent is given with WS_CHILD.
inline HWND MakeWindow(const char16_t* title, const std::string& name, DWORD style = WS_POPUP, RECT r = {0, 0, 100, 100},
                       HWND parent = nullptr, DWORD exStyle = 0, int id = 0) {
  Recorder::RegisterClassOnce();
  HWND h = CreateWindowExW(exStyle, u"Rec", title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  if (h) Recorder::Get().Name(h, name);
  return h;
}

// Dispatches what the calling thread's queue holds now; the messages taken, in order.
inline std::vector<MSG> Pump() {
  std::vector<MSG> got;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    got.push_back(m);
    DispatchMessageW(&m);
  }
  return got;
}

inline std::string Names(const std::vector<MSG>& msgs) {
  std::string out;
  for (const MSG& m : msgs) {
    if (!out.empty()) out += ", ";
    out += Recorder::MsgName(m.message) + "(" + std::to_string(m.wParam) + ")";
  }
  return out;
}

// A window test. A test binary runs all its tests in one process, where windows, their timers
// and queued messages would outlive the test: they end with it, as with a process of its own.
class WindowTest : public DeviceTest {
 protected:
  void TearDown() override {
    // Its reactions may hold what the test has ended already.
    Recorder::Get().Reset();
    for (const platform::TopLevelWindow& w : platform::TopLevelWindows(true)) DestroyWindow(w.hwnd);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    Recorder::Get().Reset();
    DeviceTest::TearDown();
  }
};

}  // namespace velk::test
