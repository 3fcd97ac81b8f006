#include "CWaitAreaList.h"

#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "CLogWriter.h"
#include "SaveWholeFile.h"
#include "platform/platform.h"

CWaitAreaList::CWaitAreaList() { Clear(); }

void CWaitAreaList::Clear() {
  memset(m_szDate, 0, sizeof(m_szDate));
  m_nCount = 0;
  for (int i = 0; i < MAX_ITEMS; i++) m_aItems[i].Clear();
}

void CWaitAreaList::SetCount(int nCount) { m_nCount = nCount < 0 ? 0 : nCount > MAX_ITEMS ? MAX_ITEMS : nCount; }

CWaitAreaItem* CWaitAreaList::GetItem(int nIndex) {
  return nIndex >= 0 && nIndex < MAX_ITEMS ? &m_aItems[nIndex] : NULL;
}

const CWaitAreaItem* CWaitAreaList::GetItem(int nIndex) const {
  return nIndex >= 0 && nIndex < MAX_ITEMS ? &m_aItems[nIndex] : NULL;
}

void CWaitAreaList::SetDate(int nYear, int nMonth, int nDay) {
  char szDate[32];
  snprintf(szDate, sizeof(szDate), "%04d%02d%02d", nYear, nMonth, nDay);
  memset(m_szDate, 0, sizeof(m_szDate));
  memcpy(m_szDate, szDate, 8);
}

void CWaitAreaList::ToImage(BYTE* pOut) const {
  memset(pOut, 0, IMAGE_SIZE);
  memcpy(pOut, m_szDate, DATE_SIZE);
  PutLe32(pOut + 12, static_cast<DWORD>(m_nCount));
  for (int i = 0; i < MAX_ITEMS; i++) m_aItems[i].ToImage(pOut + 16 + i * CWaitAreaItem::SIZE);
}

void CWaitAreaList::FromImage(const BYTE* pIn, int nLength) {
  BYTE abImage[IMAGE_SIZE];
  memset(abImage, 0, sizeof(abImage));
  if (pIn != NULL && nLength > 0) memcpy(abImage, pIn, static_cast<size_t>(nLength < IMAGE_SIZE ? nLength : IMAGE_SIZE));
  memcpy(m_szDate, abImage, DATE_SIZE);
  m_szDate[DATE_SIZE - 1] = 0;
  SetCount(static_cast<int>(GetLe32(abImage + 12)));
  for (int i = 0; i < MAX_ITEMS; i++) m_aItems[i].FromImage(abImage + 16 + i * CWaitAreaItem::SIZE);
}

int CWaitAreaList::LoadFile(const char* pszPath) {
  FILE* fp = platform::DeviceFopen(pszPath, "rb");
  if (fp == NULL) return 0;
  BYTE abImage[IMAGE_SIZE];
  size_t nRead = fread(abImage, 1, sizeof(abImage), fp);
  fclose(fp);
  CWaitAreaList* pRead = new CWaitAreaList;
  pRead->FromImage(abImage, static_cast<int>(nRead));
  SYSTEMTIME st;
  GetLocalTime(&st);
  char szToday[32];
  snprintf(szToday, sizeof(szToday), "%04d%02d%02d", st.wYear, st.wMonth, st.wDay);
  int bToday = memcmp(pRead->m_szDate, szToday, 8) == 0;
  if (bToday) {
    *this = *pRead;
    WriteLog("%s LoadWaitAreaList 대기지역 수[%d]\r\n", "<I>", m_nCount);
  }
  delete pRead;
  return bToday;
}

int CWaitAreaList::SaveFile(const char* pszPath) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  SetDate(st.wYear, st.wMonth, st.wDay);
  BYTE abImage[IMAGE_SIZE];
  ToImage(abImage);
  return SaveWholeFile(pszPath, abImage, sizeof(abImage), "CWaitAreaList::SaveFile");
}
