// The boxes a service screen opens over itself, the message box (CMsgDlg) and the please-wait
// popup (CWaitMsgDlg), belong to the dispatch screens. The service screens get them from one
// maker that the program installs at start, so that they name neither class. Without a maker
// no box can be made: the screens log that and go on without it.
//
// UI thread only. The screen that asked owns the object; it creates the window itself
// (template 138 or 139, the screen as parent), so that a box made but not shown can be told
// from a box not made at all.
#pragma once

#include "platform/platform.h"

enum { MSG_DLG_TEMPLATE = 138, WAIT_MSG_DLG_TEMPLATE = 139 };

class CServicePopupMaker {
 public:
  virtual ~CServicePopupMaker() {}
  // A CMsgDlg of type nType, not created yet; NULL when none can be made.
  virtual CDialog* NewMsgDlg(const CString& strText, const CString& strTime, int nType, CWnd* pParent) = 0;
  // A CWaitMsgDlg with its text, not created yet; NULL when none can be made.
  virtual CDialog* NewWaitMsgDlg(const CString& strText, CWnd* pParent) = 0;
  // A new text for a please-wait popup made here; shown on its next UM_REFRESH.
  virtual void SetWaitMsg(CDialog* pPopup, const CString& strText) = 0;
};

// NULL removes the maker. The maker is not owned.
void SetServicePopupMaker(CServicePopupMaker* pMaker);
CServicePopupMaker* GetServicePopupMaker();

// 1 when the popup object exists and its window is open.
inline int IsPopupOpen(const CDialog* pPopup) { return pPopup != NULL && ::IsWindow(pPopup->m_hWnd); }

// Closes a popup's window (UM_CLOSE) and frees the object; the pointer is cleared.
void ClosePopup(CDialog*& pPopup);
