// Only host headers here: the device's Winsock names would clash with them.
#include "WinsockHost.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "Wait.h"

namespace platform::net::host {
namespace {

// The WSA codes are BSD errno values plus 10000; the host's errno values differ, so each is named.
constexpr int kWsaIntr = 10004, kWsaAcces = 10013, kWsaFault = 10014, kWsaInval = 10022,
              kWsaMfile = 10024, kWsaWouldBlock = 10035, kWsaAlready = 10037,
              kWsaNotSock = 10038, kWsaDestAddrReq = 10039, kWsaMsgSize = 10040, kWsaProtoType = 10041,
              kWsaNoProtoOpt = 10042, kWsaProtoNoSupport = 10043, kWsaSocktNoSupport = 10044,
              kWsaOpNotSupp = 10045, kWsaPfNoSupport = 10046, kWsaAfNoSupport = 10047, kWsaAddrInUse = 10048,
              kWsaAddrNotAvail = 10049, kWsaNetDown = 10050, kWsaNetUnreach = 10051, kWsaNetReset = 10052,
              kWsaConnAborted = 10053, kWsaConnReset = 10054, kWsaNoBufs = 10055, kWsaIsConn = 10056,
              kWsaNotConn = 10057, kWsaShutdown = 10058, kWsaTimedOut = 10060, kWsaConnRefused = 10061,
              kWsaHostDown = 10064, kWsaHostUnreach = 10065;

sockaddr_in ToSockaddr(Addr a) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(a.port);
  sa.sin_addr.s_addr = htonl(a.addr);
  return sa;
}

Addr FromSockaddr(const sockaddr_in& sa) { return Addr{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)}; }

int Fail() { return WsaFromErrno(errno); }

}  // namespace

int WsaFromErrno(int e) {
  switch (e) {
    case 0: return 0;
    case EINTR: return kWsaIntr;
    case EBADF: return kWsaNotSock;
    case EACCES: case EPERM: return kWsaAcces;
    case EFAULT: return kWsaFault;
    case EINVAL: return kWsaInval;
    case EMFILE: case ENFILE: return kWsaMfile;
    case EAGAIN: case EINPROGRESS: return kWsaWouldBlock;
    case EALREADY: return kWsaAlready;
    case ENOTSOCK: return kWsaNotSock;
    case EDESTADDRREQ: return kWsaDestAddrReq;
    case EMSGSIZE: return kWsaMsgSize;
    case EPROTOTYPE: return kWsaProtoType;
    case ENOPROTOOPT: return kWsaNoProtoOpt;
    case EPROTONOSUPPORT: return kWsaProtoNoSupport;
    case ESOCKTNOSUPPORT: return kWsaSocktNoSupport;
    case EOPNOTSUPP: return kWsaOpNotSupp;
    case EPFNOSUPPORT: return kWsaPfNoSupport;
    case EAFNOSUPPORT: return kWsaAfNoSupport;
    case EADDRINUSE: return kWsaAddrInUse;
    case EADDRNOTAVAIL: return kWsaAddrNotAvail;
    case ENETDOWN: return kWsaNetDown;
    case ENETUNREACH: return kWsaNetUnreach;
    case ENETRESET: return kWsaNetReset;
    case ECONNABORTED: return kWsaConnAborted;
    case ECONNRESET: case EPIPE: return kWsaConnReset;
    case ENOBUFS: case ENOMEM: return kWsaNoBufs;
    case EISCONN: return kWsaIsConn;
    case ENOTCONN: return kWsaNotConn;
    case ESHUTDOWN: return kWsaShutdown;
    case ETIMEDOUT: return kWsaTimedOut;
    case ECONNREFUSED: return kWsaConnRefused;
    case EHOSTDOWN: return kWsaHostDown;
    case EHOSTUNREACH: return kWsaHostUnreach;
    default: return kWsaInval;
  }
}

