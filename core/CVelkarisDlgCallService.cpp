// The two screens the main dialog fills from the call data: the business screen (work state,
// ride-call and external-call modes, the sixteen system-information rows) and the call service
// screen (its mode by the dispatch state, the call's texts, the work summary).
#include <cstdio>
#include <cstring>

#include "CBusinessInfo.h"
#include "CCallData.h"
#include "CCallServiceInfo.h"
#include "CDeviceConfig.h"
#include "CDispatchServer.h"
#include "CVelkarisDlg.h"
#include "ChildDialogCreate.h"
#include "SiblingMessages.h"

namespace {

// Destination coordinates at or above this stand for "none" (no route guidance).
const int NO_COORDINATE = 8888888;

// The fitting of the vehicle, parts joined by ", ".
CString DeviceSummary() {
  CDeviceConfig* pConfig = CDeviceConfig::GetInstance();
  CString strText;
  auto add = [&strText](LPCWSTR pszPart) {
    if (!strText.IsEmpty()) strText += u", ";
    strText += pszPart;
  };
  switch (pConfig->GetMeterDevice()) {
    case 0: add(u"미터기 : 한국"); break;
    case 'K': add(u"미터기 : 광신"); break;
    case 'J': add(u"미터기 : 중앙"); break;
    case 'A': add(u"미터기 : 아이온뱅크"); break;
    case 'H': add(u"미터기 : 금호"); break;
    default: break;
  }
  switch (pConfig->GetLightDevice()) {
    case 0: add(u"빈차등 : 미래232"); break;
    case 1: add(pConfig->IsReTryLight() ? u"빈차등 : 나도기획-수동예약불가" : u"빈차등 : 나도기획-수동예약가능"); break;
    default: break;
  }
  switch (pConfig->GetRearChannel()) {
    case 0: add(u"후방 : 0"); break;
    case 1: add(u"후방 : 1"); break;
    case 2: add(u"후방 : 2"); break;
    default: break;
  }
  add(pConfig->IsTacho() ? u"타코추출 : O" : u"타코추출 : X");
  return strText;
}

}  // namespace

