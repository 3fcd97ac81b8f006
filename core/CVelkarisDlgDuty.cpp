// The main window's share of the dispatch road, on the user-interface thread: the driver's answer
// to an offer, the dispatch and login results, boarding and alighting from the meter's data, the
// driver login, the refreshes the threads ask for, the waiting-area state, the update steps of the
// login thread, and the call-history line that worker threads hand over.
#include <cstdio>
#include <atomic>
#include <cstring>
#include <vector>

#include "CAirUpdate.h"
#include "CCallData.h"
#include "CCallHst.h"
#include "CCheckCmd.h"
#include "CDTGSession.h"
#include "CGpsBlock.h"
#include "CLogWriter.h"
#include "CPatchList.h"
#include "CVelkarisDlg.h"
#include "LinkRequest.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

extern CCallHst g_CallHst;
extern CDTGSession g_DTGSession;

namespace {

// A worker thread's call-history line; lParam points at SHistoryLine, valid during the send.
const UINT UM_CALL_HISTORY_LINE = WM_APP + 14;
// Until the driver-ID keypad opens, its automatic submission of the kept number (timer 1101).
const UINT_PTR TIMER_AUTO_LOGIN = 1101;
const UINT AUTO_LOGIN_DELAY_MS = 5000;

struct SHistoryLine {
  const CString* pResult;
  const CString* pStart;
  const CString* pArrival;
  const CString* pTime;
  const CString* pExtra;
};

// The number "AutoLogin.dat" keeps, as the keypad reads it: at least 4 of at most 5 bytes, above 0.
int ReadAutoLoginNumber() {
  FILE* fp = platform::DeviceFopen("\\ResidentFlash\\Velkaris\\AutoLogin.dat", "rb");
  if (fp == NULL) return 0;
  char szText[6] = {};
  const size_t n = fread(szText, 1, 5, fp);
  fclose(fp);
  const int nValue = n >= 4 ? atoi(szText) : 0;
  return nValue > 0 && nValue < 65536 ? nValue : 0;
}

}  // namespace

std::atomic<int> g_bUpdaterStarted{0};

void CVelkarisDlg::ShowCallMessage(const char* pszText) {
  // not yet: RunCallMsgDlg(text, empty time) (the call message box)
  WriteLog("%s %s\r\n", "<I>", pszText);
}

void CVelkarisDlg::AddCallHistory(const CString& strResult, const CString& strStart, const CString& strArrival,
                                  const CString& strTime, const CString& strExtra) {
  SHistoryLine line = {&strResult, &strStart, &strArrival, &strTime, &strExtra};
  // One thread owns g_CallHst: a worker's line goes through the window (a direct call on its own thread).
  ::SendMessageW(m_hWnd, UM_CALL_HISTORY_LINE, 0, reinterpret_cast<LPARAM>(&line));
}

