// Many threads log at once: every line arrives whole, none is lost or interleaved.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "CLogWriter.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace {

const int kThreads = 4;
const int kLinesEach = 300;

DWORD WINAPI LogLines(LPVOID pParam) {
  int nThread = static_cast<int>(reinterpret_cast<intptr_t>(pParam));
  for (int i = 0; i < kLinesEach; i++) WriteLog("%s t%d n%03d %s\r\n", "<I>", nThread, i, "동시기록");
  return 0;
}

class LogWriterThreadTest : public velk::test::DeviceTest {};

TEST_F(LogWriterThreadTest, ConcurrentLinesStayWhole) {
  MakeHostDir("\\ResidentFlash\\Log");
  WriteHostFile("\\ResidentFlash\\Velkaris\\LogMsg", "");
  SYSTEMTIME utc = {};
  utc.wYear = 2024;
  utc.wMonth = 3;
  utc.wDay = 5;
  utc.wHour = 3;  // 12:00 local
  platform::test::UseManualClock(utc);
  platform::test::SetClockAutoJump(false);
  CLogWriter::Instance()->LoadSwitches();

  HANDLE aThreads[kThreads];
  for (int t = 0; t < kThreads; t++) {
    aThreads[t] = CreateThread(NULL, 0, LogLines, reinterpret_cast<LPVOID>(static_cast<intptr_t>(t)), 0, NULL);
    ASSERT_NE(aThreads[t], nullptr);
  }
  // The main dialog's timer flushes while the others log.
  for (int i = 0; i < 20; i++) CLogWriter::Instance()->TimedFlush("CALL");
  EXPECT_EQ(WaitForMultipleObjects(kThreads, aThreads, TRUE, 60000), WAIT_OBJECT_0);
  for (HANDLE h : aThreads) CloseHandle(h);
  CLogWriter::Instance()->TimedFlush("CALL");

  std::istringstream in(ReadHostFile("\\ResidentFlash\\Log\\velkaris-2024030512.log"));
  std::set<std::string> seen;
  std::string line;
  while (std::getline(in, line)) {
    int t = -1, n = -1;
    char szTail[64] = "";
    ASSERT_EQ(std::sscanf(line.c_str(), "00:00 [C] <I> t%d n%d %63s", &t, &n, szTail), 3) << line;
    EXPECT_EQ(std::string(szTail), "\xB5\xBF\xBD\xC3\xB1\xE2\xB7\xCF") << line;
    EXPECT_EQ(line.back(), '\r');
    EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLinesEach));
}

}  // namespace
