// POSIX socket helpers for the simulator, which lives outside the device and needs none of the
// device's socket semantics. Addresses are IPv4 and must be loopback (127.0.0.0/8): the
// simulator never listens or sends anywhere else.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace velk::sim {

// Owns one descriptor; closes it on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.Release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// "127.0.0.1" or "127.0.0.1:10002" (port 0 when none is given). False for anything but a
// loopback IPv4 address or a port outside 0..65535.
bool ParseLoopback(const std::string& text, sockaddr_in* out);
std::string AddressText(const sockaddr_in& a);

// A TCP listener on `addr`; invalid on failure (errno set). The bound port goes to *port.
Fd ListenTcp(const sockaddr_in& addr, uint16_t* port);
// A UDP socket bound to `addr` (port 0: any).
Fd BindUdp(const sockaddr_in& addr);

// Reads exactly n bytes into out (appended). Returns the bytes read: fewer than n when the peer
// closed or the socket failed.
size_t ReadFull(int fd, size_t n, std::string& out);
// Writes all bytes; false when the peer went away.
bool WriteAll(int fd, const char* data, size_t n);
inline bool WriteAll(int fd, const std::string& s) { return WriteAll(fd, s.data(), s.size()); }

// Holds a connection for ms milliseconds of real time (0: for ever). False when the peer closed
// it or `stopping` became true first.
bool HoldWhileOpen(int fd, uint32_t ms, const std::atomic<bool>& stopping);

}  // namespace velk::sim
