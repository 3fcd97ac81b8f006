// A call-data object on a fresh device whose clock stands still at 2026-12-19 10:00:00 local
// time (01:00:00 UTC, the device's zone is Korea), with the program's folder made and logging on,
// so that stamps in fixture files are literals relative to that instant.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "CCallData.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace velk::test {

// Local time of the manual clock, and stamps at known distances from it.
constexpr char kNow[] = "20261219100000";

class CallDataFixture : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    LogLineByLine();
    velk::test::UseManualClockAtUtc(2026, 12, 19, 1, 1000);
  }
  void TearDown() override {
    data_.reset();
    DeviceTest::TearDown();
  }

  // The object is made on first use, so a test can lay out files its constructor reads.
  CCallData& Data() {
    if (!data_) data_ = std::make_unique<CCallData>();
    return *data_;
  }
  void Restart() { data_.reset(); }

  std::string State(const std::string& name) const { return ReadHostFile("\\ResidentFlash\\Velkaris\\" + name); }
  bool HasState(const std::string& name) const { return HostExists("\\ResidentFlash\\Velkaris\\" + name); }
  void PutState(const std::string& name, const std::string& bytes) const {
    WriteHostFile("\\ResidentFlash\\Velkaris\\" + name, bytes);
  }

  // Every log file's text (the clock may move between hours during a test).
  std::string Log() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(HostPath("\\ResidentFlash\\Log"), ec))
      all += ReadHostFile("\\ResidentFlash\\Log\\" + e.path().filename().string());
    return all;
  }

  std::unique_ptr<CCallData> data_;
};

// Little-endian int32 as file bytes.
inline std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

// bytes placed at offset of a zero-filled image of n bytes.
inline void Put(std::string& image, size_t offset, const std::string& bytes) { image.replace(offset, bytes.size(), bytes); }

}  // namespace velk::test
