// The one message box of the terminal: call messages (type 0), SMS texts (1), the card-payment
// toast (2), the delete-all question (3), the external-call question (4) and the notice detail
// (8). The type fixes the box's size and place, how long it stays, what it draws and which
// buttons it offers; answers go to the creator (its parent) by SendMessage before the box closes.
//
// UI thread only. A box of type 1 tells its parent when it has gone (UM_SHOW_NEW_SMS), however
// it closes. A call-cancel notice carries the cancelled call's ID from its owner and reports the
// boarding failure with that ID, so that the owner can tell a stale notice from a current one.
#pragma once

#include "CChildDlg.h"

class CMsgDlg : public CChildDlg {
 public:
  enum { CALL_ID_SIZE = 17 };  // 16 bytes and a NUL

  CMsgDlg(CString strText, CString strTime, int nType, CWnd* pParent);

  // Pending text and type for UM_REFRESH; the shown time becomes the refresh's local time.
  void SetMsg(CString strText, CString strTime, int nType);
  // The time stamp shown by types 1 and 8: empty gives the local time, 14 digits get their
  // separators, anything else is shown as it is. Forgets the fitted size.
  void SetTimeText(CString strTime);
  // The ID of the call a "#CALL_CANCEL#" notice cancels (CP949). Before Create it is the box's
  // own; afterwards it is adopted with the next UM_REFRESH.
  void SetCancelCallId(const char* pszCallId);

  int GetType() const { return m_nType; }
  int GetCountdown() const { return m_nCountdown; }
  int GetFittedSize() const { return m_nFittedSize; }
  const CString& GetTimeText() const { return m_strTimeText; }
  // What the box shows of its text (prefixes handled).
  CString GetShownText() const;
  int IsCallCancel() const;

 protected:
  void CreateFonts() override;
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  int HitButton(CPoint pt) override;
  void OnButtonTap(int nIndex) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;
  void OnScreenDestroy() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  enum { FONT_COUNT = 9 };

  int IsLive(int nIndex) const;
  int FirstCountdown() const;
  HFONT FontOf(int nHeight) const;
  void DrawCountdown(HDC hdc, HFONT hFont, const RECT& rc);
  void DrawFullText(HDC hdc);
  void DrawToast(HDC hdc);
  void ReportCancel();

  int m_nType, m_nPendingType;
  int m_nCountdown;
  CString m_strText, m_strPendingText;
  CString m_strTimeArg;
  CString m_strTimeText;
  int m_nFittedSize;
  char m_szCallId[CALL_ID_SIZE];
  char m_szPendingCallId[CALL_ID_SIZE];
  HFONT m_hFont[FONT_COUNT];
};
