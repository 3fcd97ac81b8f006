// The main dialog's child dialogs: the open and close routines, the texts and records they are
// given, the status icon's state, the service locks and the deferred-payment check.
#include <cstdio>
#include <cstring>
#include <string>

#include "CCallData.h"
#include "CDeviceConfig.h"
#include "CVelkarisDlg.h"
#include "ChildDialogCreate.h"
#include "LinkRequest.h"
#include "PlaySoundFile.h"
#include "SiblingMessages.h"

namespace {

const int SOUND_NEW_NOTICE = 12;
const int INPUT_USER_ID_CLOSE_TRIES = 10;

int FileExists(LPCWSTR pszPath) { return GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES; }

enum { MSG_TYPE_CALL = 0, MSG_TYPE_SMS = 1, MSG_TYPE_CARD = 2 };

}  // namespace

int g_nLockTextShown = 0;

int CVelkarisDlg::IsOpen(const CWnd* pWnd) { return pWnd != NULL && pWnd->GetSafeHwnd() != NULL; }

// ---- message boxes ----

void CVelkarisDlg::RunCallMsgDlg(const CString& strText, const CString& strTime) {
  if (IsOpen(m_pCallMsgDlg)) {
    m_pCallMsgDlg->SetMsg(strText, strTime, MSG_TYPE_CALL);
    RefreshChild(m_pCallMsgDlg);
    return;
  }
  CreateChild(m_pCallMsgDlg, new (std::nothrow) CMsgDlg(strText, strTime, MSG_TYPE_CALL, this), IDD_MSG, this,
              "m_pCallMsgDlg");
}

void CVelkarisDlg::RunSmsMsgDlg(int nIndex, const CString& strText, const CString& strTime) {
  // An open box keeps its text: it is only raised.
  if (IsOpen(m_pSmsMsgDlg)) {
    RefreshChild(m_pSmsMsgDlg);
    return;
  }
  if (nIndex == 0 && strText.IsEmpty()) return;
  if (!CreateChild(m_pSmsMsgDlg, new (std::nothrow) CMsgDlg(strText, strTime, MSG_TYPE_SMS, this), IDD_MSG, this,
                   "m_pSmsMsgDlg"))
    return;
  m_nSmsIndex = nIndex;
  PlaySoundFile(SOUND_NEW_NOTICE, 1);
}

void CVelkarisDlg::RunCardMsgDlg(const CString& strText, int bReplace, const CString& strTime) {
  if (!IsOpen(m_pCardMsgDlg)) {
    CreateChild(m_pCardMsgDlg, new (std::nothrow) CMsgDlg(strText, strTime, MSG_TYPE_CARD, this), IDD_MSG, this,
                "m_pCardMsgDlg");
    return;
  }
  if (bReplace != 1) return;
  m_pCardMsgDlg->SetMsg(strText, strTime, MSG_TYPE_CARD);
  RefreshChild(m_pCardMsgDlg);
}

void CVelkarisDlg::CloseCardMsgDlg() {
  CloseChild(m_pCardMsgDlg);
  DiscardChild(m_pCardMsgDlg);
}

void CVelkarisDlg::RunKeyOffMsgDlg(const CString& strText, int nType, const CString& strTime) {
  if (IsOpen(m_pKeyOffMsgDlg)) return;
  CreateChild(m_pKeyOffMsgDlg, new (std::nothrow) CMsgDlg(strText, strTime, nType, this), IDD_MSG, this,
              "m_pKeyOffMsgDlg", 1);
}

