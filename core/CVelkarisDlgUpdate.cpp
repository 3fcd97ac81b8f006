// The over-the-air update pass and its messages to the main window, and the device-check thread:
// the devices attached at start-up, then the log uploads that remote orders ask for.
#include <cstring>

#include "CAirUpdate.h"
#include "CCallData.h"
#include "CCheckCmd.h"
#include "CLogJobHost.h"
#include "CLogWriter.h"
#include "CPatchList.h"
#include "CSettings.h"
#include "CVelkarisDlg.h"
#include "LinkRequest.h"
#include "PlaySoundFile.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

extern std::atomic<int> g_bUpdaterStarted;  // the login thread ends only then

namespace {

enum { AIR_UPDATE_TRIES = 4, SOUND_WAITING = 28, DEVICE_MESSAGE_SIZE = 96 };
const DWORD kServerTimeRetryMs = 10000;
const DWORD kDeviceScanQuietMs = 3000;
const DWORD kDeviceScanSliceMs = 100;
const char kUpdateFolder[] = "\\ResidentFlash\\Update";
const char kSdiUpdateFolder[] = "\\ResidentFlash\\SDIUpdate";

// The link and the terminal clock for the update: 1 when both are there within the tries.
int PrepareAirUpdate(CVelkarisDlg* pDlg) {
  for (int nTry = 1;; nTry++) {
    // The terminal takes no calls while it updates.
    pDlg->SendModemCmd(MDC_SERVICE_OFF, 0);
    if (!pDlg->WaitLinkPolls(LINKREQ_UPDATE, LINKWAIT_POLLS, LINKWAIT_EVERY_SLOW)) {
      WriteLog("%s [에어 업데이트] Data 통신 연결 실패\r\n", "<E>");
      if (nTry >= AIR_UPDATE_TRIES || pDlg->m_bStop) return 0;
      continue;
    }
    if (!g_CallData.GetModemPhoneNum()[0]) pDlg->SendModemCmd(MDC_GET_PHONE, 0);
    if (g_CallData.IsTerminalTimeSet()) return 1;
    g_CallData.ReqServerTime();
    if (nTry >= AIR_UPDATE_TRIES || pDlg->m_bStop) return 0;
    if (!g_CallData.IsTerminalTimeSet()) Sleep(kServerTimeRetryMs);
  }
}

void RunAirUpdate(CVelkarisDlg* pDlg, int bSilent) {
  if (CAirUpdate::CheckUpdatePeriod() != 1) return;
  if (!bSilent) {
    pDlg->CloseDmbPlayer();
    ::SendMessageW(pDlg->m_hWnd, UM_AIR_UPDATE, 1, 0);
  }
  int nResult = CAirUpdate::CheckUpdate(g_CallData.GetUpdateServer());

  if (CAirUpdate::CheckSDIUpdate(CSettings::GetString(CSettings::SdiUpdateHost)) != 0) {
    CPatchList::DeleteFolder(kSdiUpdateFolder);
  } else {
    CPatchList::CopyFilesFolder2Folder(kSdiUpdateFolder, "\\Torvik\\SKNavi\\Map\\SDI", 0, "*.*");
    CPatchList::DeleteFolder(kSdiUpdateFolder);
    if (!bSilent) ::SendMessageW(pDlg->m_hWnd, UM_AIR_UPDATE, 4, 0);
  }

  LPARAM nOutcome = nResult != 0 ? 2 : 1;
  if (nResult == 0 && !CAirUpdate::CheckUpdaterFile()) {
    WriteLog("%s[%d] %s 파일이 없습니다.\r\n", "CVelkarisDlg::ThreadAirUpdate", __LINE__, "Updater.exe");
    CPatchList::DeleteFolder(kUpdateFolder);
    nOutcome = 2;
    nResult = CAirUpdate::UPDATE_NO_DOWNLOAD;
  }
  ::SendMessageW(pDlg->m_hWnd, UM_AIR_UPDATE, 2, nOutcome);
  if (nResult >= 1 && nResult <= 5 && !bSilent) PlaySoundFile(SOUND_WAITING, 0);
}

// The name of a DEVDETAIL message as CP949, bounded by the bytes that came and its own length.
void DeviceName(const BYTE* pMessage, DWORD nRead, char* pszOut, int nOutSize) {
  pszOut[0] = 0;
  const DWORD kNameOffset = 28;
  if (nRead < kNameOffset) return;
  const int cbName = static_cast<int>(pMessage[24] | pMessage[25] << 8 | pMessage[26] << 16 | pMessage[27] << 24);
  DWORD nBytes = nRead - kNameOffset;
  if (cbName >= 0 && static_cast<DWORD>(cbName) < nBytes) nBytes = static_cast<DWORD>(cbName);
  WCHAR szWide[MAX_DEVCLASS_NAMELEN] = {0};
  int nChars = 0;
  for (DWORD i = 0; i + 1 < nBytes && nChars < MAX_DEVCLASS_NAMELEN - 1; i += 2) {
    WCHAR ch = static_cast<WCHAR>(pMessage[kNameOffset + i] | pMessage[kNameOffset + i + 1] << 8);
    if (ch == 0) break;
    szWide[nChars++] = ch;
  }
  if (nChars > 0) WideCharToMultiByte(CP_ACP, 0, szWide, nChars, pszOut, nOutSize - 1, NULL, NULL);
}

void ScanDevices(CVelkarisDlg* pDlg) {
  MSGQUEUEOPTIONS options;
  memset(&options, 0, sizeof options);
  options.dwSize = sizeof options;
  options.cbMaxMessage = DEVICE_MESSAGE_SIZE;
  options.bReadAccess = TRUE;
  HANDLE hQueue = CreateMsgQueue(NULL, &options);
  if (hQueue == NULL) return;
  GUID allDevices;
  memset(&allDevices, 0, sizeof allDevices);
  HANDLE hNotify = RequestDeviceNotifications(&allDevices, hQueue, TRUE);
  if (hNotify != NULL) {
    BYTE abMessage[DEVICE_MESSAGE_SIZE];
    // In slices, so that the end of the program does not wait for the quiet time.
    DWORD dwQuiet = 0;
    while (dwQuiet < kDeviceScanQuietMs && !pDlg->m_bStop) {
      DWORD nRead = 0, dwFlags = 0;
      if (!ReadMsgQueue(hQueue, abMessage, sizeof abMessage, &nRead, kDeviceScanSliceMs, &dwFlags)) {
        const DWORD dwError = GetLastError();
        if (dwError == ERROR_TIMEOUT) {
          dwQuiet += kDeviceScanSliceMs;
          continue;
        }
        if (dwError == ERROR_INSUFFICIENT_BUFFER) continue;
        break;
      }
      dwQuiet = 0;
      if (nRead < 28) continue;
      const int bAttached = (abMessage[20] | abMessage[21] | abMessage[22] | abMessage[23]) != 0;
      char szName[MAX_DEVCLASS_NAMELEN * 2];
      DeviceName(abMessage, nRead, szName, sizeof szName);
      for (int i = 0; i < pDlg->m_DeviceTable.nCount && i < 8; i++) {
        VELK_DEVICE_ENTRY& entry = pDlg->m_DeviceTable.entry[i];
        if (bAttached && strlen(szName) < sizeof(entry.szName) && strcmp(entry.szName, szName) == 0) entry.nState = 1;
      }
    }
    StopDeviceNotifications(hNotify);
  }
  CloseMsgQueue(hQueue);
}

}  // namespace

