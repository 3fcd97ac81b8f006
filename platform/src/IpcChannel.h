// The window layer's transport between the processes of a device: one listening Unix socket per
// process (an abstract name keyed by the runtime folder and the pid, so deep runtime folders do
// not hit the 108-byte path limit) and stream connections carrying length-prefixed frames.
// Every user can reach an abstract name, so both ends check the other's credentials from the
// kernel: a process of another user is refused, and a connection's peer pid is the kernel's.
//
// A connection that process A opens to B carries A's requests and B's replies to them. One
// reader thread per process reads every connection and hands each frame to OnIpcFrame; when a
// connection ends (its peer exited) OnIpcConnectionLost releases whoever waits on it. The
// reader never blocks on a write: what it answers itself goes out through a writer thread.
// Both threads start with the first use of the channel and live as long as the process.
//
// A thread that waits for messages may read the connections itself in the reader's stead (one
// such thread at a time, for the length of one wait): a message sent to it then wakes it from
// the socket, not through the reader. The reader leaves those connections to it meanwhile.
//
// A thread that waits for replies from B also opens a route to B, a connection of its own that
// the reader thread does not read: B answers that thread's requests on it and the thread reads
// them itself, so a reply wakes the one thread that waits for it. Requests still all go over
// the one connection to B, in the order they were made.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IpcFrame.h"

namespace platform::detail {

class IpcConnection {
 public:
  IpcConnection(int fd, uint32_t peer) : fd_(fd), peer_(peer) {}
  ~IpcConnection();
  IpcConnection(const IpcConnection&) = delete;
  IpcConnection& operator=(const IpcConnection&) = delete;

  // The whole frame, or false when the peer is gone.
  bool Write(const std::string& bytes);
  // The process at the other end, from the kernel.
  uint32_t Peer() const;
  int Fd() const { return fd_; }
  // One read of what has arrived (call when the socket is readable), appended to `out` frame by
  // frame; false when the connection ended or its stream is malformed. Only the connection's
  // reader: the reader thread or the thread standing in for it (under readMu_), or the thread
  // that owns a route. Never blocks.
  bool ReadFrames(std::vector<IpcFrame>& out, std::vector<char>& buf);

 private:
  friend class IpcChannel;
  void ShutDown();

  const int fd_;
  mutable std::mutex mu_;  // guards writes and closed_
  std::mutex readMu_;      // one reader at a time, whose frames are handed over in stream order
  const uint32_t peer_;
  bool closed_ = false;
  std::string in_;  // its reader only
};

class IpcChannel {
 public:
  // The channel of the current device, started on first use.
  static IpcChannel& Get();

  // A connection to process `pid` (kept for later sends), or null when it cannot be reached.
  std::shared_ptr<IpcConnection> ConnectTo(uint32_t pid);
  // Writes from the writer thread (for the reader, which must not block).
  void WriteLater(std::shared_ptr<IpcConnection> conn, std::string bytes);
  uint64_t NextSeq();

  // A new route to process `pid`, announced as `id` (nonzero, unique in this process); null
  // when the process cannot be reached. Read only by its caller.
  std::shared_ptr<IpcConnection> OpenRoute(uint32_t pid, uint32_t id);
  // The route that process `peer` announced as `id`, or null.
  std::shared_ptr<IpcConnection> RouteFor(uint32_t peer, uint32_t id);

  // The channel of the current device if it has started, else null (nothing to read).
  static IpcChannel* Started();
  // The calling thread stands in for the reader: `conns` gets the connections it is to poll.
  // False when another thread stands in or there is nothing to read. EndStandIn gives them
  // back to the reader.
  bool StandIn(std::vector<std::shared_ptr<IpcConnection>>* conns);
  void EndStandIn();
  // Reads what arrived on one of the stand-in's connections and hands it over, as the reader does.
  void Serve(const std::shared_ptr<IpcConnection>& c);

 private:
  struct State;
  explicit IpcChannel(State* s) : s_(s) {}
  static void ReadLoop(State* s);
  static void Serve(State* s, const std::shared_ptr<IpcConnection>& c, std::vector<IpcFrame>& frames,
                    std::vector<char>& buf);
  static void WriteLoop(State* s);
  std::shared_ptr<IpcConnection> Dial(uint32_t pid);
  State* s_;
};

// Defined by the message layer.
void OnIpcFrame(IpcFrame& frame, const std::shared_ptr<IpcConnection>& from);
void OnIpcConnectionLost(IpcConnection* conn);

}  // namespace platform::detail
