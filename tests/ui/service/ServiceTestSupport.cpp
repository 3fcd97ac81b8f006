/*
 * Lets tests watch the boxes a service screen opens over itself without building the real ones.
 * The maker notes the text of each box it makes and returns a dialog that paints that text on a
 * plain panel. A text set later waits on the box until UM_REFRESH moves it to the screen. The
 * fixture installs the maker once its base is up and withdraws it in teardown, since the maker is
 * a member and dies with the test.
 */
#include "ServiceTestSupport.h"

#include "UserMessages.h"

namespace velk::test {

CPopupStandIn::CPopupStandIn(int nType, const CString& strText, const CString& strTime, CWnd* pParent)
    : CDialog(nType < 0 ? WAIT_MSG_DLG_TEMPLATE : MSG_DLG_TEMPLATE, pParent),
      m_nType(nType),
      m_strText(strText),
      m_strTime(strTime),
      m_strPendingText(strText) {}

BOOL CPopupStandIn::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hParent = m_pParentWnd != NULL ? m_pParentWnd->GetSafeHwnd() : NULL;
  SetWindowPos(&CWnd::wndTopMost, 61, 62, 678, 356, SWP_SHOWWINDOW);
  return TRUE;
}

LRESULT CPopupStandIn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == UM_CLOSE) {
    DestroyWindow();
    return 1;
  }
  // A text set but never followed by a refresh therefore stays off the panel. The message still
  // goes on to the base class.
  if (message == UM_REFRESH) {
    ++m_nRefreshes;
    m_strText = m_strPendingText;
    InvalidateRect(NULL, FALSE);
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CPopupStandIn::OnPaint() {
  CPaintDC dc(this);
  HDC hdc = dc.GetSafeHdc();
  RECT rc{0, 0, 678, 356};
  HBRUSH brush = CreateSolidBrush(RGB(90, 90, 110));
  FillRect(hdc, &rc, brush);
  DeleteObject(brush);
  HFONT font = CreateFontW(30, 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"나눔고딕");
  HGDIOBJ old = SelectObject(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, RGB(255, 255, 255));
  RECT rcText{40, 60, 638, 300};
  DrawTextW(hdc, m_strText, -1, &rcText, DT_CENTER | DT_WORDBREAK);
  SelectObject(hdc, old);
  DeleteObject(font);
}

CDialog* StandInPopups::NewMsgDlg(const CString& strText, const CString& strTime, int nType, CWnd* pParent) {
  // A refused box leaves no trace: neither the count nor the texts change.
  if (m_bRefuse) return NULL;
  ++m_nMade;
  m_texts.push_back(strText.GetString());
  return new CPopupStandIn(nType, strText, strTime, pParent);
}

CDialog* StandInPopups::NewWaitMsgDlg(const CString& strText, CWnd* pParent) {
  if (m_bRefuse) return NULL;
  ++m_nMade;
  m_texts.push_back(strText.GetString());
  return new CPopupStandIn(-1, strText, CString(), pParent);
}

void StandInPopups::SetWaitMsg(CDialog* pPopup, const CString& strText) {
  m_texts.push_back(strText.GetString());
  // The cast holds because both New methods above create a CPopupStandIn.
  static_cast<CPopupStandIn*>(pPopup)->m_strPendingText = strText;
}

void ServiceScreenTest::SetUp() {
  StandInScreenTest::SetUp();
  SetServicePopupMaker(&m_popups);
}

void ServiceScreenTest::TearDown() {
  StopParent();
  SetServicePopupMaker(NULL);
  ScreenTest::TearDown();
}

}  // namespace velk::test
