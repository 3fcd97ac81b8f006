// The main window's share of the dispatch road, on the user-interface thread: the dispatch and
// login results, boarding and alighting from the meter's data, the driver login, the refreshes the
// threads ask for, the waiting-area state, and the call-history line that worker threads hand over.
#include <atomic>
#include <cstdio>

#include "CCallData.h"
#include "CCallHst.h"
#include "CGpsBlock.h"
#include "CLogWriter.h"
#include "CVelkarisDlg.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

extern CCallHst g_CallHst;

namespace {

// A worker thread's call-history line; lParam points at SHistoryLine, valid during the send.
const UINT UM_CALL_HISTORY_LINE = WM_APP + 14;

struct SHistoryLine {
  const CString* pResult;
  const CString* pStart;
  const CString* pArrival;
  const CString* pTime;
  const CString* pExtra;
};

}  // namespace

std::atomic<int> g_bUpdaterStarted{0};

void CVelkarisDlg::AddCallHistory(const CString& strResult, const CString& strStart, const CString& strArrival,
                                  const CString& strTime, const CString& strExtra) {
  SHistoryLine line = {&strResult, &strStart, &strArrival, &strTime, &strExtra};
  // One thread owns g_CallHst: a worker's line goes through the window (a direct call on its own thread).
  ::SendMessageW(m_hWnd, UM_CALL_HISTORY_LINE, 0, reinterpret_cast<LPARAM>(&line));
}

int CVelkarisDlg::OnDutyMessage(UINT message, WPARAM, LPARAM lParam) {
  if (message != UM_CALL_HISTORY_LINE) return 0;
  const SHistoryLine* p = reinterpret_cast<const SHistoryLine*>(lParam);
  if (p == NULL) return 1;
  g_CallHst.Add(*p->pResult, *p->pStart, *p->pArrival, *p->pTime, *p->pExtra);
  g_CallData.DeleteCallDataFile();
  g_CallData.DeleteCallDataTakeOnFile();
  if (IsOpen(m_pCallSmsHstDlg)) ::SendMessageW(m_pCallSmsHstDlg->GetSafeHwnd(), UM_REFRESH, 1, 0);
  return 1;
}

void CVelkarisDlg::OnDispatchResult(LPARAM lResult) {
  CloseWaitCallDlg();
  if (lResult == 0 || lResult == 10) {
    if (lResult == 0) g_CallData.SetVoucherRouteGuide(g_CallData.IsVoucherCall());
    if (g_CallData.IsTourReserveCall() != 1) {
      RunCallInfoViewDlg();
      SendModemCmd(MDC_APP_CALL, g_CallData.GetAppCall() == 1 ? 1 : 2);
      SendModemCmd(MDC_CALL_ACTIVE, 1);
    }
    RunCallServiceDlg(1);
    UpdateIconState();
    WriteLog("%s 배차결과[%d]\r\n", "<I>", static_cast<int>(lResult));
  } else if (lResult == 5) {
    CloseCallInfoViewDlg();
    SetEventData(m_hCallResultEvent, 5);
    SetEvent(m_hCallResultEvent);
  } else if (lResult == 6) {
    RunWaitCallDlg(1);
    WriteLog("%s 배차결과[%d]\r\n", "<I>", static_cast<int>(lResult));
  }
}

void CVelkarisDlg::OnRefreshAll() {
  RefreshBusinessScreen();
  ApplyServiceLock();
  UpdateIconState();
  CGpsBlock::SetInterval(g_CallData.GetGpsInterval());
  if (g_CallData.IsRestState() == 1 && g_CallData.IsCallServiceLocked() != 1 && g_CallData.GetCallLogin() == 1) {
    SendMeterLightRest();
    SendMeterNotice();
    CloseCallServiceDlg(0);
  } else if (g_CallData.GetCallState() != 1) {
    SendMeterLightVacant();
  }
  OnViewEvent(9999, 0);
}

void CVelkarisDlg::OnWaitArea(WPARAM wKind) {
  const int bEmpty = g_CallData.GetRideState() == 0;
  const CString strName(g_CallData.GetWaitAreaName());
  const int bRegistered = g_CallData.GetWaitAreaRegistered();
  const int nNumber = g_CallData.GetWaitAreaNumber();
  switch (wKind) {
    case 1:
    case 2:
      if (bEmpty && g_CallData.GetWaitAreaCode() != 0) RunWaitZoneDlg(strName, bRegistered, nNumber);
      RaiseCallScreens();
      break;
    case 3:
    case 5:
      if (bEmpty && g_CallData.GetWaitAreaCode() != 0 && m_hWaitAreaEvent) SetEvent(m_hWaitAreaEvent);
      break;
    case 4:
      CloseWaitZoneDlg();
      g_CallData.ClearWaitArea();
      RaiseCallScreens();
      break;
    default:
      break;
  }
  SendMeterWaitArea(0);
}

void CVelkarisDlg::RefuseDriverId(const char* pszText) {
  ShowCallMessage(pszText);
  // The keypad takes input again.
  if (IsOpen(m_pInputUserIdDlg)) ::SendMessageW(m_pInputUserIdDlg->GetSafeHwnd(), UM_RESULT, 3, 0);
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
  WriteLog("%s %s\r\n", "<I>", szText);
  if (IsOpen(m_pInputUserIdDlg)) RunInputUserIdDlg();
  RefuseDriverId(szText);
}

void CVelkarisDlg::OnDriverLogin(WPARAM wNumber) {
  if (g_CallData.GetRideState() != 0 && g_CallData.GetCallLogin() == 1) {
    RefuseDriverId("승차중에는 운전자 ID를 변경할 수 없습니다.");
    return;
  }
  const int nCallState = g_CallData.GetCallState();
  if (g_CallData.GetDispatching() == 1 || nCallState == 1 || nCallState == 3) {
    RefuseDriverId("배차중에는 운전자 ID를 변경할 수 없습니다.");
    return;
  }
  char szId[16];
  snprintf(szId, sizeof(szId), "%05d", static_cast<int>(wNumber & 0xFFFF));
  g_CallData.SetDriverId(szId, 5);
  if (m_hCallLoginEvent) SetEvent(m_hCallLoginEvent);
}

void CVelkarisDlg::OnMeterOccupied() {
  const int bTakeOnOffers = g_CallData.CheckTakeOnCall(NULL, NULL) == 1;
  if (!bTakeOnOffers) CloseWaitCallDlg();
  if (g_CallData.GetTakeOnCallState() != 1) CloseCallInfoViewDlg();
  CloseWaitZoneDlg();
  CloseTachoBtnDlg();
  g_CallData.ClearWaitArea();
  const int nDispatching = g_CallData.SetRideState(1);
  if (nDispatching == 1) {
    // A regular customer boarded while a call was being dispatched.
    if (g_CallData.CheckTakeOnCall(NULL, NULL) != 1) RunWaitCallDlg(2);
  } else if (g_CallData.GetCallState() == 1 && g_CallData.GetDispatching() == 0) {
    CloseCallServiceDlg(0);
    SetEventData(m_hCallResultEvent, 4);
    SetEvent(m_hCallResultEvent);
  }
  SendMeterLightVacant();
  UpdateIconState();
  RaiseCallScreens();
}

void CVelkarisDlg::OnMeterVacant() {
  g_CallData.SetRideState(0);
  if (g_CallData.GetTakeOnCallState() == 1) SendMeterLightDispatched();
  UpdateIconState();
  RaiseCallScreens();
  CloseManualTakeOnCallDlg();
  RunTachoBtnDlg();
}
