// The demonstration screen: the call-service pictures of the image cache (background, the
// connection and waiting-zone pictures, the accept and refuse buttons with their pressed looks)
// and Korean texts in the Korean face. Accept counts the presses, refuse sets the count back.
//
// UI thread only. The owner reads GetShown() after each dispatched message to learn what the
// last finished paint showed.
#pragma once

#include "CChildDlg.h"

class CDemoScreenDlg : public CChildDlg {
 public:
  enum { BUTTON_ACCEPT = 0, BUTTON_REFUSE = 1 };

  explicit CDemoScreenDlg(UINT nIDTemplate);

  int GetCount() const { return m_nCount; }
  // The count and the pressed button of the last paint; -1/-1 before the first one.
  void GetShown(int* pnCount, int* pnPressed) const {
    *pnCount = m_nShownCount;
    *pnPressed = m_nShownPressed;
  }

 protected:
  void CreateFonts() override;
  void DrawScreen(HDC hdc) override;
  void OnButtonTap(int nIndex) override;

 private:
  HFONT m_hTitleFont;
  HFONT m_hCountFont;
  HFONT m_hHintFont;
  int m_nCount;
  int m_nShownCount;
  int m_nShownPressed;
};
