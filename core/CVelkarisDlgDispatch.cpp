// The main window's message dispatch: every private message, command and registered message that
// the program's threads, its screens and the sibling programs hand to the user-interface thread.
// Each handler only adds effects: every message still ends in the default window procedure.
#include <cstdio>
#include <cstring>

#include "CCallData.h"
#include "CCallHst.h"
#include "CCheckCmd.h"
#include "CDTGSession.h"
#include "CLogWriter.h"
#include "CMsgDlg.h"
#include "CSettings.h"
#include "CSmsHst.h"
#include "CVelkarisDlg.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

extern CCallHst g_CallHst;
extern CCallHst g_DefferredPaymentHst;
extern CSmsHst g_SmsHst;
extern CDTGSession g_DTGSession;

namespace {

const UINT UM_VIEW_PARAM = 49161;
const DWORD CARD_READY_AFTER_MS = 600000;

const char NOT_READY_TEXT[] = "콜서비스 초기화 중입니다.";

// A view-manager event that a navigation broadcast stands for.
struct SBroadcastMap {
  WPARAM wCode;
  int nNeedsValue;  // 1: only with lParam not 0
  UINT uEvent;
  int nValue;       // -1: lParam itself
};

const SBroadcastMap kMmsMap[] = {
    {1005, 0, 103, 0}, {1008, 0, 106, 1}, {1013, 0, 1013, 0}, {1020, 0, 107, 1},
    {1021, 0, 107, 0}, {1023, 1, 105, 0}, {1043, 0, 1043, -1},
};
const SBroadcastMap kGiniNextMap[] = {
    {1001, 0, 1013, 0}, {1014, 0, 106, 0}, {1015, 0, 103, 0}, {1102, 1, 105, 0},
    {1105, 0, 107, 0},  {1315, 0, 107, 0}, {1314, 0, 107, 1},
};

template <int N>
const SBroadcastMap* FindBroadcast(const SBroadcastMap (&map)[N], WPARAM wParam, LPARAM lParam) {
  for (const SBroadcastMap& m : map)
    if (m.wCode == wParam && !(m.nNeedsValue && lParam == 0)) return &m;
  return NULL;
}

void SendIfOpen(CWnd* pWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (CVelkarisDlg::IsOpen(pWnd)) ::SendMessageW(pWnd->GetSafeHwnd(), uMsg, wParam, lParam);
}

int IsDispatchedOrDispatching(int nState) { return nState == 1 || nState == 3; }

// The car cannot change its state or its driver while a call is being dispatched or runs.
int IsCallUnderWay() {
  return g_CallData.GetDispatching() == 1 || IsDispatchedOrDispatching(g_CallData.GetCallState());
}

}  // namespace

void CVelkarisDlg::ShowCallMessage(const char* pszText) { RunCallMsgDlg(CString(pszText), CString()); }

void CVelkarisDlg::ShowNotReady() { ShowCallMessage(NOT_READY_TEXT); }

void CVelkarisDlg::ShowLockText() { ShowCallMessage(g_CallData.GetServiceLockText()); }

void CVelkarisDlg::RefreshBusinessScreen() {
  if (IsOpen(m_pCallBusinessDlg)) RunCallBusinessDlg(0);
}

