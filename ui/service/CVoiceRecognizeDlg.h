// The voice destination search screen, window text "VoiceRec", in three modes: 0 the driver picks
// one of the 16 provinces; 1 the screen asks the driver to speak while the main window's
// voice-search thread records and asks the voice server; 2 the places found, four a page, one of
// which the driver sends to the navigation for the map or for route guidance. The thread finds
// the screen by its text and reports connecting, recognising, results or failure to it; the
// screen answers with a please-wait popup and its reminders, and falls back to the provinces 3 s
// after a failure.
//
// UI thread only. The main window owns the object, opens it in mode 2 and closes it; the places
// come from the installed CVoicePlaceSource.
#pragma once

#include "CChildDlg.h"

class CVoiceRecognizeDlg : public CChildDlg {
 public:
  enum { IDD = 134 };
  enum { MODE_PROVINCES = 0, MODE_LISTENING = 1, MODE_RESULTS = 2 };
  enum { ROWS_PER_PAGE = 4, NO_ROW = 10, NOTHING_CHOSEN = 8888888 };

  CVoiceRecognizeDlg(int nMode, int nPage, int bAllowBack, CWnd* pParent);
  ~CVoiceRecognizeDlg() override;

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int GetMode() const { return m_nMode; }
  int GetCurrentPage() const { return m_nCurPage; }
  int GetLastPage() const { return m_nLastPage; }
  // The please-wait popup, NULL when none is open.
  CDialog* GetWaitPopup() const { return m_pWaitDlg; }

 protected:
  void CreateFonts() override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  int HitButton(CPoint pt) override;
  void OnButtonTap(int nIndex) override;
  LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam) override;
  void CloseOwnPopups() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnScreenDestroy() override;

 private:
  void SetMode(int nMode);
  int IsButtonLive(int nIndex) const;
  void ShowWaitPopup(LPCTSTR pszText);
  void CloseWaitPopup();
  void ClearChoice();
  void DrawModeProvinces(HDC hdc);
  void DrawModeListening(HDC hdc);
  void DrawModeResults(HDC hdc);
  void DrawTick(HDC hdc, int nSlot, int nRow);

  int m_nStartPage;
  int m_bFailText;
  int m_bAllowBack;
  int m_nChosenLon, m_nChosenLat;
  int m_nLastPage;
  int m_nCurPage;
  int m_nCount;
  CArray<CString> m_arrAddress;
  CArray<int> m_arrLon, m_arrLat;  // with the addresses, so a row's place is the one it shows
  HFONT m_hLargeFont;
  HFONT m_hSmallFont;
  CString m_strPrompt1, m_strPrompt2, m_strPrompt3;
  BYTE m_bySelRow;
  BYTE m_byFrame;
  int m_nMode;
  CDialog* m_pWaitDlg;
};
