// Helpers of the clock and synchronisation tests.
//
// StartThread: CreateThread with a lambda.
//
// KernelPeer, "another process of the device": the test binary runs
// itself again with VELK_KERNEL_PEER=<command> (VELK_ROOT and VELK_RUNTIME are inherited, so it
// joins the test's device). A binary answers such commands with VELK_KERNEL_PEER_MAIN(handler):
// the handler runs before any test, writes its answer to standard output and its return value
// becomes the exit code. A peer may read standard input to stay alive until the test closes it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/sync.h"
#include "support/ChildProcess.h"

namespace velk::test {

// A thread made by CreateThread that runs `body`; its result is the exit code.
inline HANDLE StartThread(std::function<DWORD()> body, DWORD flags = 0, DWORD* id = nullptr) {
  auto* f = new std::function<DWORD()>(std::move(body));
  HANDLE h = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        std::unique_ptr<std::function<DWORD()>> fn(static_cast<std::function<DWORD()>*>(p));
        return (*fn)();
      },
      f, flags, id);
  if (!h) delete f;
  return h;
}

class KernelPeer {
 public:
  explicit KernelPeer(const std::string& command)
      : child_({"/proc/self/exe"}, {{"VELK_KERNEL_PEER", command}}, "", true) {}
  ~KernelPeer() {
    CloseInput();
    Wait();
  }

  // One line of the peer's output, without its line end; empty at its end.
  std::string ReadLine() { return child_.Line(kPeerMs); }
  void CloseInput() { child_.CloseInput(); }
  // The exit code, or -1 when it did not exit normally (or not within a minute).
  int Wait() { return child_.Wait(kPeerMs) ? child_.code() : -1; }
  void Kill() { child_.Kill(); }

 private:
  static constexpr int kPeerMs = 60000;
  ChildProcess child_;
};

// The whole output of a peer that runs `command` and ends.
inline std::string RunPeer(const std::string& command) {
  KernelPeer peer(command);
  peer.CloseInput();
  std::string all, line;
  while (!(line = peer.ReadLine()).empty()) all += line + "\n";
  peer.Wait();
  return all;
}

// Blocks until the test closes the peer's standard input.
inline void WaitForInputEnd() {
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

}  // namespace velk::test

#define VELK_KERNEL_PEER_MAIN(handler)                                   \
  namespace {                                                            \
  const int velk_kernel_peer_main = [] {                                 \
    if (const char* cmd = std::getenv("VELK_KERNEL_PEER")) {             \
      int code = handler(std::string(cmd));                              \
      std::fflush(stdout);                                               \
      std::_Exit(code);                                                  \
    }                                                                    \
    return 0;                                                            \
  }();                                                                   \
  }
