#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CLogWriter.h"
#include "CUnzip.h"
#include "ExtractZip.h"
#include "ZipTestSupport.h"
#include "support/DeviceTest.h"

namespace {

namespace fs = std::filesystem;
using velk::test::HostAtime;
using velk::test::HostMtime;
using velk::test::HostTree;

const char* const kTarget = "\\ResidentFlash\\Update";
// 2023-07-14 10:20:30 on the device (UTC+9), the DOS time of every fixture entry.
const long long kDosTime = 1689297630;

class UnzipTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Made outside the device root, so a listing of the root shows only what extraction wrote.
    fixtures_ = fs::path(root_).parent_path().string() + "/fixtures";
    fs::create_directories(fixtures_);
    bool ok = false;
    velk::test::RunZipFixtures("make '" + fixtures_ + "'", &ok);
    ASSERT_TRUE(ok);
    MakeHostDir(kTarget);
  }

  std::string Fixture(const std::string& name) const {
    std::ifstream in(fixtures_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  int Extract(const std::string& archiveBytes) {
    WriteHostFile("\\Pkg\\in.zip", archiveBytes);
    return ExtractZip("\\Pkg\\in.zip", kTarget);
  }

  // The whole device root: the archive, the target folder and what lies in it.
  std::vector<std::string> Root(std::vector<std::string> underTarget) const {
    std::vector<std::string> all = {"Pkg/", "Pkg/in.zip", "ResidentFlash/", "ResidentFlash/Update/"};
    for (const std::string& s : underTarget) all.push_back("ResidentFlash/Update/" + s);
    std::sort(all.begin(), all.end());
    return all;
  }

  std::string Out(const std::string& relative) const { return HostPath(std::string(kTarget) + "/" + relative); }
  std::string OutFile(const std::string& relative) const {
    return ReadHostFile(std::string(kTarget) + "\\" + relative);
  }

  std::string fixtures_;
};

TEST_F(UnzipTest, NestedFoldersFilesAndAttributes) {
  ASSERT_EQ(1, Extract(Fixture("nested.zip")));
  EXPECT_EQ(Root({"bin/", "bin/a.exe", "deep/", "deep/er/", "deep/er/still/", "deep/er/still/f.txt", "empty/",
                  "empty/dir/", "ro.txt", "s.txt", "sub/", "sub/x", "win/", "win/style.txt"}),
            HostTree(root_));
  std::string exe = OutFile("bin\\a.exe");
  EXPECT_EQ(2u + 400u * 34u, exe.size());
  EXPECT_EQ("MZline 00000 of the update package\r\n", exe.substr(0, 36));
  EXPECT_EQ("line 00399 of the update package\r\n", exe.substr(exe.size() - 34));
  EXPECT_EQ("stored", OutFile("s.txt"));
  EXPECT_EQ("no folder entry", OutFile("sub\\x"));
  EXPECT_EQ("backslash", OutFile("win\\style.txt"));
  EXPECT_EQ(kDosTime, HostMtime(Out("bin/a.exe")));
  EXPECT_EQ(kDosTime, HostMtime(Out("ro.txt")));
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesW(u"\\ResidentFlash\\Update\\ro.txt"));
  EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesW(u"\\ResidentFlash\\Update\\s.txt"));
}

TEST_F(UnzipTest, KoreanNamesInCp949AndFlaggedUtf8) {
  ASSERT_EQ(1, Extract(Fixture("korean.zip")));
  EXPECT_EQ(Root({u8"한글/", u8"한글/파일.txt", u8"유니/", u8"유니/코드.txt"}), HostTree(root_));
  EXPECT_EQ("cp949 name", OutFile(u8"한글/파일.txt"));
  EXPECT_EQ("utf-8 name", OutFile(u8"유니/코드.txt"));
}

