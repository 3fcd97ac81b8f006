// How the main dialog makes and lets go of its child dialogs. An object outlives its window: it is
// deleted only when its member is reused by the next open or cleared, never by itself.
#pragma once

#include <new>

#include "CLogWriter.h"
#include "UserMessages.h"
#include "platform/platform.h"

// Templates of the child dialogs.
enum {
  IDD_CALL_SMS_HST = 129,
  IDD_CALL_BUSINESS = 130,
  IDD_CALL_WAIT_AREA = 131,
  IDD_CALL_SERVICE = 132,
  IDD_INPUT_USER_ID = 133,
  IDD_VOICE_RECOGNIZE = 134,
  IDD_UPGRADE = 135,
  IDD_ICON_TAKE_ON_OFF = 136,
  IDD_VOICE_BTN = 137,
  IDD_MSG = 138,
  IDD_WAIT_ZONE = 140,
  IDD_CALL_INFO_VIEW = 141,
  IDD_WAIT_CALL = 142,
  IDD_VOICE_CALL = 143,
  IDD_MANUAL_TAKE_ON_CALL = 146,
  IDD_CALL_MENU = 147,
  IDD_DEVICE_CONFIG = 148,
  IDD_HELP = 149,
  IDD_AROUND_CALL = 150,
  IDD_TACHO_BTN = 151,
  IDD_DEFERRED_PAYMENT = 152,
  IDD_INPUT_DEFERRED_PAYMENT = 153,
};

// Deletes the object (a live window goes with it) and clears the member.
template <class T>
void DiscardChild(T*& rpMember) {
  T* p = rpMember;
  rpMember = NULL;
  delete p;
}

// Sends UM_CLOSE to a live window; the member stays set.
template <class T>
void CloseChild(T* pDlg) {
  if (pDlg != NULL && pDlg->GetSafeHwnd() != NULL) pDlg->SendMessage(UM_CLOSE, 0, 0);
}

// The object the open routine allocated (NULL when that failed) takes the member's place, the old
// one (its window gone) is deleted, and the window is made. The failures are logged with the
// member's name; the member then holds the failed object or NULL, and the next open tries again.
// 1 when the window exists. bQuiet: nothing is logged.
template <class T>
int CreateChild(T*& rpMember, T* pNew, UINT nTemplate, CWnd* pParent, const char* pszMember, int bQuiet = 0) {
  DiscardChild(rpMember);
  rpMember = pNew;
  if (pNew == NULL) {
    if (!bQuiet) WriteLog("%s %s 주소 Null!!\r\n", "<E>", pszMember);
    return 0;
  }
  if (!pNew->Create(nTemplate, pParent)) {
    if (!bQuiet) WriteLog("%s %s 생성 실패\r\n", "<E>", pszMember);
    return 0;
  }
  return 1;
}

inline void RefreshChild(CWnd* pDlg, WPARAM wParam = 0, LPARAM lParam = 0) {
  pDlg->SendMessage(UM_REFRESH, wParam, lParam);
}
