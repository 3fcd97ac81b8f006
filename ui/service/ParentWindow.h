// How the service screens reach their owner: the parent window given at construction, else the
// window's own parent. Nothing is sent when neither exists.
#pragma once

#include "platform/platform.h"

HWND ParentWindowOf(const CDialog* pDlg);
// SendMessage: the screen waits until the owner has handled it.
LRESULT SendToParent(const CDialog* pDlg, UINT message, WPARAM wParam, LPARAM lParam);
// PostMessage: queued for the owner's loop.
void PostToParent(const CDialog* pDlg, UINT message, WPARAM wParam, LPARAM lParam);
