// window_peer (WindowPeer.cpp) as a child process of a window test, on the test's device.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/window.h"
#include "support/ChildProcess.h"

namespace velk::test {

// window_peer running on the test's device (VELK_ROOT and VELK_RUNTIME are inherited).
class Peer {
 public:
  explicit Peer(std::vector<std::string> args = {}) : child_(Argv(std::move(args))) {
    for (std::string line = Line(); !line.empty(); line = Line()) {
      if (line.rfind("registered ", 0) == 0) registered_.push_back(line);
      unsigned a = 0, b = 0;
      if (std::sscanf(line.c_str(), "ready %x %x", &a, &b) == 2) {
        main_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(a));
        other_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(b));
        break;
      }
    }
  }
  ~Peer() { Kill(); }

  HWND main() const { return main_; }
  HWND other() const { return other_; }
  const std::vector<std::string>& registered() const { return registered_; }

  // The next line the peer prints (real time, at most 10 s); empty at its end.
  std::string Line() { return child_.Line(10000); }
  // The first line from now on that starts with `prefix`, or "" when none comes.
  std::string Expect(const std::string& prefix) {
    for (std::string line = Line(); !line.empty(); line = Line())
      if (line.rfind(prefix, 0) == 0) return line;
    return "";
  }
  // The exit code, or -1 when it did not exit normally (or not within a minute).
  int Wait() { return child_.Wait(60000) ? child_.code() : -1; }
  void Kill() { child_.Kill(); }
  pid_t pid() const { return child_.pid(); }

 private:
  static std::vector<std::string> Argv(std::vector<std::string> args) {
    args.insert(args.begin(), VELK_WINDOW_PEER);
    return args;
  }

  velk::test::ChildProcess child_;
  HWND main_ = nullptr, other_ = nullptr;
  std::vector<std::string> registered_;
};

}  // namespace velk::test