DWORD WINAPI CVelkarisDlg::ThreadAirUpdate(LPVOID pParam) {
  CVelkarisDlg* pDlg = static_cast<CVelkarisDlg*>(pParam);
  const int bSilent = pDlg->m_bSilentUpdate.load();
  if (PrepareAirUpdate(pDlg)) RunAirUpdate(pDlg, bSilent);
  // Whatever happened: the call service is ready again.
  pDlg->ReleaseLink(LINKREQ_UPDATE);
  pDlg->m_hAirUpdateThread = NULL;
  pDlg->SendModemCmd(MDC_SERVICE_READY, 0);
  return 1;
}

DWORD WINAPI CVelkarisDlg::ThreadCheckDevice(LPVOID pParam) {
  CVelkarisDlg* pDlg = static_cast<CVelkarisDlg*>(pParam);
  ScanDevices(pDlg);
  if (pDlg->m_bStop) return 1;
  for (int i = 0; i < pDlg->m_DeviceTable.nCount && i < 8; i++) {
    const VELK_DEVICE_ENTRY& entry = pDlg->m_DeviceTable.entry[i];
    if (entry.nState == 1)
      WriteLog("%s %s 디바이스 연결이 되었습니다.\r\n", "<I>", entry.szName);
    else
      WriteLog("%s %s 디바이스 연결해제 되었습니다.\r\n", "<I>", entry.szName);
  }
  pDlg->m_bDeviceCheckDone = 1;

  CLogJobHost host(pDlg);
  while (!pDlg->m_bStop) {
    WaitForSingleObject(pDlg->m_hLogEvent, INFINITE);
    if (pDlg->m_bStop) break;
    if (pDlg->m_pCheckCmd) pDlg->m_pCheckCmd->RunLogJob(&host);
  }
  return 1;
}

