#include "TimeStamp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CLogWriter.h"
#include "platform/platform.h"

namespace {

const long long kEpochFileTime = 116444736000000000LL;  // 1970-01-01 in 100-ns units since 1601
const long long kKstOffsetSeconds = 9 * 3600;

int SystemTimeToSeconds(const SYSTEMTIME& st, long long* pnSeconds) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return 0;
  long long n = static_cast<long long>((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) |
                                       ft.dwLowDateTime);
  *pnSeconds = (n - kEpochFileTime) / 10000000LL;
  return 1;
}

int ReadNumber(const char* p, int nDigits) {
  int n = 0;
  for (int i = 0; i < nDigits; i++) n = n * 10 + (p[i] - '0');
  return n;
}

}  // namespace

int GetElapsedSeconds(const char* pszStamp) {
  if (pszStamp == NULL || pszStamp[0] == 0) return 0;
  for (int i = 0; i < 14; i++) {
    // Stops at the NUL of a short stamp, so nothing behind it is read.
    if (pszStamp[i] < '0' || pszStamp[i] > '9') {
      WriteLog("%s %s[%d] 잘못된 시각[%.14s]\r\n", "<E>", "GetElapsedSeconds", __LINE__, pszStamp);
      return 0;
    }
  }
  SYSTEMTIME st;
  memset(&st, 0, sizeof(st));
  st.wYear = static_cast<WORD>(ReadNumber(pszStamp, 4));
  st.wMonth = static_cast<WORD>(ReadNumber(pszStamp + 4, 2));
  st.wDay = static_cast<WORD>(ReadNumber(pszStamp + 6, 2));
  st.wHour = static_cast<WORD>(ReadNumber(pszStamp + 8, 2));
  st.wMinute = static_cast<WORD>(ReadNumber(pszStamp + 10, 2));
  st.wSecond = static_cast<WORD>(ReadNumber(pszStamp + 12, 2));

  SYSTEMTIME stNow;
  GetLocalTime(&stNow);
  long long nThen = 0, nNow = 0;
  if (!SystemTimeToSeconds(st, &nThen) || !SystemTimeToSeconds(stNow, &nNow)) return 0;
  if (nNow < nThen) return 0;
  long long nDiff = nNow - nThen;
  return nDiff > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(nDiff);
}

int GetKstTimeStamp(char* pszOut, int nOffsetSeconds) {
  SYSTEMTIME st;
  GetSystemTime(&st);
  long long nSeconds = 0;
  if (!SystemTimeToSeconds(st, &nSeconds)) return 0;
  nSeconds += kKstOffsetSeconds + nOffsetSeconds;
  long long nFileTime = nSeconds * 10000000LL + kEpochFileTime;
  if (nFileTime < 0) return 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(nFileTime);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(nFileTime) >> 32);
  SYSTEMTIME stKst;
  if (!FileTimeToSystemTime(&ft, &stKst)) return 0;
  if (stKst.wYear > 9999) return 0;
  char szStamp[32];
  snprintf(szStamp, sizeof(szStamp), "%04d%02d%02d%02d%02d%02d", stKst.wYear, stKst.wMonth, stKst.wDay,
           stKst.wHour, stKst.wMinute, stKst.wSecond);
  memcpy(pszOut, szStamp, 15);
  return 1;
}
