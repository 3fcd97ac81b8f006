// The control channel of a running velk-dispatch: a line protocol on a loopback TCP port, one
// command per line (UTF-8), one answer line each, starting "ok" or "error". Texts are sent to
// the terminal in CP949.
//
//   status                          ok port=P requests=N track=open|closed
//   offer [now] [type=N] [version=N] [tail=N] [follow=0|1]
//                                   the next track report brings a call offer; "now" sends it
//                                   at once on the open track-report connection
//   notice TEXT | notice clear      a notice for the next track and vehicle-state replies
//   push notice TEXT                UDP notice to port 10002
//   push track-now                  UDP track-report order to port 10002
//   push nearby SECONDS TEXT        UDP nearby call to port 10003
//   fault TYPE KIND [ARG]           TYPE 1..255 or "any"; KIND stall, close-after-header,
//                                   close-mid-reply, partial, refuse, drop, wrong-type,
//                                   excess, corrupt-echo, short-total, drip, garbage,
//                                   reset, other-reply, never-accept
//   clear                           drops queued faults, replies and offers, and ends a
//                                   never-accept hold
//   quit                            stops the server
//
// One thread serves the clients one after another.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "dispatch/Socket.h"

namespace velk::sim {

class DispatchServer;

class ControlChannel {
 public:
  explicit ControlChannel(DispatchServer& server) : server_(server) {}
  ~ControlChannel() { Stop(); }
  ControlChannel(const ControlChannel&) = delete;
  ControlChannel& operator=(const ControlChannel&) = delete;

  bool Start(const std::string& listen);
  void Stop();
  uint16_t Port() const { return port_; }

  // Runs one command line and gives its answer line (without a line end).
  std::string Execute(const std::string& line);

 private:
  void Loop();
  void ServeClient(int fd);

  DispatchServer& server_;
  Fd listen_;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

}  // namespace velk::sim
