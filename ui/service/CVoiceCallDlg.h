// The voice call screen: the driver's phone call with a customer, which VelkModem carries. It
// shows the call's state (1 incoming, 2 dialling out, 3 in call, 4 ended) with a three-picture
// animation, the customer's number while dialling and the volume VelkModem reports, and turns its
// four buttons (answer or dial, hang up, volume up and down) into UM_MODEM_CMD sends to the main
// window, which relays them. While dialling it dials again every 5 s until the state changes or
// the driver hangs up; it closes 2 s after the call ended or 5 s after the driver hung up.
//
// UI thread only. The main window owns the object, opens it, moves its state with UM_REFRESH
// and passes the volume on; the screen closes itself.
#pragma once

#include "CChildDlg.h"

class CVoiceCallDlg : public CChildDlg {
 public:
  enum { IDD = 143 };
  enum { STATE_INCOMING = 1, STATE_DIALLING = 2, STATE_IN_CALL = 3, STATE_ENDED = 4 };

  CVoiceCallDlg(int nState, CString strName, BYTE byVolume, CWnd* pParent);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int GetState() const { return m_nState; }

 protected:
  void CreateFonts() override;
  void StartTimers() override;
  void DrawScreen(HDC hdc) override;
  void OnButtonTap(int nIndex) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnScreenDestroy() override;

 private:
  int m_nState;
  CString m_strName;
  BYTE m_byVolume;
  BYTE m_byFrame;      // animation picture 0..2
  int m_nDirection;    // 1 forward (dialling), 0 backward
  HFONT m_hLargeFont;
  HFONT m_hSmallFont;
};
