#include "CCall_Packet_DeferredPayment.h"

#include <cstring>

#include "ByteOrder.h"
#include "CBlockingSocket.h"
#include "CCall_Packet_Exchange.h"
#include "NetDefs.h"

namespace {
const char kWho[] = "CCall_Packet_DeferredPayment::RequestDeferredPayment";
}

CCall_Packet_DeferredPayment::CCall_Packet_DeferredPayment() {
  memset(m_abBody, 0, sizeof(m_abBody));
  memset(m_abReply, 0, sizeof(m_abReply));
  m_Header.SetType(PKT_TYPE_DEFERREDPAYMENT);
  m_Header.SetSubType(0);
  m_Header.SetLength(REQUEST_SIZE);
}

void CCall_Packet_DeferredPayment::SetAmount(DWORD dwAmount) { PutBe32(m_abBody, dwAmount); }

void CCall_Packet_DeferredPayment::SetAdditionalAmount(DWORD dwAmount) { PutBe32(m_abBody + 4, dwAmount); }

int CCall_Packet_DeferredPayment::RequestDeferredPayment() {
  CBlockingSocket sock;
  return CCall_Packet_Exchange::Run(
      &sock, 1, kWho, NULL,
      [this](CBlockingSocket* pSocket, int* pnResult) {
        // The whole request in one send: header and trailer go together.
        BYTE abRequest[REQUEST_SIZE];
        memcpy(abRequest, m_Header.GetData(), CCall_Packet_Header::SIZE);
        memcpy(abRequest + CCall_Packet_Header::SIZE, m_abBody, sizeof(m_abBody));
        if (pSocket->Send(abRequest, REQUEST_SIZE, PKT_SEND_SECONDS) != REQUEST_SIZE) {
          *pnResult |= REQ_ERR_SEND;
          return 0;
        }
        *pnResult |= REQ_HEADER_SENT | REQ_TRAILER_SENT;
        return 1;
      },
      [this](CReplyReader* pReader) { ReadReply(pReader); });
}

int CCall_Packet_DeferredPayment::ReadReply(CReplyReader* pReader) {
  const int nBits = CCall_Packet_Exchange::ReadFixedReply(pReader, m_abReply, REPLY_SIZE);
  memcpy(m_ReplyHeader.GetData(), m_abReply, CCall_Packet_Header::SIZE);
  return nBits;
}
