#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/handles.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::DeviceTest;

class FilesSafe : public DeviceTest {
 protected:
  std::vector<std::string> HostNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(HostPath(dir))) names.push_back(e.path().filename());
    return names;
  }
};

TEST_F(FilesSafe, WritesNewAndReplacesOldExactly) {
  MakeHostDir("ResidentFlash/Velkaris");
  const std::string bytes("A\0\r\n\xff", 5);
  ASSERT_TRUE(platform::WriteFileSafely(u"\\ResidentFlash\\Velkaris\\SmsHst.dat", bytes.data(), bytes.size()));
  EXPECT_EQ(ReadHostFile("ResidentFlash/Velkaris/SmsHst.dat"), bytes);

  WriteHostFile("ResidentFlash/Velkaris/CallHst.dat", "old old old");
  ASSERT_TRUE(platform::WriteFileSafely(u"\\residentflash\\velkaris\\callhst.dat", "new", 3));
  EXPECT_EQ(ReadHostFile("ResidentFlash/Velkaris/CallHst.dat"), "new");  // the name on disk stays
  ASSERT_TRUE(platform::WriteFileSafely(u"\\ResidentFlash\\Velkaris\\CallHst.dat", "", 0));
  EXPECT_EQ(ReadHostFile("ResidentFlash/Velkaris/CallHst.dat"), "");
  EXPECT_EQ(HostNames("ResidentFlash/Velkaris").size(), 2u);  // no temporary file left
}

TEST_F(FilesSafe, OldFileSurvivesAFailedWrite) {
  WriteHostFile("Dir/state.dat", "previous");
  platform::test::FailWritesAfter(3);
  EXPECT_FALSE(platform::WriteFileSafely(u"\\Dir\\state.dat", "replacement", 11));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  platform::test::FailWritesAfter(-1);
  EXPECT_EQ(ReadHostFile("Dir/state.dat"), "previous");
  EXPECT_EQ(HostNames("Dir"), std::vector<std::string>{"state.dat"});

  EXPECT_FALSE(platform::WriteFileSafely(u"\\None\\state.dat", "x", 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(platform::WriteFileSafely(u"\\Dir", "x", 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FilesSafe, OpenReadersKeepTheirFile) {
  // A reader that shares writes and deletes still reads the old bytes after the replacement.
  WriteHostFile("Dir/state.dat", "previous");
  HANDLE h = CreateFileW(u"\\Dir\\state.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(platform::WriteFileSafely(u"\\Dir\\state.dat", "next", 4));
  char buf[16];
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, NULL));
  EXPECT_EQ(std::string(buf, n), "previous");
  CloseHandle(h);
  EXPECT_EQ(ReadHostFile("Dir/state.dat"), "next");
}

// A pid that no process has: a child that has been waited for.
pid_t DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(FilesSafe, LeftoversOfDeadWritersGoLiveOnesStay) {
  WriteHostFile("Dir/state.dat", "old");
  std::string dead = ".state.dat." + std::to_string(DeadPid()) + ".0badf00d.tmp";
  std::string deadOtherCase = ".STATE.DAT." + std::to_string(DeadPid()) + ".12345678.tmp";
  std::string live = ".state.dat." + std::to_string(getppid()) + ".cafe0123.tmp";
  std::string otherFile = ".other.dat." + std::to_string(DeadPid()) + ".0badf00d.tmp";
  for (const std::string& name : {dead, deadOtherCase, live, otherFile}) WriteHostFile("Dir/" + name, "partial");
  ASSERT_TRUE(platform::WriteFileSafely(u"\\Dir\\state.dat", "new", 3));
  EXPECT_EQ(ReadHostFile("Dir/state.dat"), "new");
  std::vector<std::string> names = HostNames("Dir");
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {live, otherFile, "state.dat"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// Writers killed at random moments of a write: the file is always the old or the new version,
// and the next write leaves no temporary file of theirs behind.
TEST_F(FilesSafe, KilledWritersLeaveAWholeFileAndNoLeftovers) {
  MakeHostDir("Dir");
  auto version = [](int v) { return std::string(64 * 1024, static_cast<char>('a' + v % 26)); };
  ASSERT_TRUE(platform::WriteFileSafely(u"\\Dir\\hist.dat", version(0).data(), version(0).size()));
  std::mt19937 rng(11);
  for (int kill = 0; kill < 200; ++kill) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(ready[0]);
      for (int v = 1;; ++v) {
        std::string bytes = version(v);
        platform::WriteFileSafely(u"\\Dir\\hist.dat", bytes.data(), bytes.size());
        if (v == 1) (void)!write(ready[1], "r", 1);
      }
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);  // one write done: the next is under way
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::string now = ReadHostFile("Dir/hist.dat");
    ASSERT_EQ(now.size(), 64u * 1024) << kill;
    ASSERT_EQ(now, std::string(now.size(), now[0])) << kill;
  }
  ASSERT_TRUE(platform::WriteFileSafely(u"\\Dir\\hist.dat", "last", 4));
  EXPECT_EQ(HostNames("Dir"), std::vector<std::string>{"hist.dat"});
  EXPECT_EQ(ReadHostFile("Dir/hist.dat"), "last");
}

}  // namespace
