// The terminal's side of the dispatch wire, written by hand for the simulator's tests: a
// blocking TCP client with bounded waits, a UDP port that receives pushes, and helpers that
// spell request bytes from the published layouts.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace velk::simtest {

// "00 0a ff" -> the bytes; spaces are ignored.
std::string FromHex(const char* hex);
// An ASCII or CP949 text in a zero-filled field of `width` bytes.
std::string Txt(const std::string& text, size_t width);
inline std::string Zeros(size_t n) { return std::string(n, '\0'); }

// The header of every request in these tests: phone 01012345678, fixed 100, driver 1234,
// server 127.0.0.1, port field 8271. The varying fields come as hex:
// total (4 bytes), ride code + type + sub-type (3), status + waiting-area code (4).
std::string Head(const char* total, const char* rideTypeSub, const char* statusArea = "00 00 00 00",
                 const std::string& callId = std::string(), const std::string& lastNotice = std::string(),
                 const std::string& phone = "01012345678");

class TcpClient {
 public:
  TcpClient() = default;
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  bool Connect(uint16_t port);
  // A connect that must complete within `ms`; false when it is still pending then.
  bool ConnectWithin(uint16_t port, int ms);
  bool Send(const std::string& bytes);
  // Up to n bytes, waiting at most `ms` in all; fewer when the peer closed or time ran out.
  std::string Read(size_t n, int ms = 2000);
  // One message by its leading total length (at most 1 MB).
  std::string ReadMessage(int ms = 2000);
  // Everything until the peer closes, waiting at most `ms`.
  std::string ReadToEnd(int ms = 2000);
  // True when the peer closed (or reset) within `ms` without sending more data.
  bool ClosedWithin(int ms);
  // True when the peer reset the connection within `ms` (not a plain close).
  bool ResetWithin(int ms);
  // True when nothing arrives and the connection stays open for `ms`.
  bool SilentFor(int ms);
  void Close();

 private:
  int fd_ = -1;
};

class UdpPort {
 public:
  UdpPort();
  ~UdpPort();
  uint16_t Port() const { return port_; }
  // One datagram, or "" after `ms`. *from gets its source "a.b.c.d:port".
  std::string Receive(int ms = 2000, std::string* from = nullptr);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace velk::simtest
