// The log writer as its callers and a reader of the log folder see it: hour files, CP949 bytes,
// the marker switches, the flush triggers, cut texts, debug output and the exit phase.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CLogWriter.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace {

using velk::test::Hex;

const char kLogMsg[] = "\\ResidentFlash\\Velkaris\\LogMsg";
const char kLogMsgRT[] = "\\ResidentFlash\\Velkaris\\LogMsgRT";
const char kHour10[] = "\\ResidentFlash\\Log\\velkaris-2024030510.log";
const char kHour11[] = "\\ResidentFlash\\Log\\velkaris-2024030511.log";

// 2024-03-05 at the given local (UTC+9) time.
void StartClockAtLocal(int hour, int minute, int second) {
  SYSTEMTIME utc = {};
  utc.wYear = 2024;
  utc.wMonth = 3;
  utc.wDay = 5;
  utc.wHour = static_cast<WORD>(hour - 9);
  utc.wMinute = static_cast<WORD>(minute);
  utc.wSecond = static_cast<WORD>(second);
  platform::test::UseManualClock(utc);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

class LogWriterTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    g_bRetailMsg = 0;
    MakeHostDir("\\ResidentFlash\\Log");
    MakeHostDir("\\ResidentFlash\\Velkaris");
    StartClockAtLocal(10, 59, 59);
  }
  void TearDown() override {
    g_bRetailMsg = 0;
    platform::test::CaptureDebugOutput(false);
    DeviceTest::TearDown();
  }
  void SwitchOn(bool realTime) {
    WriteHostFile(kLogMsg, "");
    if (realTime) WriteHostFile(kLogMsgRT, "");
    CLogWriter::Instance()->LoadSwitches();
  }
};

TEST_F(LogWriterTest, LinesOfAnHourGoToItsFileWhenTheNextHourBegins) {
  SwitchOn(false);
  // A Korean literal is CP949 in the program; a '%' in an argument is written as it stands.
  WriteLog("%s %s %s\r\n", "<I>", "택시", "100%d");
  WriteLog("%s\r\n", "second");
  EXPECT_FALSE(HostExists(kHour10)) << "buffered until a trigger";

  platform::test::AdvanceClock(1000);  // 11:00:00
  WriteLog("%s %s[%d] %s\r\n", "<E>", "CTest::Run", 42, "오류");
  EXPECT_EQ(Hex(ReadHostFile(kHour10)),
            Hex("59:59 [C] <I> \xC5\xC3\xBD\xC3 100%d\r\n"
                "59:59 [C] second\r\n"));
  EXPECT_FALSE(HostExists(kHour11));

  CLogWriter::Instance()->TimedFlush("CALL");
  EXPECT_EQ(Hex(ReadHostFile(kHour11)), Hex("00:00 [C] <E> CTest::Run[42] \xBF\xC0\xB7\xF9\r\n"));
  EXPECT_EQ(Hex(ReadHostFile(kHour10)),
            Hex("59:59 [C] <I> \xC5\xC3\xBD\xC3 100%d\r\n"
                "59:59 [C] second\r\n"));
}

TEST_F(LogWriterTest, RealTimeWritesEveryLineAndAppends) {
  WriteHostFile(kHour10, "old\r\n");
  SwitchOn(true);
  WriteLog("%s\r\n", "one");
  EXPECT_EQ(ReadHostFile(kHour10), "old\r\n59:59 [C] one\r\n");
  WriteLog("%s\r\n", "two");
  EXPECT_EQ(ReadHostFile(kHour10), "old\r\n59:59 [C] one\r\n59:59 [C] two\r\n");
}

