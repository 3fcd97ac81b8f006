#include "CCall_Packet_WaitAreaList.h"

#include <cstring>

#include "ByteOrder.h"
#include "CReplyReader.h"

namespace {
const char kWho[] = "CCall_Packet_WaitAreaList::RequestWaitAreaList";
}

CCall_Packet_WaitAreaList::CCall_Packet_WaitAreaList() : m_Request(TRAILER_SIZE) {
  memset(m_abHead, 0, sizeof(m_abHead));
  memset(m_abEnd, 0, sizeof(m_abEnd));
  SetGpsLength(PKT_GPS_BLOCK_MIN);
  m_Request.GetHeader().SetSubType(0);
}

int CCall_Packet_WaitAreaList::SetGpsBlock(const BYTE* pData, int nLength) {
  if (!m_Request.SetGpsBlock(pData, nLength)) return 0;
  return SetGpsLength(nLength);
}

int CCall_Packet_WaitAreaList::SetGpsLength(int nBlockLength) {
  if (!m_Request.SetGpsLength(nBlockLength)) return 0;
  m_Request.GetHeader().SetType(PKT_TYPE_WAITAREALIST);
  return 1;
}

int CCall_Packet_WaitAreaList::RequestWaitAreaList() {
  return m_Request.RequestOnce(kWho, [this](CReplyReader* pReader) { ReadReply(pReader); });
}

int CCall_Packet_WaitAreaList::ReadReply(CReplyReader* pReader) {
  if (!pReader->ReadHead(m_abHead, HEAD_SIZE)) {
    pReader->AddBits(REQ_ERR_RECEIVE);
    return pReader->GetBits();
  }
  const int nEntries = GetBe16(m_abHead + 65);
  // Items beyond the count are zero.
  m_List.Clear();
  for (int i = 0; i < nEntries && i < CWaitAreaList::MAX_ITEMS; i++) {
    m_List.SetCount(i);
    if (!pReader->Read(m_Entry.GetData(), CCall_Packet_WaitAreaList_Res::SIZE)) {
      // A reply cut short keeps the entries read so far, without an error bit; entries that
      // the total itself does not hold are a contradiction of the reply.
      if (!pReader->IsBroken()) pReader->AddBits(REQ_ERR_RECEIVE);
      return pReader->GetBits();
    }
    CWaitAreaItem* pItem = m_List.GetItem(i);
    pItem->Clear();
    m_Entry.CopyTo(pItem);
    m_List.SetCount(i + 1);
  }
  // The end's outcome does not matter.
  const int nEnd = pReader->GetRemaining() < END_SIZE ? static_cast<int>(pReader->GetRemaining()) : END_SIZE;
  pReader->Read(m_abEnd, nEnd);
  pReader->AddBits(REQ_REPLY_READ);
  // Beyond 100 entries the rest stays unread: the connection closes.
  if (nEntries <= CWaitAreaList::MAX_ITEMS && !pReader->DrainRest()) pReader->AddBits(REQ_ERR_RECEIVE);
  return pReader->GetBits();
}