LRESULT CVelkarisDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  OnDutyMessage(message, wParam, lParam);
  switch (message) {
    case UM_REAR_VIEW: OnViewEvent(UM_REAR_VIEW, static_cast<int>(wParam)); break;
    case UM_VIEW_EVENT:
      OnViewEvent(static_cast<UINT>(wParam), static_cast<int>(lParam));
      return 0;
    case UM_CARD_VIEW: OnViewEvent(UM_CARD_VIEW, static_cast<int>(wParam)); break;
    case UM_LAUNCHER_STATE:
      if (wParam == LAUNCHER_STATE_GPS) SendLauncherGpsState();
      if (wParam == LAUNCHER_STATE_GPS || wParam == LAUNCHER_STATE_ICON) SendLauncherIconState();
      break;
    case UM_METER_OCCUPIED: OnMeterOccupied(); break;
    case UM_METER_VACANT: OnMeterVacant(); break;
    case UM_LINK_UP: OnLinkUp(); break;
    case UM_LINK_DOWN: OnLinkDown(wParam); break;
    case UM_DEFERRED_PAYMENT_AMOUNT:
      if (static_cast<int>(wParam) > 0) CheckDeferredPayment(static_cast<int>(wParam));
      break;
    case UM_MENU_NOTICES:
    case UM_MENU_CALL_HISTORY:
    case UM_MENU_WAIT_AREA:
    case UM_MENU_BUSINESS:
    case UM_MENU_CALL_SERVICE:
    case UM_CARD_PPP:
    case UM_VOICE_BUTTON: OnMenuMessage(message, wParam); break;
    case UM_MENU_HELP: RunHelpDlg(); break;
    case UM_MENU_HOTWINDOW1:
    case UM_MENU_HOTWINDOW5:
      if (HWND hHot = ::FindWindowW(NULL, SIBLING_HOTWINDOW))
        ::PostMessageW(hHot, m_uHotwindowMsg, HOTWINDOW_WPARAM, message == UM_MENU_HOTWINDOW1 ? 1 : 5);
      break;
    case UM_TMAP_REQUEST:
      if (m_bLinkUp) WriteLog("%s T map 통신 요청\r\n", "<I>");
      break;
    case UM_DELETE_HISTORY: OnDeleteHistory(wParam, lParam); break;
    case UM_VOICE_STATE:
      if (wParam == 1) {
        m_nVoiceCityCode = static_cast<int>(lParam);
        if (m_hVoiceRecognizeEvent) SetEvent(m_hVoiceRecognizeEvent);
      }
      break;
    case UM_RESULT:
      if (wParam == 4) OnLoginResult(lParam);
      if (wParam == 5 || wParam == 6 || wParam == 29) SendIfOpen(m_pCallBusinessDlg, UM_RESULT, wParam, 0);
      break;
    case UM_ROUTE_GUIDE:
      if (RoadGuide(static_cast<int>(wParam), static_cast<int>(lParam)) == 1) {
        CloseVoiceRecognizeDlg();
        CloseCallWaitAreaDlg();
      }
      StartCheckDraw();
      break;
    case UM_POINT_VIEW:
      if (PointView(static_cast<int>(wParam), static_cast<int>(lParam)) == 1) {
        m_nPointViewState = ::FindWindowW(NULL, VOICEREC_TITLE) != NULL ? 1 : 4;
        CloseVoiceRecognizeDlg();
        CloseCallWaitAreaDlg();
      }
      break;
    case UM_DRIVER_LOGIN: OnDriverLogin(wParam); break;
    case UM_COMMAND: OnUmCommand(wParam, lParam); break;
    case UM_SET_PAGE: m_nListPage = static_cast<int>(wParam); break;
    case UM_MODEM_CMD: OnModemCommand(wParam, lParam); break;
    case UM_WAIT_AREA: OnWaitArea(wParam); break;
    case UM_SHOW_NEW_SMS:
      if (wParam == 1) SetTimer(TIMER_SHOW_NEW_SMS, 500, NULL);
      break;
    case UM_KEY_POWER: OnKeyPower(wParam); break;
    case UM_AIR_UPDATE: OnAirUpdate(wParam, lParam); break;
    case UM_CARD_TERMINAL: OnCardTerminal(wParam); break;
    case UM_ICS_CALLING:
      WriteLog("%s ICS Calling으로 인한 궤적전송 실행 @@@@@@\r\n", "<I>");
      m_cTrackNow = 6;
      break;
    case UM_POWER_OFF_REPORT:
      WriteLog("%s Power Off으로 인한 궤적전송 실행 @@@@@@\r\n", "<I>");
      m_cTrackNow = 6;
      break;
    case UM_TEST_GPS:
      if (wParam == 1) g_CallData.SetTestGps(1, static_cast<int>(lParam));
      if (wParam == 2) g_CallData.SetTestGps(0, 0);
      break;
    case UM_SEND_LOG: OnSendLog(); break;
    case UM_DTG_VERSION: {
      char szVersion[32];
      snprintf(szVersion, sizeof(szVersion), "V%d.%d", static_cast<int>(wParam), static_cast<int>(lParam));
      g_DTGSession.SetDtgVersion(szVersion);
      break;
    }
    case UM_VIEW_PARAM: OnViewEvent(static_cast<UINT>(wParam), static_cast<int>(lParam)); break;
    default:
      OnRegisteredMessage(message, wParam, lParam);
      break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CVelkarisDlg::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 0) return;
  if (message == m_uZmovMsg) {
    OnViewEvent(m_uZmovMsg, static_cast<int>(lParam));
  } else if (message == m_uMmsBroadcastMsg || message == m_uGiniNextMsg) {
    const int bMms = message == m_uMmsBroadcastMsg;
    // These two go straight to the default handling, unlogged.
    if (wParam == (bMms ? 1018u : 1107u)) return;
    const SBroadcastMap* pEntry =
        bMms ? FindBroadcast(kMmsMap, wParam, lParam) : FindBroadcast(kGiniNextMap, wParam, lParam);
    if (pEntry) OnViewEvent(pEntry->uEvent, pEntry->nValue < 0 ? static_cast<int>(lParam) : pEntry->nValue);
    WriteLog("%s %s %d, %d\r\n", "<I>", bMms ? "Gini Message" : "Gini Next Message", static_cast<int>(wParam),
             static_cast<int>(lParam));
  } else if (message == m_uReportDeferredPaymentMsg) {
    const int nAmount = static_cast<int>(wParam), nAdditional = static_cast<int>(lParam);
    g_CallData.SaveDeferredPaymentFile(nAmount, nAdditional);
    m_strDeferredPaymentReport.Format(_T("후불요금이 보고 되었습니다.\r\n%d[%d + %d]"), nAmount + nAdditional, nAmount,
                                      nAdditional);
    if (m_hDeferredPaymentEvent) SetEvent(m_hDeferredPaymentEvent);
    CloseInputDeferredPaymentDlg();
    CloseDeferredPaymentDlg();
  }
}

