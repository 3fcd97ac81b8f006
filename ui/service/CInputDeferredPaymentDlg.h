// The full-screen amount keypad of a deferred payment: it shows the call's preset amount, lets
// the driver confirm it, add an amount to it or type the whole amount by hand, and reports both
// amounts (preset, added) to the main window with the registered message
// "REPORT_DEFERRED_PAYMENT" once their total lies within 1,001 .. 999,999. Nothing can be
// changed after the report; the main window then closes the keypad.
//
// UI thread only.
#pragma once

#include "CChildDlg.h"

class CInputDeferredPaymentDlg : public CChildDlg {
 public:
  enum { IDD = 153 };

  CInputDeferredPaymentDlg(CString strStartName, CString strDestName, CString strPresetAmount, CWnd* pParent);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  UINT GetReportMessage() const { return m_uReportMessage; }
  const CString& GetTypedAmount() const { return m_strTyped; }
  const CString& GetPresetAmount() const { return m_strPreset; }
  int IsPending() const { return m_nPending; }
  int IsTypingEnabled() const { return m_nTypingEnabled; }

 protected:
  void CreateFonts() override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  int HitButton(CPoint pt) override;
  void OnButtonTap(int nIndex) override;

 private:
  // A key's picture of the driver-ID keypad's run, drawn at this keypad's rectangle of the key.
  void DrawKeyLook(HDC hdc, int nKey, int nState);
  CString AmountLine() const;

  UINT m_uReportMessage;
  int m_nTypingEnabled;
  int m_nPending;
  HFONT m_hFont50, m_hFont40, m_hFont32;
  CString m_strPreset;
  CString m_strTyped;
  // Made as the device makes them; the layout gives them no place, so they are not drawn.
  CString m_strStartLine, m_strDestLine;
};
