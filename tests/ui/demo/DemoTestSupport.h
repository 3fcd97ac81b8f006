// Helpers of the demonstration-screen tests: programs of the test's device run as child
// processes, a PNG reader for the screenshots, and an Xvfb server of the test's own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"

namespace velk::test {

// Runs a program to its end (at most realMs); its exit code and first output line.
struct RunResult {
  int code = -1;
  std::string line;
};
RunResult RunToEnd(const std::vector<std::string>& argv, const std::string& stderrPath, int realMs);

// An RGB picture from a PNG file (8-bit RGB, not interlaced, every row filter).
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
};
// False with a reason when the file is not such a PNG.
bool ReadPng(const std::string& hostPath, Picture* out, std::string* why);

// An Xvfb server on a display number it chose itself, unix socket only; stopped with the object.
class Xvfb {
 public:
  // Empty display() when Xvfb is not installed or did not start in time (why() says which);
  // the server's messages go to stderrPath.
  explicit Xvfb(const std::string& stderrPath);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  static bool Installed();
  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string why_;
};

// The picture an X server shows in its viewable top-level window titled `title` (0x00RRGGBB per
// pixel). False with a reason when there is no such window or it cannot be read.
bool GrabXWindow(const std::string& display, const std::string& title, Picture* out, std::string* why);

}  // namespace velk::test
