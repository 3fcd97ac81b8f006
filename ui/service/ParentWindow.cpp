#include "ParentWindow.h"

HWND ParentWindowOf(const CDialog* pDlg) {
  if (pDlg->m_pParentWnd != NULL && pDlg->m_pParentWnd->GetSafeHwnd() != NULL) return pDlg->m_pParentWnd->GetSafeHwnd();
  return pDlg->m_hWnd != NULL ? ::GetParent(pDlg->m_hWnd) : NULL;
}

LRESULT SendToParent(const CDialog* pDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hParent = ParentWindowOf(pDlg);
  return hParent != NULL ? ::SendMessageW(hParent, message, wParam, lParam) : 0;
}

void PostToParent(const CDialog* pDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hParent = ParentWindowOf(pDlg);
  if (hParent != NULL) ::PostMessageW(hParent, message, wParam, lParam);
}
