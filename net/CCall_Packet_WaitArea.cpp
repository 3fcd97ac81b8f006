#include "CCall_Packet_WaitArea.h"

#include "CCall_Packet_Exchange.h"

namespace {
const char kWho[] = "CCall_Packet_WaitArea::RequestWaitArea";
}

CCall_Packet_WaitArea::CCall_Packet_WaitArea() : m_Request(TRAILER_SIZE) {
  m_Request.GetHeader().SetType(PKT_TYPE_WAITAREA);
  m_Request.GetHeader().SetSubType(0);
}

int CCall_Packet_WaitArea::RequestWaitArea() {
  // A registration always goes as Ride Code 0.
  m_Request.GetHeader().SetRideCode(0);
  return m_Request.RequestOnce(kWho, [this](CReplyReader* pReader) { ReadReply(pReader); });
}

int CCall_Packet_WaitArea::ReadReply(CReplyReader* pReader) {
  return CCall_Packet_Exchange::ReadFixedReply(pReader, m_Reply.GetData(), CCall_Packet_WaitArea_Res::SIZE);
}
