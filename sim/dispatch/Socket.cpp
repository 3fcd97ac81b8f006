#include "dispatch/Socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace velk::sim {

void Fd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool ParseLoopback(const std::string& text, sockaddr_in* out) {
  std::string host = text;
  long port = 0;
  size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    port = std::strtol(digits.c_str(), nullptr, 10);
    if (port > 65535) return false;
  }
  if (host == "localhost") host = "127.0.0.1";
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return false;
  if ((ntohl(a.sin_addr.s_addr) >> 24) != 127) return false;
  a.sin_port = htons(static_cast<uint16_t>(port));
  *out = a;
  return true;
}

std::string AddressText(const sockaddr_in& a) {
  char host[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
}

Fd ListenTcp(const sockaddr_in& addr, uint16_t* port) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return fd;
  int one = 1;
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.Get(), 64) != 0)
    return Fd();
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&bound), &len);
  if (port) *port = ntohs(bound.sin_port);
  return fd;
}

Fd BindUdp(const sockaddr_in& addr) {
  Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return fd;
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return Fd();
  return fd;
}

size_t ReadFull(int fd, size_t n, std::string& out) {
  size_t got = 0;
  char buf[4096];
  while (got < n) {
    size_t want = n - got < sizeof buf ? n - got : sizeof buf;
    ssize_t r = ::recv(fd, buf, want, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
    got += static_cast<size_t>(r);
  }
  return got;
}

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool HoldWhileOpen(int fd, uint32_t ms, const std::atomic<bool>& stopping) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping) {
    if (ms && std::chrono::steady_clock::now() >= until) return true;
    pollfd p{fd, POLLRDHUP, 0};
    int n = ::poll(&p, 1, 50);
    if (n > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
  }
  return false;
}

}  // namespace velk::sim
