// Winsock's device behaviour over the host's sockets, on loopback, in one thread.
#include <cstring>
#include <string>

#include "WinsockTestSupport.h"

namespace {

using velk::test::WinsockTest;

sockaddr* Sa(sockaddr_in* a) { return reinterpret_cast<sockaddr*>(a); }

TEST_F(WinsockTest, SocketValuesAreNeverZeroAndStaleOnesFailWithNotSock) {
  SOCKET a = socket(AF_INET, SOCK_STREAM, 0);
  SOCKET b = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(a, INVALID_SOCKET);
  ASSERT_NE(b, INVALID_SOCKET);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  ASSERT_EQ(closesocket(a), 0);
  SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_NE(c, a) << "a closed SOCKET value came back at once";
  EXPECT_EQ(closesocket(a), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  char buf[4];
  EXPECT_EQ(recv(a, buf, 4, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(socket(AF_INET, 99, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);
  closesocket(b);
  closesocket(c);
}

TEST_F(WinsockTest, StartupNegotiatesAndCanBeMadeToFail) {
  WSADATA d;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &d), 0);
  EXPECT_EQ(d.wVersion, MAKEWORD(2, 2));
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &d), WSAVERNOTSUPPORTED);
  EXPECT_TRUE(AfxSocketInit());
  UseSettings("socket_init = fail\n");
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &d), WSASYSNOTREADY);
  EXPECT_FALSE(AfxSocketInit());
}

