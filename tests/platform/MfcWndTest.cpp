// CWnd: virtual handlers in place of message maps, attachment from the first message to
// WM_NCDESTROY, wrappers of other windows.
#include <atomic>
#include <string>

#include "KernelTestSupport.h"
#include "WindowTestSupport.h"
#include "platform/clock.h"
#include "platform/gdi.h"
#include "platform/mfc.h"
#include "platform/sync.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::Pump;

class CProbe : public CWnd {
 public:
  std::string log;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_USER + 1) {
      log += "user;";
      return 11;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 protected:
  int OnCreate(LPCREATESTRUCT cs) override {
    log += "create(" + std::to_string(m_hWnd != nullptr) + ");";
    return CWnd::OnCreate(cs);
  }
  void OnTimer(UINT_PTR nIDEvent) override {
    log += "timer " + std::to_string(nIDEvent) + " at " + std::to_string(GetTickCount()) + ";";
    KillTimer(nIDEvent);
  }
  void OnLButtonDown(UINT nFlags, CPoint point) override {
    log += "down " + std::to_string(point.x) + "," + std::to_string(point.y) + " " + std::to_string(nFlags) + ";";
  }
  BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* cds) override {
    log += "copydata " + std::to_string(pWnd->m_hWnd == sender) + " " + std::to_string(cds->dwData) + " " +
           std::string(static_cast<const char*>(cds->lpData), cds->cbData) + ";";
    return TRUE;
  }
  void OnDestroy() override {
    log += "destroy;";
    CWnd::OnDestroy();
  }
  void PostNcDestroy() override { log += "postncdestroy(" + std::to_string(m_hWnd == nullptr) + ");"; }

 public:
  HWND sender = nullptr;
};

void RegisterProbeClass() {
  static bool done = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"Probe";
    return RegisterClassW(&wc) != 0;
  }();
  (void)done;
}

class MfcWndTest : public velk::test::WindowTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::test::UseManualClock(0, 0);
    RegisterProbeClass();
  }
};

TEST_F(MfcWndTest, HandlersStandInForTheMessageMapFromCreationToDestruction) {
  CProbe probe;
  ASSERT_TRUE(probe.CreateEx(0, u"Probe", u"probe", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr));
  HWND h = probe.m_hWnd;
  EXPECT_EQ(probe.log, "create(1);") << "attached before its first messages";
  EXPECT_EQ(CWnd::FromHandle(h), &probe);

  EXPECT_EQ(probe.SendMessage(WM_USER + 1), 11);
  probe.SetWindowText(u"renamed");  // no handler: the default procedure keeps the text
  CString title;
  probe.GetWindowText(title);
  EXPECT_EQ(title, u"renamed");

  HWND other = CreateWindowExW(0, u"Probe", u"other", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  probe.sender = other;
  COPYDATASTRUCT cds{8005, 3, const_cast<char*>("abc")};
  EXPECT_EQ(SendMessageW(h, WM_COPYDATA, reinterpret_cast<WPARAM>(other), reinterpret_cast<LPARAM>(&cds)), TRUE);

  probe.SetTimer(3, 100, nullptr);
  platform::test::AdvanceClock(100);
  platform::test::InjectMouse(platform::test::Mouse::kDown, 15, 30);
  Pump();
  EXPECT_EQ(probe.log, "create(1);user;copydata 1 8005 abc;down 5,20 1;timer 3 at 100;");

  probe.log.clear();
  ASSERT_TRUE(probe.DestroyWindow());
  EXPECT_EQ(probe.log, "destroy;postncdestroy(1);");
  EXPECT_EQ(probe.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  EXPECT_FALSE(probe.DestroyWindow());
  DestroyWindow(other);
}

TEST_F(MfcWndTest, OtherWindowsComeAsWrappersAndTheStaticInsertAfterWindowsWork) {
  HWND raw = CreateWindowExW(0, u"Probe", u"raw", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  CWnd* wrapper = CWnd::FromHandle(raw);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->m_hWnd, raw);
  EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
  EXPECT_EQ(CWnd::FromHandle(raw), wrapper);
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);

  CProbe probe;
  probe.CreateEx(0, u"Probe", u"probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  ASSERT_TRUE(probe.SetWindowPos(&CWnd::wndTopMost, 0, 0, 800, 480, SWP_SHOWWINDOW));
  auto top = platform::TopLevelWindows(true);
  ASSERT_FALSE(top.empty());
  EXPECT_EQ(top.front().hwnd, probe.m_hWnd);
  EXPECT_TRUE(top.front().topmost);
  EXPECT_EQ(top.front().rect.right, 800);
  EXPECT_EQ(GetForegroundWindow(), probe.m_hWnd);
  wrapper->DestroyWindow();  // a wrapper may act on its window, it just does not own it
  EXPECT_FALSE(IsWindow(raw));

  CFont* font = CFont::FromHandle(reinterpret_cast<HFONT>(static_cast<uintptr_t>(0x5000)));
  probe.SetFont(font, FALSE);
  EXPECT_EQ(probe.SendMessage(WM_GETFONT), static_cast<LRESULT>(0x5000));
  EXPECT_EQ(probe.GetFont()->GetSafeHandle(), font->GetSafeHandle());
  CDC* dc = probe.GetDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_NE(dc->m_hDC, nullptr);
  EXPECT_EQ(probe.ReleaseDC(dc), 1);
}

TEST_F(MfcWndTest, AWindowGoesWithItsThread) {
  CProbe probe;
  std::atomic<HWND> made{nullptr};
  HANDLE t = velk::test::StartThread([&] {
    BOOL ok = probe.CreateEx(0, u"Probe", u"short-lived", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr);
    made = probe.m_hWnd;
    return static_cast<DWORD>(ok);
  });
  WaitForSingleObject(t, INFINITE);
  DWORD created = 0;
  GetExitCodeThread(t, &created);
  CloseHandle(t);
  EXPECT_EQ(created, 1u);
  // Gone when its thread is seen to end (the CWnd lets go of it as the thread's last act).
  EXPECT_FALSE(IsWindow(made.load()));
  EXPECT_EQ(FindWindowW(nullptr, u"short-lived"), nullptr);
  EXPECT_EQ(SendMessageW(made.load(), WM_USER, 0, 0), 0);
}

}  // namespace
