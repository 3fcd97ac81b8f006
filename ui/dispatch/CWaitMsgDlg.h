// The please-wait popup: a text and a loading picture that moves on every half second, shown by
// a screen while it waits for a server exchange, until that screen closes it.
//
// UI thread only.
#pragma once

#include "CChildDlg.h"

class CWaitMsgDlg : public CChildDlg {
 public:
  CWaitMsgDlg(CString strText, CWnd* pParent);
  // Pending text for UM_REFRESH.
  void SetMsg(CString strText) { m_strPendingText = strText; }
  int GetFrame() const { return m_nFrame; }
  BOOL OnInitDialog() override;

 protected:
  void CreateFonts() override;
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;
  void OnScreenDestroy() override;
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  CString m_strText, m_strPendingText;
  BYTE m_nFrame;
  HFONT m_hFont;
};
