// CAirUpdate: the schedule, the version texts and the local files (version file, MD5 file, map
// data, free space). The downloads and the update steps are in CAirUpdateFetch.cpp.
#include "CAirUpdate.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CLogWriter.h"
#include "CPatchList.h"
#include "TextParse.h"

namespace {

const char kForceMarker[] = "\\SDMMC\\ExecuteAirUpdate";
const char* const kPeriodFiles[] = {"\\ResidentFlash\\Velkaris\\update.dat", "\\SDMMC\\update.dat"};
const int PERIOD_LENGTH = 7;  // "%04d%02d%01d", written without a terminator
const char kSdiDataFile[] = "\\Torvik\\SKNavi\\Map\\SDI\\SDI_MeshInfo.db";
const TCHAR kUpdaterPath[] = _T("\\ResidentFlash\\Update\\Updater.exe");

const int OWN_MAJOR = 2, OWN_MINOR = 2, OWN_PATCH = 56;
const int REFUSED_MAJOR = 3;
const unsigned VERSION_TEXT_MAX = 255;
const int VERSION_LINE_SIZE = 1024;

void MakePeriod(char* pszOut, size_t nSize) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  snprintf(pszOut, nSize, "%04d%02d%01d", st.wYear, st.wMonth, st.wDay / 10);
}

// The first c in [nFrom, nLength) of the text, or -1; never reads past nLength or a NUL.
long FindChar(const char* pszText, unsigned nFrom, unsigned nLength, char c) {
  for (unsigned i = nFrom; i < nLength && pszText[i] != '\0'; ++i)
    if (pszText[i] == c) return static_cast<long>(i);
  return -1;
}

long FindText(const char* pszText, unsigned nLength, const char* pszWord) {
  const size_t nWord = strlen(pszWord);
  for (unsigned i = 0; i + nWord <= nLength && pszText[i] != '\0'; ++i)
    if (memcmp(pszText + i, pszWord, nWord) == 0) return static_cast<long>(i);
  return -1;
}

// Copies at most nMax bytes of [nFrom, nLength), stopping at a NUL, and terminates.
void CopyBounded(char* pszOut, unsigned nMax, const char* pszText, unsigned nFrom, unsigned nLength) {
  unsigned n = 0;
  while (nFrom + n < nLength && n < nMax && pszText[nFrom + n] != '\0') {
    pszOut[n] = pszText[nFrom + n];
    ++n;
  }
  pszOut[n] = '\0';
}

void CopyField(char* pszOut, const char* pszValue) {
  strncpy(pszOut, pszValue, CAirUpdate::FIELD_SIZE - 1);
  pszOut[CAirUpdate::FIELD_SIZE - 1] = '\0';
}

int IsLeapYear(long nYear) { return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0; }

}  // namespace

// ---- schedule ----

int CAirUpdate::CheckUpdatePeriod() {
  CString strMarker(kForceMarker);
  if (GetFileAttributesW(strMarker) != INVALID_FILE_ATTRIBUTES) {
    CPatchList::RM(kForceMarker);
    WriteLog("%s %s[%d] 강제 업데이트 표시 확인\r\n", "<I>", "CAirUpdate::CheckUpdatePeriod", __LINE__);
    return 1;
  }
  SYSTEMTIME st;
  GetLocalTime(&st);
  if (st.wDay >= 30) return 0;
  char szPeriod[16];
  MakePeriod(szPeriod, sizeof szPeriod);
  for (const char* pszFile : kPeriodFiles) {
    FILE* fp = platform::DeviceFopen(pszFile, "rb");
    if (fp == NULL) continue;
    char szRead[PERIOD_LENGTH + 1] = {};
    size_t nRead = fread(szRead, 1, PERIOD_LENGTH, fp);
    fclose(fp);
    if (nRead == PERIOD_LENGTH && memcmp(szRead, szPeriod, PERIOD_LENGTH) == 0) {
      WriteLog("%s %s[%d] 이번 기간 확인됨[%s][%s]\r\n", "<I>", "CAirUpdate::CheckUpdatePeriod", __LINE__, pszFile,
               szPeriod);
      return 0;
    }
  }
  return 1;
}

void CAirUpdate::SaveUpdatePeriod() {
  char szPeriod[16];
  MakePeriod(szPeriod, sizeof szPeriod);
  for (const char* pszFile : kPeriodFiles) {
    FILE* fp = platform::DeviceFopen(pszFile, "wb");
    if (fp == NULL) {
      WriteLog("%s %s[%d] %s 쓰기 실패\r\n", "<E>", "CAirUpdate::SaveUpdatePeriod", __LINE__, pszFile);
      continue;
    }
    fwrite(szPeriod, 1, PERIOD_LENGTH, fp);
    fclose(fp);
  }
  WriteLog("%s %s[%d] 업데이트 기간[%s]\r\n", "<I>", "CAirUpdate::SaveUpdatePeriod", __LINE__, szPeriod);
}

void CAirUpdate::DeleteUpdatePeriod() {
  for (const char* pszFile : kPeriodFiles) CPatchList::RM(pszFile);
}

// ---- versions ----

