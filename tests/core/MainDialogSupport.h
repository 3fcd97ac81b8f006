// The main dialog on a test device: the simulated siblings on their own threads, the manual
// clock, the dialog created modeless on the test thread, which pumps its messages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CVelkarisDlg.h"
#include "ClosedPort.h"
#include "FreshGlobals.h"
#include "platform/platform.h"
#include "siblings/FakeSibling.h"
#include "sim/SiblingTestSupport.h"
#include "support/DeviceTest.h"

namespace velk::test {

// 2026-03-02 00:00:00 UTC.
constexpr int64_t kStartUtcMs = 1772409600000LL;
constexpr DWORD kStartTick = 1000;

// A PCM WAV of 8 kHz, mono, 16 bits, lasting ms milliseconds.
inline std::string Wav(int ms) {
  const uint32_t data = static_cast<uint32_t>(ms) * 16;
  auto u32 = [](uint32_t v) {
    return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
  };
  auto u16 = [](uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; };
  return "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) +
         u16(16) + "data" + u32(data) + std::string(data, '\0');
}

class MainDialogTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    closedDispatchPort_ = BindClosedPort(&closedDispatchSocket_);
    ASSERT_NE(closedDispatchPort_, 0);
    WritePlatformIni();
    MakeHostDir("\\ResidentFlash\\Log");
    WriteHostFile("\\ResidentFlash\\Velkaris\\LogMsg", "");
    if (RealTimeLog()) WriteHostFile("\\ResidentFlash\\Velkaris\\LogMsgRT", "");
    if (ManualClock()) platform::test::UseManualClock(kStartUtcMs, kStartTick);
    FreshProgramGlobals();
  }

  virtual bool ManualClock() const { return true; }

  // Every line reaches the file at once (else only on the timed and the shutdown flush).
  virtual bool RealTimeLog() const { return true; }

  void TearDown() override {
    // The shutdown's pauses and the GPS reader's last sleep need the clock to move by itself.
    if (ManualClock()) platform::test::SetClockAutoJump(true);
    if (dlg_ && dlg_->GetSafeHwnd()) dlg_->DestroyWindow();
    dlg_.reset();
    for (auto& s : siblings_) s.second->Stop();
    siblings_.clear();
    if (closedDispatchSocket_ != INVALID_SOCKET) closesocket(closedDispatchSocket_);
    closedDispatchSocket_ = INVALID_SOCKET;
    DeviceTest::TearDown();
  }

  // The test device's platform.ini: the dispatch server's default port leads to a port of the
  // test's own that refuses, so a dialog the test gives no server of its own reaches nothing that
  // another test or a running terminal holds there; then the test's own lines.
  void WritePlatformIni(const std::string& lines = "") {
    WriteHostFile("\\platform.ini",
                  "endpoint.127.0.0.1.port.11030 = " + std::to_string(closedDispatchPort_) + "\n" + lines);
    platform::test::SetDevice(root_, runtime_);
  }

  velk::sim::FakeSibling& StartSibling(const std::string& role) {
    auto s = std::make_unique<velk::sim::FakeSibling>(role);
    EXPECT_TRUE(s->Start()) << role << ": " << s->Error();
    velk::sim::FakeSibling& ref = *s;
    siblings_[role] = std::move(s);
    return ref;
  }

  void StartSiblings() {
    for (const char* role : {"VelkModem", "VelkMeter", "VelkChecker", "Launcher"}) StartSibling(role);
  }

  // Creates the dialog (OnInitDialog runs inside), then lets the clock move only when told.
  void OpenDialog(std::unique_ptr<CVelkarisDlg> dlg = nullptr) {
    dlg_ = dlg ? std::move(dlg) : std::make_unique<CVelkarisDlg>();
    ASSERT_TRUE(dlg_->Create(IDD_VELKARIS_DIALOG, NULL));
    Settle();
    platform::test::SetClockAutoJump(false);
  }

  // Every other thread waits and the test thread's queue is empty.
  void Settle() {
    for (int i = 0; i < 20; i++) {
      platform::test::WaitForOtherThreadsBlocked(2000);
      MSG m;
      bool any = false;
      while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
        any = true;
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      if (!any) return;
    }
  }

  void Advance(DWORD ms) {
    platform::test::AdvanceClock(ms);
    Settle();
  }

  std::vector<std::string> Record(const std::string& role) {
    platform::test::WaitForOtherThreadsBlocked(2000);
    return ReadLines(siblings_.at(role)->RecordPath());
  }

  // The message's wParams at the sibling, in order of arrival.
  std::vector<long> WParamsOf(const std::string& role, UINT msg) {
    std::vector<long> out;
    for (const std::string& l : LinesOf(Record(role), msg)) out.push_back(std::stol(Field(l, "wparam")));
    return out;
  }

  // The whole log text of the device (every hour's file, in name order).
  std::string LogText() const {
    std::string all;
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(HostPath("\\ResidentFlash\\Log"), ec)) {
      std::ifstream in(e.path(), std::ios::binary);
      files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    for (const auto& f : files) all += f.second;
    return all;
  }

  static size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }

  std::unique_ptr<CVelkarisDlg> dlg_;
  std::map<std::string, std::unique_ptr<velk::sim::FakeSibling>> siblings_;
  SOCKET closedDispatchSocket_ = INVALID_SOCKET;
  uint16_t closedDispatchPort_ = 0;
};

}  // namespace velk::test
