#include "CCall_Packet_GpsRequest.h"

#include <climits>
#include <cstring>

#include "CBlockingSocket.h"
#include "CCall_Packet_Exchange.h"
#include "CGpsBlock.h"

CCall_Packet_GpsRequest::CCall_Packet_GpsRequest(int nTrailerSize)
    : m_nTrailerSize(nTrailerSize < 0 ? 0 : nTrailerSize > TRAILER_MAX ? TRAILER_MAX : nTrailerSize) {
  memset(m_abBlock, 0, sizeof(m_abBlock));
  memset(m_abTrailer, 0, sizeof(m_abTrailer));
  // An empty block: no base, no pairs, the default interval.
  m_abBlock[12] = CGpsBlock::INTERVAL_MIN;
  SetGpsLength(PKT_GPS_BLOCK_MIN);
}

int CCall_Packet_GpsRequest::GetBlockLength() const {
  // The total is any 32-bit value a caller set: taken apart in 64 bits, then held within int.
  const long long n = static_cast<long long>(m_Header.GetLength()) - CCall_Packet_Header::SIZE - m_nTrailerSize;
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int CCall_Packet_GpsRequest::SetGpsBlock(const BYTE* pData, int nLength) {
  if (pData == NULL || nLength < PKT_GPS_BLOCK_MIN || nLength > PKT_GPS_BLOCK_SIZE) return 0;
  memcpy(m_abBlock, pData, static_cast<size_t>(nLength));
  return SetGpsLength(nLength);
}

int CCall_Packet_GpsRequest::SetGpsLength(int nBlockLength) {
  if (nBlockLength < PKT_GPS_BLOCK_MIN || nBlockLength > PKT_GPS_BLOCK_SIZE) return 0;
  m_Header.SetLength(static_cast<DWORD>(CCall_Packet_Header::SIZE + nBlockLength + m_nTrailerSize));
  return 1;
}

int CCall_Packet_GpsRequest::Send(CBlockingSocket* pSocket, int* pnResult) const {
  int nBlock = GetBlockLength();
  // The total was set by SetGpsLength or by a caller's SetLength; never send outside the block.
  if (nBlock < 0) nBlock = 0;
  if (nBlock > PKT_GPS_BLOCK_SIZE) nBlock = PKT_GPS_BLOCK_SIZE;
  if (pSocket->Send(m_Header.GetData(), CCall_Packet_Header::SIZE, PKT_SEND_SECONDS) != CCall_Packet_Header::SIZE) {
    *pnResult |= REQ_ERR_SEND;
    return 0;
  }
  *pnResult |= REQ_HEADER_SENT;
  if (pSocket->Send(m_abBlock, nBlock, PKT_SEND_SECONDS) != nBlock) {
    *pnResult |= REQ_ERR_SEND;
    return 0;
  }
  *pnResult |= REQ_BODY_SENT;
  if (pSocket->Send(m_abTrailer, m_nTrailerSize, PKT_SEND_SECONDS) != m_nTrailerSize) {
    *pnResult |= REQ_ERR_SEND;
    return 0;
  }
  *pnResult |= REQ_TRAILER_SENT;
  return 1;
}

int CCall_Packet_GpsRequest::RequestOnce(const char* pszWho,
                                         const std::function<void(CReplyReader*)>& readReply) const {
  CBlockingSocket sock;
  return CCall_Packet_Exchange::Run(
      &sock, 1, pszWho, NULL, [this](CBlockingSocket* pSocket, int* pnResult) { return Send(pSocket, pnResult); },
      readReply);
}
