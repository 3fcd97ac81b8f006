#include "CManualTakeOnCallDlg.h"

#include "ParentWnd.h"
#include "UserMessages.h"

namespace {

const UINT TEMPLATE_ID = 146;
const int READY_FLAG = 15;
const int SLOT_BUTTON = 258;
const LPARAM TAKE_ON_REQUESTED = 1;

}  // namespace

CManualTakeOnCallDlg::CManualTakeOnCallDlg(CWnd* pParent)
    : CChildDlg(TEMPLATE_ID, pParent, "CManualTakeOnCallDlg") {
  m_nReadyFlag = READY_FLAG;
  m_bCaptures = 1;
  m_nFirstButton = SLOT_BUTTON;
  m_nButtonCount = 1;
}

void CManualTakeOnCallDlg::GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
  CPoint pt = ChoosePlace(-1, -1, 256, 0, 273, 440);
  *pnX = pt.x;
  *pnY = pt.y;
  *pnWidth = 167;
  *pnHeight = 40;
}

void CManualTakeOnCallDlg::StartTimers() { SetWindowText(u"CheckManualTakeOnCall"); }

void CManualTakeOnCallDlg::DrawScreen(HDC hdc) { DrawButton(hdc, 0); }

void CManualTakeOnCallDlg::OnButtonTap(int) { PostToParent(m_pParentWnd, UM_COMMAND, UMC_MANUAL_TAKE_ON, TAKE_ON_REQUESTED); }
