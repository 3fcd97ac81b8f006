// The screen kit: the whole default image set loaded into the screen image cache (the loader
// thread and its helpers decoding every slot's pictures into surfaces) against reading the same
// files and decoding the JPEGs with libjpeg-turbo alone, on one thread; one full-screen paint (an 800 x 480 memory DC
// blitted in WM_PAINT) with the composition of the screen; and the resident memory the loaded
// cache holds, measured in a fresh process each time. Runs on a temporary device holding the
// generated image set.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "ReferenceJpeg.h"
#include "CUIData.h"
#include "ImageSet.h"
#include "platform/device.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace {

namespace fs = std::filesystem;

struct Device {
  std::string base, root, images;  // host paths
  std::vector<std::string> files;  // host paths of every picture of the set
};

const Device& TheDevice() {
  static const Device d = [] {
    Device d;
    char tmpl[] = "/tmp/velk-bench-uikit-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    d.base = tmpl;
    d.root = d.base + "/root";
    d.images = d.root + "/ResidentFlash/Velkaris/image";
    fs::create_directories(d.images);
    platform::test::SetDevice(d.root, d.base + "/rt");
    if (velk::imageset::WriteImageSet(d.images) <= 0) std::abort();
    for (const std::string& name : velk::imageset::FileNames()) d.files.push_back(d.images + "/" + name);
    return d;
  }();
  return d;
}

long ResidentKiB() {
  long size = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = -1;
  std::fclose(f);
  return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What one loaded cache keeps resident, each time in a process of its own: in this one, later
// loads would reuse memory the allocator kept from earlier ones and show too little.
long ResidentOfOneLoad(const Device& d) {
  std::error_code ec;
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();  // not the shell's
  const std::string command = "'" + self + "' --resident-of-one-load '" + d.root + "' '" + d.base + "/rt'";
  FILE* child = popen(command.c_str(), "r");
  if (!child) return -1;
  long kib = -1;
  if (std::fscanf(child, "%ld", &kib) != 1) kib = -1;
  return pclose(child) == 0 ? kib : -1;
}

void BM_UIData_ResidentMemory(benchmark::State& state) {
  const Device& d = TheDevice();
  for (auto _ : state) {
    const long kib = ResidentOfOneLoad(d);
    if (kib < 0) {
      state.SkipWithError("the measuring process failed");
      break;
    }
    state.counters["resident_KiB"] = static_cast<double>(kib);
  }
}
BENCHMARK(BM_UIData_ResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_UIData_LoadWholeSet(benchmark::State& state) {
  TheDevice();
  for (auto _ : state) {
    auto data = std::make_unique<CUIData>();
    data->WaitForLoader();
    benchmark::DoNotOptimize(data->GetPicture(0));
    // Loading is timed, not giving the cache back (the reference keeps nothing to give back).
    state.PauseTiming();
    data.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UIData_LoadWholeSet)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reads every file of the set whole and hands each JPEG's bytes to `decode`; the BMPs are only read.
template <class Decode>
void DecodeSet(const Device& d, Decode decode) {
  for (const std::string& path : d.files) {
    std::vector<unsigned char> bytes = velk::bench::ReadWholeFile(path);
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".jpg") != 0)
      benchmark::DoNotOptimize(bytes.data());
    else
      decode(bytes);
  }
}

// The same files decoded to BGRX by libjpeg-turbo, one buffer for all.
void BM_LibjpegTurbo_DecodeWholeSet(benchmark::State& state) {
  const Device& d = TheDevice();
  std::vector<unsigned char> pixels;
  for (auto _ : state) {
    DecodeSet(d, [&](const std::vector<unsigned char>& bytes) {
      velk::bench::DecodeJpegBgrx(bytes, pixels);
      benchmark::DoNotOptimize(pixels.data());
    });
  }
}
BENCHMARK(BM_LibjpegTurbo_DecodeWholeSet)->Unit(benchmark::kMillisecond);

// The same, each picture decoded into memory of its own that is kept until the whole set is
// decoded, as a cache keeps it (the fresh pages are the kernel's to clear); given back untimed.
void BM_LibjpegTurbo_DecodeWholeSetKept(benchmark::State& state) {
  const Device& d = TheDevice();
  std::vector<std::unique_ptr<unsigned char[]>> kept;
  for (auto _ : state) {
    DecodeSet(d, [&](const std::vector<unsigned char>& bytes) {
      velk::bench::DecodeJpegBgrxTo(bytes, [&](size_t n) {
        kept.emplace_back(new unsigned char[n]);  // not cleared: the decoder writes every byte
        return kept.back().get();
      });
    });
    state.PauseTiming();
    kept.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LibjpegTurbo_DecodeWholeSetKept)->UseRealTime()->Unit(benchmark::kMillisecond);

HDC g_hMemDC = NULL;

LRESULT CALLBACK PaintProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg != WM_PAINT) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hWnd, &ps);
  BitBlt(hdc, 0, 0, 800, 480, g_hMemDC, 0, 0, SRCCOPY);
  EndPaint(hWnd, &ps);
  return 0;
}

