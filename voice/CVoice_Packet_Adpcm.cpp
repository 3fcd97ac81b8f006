#include "CVoice_Packet_Adpcm.h"

#include <cstdio>
#include <cstring>

#include "CVoice_Packet_Exchange.h"
#include "CVoice_Packet_MchInfo.h"

CVoice_Packet_Adpcm::CVoice_Packet_Adpcm() {
  memset(m_szRequest, 0, sizeof(m_szRequest));
  memset(m_szReply, 0, sizeof(m_szReply));
  memcpy(m_szRequest + 4, "0002", 4);
}

int CVoice_Packet_Adpcm::SetData(const void* pData, int nLength) {
  if (pData == NULL || nLength < 1 || nLength > MAX_DATA_SIZE) return 0;
  memset(m_szRequest + HEAD_SIZE, 0, MAX_DATA_SIZE);
  memcpy(m_szRequest + HEAD_SIZE, pData, nLength);
  char szLength[5];
  snprintf(szLength, sizeof(szLength), "%04d", nLength + 5);
  memcpy(m_szRequest, szLength, 4);
  return nLength;
}

void CVoice_Packet_Adpcm::SetMore(int bMore) { m_szRequest[MORE_OFFSET] = bMore ? '1' : '0'; }

void CVoice_Packet_Adpcm::ClearReply() { memset(m_szReply, 0, sizeof(m_szReply)); }

int CVoice_Packet_Adpcm::RequestAdpcm(CBlockingSocket* pSocket) {
  return CVoice_Packet_Exchange::Exchange(pSocket, m_szRequest, m_szReply, CVoice_Packet_MchInfo::SetReply,
                                          m_szReply, "CVoice_Packet_Adpcm::RequestAdpcm");
}

int CVoice_Packet_Adpcm::IsReplyOk() const { return memcmp(m_szReply + 4, "100201", 6) == 0; }
