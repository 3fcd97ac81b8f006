// ZIP extraction of a 20 MB update package, ours against Info-ZIP's unzip, and zipping a log
// folder, ours against zip -6, on a temporary device made for the run. The references run as
// processes, so wall-clock time is what counts (their start-up is part of their cost).
// Extraction of 2,000 to 10,000 small files into one folder shows what a name lookup costs as the
// folder grows: the time per file must stay flat.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "CZipper.h"
#include "ExtractZip.h"
#include "platform/device.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Device {
  std::string base, root;
  std::string package;  // host path of the update package
  std::map<int, std::string> flat;  // files per folder -> host path of an archive of that many
  long long packageBytes = 0, logBytes = 0;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Program-like bytes: runs of repeated words and noise, deflating to about half.
std::string ProgramBytes(std::mt19937& rng, size_t n) {
  static const char* words[] = {"CVelkarisDlg", "OnTimer", "\x00\x00\x00\x00", "GetCallData", "\x8b\x45\xfc",
                                "SendMessage", "\xff\xff", "CString", "mov eax", "WriteLog"};
  std::string s;
  s.reserve(n);
  while (s.size() < n) {
    if (rng() % 3 == 0) {
      for (int i = 0; i < 8; i++) s.push_back(static_cast<char>(rng()));
    } else {
      s += words[rng() % 10];
    }
  }
  s.resize(n);
  return s;
}

std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string LogText(std::mt19937& rng, size_t n) {
  std::string s;
  char line[160];
  int i = 0;
  while (s.size() < n) {
    std::snprintf(line, sizeof(line), "%02d:%02d [%c] <I> CCallData::ReqSendGps[%d] state[%u] x[%u] y[%u]\r\n",
                  (i / 60) % 60, i % 60, 'A' + static_cast<int>(rng() % 8), 1000 + static_cast<int>(rng() % 900),
                  static_cast<unsigned>(rng() % 16), 127000000u + static_cast<unsigned>(rng() % 100000),
                  37000000u + static_cast<unsigned>(rng() % 100000));
    s += line;
    i++;
  }
  s.resize(n);
  return s;
}

