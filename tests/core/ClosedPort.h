// A loopback port of the test's own that refuses every connection (bound, never listening), for
// servers a test wants missing without reaching a port another test or program may hold.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace velk::test {

// The port, 0 on failure; *socketOut holds it until the test closes it.
inline uint16_t BindClosedPort(SOCKET* socketOut) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  *socketOut = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int n = sizeof a;
  if (*socketOut == INVALID_SOCKET || bind(*socketOut, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(*socketOut, reinterpret_cast<sockaddr*>(&a), &n) != 0)
    return 0;
  return ntohs(a.sin_port);
}

}  // namespace velk::test
