#include "CCall_Packet_CallResult.h"

#include "CCall_Packet_Exchange.h"
#include "CReplyReader.h"

namespace {
const char kWho[] = "CCall_Packet_CallResult::RequestCallResult";
}

CCall_Packet_CallResult::CCall_Packet_CallResult() : m_Request(TRAILER_SIZE) {
  m_Request.GetHeader().SetType(PKT_TYPE_CALLRESULT);
  m_Request.GetHeader().SetSubType(0);
}

int CCall_Packet_CallResult::RequestCallResult() {
  return m_Request.RequestOnce(kWho, [this](CReplyReader* pReader) { ReadReply(pReader); });
}

int CCall_Packet_CallResult::ReadReply(CReplyReader* pReader) {
  // Delivered only when a type-5 reply's record, its tails and the excess all came.
  if (!pReader->ReadHead(m_ReplyHeader.GetData(), CCall_Packet_Header::SIZE) ||
      !CCall_Packet_Exchange::CheckReplyType(m_ReplyHeader, PKT_TYPE_CALLRESULT, kWho) || !m_CallInfo.Read(pReader))
    pReader->AddBits(REQ_ERR_RECEIVE);
  else
    pReader->AddBits(REQ_REPLY_READ);
  return pReader->GetBits();
}
