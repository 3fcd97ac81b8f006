// The update-in-progress screen: covers the whole screen while an update downloads and unpacks,
// with a three-step gauge that moves twice a second, a spoken prompt at opening and a reminder
// 2 s later and then every 8 s. No buttons: only the main window's UM_CLOSE ends it.
//
// UI thread only; the main window owns the object and opens and closes it.
#pragma once

#include "CChildDlg.h"

class CUpgradeDlg : public CChildDlg {
 public:
  enum { IDD = 135 };
  explicit CUpgradeDlg(CWnd* pParent);

 protected:
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnScreenDestroy() override;

 private:
  BYTE m_nFrame;
};
