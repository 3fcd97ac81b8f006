// Scaffold: replaced by the real routines.
#include "CVelkarisDlg.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

DWORD dwHideFlag = 0;
int g_nZmovState = 0;

void CVelkarisDlg::OnViewEvent(UINT uEvent, int nArgument) {}
void CVelkarisDlg::ShowOverlays(int bShow) {}
void CVelkarisDlg::ReopenAfterNavigation() {}
