// The full-screen call service screen: the driver's view of an offer (mode 0), of the dispatched
// call with its actions (mode 1), and of the vehicle's state beside the work summary (modes 2 to
// 10). It reads no call data: the main dialog hands everything over through the constructor and
// SetCallService and asks for it to be shown with UM_REFRESH; the driver's choices go back to the
// parent window as messages.
//
// UI thread only. Timer 101 keeps the work summary and the blinking picture moving; timer 102
// asks once for route guidance 20 s after the main dialog showed the detail mode.
#pragma once

#include "CCallServiceInfo.h"
#include "CChildDlg.h"

class CCallServiceDlg : public CChildDlg {
 public:
  enum { IDD = 132 };

  CCallServiceDlg(CCallServiceInfo info, int nMode, CString strStartName, CString strDestName, CString strPhone,
                  CString strReserveText, CString strMemo, CString strAddFee, CWnd* pParent);

  // Stores the pending copies only; UM_REFRESH adopts them.
  void SetCallService(CCallServiceInfo info, int nMode, CString strStartName, CString strDestName, CString strPhone,
                      CString strReserveText, CString strMemo, CString strAddFee);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;

  int GetMode() const { return m_nMode; }

 protected:
  void CreateFonts() override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  int HitButton(CPoint pt) override;
  BOOL AcceptsTap(int nIndex) override;
  void OnButtonTap(int nIndex) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam) override;
  void OnScreenDestroy() override;
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  enum { FONT_COUNT = 14 };

  // The mode's sound: the offer's own at once, or the detail announcement asked of the parent.
  void PlayModeSound();
  // Elapsed time, login time and boarding counts; 1 when the elapsed text or the total changed.
  int UpdateSummaryTexts();
  void AdoptTexts(int nMode, const CString& strStart, const CString& strDest, const CString& strPhone,
                  const CString& strReserve, const CString& strMemo, const CString& strFee);
  void UpdateWaitingText();
  void ApplyChineseTourRule();

  CString Tag() const { return m_strStart.Left(3); }
  int IsTmapTag() const;
  int IsTourReservation() const;
  // The buttons that take a press now, in index order; returns their number.
  int LiveButtons(int* pnButtons) const;

  HWND ParentHwnd() const;
  LRESULT SendToParent(UINT message, WPARAM wParam, LPARAM lParam);
  void PostToParent(UINT message, WPARAM wParam, LPARAM lParam);
  void AnswerOffer(int nAnswer);
  void CloseScreen();

  // --- painting (CCallServiceDlgPaint.cpp) ---
  HFONT Font(int nHeight) const;
  CString ShownStartName(int bTmap) const;
  CString TagLabel() const;
  CString FeeText() const;
  void DrawLine(HDC hdc, int nFont, COLORREF cr, const RECT& rc, UINT nFormat, const CString& str);
  void DrawPressedOnly(HDC hdc, int nIndex);
  void PaintTmap(HDC hdc);
  void PaintOrdinary(HDC hdc);
  void DrawSidePanel(HDC hdc);
  void PaintStatus(HDC hdc);

  CCallServiceInfo m_info, m_pendingInfo;
  int m_nMode, m_nPendingMode;
  CString m_strStart, m_strDest, m_strPhone, m_strReserve, m_strMemo, m_strFee;
  CString m_strPendingStart, m_strPendingDest, m_strPendingPhone, m_strPendingReserve, m_strPendingMemo,
      m_strPendingFee;
  CString m_strLoginTime, m_strElapsed, m_strTotal, m_strSuccess, m_strFailure, m_strWaiting;
  int m_nBlink;
  HFONT m_hFont[FONT_COUNT];
};