void CVelkarisDlg::OnAirUpdate(WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case 1:
      CloseCallSmsHstDlg();
      CloseCallBusinessDlg();
      CloseCallWaitAreaDlg();
      CloseCallServiceDlg(0);
      CloseWaitZoneDlg();
      RunUpgradeDlg();
      WriteLog("%s %s[%d] 업데이트 시작\r\n", "<I>", "CVelkarisDlg::OnAirUpdate", __LINE__);
      break;
    case 2:
      if (lParam != 1 && lParam != 2) break;
      CloseUpgradeDlg();
      if (lParam != 1) break;
      if (m_bSilentUpdate) {
        // VelkChecker installs it at the next start.
        CPatchList::CopyFilesFolder2Folder(kUpdateFolder, "\\SDMMC\\AirUpdate", 0, "*.*");
      } else if (CAirUpdate::RunUpdater()) {
        g_bUpdaterStarted = 1;
        PostMessage(WM_DESTROY, 0, 0);
      } else {
        // An updater that did not start installs nothing: the terminal goes on working.
        WriteLog("%s %s[%d] Updater 실행 실패, 콜 서비스 계속\r\n", "<E>", "CVelkarisDlg::OnAirUpdate", __LINE__);
      }
      break;
    case 3: {
      const int bCardToast = m_pCardMsgDlg != NULL && m_pCardMsgDlg->GetSafeHwnd() != NULL;
      if (m_hAirUpdateThread.load() != NULL || ::FindWindowW(NULL, _T("VoiceRec")) != NULL ||
          g_CallData.GetRideState() == 1 || bCardToast)
        break;
      // Started suspended, so that the handle is in place before the thread can clear it.
      HANDLE hThread = CreateThread(NULL, 0, ThreadAirUpdate, this, CREATE_SUSPENDED, NULL);
      if (hThread == NULL) {
        WriteLog("%s %s[%d] ThreadAirUpdate 생성에 실패하였습니다.\r\n", "<E>", "CVelkarisDlg::WindowProc", __LINE__);
        break;
      }
      if (m_hAirUpdateOwned != NULL) CloseHandle(m_hAirUpdateOwned);
      m_hAirUpdateOwned = hThread;
      m_hAirUpdateThread = hThread;
      ResumeThread(hThread);
      m_bUpdatePending = 0;
      break;
    }
    case 4:
      WriteLog("%s %s\r\n", "<I>", "토르빅 안전운전도우미가 업데이트되었습니다. 다음 실행시 부터 적용됩니다.");
      ShowCallMessage("토르빅 안전운전도우미가 업데이트되었습니다. 다음 실행시 부터 적용됩니다.");
      break;
    default:
      break;
  }
}
