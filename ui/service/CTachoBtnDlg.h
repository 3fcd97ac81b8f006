// The floating tachograph button (167 x 40): how long ago the tachograph data was last extracted
// ("마감 hh:mm", from Tacho.dat), and a tap that asks the main window for a new extraction
// (UM_COMMAND UMC_TACHO 5). A long press drags it; its place is kept in UIConfig.ini.
//
// UI thread only. Timer 3 moves the shown time on once a minute without reading the file again.
#pragma once

#include "CChildDlg.h"

class CTachoBtnDlg : public CChildDlg {
 public:
  enum { IDD = 151 };
  enum { TACHO_IMAGE_SIZE = 22 };

  CTachoBtnDlg(int nBelowWaitZone, CWnd* pParent);

  BOOL OnInitDialog() override;

  // The seconds the text shows.
  unsigned GetShownElapsed() const { return m_nElapsed; }

 protected:
  void CreateFonts() override;
  void GetPlace(int* pnX, int* pnY, int* pnWidth, int* pnHeight) override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  int HitButton(CPoint pt) override;
  void OnButtonTap(int nIndex) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;
  void SavePlace(int nLeft, int nTop) override;
  void OnScreenDestroy() override;
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  void LoadTachoTime();
  void PlaceWindow(int* pnX, int* pnY) const;
  // Seconds from the extraction stamp as last read to now; 0 without a stamp.
  unsigned ElapsedNow() const;

  int m_nBelowWaitZone;
  unsigned char m_byTacho[TACHO_IMAGE_SIZE];  // time stamp in 0..15, driver ID in 16..20
  unsigned m_nElapsed;
  HFONT m_hFont;
};
