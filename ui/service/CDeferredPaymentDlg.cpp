#include "CDeferredPaymentDlg.h"

#include "ParentWindow.h"
#include "UserMessages.h"

namespace {

const int READY_DEFERRED_BUTTON = 19;
const int BUTTON_SLOT = 274;
const int WIDTH = 167;
const int HEIGHT = 40;
const int DEFAULT_X = 424;
const int DEFAULT_Y = 0;

}  // namespace

CDeferredPaymentDlg::CDeferredPaymentDlg(CWnd* pParent) : CChildDlg(IDD, pParent, "CDeferredPaymentDlg") {
  m_nReadyFlag = READY_DEFERRED_BUTTON;
  m_bCaptures = 1;
  m_bFloating = 1;
  m_nFirstButton = BUTTON_SLOT;
  m_nButtonCount = 1;
  m_nWidth = WIDTH;
  m_nHeight = HEIGHT;
}

void CDeferredPaymentDlg::GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
  *pnX = DEFAULT_X;
  *pnY = DEFAULT_Y;
  if (g_pUIData != NULL && g_pUIData->m_nDPBLeft != -1 && g_pUIData->m_nDPBTop != -1) {
    *pnX = g_pUIData->m_nDPBLeft;
    *pnY = g_pUIData->m_nDPBTop;
  }
  *pnWidth = WIDTH;
  *pnHeight = HEIGHT;
}

void CDeferredPaymentDlg::OnRefresh(WPARAM, LPARAM) {
  int nX = 0, nY = 0, nW = 0, nH = 0;
  GetPlace(&nX, &nY, &nW, &nH);
  m_nPlaceX = nX;
  m_nPlaceY = nY;
  MoveWindow(nX, nY, nW, nH, TRUE);
}

void CDeferredPaymentDlg::DrawScreen(HDC hdc) { DrawButton(hdc, 0); }

void CDeferredPaymentDlg::OnButtonTap(int) {
  PostToParent(this, UM_COMMAND, UMC_DEFERRED_PAYMENT_INPUT, 0);
}

void CDeferredPaymentDlg::SavePlace(int nLeft, int nTop) {
  if (g_pUIData != NULL) g_pUIData->SetDPBPos(nLeft, nTop);
}