void CVelkarisDlg::OnMenuMessage(UINT message, WPARAM wParam) {
  // The update screen owns the terminal until the update ends.
  if (m_hAirUpdateThread.load() != NULL) return;
  const int bLogin = g_CallData.GetCallLogin() == 1;
  switch (message) {
    case UM_CARD_PPP:
      if (g_CallData.IsCardServiceLocked() == 1)
        ShowLockText();
      else if (bLogin || GetTickCount() - m_dwStartTick > CARD_READY_AFTER_MS)
        ResCardPPP(CARDAPP_LINK_FREE);
      else
        ShowNotReady();
      return;
    case UM_VOICE_BUTTON:
      if (!bLogin)
        ShowNotReady();
      else if (IsVolumeMuted())
        ShowCallMessage("음소거 해제 후 사용해 주세요.");
      else
        RunVoiceRecognizeDlg(2, 0);
      return;
    case UM_MENU_BUSINESS:
      if (g_CallData.IsCallServiceLocked() == 1) {
        ShowLockText();
        return;
      }
      if (IsOpen(m_pCallBusinessDlg))
        m_pCallBusinessDlg->SetForegroundWindow();
      else
        RunCallBusinessDlg(wParam == 1 ? 1 : 0);
      if (!bLogin) ShowNotReady();
      if (g_CallData.IsCardServiceLocked() == 1) ShowLockText();
      return;
    default:
      break;
  }
  if (g_CallData.IsCallServiceLocked() == 1) {
    ShowLockText();
    return;
  }
  if (!bLogin) {
    ShowNotReady();
    return;
  }
  switch (message) {
    case UM_MENU_NOTICES: RunCallSmsHstDlg(0); break;
    case UM_MENU_CALL_HISTORY: RunCallSmsHstDlg(1); break;
    case UM_MENU_WAIT_AREA: RunCallWaitAreaDlg(0); break;
    case UM_MENU_CALL_SERVICE:
      if (g_CallData.IsRestState() == 1)
        ShowCallMessage("콜영업 종료/휴식 상태입니다. 영업을 원하시면 '콜설정->배차대기'를 하십시오.");
      else if (wParam != 1)
        RunCallServiceDlg(6);
      else if (IsOpen(m_pCallServiceDlg))
        CloseCallServiceDlg(0);
      else
        RunCallServiceDlg(1);
      break;
    default:
      break;
  }
}

