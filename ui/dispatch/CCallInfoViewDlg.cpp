/*
 * Draws one button in a 167 x 40 window and turns a tap on it into a UMC_DISPATCH_RESULT command
 * to the parent; the constructor configures CChildDlg through its fields, and the base class does
 * the rest.
 */
#include "CCallInfoViewDlg.h"

#include "ParentWnd.h"
#include "UserMessages.h"

namespace {

const UINT TEMPLATE_ID = 141;
const int READY_FLAG = 11;
const int SLOT_BUTTON = 233;
const LPARAM SHOW_CALL_DETAILS = 10;

}  // namespace

CCallInfoViewDlg::CCallInfoViewDlg(CWnd* pParent) : CChildDlg(TEMPLATE_ID, pParent, "CCallInfoViewDlg") {
  m_nReadyFlag = READY_FLAG;
  m_nWaitStep = WAIT_BEFORE_MEMDC;
  m_bFrontOnRefresh = 1;
  m_bCaptures = 1;
  m_nFirstButton = SLOT_BUTTON;
  m_nButtonCount = 1;
}

void CCallInfoViewDlg::GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
  CPoint pt = ChoosePlace(-1, -1, 256, 0, 273, 440);
  *pnX = pt.x;
  *pnY = pt.y;
  *pnWidth = 167;
  *pnHeight = 40;
}

void CCallInfoViewDlg::DrawScreen(HDC hdc) { DrawButton(hdc, 0); }

// The index is ignored because m_nButtonCount is 1.
void CCallInfoViewDlg::OnButtonTap(int) {
  SendToParent(m_pParentWnd, UM_COMMAND, UMC_DISPATCH_RESULT, SHOW_CALL_DETAILS);
}
