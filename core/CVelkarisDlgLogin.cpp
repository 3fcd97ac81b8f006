// The login thread (the boot phase once: link, clock, update check, the meter's first state; then
// a driver login per "CallLoginEvent") and the call-result thread (one boarding report per
// "CallResultEvent"). Both hand everything that concerns the screens to the user-interface thread
// with SendMessage.
#include <atomic>

#include "CAirUpdate.h"
#include "CCallData.h"
#include "CLogWriter.h"
#include "CPatchList.h"
#include "CSettings.h"
#include "CVelkarisDlg.h"
#include "LinkRequest.h"
#include "PlaySoundFile.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

namespace {

enum {
  BOOT_TRIES = 4,
  BOOT_RETRY_MS = 5000,
  METER_POLLS = 30,
  KEY_OFF_POLLS = 50,
  RESULT_TRIES = 6,
  RESULT_RETRY_BASE_MS = 3000,
  POLL_MS = 100,
};

enum { LOGIN_REFUSED = 1, LOGIN_NOT_REGISTERED = 2, LOGIN_NO_LINK = 3 };

}  // namespace

// Set by the main window once the updater runs: the program is ending for it.
extern std::atomic<int> g_bUpdaterStarted;

namespace {

int FileExists(LPCWSTR pszPath) { return GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES; }

// A pause that ends early when the program ends: the dialog waits only 3 s for its threads.
void PauseUnlessStopped(const std::atomic<int>& bStop, DWORD dwMs) {
  for (DWORD dwDone = 0; dwDone < dwMs && !bStop.load(); dwDone += POLL_MS) Sleep(POLL_MS);
}

}  // namespace

// ---- login thread ----

DWORD WINAPI CVelkarisDlg::ThreadCallLogin(LPVOID pParam) {
  static_cast<CVelkarisDlg*>(pParam)->RunCallLogin();
  return 1;
}

void CVelkarisDlg::RunCallLogin() {
  if (!CallLoginBoot()) return;
  while (!m_bStop.load()) {
    WaitForSingleObject(m_hCallLoginEvent, INFINITE);
    if (m_bStop.load()) break;
    CallLoginDriver();
  }
}

int CVelkarisDlg::CallLoginBoot() {
  if (g_CallData.GetRideStateInit() == 0) SendMeterStateRequest();
  for (int nTry = 1; nTry <= BOOT_TRIES && !m_bStop.load(); ++nTry) {
    if (!WaitLinkPolls(LINKREQ_BOOT, LINKWAIT_POLLS, LINKWAIT_EVERY_FAST)) {
      if (m_bStop.load()) return 0;
      WriteLog("%s [콜 로그인(시간체크)] Data 통신 연결 실패\r\n", "<I>");
      continue;
    }
    if (g_CallData.GetRideStateInit() == 0) SendMeterStateRequest();
    if (g_CallData.GetModemPhoneNum()[0] == 0) SendModemCmd(MDC_GET_PHONE, 0);
    if (g_CallData.IsTerminalTimeSet() == 0) g_CallData.ReqServerTime();
    if (m_hVerificationConnectionEvent) SetEvent(m_hVerificationConnectionEvent);

    if (g_CallData.IsTerminalTimeSet() == 1 || FileExists(_T("\\SDMMC\\ExecuteAirUpdate"))) {
      const int bNotFirstStart = g_CallData.SaveEquipTime() == 1;
      if (CAirUpdate::CheckUpdatePeriod() != 1) break;
      RequestLink(LINKREQ_UPDATE);
      CloseDmbPlayer();
      ::SendMessageW(m_hWnd, UM_AIR_UPDATE, 1, 0);
      int nResult = CAirUpdate::CheckUpdate(g_CallData.GetUpdateServer());
      if (bNotFirstStart) {
        if (CAirUpdate::CheckSDIUpdate(CSettings::GetString(CSettings::SdiUpdateHost)) != 0) {
          CPatchList::DeleteFolder("\\ResidentFlash\\SDIUpdate");
        } else {
          CPatchList::CopyFilesFolder2Folder("\\ResidentFlash\\SDIUpdate", "\\Torvik\\SKNavi\\Map\\SDI", 0, "*.*");
          CPatchList::DeleteFolder("\\ResidentFlash\\SDIUpdate");
          ::SendMessageW(m_hWnd, UM_AIR_UPDATE, 4, 0);
        }
      }
      // The program ended during the check: nothing is left to tell.
      if (m_bStop.load()) return 0;
      int nOutcome = nResult != 0 ? 2 : 1;
      if (nResult == 0 && CAirUpdate::CheckUpdaterFile() == 0) {
        WriteLog("%s[%d] %s 파일이 없습니다.\r\n", "CVelkarisDlg::ThreadCallLogin", __LINE__, "Updater.exe");
        CPatchList::DeleteFolder("\\ResidentFlash\\Update");
        nOutcome = 2;
        nResult = 5;
      }
      ::SendMessageW(m_hWnd, UM_AIR_UPDATE, 2, nOutcome);
      if (nResult >= 1 && nResult <= 5) PlaySoundFile(28, 0);
      if (m_bStop.load()) return 0;
      ReleaseLink(LINKREQ_UPDATE);
      // Only a started updater ends the program; staged files wait for the next start.
      if (g_bUpdaterStarted.load()) return 0;
      break;
    }
    if (nTry < BOOT_TRIES) PauseUnlessStopped(m_bStop, BOOT_RETRY_MS);
  }
  if (m_bStop.load()) return 0;

  if (g_CallData.GetRideStateInit() == 0) {
    int i = 0;
    for (; i < METER_POLLS && g_CallData.GetRideStateInit() == 0 && !m_bStop.load(); ++i) {
      if (i % 10 == 0) SendMeterStateRequest();
      Sleep(POLL_MS);
    }
    if (g_CallData.GetRideStateInit() == 0) WriteLog("%s 승빈차 상태 오지않음\r\n", "<I>");
  }
  ::SendMessageW(m_hWnd, UM_COMMAND, UMC_DRIVER_ID, 0);
  return 1;
}

