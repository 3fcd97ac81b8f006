// Scaffold: replaced by the real routines.
#include "CVelkarisDlg.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

void CVelkarisDlg::WritePayInfoBcd(const BYTE* pData, UINT nLength, UINT uCode) {}
void CVelkarisDlg::WritePayInfoAscii(const char* pData, UINT nLength, UINT uCode) {}
void CVelkarisDlg::CheckBuildOption(const char* pszText, const char* pszName) {}
int CVelkarisDlg::IsVolumeMuted() { return 0; }
void CVelkarisDlg::AddNotice(const CString& strText, int bShow) {}
void CVelkarisDlg::DispatchSmsText(char* pText, UINT nLength, int bNotice, int bOrdersAllowed) {}
