/*
 * Checks that file calls on device paths do not pass through symbolic links. The fixture builds a
 * folder beside the device root and links of several kinds that lead to it, to the root or above
 * it. The tests then try the calls by device path, expect ERROR_ACCESS_DENIED, and compare the
 * outside folder on the host side, since a refusal alone would not show that nothing was touched.
 * The last two tests swap a folder after the layer has already looked it up, when a remembered
 * lookup could lead to the wrong place. Links are made and folders swapped by host calls, behind
 * the layer.
 */
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/handles.h"
#include "support/DeviceTest.h"

namespace {

namespace fs = std::filesystem;
using velk::test::DeviceTest;

// Symbolic links already inside the device root: none of them is followed, by any call. A link
// refuses the path with ERROR_ACCESS_DENIED and is left out of listings.
class FilesLinks : public DeviceTest {
 protected:
  void SetUp() override {
    // Must come first: root_ and HostPath are used by everything below.
    DeviceTest::SetUp();
    // A sibling of the root, so a path that reaches it has left the device.
    outside_ = fs::path(root_).parent_path().string() + "/outside";
    fs::create_directories(outside_ + "/dir");
    std::ofstream(outside_ + "/secret.txt") << "secret";
    WriteHostFile("ResidentFlash/mine.txt", "mine");
    fs::create_symlink(outside_, HostPath("ResidentFlash/Out"));
    // A relative target counts from the folder holding the link: up from ResidentFlash, up from
    // the root, then into the folder beside it.
    fs::create_symlink("../../outside/secret.txt", HostPath("ResidentFlash/secret.lnk"));
    fs::create_symlink("c2", HostPath("ResidentFlash/c1"));  // a chain ending outside
    fs::create_symlink(outside_ + "/secret.txt", HostPath("ResidentFlash/c2"));
    // Its target does not exist. A create that followed the link would make new.txt outside, and
    // Outside() would then list it.
    fs::create_symlink(outside_ + "/new.txt", HostPath("ResidentFlash/dangling"));
    fs::create_symlink("..", HostPath("ResidentFlash/Up"));  // the root, by a link
    fs::create_symlink("..", root_ + "/Above");               // above the root
  }

