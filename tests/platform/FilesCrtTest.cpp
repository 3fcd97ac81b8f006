#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "FilesCommon.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::DeviceTest;
using velk::test::Hex;

class FilesCrt : public DeviceTest {};

TEST_F(FilesCrt, WideLinesAreUtf16LittleEndian) {
  FILE* fp = _wfopen(u"\\h.dat", u"wb");
  ASSERT_NE(fp, nullptr);
  EXPECT_GE(fputws(u"가A\r\n", fp), 0);
  EXPECT_GE(fputws(u"택시", fp), 0);
  ASSERT_EQ(std::fclose(fp), 0);
  EXPECT_EQ(Hex(ReadHostFile("h.dat")), "00 ac 41 00 0d 00 0a 00 dd d0 dc c2");

  // Lines up to and including the line feed; a short buffer splits a line; an odd last byte is
  // not a character.
  WriteHostFile("in.dat", std::string("A\0\r\0\n\0B\0C\0D\0\n\0E\0\x01", 17));
  fp = _wfopen(u"\\IN.DAT", u"rb");
  ASSERT_NE(fp, nullptr);
  char16_t buf[8];
  ASSERT_NE(fgetws(buf, 8, fp), nullptr);
  EXPECT_EQ(std::u16string(buf), u"A\r\n");
  ASSERT_NE(fgetws(buf, 3, fp), nullptr);
  EXPECT_EQ(std::u16string(buf), u"BC");
  ASSERT_NE(fgetws(buf, 8, fp), nullptr);
  EXPECT_EQ(std::u16string(buf), u"D\n");
  ASSERT_NE(fgetws(buf, 8, fp), nullptr);
  EXPECT_EQ(std::u16string(buf), u"E");
  EXPECT_EQ(fgetws(buf, 8, fp), nullptr);
  std::fclose(fp);
}

