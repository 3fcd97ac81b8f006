// ZIP extraction and creation, ours against Info-ZIP's unzip and zip, each as a whole process timed
// alike (bench_zip_run is ours: start-up, the work, exit), interleaved, medians, on a temporary
// device made for the run. Shapes: one folder of 2,000, 5,000 and 10,000 small files (the time
// must grow linearly with the count), a deep tree of 2,285 files in 373 folders, and a large
// archive of about 220 MB.
//   bench_zip [--reps N] [--only TEXT]   N runs of each side (default 7); cases whose name holds TEXT
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Program-like bytes: runs of repeated words and noise, deflating to about half.
std::string ProgramBytes(std::mt19937& rng, size_t n) {
  static const char* words[] = {"CVelkarisDlg", "OnTimer", "\x01\x00\x00\x00", "GetCallData", "\x8b\x45\xfc",
                                "SendMessage", "\xff\xff", "CString", "mov eax", "WriteLog"};
  std::string s;
  s.reserve(n + 16);
  while (s.size() < n) {
    if (rng() % 3 == 0) {
      uint64_t r = (static_cast<uint64_t>(rng()) << 32) | rng();
      s.append(reinterpret_cast<const char*>(&r), 8);
    } else {
      s += words[rng() % 10];
    }
  }
  s.resize(n);
  return s;
}

std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n + 4, '\0');
  for (size_t i = 0; i < n; i += 4) {
    uint32_t r = rng();
    std::memcpy(&s[i], &r, 4);
  }
  s.resize(n);
  return s;
}

