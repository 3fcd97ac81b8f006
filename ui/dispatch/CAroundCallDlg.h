// The nearby-call banner: one line about calls near the taxi, shown for the seconds the server's
// push gives and then hidden (not destroyed) until the next push shows it again. The display
// time stands still while the finger is down; a long press drags the banner, and its place
// survives restarts (UIConfig.ini).
//
// UI thread only. New text comes as SetAroundCallText followed by UM_REFRESH.
#pragma once

#include "CChildDlg.h"

class CAroundCallDlg : public CChildDlg {
 public:
  CAroundCallDlg(CString strText, int nSeconds, CWnd* pParent);
  // Pending text and display time for UM_REFRESH.
  void SetAroundCallText(CString strText, int nSeconds);
  int GetSeconds() const { return m_nSeconds; }

 protected:
  void CreateFonts() override;
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;
  void SavePlace(int nLeft, int nTop) override;
  void OnScreenDestroy() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  void StartDisplayTime();

  CString m_strText, m_strPendingText;
  int m_nSeconds, m_nPendingSeconds;
  HFONT m_hFont;
};
