// Downloads and whole updates against the simulated update server: each way a download can go
// ends with the file the resumed-download rules leave and the result the update reports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CAirUpdate.h"
#include "UpdateServer.h"
#include "platform/platform.h"

namespace velk::test {
namespace {

const char kZip[] = "velkaris_2.2.57.zip";
const char kSave[] = "\\ResidentFlash\\velkaris_2.2.57.zip";

class AirUpdateDownloadTest : public UpdateServerTest {
 protected:
  std::string ZipTarget() const { return std::string(kProgramFolder + 1) + kZip; }
  std::string ZipBytes() const { return Served(std::string(kProgramFolder) + kZip); }
  int Download(int* resumed) {
    return CAirUpdate::DownLoadWebFile(kHost, 80, ZipTarget().c_str(), kSave, resumed);
  }
  std::vector<std::string> Ranges() const {
    std::vector<std::string> out;
    for (const ServedRequest& r : Requests()) out.push_back(r.range);
    return out;
  }
};

TEST_F(AirUpdateDownloadTest, WholeFileAsksFromByteZero) {
  ASSERT_TRUE(StartServer({}));
  int resumed = -1;
  EXPECT_EQ(Download(&resumed), 0);
  EXPECT_EQ(resumed, 0);
  EXPECT_EQ(ReadHostFile(kSave), ZipBytes());
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].path, std::string(kProgramFolder) + kZip);
  EXPECT_EQ(Requests()[0].range, "bytes=0-");
}

TEST_F(AirUpdateDownloadTest, ACutDownloadResumesFromTheBytesKept) {
  ASSERT_TRUE(StartServer({"--fault", "zip:cut:1000"}));
  int resumed = -1;
  EXPECT_EQ(Download(&resumed), 1);
  EXPECT_EQ(ReadHostFile(kSave), ZipBytes().substr(0, 1000));
  EXPECT_EQ(Download(&resumed), 0);
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(ReadHostFile(kSave), ZipBytes());
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=0-", "bytes=1000-"}));
}

TEST_F(AirUpdateDownloadTest, AWholeAnswerToARangeRewritesTheFileFromItsStart) {
  ASSERT_TRUE(StartServer({"--fault", "zip:ignore-range"}));
  WriteHostFile(kSave, std::string(1000, 'X'));
  int resumed = -1;
  EXPECT_EQ(Download(&resumed), 0);
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(ReadHostFile(kSave), ZipBytes());
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=1000-"}));
}

TEST_F(AirUpdateDownloadTest, APartFromAnotherOffsetIsNotAppended) {
  ASSERT_TRUE(StartServer({"--fault", "zip:wrong-range:0"}));
  const std::string kept = ZipBytes().substr(0, 1000);
  WriteHostFile(kSave, kept);
  EXPECT_EQ(Download(nullptr), 1);
  EXPECT_EQ(ReadHostFile(kSave), kept);
  EXPECT_NE(Log().find("Content-Range[bytes 0-"), std::string::npos) << Log();
}

TEST_F(AirUpdateDownloadTest, RangeNotSatisfiableCountsAsComplete) {
  ASSERT_TRUE(StartServer({}));
  const std::string whole = ZipBytes();
  WriteHostFile(kSave, whole);
  int resumed = -1;
  EXPECT_EQ(Download(&resumed), 0);
  EXPECT_EQ(resumed, 0);
  EXPECT_EQ(ReadHostFile(kSave), whole);
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].status, 416);
  EXPECT_EQ(Requests()[0].range, "bytes=" + std::to_string(whole.size()) + "-");
}

