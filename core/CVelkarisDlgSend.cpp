// Messages to the other programs of the terminal: the modem, the meter, the launcher, the card
// program, the navigation application and the media programs, and the two files written for them
// when the terminal's phone number is known.
//
// Any thread may call these routines; they keep no state except m_bMeterNotice. A WM_COPYDATA send
// blocks its caller for up to its time-out; its failure is logged and not retried.
#include "CVelkarisDlg.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CCallData.h"
#include "CCallRZ4.h"
#include "CLogWriter.h"
#include "CPatchList.h"
#include "GpsConvert.h"
#include "SaveWholeFile.h"
#include "SiblingMessages.h"
#include "SiblingSend.h"

namespace {

// SpeedNavi's 1/360000 degree from the 1/36000 of a position the server gave: ten times a value
// the field holds may not fit in 32 bits, so it is held at their ends.
int32_t TimesTen(int nValue) {
  const int64_t v = static_cast<int64_t>(nValue) * 10;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void PutLe32(BYTE* p, uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

void PutLeFloat(BYTE* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, sizeof v);
  PutLe32(p, v);
}

int IsFolder(LPCWSTR pszPath) {
  DWORD dwAttr = ::GetFileAttributesW(pszPath);
  return dwAttr != INVALID_FILE_ATTRIBUTES && (dwAttr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The driver number as the siblings take it: four digits at most.
int DriverNumber() { return std::atoi(g_CallData.GetDriverId()) % 10000; }

// Bytes of a CP949 text that fit in `nMax` without splitting a two-byte character.
size_t Cp949Fit(const char* psz, size_t nMax) {
  size_t n = 0;
  while (n < nMax && psz[n]) {
    BYTE c = static_cast<BYTE>(psz[n]);
    size_t w = (c >= 0x81 && c <= 0xFE && psz[n + 1]) ? 2 : 1;
    if (n + w > nMax) break;
    n += w;
  }
  return n;
}

}  // namespace

// ---- the ways of sending ----

int NotifySibling(LPCWSTR pszTitle, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  HWND hWnd = ::FindWindowW(NULL, pszTitle);
  if (!hWnd) return 0;
  ::SendNotifyMessageW(hWnd, uMsg, wParam, lParam);
  return 1;
}

int PostSibling(LPCWSTR pszTitle, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  HWND hWnd = ::FindWindowW(NULL, pszTitle);
  if (!hWnd) return 0;
  ::PostMessageW(hWnd, uMsg, wParam, lParam);
  return 1;
}

int CopyToWindow(HWND hWnd, DWORD dwCode, const void* pData, DWORD nLength, UINT uTimeout) {
  COPYDATASTRUCT cds;
  cds.dwData = dwCode;
  cds.cbData = nLength;
  cds.lpData = const_cast<void*>(pData);
  DWORD_PTR dwResult = 0;
  return ::SendMessageTimeoutW(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, uTimeout,
                               &dwResult) != 0;
}

HWND FindNavigationWindow() {
  HWND hWnd = ::FindWindowW(SIBLING_SKNAVI_CLASS, SIBLING_SKNAVI);
  if (!hWnd) hWnd = ::FindWindowW(NULL, SIBLING_GINI);
  return hWnd;
}

int GetNaviVariant() {
  if (IsFolder(u"\\SDMMC\\GNX\\Bin")) return NAVI_GNX;
  if (IsFolder(u"\\SDMMC\\SpeedNavi_GiNi\\Bin")) return NAVI_SPEEDNAVI;
  return NAVI_BASE;
}

void SendRedrawGini() {
  if (GetNaviVariant() != NAVI_GNX) return;
  HWND hNavi = FindNavigationWindow();
  if (!hNavi) return;
  if (CopyToWindow(hNavi, COPYDATA_MAPAPP_REDRAW, NULL, 0, COPYDATA_REDRAW_TIMEOUT))
    WriteLog("%s %s[%d] Gini Next 갱신!!\r\n", "<I>", "CVelkarisDlg::SendRedrawGini", __LINE__);
  else
    WriteLog("%s %s[%d] Gini Next 갱신에 실패하였습니다.Error[%d]\r\n", "<E>", "CVelkarisDlg::SendRedrawGini", __LINE__,
             static_cast<int>(::GetLastError()));
}

// ---- VelkModem ----

int CVelkarisDlg::SendModemCmd(int nCode, LPARAM lValue) {
  return NotifySibling(SIBLING_MODEM, UM_MODEM_CMD, static_cast<WPARAM>(nCode), lValue);
}

int CVelkarisDlg::SendModemCardRequest() { return SendModemCmd(MDC_CARD_REQUEST, 0); }
int CVelkarisDlg::SendModemAnswer() { return SendModemCmd(MDC_ANSWER, 0); }
int CVelkarisDlg::SendModemHangUp() { return SendModemCmd(MDC_HANG_UP, 0); }
int CVelkarisDlg::SendModemRelay18(int nValue) { return SendModemCmd(MDC_RELAY_18, nValue); }
int CVelkarisDlg::SendModemVolume(int nValue) { return SendModemCmd(MDC_VOLUME, nValue); }

int CVelkarisDlg::SendModemCallState(int bActive) {
  int bApp = bActive == 1 && g_CallData.GetAppCall() == 1;
  if (!SendModemCmd(MDC_APP_CALL, bApp ? 1 : 2)) return 0;
  return SendModemCmd(MDC_CALL_ACTIVE, bActive == 1 ? 1 : 2);
}

int CVelkarisDlg::SendModemDriverId() {
  int nNumber = DriverNumber();
  int bLogin = g_CallData.GetCallLogin();
  if (bLogin != 1 || g_CallData.IsCardServiceLocked()) {
    WriteLog("%s 모뎀에 운전자 ID 전송 실패[%04d][%d]\r\n", "<E>", nNumber, bLogin);
    return 0;
  }
  WriteLog("%s 모뎀에 운전자 ID 전송[%04d]\r\n", "<I>", nNumber);
  return SendModemCmd(MDC_DRIVER_ID, nNumber);
}

int CVelkarisDlg::SendModemCardReady() {
  int nValue = 0;
  if (g_CallData.GetCallLogin() == 1)
    nValue = 1;
  else if (!g_CallData.IsCardServiceLocked() && GetTickCount() - m_dwStartTick > 600000u)
    nValue = 1;
  return SendModemCmd(MDC_CARD_READY, nValue);
}

void CVelkarisDlg::SendVolumeToVoiceCall() {
  HWND hCall = m_pVoiceCallDlg ? m_pVoiceCallDlg->GetSafeHwnd() : NULL;
  if (hCall) ::SendNotifyMessageW(hCall, UM_MODEM_CMD, MDC_VOLUME, g_CallData.GetModemVolume());
}

int CVelkarisDlg::ReqVoiceCallDial() {
  HWND hModem = ::FindWindowW(NULL, SIBLING_MODEM);
  if (!hModem || g_CallData.GetModemPhoneNum()[0] == 0) return 0;
  const char* pszNumber = g_CallData.GetCallPhone();
  if (pszNumber[0] == 0) pszNumber = g_CallData.GetTakeOnCallPhone();
  if (CopyToWindow(hModem, COPYDATA_DIAL, pszNumber, static_cast<DWORD>(std::strlen(pszNumber)), COPYDATA_TIMEOUT))
    return 1;
  WriteLog("%s %s[%d] 전화걸기 [%d] 응답에 실패하였습니다.Error[%d]\r\n", "<E>", "CVelkarisDlg::ReqVoiceCallDial", __LINE__,
           COPYDATA_DIAL, static_cast<int>(::GetLastError()));
  return 0;
}

// ---- VelkMeter ----

int CVelkarisDlg::SendMeterCmd(int nCode, LPARAM lValue) {
  return NotifySibling(SIBLING_METER, UM_METER_CMD, static_cast<WPARAM>(nCode), lValue);
}

int CVelkarisDlg::SendMeterStateRequest() { return SendMeterCmd(MTC_STATE_REQUEST, 1); }
int CVelkarisDlg::SendMeterTachoSaved() { return SendMeterCmd(MTC_TACHO_SAVED, 0); }
int CVelkarisDlg::SendMeterButtonInfo() { return SendMeterCmd(MTC_BUTTON_INFO, 0); }

int CVelkarisDlg::SendMeterNotice() {
  if (m_bMeterNotice.exchange(0) != 1) return 1;
  return SendMeterCmd(MTC_NOTICE, 0);
}

int CVelkarisDlg::SendMeterLight(int nLight) {
  if (g_CallData.GetCallLogin() != 1) return 0;
  return SendMeterCmd(MTC_LIGHT, nLight);
}

int CVelkarisDlg::SendMeterLightDispatched() { return SendMeterLight(METER_LIGHT_DISPATCHED); }
int CVelkarisDlg::SendMeterLightRest() { return SendMeterLight(METER_LIGHT_REST); }
int CVelkarisDlg::SendMeterLightVacant() { return SendMeterLight(METER_LIGHT_VACANT); }

int CVelkarisDlg::SendMeterWaitArea(int bRefreshLight) {
  if (!::FindWindowW(NULL, SIBLING_METER)) {
    WriteLog("%s 대기지역 등록여부 미전송\r\n", "<I>");
    return 0;
  }
  if (g_CallData.GetWaitAreaRegistered() == 1) {
    SendMeterCmd(MTC_WAIT_AREA, METER_WAIT_AREA_REGISTERED);
    WriteLog("%s 대기지역 등록\r\n", "<I>");
  } else {
    SendMeterCmd(MTC_WAIT_AREA, METER_WAIT_AREA_NOT_REGISTERED);
    WriteLog("%s 대기지역 비등록\r\n", "<I>");
  }
  if (bRefreshLight == 1) {
    int nState = g_CallData.GetCallState();
    if (nState != 1 && nState != 3) {
      if (g_CallData.IsRestState() == 1)
        SendMeterLightRest();
      else
        SendMeterLightVacant();
    } else {
      SendMeterLightDispatched();  // only while logged in
    }
  }
  return 1;
}

int CVelkarisDlg::SendPrintData(const void* pData, int nLength) {
  HWND hMeter = ::FindWindowW(NULL, SIBLING_METER);
  if (!hMeter) return 0;
  if (CopyToWindow(hMeter, COPYDATA_PRINTDATA, pData, nLength > 0 ? static_cast<DWORD>(nLength) : 0,
                   COPYDATA_TIMEOUT))
    return 1;
  WriteLog("%s %s[%d] 프린터 데이타 전달 [%d] 응답에 실패하였습니다.Error[%d]\r\n", "<E>", "CVelkarisDlg::SendPrintData",
           __LINE__, COPYDATA_PRINTDATA, static_cast<int>(::GetLastError()));
  return 0;
}

// ---- Launcher ----

void CVelkarisDlg::SendLauncherIconState() {
  NotifySibling(SIBLING_LAUNCHER, UM_LAUNCHER_STATE, LAUNCHER_STATE_ICON, g_CallData.GetIconState());
}

void CVelkarisDlg::SendLauncherGpsState() {
  int bValid = 0;
  if (m_pGpsReader) bValid = m_pGpsReader->GetLongitude() != 0 && m_pGpsReader->GetLatitude() != 0;
  NotifySibling(SIBLING_LAUNCHER, UM_LAUNCHER_STATE, LAUNCHER_STATE_GPS, bValid);
}

void CVelkarisDlg::SendBtnData(int nKind, int bFlag, const char* pszText) {
  HWND hLauncher = ::FindWindowW(NULL, SIBLING_LAUNCHER);
  if (!hLauncher) return;
  BYTE buf[BTNDATA_SIZE + 1] = {};
  buf[0] = static_cast<BYTE>(nKind);
  buf[1] = bFlag ? 1 : 0;
  if (pszText) std::memcpy(buf + 2, pszText, Cp949Fit(pszText, BTNDATA_TEXT_SIZE - 1));
  if (!CopyToWindow(hLauncher, COPYDATA_BTNDATA, buf, BTNDATA_SIZE, COPYDATA_TIMEOUT)) {
    WriteLog("%s %s[%d] BTN 전달에 실패하였습니다.Error[%d]\r\n", "<E>", "CVelkarisDlg::SendBtnData", __LINE__,
             static_cast<int>(::GetLastError()));
    return;
  }
  char szDriver[BTNDATA_SIZE + 1] = {};
  int n = std::snprintf(szDriver, sizeof szDriver, "%04d", DriverNumber());
  if (!CopyToWindow(hLauncher, COPYDATA_BTN_DRIVERID, szDriver, static_cast<DWORD>(n), COPYDATA_TIMEOUT))
    WriteLog("%s %s[%d] DRIVER ID 전달에 실패하였습니다.Error[%d]\r\n", "<E>", "CVelkarisDlg::SendBtnData", __LINE__,
             static_cast<int>(::GetLastError()));
}

// ---- AccountManager ----

void CVelkarisDlg::ResCardPPP(int nCode) {
  HWND hCard = ::FindWindowW(NULL, SIBLING_ACCOUNT_MANAGER);
  if (!hCard) return;
  BYTE cCode = static_cast<BYTE>(nCode);
  if (CopyToWindow(hCard, COPYDATA_CARDAPP, &cCode, 1, COPYDATA_TIMEOUT))
    WriteLog("%s 카드 프로그램[%02x] 전달\r\n", "<I>", cCode);
  else
    WriteLog("%s %s[%d] Data 통신 연결 응답에 실패하였습니다.Error[%d]\r\n", "<E>", "CVelkarisDlg::ResCardPPP", __LINE__,
             static_cast<int>(::GetLastError()));
}

int CVelkarisDlg::ReqGps() {
  HWND hCard = ::FindWindowW(NULL, SIBLING_ACCOUNT_MANAGER);
  if (!hCard) return 0;
  float fLon = m_pGpsReader ? m_pGpsReader->GetLongitude() : 0.0f;
  float fLat = m_pGpsReader ? m_pGpsReader->GetLatitude() : 0.0f;
  BYTE buf[8];
  PutLeFloat(buf, fLon);
  PutLeFloat(buf + 4, fLat);
  if (!CopyToWindow(hCard, COPYDATA_DRIVERID, buf, sizeof buf, COPYDATA_TIMEOUT))
    WriteLog("%s %s[%d] GPS 값 전송에 실패하였습니다. 경도[%f] 위도[%f] Error[%d]\r\n", "<E>", "CVelkarisDlg::ReqGps",
             __LINE__, fLon, fLat, static_cast<int>(::GetLastError()));
  return 1;
}

int CVelkarisDlg::KillAccountManager() {
  if (!::FindWindowW(NULL, SIBLING_ACCOUNT_MANAGER)) return 0;
  CPatchList::KILL("AccountManager");
  WriteLog("%s 로그인으로 인한 카드 프로그램을 종료합니다.\r\n", "<I>");
  for (int i = 0; i < 70 && ::FindWindowW(NULL, SIBLING_ACCOUNT_MANAGER); ++i) Sleep(100);
  return 1;
}

// ---- the program's own screens and the media programs ----

int CVelkarisDlg::SendToVoiceRec(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  HWND hVoice = ::FindWindowW(NULL, VOICEREC_TITLE);
  if (!hVoice) return 0;
  ::SendMessageW(hVoice, uMsg, wParam, lParam);
  return 1;
}

int CVelkarisDlg::CloseDmbPlayer() { return NotifySibling(SIBLING_DMBPLAYER, WM_CLOSE, 0, 0); }

// ---- navigation ----

int CVelkarisDlg::SendNaviPosition(int bRoute, int nLon, int nLat) {
  const char* pszWho = bRoute ? "CVelkarisDlg::RoadGuide" : "CVelkarisDlg::PointView";
  WriteLog("%s %s[%d] 경도[%d] 위도[%d]\r\n", "<I>", pszWho, __LINE__, nLon, nLat);
  HWND hNavi = FindNavigationWindow();
  if (!hNavi) return 0;
  NotifySibling(SIBLING_DMBPLAYER, UM_DMB_STATE, 2, 0);
  NotifySibling(SIBLING_SETUP, WM_DESTROY, 0, 0);

  BYTE buf[12];
  DWORD dwCode;
  DWORD nLength = 8;
  int nVariant = GetNaviVariant();
  if (nVariant == NAVI_BASE) {
    // The constant 1 leads the route and trails the point.
    dwCode = bRoute ? COPYDATA_MAPAPP_ROUTE : COPYDATA_MAPAPP_POINT;
    PutLe32(buf + (bRoute ? 0 : 8), 1);
    PutLe32(buf + (bRoute ? 4 : 0), static_cast<uint32_t>(nLon));
    PutLe32(buf + (bRoute ? 8 : 4), static_cast<uint32_t>(nLat));
    nLength = 12;
  } else if (nVariant == NAVI_SPEEDNAVI) {
    dwCode = bRoute ? COPYDATA_GINI_ROUTE : COPYDATA_GINI_POINT;
    PutLe32(buf, static_cast<uint32_t>(TimesTen(nLon)));
    PutLe32(buf + 4, static_cast<uint32_t>(TimesTen(nLat)));
  } else {
    dwCode = bRoute ? COPYDATA_GNX_ROUTE : COPYDATA_GNX_POINT;
    double dLon = 0, dLat = 0, dHeight = 0;
    BesselToWgs84(nLon / 36000.0, nLat / 36000.0, 0.0, &dLon, &dLat, &dHeight);
    PutLe32(buf, static_cast<uint32_t>(static_cast<int32_t>(dLon * 360000.0)));
    PutLe32(buf + 4, static_cast<uint32_t>(static_cast<int32_t>(dLat * 360000.0)));
  }
  if (!CopyToWindow(hNavi, dwCode, buf, nLength, COPYDATA_TIMEOUT))
    WriteLog(bRoute ? "%s %s[%d] 경로안내 설정에 실패하였습니다. 경도[%d] 위도[%d] Error[%d]\r\n"
                    : "%s %s[%d] 위치보기 설정에 실패하였습니다. 경도[%d] 위도[%d] Error[%d]\r\n",
             "<E>", pszWho, __LINE__, nLon, nLat, static_cast<int>(::GetLastError()));
  if (nVariant == NAVI_BASE) ::SendNotifyMessageW(hNavi, UM_NAVI_VIEW, NAVI_VIEW_SHOWN, 1);
  ::SetForegroundWindow(hNavi);
  return 1;
}

int CVelkarisDlg::RoadGuide(int nLon, int nLat) { return SendNaviPosition(1, nLon, nLat); }
int CVelkarisDlg::PointView(int nLon, int nLat) { return SendNaviPosition(0, nLon, nLat); }

// ---- files for other programs ----

int CVelkarisDlg::SavePhoneFiles() {
  const char* pszPhone = g_CallData.GetModemPhoneNum();
  size_t nPhone = std::strlen(pszPhone);

  std::string strCfg = std::string("szPhoneNum\t") + pszPhone + "\n";
  int bSaved = SaveWholeFile(u"\\ResidentFlash\\Velkaris\\velkaris.cfg", strCfg.data(), strCfg.size(),
                             "CVelkarisDlg::SavePhoneFiles");

  // The base navigation application's ID file: "T" and the number, no terminator.
  const char16_t* pszIdFile = u"\\SDMMC\\SKNavi\\User\\TmapNaviID.cfg";
  char szWant[11] = {};
  std::memcpy(szWant, pszPhone, nPhone < sizeof szWant ? nPhone : sizeof szWant);
  if (FILE* fp = ::_wfopen(pszIdFile, u"rb")) {
    char szHave[12] = {};
    size_t nRead = std::fread(szHave, 1, sizeof szHave, fp);
    std::fclose(fp);
    if (nRead > 0 && std::memcmp(szHave + 1, szWant, sizeof szWant) == 0) {
      WriteLog("%s TMAP ID 이미 저장됨\r\n", "<I>");
      return bSaved;
    }
  }
  std::string strId = std::string("T") + pszPhone;
  if (!SaveWholeFile(pszIdFile, strId.data(), strId.size(), "CVelkarisDlg::SavePhoneFiles")) return 0;
  WriteLog("%s TMAP ID 저장\r\n", "<I>");
  return bSaved;
}
