#include "CVoiceBtnDlg.h"

#include "ParentWindow.h"
#include "UserMessages.h"

namespace {

const int SLOT_BUTTON = 216;
const int WIDTH = 74;
const int HEIGHT = 68;
const int MAX_LEFT = 800 - WIDTH;
const int MAX_TOP = 480 - HEIGHT;

int Clamp(int n, int nMax) { return n < 0 ? 0 : (n > nMax ? nMax : n); }

}  // namespace

CVoiceBtnDlg::CVoiceBtnDlg(CWnd* pParent) : CChildDlg(IDD, pParent, "CVoiceBtnDlg") {
  m_bFrontOnRefresh = 1;
  m_bCaptures = 1;
  m_bFloating = 1;
  m_nFirstButton = SLOT_BUTTON;
  m_nButtonCount = 1;
  m_nWidth = WIDTH;
  m_nHeight = HEIGHT;
}

void CVoiceBtnDlg::GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
  int nSavedLeft = -1, nSavedTop = -1;
  if (g_pUIData != NULL) {
    nSavedLeft = g_pUIData->m_nVBLeft;
    nSavedTop = g_pUIData->m_nVBTop;
  }
  CPoint pt = ChoosePlace(nSavedLeft, nSavedTop, 163, 40, 89, 368);
  // A place saved by hand or by a larger screen must not put the button out of reach.
  *pnX = Clamp(pt.x, MAX_LEFT);
  *pnY = Clamp(pt.y, MAX_TOP);
  *pnWidth = WIDTH;
  *pnHeight = HEIGHT;
}

void CVoiceBtnDlg::DrawScreen(HDC hdc) { DrawButton(hdc, 0); }

void CVoiceBtnDlg::OnButtonTap(int) { SendToParent(this, UM_VOICE_BUTTON, 0, 0); }

void CVoiceBtnDlg::SavePlace(int nLeft, int nTop) {
  if (g_pUIData != NULL) g_pUIData->SetVBPos(nLeft, nTop);
}
