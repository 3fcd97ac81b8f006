#include "CCall_Packet_CallLogin.h"

#include <cstring>

#include "CCall_Packet_Exchange.h"
#include "CReplyReader.h"

namespace {
const char kWho[] = "CCall_Packet_CallLogin::RequestCallLogin";
}

CCall_Packet_CallLogin::CCall_Packet_CallLogin() : m_Request(TRAILER_SIZE) {
  memset(m_abReply, 0, sizeof(m_abReply));
  m_Request.GetHeader().SetType(PKT_TYPE_CALLLOGIN);
  m_Request.GetHeader().SetSubType(0);
}

int CCall_Packet_CallLogin::RequestCallLogin() {
  return m_Request.RequestOnce(kWho, [this](CReplyReader* pReader) { ReadReply(pReader); });
}

int CCall_Packet_CallLogin::ReadReply(CReplyReader* pReader) {
  const int nBits = CCall_Packet_Exchange::ReadFixedReply(pReader, m_abReply, REPLY_SIZE);
  memcpy(m_ReplyHeader.GetData(), m_abReply, CCall_Packet_Header::SIZE);
  return nBits;
}