TEST_F(LogWriterTest, MarkersDecideWhatIsKept) {
  struct Case {
    const char* name;
    bool logMsg;
    bool logMsgRT;
    bool on;
    bool realTime;
  } cases[] = {
      {"none", false, false, false, false},
      {"real-time marker alone", false, true, false, false},
      {"LogMsg", true, false, true, false},
      {"both", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTest::TearDown();
    DeviceTest::SetUp();
    MakeHostDir("\\ResidentFlash\\Log");
    MakeHostDir("\\ResidentFlash\\Velkaris");
    StartClockAtLocal(10, 59, 59);
    if (c.logMsg) WriteHostFile(kLogMsg, "");
    if (c.logMsgRT) WriteHostFile(kLogMsgRT, "");
    WriteLog("%s\r\n", "x");
    EXPECT_EQ(CLogWriter::Instance()->IsLogOn(), c.on ? 1 : 0);
    EXPECT_EQ(CLogWriter::Instance()->IsRealTime(), c.realTime ? 1 : 0);
    CLogWriter::Instance()->TimedFlush("CALL");
    EXPECT_EQ(ReadHostFile(kHour10), c.on ? "59:59 [C] x\r\n" : "");
  }
}

TEST_F(LogWriterTest, SwitchedOffKeepsPendingTextUntilOnAgain) {
  SwitchOn(false);
  WriteLog("%s\r\n", "kept");
  std::remove(HostPath(kLogMsg).c_str());
  CLogWriter::Instance()->LoadSwitches();
  WriteLog("%s\r\n", "dropped");
  CLogWriter::Instance()->TimedFlush("CALL");
  EXPECT_FALSE(HostExists(kHour10)) << "no flush while logging is off";

  SwitchOn(false);
  CLogWriter::Instance()->TimedFlush("CALL");
  EXPECT_EQ(ReadHostFile(kHour10), "59:59 [C] kept\r\n");
}

TEST_F(LogWriterTest, MissingFolderDropsThePendingTextOnly) {
  std::filesystem::remove(HostPath("\\ResidentFlash\\Log"));
  SwitchOn(false);
  WriteLog("%s\r\n", "lost");
  CLogWriter::Instance()->TimedFlush("CALL");
  MakeHostDir("\\ResidentFlash\\Log");
  WriteLog("%s\r\n", "later");
  CLogWriter::Instance()->TimedFlush("CALL");
  EXPECT_EQ(ReadHostFile(kHour10), "59:59 [C] later\r\n");
}

TEST_F(LogWriterTest, ALineThatWouldOverflowFlushesFirst) {
  SwitchOn(false);
  // 512 lines of 1,023 bytes and one of 511 fill the buffer to 524,287 bytes, its limit.
  const std::string text = Repeat("a", 1023 - 10 - 2);
  const std::string line = "59:59 [C] " + text + "\r\n";
  const std::string last = "59:59 [C] " + Repeat("z", 499) + "\r\n";
  ASSERT_EQ(line.size(), 1023u);
  ASSERT_EQ(last.size(), 511u);
  for (int i = 0; i < 512; i++) WriteLog("%s\r\n", text.c_str());
  WriteLog("%s\r\n", Repeat("z", 499).c_str());
  EXPECT_FALSE(HostExists(kHour10)) << "524,287 bytes still fit";

  WriteLog("%s\r\n", "next");
  EXPECT_EQ(ReadHostFile(kHour10), Repeat(line, 512) + last);
  CLogWriter::Instance()->TimedFlush("CALL");
  EXPECT_EQ(ReadHostFile(kHour10), Repeat(line, 512) + last + "59:59 [C] next\r\n");
}

TEST_F(LogWriterTest, LongTextsAreCutAtAWholeCharacter) {
  SwitchOn(true);
  const std::string ga = "\xB0\xA1";  // 가
  struct Case {
    const char* name;
    std::string text;
    const char* format;
    std::string expected;
  } cases[] = {
      // 1,013 bytes of room behind the prefix, two of them for the kept line end.
      {"3,000 bytes of Hangul", Repeat("가", 1500), "%s\r\n", "59:59 [C] " + Repeat(ga, 505) + "\r\n"},
      {"odd start", "a" + Repeat("가", 1500), "%s\r\n", "59:59 [C] a" + Repeat(ga, 505) + "\r\n"},
      {"no line end", Repeat("가", 1500), "%s", "59:59 [C] " + Repeat(ga, 506)},
      {"fits exactly", Repeat("b", 1011), "%s\r\n", "59:59 [C] " + Repeat("b", 1011) + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(HostPath(kHour10).c_str());
    WriteLog(c.format, c.text.c_str());
    std::string got = ReadHostFile(kHour10);
    EXPECT_LE(got.size(), 1023u);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(LogWriterTest, RetailLinesReachTheDebugOutputWidenedByteByByte) {
  platform::test::CaptureDebugOutput(true);
  g_bRetailMsg = 1;
  WriteLog("%s\r\n", "택");  // no LogMsg: the file stays empty, the debug output does not
  std::vector<std::u16string> chunks = platform::test::TakeDebugOutput();
  ASSERT_EQ(chunks.size(), 1u);
  const char16_t expected[] = {u'5', u'9', u':', u'5', u'9', u' ', u'[', u'C', u']', u' ',
                               0xFFC5, 0xFFC3, u'\r', u'\n'};
  EXPECT_EQ(chunks[0], std::u16string(expected, 14));
  EXPECT_FALSE(HostExists(kHour10));

  g_bRetailMsg = 0;
  WriteLog("%s\r\n", "quiet");
  EXPECT_TRUE(platform::test::TakeDebugOutput().empty());
}

// The main dialog's last lines reach the file by FlushOnShutdown; what is logged afterwards, from
// exit handlers and static destructors, is handled without a fault (and lost unless real-time).
// Each child is a fresh process of its test (threadsafe style) that registers its exit handler
// before the writer exists, so the handler runs after anything the writer set up for exit.
void LogLate() { WriteLog("%s\r\n", "late"); }

class LogWriterExitTest : public LogWriterTest {
 protected:
  void SetUp() override {
    LogWriterTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child inherits these and logs into its parent's device; a child sees its parent's pid.
    const char* pszOwner = std::getenv("VELK_EXIT_TEST_PID");
    if (pszOwner == nullptr || std::atoi(pszOwner) == static_cast<int>(::getpid())) {
      ::setenv("VELK_EXIT_TEST_PID", std::to_string(::getpid()).c_str(), 1);
      ::setenv("VELK_EXIT_TEST_ROOT", root_.c_str(), 1);
      ::setenv("VELK_EXIT_TEST_RUNTIME", runtime_.c_str(), 1);
    }
    WriteHostFile(kLogMsg, "");  // the writer must not exist before the child's statement
  }
  void EnterParentDevice() {
    std::filesystem::remove_all(std::filesystem::path(root_).parent_path());
    platform::test::SetDevice(std::getenv("VELK_EXIT_TEST_ROOT"), std::getenv("VELK_EXIT_TEST_RUNTIME"));
    StartClockAtLocal(10, 59, 59);
    std::atexit(LogLate);
  }
};

TEST_F(LogWriterExitTest, ShutdownFlushWritesTheLastLines) {
  EXPECT_EXIT(
      {
        EnterParentDevice();
        WriteLog("%s ####################### Velkaris End #######################\r\n", "<I>");
        CLogWriter::Instance()->FlushOnShutdown();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadHostFile(kHour10), "59:59 [C] <I> ####################### Velkaris End #######################\r\n");
}

TEST_F(LogWriterExitTest, LinesFromExitHandlersAreStillWritten) {
  WriteHostFile(kLogMsgRT, "");
  EXPECT_EXIT(
      {
        EnterParentDevice();
        g_bRetailMsg = 1;
        WriteLog("%s\r\n", "end");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadHostFile(kHour10), "59:59 [C] end\r\n59:59 [C] late\r\n");
}

}  // namespace
