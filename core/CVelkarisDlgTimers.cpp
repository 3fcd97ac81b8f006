// The main dialog's timers, the status-icon redraw cycle and the window procedure's share of this
// dialog: the data link notices, the sound and redraw commands and the GPS reader's notices.
#include "CCallData.h"
#include "CLogWriter.h"
#include "CVelkarisDlg.h"
#include "ScreenHelpers.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

namespace {

void NotifyIfPresent(LPCWSTR pszTitle, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  HWND hWnd = FindWindowW(NULL, pszTitle);
  if (hWnd) SendNotifyMessageW(hWnd, uMsg, wParam, lParam);
}

}  // namespace

void CVelkarisDlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case TIMER_SHOW_NEW_SMS:
      // not yet: the new notice's message box (RunSmsMsgDlg)
      KillTimer(TIMER_SHOW_NEW_SMS);
      break;
    case TIMER_VIEW_EVENT:
      // not yet: OnViewEvent(702, 0) (the overlay view manager)
      KillTimer(TIMER_VIEW_EVENT);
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
    // not yet: the driver-ID keypad and the update screen come forward (RunInputUserIdDlg,
    // RunUpgradeDlg)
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

LRESULT CVelkarisDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  OnDutyMessage(message, wParam, lParam);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case UM_LAUNCHER_STATE:
      if (wParam == LAUNCHER_STATE_GPS) SendLauncherGpsState();
      if (wParam == LAUNCHER_STATE_GPS || wParam == LAUNCHER_STATE_ICON) SendLauncherIconState();
      break;
    case UM_LINK_UP:
      OnLinkUp();
      break;
    case UM_LINK_DOWN:
      OnLinkDown(wParam);
      break;
    case UM_AIR_UPDATE:
      OnAirUpdate(wParam, lParam);
      break;
    case UM_COMMAND:
      switch (wParam) {
        case UMC_CARD_LINE:
          OnCardLine();
          break;
        case UMC_TACHO:
          // not yet: the other tachograph steps (the full dispatch)
          if (lParam == 4) StartMeterNoticeTimer();
          break;
        case UMC_CHECKDRAW:
          StartCheckDraw();
          break;
        case UMC_PLAY_SOUND:
          m_nSoundId = static_cast<int>(lParam);
          SetEvent(m_hSoundEvent);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
