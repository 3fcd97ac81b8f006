// The waiting-zone strip: the zone the car stands in with its queue place once registered, or
// the number of cars waiting and a button to register.
//
// UI thread only. The owner's data arrive through SetWaitZone and UM_REFRESH.
#pragma once

#include "CChildDlg.h"

class CWaitZoneDlg : public CChildDlg {
 public:
  CWaitZoneDlg(CString strZoneName, int bRegistered, int nNumber, CWnd* pParent);
  // Pending values for UM_REFRESH.
  void SetWaitZone(CString strZoneName, int bRegistered, int nNumber);
  int IsRegistered() const { return m_bRegistered; }
  const CString& GetStripText() const { return m_strStrip; }

 protected:
  void CreateFonts() override;
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  int HitButton(CPoint pt) override;
  BOOL AcceptsTap(int nIndex) override;
  void OnButtonTap(int nIndex) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;

 private:
  void FormatStrip();

  CString m_strZone, m_strPendingZone;
  int m_bRegistered, m_bPendingRegistered;
  int m_nNumber, m_nPendingNumber;
  CString m_strStrip;
  HFONT m_hFont;
};
