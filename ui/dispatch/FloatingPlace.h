// Where a draggable window opens: its saved place when both values are saved, kept whole on the
// screen (a place saved by hand or by an older screen size must not hide the window), else the
// default for the navigation variant.
#pragma once

#include "CChildDlg.h"

inline int ClampToScreen(int n, int nMax) { return n < 0 ? 0 : (n > nMax ? nMax : n); }

inline CPoint SavedOrDefaultPlace(int nSavedLeft, int nSavedTop, int nWidth, int nHeight, CPoint ptGini,
                                  CPoint ptOther, int bGini) {
  if (nSavedLeft != -1 && nSavedTop != -1)
    return CPoint(ClampToScreen(nSavedLeft, 800 - nWidth), ClampToScreen(nSavedTop, 480 - nHeight));
  return bGini ? ptGini : ptOther;
}
