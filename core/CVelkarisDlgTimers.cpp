// The main dialog's timers and the status-icon redraw cycle.
#include "CCallData.h"
#include "CLogWriter.h"
#include "CSmsHst.h"
#include "CVelkarisDlg.h"
#include "ScreenHelpers.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

extern CSmsHst g_SmsHst;

namespace {

void NotifyIfPresent(LPCWSTR pszTitle, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  HWND hWnd = FindWindowW(NULL, pszTitle);
  if (hWnd) SendNotifyMessageW(hWnd, uMsg, wParam, lParam);
}

}  // namespace

void CVelkarisDlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case TIMER_SHOW_NEW_SMS:
      KillTimer(TIMER_SHOW_NEW_SMS);
      ShowNextNotice();
      break;
    case TIMER_VIEW_EVENT:
      KillTimer(TIMER_VIEW_EVENT);
      OnViewEvent(TIMER_VIEW_EVENT, 0);
      break;
    case TIMER_ALIVE:
      CLogWriter::Instance()->TimedFlush("CALL");
      NotifyIfPresent(SIBLING_MODEM, UM_ALIVE, ALIVE_BEAT, 0);
      NotifyIfPresent(SIBLING_METER, UM_ALIVE, ALIVE_BEAT, 0);
      NotifyIfPresent(SIBLING_CHECKER, UM_ALIVE, ALIVE_BEAT, 0);
      break;
    case TIMER_SCREEN_LOCK:
      // Brings the lock screen back above any window that covered it.
      if (g_CallData.IsServiceStopped() == 1) {
        SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_SHOWWINDOW);
        Sleep(500);
        SetWindowPos(&wndTopMost, 0, 0, 800, 480, SWP_SHOWWINDOW);
      }
      break;
    case TIMER_CHECK_DRAW:
      CheckDraw();
      break;
    case TIMER_METER_NOTICE:
      KillTimer(TIMER_METER_NOTICE);
      SendMeterNotice();
      break;
    case TIMER_MODEM_CALL_STATE:
      KillTimer(TIMER_MODEM_CALL_STATE);
      SendModemCallState(0);
      break;
    default:
      break;
  }
  CDialog::OnTimer(nIDEvent);
}

void CVelkarisDlg::ShowNextNotice() {
  const int nNext = m_nSmsIndex + 1;
  if (nNext >= g_SmsHst.GetCount()) return;
  RunSmsMsgDlg(nNext, g_SmsHst.GetText(nNext), g_SmsHst.GetTime(nNext));
}

void CVelkarisDlg::StartMeterNoticeTimer() { SetTimer(TIMER_METER_NOTICE, 30000, NULL); }

void CVelkarisDlg::StartCheckDraw() {
  KillTimer(TIMER_CHECK_DRAW);
  SetTimer(TIMER_CHECK_DRAW, 7000, NULL);
  m_nCheckDrawCount = 0;
}

void CVelkarisDlg::CheckDraw() {
  if (IsGiniInstalled() == 1) return;
  KillTimer(TIMER_CHECK_DRAW);
  if (!m_pIconTakeOnOffDlg || !m_pIconTakeOnOffDlg->GetSafeHwnd()) return;

  // Hiding the icon for a moment and showing it again puts it back above the navigation screen.
  if (m_nCheckDrawCount % 2 == 1) {
    if (m_bOverlayShown == 1 && !m_pIconTakeOnOffDlg->IsWindowVisible()) m_pIconTakeOnOffDlg->ShowWindow(SW_SHOWNA);
    if (IsOpen(m_pInputUserIdDlg)) RunInputUserIdDlg();
    if (IsOpen(m_pUpgradeDlg)) RunUpgradeDlg();
    if (m_nCheckDrawCount < 3) SetTimer(TIMER_CHECK_DRAW, 7000, NULL);
  } else {
    if (m_pIconTakeOnOffDlg->IsWindowVisible()) {
      m_pIconTakeOnOffDlg->ShowWindow(SW_HIDE);
      NotifyChildClosed();
    }
    SetTimer(TIMER_CHECK_DRAW, 200, NULL);
  }
  m_nCheckDrawCount++;
  WriteLog("%s %s [%d][%d][%s]\r\n", "<I>", "CVelkarisDlg::CheckDraw", m_nCheckDrawCount, m_bOverlayShown,
           m_pIconTakeOnOffDlg->IsWindowVisible() ? "SHOW" : "HIDE");
}
