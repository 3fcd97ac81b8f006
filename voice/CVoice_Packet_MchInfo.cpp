#include "CVoice_Packet_MchInfo.h"

#include <cstdio>
#include <cstring>

#include "CVoice_Packet_Exchange.h"

CVoice_Packet_MchInfo::CVoice_Packet_MchInfo() {
  memset(m_szRequest, 0, sizeof(m_szRequest));
  memset(m_szReply, 0, sizeof(m_szReply));
  char szHead[9];
  snprintf(szHead, sizeof(szHead), "%04d0001", REQUEST_SIZE - CVoice_Packet_Exchange::LENGTH_SIZE);
  memcpy(m_szRequest, szHead, 8);
  m_szRequest[KIND_OFFSET] = '1';
}

void CVoice_Packet_MchInfo::SetPhoneNumber(const char* pszPhone, int nLength) {
  if (pszPhone == NULL || nLength < 1 || nLength > PHONE_SIZE) return;
  memset(m_szRequest + PHONE_OFFSET, 0, PHONE_SIZE);
  memcpy(m_szRequest + PHONE_OFFSET, pszPhone, nLength);
}

void CVoice_Packet_MchInfo::SetCityFlag(int bPresent) { m_szRequest[CITY_FLAG_OFFSET] = bPresent ? 'Y' : 'N'; }

void CVoice_Packet_MchInfo::SetCityCode(const char* pszCode, int nLength) {
  if (pszCode == NULL || nLength < 1 || nLength > CITY_SIZE) return;
  memset(m_szRequest + CITY_OFFSET, 0, CITY_SIZE);
  memcpy(m_szRequest + CITY_OFFSET, pszCode, nLength);
}

int CVoice_Packet_MchInfo::SetReply(void* pReplyHead, const char* pBody, int nLength) {
  // A body too short for a code and a result leaves the head as it was: the caller's check fails.
  if (nLength > 5) memcpy(static_cast<char*>(pReplyHead) + CVoice_Packet_Exchange::LENGTH_SIZE, pBody, 6);
  return 1;
}

int CVoice_Packet_MchInfo::RequestMchInfo(CBlockingSocket* pSocket) {
  return CVoice_Packet_Exchange::Exchange(pSocket, m_szRequest, m_szReply, SetReply, m_szReply,
                                          "CVoice_Packet_MchInfo::RequestMchInfo");
}

int CVoice_Packet_MchInfo::IsReplyOk() const { return memcmp(m_szReply + 4, "100101", 6) == 0; }
