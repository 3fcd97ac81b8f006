// The history screen: the notices (mode 0, g_SmsHst) or the calls served (mode 1, g_CallHst,
// switchable to the deferred payments, g_DefferredPaymentHst, when that history's file was there
// at opening), three entries a page, newest first and numbered from the oldest. The driver pages,
// deletes one entry or all (after a question), and opens a notice in full. The screen only reads
// the stores: deleting is the main window's, asked for with UM_DELETE_HISTORY, after which the
// main window sends UM_REFRESH and the screen reloads.
//
// UI thread only.
#pragma once

#include "CChildDlg.h"

class CCallSmsHstDlg : public CChildDlg {
 public:
  enum { MODE_NOTICES = 0, MODE_CALLS = 1 };
  enum { ROWS_PER_PAGE = 3, KEY_COUNT = 11 };
  // The kinds of store in UM_DELETE_HISTORY's lParam.
  enum { STORE_NOTICES = 0, STORE_CALLS = 1, STORE_DEFERRED = 2 };

  CCallSmsHstDlg(int nMode, CWnd* pParent);
  ~CCallSmsHstDlg() override;

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int GetMode() const { return m_nMode; }
  int GetCount() const { return m_nCount; }
  int GetPage() const { return m_nPage; }
  int GetLastPage() const { return m_nLastPage; }
  int IsDeferredView() const { return m_nDeferredView; }
  CDialog* GetQuestionBox() const { return m_pQuestionDlg; }
  CDialog* GetDetailBox() const { return m_pDetailSmsDlg; }

  // What a notice shows of its text: without a leading "@NC@"; of a call-cancel notice only the
  // sentence after its first blank (after the 13-character tag when there is none).
  static CString ShownNoticeText(const CString& strText);

 protected:
  void CreateFonts() override;
  void DrawScreen(HDC hdc) override;
  int HitButton(CPoint pt) override;
  void OnButtonTap(int nIndex) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;
  void CloseOwnPopups() override;

 private:
  void LoadLists();
  int StoreKind() const;
  void OpenQuestion();
  void OpenDetail(int d);
  void OpenBox(CDialog*& pBox, const CString& strText, const CString& strTime, int nType, const char* pszObject,
               const char* pszWindow);
  void SendDelete(WPARAM nEntry);
  void BlitAt(HDC hdc, int nSlot, int nOffsetY);
  void BlitKey(HDC hdc, int nIndex, int nState);
  void DrawCallRow(HDC hdc, int d, int y);
  void DrawLabel(HDC hdc, HFONT hFont, COLORREF cr, LPCTSTR pszText, RECT rc, UINT nFormat);

  int m_nMode;
  int m_nDeferredView;
  int m_nDeferredFileExists;
  int m_nCount;
  int m_nPage;
  int m_nLastPage;
  CStringArray m_saTime, m_saStart, m_saArrival, m_saResult, m_saExtra;
  CStringArray m_saSmsTime, m_saSmsText;
  CDialog* m_pQuestionDlg;
  CDialog* m_pDetailSmsDlg;
  HFONT m_hFont28, m_hFont24, m_hFont18, m_hFont21;
};