void CVelkarisDlg::RunCallBusinessDlg(int nTab) {
  int nWorkState = CCallBusinessDlg::WORK_LOGGED_OUT;
  if (g_CallData.GetCallLogin() != 0)
    nWorkState = g_CallData.IsRestState() == 1 ? CCallBusinessDlg::WORK_REST : CCallBusinessDlg::WORK_WAIT;

  int nRideCallMode = CCallBusinessDlg::RIDE_NOT_OFFERED;
  if (g_CallData.GetTakeOnCallUI() != 0) {
    int nType = g_CallData.GetTakeOnCallType();
    nRideCallMode = (nType >= 0 && nType <= 2) ? nType : CCallBusinessDlg::RIDE_NOT_OFFERED;
  }

  int nExternalCallState = CCallBusinessDlg::EXTERNAL_NOT_OFFERED;
  if (g_CallData.GetExternalCallEnable() != 0)
    nExternalCallState =
        g_CallData.IsExternalCallState() == 1 ? CCallBusinessDlg::EXTERNAL_PHONE : CCallBusinessDlg::EXTERNAL_TERMINAL;

  CBusinessInfo info;
  CString* row = info.m_strRow;
  row[CBusinessInfo::ROW_CALL_VERSION] = CString(g_CallData.GetCallVersion());
  row[CBusinessInfo::ROW_MODEL_CAR].Format(u"%S    %S", g_CallData.GetModelName(), g_CallData.GetCarNumber());
  row[CBusinessInfo::ROW_MAP_VERSION] = CString(g_CallData.GetTorvikVersion());
  row[CBusinessInfo::ROW_FIRMWARE] = CString(g_CallData.GetTerminalVersion());
  row[CBusinessInfo::ROW_MODEM] = CString(g_CallData.GetModemVersion());
  if (g_CallData.GetModemVersion()[0] == 0 && FindWindowW(NULL, SIBLING_MODEM)) SendModemCmd(MDC_GET_VERSION, 0);
  row[CBusinessInfo::ROW_PAYMENT] = u"연동형 카드결제기";
  row[CBusinessInfo::ROW_PAYMENT] += CDeviceConfig::GetInstance()->IsPayPathPPP() ? u"(PPP)" : u"(Modem)";
  FormatPhoneNumber(g_CallData.GetModemPhoneNum());
  row[CBusinessInfo::ROW_PHONE] = m_strPhoneDisplay;
  int nTab1 = m_strNetworkInfo.Find(u'\t');
  if (nTab1 >= 0) {
    row[CBusinessInfo::ROW_NETWORK1] = m_strNetworkInfo.Left(nTab1);
    row[CBusinessInfo::ROW_NETWORK2] = m_strNetworkInfo.Mid(nTab1 + 1);
  }
  char szHost[CDispatchServer::HOST_SIZE] = {};
  CDispatchServer::GetHost(szHost, sizeof szHost);
  row[CBusinessInfo::ROW_SERVER1].Format(u"R %d:%S", CDispatchServer::GetPort(), szHost);
  BYTE abIp[4] = {};
  g_CallData.GetCallServerIp(abIp, sizeof abIp);
  row[CBusinessInfo::ROW_SERVER2].Format(u"C %d:%d.%d.%d.%d", g_CallData.GetCallServerPort(), abIp[0], abIp[1],
                                         abIp[2], abIp[3]);
  MakeStatusText();
  row[CBusinessInfo::ROW_STATUS] = m_strStatusText;
  row[CBusinessInfo::ROW_LAUNCHER] = CString(g_CallData.GetLauncherVersion());
  if (g_CallData.GetCallLogin() != 0) row[CBusinessInfo::ROW_DRIVER_ID] = CString(g_CallData.GetDriverId());
  row[CBusinessInfo::ROW_TAKE_ON_MINUTES].Format(u"%d", g_CallData.GetTakeOnCallTime());
  row[CBusinessInfo::ROW_DEVICES] = DeviceSummary();

  if (IsOpen(m_pCallBusinessDlg)) {
    m_pCallBusinessDlg->SetBusinessInfo(nWorkState, info, nRideCallMode, nExternalCallState);
    RefreshChild(m_pCallBusinessDlg);
    return;
  }
  CreateChild(m_pCallBusinessDlg,
              new (std::nothrow) CCallBusinessDlg(nWorkState, info, nRideCallMode, nExternalCallState, nTab, this),
              IDD_CALL_BUSINESS, this, "m_pCallBusinessDlg");
}