void CVelkarisDlg::OnDeleteHistory(WPARAM wEntry, LPARAM lStore) {
  const int bAll = wEntry == HST_DELETE_ALL;
  const int nEntry = static_cast<int>(wEntry);
  switch (lStore) {
    case 0:
      if (bAll) g_SmsHst.DeleteAll(); else g_SmsHst.Delete(nEntry);
      break;
    case 1:
      if (bAll) g_CallHst.DeleteAll(); else g_CallHst.Delete(nEntry);
      break;
    case 2:
      if (bAll) g_DefferredPaymentHst.DeleteAll(); else g_DefferredPaymentHst.Delete(nEntry);
      break;
    default:
      break;
  }
  SendIfOpen(m_pCallSmsHstDlg, UM_REFRESH, static_cast<WPARAM>(lStore), 0);
}

void CVelkarisDlg::OnModemCommand(WPARAM wCode, LPARAM lValue) {
  switch (wCode) {
    case MDC_SERVICE_READY:
      if (g_CallData.GetCallLogin() != 1 || m_hAirUpdateThread.load() != NULL)
        SendModemCmd(MDC_SERVICE_OFF, 0);
      else
        SendModemCmd(MDC_SERVICE_READY, 0);
      SendModemDriverId();
      break;
    case MDC_ANSWER: SendModemAnswer(); break;
    case MDC_HANG_UP: SendModemHangUp(); break;
    case MDC_DIAL:
      WriteLog("%s 통화 시도\r\n", "<I>");
      RunVoiceCallDlg(2);
      ReqVoiceCallDial();
      break;
    case MDC_RELAY_17: SendModemCmd(MDC_RELAY_17, lValue == 1 ? 1 : 2); break;
    case MDC_RELAY_18: SendModemRelay18(static_cast<int>(lValue)); break;
    case MDC_VOLUME:
      if (lValue < 100) {
        g_CallData.SetModemVolume(static_cast<int>(lValue));
        SendVolumeToVoiceCall();
      } else {
        SendModemVolume(static_cast<int>(lValue));
      }
      break;
    default:
      break;
  }
}

void CVelkarisDlg::OnKeyPower(WPARAM wState) {
  if (wState == 1) {
    ShowCallMessage("키 전원이 꺼졌습니다.");
    m_bKeyPowerOff = 1;
    g_CallData.SetSendGpsAbort(0);
    OnViewEvent(1000, 1);
    SendModemCmd(MDC_SERVICE_OFF, 0);
    g_DTGSession.SetKeyPowerOff(1);
    // The driver may switch to external calls while the key is off.
    if (g_CallData.IsExternalCallState() != 1 && g_CallData.GetExternalCallEnable() == 1 &&
        g_CallData.GetCallLogin() == 1 && g_CallData.IsRestState() != 1 && g_CallData.GetGpsSend() != 0 &&
        g_CallData.IsCallServiceLocked() != 1 && g_CallData.GetCallState() != 1)
      RunKeyOffMsgDlg(CString(), 4, CString());
  } else if (wState == 2) {
    ShowCallMessage("키 전원이 켜졌습니다.");
    m_bKeyPowerOff = 0;
    OnViewEvent(1000, 0);
    if (g_CallData.GetCallLogin() == 1) SendModemCmd(MDC_SERVICE_READY, 0);
    g_DTGSession.SetKeyPowerOff(0);
  }
}