TEST_F(AirUpdateDownloadTest, OtherAnswersFailAndLeaveNoFileBehind) {
  struct {
    const char* name;
    const char* fault;
    int result;
  } cases[] = {
      {"NotFound", "zip:status:404", 1},
      {"ServerError", "zip:status:500", 1},
      // No Content-Length: the header query fails with WinINet's "header not found".
      {"Chunked", "zip:chunked", 12150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StartServer({"--fault", c.fault}));
    EXPECT_EQ(Download(nullptr), c.result);
    EXPECT_FALSE(HostExists(kSave));
  }
  // Arguments missing: nothing is asked.
  EXPECT_EQ(CAirUpdate::DownLoadWebFile(kHost, 0, ZipTarget().c_str(), kSave, nullptr), 1);
  EXPECT_EQ(CAirUpdate::DownLoadWebFile("", 80, ZipTarget().c_str(), kSave, nullptr), 1);
  EXPECT_EQ(CAirUpdate::DownLoadWebFile(kHost, 80, ZipTarget().c_str(), "", nullptr), 1);
}

TEST_F(AirUpdateDownloadTest, AStalledBodyEndsAtTheReceiveTimeOutWithWhatArrived) {
  ASSERT_TRUE(StartServer({"--fault", "zip:stall:500"}));
  int result = -1;
  HANDLE thread = CreateThread(
      NULL, 0,
      [](LPVOID p) -> DWORD {
        *static_cast<int*>(p) = CAirUpdate::DownLoadWebFile(
            "update.velkaris.sim", 80, "velkup/mirat_grp/company/RZ4/cardunit/velkaris_2.2.57.zip",
            "\\ResidentFlash\\velkaris_2.2.57.zip", nullptr);
        return 0;
      },
      &result, 0, NULL);
  ASSERT_NE(thread, (HANDLE)NULL);
  // Device time moves only here; the stall lasts until 30 s of it have passed.
  DWORD moved = 0;
  for (int polls = 0; WaitForSingleObject(thread, 0) == WAIT_TIMEOUT && moved < 120000 && polls < 3000; ++polls) {
    usleep(5000);
    if (Requests().empty()) continue;  // the server records a request before answering it
    platform::test::AdvanceClock(1000);
    moved += 1000;
  }
  ASSERT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "still downloading after " << moved << " ms";
  CloseHandle(thread);
  EXPECT_EQ(result, 1);
  EXPECT_GE(moved, 29000u);
  EXPECT_LE(moved, 32000u);
  EXPECT_EQ(ReadHostFile(kSave), ZipBytes().substr(0, 500));
}

// ---- whole updates ----

struct UpdateCase {
  const char* name;
  std::vector<std::string> options;
  std::string ini;
  int result;
  int packageRequests;  // requests for the package
  bool unpacked;
};

TEST_F(AirUpdateDownloadTest, UpdateResults) {
  const UpdateCase cases[] = {
      {"Whole", {}, "", 0, 1, true},
      {"CutThenResumed", {"--fault", "zip:cut:20000"}, "", 0, 2, true},
      {"CutTwice", {"--fault", "zip:cut:1000", "--fault", "zip:cut:1000"}, "", 5, 2, false},
      {"CutThenAWrongPart", {"--fault", "zip:cut:1000", "--fault", "zip:wrong-range:0"}, "", 5, 2, false},
      {"NoVersionFile", {"--version", "2.2.58"}, "", 1, 0, false},
      {"VersionFileCutThenResumed", {"--fault", "ver:cut:10"}, "", 0, 1, true},
      {"Md5Missing", {"--fault", "md5:status:404", "--fault", "md5:status:404"}, "", 5, 0, false},
      {"WrongMd5", {"--md5", "wrong"}, "", 4, 1, false},
      {"UpperCaseMd5", {"--md5", "upper"}, "", 4, 1, false},
      {"CorruptPackage", {"--fault", "zip:corrupt"}, "", 4, 1, false},
      {"DiskFull", {}, "free_disk_bytes = 1024\n", 3, 0, false},
      {"OnlyTheCardHasRoom", {}, "free_disk_bytes.residentflash = 1024\n", 0, 1, true},
      {"NoSizeAnnounced", {"--update-kb", "0"}, "", 2, 0, false},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((runtime_ + "/velk-update.jsonl").c_str());
    std::system(("rm -rf '" + HostPath("\\ResidentFlash\\Update") + "' '" + HostPath("\\ResidentFlash\\Velkaris") +
                 "/update.dat'").c_str());
    ASSERT_TRUE(StartServer(c.options, c.ini));
    EXPECT_EQ(CAirUpdate::CheckUpdate(kHost), c.result);
    int packageRequests = 0;
    for (const ServedRequest& r : Requests()) packageRequests += r.path == std::string(kProgramFolder) + kZip;
    EXPECT_EQ(packageRequests, c.packageRequests);
    EXPECT_EQ(HostExists("\\ResidentFlash\\Update\\Updater.exe"), c.unpacked);
    EXPECT_EQ(CAirUpdate::CheckUpdaterFile(), c.unpacked ? 1 : 0);
    // Every download is gone, whatever the outcome: unpacked, or deleted with its failed step.
    for (const char* f : {"\\ResidentFlash\\velkaris_v2.2.57.ver", "\\ResidentFlash\\velkaris_2.2.57.md5",
                          "\\ResidentFlash\\velkaris_2.2.57.zip", "\\SDMMC\\velkaris_2.2.57.md5",
                          "\\SDMMC\\velkaris_2.2.57.zip"})
      EXPECT_FALSE(HostExists(f)) << f;
    // The period is written before anything is fetched.
    EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Velkaris\\update.dat"), "2024031");
  }
}