void CVelkarisDlg::DeleteChildDialogs() {
  DiscardChild(m_pCallSmsHstDlg);
  DiscardChild(m_pCallBusinessDlg);
  DiscardChild(m_pCallWaitAreaDlg);
  DiscardChild(m_pCallServiceDlg);
  DiscardChild(m_pInputUserIdDlg);
  DiscardChild(m_pVoiceRecognizeDlg);
  DiscardChild(m_pUpgradeDlg);
  DiscardChild(m_pVoiceBtnDlg);
  DiscardChild(m_pCallMsgDlg);
  DiscardChild(m_pSmsMsgDlg);
  DiscardChild(m_pCardMsgDlg);
  DiscardChild(m_pKeyOffMsgDlg);
  DiscardChild(m_pWaitZoneDlg);
  DiscardChild(m_pCallInfoViewDlg);
  DiscardChild(m_pWaitCallDlg);
  DiscardChild(m_pVoiceCallDlg);
  DiscardChild(m_pManualTakeOnCallDlg);
  DiscardChild(m_pCallMenuDlg);
  DiscardChild(m_pDeviceConfigDlg);
  DiscardChild(m_pHelpDlg);
  DiscardChild(m_pAroundCallDlg);
  DiscardChild(m_pTachoBtnDlg);
  DiscardChild(m_pDeferredPaymentDlg);
  DiscardChild(m_pInputDeferredPaymentDlg);
  // Last: the screens above may tell it of their going.
  DiscardChild(m_pIconTakeOnOffDlg);
}

// ---- full-screen screens ----

void CVelkarisDlg::RunCallSmsHstDlg(int nMode) {
  if (IsOpen(m_pCallSmsHstDlg)) {
    if (m_pCallSmsHstDlg->GetMode() == nMode) {
      RefreshChild(m_pCallSmsHstDlg, nMode);
      return;
    }
    // Open in the other history: it is made anew in the one asked for.
    m_pCallSmsHstDlg->SendMessage(UM_CLOSE, 0, 0);
  }
  CreateChild(m_pCallSmsHstDlg, new (std::nothrow) CCallSmsHstDlg(nMode, this), IDD_CALL_SMS_HST, this,
              "m_pCallSmsHstDlg");
}

void CVelkarisDlg::CloseCallSmsHstDlg() {
  CloseChild(m_pCallSmsHstDlg);
  DiscardChild(m_pCallSmsHstDlg);
}

void CVelkarisDlg::CloseCallBusinessDlg() {
  CloseChild(m_pCallBusinessDlg);
  DiscardChild(m_pCallBusinessDlg);
}

void CVelkarisDlg::RunCallWaitAreaDlg(int nPage) {
  if (IsOpen(m_pCallWaitAreaDlg)) {
    RefreshChild(m_pCallWaitAreaDlg);
    return;
  }
  CreateChild(m_pCallWaitAreaDlg,
              new (std::nothrow) CCallWaitAreaDlg(&g_CallData.GetWaitAreaListPacket().GetList(), nPage, this),
              IDD_CALL_WAIT_AREA, this, "m_pCallWaitAreaDlg");
}

void CVelkarisDlg::CloseCallWaitAreaDlg() {
  CloseChild(m_pCallWaitAreaDlg);
  DiscardChild(m_pCallWaitAreaDlg);
}

void CVelkarisDlg::CloseCallServiceDlg(WPARAM wParam) {
  if (IsOpen(m_pCallServiceDlg)) m_pCallServiceDlg->SendMessage(UM_CLOSE, wParam, 0);
}

void CVelkarisDlg::RunInputUserIdDlg() {
  int nLogin = g_CallData.GetCallLogin();
  if (IsOpen(m_pInputUserIdDlg)) {
    RefreshChild(m_pInputUserIdDlg, nLogin, IsOpen(m_pCallBusinessDlg) ? 0 : 1);
    return;
  }
  CreateChild(m_pInputUserIdDlg, new (std::nothrow) CInputUserIdDlg(nLogin, this), IDD_INPUT_USER_ID, this,
              "m_pInputUserIdDlg");
}

