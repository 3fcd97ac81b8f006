#include "CVelkarisApp.h"

#include "CLogWriter.h"
#include "CPatchList.h"
#include "CVelkarisDlg.h"

namespace {

int FileExists(LPCWSTR pszPath) { return GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

CVelkarisApp::CVelkarisApp() : CWinApp(NULL), m_hMutex(NULL) {}

void CVelkarisApp::CloseInstanceMutex() {
  if (m_hMutex) CloseHandle(m_hMutex);
  m_hMutex = NULL;
}

CVelkarisApp::~CVelkarisApp() {}

void CVelkarisApp::StartSibling(LPCWSTR pszPath, LPCWSTR pszWindow) {
  if (FindWindowW(NULL, pszWindow)) return;
  PROCESS_INFORMATION pi = {};
  if (CreateProcessW(pszPath, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

BOOL CVelkarisApp::InitInstance() {
  m_hMutex = CreateMutexW(NULL, TRUE, _T("Velkaris"));
  DWORD dwError = GetLastError();
  if (m_hMutex) ReleaseMutex(m_hMutex);
  if (dwError == ERROR_ALREADY_EXISTS) {
    HWND hRunning = FindWindowW(NULL, _T("Velkaris"));
    if (hRunning) SetForegroundWindow(hRunning);
    return FALSE;
  }

  if (FileExists(_T("\\ResidentFlash\\Velkaris\\VelkDTG.exe"))) CPatchList::RM("\\ResidentFlash\\Velkaris\\VelkDTG.exe");

  if (FileExists(_T("\\SDMMC\\nocall"))) {
    WriteLog("%s [%s] 콜동작안함 \r\n", "<I>", "nocall");
    return FALSE;
  }

  g_bRetailMsg = FileExists(_T("\\ResidentFlash\\Velkaris\\RetailMsg")) ? 1 : 0;
  AddFontResourceW(_T("\\ResidentFlash\\Velkaris\\NanumGothicBold.ttf"));

  // A staged update is installed by VelkChecker, which starts this program again afterwards.
  if (!FindWindowW(NULL, _T("VelkChecker"))) {
    int bHandOff = 1;
    if (FileExists(_T("\\SDMMC\\AirUpdate\\VelkChecker.exe")))
      bHandOff = CPatchList::CP("\\SDMMC\\AirUpdate\\VelkChecker.exe", "\\ResidentFlash\\Velkaris\\VelkChecker.exe", 1);
    if (bHandOff && CPatchList::IsFolderFiles("\\SDMMC\\AirUpdate", 0)) {
      StartSibling(_T("\\ResidentFlash\\Velkaris\\VelkChecker.exe"), _T("VelkChecker"));
      return FALSE;
    }
  }

  if (!AfxSocketInit()) {
    AfxMessageBox(103, MB_OK);
    return FALSE;
  }

  StartSibling(_T("\\ResidentFlash\\Velkaris\\VelkModem.exe"), _T("VelkModem"));
  StartSibling(_T("\\ResidentFlash\\Velkaris\\VelkMeter.exe"), _T("VelkMeter"));
  StartSibling(_T("\\ResidentFlash\\Velkaris\\VelkChecker.exe"), _T("VelkChecker"));

  SetRegistryKey(_T("로컬 응용 프로그램 마법사에서 생성된 응용 프로그램"));

  CVelkarisDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = NULL;
  return FALSE;
}