void CVelkarisDlg::OnCardTerminal(WPARAM wState) {
  switch (wState) {
    case 1:
      WriteLog("%s %s\r\n", "<I>", "결제기 통신중입니다.");
      RunCardMsgDlg(CString("결제기 통신중입니다."), 1, CString());
      break;
    case 2:
      WriteLog("%s %s\r\n", "<I>", "카드결제 처리가 끝났습니다.");
      CloseCardMsgDlg();
      break;
    case 3:
      RunCardMsgDlg(CString("결제기 연동을 재설정 중입니다.   잠시만 기다리세요."), 0, CString());
      break;
    case 4:
    case 5:
      m_bCardUnit = wState == 4 ? 1 : 0;
      // The modem hears of the card service at once.
      if (g_CallData.IsCardServiceLocked() == 1)
        SendModemCmd(MDC_CARD_LOCKED, 0);
      else
        SendModemCardReady();
      break;
    default:
      break;
  }
}

void CVelkarisDlg::OnSendLog() {
  char szOrder[256];
  const int nLength = snprintf(szOrder, sizeof(szOrder), "#CMD#$ULOG$HTTP$%s$4207$/tebrolix/receive.jsp",
                               CSettings::GetString(CSettings::LogReceiverHost));
  if (nLength <= 0 || nLength >= static_cast<int>(sizeof(szOrder)) || m_pCheckCmd == NULL) {
    WriteLog("%s %s[%d] 로그 전송 명령을 만들 수 없습니다.\r\n", "<E>", "CVelkarisDlg::WindowProc", __LINE__);
    return;
  }
  if (m_pCheckCmd->ParseCommand(szOrder, nLength, 0) == 1 && m_hLogEvent) SetEvent(m_hLogEvent);
}

// ---- UM_COMMAND ----

