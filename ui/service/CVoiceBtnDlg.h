// The floating voice button (74 x 68): a tap asks the main window for the voice destination
// search (UM_VOICE_BUTTON); a long press drags it, and its place is kept in UIConfig.ini.
//
// UI thread only. Its pictures are made at start, so it waits for none.
#pragma once

#include "CChildDlg.h"

class CVoiceBtnDlg : public CChildDlg {
 public:
  enum { IDD = 137 };
  explicit CVoiceBtnDlg(CWnd* pParent);

 protected:
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override;
  void DrawScreen(HDC hdc) override;
  void OnButtonTap(int nIndex) override;
  void SavePlace(int nLeft, int nTop) override;
};