TEST_F(UnzipTest, UnixHostModesAndExtendedTimestamps) {
  ASSERT_EQ(1, Extract(Fixture("unix.zip")));
  EXPECT_EQ(Root({"d/", "d/ro.txt", "d/rw.txt", "nodir/", "ut1.txt", "ut3.txt", "utcut.txt"}), HostTree(root_));
  EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesW(u"\\ResidentFlash\\Update\\d\\rw.txt"));
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesW(u"\\ResidentFlash\\Update\\d\\ro.txt"));
  struct Case {
    const char* name;
    long long mtime, atime;
  } cases[] = {
      {"ut1.txt", 1600000000, kDosTime},
      {"ut3.txt", 1500000000, 1400000000},
      {"utcut.txt", 1300000000, kDosTime},
  };
  for (const Case& c : cases) {
    // No read before: reading a file may move its access time.
    EXPECT_EQ(c.mtime, HostMtime(Out(c.name))) << c.name;
    EXPECT_EQ(c.atime, HostAtime(Out(c.name))) << c.name;
  }
}

TEST_F(UnzipTest, HostileNamesNeverLeaveTheTarget) {
  EXPECT_EQ(0, Extract(Fixture("hostile.zip")));
  // Only the harmless entries; the symbolic link entry is a plain file holding its target.
  EXPECT_EQ(Root({"link", "ok.txt"}), HostTree(root_));
  EXPECT_EQ("fine", OutFile("ok.txt"));
  EXPECT_EQ("../../outside", OutFile("link"));
  EXPECT_EQ((std::vector<std::string>{"fixtures/", "root/", "rt/"}),
            [&] {
              std::vector<std::string> top;
              for (const auto& e : fs::directory_iterator(fs::path(root_).parent_path()))
                top.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
              std::sort(top.begin(), top.end());
              return top;
            }());
}

