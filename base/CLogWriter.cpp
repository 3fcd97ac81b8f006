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
  // The hour's file name, made again only when the hour moves on.
  thread_local char szPath[128];
  thread_local int nPathHour = -1;
  char szLine[CLogWriter::LINE_SIZE];

  SYSTEMTIME st;
  GetLocalTime(&st);
  int nHour = ((st.wYear * 13 + st.wMonth) * 32 + st.wDay) * 24 + st.wHour;
  if (nHour != nPathHour) {
    snprintf(szPath, sizeof(szPath), "%s%s\\velkaris-%04d%02d%02d%02d.log", "\\ResidentFlash", "\\Log", st.wYear,
             st.wMonth, st.wDay, st.wHour);
    nPathHour = nHour;
  }

  // "MM:SS [C] ", then the text formatted once, straight behind it.
  int nMinute = st.wMinute % 100, nSecond = st.wSecond % 100;
  const char kPrefix[kPrefixLength + 1] = {static_cast<char>('0' + nMinute / 10), static_cast<char>('0' + nMinute % 10),
                                           ':', static_cast<char>('0' + nSecond / 10),
                                           static_cast<char>('0' + nSecond % 10), ' ', '[', 'C', ']', ' ', 0};
  memcpy(szLine, kPrefix, kPrefixLength);
  char* pszText = szLine + kPrefixLength;
  va_list ap;
  va_start(ap, format);
  int nFormatted = vsnprintf(pszText, sizeof(szLine) - kPrefixLength, format, ap);
  va_end(ap);
  if (nFormatted < 0) {
    pszText[0] = 0;
    nFormatted = 0;
  }

  // The line holds at most LINE_SIZE - 1 bytes: a longer text is cut at a whole CP949 character,
  // and keeps the line end its format gives so the next line still starts on a line of its own.
  const size_t nRoom = CLogWriter::LINE_SIZE - 1 - kPrefixLength;
  size_t nText = static_cast<size_t>(nFormatted);
  if (nText > nRoom) {
    int bCrLf = EndsWithCrLf(format);
    nText = platform::CutCp949(pszText, bCrLf ? nRoom - 2 : nRoom);
    if (bCrLf) {
      pszText[nText++] = '\r';
      pszText[nText++] = '\n';
    }
  }
  pszText[nText] = 0;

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
  m_appender.Close();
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
  if (!nLogOn) m_appender.Close();
  LeaveCriticalSection(&m_csLock);
}

void CLogWriter::Append(const char* line, const char* filePath, int toDebug) {
  if (m_nReloadSwitches.load()) LoadSwitches();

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
  m_appender.Append(m_szFilePath, m_szBuffer, m_nLength);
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
