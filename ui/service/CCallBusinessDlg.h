// The business screen: the driver switches between dispatch wait and rest, chooses the
// ride-while-dispatch mode and the phone-dispatch state and asks for the driver-ID keypad (call
// settings tab), and reads the system information (the other tab; the only view before login).
// Choices go to the main window as UM_COMMAND; a requested state change shows a please-wait
// popup until the main window answers with a new record (UM_REFRESH) or a refusal (UM_RESULT).
//
// It also carries the service technician's gestures, which no picture shows and no PIN guards:
// five quick taps top right move the logs to the SD card (ThreadCopyLog), a tap bottom left
// then bottom right asks for the device setup, a press on rest released on close starts
// "\SDMMC\Excute.exe".
//
// UI thread only, but for ThreadCopyLog, which talks to the screen by its window alone.
#pragma once

#include "CBusinessInfo.h"
#include "CChildDlg.h"

class CCallBusinessDlg : public CChildDlg {
 public:
  enum { WORK_LOGGED_OUT = 0, WORK_WAIT = 1, WORK_REST = 2 };
  enum { RIDE_OFF = 0, RIDE_AUTO = 1, RIDE_MANUAL = 2, RIDE_NOT_OFFERED = 3 };
  enum { EXTERNAL_NOT_OFFERED = 0, EXTERNAL_PHONE = 1, EXTERNAL_TERMINAL = 2 };
  enum { TAB_CALL_SETTINGS = 0, TAB_SYSTEM_INFO = 1 };
  enum { BUTTON_COUNT = 16 };

  CCallBusinessDlg(int nWorkState, CBusinessInfo info, int nRideCallMode, int nExternalCallState, int nTab,
                   CWnd* pParent);
  ~CCallBusinessDlg() override;

  // Pending copies only; UM_REFRESH adopts them.
  void SetBusinessInfo(int nWorkState, CBusinessInfo info, int nRideCallMode, int nExternalCallState);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int GetWorkState() const { return m_nWorkState; }
  int GetRideCallMode() const { return m_nRideCallMode; }
  int GetExternalCallState() const { return m_nExternalCallState; }
  int GetTab() const { return m_nTab; }
  const CBusinessInfo& GetInfo() const { return m_info; }
  CDialog* GetStatePopup() const { return m_pStatePopup; }
  CDialog* GetLogPopup() const { return m_pLogPopup; }

  // Moves the log files to the SD card, telling the screen's window (the argument) how it goes
  // with UM_LOG_COPY while that window exists.
  static DWORD WINAPI ThreadCopyLog(LPVOID pParam);

 protected:
  void CreateFonts() override;
  void DrawScreen(HDC hdc) override;
  int HitButton(CPoint pt) override;
  BOOL AcceptsTap(int nIndex) override;
  void OnButtonTap(int nIndex) override;
  void OnRefresh(WPARAM wParam, LPARAM lParam) override;
  void CloseOwnPopups() override;
  void OnScreenDestroy() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;

 private:
  int IsAllowed(int nIndex) const;
  int StandsForCurrentState(int nIndex) const;
  void TakeInfo(const CBusinessInfo& info);
  void ShowPopup(CDialog*& pPopup, LPCTSTR pszText);
  void RequestState(LPCTSTR pszPopupText, WPARAM nCommand, LPARAM lParam);
  void LogGesture(CPoint point);
  void SetupGesture(CPoint point);
  void BlitButton(HDC hdc, int nIndex, int nState);
  void DrawCallSettings(HDC hdc);
  void DrawInformation(HDC hdc);
  void DrawInfoLine(HDC hdc, int nTop, LPCTSTR pszLabel, LPCTSTR pszValue);

  int m_nWorkState, m_nPendingWorkState;
  int m_nRideCallMode, m_nPendingRideCallMode;
  int m_nExternalCallState, m_nPendingExternalCallState;
  CBusinessInfo m_info, m_pendingInfo;
  int m_nTab;
  int m_nExcuteGesture;
  CDialog* m_pStatePopup;
  CDialog* m_pLogPopup;
  HFONT m_hFont20;
  HFONT m_hFont32;
};
