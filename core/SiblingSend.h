// The ways of reaching another program of the terminal, by the title of its window, found anew at
// each send: a missing window means nothing is sent and the result is 0.
#pragma once

#include "platform/platform.h"

// SendNotifyMessage: the receiver's thread handles it later; the caller does not wait.
int NotifySibling(LPCWSTR pszTitle, UINT uMsg, WPARAM wParam, LPARAM lParam);
// PostMessage.
int PostSibling(LPCWSTR pszTitle, UINT uMsg, WPARAM wParam, LPARAM lParam);
// WM_COPYDATA with SendMessageTimeout (flags 0, wParam 0): 1 when it was delivered, 0 when it
// failed or timed out (the last error tells which).
int CopyToWindow(HWND hWnd, DWORD dwCode, const void* pData, DWORD nLength, UINT uTimeout);

// The navigation window: "SKNavi" (class "SDL_ipc"), else "GiNi"; NULL when neither runs.
HWND FindNavigationWindow();
// NAVI_GNX when "\SDMMC\GNX\Bin" exists, else NAVI_SPEEDNAVI for "\SDMMC\SpeedNavi_GiNi\Bin",
// else NAVI_BASE. Looked at each time: the SD card may change.
int GetNaviVariant();
// GNX only: asks the navigation window to redraw (COPYDATA_MAPAPP_REDRAW, 2 s time-out).
void SendRedrawGini();
