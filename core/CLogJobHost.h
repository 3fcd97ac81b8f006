// The main dialog's side of a log-upload pass: the data link with the log requester bit, the
// modem's log request without waiting, and the upload through the call data's dispatch link.
// Made by the device-check thread for CCheckCmd::RunLogJob; holds the dialog, owns nothing.
#pragma once

#include "ILogJobHost.h"

class CVelkarisDlg;

class CLogJobHost : public ILogJobHost {
 public:
  explicit CLogJobHost(CVelkarisDlg* pDlg) : m_pDlg(pDlg) {}
  virtual ~CLogJobHost() {}

  void RequestModemLogs() override;
  int WaitLogLink() override;
  void ReleaseLogLink() override;
  int ReqLog(const char* pszFileName) override;

 private:
  CVelkarisDlg* m_pDlg;
};