void CVelkarisDlg::CloseInputUserIdDlg() {
  if (!IsOpen(m_pInputUserIdDlg)) return;
  for (int nTry = 0; nTry < INPUT_USER_ID_CLOSE_TRIES; nTry++) {
    if (IsOpen(m_pInputUserIdDlg)) m_pInputUserIdDlg->SendMessage(UM_CLOSE, 0, 0);
    Sleep(100);
    if (!FindWindowW(NULL, u"InputUserID")) {
      WriteLog("%s 로그인 성공 후 ID 창 닫음[%d]\r\n", "<I>", nTry);
      break;
    }
  }
  DiscardChild(m_pInputUserIdDlg);
}

void CVelkarisDlg::RunVoiceRecognizeDlg(int nMode, int nPage) {
  if (IsOpen(m_pVoiceRecognizeDlg)) {
    RefreshChild(m_pVoiceRecognizeDlg);
    return;
  }
  CreateChild(m_pVoiceRecognizeDlg,
              new (std::nothrow) CVoiceRecognizeDlg(nMode, nPage, g_CallData.GetVoiceDestEnable(), this),
              IDD_VOICE_RECOGNIZE, this, "m_pVoiceRecognizeDlg");
}

void CVelkarisDlg::CloseVoiceRecognizeDlg() { CloseChild(m_pVoiceRecognizeDlg); }

void CVelkarisDlg::RunUpgradeDlg() {
  if (IsOpen(m_pUpgradeDlg)) {
    RefreshChild(m_pUpgradeDlg);
    return;
  }
  CreateChild(m_pUpgradeDlg, new (std::nothrow) CUpgradeDlg(this), IDD_UPGRADE, this, "m_pUpgradeDlg");
}

void CVelkarisDlg::CloseUpgradeDlg() {
  CloseChild(m_pUpgradeDlg);
  DiscardChild(m_pUpgradeDlg);
}

void CVelkarisDlg::RunDeviceConfigDlg() {
  if (IsOpen(m_pDeviceConfigDlg)) {
    RefreshChild(m_pDeviceConfigDlg);
    return;
  }
  CreateChild(m_pDeviceConfigDlg, new (std::nothrow) CDeviceConfigDlg(this), IDD_DEVICE_CONFIG, this,
              "m_pDeviceConfigDlg");
}

void CVelkarisDlg::RunHelpDlg() {
  if (!FileExists(u"\\ResidentFlash\\Velkaris\\image\\help") || IsOpen(m_pHelpDlg)) return;
  CreateChild(m_pHelpDlg, new (std::nothrow) CHelpDlg(g_CallData.GetCallConfigFlags(), this), IDD_HELP, this,
              "m_pHelpDlg", 1);
}

void CVelkarisDlg::ToggleCallMenuDlg() {
  if (IsOpen(m_pCallMenuDlg)) {
    m_pCallMenuDlg->SendMessage(UM_CLOSE, 0, 0);
    DiscardChild(m_pCallMenuDlg);
    return;
  }
  CreateChild(m_pCallMenuDlg, new (std::nothrow) CCallMenuDlg(this), IDD_CALL_MENU, this, "m_pCallMenuDlg");
}

void CVelkarisDlg::RunVoiceCallDlg(int nState) {
  if (IsOpen(m_pVoiceCallDlg)) {
    RefreshChild(m_pVoiceCallDlg, nState);
    return;
  }
  CString strName;
  if (nState == CVoiceCallDlg::STATE_DIALLING && g_CallData.GetCallPhoneDisplay()) {
    FormatPhoneNumber(g_CallData.GetCallPhone());
    strName = m_strPhoneDisplay;
  }
  BYTE byVolume = static_cast<BYTE>(g_CallData.GetModemVolume());
  if (CreateChild(m_pVoiceCallDlg, new (std::nothrow) CVoiceCallDlg(nState, strName, byVolume, this), IDD_VOICE_CALL,
                  this, "m_pVoiceCallDlg"))
    SendModemCmd(MDC_VOLUME, 102);  // the screen shows the volume VelkModem reports
}

