// The main dialog's child dialogs: the open and close routines, the texts and records they are
// given, the status icon's state, the service locks and the deferred-payment check.
#include <cstdio>
#include <cstring>

#include "CCallData.h"
#include "CVelkarisDlg.h"
#include "ChildDialogCreate.h"
#include "PlaySoundFile.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

const int SOUND_NEW_NOTICE = 12;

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

// ---- not yet built ----
void CVelkarisDlg::RunCallSmsHstDlg(int nMode) {}
void CVelkarisDlg::CloseCallSmsHstDlg() {}
void CVelkarisDlg::RunCallBusinessDlg(int nTab) {}
void CVelkarisDlg::CloseCallBusinessDlg() {}
void CVelkarisDlg::RunCallWaitAreaDlg(int nPage) {}
void CVelkarisDlg::CloseCallWaitAreaDlg() {}
void CVelkarisDlg::RunCallServiceDlg(int nRequest) {}
void CVelkarisDlg::CloseCallServiceDlg(WPARAM wParam) {}
void CVelkarisDlg::RunInputUserIdDlg() {}
void CVelkarisDlg::CloseInputUserIdDlg() {}
void CVelkarisDlg::RunVoiceRecognizeDlg(int nMode, int nPage) {}
void CVelkarisDlg::CloseVoiceRecognizeDlg() {}
void CVelkarisDlg::RunUpgradeDlg() {}
void CVelkarisDlg::CloseUpgradeDlg() {}
void CVelkarisDlg::RunIconTakeOnOffDlg(int nIconState) {}
void CVelkarisDlg::RunVoiceBtnDlg() {}
void CVelkarisDlg::RunWaitZoneDlg(const CString& strZone, int bRegistered, int nNumber) {}
void CVelkarisDlg::CloseWaitZoneDlg() {}
void CVelkarisDlg::RunCallInfoViewDlg() {}
void CVelkarisDlg::CloseCallInfoViewDlg() {}
void CVelkarisDlg::RunWaitCallDlg(int nState) {}
void CVelkarisDlg::CloseWaitCallDlg() {}
void CVelkarisDlg::RunVoiceCallDlg(int nState) {}
void CVelkarisDlg::RunManualTakeOnCallDlg() {}
void CVelkarisDlg::CloseManualTakeOnCallDlg() {}
void CVelkarisDlg::ToggleCallMenuDlg() {}
void CVelkarisDlg::RunDeviceConfigDlg() {}
void CVelkarisDlg::RunHelpDlg() {}
void CVelkarisDlg::RunAroundCallDlg(const CString& strText, int nSeconds) {}
void CVelkarisDlg::RunTachoBtnDlg() {}
void CVelkarisDlg::CloseTachoBtnDlg() {}
void CVelkarisDlg::RefreshTachoBtnDlg() {}
void CVelkarisDlg::ShowTachoBtnDlg(int nShowCommand) {}
void CVelkarisDlg::RunDeferredPaymentDlg() {}
void CVelkarisDlg::CloseDeferredPaymentDlg() {}
void CVelkarisDlg::RunInputDeferredPaymentDlg(int nAmount) {}
void CVelkarisDlg::CloseInputDeferredPaymentDlg() {}
void CVelkarisDlg::FormatPhoneNumber(const char* pszNumber) {}
void CVelkarisDlg::MakeStatusText() {}
void CVelkarisDlg::UpdateIconState() {}
void CVelkarisDlg::ApplyServiceLock() {}
void CVelkarisDlg::CheckDeferredPayment(int nAmount) {}
void CVelkarisDlg::RaiseCallScreens() {}