void CVelkarisDlg::OnUmCommand(WPARAM wCode, LPARAM lValue) {
  switch (wCode) {
    case UMC_CALL_ANSWER: OnCallAnswer(lValue); break;
    case UMC_DISPATCH_RESULT: OnDispatchResult(lValue); break;
    case UMC_ROUTE_GUIDE:
    case UMC_POINT_VIEW: OnCallPosition(wCode == UMC_ROUTE_GUIDE, lValue); break;
    case UMC_REQ_REST: OnReqRest(); break;
    case UMC_REQ_WAIT:
      if (g_CallData.IsRestState() == 1)
        m_cStateRequest = 2;
      else
        RefreshBusinessScreen();
      break;
    case UMC_REFRESH_ALL: OnRefreshAll(); break;
    case UMC_SERVER_SMS:
      if (g_CallData.IsSmsDateSeen() == 0) {
        // The dispatcher may rewrite the text in place.
        char szText[CCallData::SMS_TEXT_WIDTH + 1];
        snprintf(szText, sizeof(szText), "%s", g_CallData.GetSmsText());
        DispatchSmsText(szText, static_cast<UINT>(strlen(szText)), 1, 1);
        g_CallData.SetLastSmsDate();
        g_CallData.SaveLastSmsDate("\\ResidentFlash\\Velkaris", "LastSmsDate.dat");
      }
      break;
    case UMC_DRIVER_ID:
      RunInputUserIdDlg();
      if (IsOpen(m_pDeviceConfigDlg)) RunDeviceConfigDlg();
      break;
    case UMC_REFRESH_BUSINESS: RefreshBusinessScreen(); break;
    case UMC_CLOSE_LOGIN:
      CloseInputUserIdDlg();
      RunVoiceBtnDlg();
      break;
    case UMC_ICON_STATE: UpdateIconState(); break;
    case UMC_CARD_LINE: OnCardLine(); break;
    case UMC_SHOW_CALL_INFO:
      if (g_CallData.GetCallState() == 1 && g_CallData.IsTourReserveCall() != 1) {
        RunCallInfoViewDlg();
        SendMeterLightDispatched();
      }
      UpdateIconState();
      break;
    case UMC_TOUR_OK: EndTourReserveCall(); break;
    case UMC_PHONE_RING:
      WriteLog("%s 통화 수신\r\n", "<I>");
      RunVoiceCallDlg(1);
      break;
    case UMC_PHONE_END:
      WriteLog("%s 통화 종료\r\n", "<I>");
      if (IsOpen(m_pVoiceCallDlg)) RunVoiceCallDlg(4);
      break;
    case UMC_PHONE_CONNECTED:
      WriteLog("%s 통화 연결[%02x]\r\n", "<I>", static_cast<unsigned>(lValue));
      if ((lValue & 0x10) == 0) RunVoiceCallDlg(3);
      break;
    case UMC_TACHO: OnTacho(lValue); break;
    case UMC_WAIT_AREA_TO_METER: SendMeterWaitArea(1); break;
    case UMC_METER_ID: g_CallData.SetMeterId(static_cast<char>(lValue & 0xFF)); break;
    case UMC_CARD_DRIVER_ID:
      WriteLog("%s %s\r\n", "<I>", "결제기의 운전자ID를 확인바랍니다.");
      ShowCallMessage("결제기의 운전자ID를 확인바랍니다.");
      break;
    case UMC_MANUAL_TAKE_ON:
      if (lValue == 1) {
        g_CallData.SetTakeOnCallManual(1);
        CloseManualTakeOnCallDlg();
      } else if (lValue == 2) {
        CloseManualTakeOnCallDlg();
        UpdateIconState();
      } else {
        RunManualTakeOnCallDlg();
      }
      RaiseCallScreens();
      break;
    case UMC_RIDE_CALL_MODE: OnRideCallMode(lValue); break;
    case UMC_CALL_MENU: ToggleCallMenuDlg(); break;
    case UMC_DEVICE_CONFIG: RunDeviceConfigDlg(); break;
    case UMC_EXTERNAL_CALL: OnExternalCall(lValue); break;
    case UMC_EXTERNAL_CALL_OFF:
      ShowCallMessage("외부콜 기능 설정을\r\n해제합니다.");
      m_cStateRequest = 5;
      break;
    case UMC_CALL_SCREEN_CLOSED: g_CallData.SetVoucherRouteGuide(0); break;
    case UMC_AUTO_ROUTE_GUIDE: OnAutoRouteGuide(); break;
    case UMC_CHECKDRAW: StartCheckDraw(); break;
    case UMC_PLAY_SOUND:
      m_nSoundId = static_cast<int>(lValue);
      if (m_hSoundEvent) SetEvent(m_hSoundEvent);
      break;
    case UMC_CHILD_CLOSED: OnViewEvent(9998, 0); break;
    case UMC_VOICE_RECOGNIZE: RunVoiceRecognizeDlg(2, 0); break;
    case UMC_DEFERRED_PAYMENT_INPUT: RunInputDeferredPaymentDlg(0); break;
    case UMC_CHECK_DEFERRED_PAYMENT: CheckDeferredPayment(0); break;
    case UMC_DEFERRED_PAYMENT_DONE:
      CloseDeferredPaymentDlg();
      if (!m_strDeferredPaymentReport.IsEmpty()) RunCallMsgDlg(m_strDeferredPaymentReport, CString());
      break;
    case UMC_CALL_CANCEL_FAIL: OnCallCancelFail(lValue); break;
    default:
      break;
  }
}

void CVelkarisDlg::OnCallAnswer(LPARAM lAnswer) {
  if (lAnswer == 0) {
    WriteLog("%s 콜 수신 화면 표시 요청\r\n", "<I>");
    RunCallServiceDlg(6);
    return;
  }
  m_cOfferAnswer = static_cast<BYTE>(lAnswer & 0xFF);
  if (lAnswer == 3)
    CloseCallServiceDlg(1);
  else if (lAnswer == 1)
    RunWaitCallDlg(g_CallData.IsTourReserveCall() == 1 ? 3 : 0);
}

