// Scaffold: replaced by the real routines.
#include "CVelkarisDlg.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

int CVelkarisDlg::IsOpen(const CWnd* pWnd) { return pWnd != NULL && pWnd->GetSafeHwnd() != NULL; }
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
void CVelkarisDlg::RunCallMsgDlg(const CString& strText, const CString& strTime) {}
void CVelkarisDlg::RunSmsMsgDlg(int nIndex, const CString& strText, const CString& strTime) {}
void CVelkarisDlg::RunCardMsgDlg(const CString& strText, int bReplace, const CString& strTime) {}
void CVelkarisDlg::CloseCardMsgDlg() {}
void CVelkarisDlg::RunKeyOffMsgDlg(const CString& strText, int nType, const CString& strTime) {}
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
