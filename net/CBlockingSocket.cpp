#include "CBlockingSocket.h"

#include <cstring>

#include "CSocketException.h"

IMPLEMENT_DYNAMIC(CBlockingSocket, CObject)

namespace {

int IsDottedText(const char* psz) {
  for (; *psz; psz++)
    if (!((*psz >= '0' && *psz <= '9') || *psz == '.')) return 0;
  return 1;
}

// 1 readable (or writable), 0 time-out; a select error throws.
int WaitReady(SOCKET s, int bWrite, long lSeconds) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv;
  tv.tv_sec = lSeconds;
  tv.tv_usec = 0;
  int n = bWrite ? select(0, NULL, &set, NULL, &tv) : select(0, &set, NULL, NULL, &tv);
  if (n == SOCKET_ERROR) throw new CSocketException("CSocketException select", 0);
  return n > 0;
}

}  // namespace

CBlockingSocket::CBlockingSocket() : m_hSocket(0) {}

CBlockingSocket::~CBlockingSocket() {}

void CBlockingSocket::Create(int nType) {
  SOCKET s = socket(AF_INET, nType, 0);
  if (s == INVALID_SOCKET) throw new CSocketException("CSocketException socket", 0);
  m_hSocket = s;
  LINGER linger;
  linger.l_onoff = 1;
  linger.l_linger = 0;
  setsockopt(m_hSocket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof(linger));
}

int CBlockingSocket::Connect(const char* pszHost, int nPort, int nQuiet) {
  char szHost[HOST_TEXT_SIZE];
  szHost[0] = 0;
  if (pszHost != NULL) {
    strncpy(szHost, pszHost, sizeof(szHost) - 1);
    szHost[sizeof(szHost) - 1] = 0;
  }
  if (!IsDottedText(szHost)) {
    hostent* pHost = gethostbyname(szHost);
    // An unknown name stays as it is: inet_addr then gives no address and the connect throws.
    if (pHost != NULL && pHost->h_addr_list[0] != NULL) {
      in_addr addr;
      memcpy(&addr.s_addr, pHost->h_addr_list[0], 4);
      strncpy(szHost, inet_ntoa(addr), sizeof(szHost) - 1);
    }
  }
  Close();
  Create(SOCK_STREAM);
  BindLocalAddress();
  sockaddr_in address;
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(nPort));
  address.sin_addr.s_addr = inet_addr(szHost);
  ConnectAddress(&address, nQuiet);
  return 1;
}

void CBlockingSocket::ConnectAddress(const sockaddr_in* pAddress, int nQuiet) {
  if (connect(m_hSocket, reinterpret_cast<const sockaddr*>(pAddress), sizeof(*pAddress)) == SOCKET_ERROR)
    throw new CSocketException("CSocketException connect", nQuiet != 1);
}

int CBlockingSocket::Send(const void* pData, int nLength, int nSeconds) {
  if (m_hSocket == 0) return -1;
  if (nLength < 1) return 0;
  const DWORD dwStart = GetTickCount();
  if (!WaitReady(m_hSocket, 1, nSeconds)) return -1;
  // A writable socket still blocks while the peer reads nothing: the sends share the wait's
  // time-out, so a server that stops reading cannot hold the thread for ever.
  DWORD dwElapsed = GetTickCount() - dwStart;
  DWORD dwLimit = static_cast<DWORD>(nSeconds) * 1000u;
  DWORD dwLeft = dwElapsed < dwLimit ? dwLimit - dwElapsed : 1;
  setsockopt(m_hSocket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&dwLeft), sizeof(dwLeft));
  const char* p = static_cast<const char*>(pData);
  int nSent = 0;
  while (nSent < nLength) {
    int n = send(m_hSocket, p + nSent, nLength - nSent, 0);
    if (n == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAETIMEDOUT) return -1;
      throw new CSocketException("CSocketException send", 0);
    }
    nSent += n;
  }
  return nLength;
}

int CBlockingSocket::Receive(void* pData, int nLength, int nSeconds) {
  return ReceiveLoop(pData, nLength, static_cast<DWORD>(nSeconds) * 1000u, NULL);
}

int CBlockingSocket::ReceiveWithin(void* pData, int nLength, DWORD dwMilliseconds) {
  return ReceiveLoop(pData, nLength, dwMilliseconds, NULL);
}

int CBlockingSocket::ReceiveWithCancel(void* pData, int nLength, int nSeconds, const std::atomic<int>* pCancel) {
  return ReceiveLoop(pData, nLength, static_cast<DWORD>(nSeconds) * 1000u, pCancel);
}

int CBlockingSocket::ReceiveLoop(void* pData, int nLength, DWORD dwLimit, const std::atomic<int>* pCancel) {
  if (m_hSocket == 0) return -1;
  if (nLength < 1) return 0;
  char* p = static_cast<char*>(pData);
  const DWORD dwStart = GetTickCount();
  int nReceived = 0;
  int nEmptyReads = 0;
  for (;;) {
    if (nReceived >= nLength) return nReceived;
    if (GetTickCount() - dwStart > dwLimit) return -1;
    if (pCancel != NULL && pCancel->load() == 1) return -1;
    // One-second slices: the cancel flag and the time-out are looked at between them.
    if (!WaitReady(m_hSocket, 0, 1)) continue;
    int n = recv(m_hSocket, p + nReceived, nLength - nReceived, 0);
    if (n == SOCKET_ERROR) throw new CSocketException("CSocketException recv", 0);
    if (n == 0) {
      // A closed peer is always readable: the empty reads follow one another at once.
      if (++nEmptyReads > EMPTY_READS) throw new CSocketException("CSocketException select != 0 recv = 0", 0);
      continue;
    }
    nReceived += n;
  }
}

void CBlockingSocket::Close() {
  if (m_hSocket == 0) return;
  shutdown(m_hSocket, SD_BOTH);
  closesocket(m_hSocket);
  m_hSocket = 0;
}
