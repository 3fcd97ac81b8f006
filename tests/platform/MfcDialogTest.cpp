// CDialog: modeless screens from the program's templates, the modal loop, the application
// entry, and the one template with controls.
#include <functional>
#include <string>

#include "WindowTestSupport.h"
#include "platform/clock.h"
#include "platform/mfc.h"
#include "support/DeviceTest.h"

namespace {

class CTestDlg : public CDialog {
 public:
  CTestDlg(UINT id, CWnd* parent) : CDialog(id, parent) {}
  std::string log;
  std::function<void(CTestDlg&)> onInit, onUser, onTimer;
  CString m_strPrompt;
  bool exchangesPrompt = false;
  int commands = 0;
  WPARAM lastCommand = 0;
  LPARAM lastCommandFrom = 0;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    log += "init;";
    if (onInit) onInit(*this);
    return TRUE;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_USER) {
      log += "user(" + std::to_string(IsWindowVisible()) + ");";
      if (onUser) onUser(*this);
      return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }
  void DoDataExchange(CDataExchange* pDX) override {
    if (exchangesPrompt) DDX_Text(pDX, 1003, m_strPrompt);
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    ++commands;
    lastCommand = wParam;
    lastCommandFrom = lParam;
    return CDialog::OnCommand(wParam, lParam);
  }

 protected:
  void OnTimer(UINT_PTR) override {
    log += "timer(" + std::to_string(IsWindowVisible()) + ");";
    if (onTimer) onTimer(*this);
  }
  void OnDestroy() override {
    log += "destroy;";
    CDialog::OnDestroy();
  }
};

class MfcDialogTest : public velk::test::WindowTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::test::UseManualClock(0, 0);
  }
};

TEST_F(MfcDialogTest, AModelessScreenRunsOnInitDialogBeforeCreateReturns) {
  CTestDlg main(102, nullptr);
  ASSERT_TRUE(main.Create(102));
  CTestDlg screen(142, &main);
  screen.onInit = [](CTestDlg& d) {
    d.SetWindowText(u"WaitCall");
    d.SetWindowPos(&CWnd::wndTopMost, 256, 0, 527, 40, SWP_SHOWWINDOW);
  };
  ASSERT_TRUE(screen.Create(142, &main));
  EXPECT_EQ(screen.log, "init;");
  EXPECT_EQ(FindWindowW(nullptr, u"WaitCall"), screen.m_hWnd);
  EXPECT_TRUE(screen.IsWindowVisible());
  EXPECT_EQ(screen.GetParent(), &main);
  EXPECT_EQ(platform::TopLevelWindows(true).front().hwnd, screen.m_hWnd);

  CTestDlg missing(144, &main);
  EXPECT_FALSE(missing.Create(144, &main));
  EXPECT_EQ(missing.m_hWnd, nullptr);

  ASSERT_TRUE(main.DestroyWindow());  // owned screens go with their owner
  EXPECT_EQ(screen.log, "init;destroy;");
  EXPECT_EQ(screen.m_hWnd, nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"WaitCall"), nullptr);
}

