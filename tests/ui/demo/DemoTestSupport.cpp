#include "DemoTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>


namespace velk::test {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

RunResult RunToEnd(const std::vector<std::string>& argv, const std::string& stderrPath, int realMs) {
  ChildProcess child(argv, {}, stderrPath);
  RunResult r;
  if (!child.Started()) return r;
  r.line = child.Line(realMs);
  if (child.Wait(realMs)) r.code = child.code();
  return r;
}

namespace {

uint32_t Be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

bool ReadPng(const std::string& hostPath, Picture* out, std::string* why) {
  std::ifstream in(hostPath, std::ios::binary);
  std::string f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (f.size() < 8 || f.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0)
    return *why = "no PNG signature", false;
  std::string packed;
  int w = 0, h = 0;
  for (size_t at = 8; at + 12 <= f.size();) {
    const uint32_t len = Be32(f, at);
    if (len > f.size() - at - 12) return *why = "a chunk runs past the end", false;
    const std::string type = f.substr(at + 4, 4);
    if (type == "IHDR") {
      if (len != 13) return *why = "bad IHDR", false;
      w = static_cast<int>(Be32(f, at + 8));
      h = static_cast<int>(Be32(f, at + 12));
      if (f[at + 16] != 8 || f[at + 17] != 2 || f[at + 20] != 0) return *why = "not 8-bit RGB without interlace", false;
      if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return *why = "bad size", false;
    } else if (type == "IDAT") {
      packed.append(f, at + 8, len);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + len;
  }
  if (w == 0) return *why = "no IHDR", false;
  const size_t stride = static_cast<size_t>(w) * 3;
  std::string raw(static_cast<size_t>(h) * (stride + 1), '\0');
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size())
    return *why = "the pixel data does not inflate to the picture's size", false;
  out->width = w;
  out->height = h;
  out->rgb.assign(stride * h, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t filter = static_cast<uint8_t>(raw[y * (stride + 1)]);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(&raw[y * (stride + 1) + 1]);
    uint8_t* row = &out->rgb[y * stride];
    const uint8_t* up = y > 0 ? row - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= 3 ? row[i - 3] : 0, b = up ? up[i] : 0, c = up && i >= 3 ? up[i - 3] : 0;
      int pred = 0;
      switch (filter) {
        case 0:
          pred = 0;
          break;
        case 1:
          pred = a;
          break;
        case 2:
          pred = b;
          break;
        case 3:
          pred = (a + b) / 2;
          break;
        case 4:
          pred = Paeth(a, b, c);
          break;
        default:
          return *why = "bad row filter", false;
      }
      row[i] = static_cast<uint8_t>(src[i] + pred);
    }
  }
  return true;
}

bool Xvfb::Installed() { return ::access("/usr/bin/Xvfb", X_OK) == 0; }

Xvfb::Xvfb(const std::string& stderrPath) {
  if (!Installed()) {
    why_ = "Xvfb is not installed";
    return;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    why_ = "no pipe";
    return;
  }
  // -displayfd: the server picks a free display number and writes it to fd 3.
  pid_ = SpawnChild({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
                    -1, stderrPath, fds[1], 3);
  ::close(fds[1]);
  std::string number;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (pid_ > 0 && number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    const int left = MsLeft(until);
    char chunk[32];
    ssize_t n = left > 0 && ::poll(&p, 1, left) > 0 ? ::read(fds[0], chunk, sizeof chunk) : 0;
    if (n <= 0) break;
    number.append(chunk, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (pid_ <= 0 || number.empty() || number.find('\n') == std::string::npos) {
    why_ = "Xvfb did not report its display in time";
    return;
  }
  number.resize(number.find('\n'));
  display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) StopChild(pid_);
}

}  // namespace velk::test
