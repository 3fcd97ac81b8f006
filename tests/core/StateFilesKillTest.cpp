// State files rewritten while their writer is killed at random moments: after every kill each
// file holds its old or its new contents, never nothing, an empty or a cut file.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::Hex;

std::string Zeros(size_t n) { return std::string(n, '\0'); }

// The 3,616-byte list with one item "A" or two items "A" and "B"; the date is the child's.
bool IsWaitAreaImage(const std::string& f) {
  if (f.size() != 3616) return false;
  const std::string count = f.substr(8, 8);
  const bool one = count == Zeros(4) + std::string("\x01\0\0\0", 4);
  const bool two = count == Zeros(4) + std::string("\x02\0\0\0", 4);
  if (!one && !two) return false;
  const std::string itemA = "A" + Zeros(35);
  const std::string itemB = two ? "B" + Zeros(35) : Zeros(36);
  return f.compare(16, 36, itemA) == 0 && f.compare(52, 36, itemB) == 0 && f.compare(88, 3616 - 88, Zeros(3616 - 88)) == 0;
}

using namespace std::string_literals;

struct KillCase {
  const char* kind;
  const char* file;
  std::vector<std::string> contents;  // the two writes (empty: checked by `check`)
  const char* file2 = nullptr;        // a second file the same writer rewrites
  std::vector<std::string> contents2 = {};
};

bool IsOneOf(const std::string& f, const std::vector<std::string>& contents) {
  for (const std::string& c : contents)
    if (f == c) return true;
  return false;
}

class StateFilesKillTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    MakeHostDir("\\ResidentFlash\\Velkaris");
    MakeHostDir("\\ResidentFlash\\Programs");
    MakeHostDir("\\SDMMC\\SKNavi\\User");
  }

  // Kills the rewriting child `kills` times, each after a random real delay of up to 3 ms from
  // the moment it is rewriting, and checks the files after every kill.
  void KillLoop(const KillCase& c, int kills, bool (*check)(const std::string&) = nullptr) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    for (int k = 0; k < kills; ++k) {
      SCOPED_TRACE(std::string(c.kind) + " after kill " + std::to_string(k));
      velk::test::ChildProcess child({VELK_STATE_REWRITER, c.kind});
      ASSERT_TRUE(child.Started());
      ASSERT_TRUE(child.WaitForLine("ready", 10000)) << "never got going";
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
      child.Kill();
      ASSERT_TRUE(HostExists(c.file));
      const std::string f = ReadHostFile(c.file);
      ASSERT_TRUE(check ? check(f) : IsOneOf(f, c.contents)) << Hex(f.substr(0, 64));
      if (c.file2) {
        ASSERT_TRUE(HostExists(c.file2));
        const std::string f2 = ReadHostFile(c.file2);
        ASSERT_TRUE(IsOneOf(f2, c.contents2)) << Hex(f2);
      }
    }
  }
};

// 50 kills a file (250 in all) keep the whole binary within seconds.
constexpr int kKills = 50;

TEST_F(StateFilesKillTest, DeviceConfigurationFiles) {
  const KillCase cases[] = {
      {"config", "\\ResidentFlash\\Velkaris\\DeviceConfig.ini",
       {"[DeviceConfig]\nMeterDevice\tJ\nLightDevice\t\x00\nTacho\t\x01\nReTryLight\t\x00\n"s,
        "[DeviceConfig]\nMeterDevice\tK\nLightDevice\t\x00\nTacho\t\x01\nReTryLight\t\x00\n"s}},
      {"pay", "\\ResidentFlash\\Velkaris\\Q4RCard.ini",
       {"[Q4R Card]\r\nPayPath=\\A.exe\r\n", "[Q4R Card]\r\nPayPath=\\Residentflash\\Programs\\ceModem.exe\r\n"}},
      // Eight bytes with the channel at byte 2.
      {"launcher", "\\ResidentFlash\\Programs\\launcher.ini",
       {"\0\0\x01\0\0\0\0\0"s, "\0\0\x02\0\0\0\0\0"s}},
  };
  for (const KillCase& c : cases) KillLoop(c, kKills);
}

TEST_F(StateFilesKillTest, WaitingAreaList) {
  KillLoop({"waitarea", "\\ResidentFlash\\Velkaris\\WaitAreaList.dat", {}}, kKills, IsWaitAreaImage);
}

TEST_F(StateFilesKillTest, PhoneFiles) {
  KillLoop({"phone", "\\ResidentFlash\\Velkaris\\velkaris.cfg",
            {"szPhoneNum\t01011111111\n", "szPhoneNum\t01022222222\n"}, "\\SDMMC\\SKNavi\\User\\TmapNaviID.cfg",
            {"T01011111111", "T01022222222"}},
           kKills);
}

}  // namespace