TEST_F(UnzipTest, LinksInTheTargetAreNeverWrittenThrough) {
  std::string outside = fs::path(root_).parent_path().string() + "/outside";
  fs::create_directories(outside + "/dir");
  std::ofstream(outside + "/victim") << "host file";
  fs::create_symlink(outside + "/dir", Out("Out"));
  fs::create_symlink(outside + "/victim", Out("victim.txt"));
  fs::create_symlink(outside + "/victim", Out("plain.txt.~unz"));  // a temporary name once used
  fs::create_symlink("..", Out("Up"));

  EXPECT_EQ(0, Extract(Fixture("links.zip")));
  std::ifstream in(outside + "/victim");
  EXPECT_EQ("host file", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  EXPECT_EQ((std::vector<std::string>{"dir/", "victim"}), HostTree(outside));
  // The links stay as they were, the plain entry arrives, and no temporary file is left.
  EXPECT_EQ(Root({"Out@", "Up@", "plain.txt", "plain.txt.~unz@", "victim.txt@"}), HostTree(root_));
  EXPECT_EQ("plain", OutFile("plain.txt"));
}

TEST_F(UnzipTest, NamesBeyondThePathLimitAreRefused) {
  EXPECT_EQ(0, Extract(Fixture("long.zip")));
  EXPECT_EQ(Root({"L/", "L/" + std::string(235, 'n')}), HostTree(root_));
}

TEST_F(UnzipTest, DamagedDataLeavesNoCompleteLookingFile) {
  WriteHostFile(std::string(kTarget) + "\\bad.bin", "old version");
  EXPECT_EQ(0, Extract(Fixture("crc.zip")));
  EXPECT_EQ(Root({"bad.bin", "good.txt"}), HostTree(root_));
  EXPECT_EQ("old version", OutFile("bad.bin"));
  EXPECT_EQ("good", OutFile("good.txt"));

  const char* broken[] = {"flip.zip", "short.zip", "stored.zip"};
  for (const char* name : broken) {
    fs::remove_all(Out(""));
    MakeHostDir(kTarget);
    EXPECT_EQ(0, Extract(Fixture(name))) << name;
    EXPECT_EQ(Root({}), HostTree(root_)) << name;
  }
}

TEST_F(UnzipTest, TruncatedArchivesExtractNothing) {
  std::string whole = Fixture("nested.zip");
  size_t cuts[] = {whole.size() / 2, whole.size() - 1, 22, 0};
  for (size_t cut : cuts) {
    fs::remove_all(Out(""));
    MakeHostDir(kTarget);
    EXPECT_EQ(0, Extract(whole.substr(0, cut))) << cut;
    EXPECT_EQ(Root({}), HostTree(root_)) << cut;
  }
}

TEST_F(UnzipTest, MissingOrEmptyPathsFail) {
  WriteHostFile("\\Pkg\\in.zip", Fixture("nested.zip"));
  EXPECT_EQ(0, ExtractZip("", kTarget));
  EXPECT_EQ(0, ExtractZip("\\Pkg\\in.zip", ""));
  EXPECT_EQ(0, ExtractZip(NULL, kTarget));
  EXPECT_EQ(0, ExtractZip("\\Pkg\\none.zip", kTarget));
  EXPECT_EQ(Root({}), HostTree(root_));
}

// An archive written by minizip itself: zip64 local fields, and a "UT" block behind another block.
TEST_F(UnzipTest, MinizipArchiveWithZip64AndStackedExtraBlocks) {
  std::string path = fixtures_ + "/minizip.zip";
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_TRUE(zf);
  auto add = [&](const char* name, DWORD attr, const std::string& extra, const std::string& data) {
    zip_fileinfo zi;
    memset(&zi, 0, sizeof(zi));
    zi.tmz_date = tm_zip{30, 20, 10, 14, 6, 2023};
    zi.external_fa = attr;
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip64(zf, name, &zi, extra.data(), static_cast<uInt>(extra.size()), NULL, 0,
                                            NULL, Z_DEFLATED, 9, 1));
    ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())));
    ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zf));
  };
  // "ux" (uid/gid, 11 bytes) then "UT" with the write time 1234567890 (0x499602d2).
  const std::string extra("\x75\x78\x0b\x00\x01\x04\xe8\x03\x00\x00\x04\xe8\x03\x00\x00"
                          "\x55\x54\x05\x00\x01\xd2\x02\x96\x49",
                          24);
  add("mz/", 0x10, "", "");
  add("mz/one.txt", 0x20, extra, "first");
  add("mz/two.txt", 0x23, "", std::string(100000, 'z'));
  ASSERT_EQ(ZIP_OK, zipClose(zf, "a comment"));

  ASSERT_EQ(1, Extract(Fixture("minizip.zip")));
  EXPECT_EQ(Root({"mz/", "mz/one.txt", "mz/two.txt"}), HostTree(root_));
  // Times first: reading a file may move its access time.
  EXPECT_EQ(1234567890, HostMtime(Out("mz/one.txt")));
  EXPECT_EQ(kDosTime, HostAtime(Out("mz/one.txt")));
  EXPECT_EQ("first", OutFile("mz\\one.txt"));
  EXPECT_EQ(std::string(100000, 'z'), OutFile("mz\\two.txt"));
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesW(u"\\ResidentFlash\\Update\\mz\\two.txt"));
}

