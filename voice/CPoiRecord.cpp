#include "CPoiRecord.h"

#include <cstdio>
#include <cstring>

CPoiRecord::CPoiRecord() { Clear(); }

void CPoiRecord::Clear() { memset(m_szData, 0, sizeof(m_szData)); }

int CPoiRecord::FieldNumber(int nOffset, int nSize) const {
  int v = 0;
  for (int i = 0; i < nSize; ++i) {
    char c = m_szData[nOffset + i];
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}

void CPoiRecord::PutNumber(int nOffset, int nSize, unsigned nValue) {
  char szDigits[16];
  int n = snprintf(szDigits, sizeof(szDigits), "%u", nValue);
  memset(m_szData + nOffset, 0, nSize);
  memcpy(m_szData + nOffset, szDigits, n < nSize ? n : nSize);
}

int CPoiRecord::GetLongitude() const { return FieldNumber(LON_OFFSET, COORD_SIZE); }

int CPoiRecord::GetLatitude() const { return FieldNumber(LAT_OFFSET, COORD_SIZE); }

const char* CPoiRecord::GetAddress() const { return m_szData + TEXT_OFFSET; }

int CPoiRecord::GetAddressLength() const {
  return static_cast<int>(strnlen(m_szData + TEXT_OFFSET, RECORD_SIZE - TEXT_OFFSET));
}

int CPoiRecord::SetPoi(const char* pText, int nText, unsigned nLongitude, unsigned nLatitude) {
  if (nLongitude > MAX_COORD || nLatitude > MAX_COORD) return 0;
  if (pText == NULL || nText < 0) nText = 0;
  if (nText > MAX_TEXT) nText = MAX_TEXT;
  memset(m_szData + TEXT_OFFSET, 0, RECORD_SIZE - TEXT_OFFSET);
  if (nText > 0) memcpy(m_szData + TEXT_OFFSET, pText, nText);
  PutNumber(LON_OFFSET, COORD_SIZE, nLongitude);
  PutNumber(LAT_OFFSET, COORD_SIZE, nLatitude);
  PutNumber(TEXT_LENGTH_OFFSET, TEXT_LENGTH_SIZE, static_cast<unsigned>(nText));
  return 1;
}

int CPoiRecord::Parse(const char* pData, int nLength) {
  if (pData == NULL || nLength < HEAD_SIZE) return 0;
  Clear();
  memcpy(m_szData, pData, HEAD_SIZE);
  int nText = FieldNumber(TEXT_LENGTH_OFFSET, TEXT_LENGTH_SIZE);
  if (nText >= 1 && nText <= MAX_TEXT && nLength >= HEAD_SIZE + nText) memcpy(m_szData + TEXT_OFFSET, pData + HEAD_SIZE, nText);
  return HEAD_SIZE + nText;
}