void CVelkarisDlg::RunCallServiceDlg(int nRequest) {
  enum { MODE_OFFER = 0, MODE_DETAIL = 1, MODE_OCCUPIED = 2, MODE_DISPATCHING = 4, MODE_WAIT_AREA = 5,
         MODE_VACANT = 6, MODE_DISPATCHED = 7, MODE_MANUAL_TAKE_ON = 8, MODE_RIDE_DISPATCH = 9,
         MODE_TAKE_ON_DISPATCHED = 10 };
  const int nTakeOnState = g_CallData.GetTakeOnCallState();
  const int nCallState = g_CallData.GetCallState();
  const int bTakeOn = g_CallData.CheckTakeOnCall(NULL, NULL) == 1 || nTakeOnState == CALLSTATE_DISPATCHED;
  const int bHeld = m_bCallScreenHeld.load() != 0;
  const int bDispatching = g_CallData.GetDispatching() == 1;

  int nMode;
  if (bTakeOn) {
    if (nTakeOnState == CALLSTATE_DISPATCHED && !bHeld)
      nMode = nRequest == 1 ? MODE_DETAIL : MODE_TAKE_ON_DISPATCHED;
    else if (nTakeOnState == CALLSTATE_DISPATCHING)
      nMode = bDispatching ? MODE_DISPATCHING : MODE_OFFER;
    else
      nMode = MODE_RIDE_DISPATCH;
  } else if (g_CallData.GetRideState() == 1) {
    nMode = FindWindowW(NULL, u"CheckManualTakeOnCall") ? MODE_MANUAL_TAKE_ON : MODE_OCCUPIED;
  } else if (nCallState == CALLSTATE_DISPATCHED && !bHeld) {
    nMode = nRequest == 1 ? MODE_DETAIL : MODE_DISPATCHED;
    if (g_CallData.IsTourReserveCall() != 1) SendMeterLightDispatched();
  } else if (nCallState == CALLSTATE_DISPATCHING) {
    nMode = bDispatching ? MODE_DISPATCHING : MODE_OFFER;
  } else if (g_CallData.GetWaitAreaCode() != 0) {
    nMode = MODE_WAIT_AREA;
  } else {
    nMode = MODE_VACANT;
  }

  CString strStart, strDest, strNumber, strReserve, strMemo, strFee;
  int bPhoneShown;
  const char* pszPhone;
  if (bTakeOn) {
    strStart = CString(g_CallData.GetTakeOnCallStartName());
    strDest = CString(g_CallData.GetTakeOnCallArrivalName());
    pszPhone = g_CallData.GetTakeOnCallPhone();
    bPhoneShown = g_CallData.GetTakeOnCallPhoneDisplay() != 0;
    strReserve = CString(g_CallData.GetTakeOnCallReserveTime());
    strMemo = CString(g_CallData.GetTakeOnCallMemo());
    strFee = CString(g_CallData.GetTakeOnCallAdditionalFee());
  } else {
    strStart = CString(g_CallData.GetCallStartName());
    strDest = CString(g_CallData.GetCallArrivalName());
    pszPhone = g_CallData.GetCallPhone();
    bPhoneShown = g_CallData.GetCallPhoneDisplay() != 0;
    strReserve = CString(g_CallData.GetCallReserveTime());
    strMemo = CString(g_CallData.GetCallMemo());
    strFee = CString(g_CallData.GetCallAdditionalFee());
    int nLon = g_CallData.GetCallArrivalLon(), nLat = g_CallData.GetCallArrivalLat();
    if (g_CallData.IsTCall() == 0 && nCallState == CALLSTATE_DISPATCHED && nLon != 0 && nLat != 0 &&
        nLon < NO_COORDINATE && nLat < NO_COORDINATE)
      strDest += u"(길안내)";
  }
  if (bPhoneShown) {
    FormatPhoneNumber(pszPhone);
    strNumber = m_strPhoneDisplay;
  }
  if (g_CallData.IsTourCall() == 1) {
    CString strTime = strReserve;
    strReserve.Format(g_CallData.IsTourReserveCall() == 1 ? u"관광예약%s" : u"관광%s", static_cast<LPCWSTR>(strTime));
  }
  if (nMode == MODE_WAIT_AREA) {
    strStart = CString(g_CallData.GetWaitAreaName());
    strDest = g_CallData.GetWaitAreaRegistered() != 0 ? u"등록" : u"비등록";
    strNumber.Format(u"%d", g_CallData.GetWaitAreaNumber());
  }

  CCallServiceInfo info;
  info.m_dwLoginTick = g_CallData.GetLoginTick();
  info.m_nBoardingSuccess = g_CallData.GetBoardingSuccessCount();
  info.m_nBoardingFail = g_CallData.GetBoardingFailCount();
  info.m_nAnnounce = 0;
  // A confirmed dispatch is announced once, with the first detail shown.
  if (nMode == MODE_DETAIL && m_bCallDetailPending.load() == 1) {
    info.m_nAnnounce = 1;
    m_bCallDetailPending = 0;
  }
  info.m_strLoginTime = CString(g_CallData.GetLoginTime());
  info.m_nVoiceCall = g_CallData.GetCallVoiceCall();

  if (IsOpen(m_pCallServiceDlg)) {
    m_pCallServiceDlg->SetCallService(info, nMode, strStart, strDest, strNumber, strReserve, strMemo, strFee);
    RefreshChild(m_pCallServiceDlg);
  } else {
    CreateChild(m_pCallServiceDlg,
                new (std::nothrow)
                    CCallServiceDlg(info, nMode, strStart, strDest, strNumber, strReserve, strMemo, strFee, this),
                IDD_CALL_SERVICE, this, "m_pCallServiceDlg");
  }
  // Refreshed, the voice call screen stays above the call screen.
  if (IsOpen(m_pVoiceCallDlg)) RunVoiceCallDlg(0);
}
