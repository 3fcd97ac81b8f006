#include "CCallRZ4.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "CCallData.h"
#include "CGpsBlock.h"
#include "CLogWriter.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

namespace {

// Set by the first fix of the process, never cleared: the main window hears of it once.
std::atomic<int> s_bFirstFix(0);

int GetLe32(const BYTE* p) {
  return static_cast<int>(static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
                          static_cast<DWORD>(p[3]) << 24);
}

double GetLeDouble(const BYTE* p) {
  ULONGLONG v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

// The fix time as "YYYYMMDDhhmmss", or 0 when the record's fields are not a real UTC time.
int MakeTimeText(const BYTE* pTime, char* pszOut, int nOutSize) {
  SYSTEMTIME st = {};
  int an[6];
  for (int i = 0; i < 6; ++i) an[i] = GetLe32(pTime + 4 * i);
  // Each field must fit its digits, or the text would not be 14 digits.
  if (an[0] < 1601 || an[0] > 9999) return 0;
  for (int i = 1; i < 6; ++i)
    if (an[i] < 0 || an[i] > 99) return 0;
  st.wYear = static_cast<WORD>(an[0]);
  st.wMonth = static_cast<WORD>(an[1]);
  st.wDay = static_cast<WORD>(an[2]);
  st.wHour = static_cast<WORD>(an[3]);
  st.wMinute = static_cast<WORD>(an[4]);
  st.wSecond = static_cast<WORD>(an[5]);
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return 0;
  snprintf(pszOut, nOutSize, "%04d%02d%02d%02d%02d%02d", an[0], an[1], an[2], an[3], an[4], an[5]);
  return 1;
}

}  // namespace

namespace gps::test {
void ForgetFirstFix() { s_bFirstFix = 0; }
}  // namespace gps::test

CCallRZ4::CCallRZ4(HWND hOwner)
    : m_bStop(0),
      m_fLongitude(0.0f),
      m_fLatitude(0.0f),
      m_hThread(NULL),
      m_pfnGetGpsData(NULL),
      m_hLibrary(NULL),
      m_hOwner(hOwner),
      m_bBadTime(0) {
  if (!LoadMiddleWare()) {
    WriteLog("%s %s[%d] %s 로드에 실패하였습니다. 콜 응용프로그램을 종료합니다.\r\n", "<E>", "CCallRZ4::CCallRZ4",
             __LINE__, "MiddleWare.dll");
    PostMessageW(m_hOwner, WM_DESTROY, 0, 0);
    return;
  }
  m_hThread = CreateThread(NULL, 0, ThreadGPS, this, 0, NULL);
  if (m_hThread == NULL) {
    WriteLog("%s %s[%d] ThreadGPS 생성에 실패하였습니다. 콜 응용프로그램을 종료합니다.\r\n", "<E>",
             "CCallRZ4::CCallRZ4", __LINE__);
    PostMessageW(m_hOwner, WM_DESTROY, 0, 0);
  }
}

CCallRZ4::~CCallRZ4() { Release(); }

int CCallRZ4::LoadMiddleWare() {
  m_hLibrary = LoadLibraryW(_T("MiddleWare.dll"));
  if (m_hLibrary == NULL) return 0;
  m_pfnGetGpsData = reinterpret_cast<PFN_GETGPSDATA>(GetProcAddressW(m_hLibrary, _T("GetGpsData")));
  if (m_pfnGetGpsData == NULL) {
    FreeLibrary(m_hLibrary);
    m_hLibrary = NULL;
    return 0;
  }
  return 1;
}

void CCallRZ4::GetPosition(float* pfLon, float* pfLat) const {
  if (pfLon) *pfLon = GetLongitude();
  if (pfLat) *pfLat = GetLatitude();
}

void CCallRZ4::GetGps() {
  BYTE abRecord[GPS_RECORD_SIZE];
  memset(abRecord, 0, sizeof abRecord);
  m_pfnGetGpsData(abRecord);

  if (GetLe32(abRecord + GPS_OFFSET_FIX) == 0) {
    if (s_bFirstFix.load()) CGpsBlock::AddNoFix();
    return;
  }

  const double dLat = GetLeDouble(abRecord + GPS_OFFSET_LATITUDE);
  const double dLon = GetLeDouble(abRecord + GPS_OFFSET_LONGITUDE);
  // A value that is no coordinate (CGpsBlock::AddFix says so in the log) does not replace the last.
  // Stored before the first-fix notices: the main window answers them with the launcher's GPS
  // flag, which it takes from this position.
  if (std::fabs(dLon) <= 180.0 && std::fabs(dLat) <= 90.0) {
    m_fLongitude.store(static_cast<float>(dLon), std::memory_order_relaxed);
    m_fLatitude.store(static_cast<float>(dLat), std::memory_order_relaxed);
  }

  if (s_bFirstFix.load() == 0) {
    PostMessageW(m_hOwner, UM_COMMAND, UMC_CHECKDRAW, 0);
    PostMessageW(m_hOwner, UM_LAUNCHER_STATE, LAUNCHER_STATE_GPS, 0);
    s_bFirstFix = 1;
  }

  char szTime[15];
  if (MakeTimeText(abRecord + GPS_OFFSET_TIME, szTime, sizeof szTime)) {
    m_bBadTime = 0;
    g_CallData.SetTerminalTime(szTime, 1);
    CGpsBlock::AddFix(szTime, dLon, dLat, 0.0);
  } else if (!m_bBadTime) {
    // Neither the clock nor the track can take a time that is no date; said once per run of them.
    m_bBadTime = 1;
    WriteLog("%s %s[%d] GPS 시간 오류 [%d/%d/%d %d:%d:%d]\r\n", "<E>", "CCallRZ4::GetGps", __LINE__,
             GetLe32(abRecord + 4), GetLe32(abRecord + 8), GetLe32(abRecord + 12), GetLe32(abRecord + 16),
             GetLe32(abRecord + 20), GetLe32(abRecord + 24));
  }
}

void CCallRZ4::Release() {
  m_bStop = 1;
  if (m_hThread != NULL) {
    // GetGpsData returns at once (it reads the receiver's last record), so the thread sees the
    // stop flag within a second.
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = NULL;
  }
  if (m_hLibrary != NULL) {
    FreeLibrary(m_hLibrary);
    m_hLibrary = NULL;
    m_pfnGetGpsData = NULL;
  }
}

DWORD WINAPI ThreadGPS(LPVOID pParam) {
  CCallRZ4* pReader = static_cast<CCallRZ4*>(pParam);
  Sleep(1000);
  while (pReader->m_bStop.load() == 0) {
    const DWORD dwStart = GetTickCount();
    pReader->GetGps();
    for (int i = 0; i < 20 && GetTickCount() - dwStart <= 1000; ++i) Sleep(50);
  }
  return 1;
}