int CVelkarisDlg::OnDutyMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UM_CALL_HISTORY_LINE) {
    const SHistoryLine* p = reinterpret_cast<const SHistoryLine*>(lParam);
    if (p == NULL) return 1;
    g_CallHst.Add(*p->pResult, *p->pStart, *p->pArrival, *p->pTime, *p->pExtra);
    g_CallData.DeleteCallDataFile();
    g_CallData.DeleteCallDataTakeOnFile();
    // not yet: UM_REFRESH 1 to m_pCallSmsHstDlg when the history screen is open
    return 1;
  }
  switch (message) {
    case WM_TIMER:
      if (wParam != TIMER_AUTO_LOGIN) return 0;
      KillTimer(TIMER_AUTO_LOGIN);
      if (g_CallData.GetCallLogin() != 1) {
        const int nNumber = ReadAutoLoginNumber();
        if (nNumber > 0) OnDriverLogin(static_cast<WPARAM>(nNumber));
      }
      return 1;
    case UM_METER_OCCUPIED: OnMeterOccupied(); return 1;
    case UM_METER_VACANT: OnMeterVacant(); return 1;
    case UM_RESULT:
      if (wParam == 4) OnLoginResult(lParam);
      // not yet: wParam 5, 6 and 29 go on to m_pCallBusinessDlg (the business screen)
      return 1;
    case UM_DRIVER_LOGIN: OnDriverLogin(wParam); return 1;
    case UM_WAIT_AREA: OnWaitArea(wParam); return 1;
    case UM_COMMAND: break;
    default: return 0;
  }

  switch (wParam) {
    case UMC_CALL_ANSWER:
      if (lParam == 0) {
        // not yet: RunCallServiceDlg(6) (the call service screen in offer mode)
        WriteLog("%s 콜 수신 화면 표시 요청\r\n", "<I>");
        return 1;
      }
      m_cOfferAnswer = static_cast<BYTE>(lParam & 0xFF);
      // not yet: 3 closes m_pCallServiceDlg (UM_CLOSE 1); 1 opens m_pWaitCallDlg in state 3 for a
      // tour reservation, else in state 0 (the call-bid strip)
      return 1;
    case UMC_DISPATCH_RESULT: OnDispatchResult(lParam); return 1;
    case UMC_REFRESH_ALL: OnRefreshAll(); return 1;
    case UMC_SERVER_SMS:
      if (g_CallData.IsSmsDateSeen() == 0) {
        // not yet: the notice text to the remote-command dispatcher (DispatchSmsText)
        g_CallData.SetLastSmsDate();
        g_CallData.SaveLastSmsDate("\\ResidentFlash\\Velkaris", "LastSmsDate.dat");
      }
      return 1;
    case UMC_DRIVER_ID:
      // not yet: RunInputUserIdDlg (the driver-ID keypad comes to the front or opens) and, with
      // the setup wizard open, RunDeviceConfigDlg; meanwhile the keypad's automatic submission
      SetTimer(TIMER_AUTO_LOGIN, AUTO_LOGIN_DELAY_MS, NULL);
      return 1;
    case UMC_CLOSE_LOGIN:
      KillTimer(TIMER_AUTO_LOGIN);
      // not yet: CloseInputUserIdDlg and RunVoiceBtnDlg (the keypad closes, the voice button opens)
      return 1;
    case UMC_ICON_STATE:
      // not yet: UpdateIconState (the status icon)
      return 1;
    case UMC_SHOW_CALL_INFO:
      if (g_CallData.GetCallState() == 1 && g_CallData.IsTourReserveCall() != 1) {
        // not yet: RunCallInfoViewDlg (the call-info button)
        SendMeterLightDispatched();
      }
      // not yet: UpdateIconState (the status icon)
      return 1;
    case UMC_TOUR_OK: EndTourReserveCall(); return 1;
    case UMC_MANUAL_TAKE_ON:
      if (lParam == 1) {
        g_CallData.SetTakeOnCallManual(1);
        // not yet: CloseManualTakeOnCallDlg
      } else if (lParam == 2) {
        // not yet: CloseManualTakeOnCallDlg and UpdateIconState
      } else {
        // not yet: RunManualTakeOnCallDlg (the manual take-on button)
      }
      // not yet: RaiseCallScreens (the open call screens again)
      return 1;
    case UMC_EXTERNAL_CALL_OFF:
      ShowCallMessage("외부콜 기능 설정을\r\n해제합니다.");
      m_cStateRequest = 5;
      return 1;
    case UMC_EXTERNAL_CALL:
      if (lParam == 4) ShowCallMessage("외부콜 기능 설정에\r\n성공하였습니다.");
      if (lParam == 2) m_cStateRequest = 5;
      if (lParam == 3) m_cStateRequest = 4;
      // not yet: lParam 1 with its checks and messages (from the business screen)
      return 1;
    case UMC_VOICE_RECOGNIZE:
      // not yet: RunVoiceRecognizeDlg(2) (the voice search results)
      return 1;
    case UMC_AUTO_ROUTE_GUIDE:
      if (g_CallData.GetCallState() == 1 && g_CallData.IsTCall() == 0) {
        const int nLon = g_CallData.GetCallArrivalLon(), nLat = g_CallData.GetCallArrivalLat();
        if (nLon != 0 && nLat != 0 && nLon < 8888888 && nLat < 8888888) RoadGuide(nLon, nLat);
      }
      return 1;
    default: return 0;
  }
}

void CVelkarisDlg::OnDispatchResult(LPARAM lResult) {
  // not yet: CloseWaitCallDlg (the call-bid strip)
  if (lResult == 0 || lResult == 10) {
    if (lResult == 0) g_CallData.SetVoucherRouteGuide(g_CallData.IsVoucherCall());
    if (g_CallData.IsTourReserveCall() != 1) {
      // not yet: RunCallInfoViewDlg (the call-info button)
      SendModemCmd(MDC_APP_CALL, g_CallData.GetAppCall() == 1 ? 1 : 2);
      SendModemCmd(MDC_CALL_ACTIVE, 1);
    }
    // not yet: RunCallServiceDlg(1) (the call detail) and UpdateIconState
    WriteLog("%s 배차결과[%d]\r\n", "<I>", static_cast<int>(lResult));
  } else if (lResult == 5) {
    // not yet: CloseCallInfoViewDlg (the call-info button)
    SetEventData(m_hCallResultEvent, 5);
    SetEvent(m_hCallResultEvent);
  } else if (lResult == 6) {
    // not yet: RunWaitCallDlg(1) (the strip tells that another car got the call)
    WriteLog("%s 배차결과[%d]\r\n", "<I>", static_cast<int>(lResult));
  }
}

