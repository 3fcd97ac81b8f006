// The status icon: the terminal's dispatch state as one of six pictures, always present once the
// main dialog has started. A tap does nothing; a long press drags it, and its place survives
// restarts (UIConfig.ini).
//
// UI thread only. A new state comes as SetIconState followed by UM_REFRESH.
#pragma once

#include "CChildDlg.h"

class CIconTakeOnOffDlg : public CChildDlg {
 public:
  CIconTakeOnOffDlg(int nState, CWnd* pParent);
  // Pending state (an ICONSTATE_ code) for UM_REFRESH.
  void SetIconState(int nState) { m_nPendingState = nState; }
  int GetIconState() const { return m_nState; }

 protected:
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override;
  void DrawScreen(HDC hdc) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;
  void SavePlace(int nLeft, int nTop) override;

 private:
  int m_nState, m_nPendingState;
};
