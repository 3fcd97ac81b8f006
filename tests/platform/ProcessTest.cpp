#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "support/DeviceTest.h"

namespace {

class ProcessTest : public velk::test::DeviceTest {
 protected:
  void TearDown() override {
    platform::test::RecordProcessLaunches(false);
    DeviceTest::TearDown();
  }
  void WriteScript(const std::string& devicePath, const std::string& body, mode_t mode = 0755) {
    WriteHostFile(devicePath, "#!/bin/sh\n" + body);
    ASSERT_EQ(::chmod(HostPath(devicePath).c_str(), mode), 0);
  }
  static void CloseBoth(PROCESS_INFORMATION& pi) {
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
  }
};

BOOL Start(const char16_t* app, const char16_t* cmd, PROCESS_INFORMATION* pi) {
  std::u16string line = cmd ? cmd : u"";
  return CreateProcessW(app, cmd ? line.data() : nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, pi);
}

TEST_F(ProcessTest, ScriptRunsWithTheDeviceEnvironmentAndItsArguments) {
  WriteScript("\\ResidentFlash\\Velkaris\\Tool.exe",
              "printf '%s|' \"$VELK_ROOT\" \"$VELK_RUNTIME\" \"$@\" > \"$VELK_ROOT/ResidentFlash/out.txt\"\nexit 7\n");
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(Start(u"\\residentflash\\VELKARIS\\tool.exe", u"a \"b c\" d\\\"e \"\" x\\\\\"y z\"", &pi));
  EXPECT_NE(pi.dwProcessId, 0u);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\out.txt"), root_ + "|" + runtime_ + "|a|b c|d\"e||x\\y z|");
  // Signalled only after the child was reaped: no zombie is left.
  EXPECT_EQ(::kill(static_cast<pid_t>(pi.dwProcessId), 0), -1);
  EXPECT_EQ(errno, ESRCH);
  CloseBoth(pi);
}

TEST_F(ProcessTest, ProgramFromTheCommandLineGetsItsExtension) {
  WriteScript("\\ResidentFlash\\Update\\Updater.exe", "printf '%s|' \"$@\" > \"$VELK_ROOT/u.txt\"\n");
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(Start(nullptr, u"\"\\ResidentFlash\\Update\\Updater\" -q", &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(ReadHostFile("u.txt"), "-q|");
  CloseBoth(pi);
}

TEST_F(ProcessTest, TerminateEndsTheProcessWithTheGivenCode) {
  WriteScript("\\SDMMC\\Excute.exe", "exec sleep 30\n");
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(Start(u"\\SDMMC\\Excute.exe", nullptr, &pi));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(TerminateProcess(pi.hProcess, 42));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseBoth(pi);
  EXPECT_FALSE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ProcessTest, ManualClockDoesNotJumpPastARunningChild) {
  // Every thread of the test is blocked in a layer wait, but the child runs in real time: the
  // clock must not jump to the wait's deadline and time it out.
  platform::test::UseManualClock(1700000000000LL);
  WriteScript("\\ResidentFlash\\Slow.exe", "sleep 0.2\nexit 5\n");
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(Start(u"\\ResidentFlash\\Slow.exe", nullptr, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 5u);
  CloseBoth(pi);
}

// A program the device wrote itself (an unpacked update, say) has no run bit: it runs all the same.
TEST_F(ProcessTest, AProgramWrittenWithoutARunBitRuns) {
  const char script[] = "#!/bin/sh\nexit 7\n";
  MakeHostDir("\\ResidentFlash");
  HANDLE h = CreateFileW(u"\\ResidentFlash\\Updater.exe", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, script, sizeof script - 1, &written, NULL));
  CloseHandle(h);
  ASSERT_NE(::access(HostPath("\\ResidentFlash\\Updater.exe").c_str(), X_OK), 0);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(Start(u"\\ResidentFlash\\Updater.exe", nullptr, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  CloseBoth(pi);
}

TEST_F(ProcessTest, FilesThatCannotRunAreRefused) {
  WriteHostFile("\\ResidentFlash\\Plain.exe", "MZ not a program of this device\n");
  ASSERT_EQ(::chmod(HostPath("\\ResidentFlash\\Plain.exe").c_str(), 0755), 0);
  MakeHostDir("\\ResidentFlash\\Folder.exe");
  struct Case {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"\\ResidentFlash\\Velkaris\\VelkModem.exe", ERROR_PATH_NOT_FOUND},
      {u"\\ResidentFlash\\Missing.exe", ERROR_FILE_NOT_FOUND},
      {u"\\ResidentFlash\\Plain.exe", ERROR_BAD_EXE_FORMAT},
      {u"\\ResidentFlash\\Folder.exe", ERROR_ACCESS_DENIED},
      {u"\\..\\x.exe", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    PROCESS_INFORMATION pi{};
    SetLastError(0);
    EXPECT_FALSE(Start(c.path, nullptr, &pi));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(ProcessTest, RecorderKeepsLaunchesAndRunsNothing) {
  WriteScript("\\ResidentFlash\\Velkaris\\VelkMeter.exe", "echo ran > \"$VELK_ROOT/ran.txt\"\n");
  platform::test::RecordProcessLaunches(true);
  PROCESS_INFORMATION modem{}, meter{};
  ASSERT_TRUE(Start(u"\\ResidentFlash\\Velkaris\\VelkModem.exe", nullptr, &modem));  // absent: still recorded
  ASSERT_TRUE(Start(u"\\ResidentFlash\\Velkaris\\VelkMeter.exe", u"-x", &meter));
  auto launches = platform::test::TakeProcessLaunches();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].application, u"\\ResidentFlash\\Velkaris\\VelkModem.exe");
  EXPECT_FALSE(launches[0].commandLine.has_value());
  EXPECT_EQ(launches[1].application, u"\\ResidentFlash\\Velkaris\\VelkMeter.exe");
  EXPECT_EQ(launches[1].commandLine, std::u16string(u"-x"));
  EXPECT_TRUE(platform::test::TakeProcessLaunches().empty());
  EXPECT_NE(modem.dwProcessId, meter.dwProcessId);

  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(modem.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(modem.hProcess, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(TerminateProcess(modem.hProcess, 3));
  EXPECT_EQ(WaitForSingleObject(modem.hThread, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(modem.hProcess, &code));
  EXPECT_EQ(code, 3u);
  CloseBoth(modem);
  CloseBoth(meter);
  EXPECT_FALSE(HostExists("ran.txt"));
}

}  // namespace
