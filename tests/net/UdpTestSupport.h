// UDP helpers of the tests that push to the terminal's ports: a loopback port free at the moment
// (for the endpoint map of ports 10002 and 10003) and a push datagram of the published layout.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace velk::test {

inline uint16_t FreeUdpPort() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  closesocket(s);
  return ntohs(a.sin_port);
}

// uint16 length of the whole datagram, uint16 kind, the text.
inline std::string UdpDatagram(uint16_t kind, const std::string& text) {
  const size_t n = 4 + text.size();
  return std::string{static_cast<char>(n >> 8), static_cast<char>(n), static_cast<char>(kind >> 8),
                     static_cast<char>(kind)} +
         text;
}

}  // namespace velk::test
