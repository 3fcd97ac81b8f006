#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/handles.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::DeviceTest;

class FilesPath : public DeviceTest {
 protected:
  // The file's bytes through the layer, or "" with the last error in *err.
  std::string ReadDevice(const char16_t* path, DWORD* err) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    *err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (h == INVALID_HANDLE_VALUE) return std::string();
    char buf[64];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, NULL));
    CloseHandle(h);
    return std::string(buf, got);
  }
};

TEST_F(FilesPath, MapsCaseSeparatorsDotsAndKorean) {
  WriteHostFile("ResidentFlash/Velkaris/Call.ini", "call");
  WriteHostFile(u8"ResidentFlash/한글폴더/파일.txt", "korean");
  WriteHostFile(u8"SDMMC/CAFÉ/Ωmega.TXT", "latin");
  struct Case {
    const char* name;
    const char16_t* path;
    const char* bytes;  // expected content, or nullptr for a failure
    DWORD error;
  } cases[] = {
      {"exact", u"\\ResidentFlash\\Velkaris\\Call.ini", "call", 0},
      {"mixed case", u"\\residentflash\\VELKARIS\\cALL.INI", "call", 0},
      {"forward slashes", u"/ResidentFlash/Velkaris/Call.ini", "call", 0},
      {"both separators", u"\\ResidentFlash/velkaris\\call.ini", "call", 0},
      {"doubled separators", u"\\\\ResidentFlash\\\\\\Velkaris\\Call.ini", "call", 0},
      {"no leading separator", u"ResidentFlash\\Velkaris\\Call.ini", "call", 0},
      {"dot and dot-dot", u"\\ResidentFlash\\.\\Nowhere\\..\\Velkaris\\.\\Call.ini", "call", 0},
      {"korean", u"\\ResidentFlash\\한글폴더\\파일.txt", "korean", 0},
      {"latin-1 and greek case", u"\\sdmmc\\café\\ωMEGA.txt", "latin", 0},
      {"above the root", u"\\..\\ResidentFlash\\Velkaris\\Call.ini", nullptr, ERROR_ACCESS_DENIED},
      {"climbs back above", u"\\ResidentFlash\\..\\..\\x", nullptr, ERROR_ACCESS_DENIED},
      {"missing folder", u"\\NoSuch\\Call.ini", nullptr, ERROR_PATH_NOT_FOUND},
      {"missing file", u"\\ResidentFlash\\Velkaris\\None.ini", nullptr, ERROR_FILE_NOT_FOUND},
      {"file used as folder", u"\\ResidentFlash\\Velkaris\\Call.ini\\x", nullptr, ERROR_PATH_NOT_FOUND},
      {"drive letter", u"C:\\ResidentFlash\\Velkaris\\Call.ini", nullptr, ERROR_INVALID_NAME},
      {"empty", u"", nullptr, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD err = 0;
    std::string got = ReadDevice(c.path, &err);
    if (c.bytes) {
      EXPECT_EQ(err, 0u);
      EXPECT_EQ(got, c.bytes);
    } else {
      EXPECT_EQ(err, c.error);
    }
  }
}

TEST_F(FilesPath, NothingIsCreatedOutsideTheRoot) {
  HANDLE h = CreateFileW(u"\\..\\escaped.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(HostExists("../escaped.txt"));
  EXPECT_FALSE(CreateDirectoryW(u"/a/../../b", NULL));
  EXPECT_FALSE(HostExists("../b"));
}

TEST_F(FilesPath, NewNamesKeepTheirCaseInsideExistingFolders) {
  MakeHostDir("ResidentFlash/Velkaris");
  HANDLE h = CreateFileW(u"\\RESIDENTFLASH\\velkaris\\New.Dat", GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(HostExists("ResidentFlash/Velkaris/New.Dat"));
  EXPECT_FALSE(HostExists("RESIDENTFLASH"));
}

TEST_F(FilesPath, FolderRenamedBehindTheLayerIsFoundAgain) {
  WriteHostFile("ResidentFlash/Velkaris/Call.ini", "first");
  DWORD err = 0;
  EXPECT_EQ(ReadDevice(u"\\residentflash\\velkaris\\call.ini", &err), "first");
  ASSERT_EQ(std::rename(HostPath("ResidentFlash/Velkaris").c_str(), HostPath("ResidentFlash/Old").c_str()), 0);
  WriteHostFile("ResidentFlash/VELKARIS/CALL.INI", "second");
  EXPECT_EQ(ReadDevice(u"\\residentflash\\velkaris\\call.ini", &err), "second");
}

// New_0.wav ... in \ResidentFlash\Voice, each under a path in another case than on disk.
void CreateNewNames(int n) {
  for (int i = 0; i < n; ++i) {
    std::u16string path = u"\\RESIDENTFLASH\\voice\\New_";
    for (char c : std::to_string(i)) path.push_back(static_cast<char16_t>(c));
    path += u".wav";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << i;
    CloseHandle(h);
  }
}

// Creating many files in one folder under names in another case than on disk: each lookup of a
// missing name must not read the whole folder again.
TEST_F(FilesPath, ManyNewNamesInOneFolderDoNotReadItEachTime) {
  MakeHostDir("ResidentFlash/Voice");
  for (int i = 0; i < 20; ++i) WriteHostFile("ResidentFlash/Voice/Old_" + std::to_string(i) + ".wav", "x");
  unsigned long long before = platform::test::FolderReads();
  ASSERT_NO_FATAL_FAILURE(CreateNewNames(400));
  // A read again now and then (a change time within the current clock tick is not trusted), but
  // never one for each name.
  EXPECT_LE(platform::test::FolderReads() - before, 20u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(HostPath("ResidentFlash/Voice")),
                          std::filesystem::directory_iterator()),
            420);
}

// A large folder that takes longer than a clock tick to read (as one of ten thousand names does on
// a slow disk): each new name's own change leaves a stamp of a tick that is gone by the next
// name, and the folder must still not be read for every name.
TEST_F(FilesPath, AFolderSlowerToReadThanATickIsNotReadForEveryName) {
  MakeHostDir("ResidentFlash/Voice");
  for (int i = 0; i < 600; ++i) WriteHostFile("ResidentFlash/Voice/Old_" + std::to_string(i) + ".wav", "x");
  struct Slow {
    Slow() { platform::test::SlowFolderReads(6); }  // the clock ticks every 4 ms or less
    ~Slow() { platform::test::SlowFolderReads(0); }
  } slow;
  unsigned long long before = platform::test::FolderReads();
  ASSERT_NO_FATAL_FAILURE(CreateNewNames(100));
  EXPECT_LE(platform::test::FolderReads() - before, 10u);
  // A name in another case than on disk is still found.
  HANDLE h = CreateFileW(u"\\residentflash\\VOICE\\old_7.WAV", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0,
                         NULL);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// The folder's names are kept by the layer's own changes and read again when someone else
// changes the folder (here the test, as another process of the device would).
TEST_F(FilesPath, KeptNamesFollowChangesOfTheLayerAndOfOthers) {
  WriteHostFile("Dir/Keep.txt", "keep");
  DWORD err = 0;
  EXPECT_EQ(ReadDevice(u"\\DIR\\keep.TXT", &err), "keep");

  // Another writer adds, renames and removes entries behind the layer.
  WriteHostFile("Dir/Other.TXT", "other");
  EXPECT_EQ(ReadDevice(u"\\dir\\other.txt", &err), "other");
  ASSERT_EQ(std::rename(HostPath("Dir/Other.TXT").c_str(), HostPath("Dir/Renamed.txt").c_str()), 0);
  EXPECT_EQ(ReadDevice(u"\\dir\\OTHER.txt", &err), "");
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ReadDevice(u"\\dir\\RENAMED.TXT", &err), "other");
  ASSERT_EQ(std::remove(HostPath("Dir/Renamed.txt").c_str()), 0);
  EXPECT_EQ(ReadDevice(u"\\dir\\renamed.txt", &err), "");
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // The layer's own create, move and delete: one spelling on disk each time, found in any case.
  HANDLE h = CreateFileW(u"\\dir\\New.Dat", GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  h = CreateFileW(u"\\DIR\\NEW.DAT", GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  ASSERT_TRUE(MoveFileW(u"\\dir\\new.dat", u"\\Dir\\Moved.Dat"));
  EXPECT_EQ(GetFileAttributesW(u"\\DIR\\NEW.DAT"), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(u"\\dir\\MOVED.dat"), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(DeleteFileW(u"\\dir\\moved.DAT"));
  EXPECT_EQ(GetFileAttributesW(u"\\dir\\Moved.Dat"), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(CreateDirectoryW(u"\\dir\\Sub", NULL));
  EXPECT_TRUE(CreateDirectoryW(u"\\DIR\\SUB\\Deeper", NULL));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(HostPath("Dir"))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Keep.txt", "Sub"}));
}

// A create of a new name in a folder whose names the layer keeps: a name already there in any
// case, made by the layer or behind it, refuses it, and the file keeps its bytes.
TEST_F(FilesPath, ANewNameIsRefusedWhenTheFolderHoldsItInAnyCase) {
  WriteHostFile("Dir/Keep.txt", "keep");
  DWORD err = 0;
  EXPECT_EQ(ReadDevice(u"\\dir\\keep.txt", &err), "keep");  // the folder's names are kept from here
  HANDLE h = CreateFileW(u"\\Dir\\Made.txt", GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  WriteHostFile("Dir/Late.txt", "late");
  for (const char16_t* path : {u"\\Dir\\Keep.txt", u"\\DIR\\KEEP.TXT", u"\\Dir\\Made.txt", u"\\dir\\made.TXT",
                               u"\\Dir\\Late.txt", u"\\Dir\\LATE.txt"}) {
    SCOPED_TRACE(std::string(path, path + std::char_traits<char16_t>::length(path)));
    h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 80u);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  EXPECT_EQ(ReadHostFile("Dir/Keep.txt"), "keep");
  EXPECT_EQ(ReadHostFile("Dir/Late.txt"), "late");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(HostPath("Dir"))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Keep.txt", "Late.txt", "Made.txt"}));
}

}  // namespace
