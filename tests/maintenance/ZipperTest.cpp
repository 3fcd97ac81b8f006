#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CZipper.h"
#include "ZipTestSupport.h"
#include "support/DeviceTest.h"

namespace {

class ZipperTest : public velk::test::DeviceTest {
 protected:
  void SetMtime(const std::string& devicePath, long long unixSeconds) {
    struct timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, HostPath(devicePath).c_str(), times, 0)) << devicePath;
  }

  // One line per entry, read back by Python's zipfile: name bytes (hex), method, date, external
  // attributes, host, UTF-8 flag, extra and comment lengths, internal attributes, data (hex).
  std::string List(const std::string& deviceArchive) {
    bool ok = false;
    std::string out = velk::test::RunZipFixtures("list '" + HostPath(deviceArchive) + "'", &ok);
    EXPECT_TRUE(ok);
    return out;
  }

  // The name column of a listing.
  static std::string Names(const std::string& listing) {
    std::string names;
    for (size_t at = 0; at < listing.size(); at = listing.find('\n', at) + 1)
      names += listing.substr(at, listing.find(' ', at) - at) + "\n";
    return names;
  }
};

TEST_F(ZipperTest, FolderLayoutReadBackByPython) {
  WriteHostFile("\\Logs\\a.log", "alpha\r\n");
  WriteHostFile("\\Logs\\.hidden", "skip");
  WriteHostFile("\\Logs\\.git\\config", "skip");
  WriteHostFile("\\Logs\\SystemLog\\b.log", "bravo");
  WriteHostFile("\\Logs\\SystemLog\\Deep\\c.log", "");
  WriteHostFile(u8"\\Logs\\한글.log", "korean");
  ASSERT_EQ(0, ::chmod(HostPath("\\Logs\\SystemLog\\Deep\\c.log").c_str(), 0444));
  SetMtime("\\Logs\\a.log", 1709618828);                 // 2024-03-05 06:07:08 UTC
  SetMtime("\\Logs\\SystemLog\\b.log", 1735659001);      // 2024-12-31 15:30:01 UTC
  SetMtime("\\Logs\\SystemLog\\Deep\\c.log", 1904281689);  // 2030-05-06 07:08:09 UTC
  SetMtime(u8"\\Logs\\한글.log", 1709618828);
  SetMtime("\\Logs\\SystemLog\\Deep", 157766400);        // 1975-01-01, before DOS dates begin
  SetMtime("\\Logs\\SystemLog", 1654589350);             // 2022-06-07 08:09:10 UTC
  SetMtime("\\Logs", 1672628646);                        // 2023-01-02 03:04:06 UTC
  MakeHostDir("\\Out");

  ASSERT_EQ(1, CZipper::ZipFolder(u"\\Logs", u"\\Out\\logs.tco", 0));
  // Device-local times (UTC+9) in two-second steps; minizip marks the internal attribute "text"
  // (1) where zlib found only text bytes.
  EXPECT_EQ(
      "5c 8 2023-01-02 12:04:06 0x10 0 0 0 0 0 -\n"
      "5c612e6c6f67 8 2024-03-05 15:07:08 0x20 0 0 0 0 1 616c7068610d0a\n"
      "5c53797374656d4c6f675c 8 2022-06-07 17:09:10 0x10 0 0 0 0 0 -\n"
      "5c53797374656d4c6f675c622e6c6f67 8 2025-01-01 00:30:00 0x20 0 0 0 0 1 627261766f\n"
      "5c53797374656d4c6f675c446565705c 8 1980-01-01 00:00:00 0x10 0 0 0 0 0 -\n"
      "5c53797374656d4c6f675c446565705c632e6c6f67 8 2030-05-06 16:08:08 0x21 0 0 0 0 0 -\n"
      "5cc7d1b1db2e6c6f67 8 2024-03-05 15:07:08 0x20 0 0 0 0 1 6b6f7265616e\n",
      List("\\Out\\logs.tco"));
}

TEST_F(ZipperTest, ArchiveInsideTheZippedFolderIsLeftOut) {
  WriteHostFile("\\ResidentFlash\\SendLog\\x.log", "x");
  WriteHostFile("\\ResidentFlash\\SendLog\\z.log", "z");
  ASSERT_EQ(1, CZipper::ZipFolder(u"\\ResidentFlash\\SendLog", u"\\ResidentFlash\\SendLog\\y.tco", 0));
  EXPECT_EQ("5c\n5c782e6c6f67\n5c7a2e6c6f67\n", Names(List("\\ResidentFlash\\SendLog\\y.tco")));
}

TEST_F(ZipperTest, EmptyFolderGivesTheRootEntryOnly) {
  MakeHostDir("\\Empty");
  SetMtime("\\Empty", 1709618828);
  ASSERT_EQ(1, CZipper::ZipFolder(u"\\Empty\\", u"\\e.zip", 0));
  EXPECT_EQ("5c 8 2024-03-05 15:07:08 0x10 0 0 0 0 0 -\n", List("\\e.zip"));
}

