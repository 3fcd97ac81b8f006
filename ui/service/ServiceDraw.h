// Drawing a button of the image cache in a look of the screen's choosing: the service screens
// show some buttons pressed for a state, not only under the finger.
#pragma once

#include "HBtnDC.h"

// Nothing when the button or that look of it is missing.
inline void BlitButtonState(HDC hdc, const HBtnDC* pButton, int nState) {
  if (pButton == NULL || pButton->GetImageDC(nState) == NULL) return;
  RECT rc = pButton->GetRect();
  BitBlt(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, pButton->GetImageDC(nState), 0, 0, SRCCOPY);
}