int CAirUpdate::CheckVersion(const char* pszText, unsigned nLength, char* pszUrl) {
  if (pszText == NULL) nLength = 0;
  char szVersion[VERSION_TEXT_MAX + 1] = {};
  int bVersion = 0;
  for (unsigned i = 0; i < nLength;) {
    long nAt = FindChar(pszText, i, nLength, 'v');
    if (nAt < 0) nAt = FindChar(pszText, i, nLength, 'V');
    if (nAt < 0) break;
    const unsigned nNext = static_cast<unsigned>(nAt) + 1;
    if (nNext < nLength && isdigit(static_cast<unsigned char>(pszText[nNext]))) {
      CopyBounded(szVersion, VERSION_TEXT_MAX, pszText, nNext, nLength);
      bVersion = 1;
      break;
    }
    // Every later start up to this letter finds the same letter again.
    i = nNext;
  }

  long nUrl = FindText(pszText, nLength, "url:");
  if (nUrl < 0) nUrl = FindText(pszText, nLength, "URL:");
  if (nUrl >= 0 && pszUrl != NULL) {
    CopyBounded(pszUrl, URL_SIZE - 1, pszText, static_cast<unsigned>(nUrl) + 4, nLength);
    for (char* p = pszUrl[0] != '\0' ? pszUrl + 1 : pszUrl; *p != '\0'; ++p) {
      if (*p == ',' || *p == ' ') {
        *p = '\0';
        break;
      }
    }
  }

  if (!bVersion) return 1;
  char aFields[SPLIT_MAX_INDEX + 1][SPLIT_SLOT_SIZE] = {};
  int nFields = SplitFields(&aFields[0][0], szVersion, static_cast<int>(strlen(szVersion)), SPLIT_MAX_INDEX, '.');
  if (nFields < 3) return 1;

  const int nMajor = atoi(aFields[0]);
  char szOffered[64], szOwn[64];
  snprintf(szOffered, sizeof szOffered, "%02d.%02d.%02d", nMajor, atoi(aFields[1]), atoi(aFields[2]));
  snprintf(szOwn, sizeof szOwn, "%02d.%02d.%02d", OWN_MAJOR, OWN_MINOR, OWN_PATCH);
  WriteLog("%s %s[%d] 현재버전[%s] 업데이트버전[%s]\r\n", "<I>", "CAirUpdate::CheckVersion", __LINE__, szOwn, szOffered);
  if (nMajor == REFUSED_MAJOR) {
    WriteLog("%s APP_VER_FIRST[%d] 실행안함\r\n", "<I>", nMajor);
    return 0;
  }
  return strcmp(szOwn, szOffered) >= 0 ? 0 : 1;
}

int CAirUpdate::CheckVersionFile(const char* pszPath, char* pszVersion, char* pszBinName, char* pszMd5Name,
                                 int* pnKB) {
  pszVersion[0] = pszBinName[0] = pszMd5Name[0] = '\0';
  *pnKB = 0;
  FILE* fp = platform::DeviceFopen(pszPath, "rb");
  if (fp == NULL) {
    WriteLog("%s %s[%d] %s 열기 실패\r\n", "<E>", "CAirUpdate::CheckVersionFile", __LINE__, pszPath);
    return 0;
  }
  char szLine[VERSION_LINE_SIZE];
  while (fgets(szLine, sizeof szLine, fp) != NULL) {
    char szKey[FIELD_SIZE] = {}, szValue[FIELD_SIZE] = {}, szThird[FIELD_SIZE] = {};
    sscanf(szLine, "%127s%127s%127s", szKey, szValue, szThird);
    WriteLog("%s[%d] szField [%s][%s][%s]\r\n", "CAirUpdate::CheckVersionFile", __LINE__, szKey, szValue, szThird);
    if (strncmp(szKey, "VERSION", 6) == 0)
      CopyField(pszVersion, szValue);
    else if (strncmp(szKey, "URL_BIN", 7) == 0)
      CopyField(pszBinName, szValue);
    else if (strncmp(szKey, "URL_MD5", 7) == 0)
      CopyField(pszMd5Name, szValue);
    else if (strncmp(szKey, "UPDATE_KB", 9) == 0)
      *pnKB = atoi(szValue);
  }
  fclose(fp);
  return pszBinName[0] != '\0' && pszMd5Name[0] != '\0' && *pnKB > 0;
}

int CAirUpdate::CheckMD5File(const char* pszPath, char* pszOut) {
  pszOut[0] = '\0';
  FILE* fp = platform::DeviceFopen(pszPath, "rb");
  if (fp == NULL) return 0;
  char szRead[MD5_TEXT_SIZE] = {};
  size_t nRead = fread(szRead, 1, MD5_TEXT_SIZE - 1, fp);
  fclose(fp);
  if (nRead != MD5_TEXT_SIZE - 1) return 0;
  WriteLog("%s[%d] szRead [%s]\r\n", "CAirUpdate::CheckMD5File", __LINE__, szRead);
  for (size_t i = 0; i < nRead; ++i)
    if (!isxdigit(static_cast<unsigned char>(szRead[i]))) return 0;
  memcpy(pszOut, szRead, MD5_TEXT_SIZE);
  return strlen(pszOut) == MD5_TEXT_SIZE - 1;
}