// ---- floating windows ----

void CVelkarisDlg::RunIconTakeOnOffDlg(int nIconState) {
  if (IsOpen(m_pIconTakeOnOffDlg)) {
    m_pIconTakeOnOffDlg->SetIconState(nIconState);
    RefreshChild(m_pIconTakeOnOffDlg);
  } else {
    CreateChild(m_pIconTakeOnOffDlg, new (std::nothrow) CIconTakeOnOffDlg(nIconState, this), IDD_ICON_TAKE_ON_OFF,
                this, "m_pIconTakeOnOffDlg");
  }
  g_CallData.SetIconState(nIconState);
  SendLauncherIconState();
}

void CVelkarisDlg::RunVoiceBtnDlg() {
  if (g_CallData.GetVoiceDestEnable() == 0) {
    WriteLog("%s %s 음성목적지 사용안함 return\r\n", "<I>", "CVelkarisDlg::RunVoiceBtnDlg");
    return;
  }
  if (IsOpen(m_pVoiceBtnDlg)) {
    RefreshChild(m_pVoiceBtnDlg);
    return;
  }
  CreateChild(m_pVoiceBtnDlg, new (std::nothrow) CVoiceBtnDlg(this), IDD_VOICE_BTN, this, "m_pVoiceBtnDlg");
}

void CVelkarisDlg::RunWaitZoneDlg(const CString& strZone, int bRegistered, int nNumber) {
  if (IsOpen(m_pWaitZoneDlg)) {
    m_pWaitZoneDlg->SetWaitZone(strZone, bRegistered, nNumber);
    RefreshChild(m_pWaitZoneDlg);
  } else if (CreateChild(m_pWaitZoneDlg, new (std::nothrow) CWaitZoneDlg(strZone, bRegistered, nNumber, this),
                         IDD_WAIT_ZONE, this, "m_pWaitZoneDlg")) {
    OnViewEvent(9999, 0);
  }
  char szText[BTNDATA_TEXT_SIZE];
  snprintf(szText, sizeof szText, bRegistered ? "%s [순번 %d]" : "%s [대기 %d]", g_CallData.GetWaitAreaName(), nNumber);
  SendBtnData(BTNKIND_WAIT_ZONE, g_CallData.GetWaitAreaRegistered() == 0 ? 1 : 0, szText);
  RefreshTachoBtnDlg();
}

void CVelkarisDlg::CloseWaitZoneDlg() {
  CloseChild(m_pWaitZoneDlg);
  DiscardChild(m_pWaitZoneDlg);
  SendBtnData(BTNKIND_WAIT_ZONE, 0, NULL);
  RefreshTachoBtnDlg();
}

void CVelkarisDlg::RunCallInfoViewDlg() {
  if (IsOpen(m_pCallInfoViewDlg))
    RefreshChild(m_pCallInfoViewDlg);
  else if (CreateChild(m_pCallInfoViewDlg, new (std::nothrow) CCallInfoViewDlg(this), IDD_CALL_INFO_VIEW, this,
                       "m_pCallInfoViewDlg"))
    OnViewEvent(9999, 0);
  SendBtnData(BTNKIND_CALL_INFO, 1, NULL);
}

void CVelkarisDlg::CloseCallInfoViewDlg() {
  CloseChild(m_pCallInfoViewDlg);
  DiscardChild(m_pCallInfoViewDlg);
  SendBtnData(BTNKIND_CALL_INFO, 0, NULL);
}

void CVelkarisDlg::RunManualTakeOnCallDlg() {
  if (IsOpen(m_pManualTakeOnCallDlg))
    RefreshChild(m_pManualTakeOnCallDlg);
  else if (CreateChild(m_pManualTakeOnCallDlg, new (std::nothrow) CManualTakeOnCallDlg(this),
                       IDD_MANUAL_TAKE_ON_CALL, this, "m_pManualTakeOnCallDlg"))
    OnViewEvent(9999, 0);
  SendBtnData(BTNKIND_MANUAL_TAKE_ON, 1, NULL);
}

