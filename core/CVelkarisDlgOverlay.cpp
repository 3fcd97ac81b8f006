// Scaffold: replaced by the real routines.
#include "CVelkarisDlg.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

void CVelkarisDlg::OnViewEvent(UINT uEvent, int nArgument) {}
void CVelkarisDlg::ShowOverlays(int bShow) {}
void CVelkarisDlg::ReopenAfterNavigation() {}
