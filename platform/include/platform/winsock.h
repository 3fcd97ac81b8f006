// Winsock: the device's socket API, by its own names and values, over the host's BSD sockets.
//
// Windows behaviour where it differs from the host: a SOCKET is a small handle that is never 0
// (not the host descriptor), error codes are WSA codes read with WSAGetLastError, select ignores
// nfds and takes Windows' fd_set (a count and an array of SOCKETs), a failed non-blocking connect
// lands in select's exception set and not the writable one, a datagram longer than the buffer
// gives WSAEMSGSIZE, closesocket ends a call blocked on that socket in another thread (WSAEINTR;
// WSAENOTSOCK for select), a non-blocking connect always answers WSAEWOULDBLOCK, and
// SO_RCVTIMEO/SO_SNDTIMEO are DWORD milliseconds. Every time-out runs on the device clock.
//
// Addresses go through the device's endpoint map (platform.ini; under an "[endpoint]" section the
// "endpoint." prefix is left out):
//   endpoint.<name> = <a.b.c.d>                      gethostbyname and the Internet calls; no DNS
//   endpoint.<name or a.b.c.d>.port.<p> = <hostPort>  device port p of that address is hostPort; a
//                                                      rewrite belongs to the address, so names that
//                                                      need different ones take loopback addresses of
//                                                      their own (127.0.0.2, 127.0.0.3 ...)
//   local_addresses = 127.0.0.1[, a.b.c.d ...]        the device's own addresses (gethostbyname of
//                                                      gethostname); INADDR_ANY binds the first
//                                                      loopback one of them
//   hostname = WindowsCE                               gethostname
//   connect_timeout_ms = 20000                         a blocking connect gives up with WSAETIMEDOUT
//   allow_outside_network = 0                          1 lets destinations beyond loopback through;
//                                                      otherwise they fail with WSAEHOSTUNREACH
//                                                      before anything is sent
// Port rewrites are undone in the addresses the program reads back (getsockname, getpeername,
// accept, recvfrom), so the program sees its fixed ports.
#pragma once

// The host's headers that declare names Winsock shares (fd_set, select, timeval, gethostname) come
// first, so that the Windows declarations below replace them in every later line.
#include <sys/select.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/types.h"

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET (static_cast<SOCKET>(~static_cast<SOCKET>(0)))
#ifndef SOCKET_ERROR
#define SOCKET_ERROR (-1)
#endif

// Windows' fd_set: a count and the sockets themselves, in the order they were added.
#undef FD_SETSIZE
#define FD_SETSIZE 64
struct velk_fd_set {
  u_int fd_count;
  SOCKET fd_array[FD_SETSIZE];
};
#define fd_set velk_fd_set

int velk_FdIsSet(SOCKET s, const fd_set* set);

inline void velk_FdSetAdd(SOCKET s, fd_set* set) {
  for (u_int i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == s) return;
  if (set->fd_count < FD_SETSIZE) set->fd_array[set->fd_count++] = s;
}

inline void velk_FdSetRemove(SOCKET s, fd_set* set) {
  for (u_int i = 0; i < set->fd_count; ++i) {
    if (set->fd_array[i] != s) continue;
    for (u_int j = i + 1; j < set->fd_count; ++j) set->fd_array[j - 1] = set->fd_array[j];
    --set->fd_count;
    return;
  }
}

#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
#define FD_SET(s, set) velk_FdSetAdd(static_cast<SOCKET>(s), (set))
#define FD_CLR(s, set) velk_FdSetRemove(static_cast<SOCKET>(s), (set))
#define FD_ISSET(s, set) velk_FdIsSet(static_cast<SOCKET>(s), (set))
#define FD_ZERO(set) ((set)->fd_count = 0)

// Addresses. ULONG is 32 bits as the device's u_long; the host's u_long is wider and is not used
// for address values.
struct in_addr {
  union {
    struct {
      u_char s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      u_short s_w1, s_w2;
    } S_un_w;
    ULONG S_addr;
  } S_un;
};
#define s_addr S_un.S_addr
typedef struct in_addr IN_ADDR, *PIN_ADDR, *LPIN_ADDR;

struct sockaddr {
  u_short sa_family;
  char sa_data[14];
};
typedef struct sockaddr SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

struct sockaddr_in {
  short sin_family;
  u_short sin_port;
  struct in_addr sin_addr;
  char sin_zero[8];
};
typedef struct sockaddr_in SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;

struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};
#define h_addr h_addr_list[0]
typedef struct hostent HOSTENT, *PHOSTENT, *LPHOSTENT;

struct linger {
  u_short l_onoff;
  u_short l_linger;
};
typedef struct linger LINGER, *PLINGER, *LPLINGER;