// Several hundred kilobytes per file (written in blocks), folders left and entered again, and a
// disk that fills in the middle of a large file.
TEST_F(UnzipTest, LargeFilesAndFoldersEnteredAgain) {
  std::string path = fixtures_ + "/large.zip";
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_TRUE(zf);
  auto add = [&](const char* name, const std::string& data) {
    zip_fileinfo zi;
    memset(&zi, 0, sizeof(zi));
    zi.tmz_date = tm_zip{30, 20, 10, 14, 6, 2023};
    zi.external_fa = 0x20;
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip64(zf, name, &zi, NULL, 0, NULL, 0, NULL, Z_DEFLATED, 6, 0));
    ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())));
    ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zf));
  };
  std::string big;
  for (unsigned i = 0; big.size() < 700000; i++) big += std::to_string(i * 2654435761u) + ",";
  add("a/first.txt", "one");
  add("b/c/big.bin", big);
  add("a/second.txt", "two");
  add("b/c/third.txt", "three");
  ASSERT_EQ(ZIP_OK, zipClose(zf, NULL));

  ASSERT_EQ(1, Extract(Fixture("large.zip")));
  EXPECT_EQ(Root({"a/", "a/first.txt", "a/second.txt", "b/", "b/c/", "b/c/big.bin", "b/c/third.txt"}),
            HostTree(root_));
  EXPECT_TRUE(OutFile("b\\c\\big.bin") == big);
  EXPECT_EQ("two", OutFile("a\\second.txt"));
  EXPECT_EQ("three", OutFile("b\\c\\third.txt"));

  // The disk fills after 300,000 bytes more, within the large file: it is not left behind, the
  // files before it are whole, and the small files after it fail as well.
  fs::remove_all(Out(""));
  MakeHostDir(kTarget);
  platform::test::FailWritesAfter(300000);
  EXPECT_EQ(0, Extract(Fixture("large.zip")));
  platform::test::FailWritesAfter(-1);
  EXPECT_EQ(Root({"a/", "a/first.txt", "b/", "b/c/"}), HostTree(root_));
  EXPECT_EQ("one", OutFile("a\\first.txt"));
}

// Files written behind the extraction: one that fails to be written is removed and logged in its
// place among the other entries' lines, and a name met again replaces a file still being written.
TEST_F(UnzipTest, FilesFinishedBehindTheLoop) {
  auto make = [&](const char* archive, std::vector<std::pair<const char*, std::string>> entries) {
    zipFile zf = zipOpen64((fixtures_ + "/" + archive).c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zf);
    for (const auto& e : entries) {
      zip_fileinfo zi;
      memset(&zi, 0, sizeof(zi));
      zi.tmz_date = tm_zip{30, 20, 10, 14, 6, 2023};
      zi.external_fa = 0x20;
      ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip64(zf, e.first, &zi, NULL, 0, NULL, 0, NULL, Z_DEFLATED, 6, 0));
      ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zf, e.second.data(), static_cast<unsigned>(e.second.size())));
      ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zf));
    }
    ASSERT_EQ(ZIP_OK, zipClose(zf, NULL));
  };
  make("order.zip", {{"a.txt", "one"}, {"b.txt", "two"}, {"../c.txt", "out"}, {"d.txt", "four"}, {"e.txt", ""}});
  make("twice.zip", {{"dup.txt", "first"}, {"x.txt", "x"}, {"DUP.TXT", "second"}, {"dup.txt", "third"}});

  // The log keeps its lines until it is flushed, after the disk has room again.
  WriteHostFile("\\ResidentFlash\\Velkaris\\LogMsg", "");
  MakeHostDir("\\ResidentFlash\\Log");
  CLogWriter::Instance()->LoadSwitches();
  platform::test::FailWritesAfter(3);
  EXPECT_EQ(0, Extract(Fixture("order.zip")));
  platform::test::FailWritesAfter(-1);
  CLogWriter::Instance()->FlushOnShutdown();
  EXPECT_EQ((std::vector<std::string>{"a.txt", "e.txt"}), HostTree(Out("")));
  EXPECT_EQ("one", OutFile("a.txt"));
  std::string log;
  for (const auto& e : fs::directory_iterator(HostPath("\\ResidentFlash\\Log")))
    log += ReadHostFile("\\ResidentFlash\\Log\\" + e.path().filename().string());
  size_t at = 0;
  for (const char* line : {"[b.txt] 0x400\r\n", "[../c.txt]\r\n", "[d.txt] 0x400\r\n", "Update "}) {
    size_t found = log.find(line, at);
    ASSERT_NE(std::string::npos, found) << line << " in order in:\n" << log;
    at = found + strlen(line);
  }
  // The closing line counts the files written whole and every failure.
  EXPECT_NE(std::string::npos, log.find("[2] ", at)) << log;
  EXPECT_NE(std::string::npos, log.find("[3]\r\n", at)) << log;

  fs::remove_all(Out(""));
  MakeHostDir(kTarget);
  ASSERT_EQ(1, Extract(Fixture("twice.zip")));
  EXPECT_EQ((std::vector<std::string>{"dup.txt", "x.txt"}), HostTree(Out("")));
  EXPECT_EQ("third", OutFile("dup.txt"));
  EXPECT_EQ(kDosTime, HostMtime(Out("dup.txt")));
}