void CVelkarisDlg::CallLoginDriver() {
  if (g_CallData.GetModemPhoneNum()[0] == 0) SendModemCmd(MDC_GET_PHONE, 0);
  int nResult;
  if (!WaitLink(LINKREQ_LOGIN, 1)) {
    if (m_bStop.load()) return;
    WriteLog("%s [콜 법인 로그인] Data 통신 연결 실패\r\n", "<I>");
    nResult = LOGIN_NO_LINK;
  } else if (g_CallData.ReqCallLogin() != 1) {
    nResult = LOGIN_NOT_REGISTERED;
  } else if (g_CallData.GetCallLogin() != 1) {
    nResult = LOGIN_REFUSED;
  } else if (g_CallData.ReqCarState(CARSTATE_QUERY, 0, NULL, NULL, NULL) != 1 || g_CallData.IsGpsSendState() != 1) {
    nResult = LOGIN_NOT_REGISTERED;
  } else {
    nResult = 0;
  }

  if (nResult != 0) {
    g_CallData.SetCallLogin(0);
    ::SendMessageW(m_hWnd, UM_WAIT_AREA, 4, 0);
    ::SendMessageW(m_hWnd, UM_COMMAND, UMC_REFRESH_ALL, 0);
    ::SendMessageW(m_hWnd, UM_RESULT, 4, nResult);
    ReleaseLink(LINKREQ_LOGIN);
    return;
  }

  g_CallData.ReqWaitAreaList();
  if (g_CallData.IsExternalCallState() == 1) ::SendMessageW(m_hWnd, UM_COMMAND, UMC_EXTERNAL_CALL_OFF, 0);
  g_CallData.SetCallLogin(1);
  SendMeterStateRequest();
  ::SendMessageW(m_hWnd, UM_COMMAND, UMC_CLOSE_LOGIN, 0);
  PlaySoundFile(66, 0);
  g_CallData.SetLoginTime();

  int bRestored = g_CallData.LoadCallDataFile() == 1;
  if (!bRestored) {
    g_CallData.LoadCallDataTakeOnFile();
    g_CallData.LoadVoucherFile();
    bRestored = g_CallData.LoadCallIDFile() == 0 && g_CallData.PromoteTakeOnCall() == 1;
  }
  if (bRestored) {
    ::SendMessageW(m_hWnd, UM_COMMAND, UMC_DISPATCH_RESULT, 0);
    SendMeterStateRequest();
  }
  if (g_CallData.GetRideState() == 0) {
    m_cTrackNow = 5;
    if (g_CallData.CheckTachoExtract() == 1) {
      m_bMeterNotice = 0;
      SendMeterCmd(MTC_NOTICE, 0);
    }
  }
  KillAccountManager();
  SendModemCmd(MDC_SERVICE_READY, 0);
  ::SendMessageW(m_hWnd, UM_COMMAND, UMC_REFRESH_ALL, 0);
  SendModemDriverId();
  ::SendMessageW(m_hWnd, UM_COMMAND, UMC_CHECK_DEFERRED_PAYMENT, 0);
  ReleaseLink(LINKREQ_LOGIN);
}