void BM_Screen_FullPaintAndCompose(benchmark::State& state) {
  TheDevice();
  HDC screen = GetDC(NULL);
  g_hMemDC = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 800, 480);
  HGDIOBJ old = SelectObject(g_hMemDC, bmp);
  // A screen's worth of flat panels, as the screens paint their pictures.
  for (int i = 0; i < 12; ++i) {
    HBRUSH brush = CreateSolidBrush(RGB(30 + i * 15, 80, 160 - i * 10));
    RECT r{(i % 4) * 200, (i / 4) * 160, (i % 4) * 200 + 200, (i / 4) * 160 + 160};
    FillRect(g_hMemDC, &r, brush);
    DeleteObject(brush);
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = PaintProc;
  wc.lpszClassName = u"BenchPaint";
  RegisterClassW(&wc);
  HWND wnd = CreateWindowExW(0, u"BenchPaint", u"BenchPaint", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
                             NULL, NULL);
  if (!wnd) {
    state.SkipWithError("no window");
  } else {
    for (auto _ : state) {
      InvalidateRect(wnd, NULL, FALSE);
      UpdateWindow(wnd);
      platform::ComposeScreen();
    }
    DestroyWindow(wnd);
  }
  SelectObject(g_hMemDC, old);
  DeleteObject(bmp);
  DeleteDC(g_hMemDC);
  ReleaseDC(NULL, screen);
}
BENCHMARK(BM_Screen_FullPaintAndCompose)->Unit(benchmark::kMicrosecond);

// The measuring process: loads the cache of the device it is given once and prints the growth.
int MeasureOneLoad(const char* root, const char* runtime) {
  platform::test::SetDevice(root, runtime);
  const long before = ResidentKiB();
  {
    CUIData data;
    data.WaitForLoader();
    const long after = ResidentKiB();
    if (before < 0 || after < 0) return 1;
    std::printf("%ld\n", after - before);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--resident-of-one-load") == 0) return MeasureOneLoad(argv[2], argv[3]);
  InitializeInterleaved(argc, argv, 5);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const unsigned cpus = std::thread::hardware_concurrency();
  const std::string threads = " (on " + std::to_string(cpus > 4 ? 4 : (cpus < 1 ? 1 : cpus)) + " threads)";
  reporter.PrintRatio("Loading the whole image set into the cache" + threads,
                      "BM_UIData_LoadWholeSet/real_time", "BM_LibjpegTurbo_DecodeWholeSet");
  reporter.PrintRatio("Loading the whole image set into the cache, against decodes kept as a cache keeps them",
                      "BM_UIData_LoadWholeSet/real_time", "BM_LibjpegTurbo_DecodeWholeSetKept/real_time");
  std::error_code ec;
  fs::remove_all(TheDevice().base, ec);
  benchmark::Shutdown();
  return 0;
}
