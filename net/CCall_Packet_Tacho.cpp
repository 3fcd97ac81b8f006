#include "CCall_Packet_Tacho.h"

#include <cstring>

#include "ByteOrder.h"
#include "CCall_Packet_Exchange.h"
#include "CDispatchServer.h"
#include "CReplyReader.h"
#include "CSocketException.h"
#include "NetDefs.h"

namespace {

const char kWho[] = "CCall_Packet_Tacho::RequestTacho";
// Offsets within the head behind the header, and the fields the echo must repeat.
const int kCompany = 0, kFileName = 12, kFileSize = 76, kChunk = 80, kLength = 82;
const int kEchoFields[][2] = {{kCompany, 12}, {kFileName, 64}, {kFileSize, 4}, {kChunk, 2}, {kLength, 4}};

}  // namespace

CCall_Packet_Tacho::CCall_Packet_Tacho() {
  memset(m_abHead, 0, sizeof(m_abHead));
  memset(m_abData, 0, sizeof(m_abData));
  memset(m_abReply, 0, sizeof(m_abReply));
  m_Header.SetType(PKT_TYPE_TACHO);
  m_Header.SetSubType(0);
  m_Header.SetLength(HEAD_SIZE);
}

int CCall_Packet_Tacho::Connect() {
  try {
    CDispatchServer::Connect(&m_Socket);
  } catch (CSocketException* e) {
    CCall_Packet_Exchange::LogException("CCall_Packet_Tacho::Connect", __LINE__, e);
    // A socket whose connect failed is of no use: the next request fails at once.
    m_Socket.Close();
    return 0;
  }
  return 1;
}

int CCall_Packet_Tacho::DisConnect() {
  m_Socket.Close();
  return 1;
}

void CCall_Packet_Tacho::SetText(int nOffset, int nWidth, const char* pText, int nLength) {
  if (pText == NULL || nLength < 1 || nLength > nWidth) return;
  memset(m_abHead + nOffset, 0, static_cast<size_t>(nWidth));
  memcpy(m_abHead + nOffset, pText, static_cast<size_t>(nLength));
}

void CCall_Packet_Tacho::SetCompany(const char* pText, int nLength) { SetText(kCompany, 12, pText, nLength); }

void CCall_Packet_Tacho::SetFileName(const char* pText, int nLength) { SetText(kFileName, 64, pText, nLength); }

void CCall_Packet_Tacho::SetFileSize(DWORD dwSize) { PutBe32(m_abHead + kFileSize, dwSize); }

void CCall_Packet_Tacho::SetChunkNumber(WORD wNumber) { PutBe16(m_abHead + kChunk, wNumber); }

DWORD CCall_Packet_Tacho::GetDataLength() const { return GetBe32(m_abHead + kLength); }

void CCall_Packet_Tacho::SetData(const void* pData, unsigned nLength) {
  if (pData != NULL && nLength >= 1 && nLength <= MAX_DATA) {
    memset(m_abData, 0, sizeof(m_abData));
    memcpy(m_abData, pData, nLength);
  } else if (!(pData == NULL && nLength == 0)) {
    return;
  }
  PutBe32(m_abHead + kLength, nLength);
  m_Header.SetLength(HEAD_SIZE + nLength);
}

int CCall_Packet_Tacho::RequestTacho() {
  return CCall_Packet_Exchange::Run(
      &m_Socket, 0, kWho, NULL,
      [this](CBlockingSocket* pSocket, int* pnResult) {
        BYTE abHead[HEAD_SIZE];
        memcpy(abHead, m_Header.GetData(), CCall_Packet_Header::SIZE);
        memcpy(abHead + CCall_Packet_Header::SIZE, m_abHead, ECHO_SIZE);
        if (pSocket->Send(abHead, HEAD_SIZE, PKT_SEND_SECONDS) != HEAD_SIZE) {
          *pnResult |= REQ_ERR_SEND;
          return 0;
        }
        *pnResult |= REQ_HEADER_SENT;
        const int nData = static_cast<int>(GetDataLength());
        if (pSocket->Send(m_abData, nData, PKT_SEND_SECONDS) != nData) {
          *pnResult |= REQ_ERR_SEND;
          return 0;
        }
        *pnResult |= REQ_TRAILER_SENT;
        return 1;
      },
      [this](CReplyReader* pReader) { ReadReply(pReader); });
}

int CCall_Packet_Tacho::ReadReply(CReplyReader* pReader) {
  const int nBits = CCall_Packet_Exchange::ReadFixedReply(pReader, m_abReply, REPLY_SIZE);
  memcpy(m_ReplyHeader.GetData(), m_abReply, CCall_Packet_Header::SIZE);
  return nBits;
}

int CCall_Packet_Tacho::IsEchoOk() const {
  const BYTE* pEcho = m_abReply + CCall_Packet_Header::SIZE;
  for (const auto& field : kEchoFields)
    if (memcmp(pEcho + field[0], m_abHead + field[0], static_cast<size_t>(field[1])) != 0) return 0;
  return 1;
}
