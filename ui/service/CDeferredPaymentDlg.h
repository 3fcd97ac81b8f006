// The floating deferred-payment button (167 x 40), shown while a deferred payment is due: a tap
// asks the main window for the amount keypad (UM_COMMAND UMC_DEFERRED_PAYMENT_INPUT); a long
// press drags it, and its place is kept in UIConfig.ini.
//
// UI thread only.
#pragma once

#include "CChildDlg.h"

class CDeferredPaymentDlg : public CChildDlg {
 public:
  enum { IDD = 152 };

  explicit CDeferredPaymentDlg(CWnd* pParent);

 protected:
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override;
  void DrawScreen(HDC hdc) override;
  void OnButtonTap(int nIndex) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;
  void SavePlace(int nLeft, int nTop) override;
};
