// The manual take-on button, shown while the taxi carries a passenger and may ask for a call by
// hand: a tap asks the main window for one. The track-report thread finds it by its title
// "CheckManualTakeOnCall".
//
// UI thread only; holds no data of its own.
#pragma once

#include "CChildDlg.h"

class CManualTakeOnCallDlg : public CChildDlg {
 public:
  explicit CManualTakeOnCallDlg(CWnd* pParent);

 protected:
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  void OnButtonTap(int nIndex) override;
};