  // Everything below the outside folder, with contents, and the links as they were made.
  std::vector<std::string> Outside() const {
    std::vector<std::string> out;
    // The iterator does not descend into linked folders by default, so the walk stays below
    // outside_.
    for (const auto& e : fs::recursive_directory_iterator(outside_)) {
      std::string line = e.path().lexically_relative(outside_).string();
      if (e.is_regular_file()) {
        std::ifstream in(e.path());
        // A file gives "secret.txt=secret", a folder just its relative name, so a changed byte
        // shows as well as a new or missing entry.
        line += "=" + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      }
      out.push_back(line);
    }
    // Directory order is not defined; without sorting, two equal states could compare as
    // different.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Host path of the folder beside the root, without a slash at its end.
  std::string outside_;
};

DWORD OpenError(const char16_t* path, DWORD access, DWORD disposition) {
  HANDLE h = CreateFileW(path, access, FILE_SHARE_READ, NULL, disposition, 0, NULL);
  // The error is taken at once, before another call can replace it; an open that succeeds gives 0.
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  // On a handle open for writing this makes a wrongly followed link visible in the target's
  // contents. On a read handle it fails, and the result is ignored on purpose.
  WriteFile(h, "x", 1, NULL, NULL);
  CloseHandle(h);
  return 0;
}

DWORD Result(BOOL ok) { return ok ? 0 : GetLastError(); }

TEST_F(FilesLinks, NoCallFollowsALink) {
  // Each case is one call wrapped to give back its error, so the loop can ask the same of reading,
  // creating, moving, copying and the rest: refusal with the same code and no trace outside.
  struct Case {
    const char* name;
    std::function<DWORD()> op;  // the last error, 0 when the call succeeded
  } cases[] = {
      {"read through a linked folder",
       [] { return OpenError(u"\\ResidentFlash\\Out\\secret.txt", GENERIC_READ, OPEN_EXISTING); }},
      {"read through it in another case",
       [] { return OpenError(u"\\residentflash\\OUT\\SECRET.TXT", GENERIC_READ, OPEN_EXISTING); }},
      {"read a linked file", [] { return OpenError(u"\\ResidentFlash\\secret.lnk", GENERIC_READ, OPEN_EXISTING); }},
      {"read a chain", [] { return OpenError(u"\\ResidentFlash\\c1", GENERIC_READ, OPEN_EXISTING); }},
      {"read through a link to the parent",
       [] { return OpenError(u"\\ResidentFlash\\Up\\ResidentFlash\\mine.txt", GENERIC_READ, OPEN_EXISTING); }},
      {"read above the root by a link",
       [] { return OpenError(u"\\Above\\outside\\secret.txt", GENERIC_READ, OPEN_EXISTING); }},
      {"write a linked file", [] { return OpenError(u"\\ResidentFlash\\secret.lnk", GENERIC_WRITE, OPEN_EXISTING); }},
      {"create always over a linked file",
       [] { return OpenError(u"\\ResidentFlash\\SECRET.LNK", GENERIC_WRITE, CREATE_ALWAYS); }},
      {"create always over a dangling link",
       [] { return OpenError(u"\\ResidentFlash\\dangling", GENERIC_WRITE, CREATE_ALWAYS); }},
      {"create in a linked folder", [] { return OpenError(u"\\ResidentFlash\\Out\\new.txt", GENERIC_WRITE, CREATE_NEW); }},
      {"create a folder in a linked folder", [] { return Result(CreateDirectoryW(u"\\ResidentFlash\\Out\\d", NULL)); }},
      {"remove a folder through a link", [] { return Result(RemoveDirectoryW(u"\\ResidentFlash\\Out\\dir")); }},
      {"delete through a linked folder", [] { return Result(DeleteFileW(u"\\ResidentFlash\\Out\\secret.txt")); }},
      {"delete a linked file", [] { return Result(DeleteFileW(u"\\ResidentFlash\\secret.lnk")); }},
      {"move out of a linked folder",
       [] { return Result(MoveFileW(u"\\ResidentFlash\\Out\\secret.txt", u"\\ResidentFlash\\got.txt")); }},
      {"move into a linked folder",
       [] { return Result(MoveFileW(u"\\ResidentFlash\\mine.txt", u"\\ResidentFlash\\Out\\mine.txt")); }},
      {"move a linked file", [] { return Result(MoveFileW(u"\\ResidentFlash\\secret.lnk", u"\\ResidentFlash\\s.txt")); }},
      {"copy out of a linked folder",
       [] { return Result(CopyFileW(u"\\ResidentFlash\\Out\\secret.txt", u"\\ResidentFlash\\got.txt", FALSE)); }},
      {"copy into a linked folder",
       [] { return Result(CopyFileW(u"\\ResidentFlash\\mine.txt", u"\\ResidentFlash\\Out\\mine.txt", FALSE)); }},
      {"copy over a linked file",
       [] { return Result(CopyFileW(u"\\ResidentFlash\\mine.txt", u"\\ResidentFlash\\secret.lnk", FALSE)); }},
      {"attributes of a linked file",
       [] { return GetFileAttributesW(u"\\ResidentFlash\\secret.lnk") == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0; }},
      {"read-only on a linked file",
       [] { return Result(SetFileAttributesW(u"\\ResidentFlash\\secret.lnk", FILE_ATTRIBUTE_READONLY)); }},
      {"safe write over a linked file",
       [] { return Result(platform::WriteFileSafely(u"\\ResidentFlash\\secret.lnk", "new", 3)); }},
      {"safe write in a linked folder",
       [] { return Result(platform::WriteFileSafely(u"\\ResidentFlash\\Out\\secret.txt", "new", 3)); }},
      {"fopen for reading a linked file",
       [] {
         FILE* fp = platform::DeviceFopen("\\ResidentFlash\\c1", "rb");
         // A stream that did open is closed so that it does not disturb the next cases; the last
         // error is used only when the open failed.
         if (fp) std::fclose(fp);
         return fp ? 0 : GetLastError();
       }},
      {"fopen for appending through a linked folder",
       [] {
         FILE* fp = _wfopen(u"\\ResidentFlash\\Out\\secret.txt", u"ab");
         if (fp) std::fclose(fp);
         return fp ? 0 : GetLastError();
       }},
      {"free space of a linked folder",
       [] { return Result(GetDiskFreeSpaceExW(u"\\ResidentFlash\\Out", NULL, NULL, NULL)); }},
  };
  // Taken once and compared after each call, so the trace names the call that changed something.
  const std::vector<std::string> before = Outside();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.op(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Outside(), before);
  }
  // Also makes sure that the snapshot itself held what SetUp made; two empty lists would have
  // compared equal.
  EXPECT_EQ(before, (std::vector<std::string>{"dir", "secret.txt=secret"}));
  EXPECT_EQ(ReadHostFile("ResidentFlash/mine.txt"), "mine");
  // A call that replaced a link by a plain file, or deleted it, would leave the outside folder
  // untouched and be noticed only here.
  for (const char* link : {"Out", "secret.lnk", "c1", "c2", "dangling", "Up"})
    EXPECT_TRUE(fs::is_symlink(HostPath(std::string("ResidentFlash/") + link))) << link;
}

TEST_F(FilesLinks, ListingsLeaveLinksOut) {
  WIN32_FIND_DATAW fd;
  std::vector<std::u16string> names;
  HANDLE h = FindFirstFileW(u"\\ResidentFlash\\*", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The first name comes with FindFirstFileW, so it is stored before asking for the next one.
  do names.push_back(fd.cFileName);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  // The folder holds six links besides this file, and no entries for the folder itself or its
  // parent are listed either.
  EXPECT_EQ(names, std::vector<std::u16string>{u"mine.txt"});

  EXPECT_EQ(FindFirstFileW(u"\\ResidentFlash\\secret.lnk", &fd), INVALID_HANDLE_VALUE);
  // A search inside a linked folder is refused with an error, not answered as an empty folder.
  EXPECT_EQ(FindFirstFileW(u"\\ResidentFlash\\Out\\*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// A folder swapped for a link after the layer has looked it up (and cached its names).
TEST_F(FilesLinks, AFolderReplacedByALinkIsRefused) {
  WriteHostFile("ResidentFlash/Data/a.txt", "inside");
  // Spelt in another case than on disk, so the layer has to find the real names in the folders.
  HANDLE h = CreateFileW(u"\\residentflash\\DATA\\A.TXT", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  fs::rename(HostPath("ResidentFlash/Data"), HostPath("ResidentFlash/Old"));
  // A file of the same name waits behind the link, so an open that followed it would succeed and
  // be noticed.
  std::ofstream(outside_ + "/a.txt") << "outside";
  fs::create_symlink(outside_, HostPath("ResidentFlash/Data"));
  EXPECT_EQ(OpenError(u"\\residentflash\\DATA\\A.TXT", GENERIC_READ, OPEN_EXISTING),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // CREATE_ALWAYS would empty the file behind the link even before writing; the check of its
  // contents below covers that.
  EXPECT_EQ(OpenError(u"\\ResidentFlash\\Data\\a.txt", GENERIC_WRITE, CREATE_ALWAYS),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  std::ifstream in(outside_ + "/a.txt");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "outside");
}

// Waits, at most a second, until the folder's last change lies in an earlier tick of the coarse
// clock that change times are taken from: only then may a lookup keep the folders below it open.
bool Settled(const std::string& host) {
  struct stat st;
  // A folder whose status cannot be read ends the loop at once, and the answer is false.
  for (int spin = 0; spin < 1000000 && ::stat(host.c_str(), &st) == 0; ++spin) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // Strictly earlier, seconds first and nanoseconds only within the same second. In an equal
    // tick another change could still follow and get the same time, so the two states could not be
    // told apart.
    if (st.st_ctim.tv_sec < now.tv_sec || (st.st_ctim.tv_sec == now.tv_sec && st.st_ctim.tv_nsec < now.tv_nsec))
      return true;
  }
  return false;
}

// Folders looked up just before, spelt as on disk, then moved out of the root behind the layer
// and something put in their place: nothing is written where they went.
TEST_F(FilesLinks, AFolderLookedUpBeforeAndMovedOutIsNotWrittenThrough) {
  struct Case {
    const char* name;
    // Receives the outside folder's host path and swaps folders with host calls, so the layer is
    // not told of it.
    std::function<void(const std::string& outside)> change;
    DWORD error;  // of the create after the change
    const char* inside;  // where the created file then is, below the root; null for nowhere
  } cases[] = {
      {"a link in its place",
       [this](const std::string& out) {
         fs::rename(HostPath("Top/Data"), out + "/moved");
         fs::create_symlink(out, HostPath("Top/Data"));
       },
       ERROR_ACCESS_DENIED, nullptr},
      {"another folder in its place",
       [this](const std::string& out) {
         fs::rename(HostPath("Top/Data"), out + "/moved");
         // An ordinary folder in the old place is valid, so here the create must succeed, and in
         // the new folder rather than in the one moved away.
         fs::create_directory(HostPath("Top/Data"));
       },
       0, "Top/Data/b.txt"},
      {"the folder above it moved and a link in its place",
       [this](const std::string& out) {
         fs::rename(HostPath("Top"), out + "/moved");
         fs::create_symlink(out + "/moved", HostPath("Top"));
       },
       ERROR_ACCESS_DENIED, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Left over from the case before; the rename onto it would fail while it still had files in
    // it.
    fs::remove_all(outside_ + "/moved");
    WriteHostFile("Top/Data/a.txt", "inside");
    // Without this wait the layer might not keep the folders from its lookup, and the case would
    // pass without testing anything.
    ASSERT_TRUE(Settled(root_) && Settled(HostPath("Top")));
    // Opened twice, so the second open comes after a complete lookup of the same path. The file is
    // there both times, hence 0.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(OpenError(u"\\Top\\Data\\a.txt", GENERIC_READ, OPEN_EXISTING), 0u);
    c.change(outside_);
    EXPECT_EQ(OpenError(u"\\Top\\Data\\b.txt", GENERIC_WRITE, CREATE_NEW), c.error);
    // The folder moved away is where a create through a remembered folder would have put the file;
    // the next check covers a create through the new link.
    EXPECT_FALSE(fs::exists(outside_ + "/moved/b.txt"));
    EXPECT_FALSE(fs::exists(outside_ + "/b.txt"));
    if (c.inside) {
      EXPECT_TRUE(fs::exists(HostPath(c.inside)));
    }
    // Where a link stands in the tree, this removes the link itself and not what it points to, so
    // the moved folder is left for the cleanup at the start of the next case.
    fs::remove_all(HostPath("Top"));
  }
}

}  // namespace