// ---- call-result thread ----

DWORD WINAPI CVelkarisDlg::ThreadCallResult(LPVOID pParam) {
  static_cast<CVelkarisDlg*>(pParam)->RunCallResult();
  return 1;
}

void CVelkarisDlg::RunCallResult() {
  while (!m_bStop.load()) {
    WaitForSingleObject(m_hCallResultEvent, INFINITE);
    if (m_bStop.load()) break;
    CallResultOnce();
  }
}

void CVelkarisDlg::CallResultOnce() {
  if ((g_CallData.GetCallState() != 1 && g_CallData.GetTakeOnCallState() != 1) || m_bCallScreenHeld.load() == 1) return;
  m_bCallScreenHeld = 1;
  const int bSuccess = (GetEventData(m_hCallResultEvent) & 0xFF) == 4;

  if (bSuccess) {
    // A key-off flicker shows as a short occupied state: only a ride that lasts is a boarding.
    for (int i = 0; i < KEY_OFF_POLLS && g_CallData.GetRideState() != 0 && !m_bStop.load(); ++i) Sleep(POLL_MS);
    if (g_CallData.GetRideState() == 0) {
      WriteLog("%s 키오프로 인한 승차로 판단\r\n", "<I>");
      m_bCallScreenHeld = 0;
      ::SendMessageW(m_hWnd, UM_COMMAND, UMC_SHOW_CALL_INFO, 0);
      return;
    }
  }

  const int bTakeOn = g_CallData.GetTakeOnCallState() == 1;
  const CString strStart(bTakeOn ? g_CallData.GetTakeOnCallStartName() : g_CallData.GetCallStartName());
  const CString strArrival(bTakeOn ? g_CallData.GetTakeOnCallArrivalName() : g_CallData.GetCallArrivalName());
  const int bTCall = strStart.Left(3) == CString(_T("[T]"));
  g_CallData.SetVoucherCall(bSuccess, bTakeOn);
  const int bTour = g_CallData.IsTourCall() == 1;
  AddCallHistory(CString(bTour ? (bSuccess ? _T("관광성공") : _T("관광실패")) : (bSuccess ? _T("성공") : _T("실패"))),
                 strStart, strArrival, CString(), CString());

  if (bSuccess) {
    g_CallData.IncBoardingSuccess();
    if (bTCall)
      ::SendMessageW(m_hWnd, UM_COMMAND, UMC_PLAY_SOUND, 1008);
    else
      PlaySoundFile(8, 0);
  } else {
    g_CallData.DeleteDeferredPaymentFile();
    g_CallData.IncBoardingFail();
    PlaySoundFile(9, 0);
  }
  SendMeterLightVacant();  // only while logged in
  ::SendMessageW(m_hWnd, UM_COMMAND, UMC_ICON_STATE, 0);
  if (bSuccess) ::PostMessageW(m_hWnd, UM_COMMAND, UMC_AUTO_ROUTE_GUIDE, 0);
  SendModemCmd(MDC_APP_CALL, 2);
  SendModemCmd(MDC_CALL_ACTIVE, 2);

  // The report waits for the link as long as the program runs.
  while (!m_bStop.load() && !WaitLink(LINKREQ_RESULT, 1))
    WriteLog("%s [콜결과] Data 통신 연결 실패\r\n", "<I>");
  for (int i = 0; i < RESULT_TRIES && !m_bStop.load(); ++i) {
    if (g_CallData.ReqCallResult(bSuccess, bTakeOn, i > 4) == 1) {
      if (bSuccess) ::SendMessageW(m_hWnd, UM_COMMAND, UMC_CHECK_DEFERRED_PAYMENT, 0);
      break;
    }
    if (i == RESULT_TRIES - 1) break;
    ReleaseLink(LINKREQ_RESULT);
    PauseUnlessStopped(m_bStop, RESULT_RETRY_BASE_MS + i * 1000);
    if (!WaitLink(LINKREQ_RESULT, 1)) WriteLog("%s [콜결과] Data 통신 연결 실패\r\n", "<I>");
  }
  ReleaseLink(LINKREQ_RESULT);
  ::SendMessageW(m_hWnd, UM_COMMAND, UMC_ICON_STATE, 0);
  m_bCallScreenHeld = 0;
}