void CVelkarisDlg::OnCallPosition(int bRoute, LPARAM lValue) {
  if (lValue != 0 && lValue != 1) return;
  if (bRoute && lValue == 1 && g_CallData.GetVoucherRouteGuide() != 1) return;
  int nLon = 0, nLat = 0, bTarget = 0;
  if (g_CallData.GetCallState() == 1) {
    nLon = g_CallData.GetCallStartLon();
    nLat = g_CallData.GetCallStartLat();
    bTarget = 1;
  } else if (g_CallData.GetTakeOnCallState() == 1) {
    nLon = g_CallData.GetTakeOnCallStartLon();
    nLat = g_CallData.GetTakeOnCallStartLat();
    bTarget = 1;
  }
  if (bRoute) {
    if (bTarget && RoadGuide(nLon, nLat) == 1) CloseCallServiceDlg(0);
    StartCheckDraw();
  } else if (bTarget && PointView(nLon, nLat) == 1) {
    m_nPointViewState = 2;
    CloseCallServiceDlg(0);
  }
}

void CVelkarisDlg::OnAutoRouteGuide() {
  if (g_CallData.IsVoucherCall() == 1) {
    int nLon = 0, nLat = 0;
    if (g_CallData.GetCallState() == 1) {
      nLon = g_CallData.GetCallArrivalLon();
      nLat = g_CallData.GetCallArrivalLat();
    } else if (g_CallData.GetTakeOnCallState() == 1) {
      nLon = g_CallData.GetTakeOnCallArrivalLon();
      nLat = g_CallData.GetTakeOnCallArrivalLat();
    }
    if (nLon != 0 && nLat != 0) {
      RoadGuide(nLon, nLat);
      StartCheckDraw();
    }
  }
  if (g_CallData.GetCallState() == 1 && g_CallData.IsTCall() == 0) {
    const int nLon = g_CallData.GetCallArrivalLon(), nLat = g_CallData.GetCallArrivalLat();
    // 8888888 and above mark a destination the customer did not give.
    if (nLon != 0 && nLat != 0 && nLon < 8888888 && nLat < 8888888) RoadGuide(nLon, nLat);
  }
}

void CVelkarisDlg::OnReqRest() {
  const char* pszRefusal = NULL;
  if (g_CallData.GetRideState() != 0)
    pszRefusal = "승차중에는 휴식상태로 전환이 불가능합니다.";
  else if (IsCallUnderWay())
    pszRefusal = "배차중에는 휴식상태로 전환이 불가능합니다.";
  else if (g_CallData.IsExternalCallState() == 1)
    pszRefusal = "외부콜중에는 휴식으로 전환이 불가능합니다.";
  if (pszRefusal) {
    ShowCallMessage(pszRefusal);
    SendIfOpen(m_pCallBusinessDlg, UM_RESULT, 5, 0);
    return;
  }
  if (g_CallData.IsRestState() == 1) {
    RefreshBusinessScreen();
    return;
  }
  m_cStateRequest = 3;
  g_CallData.SetSendGpsAbort(0);
  m_bMeterNotice = 1;
}

void CVelkarisDlg::OnExternalCall(LPARAM lValue) {
  switch (lValue) {
    case 1: {
      const char* pszRefusal = NULL;
      if (g_CallData.GetRideState() != 0)
        pszRefusal = "승차중에는 외부콜상태로 전환이 불가능합니다.";
      else if (IsCallUnderWay())
        pszRefusal = "배차중에는 외부콜상태로 전환이 불가능합니다.";
      else if (g_CallData.IsRestState() == 1)
        pszRefusal = "휴식중에는 외부콜상태로 전환이 불가능합니다.";
      if (pszRefusal) {
        ShowCallMessage(pszRefusal);
        SendIfOpen(m_pCallBusinessDlg, UM_RESULT, 29, 0);
      } else {
        m_cStateRequest = 4;
      }
      break;
    }
    case 2: m_cStateRequest = 5; break;
    case 3: m_cStateRequest = 4; break;
    case 4: ShowCallMessage("외부콜 기능 설정에\r\n성공하였습니다."); break;
    default: break;
  }
}

