#include "CCallRecord.h"

#include <cstring>

#include "ByteOrder.h"

namespace {

void PutField(BYTE* pImage, int nOffset, int nWidth, const char* pszField) {
  // The held text is at most nWidth bytes followed by at least one NUL.
  memset(pImage + nOffset, 0, nWidth);
  memcpy(pImage + nOffset, pszField, strnlen(pszField, nWidth));
}

void GetField(const BYTE* pImage, int nOffset, int nWidth, char* pField) {
  memcpy(pField, pImage + nOffset, nWidth);
  pField[nWidth] = 0;
}

int GetInt(const BYTE* pImage, int nOffset) { return static_cast<int>(GetLe32(pImage + nOffset)); }

void PutInt(BYTE* pImage, int nOffset, int nValue) { PutLe32(pImage + nOffset, static_cast<DWORD>(nValue)); }

}  // namespace

CCallRecord::CCallRecord() { Reset(); }

void CCallRecord::Reset() {
  m_bState = CALLSTATE_NONE;
  m_bType = 0;
  memset(m_szPhone, 0, sizeof(m_szPhone));
  m_nPhoneDisplay = 0;
  memset(m_szStartName, 0, sizeof(m_szStartName));
  m_nStartLon = 0;
  m_nStartLat = 0;
  memset(m_szArrivalName, 0, sizeof(m_szArrivalName));
  m_nArrivalLon = 0;
  m_nArrivalLat = 0;
  memset(m_szCallId, 0, sizeof(m_szCallId));
  memset(m_szSaveTime, 0, sizeof(m_szSaveTime));
  memset(m_szReserveTime, 0, sizeof(m_szReserveTime));
  m_nVoiceCall = 0;
  memset(m_szMemo, 0, sizeof(m_szMemo));
  memset(m_szAdditionalFee, 0, sizeof(m_szAdditionalFee));
}

void CCallRecord::ClearKeepingId() {
  char szCallId[CALL_ID_WIDTH + 1];
  char szSaveTime[SAVE_TIME_WIDTH + 1];
  memcpy(szCallId, m_szCallId, sizeof(szCallId));
  memcpy(szSaveTime, m_szSaveTime, sizeof(szSaveTime));
  Reset();
  memcpy(m_szCallId, szCallId, sizeof(szCallId));
  memcpy(m_szSaveTime, szSaveTime, sizeof(szSaveTime));
}

void CCallRecord::GetImage(BYTE* pOut) const {
  memset(pOut, 0, RECORD_SIZE);
  pOut[OFF_STATE] = m_bState;
  pOut[OFF_TYPE] = m_bType;
  PutField(pOut, OFF_PHONE, PHONE_WIDTH, m_szPhone);
  PutInt(pOut, OFF_PHONE_DISPLAY, m_nPhoneDisplay);
  PutField(pOut, OFF_START_NAME, NAME_WIDTH, m_szStartName);
  PutInt(pOut, OFF_START_LON, m_nStartLon);
  PutInt(pOut, OFF_START_LAT, m_nStartLat);
  PutField(pOut, OFF_ARRIVAL_NAME, NAME_WIDTH, m_szArrivalName);
  PutInt(pOut, OFF_ARRIVAL_LON, m_nArrivalLon);
  PutInt(pOut, OFF_ARRIVAL_LAT, m_nArrivalLat);
  PutField(pOut, OFF_CALL_ID, CALL_ID_WIDTH, m_szCallId);
  PutField(pOut, OFF_SAVE_TIME, SAVE_TIME_WIDTH, m_szSaveTime);
  PutField(pOut, OFF_RESERVE_TIME, RESERVE_TIME_WIDTH, m_szReserveTime);
  PutInt(pOut, OFF_VOICE_CALL, m_nVoiceCall);
  PutField(pOut, OFF_MEMO, MEMO_WIDTH, m_szMemo);
  PutField(pOut, OFF_ADDITIONAL_FEE, ADDITIONAL_FEE_WIDTH, m_szAdditionalFee);
}

void CCallRecord::SetImage(const BYTE* pData, int nLength) {
  if (pData == nullptr || nLength <= 0) return;
  if (nLength > RECORD_SIZE) nLength = RECORD_SIZE;
  BYTE abImage[RECORD_SIZE];
  GetImage(abImage);
  memcpy(abImage, pData, nLength);
  m_bState = abImage[OFF_STATE];
  m_bType = abImage[OFF_TYPE];
  GetField(abImage, OFF_PHONE, PHONE_WIDTH, m_szPhone);
  m_nPhoneDisplay = GetInt(abImage, OFF_PHONE_DISPLAY);
  GetField(abImage, OFF_START_NAME, NAME_WIDTH, m_szStartName);
  m_nStartLon = GetInt(abImage, OFF_START_LON);
  m_nStartLat = GetInt(abImage, OFF_START_LAT);
  GetField(abImage, OFF_ARRIVAL_NAME, NAME_WIDTH, m_szArrivalName);
  m_nArrivalLon = GetInt(abImage, OFF_ARRIVAL_LON);
  m_nArrivalLat = GetInt(abImage, OFF_ARRIVAL_LAT);
  GetField(abImage, OFF_CALL_ID, CALL_ID_WIDTH, m_szCallId);
  GetField(abImage, OFF_SAVE_TIME, SAVE_TIME_WIDTH, m_szSaveTime);
  GetField(abImage, OFF_RESERVE_TIME, RESERVE_TIME_WIDTH, m_szReserveTime);
  m_nVoiceCall = GetInt(abImage, OFF_VOICE_CALL);
  GetField(abImage, OFF_MEMO, MEMO_WIDTH, m_szMemo);
  GetField(abImage, OFF_ADDITIONAL_FEE, ADDITIONAL_FEE_WIDTH, m_szAdditionalFee);
}

int CCallRecord::HasPrefix(const char* pszPrefix) const {
  if (pszPrefix == nullptr) return 0;
  return strncmp(m_szStartName, pszPrefix, strlen(pszPrefix)) == 0 ? 1 : 0;
}

void CCallRecord::PutText(char* pField, int nWidth, const char* psz) {
  memset(pField, 0, nWidth + 1);
  if (psz != nullptr) memcpy(pField, psz, strnlen(psz, nWidth));
}
