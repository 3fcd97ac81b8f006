#include "ServicePopupMaker.h"

#include "CMsgDlg.h"
#include "CWaitMsgDlg.h"
#include "ServicePopups.h"

namespace {

class CDispatchPopupMaker : public CServicePopupMaker {
 public:
  CDialog* NewMsgDlg(const CString& strText, const CString& strTime, int nType, CWnd* pParent) override {
    return new CMsgDlg(strText, strTime, nType, pParent);
  }
  CDialog* NewWaitMsgDlg(const CString& strText, CWnd* pParent) override { return new CWaitMsgDlg(strText, pParent); }
  void SetWaitMsg(CDialog* pPopup, const CString& strText) override {
    // Only popups this maker made reach here.
    if (pPopup) static_cast<CWaitMsgDlg*>(pPopup)->SetMsg(strText);
  }
};

}  // namespace

void InstallServicePopupMaker() {
  static CDispatchPopupMaker maker;
  SetServicePopupMaker(&maker);
}
