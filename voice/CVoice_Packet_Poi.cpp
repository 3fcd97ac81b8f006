#include "CVoice_Packet_Poi.h"

#include <cstring>

#include "CLogWriter.h"
#include "CVoice_Packet_Exchange.h"

CVoice_Packet_Poi::CVoice_Packet_Poi() : m_pText(NULL), m_nTextLength(0), m_pPoiData(NULL), m_nPoiDataLength(0) {
  memcpy(m_szRequest, "00040013", REQUEST_SIZE);
  memset(m_szReply, 0, sizeof(m_szReply));
}

CVoice_Packet_Poi::~CVoice_Packet_Poi() { FreeReply(); }

void CVoice_Packet_Poi::FreeReply() {
  delete[] m_pText;
  delete[] m_pPoiData;
  m_pText = NULL;
  m_pPoiData = NULL;
  m_nTextLength = 0;
  m_nPoiDataLength = 0;
}

int CVoice_Packet_Poi::SetReply(void* pOwner, const char* pBody, int nLength) {
  CVoice_Packet_Poi* pSelf = static_cast<CVoice_Packet_Poi*>(pOwner);
  if (nLength < BODY_HEAD_SIZE) return 1;  // the head stays as it was: the result check fails
  int nText = CVoice_Packet_Exchange::ParseDigits(pBody + 6, 3);
  int nCount = CVoice_Packet_Exchange::ParseDigits(pBody + 9, 3);
  // The lengths come from the server: the text and the places must lie within the body.
  if (nText < 0 || nCount < 0 || BODY_HEAD_SIZE + nText > nLength) {
    WriteLog("%s %s[%d] POI 응답 길이 오류 Text[%.3s] Count[%.3s] Body[%d]\r\n", "<E>", "CVoice_Packet_Poi::SetReply",
             __LINE__, pBody + 6, pBody + 9, nLength);
    return 0;
  }
  pSelf->FreeReply();
  memcpy(pSelf->m_szReply + CVoice_Packet_Exchange::LENGTH_SIZE, pBody, BODY_HEAD_SIZE);
  if (nText > 0) {
    pSelf->m_pText = new char[nText];
    memcpy(pSelf->m_pText, pBody + BODY_HEAD_SIZE, nText);
    pSelf->m_nTextLength = nText;
  }
  int nData = nLength - BODY_HEAD_SIZE - nText;
  if (nCount > 0 && nData > 0) {
    pSelf->m_pPoiData = new char[nData];
    memcpy(pSelf->m_pPoiData, pBody + BODY_HEAD_SIZE + nText, nData);
    pSelf->m_nPoiDataLength = nData;
  }
  return 1;
}

int CVoice_Packet_Poi::RequestPoi(CBlockingSocket* pSocket) {
  return CVoice_Packet_Exchange::Exchange(pSocket, m_szRequest, m_szReply, SetReply, this,
                                          "CVoice_Packet_Poi::RequestPoi");
}

int CVoice_Packet_Poi::CheckResult(int* pResult) const {
  int bOk = memcmp(m_szReply + 4, "101301", 6) == 0;
  if (pResult) *pResult = bOk;
  return bOk;
}

int CVoice_Packet_Poi::GetPoiCount() const {
  int n = CVoice_Packet_Exchange::ParseDigits(m_szReply + 13, 3);
  return n < 0 ? 0 : n;
}

int CVoice_Packet_Poi::GetPoiData(char* pBuffer, int nSize) const {
  if (pBuffer == NULL || m_pPoiData == NULL || nSize < m_nPoiDataLength) return 0;
  memcpy(pBuffer, m_pPoiData, m_nPoiDataLength);
  return m_nPoiDataLength;
}

int CVoice_Packet_Poi::GetText(char* pBuffer, int nSize) const {
  if (pBuffer == NULL || m_pText == NULL || nSize < m_nTextLength) return 0;
  memcpy(pBuffer, m_pText, m_nTextLength);
  return m_nTextLength;
}
