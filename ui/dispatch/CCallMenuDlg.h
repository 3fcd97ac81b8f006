// The call menu: a small popup at the top of the screen with four buttons that open the call
// service screen, the call history, the notices or the business screen. It closes after a
// button or after five seconds.
//
// UI thread only. Its pictures have no files in the image set: where a picture is missing
// nothing is drawn, and the buttons answer by their own rectangles.
#pragma once

#include "CChildDlg.h"

class CCallMenuDlg : public CChildDlg {
 public:
  enum { BUTTON_COUNT = 4 };

  explicit CCallMenuDlg(CWnd* pParent);
  // The button's rectangle in the menu's client coordinates.
  static RECT ButtonRect(int nIndex);

 protected:
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  int HitButton(CPoint pt) override;
  void OnScreenDestroy() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnTimer(UINT_PTR nIDEvent) override;
};
