#include "ScreenHelpers.h"

#include "UserMessages.h"
#include "platform/platform.h"

void NotifyChildClosed() {
  HWND hMain = FindWindowW(NULL, _T("Velkaris"));
  if (hMain == NULL) return;
  // A sent notice would run the main window's handler on this thread while the screen that
  // calls us is still being destroyed; posted, it waits for the main window's loop.
  PostMessageW(hMain, UM_COMMAND, UMC_CHILD_CLOSED, 0);
}

int IsGiniInstalled() {
  if (GetFileAttributesW(_T("\\SDMMC\\SpeedNavi_GiNi\\Bin")) != INVALID_FILE_ATTRIBUTES) return 1;
  if (GetFileAttributesW(_T("\\SDMMC\\GNX\\Bin")) != INVALID_FILE_ATTRIBUTES) return 1;
  return 0;
}
