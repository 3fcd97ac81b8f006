#include "NetTestSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace velk::test {

std::string Bytes(const std::string& hex) {
  std::string out;
  int nibble = -1;
  for (char c : hex) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    if (nibble < 0) {
      nibble = v;
    } else {
      out += static_cast<char>((nibble << 4) | v);
      nibble = -1;
    }
  }
  return out;
}

std::string Zeros(size_t n) { return std::string(n, '\0'); }

std::string Be16(unsigned v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; }

std::string Be32(unsigned long v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

void NetTest::SetUp() {
  DeviceTest::SetUp();
  LogLineByLine();
  platform::test::SetDevice(root_, runtime_);
  // 2024-03-05 10:00:00 local (UTC+9).
  velk::test::UseManualClockAtUtc(2024, 3, 5, 1, 100000);
}

void NetTest::TearDown() {
  for (SOCKET s : owned_) closesocket(s);
  platform::test::UseRealClock();
  DeviceTest::TearDown();
}

void NetTest::UsePlatformIni(const std::string& ini) {
  WriteHostFile("\\platform.ini", ini);
  platform::test::SetDevice(root_, runtime_);
}

void NetTest::UseProgramSettings(const std::string& ini) {
  WriteHostFile("\\ResidentFlash\\Velkaris\\Settings.ini", ini);
  platform::test::SetDevice(root_, runtime_);
}

std::string NetTest::Log() const {
  SYSTEMTIME st;
  GetLocalTime(&st);
  char name[64];
  snprintf(name, sizeof name, "\\ResidentFlash\\Log\\velkaris-%04d%02d%02d%02d.log", st.wYear, st.wMonth, st.wDay,
           st.wHour);
  return ReadHostFile(name);
}

SOCKET NetTest::Keep(SOCKET s) {
  EXPECT_NE(s, INVALID_SOCKET);
  owned_.push_back(s);
  return s;
}

SOCKET NetTest::Listener(const char* dotted, u_short port, int backlog) {
  SOCKET s = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = inet_addr(dotted);
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << WSAGetLastError();
  EXPECT_EQ(listen(s, backlog), 0) << WSAGetLastError();
  return s;
}

u_short NetTest::PortOf(SOCKET s) {
  sockaddr_in a = {};
  int len = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

u_short NetTest::ClosedPort(const char* dotted) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr(dotted);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  u_short p = PortOf(s);
  closesocket(s);
  return p;
}

u_short NetTest::NeverAccepting(const char* dotted) {
  SOCKET l = Listener(dotted, 0, 0);
  const u_short port = PortOf(l);
  for (int i = 0; i < 8; ++i) {
    SOCKET f = Keep(socket(AF_INET, SOCK_STREAM, 0));
    u_long on = 1;
    ioctlsocket(f, FIONBIO, &on);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(dotted);
    connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fd_set w;
    FD_ZERO(&w);
    FD_SET(f, &w);
    // The host answers a connect at once or never: a short real-time look is enough.
    timeval tv = {0, 0};
    int ready = 0;
    for (int k = 0; k < 30 && !ready; ++k) {
      ready = select(0, nullptr, &w, nullptr, &tv);
      if (!ready) usleep(10000);
      FD_ZERO(&w);
      FD_SET(f, &w);
    }
    if (!ready) return port;
  }
  ADD_FAILURE() << "the listener's backlog never filled";
  return port;
}

LayerThread::LayerThread(std::function<void()> body) : body_(std::move(body)) {
  thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  EXPECT_NE(thread_, nullptr);
}

LayerThread::~LayerThread() {
  Join();
  if (thread_) CloseHandle(thread_);
}

DWORD WINAPI LayerThread::Run(LPVOID self) {
  static_cast<LayerThread*>(self)->body_();
  return 0;
}

bool LayerThread::Join() {
  if (!thread_) return true;
  // A layer wait: while it lasts, the manual clock may jump to the other threads' deadlines.
  return WaitForSingleObject(thread_, INFINITE) == WAIT_OBJECT_0;
}

bool LayerThread::JoinReal(unsigned realMs) {
  if (!thread_) return true;
  for (unsigned waited = 0;; waited += 2) {
    DWORD code = 0;
    if (GetExitCodeThread(thread_, &code) && code != STILL_ACTIVE) return true;
    if (waited >= realMs) return false;
    usleep(2000);
  }
}

DWORD RunAdvancing(std::function<void()> body, DWORD advanceMs) {
  DWORD took = 0;
  LayerThread t([&] {
    const DWORD start = GetTickCount();
    body();
    took = GetTickCount() - start;
  });
  EXPECT_TRUE(platform::test::WaitForOtherThreadsBlocked());
  // What the host settles at once (a refused connect, bytes already sent) must not see the
  // clock move: a little real time first.
  if (!t.JoinReal(50)) platform::test::AdvanceClock(advanceMs);
  if (!t.JoinReal(10000)) {
    // It can never end now: stop here with a clear word instead of hanging the run.
    std::fprintf(stderr, "still running after %u ms of device time\n", static_cast<unsigned>(advanceMs));
    std::abort();
  }
  t.Join();
  return took;
}

DWORD RunStepping(std::function<void()> body, DWORD stepMs, DWORD limitMs) {
  DWORD took = 0;
  LayerThread t([&] {
    const DWORD start = GetTickCount();
    body();
    took = GetTickCount() - start;
  });
  for (DWORD advanced = 0; !t.JoinReal(5); advanced += stepMs) {
    if (advanced >= limitMs) {
      std::fprintf(stderr, "still running after %u ms of device time\n", static_cast<unsigned>(advanced));
      std::abort();
    }
    platform::test::AdvanceClock(stepMs);
  }
  t.Join();
  return took;
}

ScriptedPeer::ScriptedPeer(SOCKET listener, std::vector<PeerStep> steps)
    : listener_(listener), steps_(std::move(steps)), thread_([this] { Play(); }) {}

ScriptedPeer::~ScriptedPeer() { thread_.Join(); }

bool ScriptedPeer::WaitAccepted() const {
  for (int i = 0; i < 2500 && !accepted_; ++i) usleep(2000);
  return accepted_;
}

void ScriptedPeer::Play() {
  SOCKET c = accept(listener_, nullptr, nullptr);
  accepted_ = true;
  if (c == INVALID_SOCKET) return;
  char buf[4096];
  for (const PeerStep& step : steps_) {
    switch (step.kind) {
      case PeerStep::kSend:
        send(c, step.bytes.data(), static_cast<int>(step.bytes.size()), 0);
        break;
      case PeerStep::kSleep:
        Sleep(step.ms);
        break;
      case PeerStep::kReadAll:
      case PeerStep::kWaitClose:
        for (;;) {
          int n = recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          if (step.kind == PeerStep::kReadAll) received_.append(buf, static_cast<size_t>(n));
        }
        break;
      case PeerStep::kRead:
        for (DWORD got = 0; got < step.ms;) {
          int n = recv(c, buf, static_cast<int>(std::min<DWORD>(sizeof buf, step.ms - got)), 0);
          if (n <= 0) break;
          received_.append(buf, static_cast<size_t>(n));
          got += static_cast<DWORD>(n);
        }
        break;
      case PeerStep::kClose:
        closesocket(c);
        c = INVALID_SOCKET;
        break;
    }
  }
  if (c != INVALID_SOCKET) closesocket(c);
}

}  // namespace velk::test
