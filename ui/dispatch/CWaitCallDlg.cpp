#include "CWaitCallDlg.h"

#include "PlaySoundFile.h"

namespace {

const UINT TEMPLATE_ID = 142;
const int READY_FLAG = 12;
const int SLOT_BACKGROUND = 234;
const UINT TIMER_CLOSE = 601;
const UINT CLOSE_AFTER_MS = 5000;
const int SOUND_STRIP = 58;
const RECT RC_TEXT = {46, 0, 481, 40};

LPCWSTR TextOf(int nState) {
  switch (nState) {
    case CWaitCallDlg::STATE_SENDING:
      return u"배차중.. 결과는 잠시후 확정됩니다.";
    case CWaitCallDlg::STATE_CUSTOMER_BOARDED:
      return u"일반고객이 탑승하였습니다.";
    case CWaitCallDlg::STATE_RESERVING:
      return u"예약중.. 결과는 잠시후 확정됩니다.";
    default:
      return u"다른차량이 선정되었습니다.";
  }
}

}  // namespace

CWaitCallDlg::CWaitCallDlg(int nState, CWnd* pParent)
    : CChildDlg(TEMPLATE_ID, pParent, "CWaitCallDlg"), m_nState(nState), m_hFont(NULL) {
  m_nReadyFlag = READY_FLAG;
  m_bFrontOnRefresh = 1;
}

void CWaitCallDlg::CreateFonts() { m_hFont = CreateScreenFont(30); }

void CWaitCallDlg::GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
  CPoint pt = ChoosePlace(-1, -1, 256, 0, 273, 440);
  *pnX = pt.x;
  *pnY = pt.y;
  *pnWidth = 527;
  *pnHeight = 40;
}

void CWaitCallDlg::StartCloseTimerIfDone() {
  if (m_nState != STATE_OTHER_CAR && m_nState != STATE_CUSTOMER_BOARDED) return;
  KillTimer(TIMER_CLOSE);
  SetTimer(TIMER_CLOSE, CLOSE_AFTER_MS, NULL);
}

void CWaitCallDlg::StartTimers() {
  StartCloseTimerIfDone();
  PlaySoundFile(SOUND_STRIP, 1);
  SetWindowText(u"WaitCall");
}

void CWaitCallDlg::OnRefresh(WPARAM wParam, LPARAM) {
  int nOld = m_nState;
  m_nState = static_cast<int>(wParam);
  StartCloseTimerIfDone();
  ShowWindow(SW_SHOW);
  if (m_nState != nOld) PlaySoundFile(SOUND_STRIP, 1);
}

void CWaitCallDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_CLOSE) return;
  KillTimer(TIMER_CLOSE);
  DestroyWindow();
}

void CWaitCallDlg::OnScreenDestroy() { KillTimer(TIMER_CLOSE); }

void CWaitCallDlg::DrawScreen(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND);
  HGDIOBJ hOld = SelectObject(hdc, m_hFont);
  RECT rc = RC_TEXT;
  DrawTextW(hdc, TextOf(m_nState), -1, &rc, DT_VCENTER);
  SelectObject(hdc, hOld);
}