// Runs a program to its end; its wall-clock time in seconds, or -1 when it failed.
double Run(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  auto t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

struct Shape {
  std::string name;  // also the folder's name below the device root
  int files = 0;
  long long bytes = 0;
};

struct Bench {
  std::string base, root, runner;
  std::vector<Shape> shapes;

  std::string Source(const Shape& s) const { return root + "/" + s.name; }
  std::string Archive(const Shape& s) const { return root + "/" + s.name + ".zip"; }
};

void Add(Shape* s, const std::string& path, const std::string& bytes) {
  WriteBytes(path, bytes);
  s->files++;
  s->bytes += static_cast<long long>(bytes.size());
}

void MakeShapes(Bench* b) {
  std::mt19937 rng(7);
  // Many small files in one folder, as an image or voice set arrives.
  for (int n : {2000, 5000, 10000}) {
    Shape s{"flat" + std::to_string(n)};
    fs::create_directories(b->Source(s));
    for (int i = 0; i < n; i++) {
      char name[64];
      std::snprintf(name, sizeof(name), "/Voice_%05d.wav", i);
      Add(&s, b->Source(s) + name, RandomBytes(rng, 64 + rng() % 192));
    }
    b->shapes.push_back(s);
  }
  // A deep tree: 3 folders of 4 of 5 of 5 (373 folders in all, two short), 2,285 files spread
  // over them.
  {
    Shape s{"deep"};
    std::vector<std::string> folders;
    std::function<void(const std::string&, int)> grow = [&](const std::string& at, int level) {
      static const int fan[] = {3, 4, 5, 5};
      if (level == 4) return;
      for (int i = 0; i < fan[level] && folders.size() < 373; i++) {
        std::string f = at + "/Dir" + std::to_string(level) + "_" + std::to_string(i);
        folders.push_back(f);
        grow(f, level + 1);
      }
    };
    grow("", 0);
    for (const std::string& f : folders) fs::create_directories(b->Source(s) + f);
    for (int i = 0; i < 2285; i++) {
      const std::string& f = folders[static_cast<size_t>(i) % folders.size()];
      std::string bytes = i % 3 ? ProgramBytes(rng, 200 + rng() % 3000) : RandomBytes(rng, 500 + rng() % 6000);
      Add(&s, b->Source(s) + f + "/file" + std::to_string(i) + (i % 3 ? ".txt" : ".jpg"), bytes);
    }
    b->shapes.push_back(s);
  }
  // The large archive: images and sounds (incompressible) and program files.
  {
    Shape s{"large"};
    fs::create_directories(b->Source(s) + "/image");
    fs::create_directories(b->Source(s) + "/bin");
    for (int i = 0; i < 200; i++) Add(&s, b->Source(s) + "/image/img" + std::to_string(i) + ".jpg", RandomBytes(rng, 1000000));
    for (int i = 0; i < 44; i++) Add(&s, b->Source(s) + "/bin/module" + std::to_string(i) + ".dll", ProgramBytes(rng, 1000000));
    b->shapes.push_back(s);
  }
  for (const Shape& s : b->shapes) {
    if (Run({"/usr/bin/zip", "-q", "-r", b->Archive(s), "."}, b->Source(s)) < 0) {
      std::fprintf(stderr, "zip could not make %s\n", b->Archive(s).c_str());
      std::exit(1);
    }
    std::printf("%-9s %6d files, %7.1f MB, archive %7.1f MB\n", s.name.c_str(), s.files, s.bytes / 1e6,
                static_cast<double>(fs::file_size(b->Archive(s))) / 1e6);
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Side {
  std::function<void()> prepare;  // untimed
  std::function<double()> run;
};

// Medians of both sides, run in turn (the order swapped every round), after one untimed warm-up
// each.
std::pair<double, double> Measure(const Side& ours, const Side& peer, int reps) {
  std::vector<double> o, p;
  for (int i = -1; i < reps; i++) {
    const Side* order[2] = {&ours, &peer};
    if (i % 2) std::swap(order[0], order[1]);
    for (const Side* s : order) {
      s->prepare();
      double t = s->run();
      if (t < 0) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
      }
      if (i >= 0) (s == &ours ? o : p).push_back(t);
    }
  }
  return {Median(o), Median(p)};
}

void Reset(const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 7;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  Bench b;
  char tmpl[] = "/tmp/velk-bench-zip-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  b.base = tmpl;
  b.root = b.base + "/root";
  b.runner = (fs::canonical("/proc/self/exe").parent_path() / "bench_zip_run").string();
  fs::create_directories(b.root + "/ResidentFlash");
  MakeShapes(&b);

  // Ours writes below the device root, the peers beside it, on the same file system.
  const std::string oursOut = b.root + "/ResidentFlash/Out", peerOut = b.base + "/out";
  std::map<std::string, std::pair<double, double>> results;
  for (const Shape& s : b.shapes) {
    std::string name = "extract " + s.name;
    if (name.find(only) == std::string::npos) continue;
    auto r = Measure({[&] { Reset(oursOut); },
                      [&] { return Run({b.runner, "x", b.root, "\\" + s.name + ".zip", "\\ResidentFlash\\Out"}, b.base); }},
                     {[&] { Reset(peerOut); },
                      [&] { return Run({"/usr/bin/unzip", "-q", "-o", b.Archive(s), "-d", peerOut}, b.base); }},
                     reps);
    results[name] = r;
    std::printf("%-14s ours %8.1f ms  unzip %8.1f ms  ours/unzip %.2f\n", name.c_str(), r.first * 1e3,
                r.second * 1e3, r.first / r.second);
    std::fflush(stdout);
  }
  for (const Shape& s : b.shapes) {
    std::string name = "zip " + s.name;
    if (name.find(only) == std::string::npos) continue;
    const std::string oursZip = b.root + "/ResidentFlash/out.zip", peerZip = b.base + "/out.zip";
    auto r = Measure({[&] { fs::remove(oursZip); },
                      [&] { return Run({b.runner, "z", b.root, "\\" + s.name, "\\ResidentFlash\\out.zip"}, b.base); }},
                     {[&] { fs::remove(peerZip); },  // zip would update an archive that exists
                      [&] { return Run({"/usr/bin/zip", "-q", "-r", peerZip, "."}, b.Source(s)); }},
                     reps);
    results[name] = r;
    std::printf("%-14s ours %8.1f ms  zip   %8.1f ms  ours/zip   %.2f\n", name.c_str(), r.first * 1e3,
                r.second * 1e3, r.first / r.second);
    std::fflush(stdout);
  }
  // Growth with the count: time ~ n^k between 2,000 and 10,000 files in one folder (k = 1 is linear).
  for (const char* what : {"extract", "zip"}) {
    auto lo = results.find(std::string(what) + " flat2000"), hi = results.find(std::string(what) + " flat10000");
    if (lo == results.end() || hi == results.end()) continue;
    std::printf("%s, 2,000 -> 10,000 files in one folder: ours grows as n^%.2f, the peer as n^%.2f\n", what,
                std::log(hi->second.first / lo->second.first) / std::log(5.0),
                std::log(hi->second.second / lo->second.second) / std::log(5.0));
  }
  fs::remove_all(b.base);
  return 0;
}