TEST_F(UnzipTest, MemorySourceTargetsAndHandles) {
  std::string bytes = Fixture("nested.zip");
  EXPECT_EQ(nullptr, OpenUnzip(bytes.data(), static_cast<DWORD>(bytes.size()), 4, NULL));
  HUNZIP h = OpenUnzip(bytes.data(), static_cast<DWORD>(bytes.size()), UNZIP_MEMORY, NULL);
  ASSERT_NE(nullptr, h);
  CUnzip* z = h->pUnzip;
  CUnzipItem item;
  ASSERT_EQ(UNZIP_OK, z->GetItem(-1, &item));
  EXPECT_EQ(8, item.index);
  EXPECT_EQ(UNZIP_ARGS, z->GetItem(8, &item));
  ASSERT_EQ(UNZIP_OK, z->GetItem(5, &item));
  EXPECT_EQ(std::u16string(u"s.txt"), item.name);
  EXPECT_EQ(6, item.unc_size);
  EXPECT_EQ(6, item.comp_size);
  EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE, item.attr);
  EXPECT_EQ(kDosTime, platform::FileTimeToUnixMs(item.mtime) / 1000);

  char small[4] = {};
  EXPECT_EQ(UNZIP_MORE, z->UnzipItem(5, small, sizeof(small), UNZIP_MEMORY));
  EXPECT_EQ(std::string("stor"), std::string(small, 4));
  char room[32] = {};
  // Backwards from a later entry: the cursor walks back to the start.
  ASSERT_EQ(UNZIP_OK, z->GetItem(7, &item));
  EXPECT_EQ(UNZIP_OK, z->UnzipItem(2, room, sizeof(room), UNZIP_MEMORY));
  EXPECT_EQ(std::string("no folder entry"), std::string(room));
  EXPECT_EQ(UNZIP_ARGS, z->UnzipItem(0, room, sizeof(room), 7));

  UNZIPHANDLE forged = {2, z};
  EXPECT_EQ(UNZIP_BADHANDLE, CloseUnzip(&forged));
  EXPECT_EQ(UNZIP_OK, CloseUnzip(h));
}

TEST(UnzipNames, SafeNames) {
  struct Case {
    const char16_t* name;
    int safe;
  } cases[] = {
      {u"a.txt", 1},      {u"a/b/c", 1},      {u"a\\b", 1},      {u"..a/b..", 1},   {u"a/.../b", 1},
      {u"", 0},           {u"/abs", 0},       {u"\\abs", 0},     {u"C:\\x", 0},     {u"C:x", 0},
      {u"../x", 0},       {u"..\\x", 0},      {u"a/../b", 0},    {u"a\\..\\b", 0},  {u"a/..", 0},
      {u"..", 0},         {u"a/./b/../../../c", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.safe, CUnzip::IsSafeName(c.name)) << platform::Utf16ToCp949(c.name);
}

TEST(UnzipNames, DosDates) {
  // 2023-07-14 10:20:30 and impossible fields (month 13, day 0, second 62).
  FILETIME ft = CUnzip::DosDateTimeToFileTime((43 << 9) | (7 << 5) | 14, (10 << 11) | (20 << 5) | 15);
  EXPECT_EQ(1689330030000LL, platform::FileTimeToUnixMs(ft));
  WORD bad[][2] = {{(43 << 9) | (13 << 5) | 1, 0}, {(43 << 9) | (1 << 5) | 0, 0}, {(43 << 9) | (1 << 5) | 1, 31}};
  for (auto& b : bad) {
    FILETIME z = CUnzip::DosDateTimeToFileTime(b[0], b[1]);
    EXPECT_EQ(0u, z.dwLowDateTime | z.dwHighDateTime) << b[0] << " " << b[1];
  }
}

}  // namespace
