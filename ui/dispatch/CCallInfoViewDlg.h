// The call-info button floating over the map during a dispatched call: a tap asks the main
// window to bring the call service screen back with the call's details.
//
// UI thread only; holds no data of its own.
#pragma once

#include "CChildDlg.h"

class CCallInfoViewDlg : public CChildDlg {
 public:
  explicit CCallInfoViewDlg(CWnd* pParent);

 protected:
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override;
  void DrawScreen(HDC hdc) override;
  void OnButtonTap(int nIndex) override;
};
