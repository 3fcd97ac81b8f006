#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/cfile.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::DeviceTest;

class FilesCFile : public DeviceTest {};

class CProbe : public CObject {
  DECLARE_DYNCREATE(CProbe)
 public:
  int m_nValue = 7;
};
IMPLEMENT_DYNCREATE(CProbe, CObject)

class CProbeFile : public CFile {
  DECLARE_DYNAMIC(CProbeFile)
};
IMPLEMENT_DYNAMIC(CProbeFile, CFile)

TEST_F(FilesCFile, RuntimeClassRecords) {
  CFileException e;
  EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CFileException)));
  EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CException)));
  EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(e.IsKindOf(RUNTIME_CLASS(CFile)));
  CProbeFile f;
  const CObject& asObject = f;
  EXPECT_STREQ(asObject.GetRuntimeClass()->m_lpszClassName, "CProbeFile");
  EXPECT_TRUE(asObject.IsKindOf(RUNTIME_CLASS(CFile)));
  EXPECT_FALSE(RUNTIME_CLASS(CFile)->IsDerivedFrom(RUNTIME_CLASS(CProbeFile)));
  EXPECT_EQ(RUNTIME_CLASS(CFile)->m_nObjectSize, static_cast<int>(sizeof(CFile)));
  EXPECT_EQ(RUNTIME_CLASS(CFile)->CreateObject(), nullptr);  // not dynamically creatable

  CObject* made = RUNTIME_CLASS(CProbe)->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CProbe));
  EXPECT_EQ(static_cast<CProbe*>(made)->m_nValue, 7);
  delete made;
}

// The cause a throwing constructor reports, caught by pointer as the program does.
int ThrownCause(const char16_t* path, UINT flags, LONG* osError = nullptr) {
  try {
    CFile f(path, flags);
  } catch (CFileException* e) {
    int cause = e->m_cause;
    if (osError) *osError = e->m_lOsError;
    EXPECT_EQ(e->m_strFileName, std::u16string(path));
    e->Delete();
    return cause;
  }
  return CFileException::none;
}

TEST_F(FilesCFile, OpenFailuresThrowTheirCause) {
  WriteHostFile("Dir/busy.bin", "x");
  WriteHostFile("Dir/ro.bin", "x");
  ASSERT_TRUE(SetFileAttributesW(u"\\Dir\\ro.bin", FILE_ATTRIBUTE_READONLY));
  CFile holder;
  ASSERT_TRUE(holder.Open(u"\\Dir\\busy.bin", CFile::modeRead | CFile::shareExclusive));
  struct Case {
    const char* name;
    const char16_t* path;
    UINT flags;
    int cause;
    LONG osError;
  } cases[] = {
      {"missing file", u"\\Dir\\none.bin", CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary,
       CFileException::fileNotFound, ERROR_FILE_NOT_FOUND},
      {"missing folder", u"\\None\\x.bin", CFile::modeRead, CFileException::badPath, ERROR_PATH_NOT_FOUND},
      {"held exclusively", u"\\Dir\\busy.bin", CFile::modeRead | CFile::shareDenyNone,
       CFileException::sharingViolation, ERROR_SHARING_VIOLATION},
      {"read-only for writing", u"\\Dir\\ro.bin", CFile::modeWrite, CFileException::accessDenied, ERROR_ACCESS_DENIED},
      {"above the root", u"\\..\\x.bin", CFile::modeCreate | CFile::modeWrite, CFileException::accessDenied,
       ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONG os = 0;
    EXPECT_EQ(ThrownCause(c.path, c.flags, &os), c.cause);
    EXPECT_EQ(os, c.osError);
    CFileException err;
    CFile f;
    EXPECT_FALSE(f.Open(c.path, c.flags, &err));
    EXPECT_EQ(err.m_cause, c.cause);
  }
}

TEST_F(FilesCFile, ReadWriteSeekLength) {
  {
    CFile f(u"\\Dir.bin", CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary);
    f.Write("hello world", 11);
    f.SetLength(5);
    EXPECT_EQ(f.GetLength(), 5u);
    EXPECT_EQ(f.Seek(-2, CFile::end), 3u);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 2u);
    EXPECT_EQ(std::string(buf, 2), "lo");
    EXPECT_EQ(f.GetPosition(), 5u);
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
    f.SeekToBegin();
    EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
    try {
      f.Seek(-1, CFile::begin);
      ADD_FAILURE() << "a seek before the start must throw";
    } catch (CFileException* e) {
      EXPECT_EQ(e->m_cause, CFileException::badSeek);
      e->Delete();
    }
  }  // the destructor closes
  EXPECT_EQ(ReadHostFile("Dir.bin"), "hello");
  {
    CFile f(u"\\dir.BIN", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
    EXPECT_EQ(f.SeekToEnd(), 5u);
    f.Write("!", 1);
    f.Close();
    EXPECT_EQ(f.m_hFile, CFile::hFileNull);
  }
  EXPECT_EQ(ReadHostFile("Dir.bin"), "hello!");
}

TEST_F(FilesCFile, WriteOnFullDiskAndStaticsThrow) {
  CFile f(u"\\full.bin", CFile::modeCreate | CFile::modeWrite);
  platform::test::FailWritesAfter(2);
  try {
    f.Write("abcdef", 6);
    ADD_FAILURE() << "a full disk must throw";
  } catch (CException* e) {  // also caught through the base class
    ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
    EXPECT_EQ(static_cast<CFileException*>(e)->m_cause, CFileException::diskFull);
    e->Delete();
  }
  platform::test::FailWritesAfter(-1);
  f.Close();

  try {
    CFile::Remove(u"\\none.bin");
    ADD_FAILURE() << "removing a missing file must throw";
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
    e->Delete();
  }
  CFile::Rename(u"\\full.bin", u"\\renamed.bin");
  EXPECT_TRUE(HostExists("renamed.bin"));
  CFile::Remove(u"\\RENAMED.bin");
  EXPECT_FALSE(HostExists("renamed.bin"));
}


// 200,000 bytes, byte i being i % 251: far more than one read-ahead piece.
std::string Pattern() {
  std::string s(200000, '\0');
  for (size_t i = 0; i < s.size(); i++) s[i] = static_cast<char>(i % 251);
  return s;
}

// Writes bytes at an offset through a handle of its own, as another part of the program would.
void WriteThroughOtherHandle(const char16_t* path, LONG offset, const std::string& bytes) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetFilePointer(h, offset, NULL, FILE_BEGIN);
  DWORD put = 0;
  EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, NULL));
  CloseHandle(h);
}

