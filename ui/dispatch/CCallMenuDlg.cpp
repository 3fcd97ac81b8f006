/*
 * Shows a row of four buttons and destroys its window after five seconds or once a button is
 * tapped. m_nPressed carries the press between the handlers: OnMouseMove resets it to -1 when the
 * finger leaves the button, and OnLButtonUp acts only while it is still set, so sliding off
 * cancels the tap. ButtonRect gives hit test, move and release the same geometry.
 */
#include "CCallMenuDlg.h"

#include "ParentWnd.h"
#include "PlaySoundFile.h"
#include "UserMessages.h"

namespace {

const UINT TEMPLATE_ID = 147;
const int SLOT_BACKGROUND = 259;
const int SLOT_FIRST_BUTTON = 260;
const UINT TIMER_CLOSE = 2001;
const UINT CLOSE_AFTER_MS = 5000;
const int SOUND_KEY_CLICK = 55;
const int BUTTON_WIDTH = 72;  // four side by side fill the 288 x 64 menu
const int HEIGHT = 64;

// Indexed by button, so the order must match the picture slots counted up from SLOT_FIRST_BUTTON.
const UINT BUTTON_MESSAGES[CCallMenuDlg::BUTTON_COUNT] = {UM_MENU_CALL_SERVICE, UM_MENU_CALL_HISTORY, UM_MENU_NOTICES,
                                                          UM_MENU_BUSINESS};

}  // namespace

CCallMenuDlg::CCallMenuDlg(CWnd* pParent) : CChildDlg(TEMPLATE_ID, pParent, "CCallMenuDlg") {
  m_bCaptures = 1;
  m_nFirstButton = SLOT_FIRST_BUTTON;
  m_nButtonCount = BUTTON_COUNT;
}

// Button 2 spans x 144 to 216. PtInRect leaves out the right edge, so x = 216 belongs to button 3
// alone.
RECT CCallMenuDlg::ButtonRect(int nIndex) {
  RECT rc = {nIndex * BUTTON_WIDTH, 0, (nIndex + 1) * BUTTON_WIDTH, HEIGHT};
  return rc;
}

void CCallMenuDlg::GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
  *pnX = 205;
  *pnY = 0;
  *pnWidth = BUTTON_COUNT * BUTTON_WIDTH;
  *pnHeight = HEIGHT;
}

void CCallMenuDlg::StartTimers() { SetTimer(TIMER_CLOSE, CLOSE_AFTER_MS, NULL); }

void CCallMenuDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_CLOSE) return;
  KillTimer(TIMER_CLOSE);
  DestroyWindow();
}

// Also covers a close by tap, when the timer is still running.
void CCallMenuDlg::OnScreenDestroy() { KillTimer(TIMER_CLOSE); }

int CCallMenuDlg::HitButton(CPoint pt) {
  for (int i = 0; i < BUTTON_COUNT; ++i) {
    RECT rc = ButtonRect(i);
    if (PtInRect(&rc, pt)) return i;
  }
  return -1;
}

void CCallMenuDlg::OnMouseMove(UINT, CPoint point) {
  if (m_nPressed < 0) return;
  RECT rc = ButtonRect(m_nPressed);
  if (PtInRect(&rc, point)) return;
  m_nPressed = -1;
  InvalidateRect(NULL, FALSE);
  if (::GetCapture() == m_hWnd) ReleaseCapture();
}

void CCallMenuDlg::OnLButtonUp(UINT, CPoint point) {
  if (m_nPressed >= 0) {
    RECT rc = ButtonRect(m_nPressed);
    if (PtInRect(&rc, point)) {
      PlaySoundFile(SOUND_KEY_CLICK, 1);
      // Without waiting: the menu is gone before the main window opens what was chosen.
      PostToParent(m_pParentWnd, BUTTON_MESSAGES[m_nPressed], 0, 0);
      DestroyWindow();
      // The code below would act on a window that is already destroyed.
      return;
    }
  }
  m_nPressed = -1;
  InvalidateRect(NULL, FALSE);
  if (::GetCapture() == m_hWnd) ReleaseCapture();
}

void CCallMenuDlg::DrawScreen(HDC hdc) {
  // DrawPicture and DrawButton paint nothing for a slot without a surface.
  DrawPicture(hdc, SLOT_BACKGROUND);
  for (int i = 0; i < BUTTON_COUNT; ++i) DrawButton(hdc, i);
}
