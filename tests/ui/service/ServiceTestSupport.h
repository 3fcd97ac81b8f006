// What the service screens' tests share: the screens over the map under a stand-in main window
// that records what they send, notify or post it, each with the key clicks played before it, the
// image cache loaded when a test has its pictures in place, and stand-in popups for the boxes the
// screens open over themselves.
#pragma once

#include <vector>

#include "ScreenTest.h"
#include "ServicePopups.h"

namespace velk::test {

// A box a screen opened: the message box's type (-1 for the please-wait popup), its texts and how
// often it was refreshed. It shows as a panel with its text in the please-wait popup's place.
class CPopupStandIn : public CDialog {
 public:
  CPopupStandIn(int nType, const CString& strText, const CString& strTime, CWnd* pParent);
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int m_nType;
  CString m_strText, m_strTime, m_strPendingText;
  int m_nRefreshes = 0;
  HWND m_hParent = NULL;

 protected:
  void OnPaint() override;
};

class StandInPopups : public CServicePopupMaker {
 public:
  CDialog* NewMsgDlg(const CString& strText, const CString& strTime, int nType, CWnd* pParent) override;
  CDialog* NewWaitMsgDlg(const CString& strText, CWnd* pParent) override;
  void SetWaitMsg(CDialog* pPopup, const CString& strText) override;
  int m_nMade = 0;
  std::vector<std::u16string> m_texts;  // every text a box was made with or given, in order
  bool m_bRefuse = false;               // no box can be made
};

class ServiceScreenTest : public StandInScreenTest {
 protected:
  ServiceScreenTest() : StandInScreenTest(Setup{100000, false, true}, CountsClicks()) {}
  void SetUp() override;
  void TearDown() override;

  void SavePng(const std::string& name) { SaveScreen("png", name); }

  StandInPopups m_popups;

 private:
  static StandInParent::Options CountsClicks() {
    StandInParent::Options o;
    o.countsClicksOnly = true;
    return o;
  }
};

}  // namespace velk::test
