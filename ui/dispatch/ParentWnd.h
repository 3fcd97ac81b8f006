// How the dispatch screens answer their owner: a message to the parent window they were given,
// nothing when there is none.
#pragma once

#include "platform/platform.h"

inline LRESULT SendToParent(CWnd* pParent, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hParent = pParent != NULL ? pParent->GetSafeHwnd() : NULL;
  return hParent != NULL ? ::SendMessageW(hParent, message, wParam, lParam) : 0;
}

inline void PostToParent(CWnd* pParent, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hParent = pParent != NULL ? pParent->GetSafeHwnd() : NULL;
  if (hParent != NULL) ::PostMessageW(hParent, message, wParam, lParam);
}
