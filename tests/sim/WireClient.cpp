#include "WireClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace velk::simtest {

namespace {
int Remaining(std::chrono::steady_clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

std::string FromHex(const char* hex) {
  std::string out;
  int hi = -1;
  for (const char* p = hex; *p; ++p) {
    if (*p == ' ') continue;
    int v = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (std::tolower(*p) - 'a' + 10);
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<char>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

std::string Txt(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}

std::string Head(const char* total, const char* rideTypeSub, const char* statusArea, const std::string& callId,
                 const std::string& lastNotice, const std::string& phone) {
  return FromHex(total) + Txt(phone, 15) + FromHex("64") + FromHex(rideTypeSub) + FromHex(statusArea) +
         Txt(callId, 15) + FromHex("04 d2 7f 00 00 01 20 4f") + Txt(lastNotice, 15);
}

TcpClient::~TcpClient() { Close(); }

bool TcpClient::Connect(uint16_t port) {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool TcpClient::ConnectWithin(uint16_t port, int ms) {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0) return false;
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    pollfd p{fd_, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    if (::poll(&p, 1, ms) <= 0 || ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return false;
  }
  // Blocking again, as the other calls expect.
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  return true;
}

bool TcpClient::Send(const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

std::string TcpClient::Read(size_t n, int ms) {
  std::string out;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buf[4096];
  while (out.size() < n) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, Remaining(until)) <= 0) break;
    ssize_t r = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  return out;
}

std::string TcpClient::ReadMessage(int ms) {
  std::string m = Read(4, ms);
  if (m.size() < 4) return m;
  uint32_t total = (static_cast<uint32_t>(static_cast<uint8_t>(m[0])) << 24) |
                   (static_cast<uint32_t>(static_cast<uint8_t>(m[1])) << 16) |
                   (static_cast<uint32_t>(static_cast<uint8_t>(m[2])) << 8) | static_cast<uint8_t>(m[3]);
  if (total > 4 && total <= (1u << 20)) m += Read(total - 4, ms);
  return m;
}

std::string TcpClient::ReadToEnd(int ms) { return Read(static_cast<size_t>(-1) / 2, ms); }

bool TcpClient::ClosedWithin(int ms) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char c;
  return ::recv(fd_, &c, 1, MSG_PEEK) <= 0;
}

bool TcpClient::ResetWithin(int ms) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char c;
  return ::recv(fd_, &c, 1, MSG_PEEK) < 0 && errno == ECONNRESET;
}

bool TcpClient::SilentFor(int ms) {
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, ms) == 0;
}

void TcpClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

UdpPort::UdpPort() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

UdpPort::~UdpPort() {
  if (fd_ >= 0) ::close(fd_);
}

std::string UdpPort::Receive(int ms, std::string* from) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return std::string();
  char buf[70000];
  sockaddr_in src{};
  socklen_t len = sizeof src;
  ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&src), &len);
  if (n < 0) return std::string();
  if (from) {
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &src.sin_addr, host, sizeof host);
    *from = std::string(host) + ":" + std::to_string(ntohs(src.sin_port));
  }
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace velk::simtest