void CVelkarisDlg::CloseManualTakeOnCallDlg() {
  CloseChild(m_pManualTakeOnCallDlg);
  DiscardChild(m_pManualTakeOnCallDlg);
  SendBtnData(BTNKIND_MANUAL_TAKE_ON, 0, NULL);
}

void CVelkarisDlg::RunWaitCallDlg(int nState) {
  if (IsOpen(m_pWaitCallDlg)) {
    if (!FindWindowW(NULL, u"WaitCall"))
      WriteLog("%s m_pWaitCallDlg 주소[%p]\r\n", "<E>", static_cast<void*>(m_pWaitCallDlg));
    RefreshChild(m_pWaitCallDlg, nState);
    return;
  }
  CreateChild(m_pWaitCallDlg, new (std::nothrow) CWaitCallDlg(nState, this), IDD_WAIT_CALL, this, "m_pWaitCallDlg");
}

void CVelkarisDlg::CloseWaitCallDlg() {
  CloseChild(m_pWaitCallDlg);
  DiscardChild(m_pWaitCallDlg);
}

void CVelkarisDlg::RunAroundCallDlg(const CString& strText, int nSeconds) {
  if (IsOpen(m_pAroundCallDlg)) {
    m_pAroundCallDlg->SetAroundCallText(strText, nSeconds);
    RefreshChild(m_pAroundCallDlg);
    return;
  }
  CreateChild(m_pAroundCallDlg, new (std::nothrow) CAroundCallDlg(strText, nSeconds, this), IDD_AROUND_CALL, this,
              "m_pAroundCallDlg");
}

// ---- tachograph button ----

void CVelkarisDlg::RunTachoBtnDlg() {
  if (!CDeviceConfig::GetInstance()->IsTacho()) {
    if (IsOpen(m_pTachoBtnDlg)) m_pTachoBtnDlg->ShowWindow(SW_HIDE);
    return;
  }
  if (g_CallData.GetCarNumber()[0] == 0) return;
  // Below the waiting-zone strip when the strip holds the upper place.
  int bUpper = IsOpen(m_pWaitZoneDlg) ? 1 : 0;
  if (IsOpen(m_pTachoBtnDlg)) {
    RefreshChild(m_pTachoBtnDlg, bUpper);
    return;
  }
  CreateChild(m_pTachoBtnDlg, new (std::nothrow) CTachoBtnDlg(bUpper, this), IDD_TACHO_BTN, this, "m_pTachoBtnDlg");
}

void CVelkarisDlg::CloseTachoBtnDlg() { CloseChild(m_pTachoBtnDlg); }

void CVelkarisDlg::RefreshTachoBtnDlg() {
  if (!IsOpen(m_pTachoBtnDlg)) return;
  if (!CDeviceConfig::GetInstance()->IsTacho())
    m_pTachoBtnDlg->ShowWindow(SW_HIDE);
  else if (g_CallData.GetCarNumber()[0] != 0)
    RunTachoBtnDlg();
}

void CVelkarisDlg::ShowTachoBtnDlg(int nShowCommand) {
  if (!IsOpen(m_pTachoBtnDlg)) return;
  if (!CDeviceConfig::GetInstance()->IsTacho()) {
    m_pTachoBtnDlg->ShowWindow(SW_HIDE);
    return;
  }
  if (g_CallData.GetCarNumber()[0] == 0) return;
  if (nShowCommand != SW_SHOWNA || !m_pTachoBtnDlg->IsWindowVisible()) m_pTachoBtnDlg->ShowWindow(nShowCommand);
}

// ---- deferred payment ----

