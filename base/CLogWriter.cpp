#include "CLogWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int g_bRetailMsg = 0;

namespace {

const char16_t kLogMsgMarker[] = u"\\ResidentFlash\\Velkaris\\LogMsg";
const char16_t kLogMsgRtMarker[] = u"\\ResidentFlash\\Velkaris\\LogMsgRT";
const size_t kPrefixLength = 10;  // "MM:SS [C] "

int EndsWithCrLf(const char* psz) {
  size_t n = strlen(psz);
  return n >= 2 && psz[n - 2] == '\r' && psz[n - 1] == '\n';
}

}  // namespace

void WriteLog(const char* format, ...) {
  char szPath[128];
  char szText[CLogWriter::LINE_SIZE];
  char szLine[CLogWriter::LINE_SIZE];

  SYSTEMTIME st;
  GetLocalTime(&st);

  va_list ap;
  va_start(ap, format);
  int nFormatted = vsnprintf(szText, sizeof(szText), format, ap);
  va_end(ap);
  if (nFormatted < 0) {
    szText[0] = 0;
    nFormatted = 0;
  }

  snprintf(szPath, sizeof(szPath), "%s%s\\velkaris-%04d%02d%02d%02d.log", "\\ResidentFlash", "\\Log", st.wYear,
           st.wMonth, st.wDay, st.wHour);

  // The line holds at most LINE_SIZE - 1 bytes: a longer text is cut at a whole CP949 character,
  // and keeps the line end its format gives so the next line still starts on a line of its own.
  const size_t nRoom = CLogWriter::LINE_SIZE - 1 - kPrefixLength;
  size_t nText = static_cast<size_t>(nFormatted) < sizeof(szText) ? static_cast<size_t>(nFormatted)
                                                                   : sizeof(szText) - 1;
  int bCrLf = 0;
  if (nText > nRoom || static_cast<size_t>(nFormatted) >= sizeof(szText)) {
    bCrLf = EndsWithCrLf(format);
    nText = platform::CutCp949(szText, bCrLf ? nRoom - 2 : nRoom);
  }
  int nPrefix = snprintf(szLine, sizeof(szLine), "%02d:%02d [C] ", st.wMinute % 100, st.wSecond % 100);
  memcpy(szLine + nPrefix, szText, nText);
  size_t nLine = nPrefix + nText;
  if (bCrLf) {
    szLine[nLine++] = '\r';
    szLine[nLine++] = '\n';
  }
  szLine[nLine] = 0;

  CLogWriter::Instance()->Append(szLine, szPath, g_bRetailMsg);
}

CLogWriter* CLogWriter::Instance() {
  // Never deleted: static destructors and unjoined worker threads may still log at exit.
  static CLogWriter* s_pWriter = new CLogWriter;
  return s_pWriter;
}

CLogWriter::CLogWriter() : m_nLogOn(0), m_nRealTime(0), m_nReloadSwitches(0), m_nLength(0) {
  InitializeCriticalSection(&m_csLock);
  m_szFilePath[0] = 0;
  m_szBuffer[0] = 0;
  LoadSwitches();
  platform::OnDeviceReset([this] { OnDeviceReset(); });
}

void CLogWriter::OnDeviceReset() {
  EnterCriticalSection(&m_csLock);
  m_nLength = 0;
  m_szBuffer[0] = 0;
  m_szFilePath[0] = 0;
  m_nLogOn = 0;
  m_nRealTime = 0;
  m_nReloadSwitches = 1;
  LeaveCriticalSection(&m_csLock);
}

void CLogWriter::LoadSwitches() {
  // Read outside the lock: a file look-up must not hold up every other logger.
  int nLogOn = GetFileAttributesW(kLogMsgMarker) != INVALID_FILE_ATTRIBUTES;
  int nRealTime = nLogOn && GetFileAttributesW(kLogMsgRtMarker) != INVALID_FILE_ATTRIBUTES;
  EnterCriticalSection(&m_csLock);
  m_nLogOn = nLogOn;
  m_nRealTime = nRealTime;
  m_nReloadSwitches = 0;
  LeaveCriticalSection(&m_csLock);
}

void CLogWriter::Append(const char* line, const char* filePath, int toDebug) {
  EnterCriticalSection(&m_csLock);
  int nReload = m_nReloadSwitches;
  LeaveCriticalSection(&m_csLock);
  if (nReload) LoadSwitches();

  size_t nLine = strlen(line);
  EnterCriticalSection(&m_csLock);
  if (m_nLogOn && nLine < BUFFER_SIZE) {
    if (m_szFilePath[0] == 0) snprintf(m_szFilePath, sizeof(m_szFilePath), "%s", filePath);
    if (strcmp(m_szFilePath, filePath) != 0) {
      Flush("파일이름 변경");
      snprintf(m_szFilePath, sizeof(m_szFilePath), "%s", filePath);
    } else if (m_nLength + nLine > BUFFER_SIZE - 1) {
      Flush("버퍼공간 부족");
    }
    memcpy(m_szBuffer + m_nLength, line, nLine + 1);
    m_nLength += nLine;
    if (m_nRealTime) Flush("");
  }
  LeaveCriticalSection(&m_csLock);

  if (toDebug && nLine < LINE_SIZE) {
    // Widened byte by byte as the device does it (signed bytes, no code page): Korean text shows
    // as units 0xFF80 and above.
    WCHAR szWide[LINE_SIZE];
    for (size_t i = 0; i <= nLine; i++) szWide[i] = static_cast<WCHAR>(static_cast<signed char>(line[i]));
    OutputDebugStringW(szWide);
  }
}

void CLogWriter::Flush(const char* /*reason*/) {
  if (m_nLength == 0) return;
  FILE* fp = platform::DeviceFopen(m_szFilePath, "ab");
  if (fp != NULL) {
    fwrite(m_szBuffer, 1, m_nLength, fp);
    fclose(fp);
  }
  m_nLength = 0;
  m_szBuffer[0] = 0;
}

void CLogWriter::TimedFlush(const char* reason) {
  EnterCriticalSection(&m_csLock);
  if (m_nLogOn) Flush(reason);
  LeaveCriticalSection(&m_csLock);
}

void CLogWriter::FlushOnShutdown() { TimedFlush("종료"); }

int CLogWriter::IsLogOn() {
  EnterCriticalSection(&m_csLock);
  int n = m_nLogOn;
  LeaveCriticalSection(&m_csLock);
  return n;
}

int CLogWriter::IsRealTime() {
  EnterCriticalSection(&m_csLock);
  int n = m_nRealTime;
  LeaveCriticalSection(&m_csLock);
  return n;
}
