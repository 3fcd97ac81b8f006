// The call-data object's device concerns: the driver's call settings in Call.ini, the version
// texts of the program and its neighbours (and MDTInfo.ini for the device), the terminal clock
// with the log pruning that starts once it is right, and the test position.
#include "CCallData.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CLogWriter.h"
#include "CPatchList.h"
#include "CRecordLock.h"
#include "CSettings.h"

namespace {

const char kCallIniFile[] = "\\ResidentFlash\\Velkaris\\Call.ini";
const char kMdtInfoFile[] = "\\ResidentFlash\\Velkaris\\MDTInfo.ini";
const char kSkNaviFile[] = "\\SDMMC\\SKNavi\\SKNavi.ini";
const char kGiniVersionFile[] = "\\SDMMC\\GiniVersion.ini";
const char kCardVersionFile[] = "\\ResidentFlash\\Velkaris\\Card\\Card_Ver.ini";
const char kLauncherVersionFile[] = "\\ResidentFlash\\Velkaris\\Launcher\\version.ini";
const char kPppVersionFile[] = "\\ResidentFlash\\Velkaris\\VelkPPPd.ini";
const char kLogMsgMarker[] = "\\ResidentFlash\\Velkaris\\LogMsg";

const char kTakeOnSection[] = "[승차중배차]";
const char kExternalSection[] = "[외부콜]";

enum {
  CONFIG_LINE_SIZE = 1024,   // a Call.ini or VelkPPPd.ini line: 1,023 characters
  VERSION_LINE_SIZE = 256,   // a version file line: 255 characters
  VERSION_LINES = 10,        // only the first lines of a version file are read
  VERSION_CHARS = 10,        // the server and the screens take at most 10 characters
  MDT_INFO_MAX = 1024,
  TAKEON_TIME_DEFAULT = 3,
  TAKEON_TIME_MAX = 50,
  COPYDATA_SHOWMSG_CODE = 9006,  // the main window shows the text in a message box
  SHOWMSG_TIMEOUT_MS = 5000,
  LOG_KEEP_SECONDS = 259200,      // 3 days
  TACHO_KEEP_SECONDS = 2592000,   // 30 days
  TIME_MIN_YEAR = 2010,
};

const char* TakeOnTypeWord(int nType) {
  switch (nType) {
    case TAKEON_TYPE_AUTO:
      return "자동사용";
    case TAKEON_TYPE_MANUAL:
      return "수동사용";
    default:
      return "사용안함";
  }
}

int FileExists(const char* pszPath) {
  std::u16string strPath = platform::Cp949ToUtf16(pszPath);
  return GetFileAttributesW(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The test position's steps and sums grow with every message from outside: held at the ends of
// int instead of overflowing.
int Saturate(long long n) {
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

// A decimal value of a settings file; out-of-range numbers saturate instead of overflowing.
int ParseInt(const char* psz) {
  long n = strtol(psz, NULL, 10);
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

// Upper-cases the ASCII letters only; the second byte of a CP949 character is left alone.
void UpperAscii(char* psz) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(psz); *p; ++p) {
    if (*p >= 0x81 && p[1] != 0) {
      ++p;
      continue;
    }
    if (*p >= 'a' && *p <= 'z') *p = static_cast<unsigned char>(*p - 'a' + 'A');
  }
}

void StripLineEnd(char* psz) {
  size_t n = strlen(psz);
  while (n > 0 && (psz[n - 1] == '\n' || psz[n - 1] == '\r')) psz[--n] = 0;
}

// Copies at most nMax characters of pszFrom into pszField (of nMax + 1 bytes or more), stopping
// at the text's end, so a line shorter than the version's place gives a shorter text.
void CopyBounded(char* pszField, const char* pszFrom, int nMax) {
  size_t n = strnlen(pszFrom, nMax);
  memcpy(pszField, pszFrom, n);
  pszField[n] = 0;
}

// The text nOffset characters behind psz, or its end when the text is shorter.
const char* TextAt(const char* psz, int nOffset) {
  for (int i = 0; i < nOffset && *psz != 0; ++i) ++psz;
  return psz;
}

// Puts at most four characters of the text nOffset characters behind psz at pszField.
void PutFour(char* pszField, const char* psz, int nOffset) {
  const char* pszAt = TextAt(psz, nOffset);
  memcpy(pszField, pszAt, strnlen(pszAt, 4));
}

// Reads the first VERSION_LINES lines of a version file, upper-cased and without line ends, and
// hands each to f. 0 when the file cannot be opened.
template <class F>
int ForVersionLines(const char* pszPath, F f) {
  FILE* fp = platform::DeviceFopen(pszPath, "rb");
  if (fp == NULL) return 0;
  char szLine[VERSION_LINE_SIZE];
  for (int i = 0; i < VERSION_LINES && fgets(szLine, sizeof szLine, fp); ++i) {
    StripLineEnd(szLine);
    UpperAscii(szLine);
    f(i, szLine);
  }
  fclose(fp);
  return 1;
}

int DaysInMonth(int nYear, int nMonth) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (nMonth == 2 && ((nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0)) return 29;
  return kDays[nMonth - 1];
}

// The number in the digits of p[nOffset .. nOffset + nDigits), stopping at the first non-digit
// (a NUL included), so a short text is never read past its end.
int DigitsAt(const char* p, int nOffset, int nDigits, int* pbComplete) {
  int n = 0;
  for (int i = 0; i < nOffset + nDigits; ++i) {
    if (p[i] < '0' || p[i] > '9') {
      *pbComplete = 0;
      return n;
    }
    if (i >= nOffset) n = n * 10 + (p[i] - '0');
  }
  return n;
}

}  // namespace

// ---- Call.ini ----

void CCallData::SaveCallConfig() {
  int nType = m_bTakeOnType.load();
  int nTime = m_bTakeOnTime.load();
  int bUI = m_bTakeOnUI.load();
  int bExternal = m_bExternalCallEnable.load();
  char szText[512];
  int n = snprintf(szText, sizeof szText,
                   "%s\n"
                   "// 1 : 자동, 2 : 수동, 0 : 사용안함\n"
                   "TYPE\t%d\n"
                   "// 1 : UI 활성화, 0 : UI 비활성화\n"
                   "UI\t%d\n"
                   "// 승차 후 배차 활성화 시간(분)\n"
                   "TIME\t%d\n",
                   kTakeOnSection, nType, bUI, nTime);
  WriteLog("%s 승차중 배차 Config 저장[%s][%d분][%s]\r\n", "<I>", TakeOnTypeWord(nType), nTime,
           bUI ? "UI활성화" : "UI비활성화");
  n += snprintf(szText + n, sizeof szText - n,
                "%s\n"
                "// 1 : 사용, 0 : 사용안함\n"
                "ENABLE\t%d\n",
                kExternalSection, bExternal);
  std::u16string strPath = platform::Cp949ToUtf16(kCallIniFile);
  if (!platform::WriteFileSafely(strPath.c_str(), szText, n))
    WriteLog("%s %s[%d] %s 저장 실패[%u]\r\n", "<E>", "CCallData::SaveCallConfig", __LINE__, kCallIniFile,
             static_cast<unsigned>(GetLastError()));
}

void CCallData::SetTakeOnCallType(int nType) {
  if (nType != m_bTakeOnType.load()) {
    m_bTakeOnType = static_cast<BYTE>(nType < TAKEON_TYPE_OFF || nType > TAKEON_TYPE_MANUAL ? TAKEON_TYPE_OFF : nType);
    SaveCallConfig();
  }
  WriteLog("%s 승차중 배차[%s]\r\n", "<I>", TakeOnTypeWord(m_bTakeOnType.load()));
}

void CCallData::SetTakeOnCallTime(int nMinutes) {
  if (nMinutes != m_bTakeOnTime.load()) {
    m_bTakeOnTime = static_cast<BYTE>(nMinutes < 1 || nMinutes > TAKEON_TIME_MAX ? TAKEON_TIME_DEFAULT : nMinutes);
    SaveCallConfig();
  }
  WriteLog("%s 승차중 배차 전환시간[%d분]\r\n", "<I>", m_bTakeOnTime.load());
}

void CCallData::SetTakeOnCallUI(int bFlag) {
  if (bFlag != m_bTakeOnUI.load()) {
    m_bTakeOnUI = bFlag ? 1 : 0;
    SaveCallConfig();
  }
  WriteLog("%s 승차중배차 UI[%s]\r\n", "<I>", m_bTakeOnUI.load() ? "활성화" : "비활성화");
}

void CCallData::SetExternalCallEnable(int bFlag) {
  if (bFlag != m_bExternalCallEnable.load()) {
    m_bExternalCallEnable = bFlag ? 1 : 0;
    SaveCallConfig();
  }
  WriteLog("%s 외부콜 UI 설정[%s]\r\n", "<I>", m_bExternalCallEnable.load() ? "설정" : "종료");
}

int CCallData::GetCallConfigFlags() const {
  return (m_bTakeOnUI.load() ? 2 : 0) + (m_bExternalCallEnable.load() ? 1 : 0);
}

void CCallData::LoadCallConfig() {
  // The defaults are stored directly, so that a second load never rewrites the file with them.
  m_bTakeOnTime = TAKEON_TIME_DEFAULT;
  m_bTakeOnType = TAKEON_TYPE_OFF;
  m_bTakeOnUI = 0;
  m_bExternalCallEnable = 0;
  SetTakeOnCallTime(TAKEON_TIME_DEFAULT);
  SetTakeOnCallType(TAKEON_TYPE_OFF);
  SetTakeOnCallUI(0);
  SetExternalCallEnable(0);

  FILE* fp = platform::DeviceFopen(kCallIniFile, "rb");
  if (fp == NULL) return;
  int bTakeOnOpen = 0;
  int bExternalOpen = 0;
  char szLine[CONFIG_LINE_SIZE];
  while (fgets(szLine, sizeof szLine, fp)) {
    if (strlen(szLine) < 2 || szLine[0] == ' ' || szLine[0] == '\t' || szLine[0] == '#' || szLine[0] == '/')
      continue;
    // Both words fit: neither can be longer than the line.
    char szKey[CONFIG_LINE_SIZE] = "";
    char szValue[CONFIG_LINE_SIZE] = "";
    if (sscanf(szLine, "%1023s%1023s", szKey, szValue) < 1) continue;
    WriteLog("%s [%s][%s]\r\n", "CCallData::LoadCallConfig", szKey, szValue);

    // A section stays open once its header has been seen.
    if (strcmp(szKey, kTakeOnSection) == 0) {
      bTakeOnOpen = 1;
    } else if (strcmp(szKey, kExternalSection) == 0) {
      bExternalOpen = 1;
    } else if (bTakeOnOpen && strcmp(szKey, "TIME") == 0) {
      int n = ParseInt(szValue);
      m_bTakeOnTime = static_cast<BYTE>(n < 1 || n > TAKEON_TIME_MAX ? TAKEON_TIME_DEFAULT : n);
      SetTakeOnCallTime(m_bTakeOnTime.load());
    } else if (bTakeOnOpen && strcmp(szKey, "TYPE") == 0) {
      int n = ParseInt(szValue);
      m_bTakeOnType = static_cast<BYTE>(n < TAKEON_TYPE_OFF || n > TAKEON_TYPE_MANUAL ? TAKEON_TYPE_OFF : n);
      SetTakeOnCallType(m_bTakeOnType.load());
    } else if (bTakeOnOpen && strcmp(szKey, "UI") == 0) {
      m_bTakeOnUI = ParseInt(szValue) != 0 ? 1 : 0;
      SetTakeOnCallUI(m_bTakeOnUI.load());
    } else if (bExternalOpen && strcmp(szKey, "ENABLE") == 0) {
      m_bExternalCallEnable = ParseInt(szValue) != 0 ? 1 : 0;
      SetExternalCallEnable(m_bExternalCallEnable.load());
    }
  }
  fclose(fp);
}

// ---- versions ----

void CCallData::LoadVersions() {
  LoadCallVersion();
  LoadTorvikVersion();
  LoadCardVersion();
  LoadLauncherVersion();
  WriteMDTInfo();
}

void CCallData::LoadCallVersion() {
  memset(m_szCallVersion, 0, sizeof m_szCallVersion);
  snprintf(m_szCallVersion, VERSION_CHARS + 1, "V%d.%d.%d%sC", 2, 2, 56, "QW");
  WriteLog("%s 콜버전[%s]\r\n", "<I>", m_szCallVersion);
}

void CCallData::LoadTorvikVersion() {
  memset(m_szTorvikVersion, 0, sizeof m_szTorvikVersion);
  if (FileExists(kSkNaviFile)) {
    ForVersionLines(kSkNaviFile, [this](int, const char* pszLine) {
      const char* pszMatch = strstr(pszLine, "APPVER=");
      if (pszMatch == NULL) return;
      memset(m_szTorvikVersion, 0, sizeof m_szTorvikVersion);
      memcpy(m_szTorvikVersion, "SK ", 3);
      CopyBounded(m_szTorvikVersion + 3, pszMatch + 7, 4);
    });
  } else if (FileExists(kGiniVersionFile)) {
    FILE* fp = platform::DeviceFopen(kGiniVersionFile, "rb");
    char szLine[VERSION_LINE_SIZE];
    if (fp != NULL) {
      if (fgets(szLine, sizeof szLine, fp)) {
        StripLineEnd(szLine);
        CopyBounded(m_szTorvikVersion, szLine, VERSION_CHARS);
      }
      fclose(fp);
    }
  }
  WriteLog("%s 토르빅버전[%s]\r\n", "<I>", m_szTorvikVersion);
}

void CCallData::LoadCardVersion() {
  memset(m_szCardVersion, 0, sizeof m_szCardVersion);
  if (FileExists(kCardVersionFile)) {
    m_szCardVersion[4] = ',';
    int bSk = 0;
    ForVersionLines(kCardVersionFile, [this, &bSk](int nLine, const char* pszLine) {
      if (nLine == 0) bSk = strstr(pszLine, "SK") != NULL;
      if (!bSk) {
        // "CARD=1234" and "DONGLE=5678" at the line's start.
        if (strstr(pszLine, "CARD") != NULL) PutFour(m_szCardVersion, pszLine, 5);
        if (strstr(pszLine, "DONGLE") != NULL) PutFour(m_szCardVersion + 5, pszLine, 7);
        return;
      }
      const char* pszMatch = strstr(pszLine, "SK");
      if (pszMatch != NULL)
        PutFour(m_szCardVersion, pszMatch, 6);
      else if ((pszMatch = strstr(pszLine, "DONGLE")) != NULL)
        PutFour(m_szCardVersion + 5, pszMatch, 16);
    });
  }
  WriteLog("%s 카드버전[%s]\r\n", "<I>", m_szCardVersion);
}

void CCallData::AppendVersionMarks(char* pszField) {
  size_t n = strlen(pszField);
  if (n < VERSION_CHARS && FileExists(kLogMsgMarker)) pszField[n++] = 'L';
  int nLock = GetServiceLockCode();
  if (n < VERSION_CHARS && nLock != 0) {
    char szDigit[16];
    snprintf(szDigit, sizeof szDigit, "%d", nLock);
    CopyBounded(pszField + n, szDigit, static_cast<int>(VERSION_CHARS - n));
    n = strlen(pszField);
  }
  pszField[n] = 0;
}

void CCallData::LoadLauncherVersion() {
  memset(m_szLauncherVersion, 0, sizeof m_szLauncherVersion);
  if (FileExists(kLauncherVersionFile)) {
    ForVersionLines(kLauncherVersionFile, [this](int, const char* pszLine) {
      const char* pszMatch = strstr(pszLine, "VERSION");
      if (pszMatch == NULL) return;
      memset(m_szLauncherVersion, 0, sizeof m_szLauncherVersion);
      CopyBounded(m_szLauncherVersion, TextAt(pszMatch, 8), VERSION_CHARS);
      AppendVersionMarks(m_szLauncherVersion);
    });
  }
  WriteLog("%s 런쳐버전[%s]\r\n", "<I>", m_szLauncherVersion);
}

void CCallData::LoadPppVersion() {
  if (m_szPppVersion[0] != 0) return;
  FILE* fp = platform::DeviceFopen(kPppVersionFile, "rb");
  if (fp == NULL) return;
  char szLine[CONFIG_LINE_SIZE];
  while (fgets(szLine, sizeof szLine, fp)) {
    // The length rule counts the line as read, with its line end.
    size_t nLength = strlen(szLine);
    if (strncmp(szLine, "Ve", 2) != 0 || nLength < 4 || nLength > 14) continue;
    StripLineEnd(szLine);
    memset(m_szPppVersion, 0, sizeof m_szPppVersion);
    CopyBounded(m_szPppVersion, TextAt(szLine, 4), VERSION_CHARS);
    AppendVersionMarks(m_szPppVersion);
  }
  fclose(fp);
}

void CCallData::WriteMDTInfo() {
  char szText[MDT_INFO_MAX + 1];
  int n = snprintf(szText, sizeof szText,
                   "[MDT]\r\n"
                   "Version=%s %s\r\n"
                   "LauncherVer=%s\r\n"
                   "ServerPort=%d\r\n"
                   "ServerIP=%s\r\n",
                   m_szCallVersion, m_szTerminalVersion, m_szLauncherVersion,
                   CSettings::GetInt(CSettings::TachoServerPort), CSettings::GetString(CSettings::TachoServerIP));
  if (n > MDT_INFO_MAX) n = MDT_INFO_MAX;
  std::u16string strPath = platform::Cp949ToUtf16(kMdtInfoFile);
  if (!platform::WriteFileSafely(strPath.c_str(), szText, n))
    WriteLog("%s %s[%d] %s 저장 실패[%u]\r\n", "<E>", "CCallData::WriteMDTInfo", __LINE__, kMdtInfoFile,
             static_cast<unsigned>(GetLastError()));
}

// ---- the terminal clock ----

void CCallData::SetServerTime(const char* pText, int nLength) {
  CRecordLock lock(&m_csServerTime);
  memset(m_szServerTime, 0, sizeof m_szServerTime);
  if (pText == NULL || nLength <= 0) return;
  if (nLength > SERVER_TIME_WIDTH) nLength = SERVER_TIME_WIDTH;
  memcpy(m_szServerTime, pText, strnlen(pText, nLength));
}

void CCallData::SetTerminalTime(const char* pszTime, int bFromGps) {
  // A satellite or modem time, once set, is right for the rest of the run.
  if (m_bSystemTimeSet.load()) return;
  if (pszTime == NULL && m_bLocalTimeSet.load()) return;

  char szServerTime[SERVER_TIME_WIDTH + 1];
  const char* p = pszTime;
  if (p == NULL) {
    CRecordLock lock(&m_csServerTime);
    memcpy(szServerTime, m_szServerTime, sizeof szServerTime);
    szServerTime[SERVER_TIME_WIDTH] = 0;
    p = szServerTime;
  }
  int bComplete = 1;
  int nYear = DigitsAt(p, 0, 4, &bComplete);
  int nMonth = bComplete ? DigitsAt(p, 4, 2, &bComplete) : 0;
  int nDay = bComplete ? DigitsAt(p, 6, 2, &bComplete) : 0;
  int nHour = bComplete ? DigitsAt(p, 8, 2, &bComplete) : 0;
  int nMinute = bComplete ? DigitsAt(p, 10, 2, &bComplete) : 0;
  int nSecond = bComplete ? DigitsAt(p, 12, 2, &bComplete) : 0;
  // Exactly 14 digits: a 15th digit means the text is not a time of this form.
  if (bComplete && p[14] >= '0' && p[14] <= '9') bComplete = 0;
  if (!bComplete || nYear < TIME_MIN_YEAR || nMonth < 1 || nMonth > 12 || nDay < 1 ||
      nDay > DaysInMonth(nYear, nMonth) || nHour > 23 || nMinute > 59 || nSecond > 59) {
    WriteLog("%s %s 시간값 이상함[%d/%d/%d %d]\r\n", "<E>", "CCallData::SetTerminalTime", nYear, nMonth, nDay, nHour);
    return;
  }

  SYSTEMTIME st;
  if (pszTime != NULL)
    GetSystemTime(&st);
  else
    GetLocalTime(&st);
  st.wYear = static_cast<WORD>(nYear);
  st.wMonth = static_cast<WORD>(nMonth);
  st.wDay = static_cast<WORD>(nDay);
  st.wHour = static_cast<WORD>(nHour);
  st.wMinute = static_cast<WORD>(nMinute);
  st.wSecond = static_cast<WORD>(nSecond);
  BOOL bOk;
  if (pszTime != NULL) {
    bOk = SetSystemTime(&st);
    if (bOk) m_bSystemTimeSet = 1;
  } else {
    bOk = SetLocalTime(&st);
    if (bOk) m_bLocalTimeSet = 1;
  }
  m_bTerminalTimeSet = 1;
  WriteLog("%s %s[%d] [%s] %04d/%02d/%02d  %02d:%02d:%02d [%s][%s]\r\n", "<I>", "CCallData::SetTerminalTime", __LINE__,
           pszTime != NULL ? "SystemTime" : "LocalTime", nYear, nMonth, nDay, nHour, nMinute, nSecond,
           pszTime == NULL ? "서버시간" : (bFromGps ? "GPS시간" : "모뎀시간"), bOk ? "성공" : "실패");

  // The log folders are pruned by the dates in their names, so only once the clock is right.
  if (bOk && m_bDeleteLogStarted.exchange(1) == 0) {
    HANDLE hThread = CreateThread(NULL, 0, ThreadDeleteLog, NULL, 0, NULL);
    if (hThread == NULL)
      WriteLog("%s %s[%d] ThreadDeleteLog 생성에 실패하였습니다.\r\n", "<E>", "CCallData::SetTerminalTime", __LINE__);
    else
      CloseHandle(hThread);
  }
}

DWORD WINAPI CCallData::ThreadDeleteLog(LPVOID) {
  CPatchList::DeleteFileTime(-LOG_KEEP_SECONDS, "\\SDMMC\\Log2", "*.*");
  CPatchList::DeleteFileTime(-LOG_KEEP_SECONDS, "\\ResidentFlash\\Log", "*.*");
  CPatchList::DeleteFileTime(-TACHO_KEEP_SECONDS, "\\SDMMC\\Tacho", "*.*");
  return 0;
}

// ---- the test position ----

void CCallData::SetTestGps(int nOn, int nDirection) {
  m_nTestMode = nOn;
  if (nOn == 0) {
    m_nTestLonStep = 0;
    m_nTestLatStep = 0;
    m_nTestLonSum = 0;
    m_nTestLatSum = 0;
    return;
  }
  switch (nDirection) {
    case 1:
      m_nTestLonStep = Saturate(m_nTestLonStep + 1LL);
      break;
    case 2:
      m_nTestLonStep = Saturate(m_nTestLonStep - 1LL);
      break;
    case 3:
      m_nTestLatStep = Saturate(m_nTestLatStep + 1LL);
      break;
    case 4:
      m_nTestLatStep = Saturate(m_nTestLatStep - 1LL);
      break;
    default:
      break;
  }
  HWND hWnd = FindWindowW(NULL, u"Velkaris");
  if (hWnd == NULL) return;
  int nLon = m_nTestBaseLon;
  int nLat = m_nTestBaseLat;
  if (m_nTestMode == 1) {
    m_nTestLonSum = Saturate(static_cast<long long>(m_nTestLonSum) + m_nTestLonStep);
    nLon = Saturate(m_nTestBaseLon + static_cast<long long>(m_nTestLonSum) * m_nTestLonStep);
    m_nTestLatSum = Saturate(static_cast<long long>(m_nTestLatSum) + m_nTestLatStep);
    nLat = Saturate(m_nTestBaseLat + static_cast<long long>(m_nTestLatSum) * m_nTestLatStep);
  }
  char szText[256];
  int n = snprintf(szText, sizeof szText, "테스트 GPS 설정[%d, %d]\r\n변화폭[%d][%d, %d]\r\n", nLon, nLat, m_nTestMode,
                   m_nTestLonStep, m_nTestLatStep);
  COPYDATASTRUCT cds;
  cds.dwData = COPYDATA_SHOWMSG_CODE;
  cds.cbData = static_cast<DWORD>(n);
  cds.lpData = szText;
  DWORD_PTR dwResult = 0;
  SendMessageTimeoutW(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, SHOWMSG_TIMEOUT_MS, &dwResult);
}
