// The main dialog as the data-link, send and sound tests drive it: a CVelkarisDlg whose window
// ("Velkaris") exists without OnInitDialog, recording the private messages that reach it, and
// the records of the simulated siblings.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../sim/SiblingTestSupport.h"
#include "CVelkarisDlg.h"
#include "platform/platform.h"
#include "siblings/FakeSibling.h"

namespace velk::test {

struct DlgArrival {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  DWORD ismex;
};

// The dialog with its window on the calling thread (the test's user-interface thread).
class RecordingDlg : public CVelkarisDlg {
 public:
  RecordingDlg() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.lpszClassName = u"VelkarisTestDlg";
    RegisterClassW(&wc);
    CreateEx(0, u"VelkarisTestDlg", u"Velkaris", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
  }
  ~RecordingDlg() override {
    if (m_hWnd) DestroyWindow();
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= WM_USER) arrived.push_back({message, wParam, lParam, InSendMessageEx(nullptr)});
    return CVelkarisDlg::WindowProc(message, wParam, lParam);
  }

  size_t Count(UINT msg, WPARAM wParam) const {
    size_t n = 0;
    for (const DlgArrival& a : arrived) n += a.msg == msg && a.wParam == wParam;
    return n;
  }

  std::vector<DlgArrival> arrived;
};

// Handles what reaches the calling thread's windows.
inline void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Serves the calling thread's windows until every handle is signalled (the threads have ended).
inline void ServeUntil(const std::vector<HANDLE>& handles) {
  for (HANDLE h : handles) {
    for (;;) {
      if (MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) break;
      Pump();
    }
  }
}

// Serves the calling thread's windows until pred holds, at most realMs of real time.
inline bool PumpUntil(const std::function<bool()>& pred, int realMs = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  for (;;) {
    Pump();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// What a sibling has recorded so far, once it has handled everything this thread sent it.
inline std::vector<std::string> RecordOf(velk::sim::FakeSibling& sibling) {
  if (sibling.Running()) SendMessageW(sibling.Window(), WM_NULL, 0, 0);
  std::vector<std::string> out;
  for (const std::string& l : ReadLines(sibling.RecordPath()))
    if (Field(l, "msg") != "0") out.push_back(l);
  return out;
}

// A thread made by the layer (so the manual clock knows it) running fn.
inline HANDLE StartThread(std::function<void()>* fn) {
  return CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        (*static_cast<std::function<void()>*>(p))();
        return 0;
      },
      fn, 0, nullptr);
}

}  // namespace velk::test
