// The full-screen driver-number keypad ("InputUserID"): the driver types a number of four or
// five digits, the keypad sends it to the main window as UM_DRIVER_LOGIN and waits for the
// verdict; a refusal (UM_RESULT 1 or 3) clears it, a successful login closes it from outside.
// A number kept in AutoLogin.dat is prefilled and, while the keypad cannot be left, submitted by
// itself 5 s after opening unless the driver touches the screen first.
//
// UI thread only. Timer 1101 is the automatic submission.
#pragma once

#include "CChildDlg.h"

class CInputUserIdDlg : public CChildDlg {
 public:
  enum { IDD = 133 };

  CInputUserIdDlg(int nCloseAllowed, CWnd* pParent);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;

  const CString& GetTypedText() const { return m_strText; }
  int IsPending() const { return m_nPending; }

 protected:
  void CreateFonts() override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  int HitButton(CPoint pt) override;
  void OnButtonTap(int nIndex) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;
  void OnScreenDestroy() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  void ReadAutoLogin();
  void WriteAutoLogin();
  // The typed number when it may be sent now; -1 otherwise.
  int SubmittableNumber() const;
  void Submit(int nNumber);
  void OnResult(WPARAM wParam);

  int m_nAutoLogin;
  int m_nCloseAllowed;
  int m_nPending;
  HFONT m_hFont;
  CString m_strText;
};
