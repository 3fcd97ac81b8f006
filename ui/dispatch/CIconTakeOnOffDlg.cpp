#include "CIconTakeOnOffDlg.h"

#include "FloatingPlace.h"
#include "ScreenHelpers.h"

namespace {

const UINT TEMPLATE_ID = 136;
const int SLOT_FIRST_STATE = 210;  // slot = 210 + ICONSTATE_ code
const int STATE_COUNT = 6;
const int WIDTH = 93;
const int HEIGHT = 36;

}  // namespace

CIconTakeOnOffDlg::CIconTakeOnOffDlg(int nState, CWnd* pParent)
    : CChildDlg(TEMPLATE_ID, pParent, "CIconTakeOnOffDlg"), m_nState(nState), m_nPendingState(nState) {
  m_nReadyFlag = -1;  // its pictures are made with the cache itself
  m_bCaptures = 1;
  m_bFloating = 1;
}

void CIconTakeOnOffDlg::GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
  CPoint pt = SavedOrDefaultPlace(g_pUIData ? g_pUIData->m_nITLeft : -1, g_pUIData ? g_pUIData->m_nITTop : -1, WIDTH,
                                  HEIGHT, CPoint(163, 2), CPoint(180, 442), IsGiniInstalled());
  *pnX = pt.x;
  *pnY = pt.y;
  *pnWidth = WIDTH;
  *pnHeight = HEIGHT;
}

void CIconTakeOnOffDlg::OnRefresh(WPARAM, LPARAM) { m_nState = m_nPendingState; }

void CIconTakeOnOffDlg::SavePlace(int nLeft, int nTop) {
  if (g_pUIData != NULL) g_pUIData->SetITPos(nLeft, nTop);
}

void CIconTakeOnOffDlg::DrawScreen(HDC hdc) {
  HMemDC* pPicture = m_nState >= 0 && m_nState < STATE_COUNT && g_pUIData != NULL
                         ? g_pUIData->GetPicture(SLOT_FIRST_STATE + m_nState)
                         : NULL;
  if (pPicture != NULL && pPicture->GetImageDC() != NULL) {
    DrawPicture(hdc, SLOT_FIRST_STATE + m_nState);
    return;
  }
  // A state without a picture shows nothing, not the last state's picture.
  RECT rc = {0, 0, WIDTH, HEIGHT};
  FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}