TEST_F(ZipperTest, FlatNamesDropTheFolders) {
  WriteHostFile("\\Logs.old\\a.log", "a");
  WriteHostFile("\\Logs.old\\Sub\\noext", "n");
  ASSERT_EQ(1, CZipper::ZipFolder(u"\\Logs.old", u"\\flat.zip", 1));
  // "Logs\", "a.log", "Sub\", "noext."
  EXPECT_EQ("4c6f67735c\n612e6c6f67\n5375625c\n6e6f6578742e\n", Names(List("\\flat.zip")));
}

// Entries larger than what the archive gathers before it writes, between small ones: each entry's
// sizes and CRC, patched into its header afterwards, must land where the header went.
TEST_F(ZipperTest, LargeEntriesBetweenSmallOnesReadBack) {
  std::string noise, text;
  for (uint32_t x = 1; noise.size() < 600000; x = x * 1103515245u + 12345u) noise.push_back(static_cast<char>(x >> 23));
  for (int i = 0; text.size() < 300000; i++) text += "12:00 [" + std::to_string(i) + "] GPS sent\r\n";
  WriteHostFile("\\Logs\\a.log", "a");
  WriteHostFile("\\Logs\\b.bin", noise);
  WriteHostFile("\\Logs\\c.log", "c");
  WriteHostFile("\\Logs\\d.log", text);
  ASSERT_EQ(1, CZipper::ZipFolder(u"\\Logs", u"\\logs.zip", 0));
  std::string listing = List("\\logs.zip");  // Python checks every entry's CRC as it reads it
  std::vector<std::string> lines;
  for (size_t at = 0; at < listing.size(); at = listing.find('\n', at) + 1)
    lines.push_back(listing.substr(at, listing.find('\n', at) - at));
  ASSERT_EQ(5u, lines.size()) << listing.substr(0, 400);
  auto data = [](const std::string& line) { return line.substr(line.rfind(' ') + 1); };
  auto hex = [](const std::string& bytes) {
    std::string h;
    char two[3];
    for (unsigned char c : bytes) {
      std::snprintf(two, sizeof two, "%02x", c);
      h += two;
    }
    return h;
  };
  EXPECT_EQ("61", data(lines[1]));
  EXPECT_TRUE(data(lines[2]) == hex(noise));
  EXPECT_EQ("63", data(lines[3]));
  EXPECT_TRUE(data(lines[4]) == hex(text));
  // The internal attribute: "text" for the log, not for the noise.
  EXPECT_EQ(" 0 " + data(lines[2]), lines[2].substr(lines[2].size() - data(lines[2]).size() - 3));
  EXPECT_EQ(" 1 " + data(lines[4]), lines[4].substr(lines[4].size() - data(lines[4]).size() - 3));
}

TEST_F(ZipperTest, AppendingAddsBehindWhatIsThere) {
  WriteHostFile("\\Logs\\a.log", "alpha");
  WriteHostFile("\\More\\b.log", "bravo");
  ASSERT_EQ(1, CZipper::ZipFolder(u"\\Logs", u"\\logs.zip", 0));
  CZipper zipper;
  ASSERT_EQ(1, zipper.Open(u"\\logs.zip", 1));
  EXPECT_EQ(1, zipper.AddFile(u"\\More\\b.log", 1));
  ASSERT_EQ(1, zipper.Close());
  std::string listing = List("\\logs.zip");
  EXPECT_EQ("5c\n5c612e6c6f67\n622e6c6f67\n", Names(listing));
  EXPECT_NE(std::string::npos, listing.find(" 616c706861\n"));
  EXPECT_NE(std::string::npos, listing.find(" 627261766f\n"));
}

TEST_F(ZipperTest, AFullDiskFailsTheArchive) {
  std::string text;
  for (int i = 0; text.size() < 400000; i++) text += "line " + std::to_string(i) + "\r\n";
  WriteHostFile("\\Logs\\a.log", text);
  WriteHostFile("\\Logs\\b.log", "b");
  for (long long budget : {0LL, 1000LL, 30000LL}) {
    SCOPED_TRACE(budget);
    platform::test::FailWritesAfter(budget);
    EXPECT_EQ(0, CZipper::ZipFolder(u"\\Logs", u"\\logs.zip", 0));
    platform::test::FailWritesAfter(-1);
  }
}

TEST_F(ZipperTest, ArchiveThatCannotBeCreated) {
  MakeHostDir("\\Logs");
  EXPECT_EQ(0, CZipper::ZipFolder(u"\\Logs", u"\\NoSuchFolder\\x.zip", 0));
  EXPECT_EQ(0, CZipper::ZipFolder(u"\\Logs", u"", 0));
  CZipper zipper;
  EXPECT_EQ(0, zipper.AddFolder(u"\\Logs", 0, u"\\Logs"));
  EXPECT_EQ(0, zipper.AddFile(u"\\Logs\\a.log", 0));
}

}  // namespace
