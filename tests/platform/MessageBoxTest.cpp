// Message boxes (modal, recorded, answered by the settings, a test or a touch) and the
// program's string resources.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "KernelTestSupport.h"
#include "WindowTestSupport.h"
#include "platform/clock.h"
#include "platform/mfc.h"
#include "platform/sync.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::MakeWindow;
using velk::test::Recorder;
using velk::test::StartThread;

class MessageBoxTest : public velk::test::WindowTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    platform::test::UseManualClock(0, 0);
    ::unsetenv("VELK_MESSAGEBOX_ANSWER");
    ::unsetenv("VELK_MESSAGEBOX_DELAY_MS");
  }
  void TearDown() override {
    Recorder::Get().React(nullptr);
    ::unsetenv("VELK_MESSAGEBOX_ANSWER");
    ::unsetenv("VELK_MESSAGEBOX_DELAY_MS");
    WindowTest::TearDown();
  }
  // Waits (on the device clock) until a box is open; returns it.
  static HWND OpenBox() {
    for (int i = 0; i < 1000; ++i) {
      auto boxes = platform::test::MessageBoxes();
      if (!boxes.empty() && boxes.back().answer == 0 && IsWindowVisible(boxes.back().box)) return boxes.back().box;
      Sleep(10);
    }
    return nullptr;
  }
};

TEST_F(MessageBoxTest, TheSettingAnswersWithOneOfTheBoxsButtons) {
  struct Case {
    const char* answer;
    UINT type;
    int result;
  } cases[] = {
      {"ok", MB_OK, IDOK},
      {"No", MB_YESNO, IDNO},
      {"default", MB_YESNO | MB_DEFBUTTON2, IDNO},
      {"cancel", MB_OK, IDOK},  // not one of its buttons: the default button
      {"7", MB_YESNOCANCEL, IDNO},
      {"retry", MB_ABORTRETRYIGNORE | MB_ICONSTOP, IDRETRY},
  };
  HWND owner = MakeWindow(u"owner", "O", WS_POPUP | WS_VISIBLE);
  for (const Case& c : cases) {
    ::setenv("VELK_MESSAGEBOX_ANSWER", c.answer, 1);
    EXPECT_EQ(MessageBoxW(owner, u"질문", u"제목", c.type), c.result) << c.answer;
    auto boxes = platform::test::MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().answer, c.result) << c.answer;
    EXPECT_EQ(boxes.back().type, c.type) << c.answer;
    EXPECT_EQ(boxes.back().owner, owner) << c.answer;
    EXPECT_FALSE(IsWindow(boxes.back().box)) << c.answer;
  }
  EXPECT_EQ(GetTickCount(), 0u);
  std::ifstream in(runtime_ + "/messageboxes.jsonl");
  std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t lines = 0;
  for (char ch : journal) lines += ch == '\n';
  EXPECT_EQ(lines, 6u);
  EXPECT_NE(journal.find("{\"pid\":"), std::string::npos);
  EXPECT_NE(journal.find(u8"\"text\":\"질문\",\"caption\":\"제목\",\"type\":4,\"answer\":7}"), std::string::npos);
}

TEST_F(MessageBoxTest, TheBoxRunsANestedLoopWithItsOwnerDisabledUntilTheDelayIsOver) {
  ::setenv("VELK_MESSAGEBOX_ANSWER", "ok", 1);
  ::setenv("VELK_MESSAGEBOX_DELAY_MS", "2000", 1);
  HWND owner = MakeWindow(u"owner", "O", WS_POPUP | WS_VISIBLE);
  std::string seen;
  Recorder::Get().React([&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg == WM_USER) {
      seen += "posted at " + std::to_string(GetTickCount()) + " enabled " + std::to_string(IsWindowEnabled(h)) + ";";
      *r = 0;
      return true;
    }
    if (msg == WM_TIMER) {
      seen += "timer at " + std::to_string(GetTickCount()) + ";";
      KillTimer(h, 1);
    }
    return false;
  });
  PostMessageW(owner, WM_USER, 0, 0);
  SetTimer(owner, 1, 500, nullptr);
  EXPECT_EQ(MessageBoxW(owner, u"빌드 옵션", nullptr, MB_OK), IDOK);
  EXPECT_EQ(GetTickCount(), 2000u);
  EXPECT_EQ(seen, "posted at 0 enabled 0;timer at 500;");
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(platform::test::MessageBoxes().back().caption, u"");
}

TEST_F(MessageBoxTest, WithoutASettingTheBoxWaitsForATestOrATouch) {
  struct Case {
    const char* name;
    UINT type;
    bool touch;  // else AnswerMessageBox
    int button;
  } cases[] = {
      {"answered by the test", MB_OKCANCEL, false, IDCANCEL},
      {"a touch on its button", MB_YESNO, true, IDYES},
  };
  for (const Case& c : cases) {
    HANDLE answerer = StartThread([&] {
      HWND box = OpenBox();
      if (!box) return DWORD{1};
      if (!c.touch) {
        if (platform::test::AnswerMessageBox(IDYES)) return DWORD{2};  // not one of its buttons
        return platform::test::AnswerMessageBox(c.button) ? DWORD{0} : DWORD{3};
      }
      RECT r;
      GetWindowRect(GetDlgItem(box, c.button), &r);
      platform::test::InjectMouse(platform::test::Mouse::kDown, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
      platform::test::InjectMouse(platform::test::Mouse::kUp, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
      return DWORD{0};
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", c.type), c.button) << c.name;
    WaitForSingleObject(answerer, INFINITE);
    DWORD code = 9;
    GetExitCodeThread(answerer, &code);
    CloseHandle(answerer);
    EXPECT_EQ(code, 0u) << c.name;
  }
}

TEST_F(MessageBoxTest, AfxMessageBoxShowsAStringResource) {
  ::setenv("VELK_MESSAGEBOX_ANSWER", "ok", 1);
  const size_t before = platform::test::MessageBoxes().size();  // the process's earlier boxes
  EXPECT_EQ(AfxMessageBox(103, MB_OK), IDOK);
  auto boxes = platform::test::MessageBoxes();
  ASSERT_EQ(boxes.size(), before + 1);
  EXPECT_EQ(boxes.back().text, u"Windows 소켓을 초기화하지 못했습니다.");
  EXPECT_EQ(boxes.back().type, static_cast<UINT>(MB_OK));
}

TEST_F(MessageBoxTest, LoadStringCopiesCutsOrPointsAtTheResource) {
  char16_t buf[64];
  EXPECT_EQ(LoadStringW(nullptr, 103, buf, 64), 24);
  EXPECT_EQ(std::u16string(buf), u"Windows 소켓을 초기화하지 못했습니다.");
  EXPECT_EQ(LoadStringW(nullptr, 103, buf, 8), 7);
  EXPECT_EQ(std::u16string(buf), u"Windows");
  LPCWSTR direct = nullptr;
  EXPECT_EQ(LoadStringW(nullptr, 103, reinterpret_cast<LPWSTR>(&direct), 0), 24);
  EXPECT_EQ(std::u16string(direct, 24), u"Windows 소켓을 초기화하지 못했습니다.");
  CString strResource;
  EXPECT_TRUE(strResource.LoadString(103));
  EXPECT_EQ(strResource, CString(u"Windows 소켓을 초기화하지 못했습니다."));
  EXPECT_FALSE(strResource.LoadString(104));
  EXPECT_EQ(LoadStringW(nullptr, 104, buf, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_NE(LoadIconW(nullptr, MAKEINTRESOURCEW(128)), nullptr);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(129)), nullptr);
}

}  // namespace