TEST_F(FilesCrt, Modes) {
  struct Case {
    const char* name;
    const char16_t* mode;
    const char* write;  // written after opening, nullptr when the open must fail
    const char* after;
  } cases[] = {
      {"wb truncates", u"wb", "new", "new"},
      {"ab appends", u"ab", "+", "old+"},
      {"a appends too", u"a", "\n", "old\n"},
      {"r+b writes in place", u"r+b", "N", "Nld"},
      {"w is binary: no CR added", u"w", "x\n", "x\n"},
      {"unknown mode", u"q", nullptr, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("Dir/m.txt", "old");
    FILE* fp = _wfopen(u"\\dir\\M.TXT", c.mode);
    ASSERT_EQ(fp != nullptr, c.write != nullptr);
    if (fp) {
      ASSERT_EQ(std::fwrite(c.write, 1, std::strlen(c.write), fp), std::strlen(c.write));
      ASSERT_EQ(std::fclose(fp), 0);
    }
    EXPECT_EQ(ReadHostFile("Dir/m.txt"), c.after);
  }
}

TEST_F(FilesCrt, ReadSeekTellAndMissingFiles) {
  WriteHostFile("Dir/r.bin", "0123456789");
  FILE* fp = _wfopen(u"\\Dir\\r.bin", u"rb");
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(std::fseek(fp, 0, SEEK_END), 0);
  EXPECT_EQ(std::ftell(fp), 10);
  ASSERT_EQ(std::fseek(fp, 6, SEEK_SET), 0);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, fp), 4u);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(std::fwrite("x", 1, 1, fp), 0u);  // not open for writing
  std::fclose(fp);

  errno = 0;
  EXPECT_EQ(_wfopen(u"\\Dir\\none.bin", u"rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(_wfopen(u"\\None\\x.bin", u"wb"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(_wfopen(u"\\Dir", u"rb"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FilesCrt, NarrowPathsAreCp949) {
  // Narrow literals of the program are CP949 bytes; the host name is UTF-8.
  WriteHostFile(u8"ResidentFlash/한글/설정.ini", "ini");
  FILE* fp = platform::DeviceFopen("\\ResidentFlash\\한글\\설정.ini", "rb");
  ASSERT_NE(fp, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, fp), 3u);
  std::fclose(fp);
  EXPECT_EQ(std::string(buf), "ini");

  fp = platform::DeviceFopen("\\residentflash\\한글\\로그.log", "ab");
  ASSERT_NE(fp, nullptr);
  std::fputs("line\r\n", fp);
  std::fclose(fp);
  EXPECT_EQ(ReadHostFile(u8"ResidentFlash/한글/로그.log"), "line\r\n");
  EXPECT_EQ(platform::DeviceFopen("\\ResidentFlash\\..\\..\\x", "wb"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FilesCrt, FullDiskShowsAsStreamErrorAndLastError) {
  FILE* fp = _wfopen(u"\\full.bin", u"wb");
  ASSERT_NE(fp, nullptr);
  platform::test::FailWritesAfter(4);
  std::fwrite("0123456789", 1, 10, fp);
  SetLastError(0);
  EXPECT_NE(std::fflush(fp), 0);
  EXPECT_EQ(GetLastError(), 112u);  // ERROR_DISK_FULL
  EXPECT_TRUE(std::ferror(fp));
  SetLastError(0);
  std::fwrite("abc", 1, 3, fp);
  EXPECT_NE(std::fclose(fp), 0);
  EXPECT_EQ(GetLastError(), 112u);
  platform::test::FailWritesAfter(-1);
  EXPECT_EQ(ReadHostFile("full.bin"), "0123");
}

// A real full device: the kernel's ENOSPC reaches the last error the same way.
TEST_F(FilesCrt, DevFullReportsDiskFull) {
  int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  FILE* fp = platform::detail::StreamOverDescriptor(fd, platform::detail::ShareHold(), "w");
  ASSERT_NE(fp, nullptr);
  SetLastError(0);
  EXPECT_EQ(std::fwrite("x", 1, 1, fp), 1u);  // buffered
  EXPECT_NE(std::fclose(fp), 0);
  EXPECT_EQ(GetLastError(), 112u);
}

// Each append reaches the file at once, and whatever happens to the file between appends is
// followed as opening it afresh for every append would: the next bytes go to the file now at the
// path, and nothing is held open against the others meanwhile.
TEST_F(FilesCrt, AppenderWritesAtOnceAndFollowsThePath) {
  MakeHostDir("Log");
  const char* kPath = "\\Log\\day.log";
  struct Case {
    const char* name;
    std::function<void()> between;
    std::string expected;  // the file after "one" and "two" were appended around `between`
  } cases[] = {
      {"nothing", [] {}, "onetwo"},
      {"deleted through the layer", [] { EXPECT_TRUE(DeleteFileW(u"\\Log\\day.log")); }, "two"},
      {"deleted behind the layer", [this] { std::remove(HostPath("Log/day.log").c_str()); }, "two"},
      {"the folder removed and made again",
       [] {
         EXPECT_TRUE(DeleteFileW(u"\\Log\\day.log"));
         EXPECT_TRUE(RemoveDirectoryW(u"\\Log"));
         EXPECT_TRUE(CreateDirectoryW(u"\\Log", NULL));
       },
       "two"},
      {"written by another stream",
       [] {
         FILE* fp = platform::DeviceFopen("\\Log\\day.log", "ab");
         ASSERT_NE(fp, nullptr);
         fputs("+", fp);
         fclose(fp);
       },
       "one+two"},
      {"moved away through the layer", [] { EXPECT_TRUE(MoveFileW(u"\\Log\\day.log", u"\\Log\\old.log")); }, "two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(HostPath("Log/day.log").c_str());
    platform::FileAppender appender;
    ASSERT_TRUE(appender.Append(kPath, "one", 3));
    EXPECT_EQ(ReadHostFile("Log/day.log"), "one");
    c.between();
    ASSERT_TRUE(appender.Append(kPath, "two", 3));
    EXPECT_EQ(ReadHostFile("Log/day.log"), c.expected);
  }
  EXPECT_EQ(ReadHostFile("Log/old.log"), "one");
}

TEST_F(FilesCrt, AppenderIsRefusedWhileAnotherOpenDeniesWriting) {
  MakeHostDir("Log");
  platform::FileAppender appender;
  ASSERT_TRUE(appender.Append("\\Log\\day.log", "one", 3));
  HANDLE h = CreateFileW(u"\\Log\\day.log", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(appender.Append("\\Log\\day.log", "two", 3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);
  EXPECT_TRUE(appender.Append("\\Log\\day.log", "three", 5));
  EXPECT_EQ(ReadHostFile("Log/day.log"), "onethree");
}

}  // namespace