// ---- map data ----

void CAirUpdate::SecondsToTm(unsigned int nSeconds, struct tm* pOut) {
  static const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                        {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
  memset(pOut, 0, sizeof *pOut);
  unsigned long nDays = nSeconds / 86400u;
  unsigned long nRest = nSeconds % 86400u;
  pOut->tm_hour = static_cast<int>(nRest / 3600);
  pOut->tm_min = static_cast<int>(nRest / 60 % 60);
  pOut->tm_sec = static_cast<int>(nRest % 60);
  pOut->tm_wday = static_cast<int>((nDays + 4) % 7);  // 1970-01-01 was a Thursday
  long nYear = 1970;
  for (;;) {
    unsigned long nYearDays = IsLeapYear(nYear) ? 366 : 365;
    if (nDays < nYearDays) break;
    nDays -= nYearDays;
    ++nYear;
  }
  pOut->tm_year = static_cast<int>(nYear - 1900);
  pOut->tm_yday = static_cast<int>(nDays);
  const int* pMonths = kMonthDays[IsLeapYear(nYear)];
  int nMonth = 0;
  while (nDays >= static_cast<unsigned long>(pMonths[nMonth])) nDays -= pMonths[nMonth++];
  pOut->tm_mon = nMonth;
  pOut->tm_mday = static_cast<int>(nDays) + 1;
}

int CAirUpdate::GetSDIVersion(char* pszOut) {
  pszOut[0] = '\0';
  FILE* fp = platform::DeviceFopen(kSdiDataFile, "rb");
  if (fp == NULL) return 0;
  unsigned char abHead[8];
  size_t nRead = fread(abHead, 1, sizeof abHead, fp);
  fclose(fp);
  if (nRead < sizeof abHead) return 0;
  unsigned int nSeconds = static_cast<unsigned int>(abHead[4]) | static_cast<unsigned int>(abHead[5]) << 8 |
                          static_cast<unsigned int>(abHead[6]) << 16 | static_cast<unsigned int>(abHead[7]) << 24;
  struct tm t;
  SecondsToTm(nSeconds, &t);
  char szDate[32];  // a 32-bit count of seconds ends in 2106: always eight digits
  snprintf(szDate, sizeof szDate, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  memcpy(pszOut, szDate, SDI_VERSION_SIZE - 1);
  pszOut[SDI_VERSION_SIZE - 1] = '\0';
  WriteLog("%s 현재 SDI 버전[%s]\r\n", "<I>", pszOut);
  return 1;
}

// ---- device ----

int CAirUpdate::GetDiskInfo(unsigned int nKB) {
  WriteLog("GetDiskInfo start\r\n");
  static const char* const kVolumes[] = {"\\ResidentFlash", "\\SDMMC"};
  const unsigned long long nNeeded = 3ull * nKB;
  for (int i = 0; i < 2; ++i) {
    ULARGE_INTEGER free = {}, total = {}, totalFree = {};
    CString strVolume(kVolumes[i]);
    if (!GetDiskFreeSpaceExW(strVolume, &free, &total, &totalFree)) continue;
    const unsigned long long nFreeKB = free.QuadPart / 1024, nTotalKB = total.QuadPart / 1024;
    WriteLog("%s GetDiskInfo[%s][%d / %d]\r\n", "<I>", kVolumes[i], static_cast<int>(nFreeKB),
             static_cast<int>(nTotalKB));
    if (nFreeKB > nNeeded) return i + 1;
  }
  return 0;
}

int CAirUpdate::GetConnectState() {
  DWORD dwFlags = 0;
  if (!InternetGetConnectedState(&dwFlags, 0)) {
    WriteLog("%s %s[%d] 인터넷 연결 없음[0x%x]\r\n", "<E>", "CAirUpdate::GetConnectState", __LINE__,
             static_cast<unsigned>(dwFlags));
    return 0;
  }
  const char* pszKind = (dwFlags & INTERNET_CONNECTION_MODEM) ? "MODEM"
                        : (dwFlags & INTERNET_CONNECTION_LAN) ? "LAN"
                        : (dwFlags & INTERNET_CONNECTION_PROXY) ? "PROXY"
                                                                 : "ETC";
  WriteLog("%s %s[%d] 인터넷 연결[%s]\r\n", "<I>", "CAirUpdate::GetConnectState", __LINE__, pszKind);
  return 1;
}

int CAirUpdate::CheckUpdaterFile() { return GetFileAttributesW(kUpdaterPath) != INVALID_FILE_ATTRIBUTES; }

BOOL CAirUpdate::RunUpdater() {
  PROCESS_INFORMATION pi = {};
  BOOL bResult = CreateProcessW(kUpdaterPath, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi);
  WriteLog("%s %s[%d] Updater 실행[%d]\r\n", bResult ? "<I>" : "<E>", "CAirUpdate::RunUpdater", __LINE__,
           bResult ? 0 : static_cast<int>(GetLastError()));
  if (bResult) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  return bResult;
}