void CVelkarisDlg::RunDeferredPaymentDlg() {
  if (IsOpen(m_pDeferredPaymentDlg)) {
    RefreshChild(m_pDeferredPaymentDlg);
    return;
  }
  CreateChild(m_pDeferredPaymentDlg, new (std::nothrow) CDeferredPaymentDlg(this), IDD_DEFERRED_PAYMENT, this,
              "m_pDeferredPaymentDlg");
}

void CVelkarisDlg::CloseDeferredPaymentDlg() { CloseChild(m_pDeferredPaymentDlg); }

void CVelkarisDlg::RunInputDeferredPaymentDlg(int nAmount) {
  if (IsOpen(m_pInputDeferredPaymentDlg)) {
    RefreshChild(m_pInputDeferredPaymentDlg);
    return;
  }
  CString strPreset;
  if (nAmount != 0) strPreset.Format(u"%d", nAmount);
  CreateChild(m_pInputDeferredPaymentDlg,
              new (std::nothrow) CInputDeferredPaymentDlg(CString(g_CallData.GetDeferredCallStartName()),
                                                          CString(g_CallData.GetDeferredCallArrivalName()), strPreset,
                                                          this),
              IDD_INPUT_DEFERRED_PAYMENT, this, "m_pInputDeferredPaymentDlg");
}

void CVelkarisDlg::CloseInputDeferredPaymentDlg() { CloseChild(m_pInputDeferredPaymentDlg); }

void CVelkarisDlg::CheckDeferredPayment(int nAmount) {
  int nState = g_CallData.CheckDeferredPaymentFile();
  WriteLog("%s %s[%d] %d\r\n", "<I>", "CVelkarisDlg::CheckDeferredPayment", __LINE__, nState);
  switch (nState) {
    case 1:
      RunDeferredPaymentDlg();
      RunInputDeferredPaymentDlg(nAmount);
      break;
    case 2:
      // The deferred-payment thread sends the stored amounts.
      if (m_hDeferredPaymentEvent) SetEvent(m_hDeferredPaymentEvent);
      break;
    case 3:
      RunDeferredPaymentDlg();
      if (nAmount != 0) RunInputDeferredPaymentDlg(nAmount);
      break;
    default:
      break;
  }
}

// ---- texts ----

void CVelkarisDlg::FormatPhoneNumber(const char* pszNumber) {
  enum { MAX_TEXT = 255 };
  if (pszNumber == NULL) pszNumber = "";
  int n = static_cast<int>(strnlen(pszNumber, MAX_TEXT));
  int nArea = (n >= 2 && pszNumber[0] == '0' && pszNumber[1] == '2') ? 2 : (n % 4 == 0 ? 4 : 3);
  // A number shorter than its area part is shown as it is.
  if (nArea > n) nArea = n;
  std::string text(pszNumber, nArea);
  int nRest = n - nArea;
  if (nRest > 0) {
    int nMiddle = nRest > 7 ? 4 : (nRest > 4 ? nRest - 4 : nRest);
    text += " - ";
    text.append(pszNumber + nArea, nMiddle);
    if (nRest - nMiddle > 0) {
      text += " - ";
      text.append(pszNumber + nArea + nMiddle, nRest - nMiddle);
    }
  }
  if (text.size() > MAX_TEXT) text.resize(MAX_TEXT);
  m_strPhoneDisplay = CString(text.c_str());
}