int Open(Kind kind, int* fd) {
  int type = (kind == Kind::Stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
  int s = ::socket(AF_INET, type, 0);
  if (s < 0) return Fail();
  *fd = s;
  return 0;
}

void Close(int fd) {
  if (fd >= 0) ::close(fd);
}

int Bind(int fd, Addr a) {
  sockaddr_in sa = ToSockaddr(a);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : Fail();
}

int Listen(int fd, int backlog) { return ::listen(fd, backlog < 0 ? SOMAXCONN : backlog) == 0 ? 0 : Fail(); }

int Accept(int fd, int* newFd, Addr* peer) {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  int s;
  do {
    s = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0) return Fail();
  *newFd = s;
  if (peer) *peer = FromSockaddr(sa);
  return 0;
}

int Connect(int fd, Addr a) {
  sockaddr_in sa = ToSockaddr(a);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
  return Fail();
}

int TakeError(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Fail();
  return WsaFromErrno(err);
}

int Send(int fd, const void* data, size_t len, bool oob, size_t* sent) {
  ssize_t n;
  do {
    n = ::send(fd, data, len, MSG_NOSIGNAL | (oob ? MSG_OOB : 0));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail();
  *sent = static_cast<size_t>(n);
  return 0;
}

int Recv(int fd, void* data, size_t len, bool peek, bool oob, size_t* got) {
  ssize_t n;
  do {
    n = ::recv(fd, data, len, (peek ? MSG_PEEK : 0) | (oob ? MSG_OOB : 0));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail();
  *got = static_cast<size_t>(n);
  return 0;
}

int SendTo(int fd, const void* data, size_t len, Addr to, size_t* sent) {
  sockaddr_in sa = ToSockaddr(to);
  ssize_t n;
  do {
    n = ::sendto(fd, data, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail();
  *sent = static_cast<size_t>(n);
  return 0;
}

int RecvFrom(int fd, void* data, size_t len, bool peek, Addr* from, size_t* got, bool* truncated) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  iovec iov{data, len};
  msghdr msg;
  std::memset(&msg, 0, sizeof msg);
  msg.msg_name = &sa;
  msg.msg_namelen = sizeof sa;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &msg, peek ? MSG_PEEK : 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail();
  *got = static_cast<size_t>(n);
  *truncated = (msg.msg_flags & MSG_TRUNC) != 0;
  if (from) *from = FromSockaddr(sa);
  return 0;
}

int Shutdown(int fd, bool read, bool write) {
  int how = read && write ? SHUT_RDWR : read ? SHUT_RD : SHUT_WR;
  return ::shutdown(fd, how) == 0 ? 0 : Fail();
}

int LocalName(int fd, Addr* a) {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail();
  *a = FromSockaddr(sa);
  return 0;
}

int PeerName(int fd, Addr* a) {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail();
  *a = FromSockaddr(sa);
  return 0;
}

int Available(int fd, size_t* n) {
  int v = 0;
  if (::ioctl(fd, FIONREAD, &v) != 0) return Fail();
  *n = v < 0 ? 0 : static_cast<size_t>(v);
  return 0;
}

namespace {
bool OptionLevel(Option o, int* level, int* name) {
  switch (o) {
    case Option::ReuseAddr: *level = SOL_SOCKET, *name = SO_REUSEADDR; return true;
    case Option::Broadcast: *level = SOL_SOCKET, *name = SO_BROADCAST; return true;
    case Option::KeepAlive: *level = SOL_SOCKET, *name = SO_KEEPALIVE; return true;
    case Option::NoDelay: *level = IPPROTO_TCP, *name = TCP_NODELAY; return true;
    case Option::SendBuffer: *level = SOL_SOCKET, *name = SO_SNDBUF; return true;
    case Option::ReceiveBuffer: *level = SOL_SOCKET, *name = SO_RCVBUF; return true;
    case Option::OobInline: *level = SOL_SOCKET, *name = SO_OOBINLINE; return true;
  }
  return false;
}
}  // namespace

int SetOption(int fd, Option o, int value) {
  int level, name;
  if (!OptionLevel(o, &level, &name)) return kWsaNoProtoOpt;
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : Fail();
}

int GetOption(int fd, Option o, int* value) {
  int level, name;
  if (!OptionLevel(o, &level, &name)) return kWsaNoProtoOpt;
  socklen_t len = sizeof *value;
  if (::getsockopt(fd, level, name, value, &len) != 0) return Fail();
  // The host doubles buffer sizes for its bookkeeping; the device reports what was set.
  if (o == Option::SendBuffer || o == Option::ReceiveBuffer) *value /= 2;
  return 0;
}

int SetLinger(int fd, bool on, int seconds) {
  struct linger l;
  l.l_onoff = on ? 1 : 0;
  l.l_linger = seconds;
  return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : Fail();
}

unsigned Poll(int fd, unsigned want) {
  pollfd p{fd, static_cast<short>(((want & kIn) ? POLLIN : 0) | ((want & kOut) ? POLLOUT : 0)), 0};
  int n;
  do {
    n = ::poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return 0;
  unsigned r = 0;
  if (p.revents & POLLIN) r |= kIn;
  if (p.revents & POLLOUT) r |= kOut;
  if (p.revents & (POLLERR | POLLNVAL)) r |= kErr;
  if (p.revents & POLLHUP) r |= kHup;
  return r;
}

int OpenWake(int* fd) {
  int e = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (e < 0) return Fail();
  *fd = e;
  return 0;
}

void FireWake(int fd) {
  uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(fd, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

int Wait(WaitItem* items, size_t n, int64_t deadline) {
  pollfd small[8];
  std::vector<pollfd> large;
  pollfd* p = small;
  if (n > 8) {
    large.resize(n);
    p = large.data();
  }
  for (size_t i = 0; i < n; ++i) {
    p[i].fd = items[i].fd;
    p[i].events = static_cast<short>(((items[i].events & kIn) ? POLLIN : 0) | ((items[i].events & kOut) ? POLLOUT : 0));
    p[i].revents = 0;
  }
  int r = detail::PollUntil(p, n, deadline);
  for (size_t i = 0; i < n; ++i) {
    unsigned v = 0;
    if (r > 0) {
      if (p[i].revents & POLLIN) v |= kIn;
      if (p[i].revents & POLLOUT) v |= kOut;
      if (p[i].revents & (POLLERR | POLLNVAL)) v |= kErr;
      if (p[i].revents & POLLHUP) v |= kHup;
    }
    items[i].revents = v;
  }
  return r;
}

}  // namespace platform::net::host
