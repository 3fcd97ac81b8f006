/*
 * Shows one line of text for a number of seconds, then hides the window and reports it through
 * NotifyChildClosed. Text and seconds exist as a shown pair and a pending pair: SetAroundCallText
 * fills the pending one and OnRefresh copies it over, so new text without a refresh changes
 * nothing on screen. First display, refresh and finger-up all start the timer through
 * StartDisplayTime.
 */
#include "CAroundCallDlg.h"

#include "FloatingPlace.h"
#include "ScreenHelpers.h"

namespace {

const UINT TEMPLATE_ID = 150;
const int READY_FLAG = 17;
const int SLOT_BACKGROUND = 272;
const UINT TIMER_DISPLAY = 801;
const int WIDTH = 527;
const int HEIGHT = 40;
const RECT RC_TEXT = {10, 0, 527, 40};

// Zero or less becomes one second; a negative number cast to UINT for SetTimer would turn into a
// huge delay.
int AtLeastOne(int n) { return n < 1 ? 1 : n; }

}  // namespace

CAroundCallDlg::CAroundCallDlg(CString strText, int nSeconds, CWnd* pParent)
    : CChildDlg(TEMPLATE_ID, pParent, "CAroundCallDlg"),
      m_strText(strText),
      m_strPendingText(strText),
      m_nSeconds(nSeconds),
      m_nPendingSeconds(nSeconds),
      m_hFont(NULL) {
  m_nReadyFlag = READY_FLAG;
  m_nWaitStep = WAIT_BEFORE_FONTS;
  m_bCaptures = 1;
  m_bFloating = 1;
}

void CAroundCallDlg::SetAroundCallText(CString strText, int nSeconds) {
  m_strPendingText = strText;
  m_nPendingSeconds = nSeconds;
}

void CAroundCallDlg::CreateFonts() { m_hFont = CreateScreenFont(30); }

void CAroundCallDlg::GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
  // Without g_pUIData the saved place is passed as -1, -1.
  CPoint pt = SavedOrDefaultPlace(g_pUIData ? g_pUIData->m_nACLeft : -1, g_pUIData ? g_pUIData->m_nACTop : -1, WIDTH,
                                  HEIGHT, CPoint(256, 0), CPoint(273, 440), IsGiniInstalled());
  *pnX = pt.x;
  *pnY = pt.y;
  *pnWidth = WIDTH;
  *pnHeight = HEIGHT;
}

void CAroundCallDlg::StartDisplayTime() {
  m_nSeconds = AtLeastOne(m_nSeconds);
  KillTimer(TIMER_DISPLAY);
  SetTimer(TIMER_DISPLAY, static_cast<UINT>(m_nSeconds) * 1000, NULL);
}

void CAroundCallDlg::StartTimers() { StartDisplayTime(); }

void CAroundCallDlg::OnRefresh(WPARAM, LPARAM) {
  m_strText = m_strPendingText;
  m_nSeconds = m_nPendingSeconds;
  StartDisplayTime();
  ShowWindow(SW_SHOWNA);
}

void CAroundCallDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_DISPLAY) {
    CChildDlg::OnTimer(nIDEvent);
    return;
  }
  KillTimer(TIMER_DISPLAY);
  ShowWindow(SW_HIDE);
  NotifyChildClosed();  // the main window re-applies its overlay views
}

void CAroundCallDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  KillTimer(TIMER_DISPLAY);
  CChildDlg::OnLButtonDown(nFlags, point);
}

void CAroundCallDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  CChildDlg::OnLButtonUp(nFlags, point);
  // Starts the full time over, not what was left of it. The base handler may have ended the
  // window, and then there is no timer to set.
  if (m_hWnd != NULL) StartDisplayTime();
}

void CAroundCallDlg::SavePlace(int nLeft, int nTop) {
  if (g_pUIData != NULL) g_pUIData->SetACPos(nLeft, nTop);
}

void CAroundCallDlg::OnScreenDestroy() { KillTimer(TIMER_DISPLAY); }

void CAroundCallDlg::DrawScreen(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND);
  HGDIOBJ hOld = SelectObject(hdc, m_hFont);
  RECT rc = RC_TEXT;
  DrawTextW(hdc, m_strText, -1, &rc, DT_VCENTER);
  SelectObject(hdc, hOld);
}
