// The program's TCP client socket: connect, send and receive whole buffers with time-outs in
// seconds, close. Every failure of the system calls is thrown as a CSocketException pointer; a
// time-out is not an exception but a result of -1.
//
// Beside it, static services: the terminal's own address, binding away from the USB-cable
// network (server traffic must leave through the modem's data link) and the reachability check
// of that link (CheckPPPState, run by the connection-verification thread only).
//
// Thread: an object is used by one thread at a time; the cancel flag of ReceiveWithCancel may be
// set by another. Ownership: the object holds at most one SOCKET (0 when none). The destructor
// does not close it: the owner calls Close first.
#pragma once

#include <atomic>

#include "platform/platform.h"

// The reachability hosts of CheckPPPState: names from the settings, resolved on demand.
struct SReachHost {
  char szName[128];
  BYTE abAddress[4];  // network order
  int nResolved;      // 1 when abAddress is valid
};

struct SReachTable {
  enum { HOST_COUNT = 6 };
  SReachHost aHosts[HOST_COUNT];
  int nPort;  // always 80
  BYTE bCount;
};

class CBlockingSocket : public CObject {
  DECLARE_DYNAMIC(CBlockingSocket)

 public:
  enum {
    HOST_TEXT_SIZE = 256,  // a host text is cut to 255 characters
    EMPTY_READS = 10,      // the read of zero bytes after this many means the peer has gone
  };

  CBlockingSocket();
  ~CBlockingSocket() override;

  // socket(AF_INET, nType, 0), with SO_LINGER {on, 0}: closing drops unsent data and resets.
  void Create(int nType);
  // Resolves a host name (a dotted address is used as it is), closes a held socket, creates a
  // new one, binds it away from the USB-cable address and connects. 1; failures throw. With
  // nQuiet 0 a failed connect is also reported to VelkModem.
  int Connect(const char* pszHost, int nPort, int nQuiet);
  void ConnectAddress(const sockaddr_in* pAddress, int nQuiet);
  // nLength, or -1 with no socket or when the bytes could not go out within nSeconds.
  int Send(const void* pData, int nLength, int nSeconds);
  // nLength, 0 for nLength < 1, or -1 with no socket or when the time-out passed first (bytes
  // already received stay in the buffer).
  int Receive(void* pData, int nLength, int nSeconds);
  // As Receive, and -1 within about a second once *pCancel is 1.
  int ReceiveWithCancel(void* pData, int nLength, int nSeconds, const std::atomic<int>* pCancel);
  // As Receive, with the time-out in milliseconds: a part of a longer read that shares one
  // time-out with the parts before it.
  int ReceiveWithin(void* pData, int nLength, DWORD dwMilliseconds);
  void BindLocalAddress();
  // Shutdown both ways and closesocket; nothing without a socket.
  void Close();

  SOCKET GetHandle() const { return m_hSocket; }

  // The USB-cable network's own address (its first line), or an empty text.
  static CString GetUsbIpAddress();
  // The terminal's IPv4 address as dotted text into pszOut (16 bytes): the last local address
  // that is not the USB-cable one. pszOut stays as it was when none qualifies.
  static void GetLocalIpAddress(char* pszOut);
  // Binds s away from the USB-cable address. 1 when the lookup ran, 0 without a USB-cable
  // address or when the lookup failed.
  static int BindPPPAddress(SOCKET s);
  // 1 when a reachability host accepted a TCP connection on port 80, 0 when none did.
  static int CheckPPPState();
  static void InitHostTable(SReachTable* pTable);
  // The entry to try next (rotating from the one used last), resolving the names first when
  // none is resolved; -1 when none can be.
  static int CheckGethostbyname(SReachTable* pTable);

 private:
  int ReceiveLoop(void* pData, int nLength, DWORD dwLimit, const std::atomic<int>* pCancel);
  // Binds s to every local address but szUsb (the first success fixes it); 0 when the lookup failed.
  static int BindAwayFrom(SOCKET s, const char* pszUsb);

  SOCKET m_hSocket;
};
