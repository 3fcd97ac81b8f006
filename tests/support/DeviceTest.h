// A fresh simulated device for each test: a temporary device root and runtime folder, removed
// afterwards (kept when VELK_KEEP_TEST_ROOT is set); the process returns to the device it started
// in and to its shared clock. Under ctest every test case runs in its own process
// (gtest_discover_tests); a whole binary also runs as one process, in any order, so a test sets up
// every process-wide state it reads.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace velk::test {

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of a device path such as "\\ResidentFlash\\Velkaris\\Call.ini", written literally
  // (components as given, '\\' to '/'), independent of the layer's own mapping.
  std::string HostPath(const std::string& devicePath) const;
  void WriteHostFile(const std::string& devicePath, const std::string& bytes) const;
  // The file's bytes; empty when it does not exist (check HostExists for that).
  std::string ReadHostFile(const std::string& devicePath) const;
  bool HostExists(const std::string& devicePath) const;
  void MakeHostDir(const std::string& devicePath) const;
  // The program's log switched on, each line written at once: the program and log folders and
  // the markers LogMsg and LogMsgRT. The log writer reads the markers on its first line (or on
  // CLogWriter::LoadSwitches).
  void LogLineByLine() const;

  std::string root_;     // host path of the device root
  std::string runtime_;  // host path of the runtime folder

 private:
  std::string bootRoot_, bootRuntime_;  // the device the process was in before SetUp
};

// The device clock in manual mode, stopped at the given UTC hour (local time is nine hours
// ahead), the tick counter at `tick`.
void UseManualClockAtUtc(int year, int month, int day, int hour, unsigned tick = 0);

// Bytes as a readable hex string ("41 42 0d 0a"), for comparisons whose failure must be legible.
std::string Hex(const std::string& bytes);

}  // namespace velk::test