// The program keeps its fixed ports; the map moves them on the host and back in what it reads.
TEST_F(WinsockTest, EndpointMapRewritesPortsBothWays) {
  const u_short hostPort = FreePort();
  UseSettings("[endpoint]\ndispatch = 127.0.0.1\ndispatch.port.12000 = " + std::to_string(hostPort) + "\n");

  SOCKET l = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in any = Address("0.0.0.0", 12000);
  ASSERT_EQ(bind(l, Sa(&any), sizeof any), 0) << WSAGetLastError();
  ASSERT_EQ(listen(l, SOMAXCONN), 0);
  sockaddr_in name;
  int len = sizeof name;
  ASSERT_EQ(getsockname(l, Sa(&name), &len), 0);
  EXPECT_EQ(ntohs(name.sin_port), 12000);
  EXPECT_EQ(name.sin_addr.s_addr, INADDR_ANY);

  hostent* h = gethostbyname("Dispatch");
  ASSERT_NE(h, nullptr);
  sockaddr_in to;
  std::memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(12000);
  std::memcpy(&to.sin_addr, h->h_addr, 4);
  SOCKET c = Keep(socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_EQ(connect(c, Sa(&to), sizeof to), 0) << WSAGetLastError();
  sockaddr_in peer;
  len = sizeof peer;
  ASSERT_EQ(getpeername(c, Sa(&peer), &len), 0);
  EXPECT_EQ(ntohs(peer.sin_port), 12000);
  SOCKET s = Keep(accept(l, nullptr, nullptr));
  ASSERT_EQ(send(c, "hi", 2, 0), 2);
  char buf[8] = {};
  EXPECT_EQ(recv(s, buf, sizeof buf, 0), 2);
  EXPECT_STREQ(buf, "hi");

  // The listener really is at the host port: an unmapped connect to that number reaches it.
  SOCKET direct = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in raw = Address("127.0.0.1", hostPort);
  EXPECT_EQ(connect(direct, Sa(&raw), sizeof raw), 0) << WSAGetLastError();
}

TEST_F(WinsockTest, DestinationsBeyondLoopbackAreRefusedBeforeAnythingIsSent) {
  UseSettings("endpoint.outside = 10.1.2.3\n");
  hostent* h = gethostbyname("outside");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(static_cast<unsigned char>(h->h_addr[0]), 10);

  struct Case {
    const char* name;
    const char* address;
  } cases[] = {{"mapped name", "10.1.2.3"}, {"public address", "8.8.8.8"}, {"broadcast", "255.255.255.255"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Non-blocking: a connect that reached the host would answer WSAEWOULDBLOCK.
    SOCKET t = Keep(socket(AF_INET, SOCK_STREAM, 0));
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(t, FIONBIO, &on), 0);
    sockaddr_in a = Address(c.address, 80);
    EXPECT_EQ(connect(t, Sa(&a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEHOSTUNREACH);
    SOCKET u = Keep(socket(AF_INET, SOCK_DGRAM, 0));
    EXPECT_EQ(sendto(u, "x", 1, 0, Sa(&a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEHOSTUNREACH);
  }
  SOCKET b = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in lan = Address("192.168.55.101", 0);
  EXPECT_EQ(bind(b, Sa(&lan), sizeof lan), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);

  EXPECT_EQ(gethostbyname("www.example.com"), nullptr) << "names resolve through the map only";
  EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

TEST_F(WinsockTest, RefusedConnectIsConnRefused) {
  SOCKET s = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a = Address("127.0.0.1", FreePort());
  EXPECT_EQ(connect(s, Sa(&a), sizeof a), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

// A failed non-blocking connect shows in the exception set and never as writable; a good one is
// writable and no exception.
TEST_F(WinsockTest, NonBlockingConnectOutcomeInSelectSets) {
  struct Case {
    const char* name;
    bool listening;
  } cases[] = {{"refused", false}, {"accepted", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    u_short port = c.listening ? PortOf(Listener()) : FreePort();
    SOCKET s = Keep(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    sockaddr_in a = Address("127.0.0.1", port);
    ASSERT_EQ(connect(s, Sa(&a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    fd_set w, e;
    FD_ZERO(&w);
    FD_ZERO(&e);
    FD_SET(s, &w);
    FD_SET(s, &e);
    timeval tv = {6, 0};
    ASSERT_EQ(select(0, nullptr, &w, &e, &tv), 1);
    EXPECT_EQ(FD_ISSET(s, &w) != 0, c.listening);
    EXPECT_EQ(FD_ISSET(s, &e) != 0, !c.listening);
    int err = -1, len = sizeof err;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len), 0);
    EXPECT_EQ(err, c.listening ? 0 : WSAECONNREFUSED);
  }
}

TEST_F(WinsockTest, SelectRewritesSetsAndIgnoresNfds) {
  SOCKET c1, s1, c2, s2;
  Pair(&c1, &s1);
  Pair(&c2, &s2);
  ASSERT_EQ(send(c2, "z", 1, 0), 1);
  fd_set r;
  FD_ZERO(&r);
  FD_SET(s1, &r);
  FD_SET(s2, &r);
  FD_SET(s2, &r);
  EXPECT_EQ(r.fd_count, 2u) << "FD_SET adds a socket once";
  timeval tv = {5, 0};
  ASSERT_EQ(select(0, &r, nullptr, nullptr, &tv), 1);
  EXPECT_EQ(r.fd_count, 1u);
  EXPECT_FALSE(FD_ISSET(s1, &r));
  EXPECT_TRUE(FD_ISSET(s2, &r));
  FD_SET(s1, &r);
  FD_CLR(s2, &r);
  ASSERT_EQ(r.fd_count, 1u);
  EXPECT_EQ(r.fd_array[0], s1);

  timeval zero = {0, 0};
  EXPECT_EQ(select(0, &r, nullptr, nullptr, &zero), 0);
  EXPECT_EQ(r.fd_count, 0u);
  fd_set empty;
  FD_ZERO(&empty);
  EXPECT_EQ(select(0, &empty, nullptr, nullptr, &zero), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

// Null sets with a non-const time-out once reached the host's select, which answers 0.
TEST_F(WinsockTest, SelectWithoutAnySetIsInvalid) {
  timeval tv = {0, 0};
  const timeval ctv = {5, 0};
  WSASetLastError(0);
  EXPECT_EQ(select(0, nullptr, nullptr, nullptr, &tv), -1);
  EXPECT_EQ(WSAGetLastError(), 10022);
  WSASetLastError(0);
  EXPECT_EQ(select(0, NULL, NULL, NULL, &ctv), -1);
  EXPECT_EQ(WSAGetLastError(), 10022);
  WSASetLastError(0);
  EXPECT_EQ(select(1, 0, 0, 0, nullptr), -1) << "no time-out either";
  EXPECT_EQ(WSAGetLastError(), 10022);
}

TEST_F(WinsockTest, RecvReturnsWhatHasArrivedAndZeroOnceThePeerClosed) {
  SOCKET c, s;
  Pair(&c, &s);
  char buf[100];
  ASSERT_EQ(send(s, "abc", 3, 0), 3);
  ASSERT_EQ(recv(c, buf, sizeof buf, 0), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  ASSERT_EQ(send(s, "defg", 4, 0), 4);
  u_long avail = 0;
  timeval tv = {5, 0};
  fd_set r;
  FD_ZERO(&r);
  FD_SET(c, &r);
  ASSERT_EQ(select(0, &r, nullptr, nullptr, &tv), 1);
  ASSERT_EQ(ioctlsocket(c, FIONREAD, &avail), 0);
  EXPECT_EQ(avail, 4u);
  ASSERT_EQ(recv(c, buf, sizeof buf, MSG_PEEK), 4);
  ASSERT_EQ(recv(c, buf, sizeof buf, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "defg");

  ASSERT_EQ(shutdown(s, SD_SEND), 0);
  EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
  for (int i = 0; i < 3; ++i) {
    FD_ZERO(&r);
    FD_SET(c, &r);
    EXPECT_EQ(select(0, &r, nullptr, nullptr, &tv), 1) << "a closed connection stays readable";
    EXPECT_EQ(recv(c, buf, sizeof buf, 0), 0);
  }
}

// SO_LINGER {1, 0}: closing discards unsent data and resets the connection at once.
TEST_F(WinsockTest, HardCloseResetsThePeer) {
  SOCKET c, s;
  Pair(&c, &s);
  linger l = {1, 0};
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l), 0);
  linger back = {7, 7};
  int len = sizeof back;
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&back), &len), 0);
  EXPECT_EQ(back.l_onoff, 1);
  EXPECT_EQ(back.l_linger, 0);
  ASSERT_EQ(closesocket(s), 0);
  char buf[4];
  fd_set r;
  FD_ZERO(&r);
  FD_SET(c, &r);
  timeval tv = {5, 0};
  ASSERT_EQ(select(0, &r, nullptr, nullptr, &tv), 1);
  EXPECT_EQ(recv(c, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(WinsockTest, NonBlockingCallsWouldBlockAndOptionsReadBack) {
  SOCKET c, s;
  Pair(&c, &s);
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(c, FIONBIO, &on), 0);
  char buf[4];
  EXPECT_EQ(recv(c, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  SOCKET l = Listener();
  ASSERT_EQ(ioctlsocket(l, FIONBIO, &on), 0);
  EXPECT_EQ(accept(l, nullptr, nullptr), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  DWORD ms = 2500, got = 0;
  int len = sizeof got;
  ASSERT_EQ(setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms), 0);
  ASSERT_EQ(getsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&got), &len), 0);
  EXPECT_EQ(got, 2500u);
  BOOL yes = TRUE, flag = FALSE;
  len = sizeof flag;
  ASSERT_EQ(setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes), 0);
  ASSERT_EQ(getsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&flag), &len), 0);
  EXPECT_EQ(flag, TRUE);
  int type = 0;
  len = sizeof type;
  ASSERT_EQ(getsockopt(c, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len), 0);
  EXPECT_EQ(type, SOCK_STREAM);
  len = 2;
  EXPECT_EQ(getsockopt(c, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(setsockopt(c, SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&yes), sizeof yes), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
}

TEST_F(WinsockTest, UnconnectedStreamCallsFailAsOnTheDevice) {
  SOCKET s = Keep(socket(AF_INET, SOCK_STREAM, 0));
  char buf[4];
  EXPECT_EQ(recv(s, buf, 4, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  EXPECT_EQ(listen(s, 5), SOCKET_ERROR) << "listen needs a bind first";
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  sockaddr_in a;
  int len = sizeof a;
  EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  SOCKET l = Listener();
  SOCKET t = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in same = Address("127.0.0.1", PortOf(l));
  EXPECT_EQ(bind(t, reinterpret_cast<sockaddr*>(&same), sizeof same), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
}

// A datagram longer than the buffer: the buffer holds its first bytes, nothing beyond is
// written, the call reports WSAEMSGSIZE with the sender, and the rest of it is gone.
TEST_F(WinsockTest, LongDatagramIsTruncatedWithMsgSize) {
  SOCKET rx = Udp();
  SOCKET tx = Udp();
  sockaddr_in to = Address("127.0.0.1", PortOf(rx));
  std::string big(3000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 26);
  ASSERT_EQ(sendto(tx, big.data(), 3000, 0, Sa(&to), sizeof to), 3000);
  ASSERT_EQ(sendto(tx, "next", 4, 0, Sa(&to), sizeof to), 4);

  char buf[2052 + 16];
  std::memset(buf, 0x5a, sizeof buf);
  sockaddr_in from;
  int fromLen = sizeof from;
  EXPECT_EQ(recvfrom(rx, buf, 2052, 0, Sa(&from), &fromLen), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(std::string(buf, 2052), big.substr(0, 2052));
  EXPECT_EQ(std::string(buf + 2052, 16), std::string(16, '\x5a')) << "written past the buffer";
  EXPECT_EQ(ntohs(from.sin_port), PortOf(tx));
  EXPECT_EQ(from.sin_addr.s_addr, inet_addr("127.0.0.1"));

  EXPECT_EQ(recvfrom(rx, buf, 2052, 0, Sa(&from), &fromLen), 4);
  EXPECT_EQ(std::string(buf, 4), "next");
}

TEST_F(WinsockTest, DatagramPortsAreRewrittenForBindAndSendto) {
  const u_short hostPort = FreePort();
  UseSettings("endpoint.127.0.0.1.port.10002 = " + std::to_string(hostPort) + "\n");
  SOCKET rx = Keep(socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in any = Address("0.0.0.0", 10002);
  ASSERT_EQ(bind(rx, Sa(&any), sizeof any), 0) << WSAGetLastError();
  EXPECT_EQ(PortOf(rx), 10002);
  SOCKET tx = Udp();
  sockaddr_in to = Address("127.0.0.1", 10002);
  ASSERT_EQ(sendto(tx, "push", 4, 0, Sa(&to), sizeof to), 4);
  char buf[16];
  sockaddr_in from;
  int fromLen = sizeof from;
  ASSERT_EQ(recvfrom(rx, buf, sizeof buf, 0, Sa(&from), &fromLen), 4);
  EXPECT_EQ(std::string(buf, 4), "push");
  // The program's sender has no mapped port: its own port comes back unchanged.
  EXPECT_EQ(ntohs(from.sin_port), PortOf(tx));
}

TEST_F(WinsockTest, NamesResolveThroughTheMapAndTheDevicesOwnName) {
  UseSettings("hostname = Terminal7\nlocal_addresses = 127.0.0.1, 192.168.55.101\nendpoint.voice = 127.0.0.9\n");
  char name[32];
  ASSERT_EQ(gethostname(name, sizeof name), 0);
  EXPECT_STREQ(name, "Terminal7");
  EXPECT_EQ(gethostname(name, 5), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

  struct Case {
    const char* name;
    const char* query;
    std::vector<std::string> addresses;  // dotted, in order
  } cases[] = {
      {"own name", "terminal7", {"127.0.0.1", "192.168.55.101"}},
      {"mapped name", "VOICE", {"127.0.0.9"}},
      {"dotted", "127.0.0.5", {"127.0.0.5"}},
      {"localhost", "localhost", {"127.0.0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostent* h = gethostbyname(c.query);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->h_addrtype, AF_INET);
    EXPECT_EQ(h->h_length, 4);
    std::vector<std::string> got;
    for (char** p = h->h_addr_list; *p; ++p) {
      in_addr a;
      std::memcpy(&a, *p, 4);
      got.push_back(inet_ntoa(a));
    }
    EXPECT_EQ(got, c.addresses);
  }
}

// A test can move the device to another address while it runs, and back to its settings.
TEST_F(WinsockTest, TheDevicesOwnAddressesCanChangeWhileItRuns) {
  UseSettings("hostname = Terminal7\nlocal_addresses = 127.0.0.1, 192.168.55.101\n");
  auto own = [] {
    std::vector<std::string> got;
    hostent* h = gethostbyname("Terminal7");
    for (char** p = h ? h->h_addr_list : nullptr; p && *p; ++p) {
      in_addr a;
      std::memcpy(&a, *p, 4);
      got.push_back(inet_ntoa(a));
    }
    return got;
  };
  platform::test::SetLocalAddresses("127.0.0.1, 10.20.30.41");
  EXPECT_EQ(own(), (std::vector<std::string>{"127.0.0.1", "10.20.30.41"}));
  platform::test::SetLocalAddresses(nullptr);
  EXPECT_EQ(own(), (std::vector<std::string>{"127.0.0.1", "192.168.55.101"}));
  platform::test::SetLocalAddresses("10.20.30.42");
  UseSettings("hostname = Terminal7\nlocal_addresses = 127.0.0.1, 192.168.55.102\n");
  EXPECT_EQ(own(), (std::vector<std::string>{"127.0.0.1", "192.168.55.102"})) << "another device forgets it";
}

TEST_F(WinsockTest, InetAddrReadsTheDevicesForms) {
  struct Case {
    const char* text;
    ULONG expected;  // network order bytes as a host value, or INADDR_NONE
  } cases[] = {
      {"127.0.0.1", 0x0100007fu}, {"10.1.2.3", 0x0302010au}, {"0x7f.1", 0x0100007fu},
      {"127.1", 0x0100007fu},     {"010.0.0.1", 0x01000008u}, {"1.2.3.4 ", 0x04030201u},
      {"256.1.1.1", INADDR_NONE}, {"1.2.3.4.5", INADDR_NONE}, {"", INADDR_NONE},
      {"1.2.x.4", INADDR_NONE},   {"dispatch", INADDR_NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(inet_addr(c.text), c.expected) << "'" << c.text << "'";
  in_addr a;
  a.s_addr = 0x0302010au;
  EXPECT_STREQ(inet_ntoa(a), "10.1.2.3");
  EXPECT_EQ(htons(0x1234), 0x3412);
  EXPECT_EQ(htonl(0x12345678u), 0x78563412u);
}

}  // namespace
