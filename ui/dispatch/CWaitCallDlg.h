// The call-bid result strip: after the driver accepted an offer it says that the dispatch is
// being decided, then whether another car got the call or a regular customer boarded meanwhile;
// those two close by themselves after five seconds. Found by its title "WaitCall".
//
// UI thread only. No setter: UM_REFRESH brings the new state in wParam.
#pragma once

#include "CChildDlg.h"

class CWaitCallDlg : public CChildDlg {
 public:
  enum { STATE_SENDING = 0, STATE_OTHER_CAR = 1, STATE_CUSTOMER_BOARDED = 2, STATE_RESERVING = 3 };

  CWaitCallDlg(int nState, CWnd* pParent);
  int GetState() const { return m_nState; }

 protected:
  void CreateFonts() override;
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;
  void OnScreenDestroy() override;
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  void StartCloseTimerIfDone();

  int m_nState;
  HFONT m_hFont;
};
