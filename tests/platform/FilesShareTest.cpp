#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Handles.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "support/ChildProcess.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::ChildProcess;
using velk::test::DeviceTest;
using velk::test::Hex;

class FilesShare : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    WriteHostFile("Dir/f.dat", "data");
  }
  static HANDLE Open(const char16_t* path, DWORD access, DWORD share) {
    return CreateFileW(path, access, share, NULL, OPEN_EXISTING, 0, NULL);
  }
};

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;

// A first open and a second one, and whether the second gets a handle.
struct ShareCase {
  const char* name;
  DWORD access1, share1, access2, share2;
  bool second;
};

TEST_F(FilesShare, SecondOpenAgainstTheFirst) {
  const ShareCase cases[] = {
      {"readers sharing reads", R, SR, R, SR, true},
      {"writer where only reads are shared", R, SR, W, SR | SW, false},
      {"writer where writes are shared", R, SR | SW, W, SR | SW, true},
      {"reader after an exclusive open", R, 0, R, SR | SW, false},
      {"exclusive open after a reader", R, SR | SW, R, 0, false},
      {"reader not sharing the writer's writes", W, SR | SW, R, SR, false},
      {"attribute-only open ignores sharing", R, 0, 0, 0, true},
      {"exclusive open after an attribute-only one", 0, 0, R | W, 0, true},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE a = Open(u"\\Dir\\f.dat", c.access1, c.share1);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    HANDLE b = Open(u"\\dir\\F.DAT", c.access2, c.share2);  // another spelling, the same file
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.second);
    if (b == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(b);
    }
    CloseHandle(a);
    HANDLE after = Open(u"\\Dir\\f.dat", R | W, 0);  // closing ends the claim
    EXPECT_NE(after, INVALID_HANDLE_VALUE);
    CloseHandle(after);
  }
}

// A file made by the open holds its claim from the moment it exists, and gives it up at
// CloseHandle; a write-only handle stays write-only.
TEST_F(FilesShare, NewFileAgainstASecondOpen) {
  const ShareCase cases[] = {
      {"reader of an exclusive new file", W, 0, R, SR | SW, false},
      {"writer of an exclusive new file", W, 0, W, SR | SW, false},
      {"reader where the maker shares reads", W, SR, R, SR | SW, true},
      {"writer where the maker shares reads", W, SR, W, SR | SW, false},
      {"exclusive reader of a new file shared by its maker", W, SR | SW, R, 0, false},
  };
  int i = 0;
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string path = u"\\Dir\\new" + std::u16string(1, static_cast<char16_t>(u'a' + i++)) + u".dat";
    HANDLE a = CreateFileW(path.c_str(), c.access1, c.share1, NULL, CREATE_NEW, 0, NULL);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    char byte = 0;
    DWORD got = 0;
    EXPECT_FALSE(ReadFile(a, &byte, 1, &got, NULL));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE b = Open(path.c_str(), c.access2, c.share2);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.second);
    if (b == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(b);
    }
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(a);
    HANDLE after = Open(path.c_str(), R | W, 0);
    EXPECT_NE(after, INVALID_HANDLE_VALUE);
    CloseHandle(after);
    EXPECT_TRUE(DeleteFileW(path.c_str()));
  }
}

