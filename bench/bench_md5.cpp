// MD5 of an 8 MB buffer in 1,024-byte pieces (as the file digest feeds it), ours against
// OpenSSL's MD5 in the same run, in MB/s; and the digest of a 200 MB file on a temporary device,
// bench_md5_run digesting it as the update does (CMD5::DigestFile) against md5sum, each as a whole
// small process timed alike (wall clock from spawn to exit).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "CMD5.h"

#include <openssl/evp.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const size_t kBytes = 8 * 1024 * 1024;
const size_t kPiece = 1024;
const size_t kFileBytes = 200u * 1024 * 1024;
const char kFileDevicePath[] = "\\ResidentFlash\\Update\\package.bin";

const std::vector<unsigned char>& Data() {
  static std::vector<unsigned char> data = [] {
    std::vector<unsigned char> d(kBytes);
    std::mt19937 rng(1);
    for (auto& b : d) b = static_cast<unsigned char>(rng());
    return d;
  }();
  return data;
}

void BM_MD5_Ours(benchmark::State& state) {
  const unsigned char* p = Data().data();
  for (auto _ : state) {
    CMD5 md5;
    for (size_t off = 0; off < kBytes; off += kPiece) md5.Update(p + off, kPiece);
    CString digest = md5.Final();
    benchmark::DoNotOptimize(digest.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_MD5_OpenSsl(benchmark::State& state) {
  const unsigned char* p = Data().data();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  for (auto _ : state) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestInit_ex(ctx, EVP_md5(), NULL);
    for (size_t off = 0; off < kBytes; off += kPiece) EVP_DigestUpdate(ctx, p + off, kPiece);
    EVP_DigestFinal_ex(ctx, md, &len);
    benchmark::DoNotOptimize(md);
  }
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

BENCHMARK(BM_MD5_Ours);
BENCHMARK(BM_MD5_OpenSsl);

struct Device {
  std::string base, root, file;  // host paths; file: the 200 MB package
};

std::string g_runner;  // bench_md5_run, the digesting process
bool g_made = false;  // the device exists and is removed at the end

// Runs argv to its end with its output in `out` (or thrown away); false unless it exited with 0.
bool Run(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::string outPath = out ? fs::temp_directory_path() / ("velk-bench-md5-out-" + std::to_string(getpid())) : "/dev/null";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  bool ok = rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (out) {
    FILE* f = std::fopen(outPath.c_str(), "rb");
    char buf[256] = {};
    size_t n = f ? std::fread(buf, 1, sizeof(buf) - 1, f) : 0;
    if (f) std::fclose(f);
    *out = std::string(buf, n);
    fs::remove(outPath);
  }
  return ok;
}

const Device& TheDevice() {
  static const Device d = [] {
    Device d;
    char tmpl[] = "/tmp/velk-bench-md5-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    d.base = tmpl;
    d.root = d.base + "/root";
    d.file = d.root + "/ResidentFlash/Update/package.bin";
    fs::create_directories(d.root + "/ResidentFlash/Update");
    std::vector<unsigned char> chunk(1 << 20);
    std::mt19937 rng(2);
    FILE* f = std::fopen(d.file.c_str(), "wb");
    for (size_t done = 0; f && done < kFileBytes; done += chunk.size()) {
      for (auto& b : chunk) b = static_cast<unsigned char>(rng());
      std::fwrite(chunk.data(), 1, chunk.size(), f);
    }
    if (!f || std::fclose(f) != 0) std::abort();
    // Both must digest the same bytes to the same text, or the timing means nothing.
    std::string ours, theirs;
    if (!Run({g_runner, d.root, kFileDevicePath}, &ours) ||
        !Run({"md5sum", d.file}, &theirs) || ours.size() < 32 || theirs.compare(0, 32, ours, 0, 32) != 0) {
      std::fprintf(stderr, "the digests differ: ours [%s], md5sum [%s]\n", ours.c_str(), theirs.c_str());
      std::abort();
    }
    g_made = true;
    return d;
  }();
  return d;
}

void BM_MD5File_Ours(benchmark::State& state) {
  const Device& d = TheDevice();
  for (auto _ : state)
    if (!Run({g_runner, d.root, kFileDevicePath})) state.SkipWithError("digest failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_MD5File_Md5sum(benchmark::State& state) {
  const Device& d = TheDevice();
  for (auto _ : state)
    if (!Run({"md5sum", d.file})) state.SkipWithError("md5sum failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

BENCHMARK(BM_MD5File_Ours)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MD5File_Md5sum)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  g_runner = (fs::canonical("/proc/self/exe").parent_path() / "bench_md5_run").string();
  InitializeInterleaved(argc, argv, 9);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("MD5", "BM_MD5_Ours", "BM_MD5_OpenSsl");
  reporter.PrintRatio("MD5 of a 200 MB file", "BM_MD5File_Ours/iterations:1/real_time",
                      "BM_MD5File_Md5sum/iterations:1/real_time");
  std::error_code ec;
  if (g_made) fs::remove_all(TheDevice().base, ec);
  benchmark::Shutdown();
  return 0;
}
