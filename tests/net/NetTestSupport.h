// Shared pieces of the net tests: a device with logging on and a stopped clock, loopback
// listeners of the layer, peers that run in layer threads, and hex literals.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace velk::test {

// Bytes from a literal such as "00 00 00 58 30 31" (blanks anywhere, two hex digits a byte).
std::string Bytes(const std::string& hex);
std::string Zeros(size_t n);
std::string Be16(unsigned v);
std::string Be32(unsigned long v);

class NetTest : public DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // platform.ini and the program's Settings.ini; both take effect at once.
  void UsePlatformIni(const std::string& ini);
  void UseProgramSettings(const std::string& ini);
  // The log text written so far (logging is on, line by line).
  std::string Log() const;

  // A TCP listener of the layer at dotted:port (0: any free port), closed at the end.
  SOCKET Listener(const char* dotted = "127.0.0.1", u_short port = 0, int backlog = 5);
  // A port whose connect is never completed by the host: the listener's backlog is full.
  u_short NeverAccepting(const char* dotted = "127.0.0.1");
  static u_short PortOf(SOCKET s);
  // A port with nothing listening on it.
  static u_short ClosedPort(const char* dotted = "127.0.0.1");
  SOCKET Keep(SOCKET s);

 private:
  std::vector<SOCKET> owned_;
  std::string prevIni_;
};

// A function run in a thread of the layer (the manual clock knows it). Join waits in a layer
// wait, so the manual clock may jump meanwhile.
class LayerThread {
 public:
  explicit LayerThread(std::function<void()> body);
  ~LayerThread();
  bool Join();
  // Waits in real time; false when the thread is still running after realMs.
  bool JoinReal(unsigned realMs);

 private:
  static DWORD WINAPI Run(LPVOID self);
  std::function<void()> body_;
  HANDLE thread_ = nullptr;
};

// Runs body in a layer thread while the manual clock moves on by advanceMs (socket waits with a
// deadline never let the clock jump by itself: their peers answer in real time). Returns the
// device milliseconds body took; fails the test when it has not ended by then.
DWORD RunAdvancing(std::function<void()> body, DWORD advanceMs);

// Runs body in a layer thread while the manual clock moves on in steps of stepMs, a little
// real time between them, until body ends; for peers that pace themselves on the device clock
// while the body waits on a socket. Returns the device milliseconds body took; fails the test
// when it has not ended after limitMs.
DWORD RunStepping(std::function<void()> body, DWORD stepMs, DWORD limitMs);

// One accepted connection played from a script, in a layer thread.
struct PeerStep {
  enum Kind { kSend, kSleep, kReadAll, kWaitClose, kClose, kRead } kind;
  std::string bytes;  // kSend
  DWORD ms = 0;       // kSleep; kRead: the bytes to read (a request of that length)
};

class ScriptedPeer {
 public:
  ScriptedPeer(SOCKET listener, std::vector<PeerStep> steps);
  ~ScriptedPeer();
  bool Join() { return thread_.Join(); }
  // Waits in real time until the connection is accepted.
  bool WaitAccepted() const;
  // Every byte the client sent, once the peer has finished.
  const std::string& Received() const { return received_; }

 private:
  void Play();
  SOCKET listener_;
  std::vector<PeerStep> steps_;
  std::string received_;
  std::atomic<bool> accepted_{false};
  LayerThread thread_;
};

}  // namespace velk::test
