#include "CWaitMsgDlg.h"

namespace {

const UINT TEMPLATE_ID = 139;
const int READY_FLAG = 9;
const int SLOT_BACKGROUND = 226;
const int SLOT_FIRST_FRAME = 227;  // three loading pictures
const int FRAMES = 3;
const UINT TIMER_FRAME = 501;
const RECT RC_TEXT = {233, 67, 617, 217};

}  // namespace

CWaitMsgDlg::CWaitMsgDlg(CString strText, CWnd* pParent)
    : CChildDlg(TEMPLATE_ID, pParent, "CWaitMsgDlg"), m_strText(strText), m_nFrame(0), m_hFont(NULL) {
  m_nReadyFlag = READY_FLAG;
  m_bFrontOnRefresh = 1;
}

BOOL CWaitMsgDlg::OnInitDialog() {
  m_nFrame = 0;
  m_strPendingText.Empty();
  return CChildDlg::OnInitDialog();
}

void CWaitMsgDlg::CreateFonts() { m_hFont = CreateScreenFont(33); }

void CWaitMsgDlg::GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
  *pnX = 61;
  *pnY = 62;
  *pnWidth = 678;
  *pnHeight = 356;
}

void CWaitMsgDlg::StartTimers() { SetTimer(TIMER_FRAME, 500, NULL); }

void CWaitMsgDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_FRAME) return;
  ++m_nFrame;
  InvalidateRect(NULL, FALSE);
}

void CWaitMsgDlg::OnRefresh(WPARAM, LPARAM) { m_strText = m_strPendingText; }

void CWaitMsgDlg::OnScreenDestroy() { KillTimer(TIMER_FRAME); }

void CWaitMsgDlg::DrawScreen(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND);
  m_nFrame = static_cast<BYTE>(m_nFrame % FRAMES);
  DrawPicture(hdc, SLOT_FIRST_FRAME + m_nFrame);
  HGDIOBJ hOld = SelectObject(hdc, m_hFont);
  RECT rc = RC_TEXT;
  DrawTextW(hdc, m_strText, -1, &rc, DT_WORDBREAK);
  SelectObject(hdc, hOld);
}