void CVelkarisDlg::MakeStatusText() {
  static const LPCWSTR kPrograms[] = {SIBLING_CHECKER, SIBLING_MODEM, SIBLING_METER, SIBLING_ACCOUNT_MANAGER};
  static const char kProgramLetters[] = "KMTC";
  static const char kDeviceLetters[] = "ITLCS";
  static const struct {
    DWORD dwBit;
    char cLetter;
  } kRequesters[] = {{LINKREQ_BOOT, 'L'},     {LINKREQ_REPORT, 'G'}, {LINKREQ_RESULT, 'R'}, {LINKREQ_WAITAREA, 'W'},
                     {LINKREQ_VOICE, 'V'},    {LINKREQ_CARD, 'C'},   {LINKREQ_UPDATE, 'U'}, {LINKREQ_TACHO, 'T'},
                     {LINKREQ_J, 'J'},        {LINKREQ_LOG, 'S'},    {LINKREQ_LOGIN, 'O'}};
  std::string text;
  for (int i = 0; i < 4; i++) text += FindWindowW(NULL, kPrograms[i]) ? kProgramLetters[i] : 'N';
  text += ' ';
  int bDone = m_bDeviceCheckDone.load() == 1;
  for (int i = 0; i < m_DeviceTable.nCount && i < 8; i++) {
    int bPresent = bDone && m_DeviceTable.entry[i].nState == 1 && i < 5;
    text += bPresent ? kDeviceLetters[i] : 'N';
  }
  text += ' ';
  DWORD dwRequest = m_dwLinkRequest.load();
  for (const auto& r : kRequesters) text += (dwRequest & r.dwBit) ? r.cLetter : 'N';
  text += ' ';
  m_strStatusText = CString(text.c_str());
}

// ---- state of the terminal ----

void CVelkarisDlg::UpdateIconState() {
  int nState;
  int nTakeOnState = g_CallData.GetTakeOnCallState();
  if (g_CallData.IsRestState() == 1 || g_CallData.GetCallLogin() == 0)
    nState = ICONSTATE_REST;
  else if (g_CallData.CheckTakeOnCall(NULL, NULL) == 1 && nTakeOnState != CALLSTATE_DISPATCHED)
    nState = ICONSTATE_RIDE_DISPATCH;
  else if (g_CallData.GetRideState() == 1)
    nState = ICONSTATE_OCCUPIED;
  else if ((g_CallData.GetCallState() == CALLSTATE_DISPATCHED && m_bCallScreenHeld.load() == 0 &&
            g_CallData.IsTourReserveCall() == 0) ||
           nTakeOnState == CALLSTATE_DISPATCHED)
    nState = ICONSTATE_DISPATCHED;
  else if (g_CallData.IsExternalCallState() == 1)
    nState = ICONSTATE_EXTERNAL_CALL;
  else
    nState = ICONSTATE_VACANT;
  RunIconTakeOnOffDlg(nState);
}

void CVelkarisDlg::ApplyServiceLock() {
  if (g_CallData.IsCardServiceLocked() == 1) {
    SendModemCmd(MDC_CARD_LOCKED, 0);
  } else {
    SendModemCardReady();
    if (FileExists(u"\\ResidentFlash\\Velkaris\\cardunit.dat")) DeleteFileW(u"\\ResidentFlash\\Velkaris\\cardunit.dat");
  }

  if (g_CallData.IsCallServiceLocked() == 1) {
    CloseCallSmsHstDlg();
    CloseCallBusinessDlg();
    CloseCallWaitAreaDlg();
    CloseCallServiceDlg(0);
    CloseWaitZoneDlg();
    CloseCallInfoViewDlg();
    CloseWaitCallDlg();
  }

  // Each lock text is shown at most twice; a new text starts the count again.
  CString strText(g_CallData.GetServiceLockText());
  if (strText != m_strLockText) g_nLockTextShown = 0;
  if (!strText.IsEmpty()) {
    m_strLockText = strText;
    if (g_nLockTextShown < 2) {
      RunCallMsgDlg(strText, CString());
      g_nLockTextShown++;
    }
  } else {
    g_nLockTextShown = 0;
  }

  UpdateScreenLock();
}

void CVelkarisDlg::RaiseCallScreens() {
  if (IsOpen(m_pCallServiceDlg)) RunCallServiceDlg(6);
  if (IsOpen(m_pSmsMsgDlg)) RunSmsMsgDlg(0, CString(), CString());
}