// After the first 1,024 bytes have been read in small pieces, whatever changes the file is seen by
// the next reads, though those bytes were read ahead before the change.
TEST_F(FilesCFile, ReadAheadSeesEveryChangeMadeSince) {
  const char16_t* kPath = u"\\Dir\\data.bin";
  const std::string root = root_, runtime = runtime_;
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string expected;  // the bytes from offset 1,024 on, to the end
  } cases[] = {
      {"a write through another handle", [&] { WriteThroughOtherHandle(kPath, 2048, "XYZ"); },
       Pattern().substr(1024, 1024) + "XYZ" + Pattern().substr(2051)},
      {"a write of another process",
       [&] {
         pid_t pid = fork();
         if (pid == 0) {
           platform::test::SetDevice(root, runtime);  // maps the device's shared state afresh
           HANDLE h = CreateFileW(kPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
           SetFilePointer(h, 2048, NULL, FILE_BEGIN);
           DWORD put = 0;
           _exit(h != INVALID_HANDLE_VALUE && WriteFile(h, "XYZ", 3, &put, NULL) && put == 3 ? 0 : 1);
         }
         int status = -1;
         ASSERT_EQ(waitpid(pid, &status, 0), pid);
         ASSERT_EQ(status, 0);
       },
       Pattern().substr(1024, 1024) + "XYZ" + Pattern().substr(2051)},
      {"a truncation through another handle",
       [&] {
         HANDLE h = CreateFileW(kPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
         SetFilePointer(h, 1500, NULL, FILE_BEGIN);
         EXPECT_TRUE(SetEndOfFile(h));
         CloseHandle(h);
       },
       Pattern().substr(1024, 476)},
      {"a stream that rewrites it",
       [&] {
         FILE* fp = platform::DeviceFopen("\\Dir\\data.bin", "wb");
         ASSERT_NE(fp, nullptr);
         std::string fresh(3000, 'n');
         fwrite(fresh.data(), 1, fresh.size(), fp);
         fclose(fp);
       },
       std::string(1976, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("Dir/data.bin", Pattern());
    CFile f(kPath, CFile::modeRead | CFile::shareDenyNone);
    char piece[1024];
    ASSERT_EQ(f.Read(piece, 512), 512u);
    ASSERT_EQ(f.Read(piece, 512), 512u);
    c.change();
    std::string rest;
    UINT n;
    while ((n = f.Read(piece, sizeof piece)) > 0) rest.append(piece, n);
    EXPECT_EQ(rest.size(), c.expected.size());
    EXPECT_TRUE(rest == c.expected);
  }
}

// The object's own seeks, writes and position agree with what was read ahead of them.
TEST_F(FilesCFile, ReadAheadKeepsTheObjectsOwnPosition) {
  WriteHostFile("Dir/data.bin", Pattern());
  CFile f(u"\\Dir\\data.bin", CFile::modeReadWrite);
  char buf[70000];
  ASSERT_EQ(f.Read(buf, 1024), 1024u);
  EXPECT_EQ(f.GetPosition(), 1024u);
  f.Write("AB", 2);  // lands where the reading stands, not at the end of what was read ahead
  EXPECT_EQ(f.GetPosition(), 1026u);
  EXPECT_EQ(f.Seek(-2, CFile::current), 1024u);
  ASSERT_EQ(f.Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), std::string("AB") + static_cast<char>(1026 % 251));
  EXPECT_EQ(f.Seek(100, CFile::begin), 100u);
  ASSERT_EQ(f.Read(buf, 1), 1u);
  EXPECT_EQ(buf[0], static_cast<char>(100));
  // A read larger than a piece goes straight on from there.
  ASSERT_EQ(f.Read(buf, sizeof buf), sizeof buf);
  EXPECT_EQ(buf[0], static_cast<char>(101));
  EXPECT_EQ(buf[sizeof buf - 1], static_cast<char>((101 + sizeof buf - 1) % 251));
  EXPECT_EQ(f.GetPosition(), 101u + sizeof buf);
  f.SetLength(80000);
  EXPECT_EQ(f.Read(buf, 1024), 0u);
  f.Close();
  std::string expected = Pattern().substr(0, 80000);
  expected[1024] = 'A';
  expected[1025] = 'B';
  EXPECT_TRUE(ReadHostFile("Dir/data.bin") == expected);
}

// A wrapped handle belongs to someone else, who may read it too: nothing is read ahead of them.
TEST_F(FilesCFile, AWrappedHandleIsNotReadAhead) {
  WriteHostFile("Dir/data.bin", Pattern());
  HANDLE h = CreateFileW(u"\\Dir\\data.bin", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  {
    CFile f(h);
    char buf[10];
    ASSERT_EQ(f.Read(buf, 10), 10u);
  }
  char c = 0;
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, &c, 1, &got, NULL));
  EXPECT_EQ(c, static_cast<char>(10));
  CloseHandle(h);
}

}  // namespace
