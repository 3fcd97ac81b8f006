// The program's log and INI reads against the plain loops doing the same file work with the C
// library on host paths, on a temporary device:
// - a line written in real-time mode ("LogMsgRT": each line reaches the file at once) against
//   formatting the same line and opening, appending and closing the file for it;
// - a line of the buffered log ("LogMsg" alone) against fprintf into a stdio stream;
// - the ten keys of the screen-place file read by ReadIniString against opening the file and
//   scanning it with fgets for each key.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchRatio.h"
#include "CLogWriter.h"
#include "TextParse.h"
#include "platform/device.h"

namespace {

namespace fs = std::filesystem;

struct Device {
  std::string base, root, logDir, appDir;  // host paths
};

bool g_made = false;

void WriteHost(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const char kIni[] =
    "[IconTakeOnOffDlg]\r\nLeft=120\r\nTop=30\r\n"
    "[VoiceBtnDlg]\r\nLeft=700\r\nTop=380\r\n"
    "[AroundCallDlg]\r\nLeft=10\r\nTop=420\r\n"
    "[TachoBtnDlg]\r\nLeft=600\r\nTop=10\r\n"
    "[DeferredPaymentDlg]\r\nLeft=600\r\nTop=60\r\n"
    "[CallInfoDlg]\r\nLeft=0\r\nTop=0\r\nWidth=800\r\nHeight=480\r\n";
const char* const kSections[5] = {"IconTakeOnOffDlg", "VoiceBtnDlg", "AroundCallDlg", "TachoBtnDlg",
                                  "DeferredPaymentDlg"};

const Device& TheDevice() {
  static const Device d = [] {
    Device d;
    char tmpl[] = "/tmp/velk-bench-log-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    d.base = tmpl;
    d.root = d.base + "/root";
    d.logDir = d.root + "/ResidentFlash/Log";
    d.appDir = d.root + "/ResidentFlash/Velkaris";
    fs::create_directories(d.logDir);
    fs::create_directories(d.appDir);
    WriteHost(d.appDir + "/UIConfig.ini", kIni);
    platform::test::SetDevice(d.root, d.base + "/rt");
    g_made = true;
    return d;
  }();
  return d;
}

// The log switched on, line by line or buffered; earlier logs removed.
void UseLog(bool realTime) {
  const Device& d = TheDevice();
  fs::remove_all(d.logDir);
  fs::create_directories(d.logDir);
  WriteHost(d.appDir + "/LogMsg", "");
  if (realTime)
    WriteHost(d.appDir + "/LogMsgRT", "");
  else
    fs::remove(d.appDir + "/LogMsgRT");
  CLogWriter::Instance()->LoadSwitches();
}

// The device's local time (UTC + 9) as minutes and seconds, as a plain loop would take it.
void MinuteSecond(int* minute, int* second) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t t = ts.tv_sec + 9 * 3600;
  struct tm tm;
  gmtime_r(&t, &tm);
  *minute = tm.tm_min;
  *second = tm.tm_sec;
}

#define LINE_FORMAT "<I> CCallData::ReqSendGps[%d] state[%u] x[%u] y[%u]\r\n"
#define LINE_ARGS(i) 1000 + (i) % 900, (i) % 16u, 127000000u + (i), 37000000u + (i)

void BM_LogRealTime_Ours(benchmark::State& state) {
  UseLog(true);
  unsigned i = 0;
  for (auto _ : state) {
    WriteLog(LINE_FORMAT, LINE_ARGS(i));
    i++;
  }
}

void BM_LogRealTime_OpenAppendClose(benchmark::State& state) {
  UseLog(true);
  const std::string path = TheDevice().logDir + "/plain.log";
  unsigned i = 0;
  for (auto _ : state) {
    int minute, second;
    MinuteSecond(&minute, &second);
    char line[1024];
    int n = std::snprintf(line, sizeof line, "%02d:%02d [C] " LINE_FORMAT, minute, second, LINE_ARGS(i));
    FILE* fp = std::fopen(path.c_str(), "ab");
    if (fp) {
      std::fwrite(line, 1, static_cast<size_t>(n), fp);
      std::fclose(fp);
    }
    i++;
  }
}

void BM_LogBuffered_Ours(benchmark::State& state) {
  UseLog(false);
  unsigned i = 0;
  for (auto _ : state) {
    WriteLog(LINE_FORMAT, LINE_ARGS(i));
    i++;
  }
  CLogWriter::Instance()->TimedFlush("");
}

void BM_LogBuffered_Stdio(benchmark::State& state) {
  UseLog(false);
  FILE* fp = std::fopen((TheDevice().logDir + "/plain.log").c_str(), "ab");
  unsigned i = 0;
  for (auto _ : state) {
    int minute, second;
    MinuteSecond(&minute, &second);
    std::fprintf(fp, "%02d:%02d [C] " LINE_FORMAT, minute, second, LINE_ARGS(i));
    i++;
  }
  std::fclose(fp);
}

void BM_ReadIniString_Ours(benchmark::State& state) {
  TheDevice();
  const char* file = "\\ResidentFlash\\Velkaris\\UIConfig.ini";
  for (auto _ : state) {
    long sum = 0;
    char value[1024];
    for (const char* section : kSections) {
      ReadIniString(section, "Left", "-1", value, sizeof value, file);
      sum += std::atoi(value);
      ReadIniString(section, "Top", "-1", value, sizeof value, file);
      sum += std::atoi(value);
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The same rule as ReadIniString (headers and keys by prefix, the value after the first '=').
int PlainIniRead(const char* path, const char* section, const char* key, char* out, size_t outSize) {
  char header[256];
  std::snprintf(header, sizeof header, "[%s]", section);
  size_t headerLen = std::strlen(header), keyLen = std::strlen(key);
  FILE* fp = std::fopen(path, "rb");
  int found = 0;
  if (fp) {
    char line[1024];
    int inSection = 0;
    while (!found && std::fgets(line, sizeof line, fp)) {
      line[std::strcspn(line, "\r\n")] = 0;
      if (line[0] == '[') {
        inSection = std::strncmp(line, header, headerLen) == 0;
        continue;
      }
      const char* eq = std::strchr(line, '=');
      if (!inSection || !eq || std::strncmp(line, key, keyLen) != 0) continue;
      std::snprintf(out, outSize, "%s", eq + 1);
      found = 1;
    }
    std::fclose(fp);
  }
  if (!found) std::snprintf(out, outSize, "-1");
  return found;
}

void BM_ReadIniString_PlainLoop(benchmark::State& state) {
  const std::string path = TheDevice().appDir + "/UIConfig.ini";
  for (auto _ : state) {
    long sum = 0;
    char value[1024];
    for (const char* section : kSections) {
      PlainIniRead(path.c_str(), section, "Left", value, sizeof value);
      sum += std::atoi(value);
      PlainIniRead(path.c_str(), section, "Top", value, sizeof value);
      sum += std::atoi(value);
    }
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_LogRealTime_Ours);
BENCHMARK(BM_LogRealTime_OpenAppendClose);
BENCHMARK(BM_LogBuffered_Ours);
BENCHMARK(BM_LogBuffered_Stdio);
BENCHMARK(BM_ReadIniString_Ours);
BENCHMARK(BM_ReadIniString_PlainLoop);

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv, 9);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("Log line, real-time", "BM_LogRealTime_Ours", "BM_LogRealTime_OpenAppendClose");
  reporter.PrintRatio("Log line, buffered", "BM_LogBuffered_Ours", "BM_LogBuffered_Stdio");
  reporter.PrintRatio("ReadIniString, ten keys", "BM_ReadIniString_Ours", "BM_ReadIniString_PlainLoop");
  std::error_code ec;
  if (g_made) fs::remove_all(TheDevice().base, ec);
  benchmark::Shutdown();
  return 0;
}
