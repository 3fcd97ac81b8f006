// File and folder helpers on a device root: what is left on disk, what they return, and how much
// device time their retries take (the manual clock jumps over each pause, nothing really sleeps).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "CLogWriter.h"
#include "CPatchList.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace {

// 2030-01-02 10:00:00 local (UTC+9).
void StartClock() {
  velk::test::UseManualClockAtUtc(2030, 1, 2, 1, 5000);
}

class PatchListTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Logging on, so that every log line of the helpers is formatted and written.
    LogLineByLine();
    StartClock();
  }
  void SetReadOnly(const char* devicePath) {
    ASSERT_TRUE(SetFileAttributesW(platform::Cp949ToUtf16(devicePath).c_str(), FILE_ATTRIBUTE_READONLY));
  }
  // Device milliseconds a call took.
  template <class F>
  DWORD Took(F f) {
    DWORD dwStart = GetTickCount();
    f();
    return GetTickCount() - dwStart;
  }
};

TEST_F(PatchListTest, RemoveFile) {
  MakeHostDir("\\SDMMC\\Folder");
  WriteHostFile("\\SDMMC\\plain.txt", "x");
  WriteHostFile("\\SDMMC\\locked.txt", "x");
  SetReadOnly("\\SDMMC\\locked.txt");
  struct Case {
    const char* name;
    const char* path;
    int result;
    DWORD ms;
    bool remains;
  } cases[] = {
      {"missing", "\\SDMMC\\none.txt", 1, 0, false},
      {"folder stays", "\\SDMMC\\Folder", 1, 0, true},
      {"plain file, other case", "\\sdmmc\\PLAIN.TXT", 1, 0, false},
      {"read-only: 3 tries, a pause after each", "\\SDMMC\\locked.txt", 0, 3000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int nResult = -1;
    EXPECT_EQ(Took([&] { nResult = CPatchList::RM(c.path); }), c.ms);
    EXPECT_EQ(nResult, c.result);
  }
  EXPECT_TRUE(HostExists("\\SDMMC\\Folder"));
  EXPECT_FALSE(HostExists("\\SDMMC\\plain.txt"));
  EXPECT_TRUE(HostExists("\\SDMMC\\locked.txt"));
}

// A second thread keeps the file open without sharing for 1.5 s: the first two tries fail, the
// third (at 2 s) succeeds and no pause follows it.
HANDLE g_hHeld = INVALID_HANDLE_VALUE;
DWORD WINAPI ReleaseLater(LPVOID) {
  Sleep(1500);
  CloseHandle(g_hHeld);
  return 0;
}

TEST_F(PatchListTest, RemoveSucceedsOnTheThirdTry) {
  WriteHostFile("\\SDMMC\\busy.log", "x");
  g_hHeld = CreateFileW(u"\\SDMMC\\busy.log", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(g_hHeld, INVALID_HANDLE_VALUE);
  ASSERT_FALSE(DeleteFileW(u"\\SDMMC\\busy.log")) << "the layer must refuse to delete an unshared open file";
  HANDLE hThread = CreateThread(NULL, 0, ReleaseLater, NULL, 0, NULL);
  ASSERT_NE(hThread, nullptr);
  int nResult = -1;
  EXPECT_EQ(Took([&] { nResult = CPatchList::RM("\\SDMMC\\busy.log"); }), 2000u);
  EXPECT_EQ(nResult, 1);
  EXPECT_FALSE(HostExists("\\SDMMC\\busy.log"));
  WaitForSingleObject(hThread, INFINITE);
  CloseHandle(hThread);
}

TEST_F(PatchListTest, MakeFolder) {
  WriteHostFile("\\SDMMC\\Update", "a file in the way");
  EXPECT_EQ(CPatchList::MKDIR("\\SDMMC\\Update"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(HostPath("\\SDMMC\\Update")));
  EXPECT_EQ(Took([] { EXPECT_EQ(CPatchList::MKDIR("\\SDMMC\\Update"), 1); }), 0u) << "already there";

  int nResult = -1;
  EXPECT_EQ(Took([&] { nResult = CPatchList::MKDIR("\\SDMMC\\No\\Parent"); }), 3000u);
  EXPECT_EQ(nResult, 0);
  EXPECT_FALSE(HostExists("\\SDMMC\\No"));
}

TEST_F(PatchListTest, CopyAndMove) {
  WriteHostFile("\\SDMMC\\AirUpdate\\VelkChecker.exe", "new");
  WriteHostFile("\\ResidentFlash\\Velkaris\\VelkChecker.exe", "old");

  EXPECT_EQ(CPatchList::CP("\\SDMMC\\none", "\\SDMMC\\x", 1), 1) << "nothing to copy";
  EXPECT_FALSE(HostExists("\\SDMMC\\x"));
  EXPECT_EQ(CPatchList::CP("\\SDMMC\\AirUpdate\\VelkChecker.exe", "\\SDMMC\\AirUpdate\\VelkChecker.exe", 1), 1);
  EXPECT_EQ(ReadHostFile("\\SDMMC\\AirUpdate\\VelkChecker.exe"), "new") << "same path: kept";

  int nResult = -1;
  EXPECT_EQ(Took([&] { nResult = CPatchList::CP("\\SDMMC\\AirUpdate\\VelkChecker.exe", "\\SDMMC\\Gone\\x.exe", 1); }),
            3000u);
  EXPECT_EQ(nResult, 0);
  EXPECT_TRUE(HostExists("\\SDMMC\\AirUpdate\\VelkChecker.exe")) << "a failed move keeps the source";

  EXPECT_EQ(CPatchList::CP("\\SDMMC\\AirUpdate\\VelkChecker.exe", "\\ResidentFlash\\Velkaris\\VelkChecker.exe", 1), 1);
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\VelkChecker.exe"), "new");
  EXPECT_FALSE(HostExists("\\SDMMC\\AirUpdate\\VelkChecker.exe"));
}

TEST_F(PatchListTest, FolderContents) {
  WriteHostFile("\\SDMMC\\AirUpdate\\a.bin", "12345");
  WriteHostFile("\\SDMMC\\AirUpdate\\b.bin", "678");
  WriteHostFile("\\SDMMC\\AirUpdate\\Sub\\big.bin", std::string(1000, 'x'));
  MakeHostDir("\\SDMMC\\OnlyFolders\\Sub");
  EXPECT_EQ(CPatchList::GetFolderSize("\\SDMMC\\AirUpdate"), 8);
  EXPECT_EQ(CPatchList::IsFolderFiles("\\SDMMC\\AirUpdate", 0), 1);
  EXPECT_EQ(CPatchList::IsFolderFiles("\\SDMMC\\OnlyFolders", 1), 0);
  EXPECT_EQ(CPatchList::IsFolderFiles("\\SDMMC\\Missing", 1), 0);
}

TEST_F(PatchListTest, DeleteFolderLeavesSubFolders) {
  WriteHostFile("\\SDMMC\\Log2\\a.log", "a");
  WriteHostFile("\\SDMMC\\Log2\\b.log", "b");
  SetReadOnly("\\SDMMC\\Log2\\b.log");
  WriteHostFile("\\SDMMC\\Log2\\Keep\\c.log", "c");
  int nCount = -1;
  // The folder removal is retried without pauses.
  EXPECT_EQ(Took([&] { nCount = CPatchList::DeleteFolder("\\SDMMC\\Log2"); }), 0u);
  EXPECT_EQ(nCount, 2);
  EXPECT_FALSE(HostExists("\\SDMMC\\Log2\\a.log"));
  EXPECT_FALSE(HostExists("\\SDMMC\\Log2\\b.log")) << "read-only files go too";
  EXPECT_TRUE(HostExists("\\SDMMC\\Log2\\Keep\\c.log"));

  WriteHostFile("\\SDMMC\\Flat\\a.log", "a");
  CPatchList::RMDIR("\\SDMMC\\Flat");
  EXPECT_FALSE(HostExists("\\SDMMC\\Flat"));
}

TEST_F(PatchListTest, MoveFilesByPattern) {
  WriteHostFile("\\ResidentFlash\\Log\\velkaris-2030010209.log", "1");
  WriteHostFile(u8"\\ResidentFlash\\Log\\운행기록.log", "2");  // host names are UTF-8
  WriteHostFile("\\ResidentFlash\\Log\\notes.txt", "3");
  MakeHostDir("\\SDMMC");
  EXPECT_EQ(CPatchList::CopyFilesFolder2Folder("\\ResidentFlash\\Log", "\\SDMMC\\Log2", 1, "*.log"), 2);
  EXPECT_EQ(ReadHostFile("\\SDMMC\\Log2\\velkaris-2030010209.log"), "1");
  EXPECT_EQ(ReadHostFile(u8"\\SDMMC\\Log2\\운행기록.log"), "2") << "a Korean name survives both conversions";
  EXPECT_FALSE(HostExists(u8"\\ResidentFlash\\Log\\운행기록.log"));
  EXPECT_TRUE(HostExists("\\ResidentFlash\\Log\\notes.txt"));
  EXPECT_EQ(CPatchList::CopyFilesFolder2Folder("\\ResidentFlash\\Log", "\\SDMMC\\Log2", 0, "*.zip"), 0);
}

TEST_F(PatchListTest, DeleteFilesByPattern) {
  WriteHostFile("\\SDMMC\\Tacho\\a.tco", "a");
  WriteHostFile("\\SDMMC\\Tacho\\b.tco", "b");
  SetReadOnly("\\SDMMC\\Tacho\\b.tco");
  WriteHostFile("\\SDMMC\\Tacho\\c.txt", "c");
  CPatchList::DeleteFiles("\\SDMMC\\Tacho", "*.tco");
  EXPECT_FALSE(HostExists("\\SDMMC\\Tacho\\a.tco"));
  EXPECT_FALSE(HostExists("\\SDMMC\\Tacho\\b.tco"));
  EXPECT_TRUE(HostExists("\\SDMMC\\Tacho\\c.txt"));
}

// Now is 2030-01-02 10:00 local; three days back is 2029-12-30 10:00.
TEST_F(PatchListTest, DeleteByDateAcrossADecade) {
  struct Case {
    const char* name;
    bool kept;
  } cases[] = {
      {"velkaris-2030010209.log", true},  // the new decade, inside the window
      {"velkaris-2030010210.log", true},  // this hour
      {"velkaris-2029123010.log", true},  // the cutoff's hour
      {"velkaris-2029123009.log", false},
      {"velkaris-2030010211.log", false},  // in the future
      {"20300101120000-1234-0000.tco", true},
      {"notes.txt", false},  // no date
      {"velkaris-203001020.log", false},  // nine digits are no date
  };
  for (const Case& c : cases) WriteHostFile(std::string("\\SDMMC\\Log2\\") + c.name, "x");
  WriteHostFile("\\SDMMC\\Log2\\Sub\\old-2001010100.log", "x");

  CPatchList::DeleteFileTime(-259200, "\\SDMMC\\Log2", "*.*");
  for (const Case& c : cases) EXPECT_EQ(HostExists(std::string("\\SDMMC\\Log2\\") + c.name), c.kept) << c.name;
  EXPECT_TRUE(HostExists("\\SDMMC\\Log2\\Sub\\old-2001010100.log")) << "sub-folders are not entered";
}

}  // namespace

namespace {

// A program's window on its own thread: counts the WM_DESTROY it is asked for, and either
// ignores it or ends (as a program does on the device's request to end).
struct KillTarget {
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    KillTarget* self = reinterpret_cast<KillTarget*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (msg == WM_DESTROY && self && InSendMessageEx(NULL) == ISMEX_NOTIFY) {
      self->destroys.fetch_add(1);
      if (self->obeys) PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  static DWORD WINAPI Run(LPVOID p) {
    KillTarget* self = static_cast<KillTarget*>(p);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"KillTarget";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, u"KillTarget", u"VelkMeter", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    SetEvent(self->ready);
    MSG m;
    while (GetMessageW(&m, NULL, 0, 0) > 0) DispatchMessageW(&m);
    DestroyWindow(h);
    return 0;
  }
  bool obeys = false;
  std::atomic<int> destroys{0};
  HANDLE ready = CreateEventW(NULL, TRUE, FALSE, NULL);
};

}  // namespace

TEST_F(PatchListTest, KillAsksUpToThreeTimesAndLogs) {
  struct Case {
    const char* name;
    bool obeys;
    int destroys;
    DWORD tookMs;
  } cases[] = {{"a program that ends", true, 1, 1000}, {"a program that ignores it", false, 3, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KillTarget target;
    target.obeys = c.obeys;
    HANDLE hThread = CreateThread(NULL, 0, KillTarget::Run, &target, 0, NULL);
    ASSERT_EQ(WaitForSingleObject(target.ready, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(Took([] { CPatchList::KILL("VelkMeter"); }), c.tookMs);
    EXPECT_EQ(target.destroys.load(), c.destroys);
    if (!c.obeys) {
      HWND h = FindWindowW(NULL, u"velkmeter");
      ASSERT_NE(h, nullptr);
      PostMessageW(h, WM_QUIT, 0, 0);
    }
    EXPECT_EQ(WaitForSingleObject(hThread, 5000), WAIT_OBJECT_0);
    CloseHandle(hThread);
    CloseHandle(target.ready);
  }
  EXPECT_EQ(Took([] { CPatchList::KILL("VelkMeter"); }), 0u) << "no window: nothing to wait for";

  std::string log;
  for (const auto& e : std::filesystem::directory_iterator(HostPath("\\ResidentFlash\\Log")))
    log += ReadHostFile("\\ResidentFlash\\Log\\" + e.path().filename().string());
  EXPECT_NE(log.find("<I> CPatchList::KILL["), std::string::npos);
  EXPECT_NE(log.find("종료 윈도우이름[VelkMeter]"), std::string::npos);  // CP949 bytes
}