TEST_F(MfcDialogTest, DoModalRunsANestedLoopUntilEndDialog) {
  CTestDlg owner(102, nullptr);
  ASSERT_TRUE(owner.Create(102));
  CTestDlg dlg(129, &owner);
  int ticks = 0;
  bool ownerEnabledMeanwhile = true;
  dlg.onInit = [](CTestDlg& d) {
    d.PostMessage(WM_USER);
    d.SetTimer(5, 500, nullptr);
  };
  dlg.onTimer = [&](CTestDlg& d) {
    ownerEnabledMeanwhile = owner.IsWindowEnabled();
    if (++ticks == 3) d.EndDialog(77);
  };
  EXPECT_EQ(dlg.DoModal(), 77);
  // Shown once the queue was first empty, so after the posted message.
  EXPECT_EQ(dlg.log, "init;user(0);timer(1);timer(1);timer(1);destroy;");
  EXPECT_EQ(GetTickCount(), 1500u);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_FALSE(ownerEnabledMeanwhile);
  EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(MfcDialogTest, DoModalEndsWhenItsWindowIsDestroyed) {
  struct Case {
    const char* name;
    std::function<void(CTestDlg&)> onUser;
    INT_PTR result;
  } cases[] = {
      {"destroyed", [](CTestDlg& d) { d.DestroyWindow(); }, -1},
      {"OK button", [](CTestDlg& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }, IDOK},
      {"closed", [](CTestDlg& d) { d.SendMessage(WM_CLOSE); }, IDCANCEL},
  };
  for (const Case& c : cases) {
    CTestDlg dlg(129, nullptr);
    dlg.onInit = [](CTestDlg& d) { d.PostMessage(WM_USER); };
    dlg.onUser = c.onUser;
    EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
    EXPECT_EQ(dlg.m_hWnd, nullptr) << c.name;
  }
}

TEST_F(MfcDialogTest, TheApplicationRunsItsModalMainDialogAndEndsWithIt) {
  struct CTestApp : CWinApp {
    INT_PTR result = 0;
    BOOL InitInstance() override {
      SetRegistryKey(u"Velk");
      CTestDlg dlg(102, nullptr);
      m_pMainWnd = &dlg;
      dlg.onInit = [](CTestDlg& d) { d.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); };
      result = dlg.DoModal();
      return FALSE;
    }
  } app;
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, const_cast<LPTSTR>(u""), SW_SHOW), 0);
  EXPECT_EQ(app.result, IDOK);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_EQ(std::u16string(app.m_pszRegistryKey), u"Velk");
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "the main window's end asks the loop to quit";
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(MfcDialogTest, TheSetupWizardTemplateHoldsItsButtonsAndPrompt) {
  CTestDlg wizard(148, nullptr);
  wizard.exchangesPrompt = true;
  wizard.m_strPrompt = u"미터기 종류를 선택하십시오";
  ASSERT_TRUE(wizard.Create(148));
  CString text;
  ASSERT_NE(wizard.GetDlgItem(1003), nullptr);
  wizard.GetDlgItem(1003)->GetWindowText(text);
  EXPECT_EQ(text, u"미터기 종류를 선택하십시오") << "OnInitDialog exchanged the prompt into the field";

  struct Control {
    int id;
    const char16_t* cls;
    const char16_t* caption;
    DWORD style;
  } controls[] = {
      {1000, u"BUTTON", u"한국 미터기", 0},
      {1015, u"BUTTON", u"아이온뱅크미터기", BS_MULTILINE},
      {1004, u"BUTTON", u"", BS_MULTILINE},
      {1010, u"BUTTON", u"타코추출X", BS_MULTILINE},
      {1003, u"EDIT", u"미터기 종류를 선택하십시오", ES_READONLY | ES_MULTILINE | ES_CENTER},
  };
  for (const Control& c : controls) {
    CWnd* item = wizard.GetDlgItem(c.id);
    ASSERT_NE(item, nullptr) << c.id;
    char16_t cls[16];
    GetClassNameW(item->m_hWnd, cls, 16);
    EXPECT_EQ(std::u16string(cls), c.cls) << c.id;
    item->GetWindowText(text);
    EXPECT_EQ(text, c.caption) << c.id;
    EXPECT_EQ(item->GetStyle() & c.style, c.style) << c.id;
    EXPECT_EQ(item->GetDlgCtrlID(), c.id);
  }

  HFONT font = reinterpret_cast<HFONT>(static_cast<uintptr_t>(0x5000));
  wizard.GetDlgItem(1001)->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  EXPECT_EQ(wizard.GetDlgItem(1001)->SendMessage(WM_GETFONT), reinterpret_cast<LRESULT>(font));

  wizard.SetWindowPos(&CWnd::wndTopMost, 0, 0, 800, 480, SWP_SHOWWINDOW);
  wizard.GetDlgItem(1001)->SetWindowText(u"광신\r\n미터기");
  platform::test::InjectMouse(platform::test::Mouse::kDown, 235, 300);
  platform::test::InjectMouse(platform::test::Mouse::kUp, 235, 300);
  velk::test::Pump();
  EXPECT_EQ(wizard.commands, 1);
  EXPECT_EQ(wizard.lastCommand, MAKEWPARAM(1001, BN_CLICKED));
  EXPECT_EQ(wizard.lastCommandFrom, reinterpret_cast<LPARAM>(wizard.GetDlgItem(1001)->m_hWnd));

  wizard.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // a modeless dialog is hidden, not destroyed
  EXPECT_FALSE(wizard.IsWindowVisible());
  EXPECT_NE(wizard.m_hWnd, nullptr);
  wizard.DestroyWindow();
}

}  // namespace