// A call still running on a handle keeps its descriptor open past CloseHandle; the claim ends at
// CloseHandle all the same, whichever description carries it.
TEST_F(FilesShare, TheClaimEndsAtCloseHandleWhileACallHoldsTheFile) {
  for (DWORD access : {R, W, R | W}) {
    SCOPED_TRACE(access);
    HANDLE h = Open(u"\\Dir\\f.dat", access, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::shared_ptr<platform::detail::KernelObject> inFlight = platform::detail::LookupHandle(h);
    ASSERT_TRUE(inFlight);
    ASSERT_TRUE(CloseHandle(h));
    HANDLE again = Open(u"\\Dir\\f.dat", R | W, 0);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
    inFlight.reset();
  }
}

TEST_F(FilesShare, DeleteAndMoveNeedShareDelete) {
  HANDLE h = Open(u"\\Dir\\f.dat", R, SR | SW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(u"\\Dir\\f.dat"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileW(u"\\Dir\\f.dat", u"\\Dir\\g.dat"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);

  h = Open(u"\\Dir\\f.dat", R, SR | SW | FILE_SHARE_DELETE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(MoveFileW(u"\\Dir\\f.dat", u"\\Dir\\g.dat"));
  EXPECT_TRUE(DeleteFileW(u"\\Dir\\g.dat"));
  CloseHandle(h);
  EXPECT_FALSE(HostExists("Dir/g.dat"));
}

TEST_F(FilesShare, RunTimeStreamsTakePart) {
  FILE* fp = _wfopen(u"\\Dir\\f.dat", u"rb");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(Open(u"\\Dir\\f.dat", R, 0), INVALID_HANDLE_VALUE);  // as a zipper finds its own archive
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE shared = Open(u"\\Dir\\f.dat", R | W, SR | SW);
  EXPECT_NE(shared, INVALID_HANDLE_VALUE);
  CloseHandle(shared);
  EXPECT_FALSE(DeleteFileW(u"\\Dir\\f.dat"));
  std::fclose(fp);

  HANDLE excl = Open(u"\\Dir\\f.dat", R, 0);
  ASSERT_NE(excl, INVALID_HANDLE_VALUE);
  EXPECT_EQ(_wfopen(u"\\Dir\\f.dat", u"rb"), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(CopyFileW(u"\\Dir\\f.dat", u"\\Dir\\copy.dat", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(platform::WriteFileSafely(u"\\Dir\\f.dat", "x", 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(excl);
  EXPECT_EQ(ReadHostFile("Dir/f.dat"), "data");
}

// Another process of the device: tests/platform/FilesPeer.cpp.
class FilesShareAcrossProcesses : public FilesShare {
 protected:
  // Whether this process gets the open (closed again at once).
  static bool Opens(const char16_t* path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    HANDLE h = CreateFileW(path, access, share, NULL, disposition, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }
  static bool Streams(const char16_t* path, const char16_t* mode) {
    FILE* fp = _wfopen(path, mode);
    if (!fp) return false;
    std::fclose(fp);
    return true;
  }
  static std::vector<std::string> Argv(std::vector<std::string> commands) {
    commands.insert(commands.begin(), VELK_FILES_PEER);
    return commands;
  }
  // A peer that runs `commands` and then keeps what it opened until its input ends or it is killed;
  // null (with a failure) when it does not get there.
  static std::unique_ptr<ChildProcess> Holder(std::vector<std::string> commands) {
    commands.push_back("hold");
    auto peer = std::make_unique<ChildProcess>(Argv(std::move(commands)), velk::test::ChildEnv{}, "", true);
    if (!peer->WaitForLine("holding", 10000)) {
      ADD_FAILURE() << "the peer did not reach its hold";
      return nullptr;
    }
    return peer;
  }
  static void Release(ChildProcess& peer) {
    peer.CloseInput();
    EXPECT_TRUE(peer.Wait(10000));
    EXPECT_EQ(peer.code(), 0);
  }
  // Runs `commands` in a peer to its end; the line each printed.
  static std::vector<std::string> Run(std::vector<std::string> commands) {
    ChildProcess peer(Argv(std::move(commands)));
    std::vector<std::string> lines;
    for (std::string line = peer.Line(10000); !line.empty(); line = peer.Line(10000)) lines.push_back(line);
    EXPECT_TRUE(peer.Wait(10000));
    EXPECT_EQ(peer.code(), 0);
    return lines;
  }
};

TEST_F(FilesShareAcrossProcesses, AnotherProcessOpenKeepsTheFileAsItsShareModeSays) {
  struct Case {
    const char* name;
    const char* access;  // of the other process's open, as the peer spells it
    const char* share;
    std::function<bool()> here;
    bool allowed;
  } cases[] = {
      {"writer where only reads are shared", "r", "r", [] { return Opens(u"\\Dir\\f.dat", W, SR | SW); }, false},
      {"writer where writes are shared", "r", "rw", [] { return Opens(u"\\Dir\\f.dat", W, SR | SW); }, true},
      {"reader after an exclusive open", "r", "-", [] { return Opens(u"\\DIR\\F.dat", R, SR | SW); }, false},
      {"open refusing reads after a reader", "r", "rw", [] { return Opens(u"\\Dir\\f.dat", R, SW); }, false},
      {"reader not sharing the writer's writes", "w", "rw", [] { return Opens(u"\\Dir\\f.dat", R, SR); }, false},
      {"reader beside a sharing writer", "w", "rw", [] { return Opens(u"\\Dir\\f.dat", R, SR | SW); }, true},
      {"writer beside a writer sharing only reads", "w", "r", [] { return Opens(u"\\Dir\\f.dat", W, SR | SW); }, false},
      {"exclusive open after an attribute-only one", "-", "-", [] { return Opens(u"\\Dir\\f.dat", R | W, 0); }, true},
      {"delete without delete sharing", "r", "rw", [] { return DeleteFileW(u"\\Dir\\f.dat") != FALSE; }, false},
      {"move without delete sharing", "r", "rw", [] { return MoveFileW(u"\\Dir\\f.dat", u"\\Dir\\g.dat") != FALSE; }, false},
      {"delete with delete sharing", "r", "rwd", [] { return DeleteFileW(u"\\Dir\\f.dat") != FALSE; }, true},
      {"move with delete sharing", "r", "rwd", [] { return MoveFileW(u"\\Dir\\f.dat", u"\\Dir\\g.dat") != FALSE; }, true},
      {"delete beside an open for deleting", "d", "rwd", [] { return DeleteFileW(u"\\Dir\\f.dat") != FALSE; }, true},
      {"reader refusing the deleter's delete", "d", "rwd", [] { return Opens(u"\\Dir\\f.dat", R, SR | SW); }, false},
      {"truncating create where writes are not shared", "r", "r",
       [] { return Opens(u"\\Dir\\f.dat", W, SR | SW, CREATE_ALWAYS); }, false},
      {"run-time write stream where writes are not shared", "r", "r", [] { return Streams(u"\\Dir\\f.dat", u"wb"); }, false},
      {"run-time read stream after an exclusive open", "r", "-", [] { return Streams(u"\\Dir\\f.dat", u"rb"); }, false},
      {"copy of an exclusively open file", "r", "-", [] { return CopyFileW(u"\\Dir\\f.dat", u"\\Dir\\c.dat", FALSE) != FALSE; }, false},
      {"copy over a file open elsewhere", "r", "rw", [] { return CopyFileW(u"\\Dir\\s.dat", u"\\Dir\\f.dat", FALSE) != FALSE; }, false},
      {"safe write over a file open elsewhere", "r", "rw", [] { return platform::WriteFileSafely(u"\\Dir\\f.dat", "x", 1) != FALSE; }, false},
  };
  WriteHostFile("Dir/s.dat", "source");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("Dir/f.dat", "data");
    auto peer = Holder({"open", "\\Dir\\f.dat", c.access, c.share});
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->Seen().front(), "ok");
    SetLastError(0);
    EXPECT_EQ(c.here(), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(32));
      EXPECT_EQ(ReadHostFile("Dir/f.dat"), "data");
    }
    Release(*peer);
  }
}

TEST_F(FilesShareAcrossProcesses, ThisProcessOpensKeepAnotherOut) {
  HANDLE excl = Open(u"\\Dir\\f.dat", R, 0);
  ASSERT_NE(excl, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Run({"open", "\\Dir\\f.dat", "r", "rw", "fopen", "\\Dir\\f.dat", "rb", "delete", "\\Dir\\f.dat", "move",
                 "\\Dir\\f.dat", "\\Dir\\g.dat"}),
            (std::vector<std::string>{"error 32", "error 32", "error 32", "error 32"}));
  CloseHandle(excl);

  FILE* fp = _wfopen(u"\\Dir\\f.dat", u"rb");  // shares reading and writing, not deleting
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(Run({"open", "\\Dir\\f.dat", "r", "-", "open", "\\Dir\\f.dat", "rw", "rw", "delete", "\\Dir\\f.dat"}),
            (std::vector<std::string>{"error 32", "ok", "error 32"}));
  std::fclose(fp);
  EXPECT_EQ(Run({"open", "\\Dir\\f.dat", "rw", "-"}), (std::vector<std::string>{"ok"}));
  EXPECT_EQ(Run({"delete", "\\Dir\\f.dat"}), (std::vector<std::string>{"ok"}));
  EXPECT_FALSE(HostExists("Dir/f.dat"));
}

TEST_F(FilesShareAcrossProcesses, AKilledHolderLeavesTheFileFree) {
  auto peer = Holder({"open", "\\Dir\\f.dat", "rw", "-"});
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->Seen().front(), "ok");
  EXPECT_EQ(Open(u"\\Dir\\f.dat", R, SR | SW | FILE_SHARE_DELETE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(32));
  peer->Kill();
  HANDLE h = Open(u"\\Dir\\f.dat", R | W, 0);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(DeleteFileW(u"\\Dir\\f.dat"));
}

// A process killed while it holds the device-wide lock under which opens are checked: the
// others' opens go on, and the lock still excludes (a child forked afterwards counts too).
TEST_F(FilesShareAcrossProcesses, AKilledHolderOfTheDeviceLockLeavesItFree) {
  auto peer = Holder({"gate"});
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->Seen().front(), "ok");
  auto opened = std::make_shared<std::promise<bool>>();
  std::future<bool> done = opened->get_future();
  std::thread([opened] { opened->set_value(Opens(u"\\Dir\\f.dat", R | W, 0)); }).detach();
  peer->Kill();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the open waits for a dead holder";
  EXPECT_TRUE(done.get());

  HANDLE excl = Open(u"\\Dir\\f.dat", R | W, 0);
  ASSERT_NE(excl, INVALID_HANDLE_VALUE);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The parent's exclusive open holds in the child; a file of the child's own opens.
    bool refused = Open(u"\\Dir\\f.dat", R, SR | SW) == INVALID_HANDLE_VALUE && GetLastError() == 32;
    bool own = Opens(u"\\Dir\\child.dat", R | W, 0, CREATE_NEW);
    _exit(refused && own ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CloseHandle(excl);
  EXPECT_EQ(Run({"open", "\\Dir\\f.dat", "rw", "-", "open", "\\Dir\\child.dat", "rw", "-"}),
            (std::vector<std::string>{"ok", "ok"}));
}

// Each increment is an exclusive open: two that overlapped would lose one of them.
TEST_F(FilesShareAcrossProcesses, ExclusiveOpensOfSeveralProcessesNeverOverlap) {
  ChildProcess a(Argv({"count", "\\Dir\\n.dat", "3000"}));
  ChildProcess b(Argv({"count", "\\Dir\\n.dat", "3000"}));
  EXPECT_EQ(a.Line(60000), "ok");
  EXPECT_EQ(b.Line(60000), "ok");
  ASSERT_TRUE(a.Wait(10000) && b.Wait(10000));
  EXPECT_EQ(Hex(ReadHostFile("Dir/n.dat")), "70 17 00 00");  // 6000
}

// A process whose umask would take bits from a new file's mode still makes it as the device does.
TEST_F(FilesShareAcrossProcesses, FilesMadeUnderAStrictUmaskKeepTheDeviceMode) {
  mode_t before = ::umask(077);
  std::vector<std::string> lines = Run({"count", "\\Dir\\m.dat", "1"});
  ::umask(before);
  EXPECT_EQ(std::vector<std::string>{"ok"}, lines);
  struct stat st;
  ASSERT_EQ(0, ::stat(HostPath("Dir/m.dat").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
}

}  // namespace
