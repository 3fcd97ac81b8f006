#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/handles.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::DeviceTest;

class FilesThreads : public DeviceTest {};

// Loggers of every thread append through mixed-case paths (the lookup cache) while others open
// and close the same file with sharing: every line arrives whole.
TEST_F(FilesThreads, ConcurrentAppendsAndOpens) {
  MakeHostDir("ResidentFlash/Log");
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        FILE* fp = platform::DeviceFopen(t % 2 ? "\\residentflash\\LOG\\v.log" : "\\ResidentFlash\\Log\\v.log", "ab");
        ASSERT_NE(fp, nullptr);
        std::fprintf(fp, "%d:%03d\n", t, i);
        std::fclose(fp);
        HANDLE h = CreateFileW(u"\\RESIDENTFLASH\\log\\V.LOG", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::string all = ReadHostFile("ResidentFlash/Log/v.log");
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kLines * 6));
  for (int t = 0; t < kThreads; ++t) {
    char line[16];
    std::snprintf(line, sizeof line, "%d:%03d\n", t, kLines - 1);
    EXPECT_NE(all.find(line), std::string::npos) << line;
  }
}

// Threads create, find in another case, rename and delete names of one folder at once: the
// shared name cache never loses a name nor lets a second spelling of one be made.
TEST_F(FilesThreads, OneFolderChangedByManyThreads) {
  MakeHostDir("Set");
  constexpr int kThreads = 4, kFiles = 150;
  auto path = [](const char* fmt, int t, int i) {
    char narrow[64];
    std::snprintf(narrow, sizeof narrow, fmt, t, i);
    std::u16string p;
    for (const char* c = narrow; *c; ++c) p.push_back(static_cast<char16_t>(*c));
    return p;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &path] {
      for (int i = 0; i < kFiles; ++i) {
        HANDLE h = CreateFileW(path("\\Set\\File_%d_%03d.dat", t, i).c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << t << " " << i;
        CloseHandle(h);
        // Another thread's file, in upper case, may or may not be there yet; ours must be.
        EXPECT_NE(GetFileAttributesW(path("\\SET\\FILE_%d_%03d.DAT", t, i).c_str()), INVALID_FILE_ATTRIBUTES);
        GetFileAttributesW(path("\\SET\\FILE_%d_%03d.DAT", (t + 1) % kThreads, i).c_str());
        if (i % 3 == 0) {
          ASSERT_TRUE(MoveFileW(path("\\set\\file_%d_%03d.dat", t, i).c_str(),
                                path("\\Set\\Moved_%d_%03d.dat", t, i).c_str()));
        } else if (i % 3 == 1) {
          ASSERT_TRUE(DeleteFileW(path("\\SET\\File_%d_%03d.DAT", t, i).c_str()));
        }
        // A create in another case finds the name that is there.
        h = CreateFileW(path("\\set\\MOVED_%d_%03d.DAT", t, i).c_str(), GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, 0, NULL);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(HostPath("Set"))) names.insert(e.path().filename());
  // Per thread: every file made as Moved_ (moved, or made by the OPEN_ALWAYS), a third kept as File_.
  EXPECT_EQ(names.size(), static_cast<size_t>(kThreads * (kFiles + kFiles / 3)));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kFiles; ++i) {
      char moved[32], made[32], kept[32];
      std::snprintf(moved, sizeof moved, "Moved_%d_%03d.dat", t, i);
      std::snprintf(made, sizeof made, "MOVED_%d_%03d.DAT", t, i);
      std::snprintf(kept, sizeof kept, "File_%d_%03d.dat", t, i);
      EXPECT_EQ(names.count(i % 3 == 0 ? moved : made), 1u) << moved;
      EXPECT_EQ(names.count(kept), i % 3 == 2 ? 1u : 0u) << kept;
    }
  }
}

}  // namespace