void CVelkarisDlg::OnRefreshAll() {
  // not yet: RunCallBusinessDlg(0), ApplyServiceLock and UpdateIconState
  UpdateScreenLock();
  CGpsBlock::SetInterval(g_CallData.GetGpsInterval());
  if (g_CallData.IsRestState() == 1 && g_CallData.IsCallServiceLocked() != 1 && g_CallData.GetCallLogin() == 1) {
    SendMeterLightRest();
    SendMeterNotice();
    // not yet: CloseCallServiceDlg
  } else if (g_CallData.GetCallState() != 1) {
    SendMeterLightVacant();
  }
  // not yet: OnViewEvent(9999, 0) (the overlay view manager)
}

void CVelkarisDlg::OnWaitArea(WPARAM wKind) {
  const int bEmpty = g_CallData.GetRideState() == 0;
  switch (wKind) {
    case 1:
    case 2:
      // not yet: RunWaitZoneDlg with the name, registered flag and number, and RaiseCallScreens
      break;
    case 3:
    case 5:
      if (bEmpty && g_CallData.GetWaitAreaCode() != 0 && m_hWaitAreaEvent) SetEvent(m_hWaitAreaEvent);
      break;
    case 4:
      // not yet: CloseWaitZoneDlg and RaiseCallScreens
      g_CallData.ClearWaitArea();
      break;
    default:
      break;
  }
  SendMeterWaitArea(0);
}

void CVelkarisDlg::OnLoginResult(LPARAM lResult) {
  char szText[256];
  switch (lResult) {
    case 1:
      snprintf(szText, sizeof(szText), "운전자 ID를 확인하십시오. 운전자ID[%s] 차량전화번호[%s]", g_CallData.GetDriverId(),
               g_CallData.GetModemPhoneNum());
      break;
    case 2:
      snprintf(szText, sizeof(szText), "단말기 등록상태를 확인하십시오. 차량전화번호[%s]", g_CallData.GetModemPhoneNum());
      break;
    case 3: snprintf(szText, sizeof(szText), "%s", "통신복구중입니다. 잠시 후 이용하세요."); break;
    default: return;
  }
  // not yet: RunInputUserIdDlg brings the keypad forward before the message
  ShowCallMessage(szText);
  // not yet: UM_RESULT 3 to m_pInputUserIdDlg (the keypad takes input again)
}

void CVelkarisDlg::OnDriverLogin(WPARAM wNumber) {
  const int nCallState = g_CallData.GetCallState();
  if (g_CallData.GetRideState() != 0 && g_CallData.GetCallLogin() == 1) {
    ShowCallMessage("승차중에는 운전자 ID를 변경할 수 없습니다.");
    // not yet: UM_RESULT 3 to m_pInputUserIdDlg
    return;
  }
  if (g_CallData.GetDispatching() == 1 || nCallState == 1 || nCallState == 3) {
    ShowCallMessage("배차중에는 운전자 ID를 변경할 수 없습니다.");
    // not yet: UM_RESULT 3 to m_pInputUserIdDlg
    return;
  }
  char szId[16];
  snprintf(szId, sizeof(szId), "%05d", static_cast<int>(wNumber & 0xFFFF));
  g_CallData.SetDriverId(szId, 5);
  if (m_hCallLoginEvent) SetEvent(m_hCallLoginEvent);
}

void CVelkarisDlg::OnMeterOccupied() {
  // not yet: CloseWaitCallDlg unless take-on offers are active, CloseCallInfoViewDlg unless the
  // take-on call is dispatched, CloseWaitZoneDlg and CloseTachoBtnDlg
  g_CallData.ClearWaitArea();
  const int nDispatching = g_CallData.SetRideState(1);
  if (nDispatching == 1) {
    // not yet: RunWaitCallDlg(2) unless take-on offers are active (a regular customer boarded)
  } else if (g_CallData.GetCallState() == 1 && g_CallData.GetDispatching() == 0) {
    // not yet: CloseCallServiceDlg
    SetEventData(m_hCallResultEvent, 4);
    SetEvent(m_hCallResultEvent);
  }
  SendMeterLightVacant();
  // not yet: UpdateIconState and RaiseCallScreens
}

void CVelkarisDlg::OnMeterVacant() {
  g_CallData.SetRideState(0);
  if (g_CallData.GetTakeOnCallState() == 1) SendMeterLightDispatched();
  // not yet: UpdateIconState, RaiseCallScreens, CloseManualTakeOnCallDlg and RunTachoBtnDlg
}