void CVelkarisDlg::OnRideCallMode(LPARAM lMode) {
  if (IsDispatchedOrDispatching(g_CallData.GetCallState()) ||
      IsDispatchedOrDispatching(g_CallData.GetTakeOnCallState())) {
    ShowCallMessage("배차중에는 승차중배차 설정을 변경할 수 없습니다.");
  } else if (lMode == 1) {
    g_CallData.SetTakeOnCallType(1);
  } else if (lMode == 2) {
    if (g_CallData.CheckTakeOnCall(NULL, NULL) == 1) {
      WriteLog("%s 승차중배차 수동사용으로 인한 궤적전송 실행 @@@@@@\r\n", "<I>");
      m_cTrackNow = 5;
    }
    g_CallData.SetTakeOnCallType(2);
  } else if (lMode == 3) {
    g_CallData.SetTakeOnCallType(0);
    WriteLog("%s 승차중배차 사용안함으로 인한 궤적전송 실행 @@@@@@\r\n", "<I>");
    m_cTrackNow = 5;
    CloseManualTakeOnCallDlg();
  }
  RefreshBusinessScreen();
  UpdateIconState();
}

void CVelkarisDlg::OnTacho(LPARAM lStep) {
  switch (lStep) {
    case 1: ShowCallMessage("데이터 전송중..차량을 움직이거나 시동을 끄지 마십시요."); break;
    case 2:
      ShowCallMessage("데이터 전송에 성공하였습니다.");
      g_CallData.SaveTachoFile();
      RefreshTachoBtnDlg();
      WriteLog("%s 타코 전송으로 인한 궤적전송 실행 @@@@@@\r\n", "<I>");
      m_cTrackNow = 5;
      break;
    case 3: ShowCallMessage("데이터 전송에 실패하였습니다."); break;
    case 4: StartMeterNoticeTimer(); break;
    case 5:
      if (g_CallData.GetCallLogin() == 1) {
        m_bMeterNotice = 1;
        SendMeterNotice();
      }
      break;
    default: break;
  }
}

void CVelkarisDlg::OnCallCancelFail(LPARAM lCallId) {
  // The ID lives in one of this window's own message boxes; any other value is not read.
  const char* pszId = reinterpret_cast<const char*>(lCallId);
  int bOwnBox = 0;
  const CWnd* apBoxes[] = {m_pCallMsgDlg, m_pSmsMsgDlg, m_pKeyOffMsgDlg, m_pCardMsgDlg};
  for (const CWnd* pBox : apBoxes) {
    const CMsgDlg* pMsg = dynamic_cast<const CMsgDlg*>(pBox);
    if (pMsg == NULL) continue;
    const char* pStart = static_cast<const char*>(dynamic_cast<const void*>(pMsg));
    if (pszId >= pStart && pszId + CMsgDlg::CALL_ID_SIZE <= pStart + sizeof(CMsgDlg)) bOwnBox = 1;
  }
  if (!bOwnBox) {
    WriteLog("%s %s[%d] 콜취소 알림의 콜ID를 알 수 없습니다.\r\n", "<E>", "CVelkarisDlg::WindowProc", __LINE__);
    return;
  }
  char szId[CMsgDlg::CALL_ID_SIZE] = {};
  memcpy(szId, pszId, CMsgDlg::CALL_ID_SIZE - 1);
  // A notice that its call outlived just closes: the boarding failure is only for the call it cancelled.
  if (g_CallData.CheckCallCancelID(szId) == 1) OnDispatchResult(5);
}
