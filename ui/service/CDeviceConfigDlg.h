// The installer's setup of the devices around the terminal, in five pages that only go forward:
// taxi meter, vacancy light, manual reservation through the light, rear camera channel and
// tachograph extraction. The one screen made of template controls (template 148: a read-only
// prompt field and push buttons) rather than pictures. Each choice goes into CDeviceConfig at
// once (the rear channel is also written out at once); the last one saves DeviceConfig.ini,
// tells the main window to refresh the business screen, stops the meter program so that it
// starts again with the new fitting, and closes the wizard. There is no way back and no cancel.
//
// UI thread only.
#pragma once

#include "platform/platform.h"

class CDeviceConfigDlg : public CDialog {
 public:
  enum { PAGE_METER = 0, PAGE_LIGHT = 1, PAGE_RESERVATION = 2, PAGE_REAR = 3, PAGE_TACHO = 4, PAGE_COUNT = 5 };

  explicit CDeviceConfigDlg(CWnd* pParent);

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  int GetPage() const { return m_nPage; }
  const CString& GetPrompt() const { return m_strPrompt; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDestroy() override;

 private:
  void ShowPage(int nPage);
  CString MakePrompt(int nPage) const;
  void Choose(int nId);
  void Finish();

  CString m_strPrompt;
  HFONT m_hFont;
  int m_nMeterRestart;
  int m_nSave;
  int m_nPage;
};
