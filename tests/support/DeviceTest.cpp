/*
 * Gives each test a throwaway device under one temporary folder and puts the process back
 * afterwards. SetUp notes the device in the environment, creates the new root and runtime folders
 * and points the platform at them. The file helpers all go through HostPath, so tests can prepare
 * and inspect files without using the platform's own path mapping. TearDown restores the clock and
 * the earlier device before it deletes anything.
 */
#include "support/DeviceTest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/device.h"

namespace velk::test {

void DeviceTest::SetUp() {
  const char* bootRoot = std::getenv("VELK_ROOT");
  const char* bootRuntime = std::getenv("VELK_RUNTIME");
  // Copied into strings, with an unset variable stored as empty; TearDown switches back only when
  // a root was noted.
  bootRoot_ = bootRoot ? bootRoot : "";
  bootRuntime_ = bootRuntime ? bootRuntime : "";
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/velk-test-XXXXXX";
  std::string buf = base;
  // mkdtemp writes the unique name over the six X's in place, so it needs a writable buffer of its
  // own.
  ASSERT_NE(::mkdtemp(buf.data()), nullptr);
  root_ = buf + "/root";
  runtime_ = buf + "/rt";
  ::mkdir(root_.c_str(), 0700);
  ::mkdir(runtime_.c_str(), 0700);
  platform::test::SetDevice(root_, runtime_);
}

void DeviceTest::LogLineByLine() const {
  MakeHostDir("\\ResidentFlash\\Velkaris");
  MakeHostDir("\\ResidentFlash\\Log");
  WriteHostFile("\\ResidentFlash\\Velkaris\\LogMsg", "");
  WriteHostFile("\\ResidentFlash\\Velkaris\\LogMsgRT", "");
}

void UseManualClockAtUtc(int year, int month, int day, int hour, unsigned tick) {
  SYSTEMTIME utc = {};
  utc.wYear = static_cast<WORD>(year);
  utc.wMonth = static_cast<WORD>(month);
  utc.wDay = static_cast<WORD>(day);
  utc.wHour = static_cast<WORD>(hour);
  platform::test::UseManualClock(utc, tick);
}

void DeviceTest::TearDown() {
  // A process starts on the device's shared clock, which may jump by itself once manual.
  platform::test::UseRealClock();
  platform::test::SetClockAutoJump(true);
  // Back to the device the process started in, so that the next test of this process (and the
  // exit, whose static objects still log) never reach a removed folder.
  if (!bootRoot_.empty()) platform::test::SetDevice(bootRoot_, bootRuntime_);
  // Tested only after the clock and device are restored, so a kept folder does not change what the
  // next test starts from.
  if (std::getenv("VELK_KEEP_TEST_ROOT")) {
    std::fprintf(stderr, "device root kept: %s\n", root_.c_str());
    return;
  }
  std::error_code ec;
  // Deletes the parent, and with it the root, the runtime folder and whatever a test put beside
  // them. With an error code, a failed removal does not throw.
  std::filesystem::remove_all(std::filesystem::path(root_).parent_path(), ec);
}

std::string DeviceTest::HostPath(const std::string& devicePath) const {
  std::string p = devicePath;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || p[0] != '/') p = "/" + p;
  return root_ + p;
}

void DeviceTest::WriteHostFile(const std::string& devicePath, const std::string& bytes) const {
  std::filesystem::path p(HostPath(devicePath));
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string DeviceTest::ReadHostFile(const std::string& devicePath) const {
  std::ifstream in(HostPath(devicePath), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool DeviceTest::HostExists(const std::string& devicePath) const {
  // True for directories as well as files.
  struct stat st;
  return ::stat(HostPath(devicePath).c_str(), &st) == 0;
}

void DeviceTest::MakeHostDir(const std::string& devicePath) const {
  std::filesystem::create_directories(HostPath(devicePath));
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // As a signed char, a byte of 0x80 or more would give a negative index. 0x9c becomes digits[9]
    // and digits[12], "9c".
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (i) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace velk::test