int Run(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const Device& TheDevice() {
  static Device d = [] {
    Device d;
    char tmpl[] = "/tmp/velk-bench-zip-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    d.base = tmpl;
    d.root = d.base + "/root";
    fs::create_directories(d.root + "/ResidentFlash/Update");
    platform::test::SetDevice(d.root, d.base + "/rt");

    // The package: program files, images (incompressible), texts, in a few folders, made by zip.
    std::mt19937 rng(7);
    std::string src = d.base + "/pkg";
    for (int i = 0; i < 24; i++) WriteFile(src + "/bin/module" + std::to_string(i) + ".dll", ProgramBytes(rng, 600000));
    for (int i = 0; i < 136; i++) WriteFile(src + "/image/img" + std::to_string(i) + ".jpg", RandomBytes(rng, 40000 + rng() % 80000));
    for (int i = 0; i < 80; i++) WriteFile(src + "/sound/call_" + std::to_string(i) + ".wav", RandomBytes(rng, 20000));
    for (int i = 0; i < 40; i++) WriteFile(src + "/help/page" + std::to_string(i) + ".txt", LogText(rng, 30000));
    WriteFile(src + "/Updater.exe", ProgramBytes(rng, 900000));
    d.package = d.root + "/ResidentFlash/package.zip";
    if (Run({"/usr/bin/zip", "-q", "-6", "-r", d.package, "."}, src) != 0) std::abort();
    d.packageBytes = static_cast<long long>(fs::file_size(d.package));

    // Many small files in one folder, as an image or voice set arrives.
    for (int n : {2000, 5000, 10000}) {
      std::string flatSrc = d.base + "/flat" + std::to_string(n);
      for (int i = 0; i < n; i++) {
        char name[64];
        std::snprintf(name, sizeof(name), "/Set/Voice_%05d.wav", i);
        WriteFile(flatSrc + name, RandomBytes(rng, 64 + rng() % 192));
      }
      d.flat[n] = d.root + "/flat" + std::to_string(n) + ".zip";
      if (Run({"/usr/bin/zip", "-q", "-r", d.flat[n], "Set"}, flatSrc) != 0) std::abort();
      fs::remove_all(flatSrc);
    }

    // The log folder: hourly logs and a SystemLog sub-folder.
    std::string logs = d.root + "/ResidentFlash/SendLog";
    for (int h = 0; h < 24; h++) {
      char name[64];
      std::snprintf(name, sizeof(name), "/velkaris-20240305%02d.log", h);
      WriteFile(logs + name, LogText(rng, 300000 + rng() % 200000));
    }
    for (int i = 0; i < 30; i++) WriteFile(logs + "/SystemLog/sys" + std::to_string(i) + ".log", LogText(rng, 50000));
    for (const auto& e : fs::recursive_directory_iterator(logs))
      if (e.is_regular_file()) d.logBytes += static_cast<long long>(e.file_size());
    std::printf("package %.1f MB, log folder %.1f MB\n", d.packageBytes / 1e6, d.logBytes / 1e6);
    static std::string s_base = d.base;
    std::atexit([] { fs::remove_all(s_base); });
    return d;
  }();
  return d;
}

void ClearTarget(const Device& d) {
  fs::remove_all(d.root + "/ResidentFlash/Update");
  fs::create_directories(d.root + "/ResidentFlash/Update");
}

void BM_Extract_Ours(benchmark::State& state) {
  const Device& d = TheDevice();
  for (auto _ : state) {
    state.PauseTiming();
    ClearTarget(d);
    state.ResumeTiming();
    if (!ExtractZip("\\ResidentFlash\\package.zip", "\\ResidentFlash\\Update")) state.SkipWithError("ExtractZip failed");
  }
  state.SetBytesProcessed(state.iterations() * d.packageBytes);
}

void BM_Extract_InfoZip(benchmark::State& state) {
  const Device& d = TheDevice();
  for (auto _ : state) {
    state.PauseTiming();
    ClearTarget(d);
    state.ResumeTiming();
    if (Run({"/usr/bin/unzip", "-q", "-o", d.package, "-d", d.root + "/ResidentFlash/Update"}, d.base) != 0)
      state.SkipWithError("unzip failed");
  }
  state.SetBytesProcessed(state.iterations() * d.packageBytes);
}

// Arguments: files in the folder.
void BM_ExtractFlat_Ours(benchmark::State& state) {
  const Device& d = TheDevice();
  int n = static_cast<int>(state.range(0));
  std::string zip = "\\flat" + std::to_string(n) + ".zip";
  for (auto _ : state) {
    state.PauseTiming();
    ClearTarget(d);
    state.ResumeTiming();
    if (!ExtractZip(zip.c_str(), "\\ResidentFlash\\Update")) state.SkipWithError("ExtractZip failed");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ExtractFlat_InfoZip(benchmark::State& state) {
  const Device& d = TheDevice();
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ClearTarget(d);
    state.ResumeTiming();
    if (Run({"/usr/bin/unzip", "-q", "-o", d.flat.at(n), "-d", d.root + "/ResidentFlash/Update"}, d.base) != 0)
      state.SkipWithError("unzip failed");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ZipLogs_Ours(benchmark::State& state) {
  const Device& d = TheDevice();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(d.root + "/ResidentFlash/logs.tco");
    state.ResumeTiming();
    if (!CZipper::ZipFolder(u"\\ResidentFlash\\SendLog", u"\\ResidentFlash\\logs.tco", 0))
      state.SkipWithError("ZipFolder failed");
  }
  state.SetBytesProcessed(state.iterations() * d.logBytes);
}

void BM_ZipLogs_InfoZip(benchmark::State& state) {
  const Device& d = TheDevice();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(d.base + "/logs.zip");  // zip would update an archive that exists
    state.ResumeTiming();
    if (Run({"/usr/bin/zip", "-q", "-6", "-r", d.base + "/logs.zip", "."}, d.root + "/ResidentFlash/SendLog") != 0)
      state.SkipWithError("zip failed");
  }
  state.SetBytesProcessed(state.iterations() * d.logBytes);
}

BENCHMARK(BM_Extract_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Extract_InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractFlat_Ours)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractFlat_InfoZip)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZipLogs_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZipLogs_InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("ZIP extraction", "BM_Extract_Ours/real_time", "BM_Extract_InfoZip/real_time");
  for (const char* n : {"2000", "5000", "10000"})
    reporter.PrintRatio(std::string("ZIP extraction, ") + n + " files in one folder",
                        std::string("BM_ExtractFlat_Ours/") + n + "/real_time",
                        std::string("BM_ExtractFlat_InfoZip/") + n + "/real_time");
  reporter.PrintRatio("Folder zipping", "BM_ZipLogs_Ours/real_time", "BM_ZipLogs_InfoZip/real_time");
  benchmark::Shutdown();
  return 0;
}