typedef struct timeval TIMEVAL, *PTIMEVAL, *LPTIMEVAL;

#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_IP 0
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define INADDR_ANY static_cast<ULONG>(0x00000000)
#define INADDR_LOOPBACK static_cast<ULONG>(0x7f000001)
#define INADDR_BROADCAST static_cast<ULONG>(0xffffffff)
#define INADDR_NONE 0xffffffffu

#define SOMAXCONN 0x7fffffff

#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_OOBINLINE 0x0100
#define SO_DONTLINGER static_cast<int>(~SO_LINGER)
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4

#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

// The device's ioctl codes are 32-bit values with the top bit set.
#define FIONREAD static_cast<long>(static_cast<int32_t>(0x4004667fu))
#define FIONBIO static_cast<long>(static_cast<int32_t>(0x8004667eu))

#define WSABASEERR 10000
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAEWOULDBLOCK 10035L
#define WSAEINPROGRESS 10036L
#define WSAEALREADY 10037L
#define WSAENOTSOCK 10038L
#define WSAEDESTADDRREQ 10039L
#define WSAEMSGSIZE 10040L
#define WSAEPROTOTYPE 10041L
#define WSAENOPROTOOPT 10042L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEOPNOTSUPP 10045L
#define WSAEPFNOSUPPORT 10046L
#define WSAEAFNOSUPPORT 10047L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAENETRESET 10052L
#define WSAECONNABORTED 10053L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAEISCONN 10056L
#define WSAENOTCONN 10057L
#define WSAESHUTDOWN 10058L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAEHOSTDOWN 10064L
#define WSAEHOSTUNREACH 10065L
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSAHOST_NOT_FOUND 11001L
#define WSATRY_AGAIN 11002L
#define WSANO_RECOVERY 11003L
#define WSANO_DATA 11004L

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
} WSADATA, *LPWSADATA;

// 0 on success, else the error code (also in WSAGetLastError). Versions 1.1 to 2.2 are offered.
// The setting "socket_init = fail" (or platform::test::FailSocketInit) makes it fail with
// WSASYSNOTREADY. The layer's sockets work without it; the count is kept for WSACleanup.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
// SOCKET_ERROR with WSANOTINITIALISED when there was no start-up left.
int WSACleanup();
// MFC's socket start-up: WSAStartup for version 1.1; TRUE on success.
BOOL AfxSocketInit(WSADATA* lpwsaData = NULL);

// The last error is the thread's Win32 last-error slot, as on the device.
int WSAGetLastError();
void WSASetLastError(int iError);

SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const struct sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen);
int connect(SOCKET s, const struct sockaddr* name, int namelen);
int send(SOCKET s, const char* buf, int len, int flags);
int recv(SOCKET s, char* buf, int len, int flags);
int sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen);
int recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen);
// nfds is ignored; NULL timeout waits for ever; each set is rewritten to the sockets that are ready;
// no set at all is WSAEINVAL. Renamed so that the host's select, declared by its headers with its own
// fd_set, can never be the better overload (as it is for null sets and a non-const time-out).
#undef select
#define select velk_select
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const struct timeval* timeout);
int closesocket(SOCKET s);
int shutdown(SOCKET s, int how);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
int ioctlsocket(SOCKET s, long cmd, u_long* argp);
int getsockname(SOCKET s, struct sockaddr* name, int* namelen);
int getpeername(SOCKET s, struct sockaddr* name, int* namelen);

ULONG inet_addr(const char* cp);
// The text lives in a buffer of the calling thread until its next call.
char* inet_ntoa(struct in_addr in);

inline u_short htons(u_short v) { return static_cast<u_short>((v << 8) | (v >> 8)); }
inline u_short ntohs(u_short v) { return htons(v); }
inline ULONG htonl(ULONG v) {
  return (v >> 24) | ((v >> 8) & 0x0000ff00u) | ((v << 8) & 0x00ff0000u) | (v << 24);
}
inline ULONG ntohl(ULONG v) { return htonl(v); }

// Resolves through the endpoint map, the device's own name and dotted addresses only, never DNS.
// The result lives in a buffer of the calling thread until its next call. NULL with
// WSAHOST_NOT_FOUND for a name the device does not know.
struct hostent* gethostbyname(const char* name);
// The device's own name is not the host's: the Winsock version takes its place in every later line.
#define gethostname velk_gethostname
int velk_gethostname(char* name, int namelen);

namespace platform::test {
// While on, WSAStartup fails with WSASYSNOTREADY and AfxSocketInit returns FALSE.
void FailSocketInit(bool on);
// The device's own addresses become `list` (as local_addresses reads it), as when the network
// gives the device another address while it runs; NULL returns to the settings. A device reset
// also returns to them.
void SetLocalAddresses(const char* list);
}  // namespace platform::test
