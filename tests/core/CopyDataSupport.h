// The main dialog receiving WM_COPYDATA from a simulated sibling's window, as the sibling program
// sends it; message boxes answer themselves at once.
#pragma once

#include <cstdlib>
#include <new>
#include <string>

#include "CDTGSession.h"
#include "CVoiceData.h"
#include "MainDialogSupport.h"

extern CDTGSession g_DTGSession;

namespace velk::test {

class CopyDataTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    ::setenv("VELK_MESSAGEBOX_ANSWER", "ok", 1);
    ::setenv("VELK_MESSAGEBOX_DELAY_MS", "0", 1);
    // Both keep the first phone number they get, for the life of the process.
    g_VoiceData.~CVoiceData();
    new (&g_VoiceData) CVoiceData();
    g_DTGSession.~CDTGSession();
    new (&g_DTGSession) CDTGSession();
  }

  void TearDown() override {
    MainDialogTest::TearDown();
    ::unsetenv("VELK_MESSAGEBOX_ANSWER");
    ::unsetenv("VELK_MESSAGEBOX_DELAY_MS");
  }

  // The program's own settings, read afresh.
  void UseSettings(const std::string& ini) {
    WriteHostFile("\\ResidentFlash\\Velkaris\\Settings.ini", ini);
    platform::test::SetDevice(root_, runtime_);
    if (ManualClock()) platform::test::UseManualClock(kStartUtcMs, kStartTick);
  }

  // A WM_COPYDATA of these bytes from the sibling's window to "Velkaris"; the sibling waits in
  // it while the dialog handles it on this thread.
  void Copy(const std::string& from, unsigned code, const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
      hex += kDigits[c >> 4];
      hex += kDigits[c & 15];
    }
    const std::string answer =
        siblings_.at(from)->Command(std::vector<std::string>{"copydata", "Velkaris", std::to_string(code),
                                                             hex.empty() ? "-" : hex});
    EXPECT_EQ(answer.substr(0, 2), "ok") << code << ": " << answer;
    Settle();
  }

  // The record lines of msg at the sibling from index `from` on.
  std::vector<std::string> NewLines(const std::string& role, UINT msg, size_t from) {
    std::vector<std::string> all = LinesOf(Record(role), msg);
    return from < all.size() ? std::vector<std::string>(all.begin() + static_cast<long>(from), all.end())
                             : std::vector<std::string>();
  }
};

}  // namespace velk::test
