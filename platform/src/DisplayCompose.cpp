// Composition of the process's windows onto the screen, PNG output, screenshot requests between
// the device's processes, and the backend's thread.
#include <unistd.h>

#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "Display.h"
#include "platform/device.h"

namespace platform::display {

namespace {

void Warn(const std::string& what) { std::fprintf(stderr, "velk display: %s\n", what.c_str()); }

struct ComposeState {
  std::mutex mutex;
  uint64_t paints = ~0ull;
  uint64_t windows = ~0ull;
};

ComposeState& TheComposeState() {
  static ComposeState* const s = [] {
    auto* made = new ComposeState;
    // Another device's window directory counts its generations from its own start: the last
    // composed generation of the old one would make every state of the new one look out of date.
    OnDeviceReset([made] {
      std::lock_guard<std::mutex> lock(made->mutex);
      made->paints = ~0ull;
      made->windows = ~0ull;
    });
    return made;
  }();
  return *s;
}

void Be32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  Be32(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  Be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string RequestPath(uint32_t pid, const char* ext) {
  return platform::RuntimeDir() + "/screenshot-" + std::to_string(pid) + "." + ext;
}

// False with the reason in *why (when given).
bool WriteWhole(const std::string& path, const std::string& bytes, std::string* why = nullptr) {
  const std::string tmp = path + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    if (why) *why = "cannot write " + path + ": " + std::strerror(errno);
    if (f) std::remove(tmp.c_str());
  }
  return ok;
}

bool ReadWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

void Compose(bool force) {
  ComposeState& st = TheComposeState();
  // The window list is read before the compose lock: it takes the window layer's locks.
  uint64_t paints, windows;
  std::vector<TopLevelWindow> list;
  std::unique_lock<std::mutex> lock(st.mutex, std::defer_lock);
  for (;;) {
    paints = PaintGeneration();
    windows = platform::WindowStateGeneration();
    list = platform::TopLevelWindows(true);
    lock.lock();
    bool first = st.paints == ~0ull;
    if (first || (paints >= st.paints && windows >= st.windows)) break;
    lock.unlock();  // a later state was composed meanwhile: this one is out of date
  }
  if (!force && paints == st.paints && windows == st.windows) return;
  st.paints = paints;
  st.windows = windows;
  const gdi::SurfacePtr screen = gdi::Screen();
  const RECT whole{0, 0, screen->Width(), screen->Height()};
  for (auto it = list.rbegin(); it != list.rend(); ++it) {  // bottom first
    if (!it->visible) continue;
    const gdi::SurfacePtr s = SurfaceOf(it->hwnd);
    if (!s) continue;
    const RECT src{0, 0, s->Width(), s->Height()};
    const RECT dst{it->rect.left, it->rect.top, it->rect.left + s->Width(), it->rect.top + s->Height()};
    const RECT shown{it->rect.left, it->rect.top, it->rect.right, it->rect.bottom};
    gdi::SurfaceLock both(*screen, s.get());
    gdi::Resample(*s, src, *screen, dst, gdi::Intersect(shown, whole), false);
  }
}

bool WritePng(const gdi::Surface& s, const std::string& hostPath, std::string* why) {
  const int w = s.Width(), h = s.Height();
  std::string raw;
  raw.reserve(static_cast<size_t>(h) * (1 + 3 * static_cast<size_t>(w)));
  {
    std::lock_guard<std::mutex> lock(s.Mutex());
    for (int y = 0; y < h; ++y) {
      raw += '\0';  // no filter
      const uint32_t* row = s.Row(y);
      for (int x = 0; x < w; ++x) {
        raw += static_cast<char>((row[x] >> 16) & 0xff);
        raw += static_cast<char>((row[x] >> 8) & 0xff);
        raw += static_cast<char>(row[x] & 0xff);
      }
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6) != Z_OK) {
    if (why) *why = "the screen does not compress";
    return false;
  }
  packed.resize(packedSize);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  Be32(ihdr, static_cast<uint32_t>(w));
  Be32(ihdr, static_cast<uint32_t>(h));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", std::string());
  std::string reason;
  if (!WriteWhole(hostPath, png, &reason)) {
    Warn(reason);
    if (why) *why = reason;
    return false;
  }
  return true;
}

void ServeScreenshotRequest() {
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  std::string target;
  if (!ReadWhole(RequestPath(pid, "req"), target)) return;
  std::remove(RequestPath(pid, "req").c_str());
  while (!target.empty() && (target.back() == '\n' || target.back() == '\r')) target.pop_back();
  std::string why = "no file named";
  bool ok = false;
  if (!target.empty()) {
    platform::ComposeScreen();
    ok = WritePng(*gdi::Screen(), target, &why);
  }
  // The asking process shows the reason: this one's console is often nobody's.
  WriteWhole(RequestPath(pid, "done"), ok ? "ok" : "failed: " + why);
}

namespace {

struct BackendThread {
  std::once_flag once;
  std::atomic<bool> stop{false};
  std::thread thread;
};

BackendThread& TheBackend() {
  static BackendThread* const b = new BackendThread;
  return *b;
}

}  // namespace

void StartBackend() {
  BackendThread& b = TheBackend();
  std::call_once(b.once, [&b] {
    const std::string name = platform::Setting("display", "headless");
    std::unique_ptr<Backend> backend;
    if (name == "sdl") {
      backend = MakeSdl();
    } else if (name == "headless" || name.empty()) {
      backend = MakeHeadless();
    } else {
      // A misspelt setting that quietly gave no screen would look like a program that draws nothing.
      Warn("the display setting '" + name + "' (platform.ini or VELK_DISPLAY) is not known: headless or sdl; "
           "refusing to run");
      std::fflush(stderr);
      std::_Exit(70);
    }
    b.thread = std::thread([&b, backend = std::shared_ptr<Backend>(std::move(backend))] { backend->Run(b.stop); });
    std::atexit([] {
      BackendThread& t = TheBackend();
      t.stop.store(true);
      if (t.thread.joinable()) t.thread.join();
    });
  });
}

}  // namespace platform::display

namespace platform {

void ComposeScreen() {
  display::StartBackend();
  display::Compose(true);
}

bool SaveScreenPng(const std::string& hostPath) {
  ComposeScreen();
  return display::WritePng(*gdi::Screen(), hostPath, nullptr);
}

bool RequestScreenshot(uint32_t pid, const std::string& hostPath, int timeoutMs, std::string* why) {
  const std::string req = display::RequestPath(pid, "req"), done = display::RequestPath(pid, "done");
  std::remove(done.c_str());
  if (!display::WriteWhole(req, hostPath, why)) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string answer;
  while (!display::ReadWhole(done, answer)) {
    if (std::chrono::steady_clock::now() >= until) {
      std::remove(req.c_str());
      if (why)
        *why = "process " + std::to_string(pid) + " did not answer in " + std::to_string(timeoutMs) +
               " ms (its display does not run)";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::remove(done.c_str());
  if (answer == "ok") return true;
  if (why) *why = answer.compare(0, 8, "failed: ") == 0 ? answer.substr(8) : "the screen was not saved";
  return false;
}

}  // namespace platform
