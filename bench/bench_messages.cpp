// Window messages between two processes of a device: SendMessage to another process's window
// and back, and WM_COPYDATA of 1 KB, against a ping-pong of the same bytes over a Unix socket
// between two processes (the floor: one hand-off each way). Both peers are this executable,
// started once; the repetitions of ours and of the floor take turns.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "platform/device.h"
#include "platform/window.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT kEcho = WM_USER + 1;
constexpr UINT kQuit = WM_USER + 9;
constexpr size_t kFrameHead = 56;  // what the layer puts around a message on its socket
constexpr size_t kCopyBytes = 1024;

std::string Self() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).string();
}

// --- the peers ---------------------------------------------------------------------------------

LRESULT CALLBACK PeerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kEcho:
      return static_cast<LRESULT>(wParam * 2 + 1);
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!cds || !cds->lpData) return 0;
      return static_cast<LRESULT>(cds->cbData) + static_cast<const uint8_t*>(cds->lpData)[cds->cbData - 1];
    }
    case kQuit:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(h, msg, wParam, lParam);
  }
}

int RunWindowPeer(const char* root, const char* runtime) {
  platform::test::SetDevice(root, runtime);
  WNDCLASSW wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = u"BenchPeer";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(0, u"BenchPeer", u"BenchPeer", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  if (!h) return 1;
  std::printf("%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(h)));
  std::fflush(stdout);
  MSG m;
  while (GetMessageW(&m, NULL, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

bool ReadAll(int fd, char* p, size_t n) {
  while (n) {
    ssize_t got = ::read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n) {
    ssize_t put = ::write(fd, p, n);
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// Reads length-prefixed requests and answers each with a reply of a frame head's size.
int RunSocketPeer(int fd) {
  std::vector<char> in(kFrameHead + kCopyBytes);
  const std::string reply(kFrameHead, 'r');
  for (;;) {
    uint32_t length = 0;
    if (!ReadAll(fd, in.data(), 4)) return 0;
    std::memcpy(&length, in.data(), 4);
    if (length > in.size() || !ReadAll(fd, in.data(), length)) return 1;
    if (!WriteAll(fd, reply.data(), reply.size())) return 1;
  }
}

// --- the sender's side -------------------------------------------------------------------------

struct Peers {
  std::string base;
  FILE* window = nullptr;
  HWND hwnd = NULL;
  FILE* socketPeer = nullptr;
  int fd = -1;
};

Peers& ThePeers() {
  static Peers p = [] {
    Peers p;
    char tmpl[] = "/tmp/velk-bench-messages-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    p.base = tmpl;
    const std::string root = p.base + "/root", runtime = p.base + "/rt";
    fs::create_directories(root);
    platform::test::SetDevice(root, runtime);
    const std::string self = Self();

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    ::fcntl(pair[1], F_SETFD, 0);  // the socket peer's end, for it alone
    p.socketPeer = popen(("'" + self + "' --socket-peer " + std::to_string(pair[1])).c_str(), "r");
    ::close(pair[1]);
    p.fd = pair[0];

    p.window = popen(("'" + self + "' --window-peer '" + root + "' '" + runtime + "'").c_str(), "r");
    unsigned h = 0;
    if (!p.window || !p.socketPeer || std::fscanf(p.window, "%x", &h) != 1) std::abort();
    p.hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(h));
    return p;
  }();
  return p;
}

void BM_SendMessage_OtherProcess(benchmark::State& state) {
  const Peers& p = ThePeers();
  WPARAM i = 0;
  for (auto _ : state) {
    if (SendMessageW(p.hwnd, kEcho, i, 0) != static_cast<LRESULT>(i * 2 + 1)) {
      state.SkipWithError("wrong answer");
      break;
    }
    ++i;
  }
}
BENCHMARK(BM_SendMessage_OtherProcess)->UseRealTime();

void BM_CopyData1K_OtherProcess(benchmark::State& state) {
  const Peers& p = ThePeers();
  std::vector<uint8_t> bytes(kCopyBytes, 0x5A);
  COPYDATASTRUCT cds{7, static_cast<DWORD>(bytes.size()), bytes.data()};
  for (auto _ : state) {
    if (SendMessageW(p.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != 1024 + 0x5A) {
      state.SkipWithError("wrong answer");
      break;
    }
  }
}
BENCHMARK(BM_CopyData1K_OtherProcess)->UseRealTime();

void PingPong(benchmark::State& state, size_t requestBytes) {
  const Peers& p = ThePeers();
  std::string request(requestBytes, 'q');
  const uint32_t length = static_cast<uint32_t>(requestBytes - 4);
  std::memcpy(&request[0], &length, 4);
  char reply[kFrameHead];
  for (auto _ : state) {
    if (!WriteAll(p.fd, request.data(), request.size()) || !ReadAll(p.fd, reply, sizeof reply)) {
      state.SkipWithError("the socket peer went away");
      break;
    }
  }
}

void BM_UnixSocket_PingPong(benchmark::State& state) { PingPong(state, kFrameHead); }
BENCHMARK(BM_UnixSocket_PingPong)->UseRealTime();

void BM_UnixSocket_PingPong1K(benchmark::State& state) { PingPong(state, kFrameHead + kCopyBytes); }
BENCHMARK(BM_UnixSocket_PingPong1K)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--window-peer") == 0) return RunWindowPeer(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--socket-peer") == 0) return RunSocketPeer(std::atoi(argv[2]));
  // Round trips of tens of microseconds spread widely on a shared machine: more turns steady the medians.
  InitializeInterleaved(argc, argv, 15);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("SendMessage to another process", "BM_SendMessage_OtherProcess/real_time",
                      "BM_UnixSocket_PingPong/real_time");
  reporter.PrintRatio("WM_COPYDATA of 1 KB to another process", "BM_CopyData1K_OtherProcess/real_time",
                      "BM_UnixSocket_PingPong1K/real_time");
  Peers& p = ThePeers();
  SendMessageW(p.hwnd, kQuit, 0, 0);
  pclose(p.window);
  ::close(p.fd);
  pclose(p.socketPeer);
  std::error_code ec;
  fs::remove_all(p.base, ec);
  benchmark::Shutdown();
  return 0;
}