TEST_F(AirUpdateDownloadTest, AnUnpackedPackageHoldsTheServersFiles) {
  ASSERT_TRUE(StartServer({}));
  ASSERT_EQ(CAirUpdate::CheckUpdate(kHost), 0);
  const std::vector<std::string> expected = {
      std::string(kProgramFolder) + "velkaris_v2.2.57.ver", std::string(kProgramFolder) + "velkaris_2.2.57.md5",
      std::string(kProgramFolder) + kZip};
  std::vector<std::string> paths;
  for (const ServedRequest& r : Requests()) paths.push_back(r.path);
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Update\\image\\update_note.txt"), "Velkaris 2.2.57\r\n");
  EXPECT_EQ(ReadHostFile("\\ResidentFlash\\Update\\Updater.exe").compare(0, 9, "#!/bin/sh"), 0);
  EXPECT_NE(Log().find("에어 업데이트를 성공하였습니다."), std::string::npos);
}

TEST_F(AirUpdateDownloadTest, MapDataOnlyWhenTheServersIsNewer) {
  const char kDb[] = "\\Torvik\\SKNavi\\Map\\SDI\\SDI_MeshInfo.db";
  struct {
    const char* name;
    std::string local;  // SDI_MeshInfo.db's first bytes; empty: no file
    const char* offered;
    int result;
  } cases[] = {
      // 0x65920080 = 2024-01-01
      {"Older", std::string("SDI\0\x80\x00\x92\x65", 8), "20250301", 0},
      {"SameDay", std::string("SDI\0\x80\x00\x92\x65", 8), "20240101", 2},
      {"Newer", std::string("SDI\0\x80\x00\x92\x65", 8), "20231231", 2},
      {"NoLocalData", "", "20250301", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::system(("rm -rf '" + HostPath("\\ResidentFlash\\SDIUpdate") + "' '" + HostPath(kDb) + "'").c_str());
    if (!c.local.empty()) WriteHostFile(kDb, c.local);
    ASSERT_TRUE(StartServer({"--sdi-date", c.offered}));
    EXPECT_EQ(CAirUpdate::CheckSDIUpdate(kHost), c.result);
    EXPECT_EQ(HostExists("\\ResidentFlash\\SDIUpdate\\SDI_MeshInfo.db"), c.result == 0);
    // The unpacked data carries the server's date: 2025-03-01 = 1740787200 = 0x67C24E00.
    if (c.result == 0) {
      EXPECT_EQ(Hex(ReadHostFile("\\ResidentFlash\\SDIUpdate\\SDI_MeshInfo.db").substr(0, 8)),
                "53 44 49 00 00 4e c2 67");
    }
    EXPECT_FALSE(HostExists("\\ResidentFlash\\tpeg-sdi.ver"));
    EXPECT_FALSE(HostExists("\\ResidentFlash\\Velkaris\\update.dat")) << "the map data writes no period";
  }
}

}  // namespace
}  // namespace velk::test
