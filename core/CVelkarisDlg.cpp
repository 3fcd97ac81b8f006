// The main dialog: construction, start-up, shutdown, the terminal lock and its banner, the device
// table, the terminal version text. Timers and the window procedure: CVelkarisDlgTimers.cpp.
#include "CVelkarisDlg.h"

#include <cstdio>
#include <cstring>

#include "CCallData.h"
#include "CCallHst.h"
#include "CCallRZ4.h"
#include "CCheckCmd.h"
#include "CDeviceConfig.h"
#include "CLogWriter.h"
#include "CPatchList.h"
#include "CRegistryKey.h"
#include "CSmsHst.h"
#include "CUIData.h"
#include "CVoiceData.h"
#include "LinkRequest.h"
#include "PlaySoundFile.h"
#include "ScreenServices.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

extern CCallHst g_CallHst;
extern CCallHst g_DefferredPaymentHst;
extern CSmsHst g_SmsHst;

namespace {

const char* const kBannerRule = "############################################################\r\n";

// Worker threads that are still running when the dialog object goes get this long to see m_bStop.
const DWORD kThreadExitWaitMs = 3000;

int FileExists(LPCWSTR pszPath) { return GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES; }

HANDLE CreateAutoEvent(LPCWSTR pszName) { return CreateEventW(NULL, FALSE, FALSE, pszName); }

// Moves a history file from the SD card over the one in the program folder.
void MoveFromSdCard(LPCWSTR pszSdPath, const char* pszSrc, const char* pszDst) {
  if (FileExists(pszSdPath)) CPatchList::CP(pszSrc, pszDst, 1);
}

}  // namespace

CVelkarisDlg::CVelkarisDlg(CWnd* pParent)
    : CDialog(IDD_VELKARIS_DIALOG, pParent),
      m_pGpsReader(NULL),
      m_hBannerBrush(NULL),
      m_hBannerFont(NULL),
      m_bScreenLocked(0),
      m_pCheckCmd(NULL),
      m_uReportDeferredPaymentMsg(0),
      m_uZmovMsg(0),
      m_uMmsBroadcastMsg(0),
      m_uGiniNextMsg(0),
      m_uHotwindowMsg(0),
      m_dwStartTick(0),
      m_nListPage(0),
      m_nPointViewState(0),
      m_bCallScreenHeld(0),
      m_bKeyPowerOff(0),
      m_bCallDetailPending(0),
      m_bDeviceCheckDone(0),
      m_bCardUnit(0),
      m_nVoiceCityCode(0),
      m_bLinkUp(0),
      m_bLinkUpNotice(0),
      m_dwLinkRequest(0),
      m_dwCardLinkTick(0),
      m_nSmsIndex(0),
      m_bSmsToday(0),
      m_bUpdatePending(0),
      m_bSilentUpdate(0),
      m_bMeterNotice(0),
      m_bStop(0),
      m_cTrackNow(0),
      m_cOfferAnswer(0),
      m_cStateRequest(0),
      m_hCallLoginEvent(NULL),
      m_hCallResultEvent(NULL),
      m_hWaitAreaEvent(NULL),
      m_hVoiceRecognizeEvent(NULL),
      m_hTachoEvent(NULL),
      m_hLogEvent(NULL),
      m_hPickupPhoneEvent(NULL),
      m_hVerificationConnectionEvent(NULL),
      m_hSoundEvent(NULL),
      m_hDeferredPaymentEvent(NULL),
      m_hAirUpdateThread(NULL),
      m_nSoundId(0),
      m_nCheckDrawCount(0),
      m_bOverlayShown(0),
      m_hIcon(NULL),
      m_bDestroyed(0),
      m_nWorkerThreads(0) {
  ClearChildDialogs();
  memset(&m_DeviceTable, 0, sizeof(m_DeviceTable));
  static const char* const kDevices[] = {"PIO1:", "COM5:", "COM4:", "COM0:", "DSK2:"};
  for (const char* pszName : kDevices) {
    VELK_DEVICE_ENTRY& entry = m_DeviceTable.entry[m_DeviceTable.nCount++];
    strncpy(entry.szName, pszName, sizeof(entry.szName) - 1);
  }
  for (HANDLE& h : m_hWorkerThread) h = NULL;
  if (CWinApp* pApp = AfxGetApp()) m_hIcon = pApp->LoadIcon(IDR_MAINFRAME);
  m_uReportDeferredPaymentMsg = RegisterWindowMessageW(_T("REPORT_DEFERRED_PAYMENT"));
  m_uZmovMsg = RegisterWindowMessageW(_T("ZMOV_MSG"));
  m_uMmsBroadcastMsg = RegisterWindowMessageW(_T("MMS_MSG_BROADCAST"));
  m_uGiniNextMsg = RegisterWindowMessageW(_T("DIZAZOVIZUZAZ_MSG_BROADCAST"));
  m_uHotwindowMsg = RegisterWindowMessageW(_T("APP_MSG_TO_HOTWINDOW"));
}

CVelkarisDlg::~CVelkarisDlg() {
  // The threads are not joined at shutdown; they must still be gone before this object is.
  m_bStop = 1;
  if (m_nWorkerThreads > 0 && m_hSoundEvent) SetEvent(m_hSoundEvent);
  for (int i = 0; i < m_nWorkerThreads; i++) {
    if (WaitForSingleObject(m_hWorkerThread[i], kThreadExitWaitMs) != WAIT_OBJECT_0)
      WriteLog("%s %s[%d] 작업 스레드 %d 종료 대기 시간 초과\r\n", "<E>", "CVelkarisDlg::~CVelkarisDlg", __LINE__, i);
    CloseHandle(m_hWorkerThread[i]);
    m_hWorkerThread[i] = NULL;
  }
  m_nWorkerThreads = 0;
  if (m_hAirUpdateOwned) {
    if (WaitForSingleObject(m_hAirUpdateOwned, kThreadExitWaitMs) != WAIT_OBJECT_0)
      WriteLog("%s %s[%d] ThreadAirUpdate 종료 대기 시간 초과\r\n", "<E>", "CVelkarisDlg::~CVelkarisDlg", __LINE__);
    CloseHandle(m_hAirUpdateOwned);
    m_hAirUpdateOwned = NULL;
  }
  // Named events outlive a dialog that keeps them open, with the wake-ups OnDestroy gave its
  // threads still set: a dialog opened later in this process would take them for requests.
  HANDLE* aEvents[] = {&m_hVoiceRecognizeEvent, &m_hCallLoginEvent, &m_hCallResultEvent, &m_hWaitAreaEvent,
                       &m_hTachoEvent, &m_hLogEvent, &m_hPickupPhoneEvent, &m_hVerificationConnectionEvent,
                       &m_hSoundEvent, &m_hDeferredPaymentEvent};
  for (HANDLE* phEvent : aEvents) {
    if (*phEvent) CloseHandle(*phEvent);
    *phEvent = NULL;
  }
  // Only now: the device-check thread works with it until it ends.
  delete m_pCheckCmd;
  m_pCheckCmd = NULL;
  // The image loader started with the dialog finishes its pictures before the process winds down.
  if (g_pUIData) g_pUIData->WaitForLoader();
}

void CVelkarisDlg::ClearChildDialogs() {
  m_pCallSmsHstDlg = NULL;
  m_pCallBusinessDlg = NULL;
  m_pCallWaitAreaDlg = NULL;
  m_pCallServiceDlg = NULL;
  m_pInputUserIdDlg = NULL;
  m_pVoiceRecognizeDlg = NULL;
  m_pUpgradeDlg = NULL;
  m_pIconTakeOnOffDlg = NULL;
  m_pVoiceBtnDlg = NULL;
  m_pCallMsgDlg = NULL;
  m_pSmsMsgDlg = NULL;
  m_pCardMsgDlg = NULL;
  m_pKeyOffMsgDlg = NULL;
  m_pWaitZoneDlg = NULL;
  m_pCallInfoViewDlg = NULL;
  m_pWaitCallDlg = NULL;
  m_pVoiceCallDlg = NULL;
  m_pManualTakeOnCallDlg = NULL;
  m_pCallMenuDlg = NULL;
  m_pDeviceConfigDlg = NULL;
  m_pHelpDlg = NULL;
  m_pAroundCallDlg = NULL;
  m_pTachoBtnDlg = NULL;
  m_pDeferredPaymentDlg = NULL;
  m_pInputDeferredPaymentDlg = NULL;
}

int CVelkarisDlg::StartWorkerThread(LPTHREAD_START_ROUTINE pfnThread, const char* pszName, int bEssential) {
  HANDLE hThread = m_nWorkerThreads < MAX_WORKER_THREADS ? CreateThread(NULL, 0, pfnThread, this, 0, NULL) : NULL;
  if (!hThread) {
    if (bEssential) {
      WriteLog("%s %s[%d] %s 생성에 실패하였습니다. 콜 응용프로그램을 종료합니다.\r\n", "<E>", "CVelkarisDlg::OnInitDialog",
               __LINE__, pszName);
      PostMessage(WM_DESTROY, 0, 0);
    } else {
      WriteLog("%s %s[%d] %s 생성에 실패하였습니다.\r\n", "<E>", "CVelkarisDlg::OnInitDialog", __LINE__, pszName);
    }
    return 0;
  }
  m_hWorkerThread[m_nWorkerThreads++] = hThread;
  return 1;
}

BOOL CVelkarisDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  // The image loader thread starts with it; it lives until the process ends.
  g_pUIData = new CUIData();
  m_pCheckCmd = new CCheckCmd();

  if (!FileExists(_T("\\ResidentFlash\\Log"))) CreateDirectoryW(_T("\\ResidentFlash\\Log"), NULL);

  WriteLog("%s", kBannerRule);
  WriteLog("%s ###################### Velkaris Start ######################\r\n", "<I>");
  WriteLog("%s", kBannerRule);

  ClearChildDialogs();
  InstallScreenServices();
  m_hAirUpdateThread = NULL;
  m_strDeferredPaymentReport.Empty();
  SetWindowText(_T("Velkaris"));

  m_bScreenLocked = 0;
  m_bCardUnit = 0;
  m_bSilentUpdate = 0;
  m_bStop = 0;
  m_bLinkUpNotice = 0;
  m_bLinkUp = 0;
  m_nVoiceCityCode = 0;
  m_cTrackNow = 0;
  m_cStateRequest = 0;
  m_nSmsIndex = 0;
  m_dwLinkRequest = 0;
  m_dwCardLinkTick = 0;
  m_bUpdatePending = 0;
  m_bMeterNotice = 0;
  m_strNetworkInfo.Empty();
  m_strPhoneDisplay.Empty();
  m_strStatusText.Empty();
  m_strLockText.Empty();
  m_nListPage = 0;
  m_nPointViewState = 0;
  m_bCallScreenHeld = 0;
  m_bKeyPowerOff = 0;
  m_bSmsToday = 0;
  m_bCallDetailPending = 1;
  m_dwStartTick = GetTickCount();
  m_nSoundId = 0;

  m_hVoiceRecognizeEvent = CreateAutoEvent(_T("VoiceRecognizeEvent"));
  m_hCallLoginEvent = CreateAutoEvent(_T("CallLoginEvent"));
  m_hCallResultEvent = CreateAutoEvent(_T("CallResultEvent"));
  m_hWaitAreaEvent = CreateAutoEvent(_T("WaitAreaEvent"));
  m_hTachoEvent = CreateAutoEvent(_T("TachoEvent"));
  m_hLogEvent = CreateAutoEvent(_T("LogEvent"));
  m_hPickupPhoneEvent = CreateAutoEvent(_T("PickupPhoneEvent"));
  m_hVerificationConnectionEvent = CreateAutoEvent(_T("VerificationConnectionEvent"));
  m_hSoundEvent = CreateAutoEvent(_T("VelkarisSoundEvent"));
  m_hDeferredPaymentEvent = CreateAutoEvent(_T("DeferredPaymentEvent"));

  MoveFromSdCard(_T("\\SDMMC\\SmsHst.dat"), "\\SDMMC\\SmsHst.dat", "\\ResidentFlash\\Velkaris\\SmsHst.dat");
  MoveFromSdCard(_T("\\SDMMC\\CallHst.dat"), "\\SDMMC\\CallHst.dat", "\\ResidentFlash\\Velkaris\\CallHst.dat");
  MoveFromSdCard(_T("\\SDMMC\\VoiceResult.dat"), "\\SDMMC\\VoiceResult.dat", "\\ResidentFlash\\Velkaris\\VoiceResult.dat");

  g_SmsHst.Load(_T("\\ResidentFlash\\Velkaris"), _T("SmsHst.dat"));
  g_CallHst.Load(_T("\\ResidentFlash\\Velkaris"), _T("CallHst.dat"));
  g_DefferredPaymentHst.Load(_T("\\ResidentFlash\\Velkaris"), _T("DefferredPaymentHst.dat"));
  g_VoiceData.LoadVoiceResult(_T("\\ResidentFlash\\Velkaris"), _T("VoiceResult.dat"));
  g_CallData.SetPoiSink(&g_VoiceData);
  g_CallData.LoadLastSmsDate("\\ResidentFlash\\Velkaris", "LastSmsDate.dat");

  g_CallData.LoadVersions();
  g_CallData.SetModelName("RZ4 (RP9)", 9);
  g_CallData.LoadCallConfig();

  m_hBannerBrush = CreateSolidBrush(RGB(255, 0, 0));
  m_hBannerFont = CreateFontW(32, 0, 0, 0, 700, 0, 0, 0, 1, 0, 0, 4, 0, _T("나눔고딕"));
  CDC* pDC = GetDC();
  m_memDC.CreateCompatibleDC(pDC);
  m_memBitmap.CreateCompatibleBitmap(pDC, 800, 480);
  m_memDC.SelectObject(&m_memBitmap);
  ReleaseDC(pDC);

  m_pGpsReader = new CCallRZ4(m_hWnd);

  ReadVRDVersion();

  StartWorkerThread(ThreadCheckDevice, "ThreadCheckDevice", 0);
  StartWorkerThread(ThreadVoiceRecognize, "ThreadVoiceRecognize", 0);
  StartWorkerThread(ThreadCallLogin, "ThreadCallLogin", 1);
  StartWorkerThread(ThreadCallSendGps, "ThreadCallSendGps", 1);
  StartWorkerThread(ThreadCallResult, "ThreadCallResult", 1);
  StartWorkerThread(ThreadWaitArea, "ThreadWaitArea", 1);
  StartWorkerThread(ThreadUdpListen, "ThreadUdpListen", 0);
  StartWorkerThread(ThreadCallInfoUdpListen, "ThreadCallInfoUdpListen", 0);
  StartWorkerThread(ThreadTacho, "ThreadTacho", 0);
  StartWorkerThread(ThreadVerificationConnection, "ThreadVerificationConnection", 0);
  StartWorkerThread(ThreadSoundPlay, "ThreadSoundPlay", 0);
  StartWorkerThread(ThreadDeferredPayment, "ThreadDeferredPayment", 0);

  SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_SHOWWINDOW);

  SendModemCmd(MDC_SERVICE_OFF, 0);
  SendModemCmd(MDC_GET_PHONE, 0);
  SendModemCmd(MDC_GET_VERSION, 0);
  SendModemCmd(MDC_START, 0);

  SendLauncherGpsState();
  SendLauncherIconState();

  PlaySoundFile(25, 0);

  // not yet: UpdateIconState (the status icon)

  RequestLink(LINKREQ_BOOT);

  SetTimer(TIMER_ALIVE, 120000, NULL);

  UpdateScreenLock();

  CDeviceConfig::GetInstance()->LoadDeviceConfig();
  g_CallData.CheckEquipTime();
  // not yet: CDeviceConfig::CheckFirstSetup, then RunDeviceConfigDlg (the setup wizard); the
  // marker is only read once the wizard can open

  WriteLog("%s 콜정보 TimeOut[%d 초]\r\n", "<I>", 60);
  WriteLog("%s 차량조회주기[%d 초]\r\n", "<I>", 300);
  WriteLog("%s 연결확인주기[%d 초]\r\n", "<I>", 80);
  return TRUE;
}

void CVelkarisDlg::OnDestroy() {
  // A WM_DESTROY posted by another program or by an essential thread's failure runs this while
  // the window lives on; the modal loop then ends and the window's real destruction comes here
  // again.
  if (m_bDestroyed) {
    CDialog::OnDestroy();
    return;
  }
  m_bDestroyed = 1;

  m_bStop = 1;
  HANDLE hEvents[] = {m_hVoiceRecognizeEvent, m_hCallLoginEvent,   m_hCallResultEvent,
                      m_hWaitAreaEvent,       m_hTachoEvent,       m_hLogEvent,
                      m_hPickupPhoneEvent,    m_hVerificationConnectionEvent, m_hSoundEvent,
                      m_hDeferredPaymentEvent};
  for (HANDLE hEvent : hEvents)
    if (hEvent) SetEvent(hEvent);
  // The UDP relays wait for a datagram: closing their sockets ends the wait.
  g_CallData.GetSmsListener().CloseUdpSocket();
  g_CallData.GetCallInfoListener().CloseUdpSocket();
  Sleep(100);

  PlaySoundFile(26, 1);

  if (m_hBannerFont) {
    DeleteObject(m_hBannerFont);
    m_hBannerFont = NULL;
  }
  if (m_hBannerBrush) {
    DeleteObject(m_hBannerBrush);
    m_hBannerBrush = NULL;
  }
  if (m_memDC.GetSafeHdc()) m_memDC.DeleteDC();
  if (m_memBitmap.GetSafeHandle()) m_memBitmap.DeleteObject();

  if (m_pGpsReader) {
    m_pGpsReader->Release();
    delete m_pGpsReader;
    m_pGpsReader = NULL;
  }

  WriteLog("%s", kBannerRule);
  WriteLog("%s ####################### Velkaris End #######################\r\n", "<I>");
  WriteLog("%s", kBannerRule);
  CLogWriter::Instance()->FlushOnShutdown();

  CDialog::OnDestroy();
  EndDialog(IDCANCEL);
}

void CVelkarisDlg::UpdateScreenLock() {
  int bStopped = g_CallData.IsServiceStopped() == 1;
  if (!m_bScreenLocked && bStopped) {
    m_bScreenLocked = 1;
    SetWindowPos(&wndTopMost, 0, 0, 800, 480, SWP_SHOWWINDOW);
    KillTimer(TIMER_SCREEN_LOCK);
    SetTimer(TIMER_SCREEN_LOCK, 30000, NULL);
    WriteLog("%s 단말 화면잠금 시작\r\n", "<I>");
  } else if (m_bScreenLocked && !bStopped) {
    m_bScreenLocked = 0;
    SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_SHOWWINDOW);
    KillTimer(TIMER_SCREEN_LOCK);
    WriteLog("%s 단말 화면잠금 끝\r\n", "<I>");
  }

  // The other programs of the terminal read the lock from this marker.
  int bMarker = FileExists(_T("\\ResidentFlash\\Velkaris\\VelkLock"));
  if (bStopped && !bMarker) {
    HANDLE hFile = CreateFileW(_T("\\ResidentFlash\\Velkaris\\VelkLock"), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile != INVALID_HANDLE_VALUE) CloseHandle(hFile);
    WriteLog("%s 단말잠금 파일생성[%s]\r\n", "<I>", "VelkLock");
  } else if (!bStopped && bMarker) {
    CPatchList::RM("\\ResidentFlash\\Velkaris\\VelkLock");
    WriteLog("%s 단말잠금 파일삭제[%s]\r\n", "<I>", "VelkLock");
  }
}

void CVelkarisDlg::OnPaint() {
  CPaintDC dc(this);
  if (g_CallData.IsServiceStopped() != 1 || !m_memDC.GetSafeHdc()) return;
  m_memDC.SelectObject(CFont::FromHandle(m_hBannerFont));
  m_memDC.SetBkMode(TRANSPARENT);
  m_memDC.SetTextColor(RGB(255, 255, 255));
  CRect rcBanner(10, 150, 790, 250);
  m_memDC.FillRect(&rcBanner, CBrush::FromHandle(m_hBannerBrush));
  if (g_CallData.GetServiceLockCode() == 9) {
    CRect rcTop(10, 150, 790, 200);
    CRect rcBottom(10, 200, 790, 250);
    m_memDC.DrawText(_T("콜과 토르빅 서비스가 정지되었습니다. 콜 센터로 문의바랍니다."), -1, &rcTop, DT_CENTER | DT_VCENTER);
    m_memDC.DrawText(_T("(카드결제가능)"), -1, &rcBottom, DT_CENTER | DT_VCENTER);
  } else {
    m_memDC.DrawText(_T("콜과 카드결제 서비스가 정지되었습니다. 콜 센터로 문의바랍니다."), -1, &rcBanner,
                     DT_CENTER | DT_VCENTER);
  }
  dc.BitBlt(10, 150, 780, 100, &m_memDC, 10, 150, SRCCOPY);
}

BOOL CVelkarisDlg::OnDeviceChange(UINT nEventType, DWORD_PTR dwData) {
  const BYTE* pRecord = reinterpret_cast<const BYTE*>(dwData);
  if (!pRecord || (nEventType != DBT_DEVICEARRIVAL && nEventType != DBT_DEVICEREMOVECOMPLETE)) return TRUE;
  DWORD dwSize = 0, dwType = 0;
  memcpy(&dwSize, pRecord, sizeof(dwSize));
  // A record shorter than its header carries no device type to read.
  if (dwSize < sizeof(DEV_BROADCAST_HDR)) return TRUE;
  memcpy(&dwType, pRecord + 4, sizeof(dwType));
  DWORD dwNameOffset;
  if (dwType == DBT_DEVTYP_PORT)
    dwNameOffset = DEV_BROADCAST_PORT_NAME_OFFSET;
  else if (dwType == DBT_DEVTYP_VOLUME)
    dwNameOffset = DEV_BROADCAST_VOLUME_NAME_OFFSET;
  else
    return TRUE;

  // The name ends at its NUL or at the end of the record, whichever comes first.
  WCHAR szWide[32] = {};
  int nChars = 0;
  if (dwSize > dwNameOffset) {
    DWORD dwMax = (dwSize - dwNameOffset) / 2;
    while (nChars < static_cast<int>(dwMax) && nChars < 31) {
      BYTE lo = pRecord[dwNameOffset + nChars * 2], hi = pRecord[dwNameOffset + nChars * 2 + 1];
      WCHAR ch = static_cast<WCHAR>(lo | (hi << 8));
      if (!ch) break;
      szWide[nChars++] = ch;
    }
  }
  char szName[64] = {};
  if (nChars > 0) WideCharToMultiByte(CP_ACP, 0, szWide, nChars, szName, sizeof(szName) - 1, NULL, NULL);

  int bArrival = nEventType == DBT_DEVICEARRIVAL;
  for (int i = 0; i < m_DeviceTable.nCount && i < 8; i++) {
    VELK_DEVICE_ENTRY& entry = m_DeviceTable.entry[i];
    if (strncmp(entry.szName, szName, sizeof(entry.szName)) != 0 || strlen(szName) >= sizeof(entry.szName)) continue;
    entry.nState = bArrival ? 1 : 2;
    if (strcmp(szName, "DSK2:") == 0) {
      HWND hLauncher = FindWindowW(NULL, SIBLING_LAUNCHER);
      if (hLauncher) ::PostMessageW(hLauncher, UM_LAUNCHER_SD_DEVICE, nEventType, 100);
    }
    break;
  }
  if (bArrival)
    WriteLog("%s %s[%d] %s 디바이스 연결이 되었습니다.\r\n", "<I>", "CVelkarisDlg::OnDeviceChange", __LINE__, szName);
  else
    WriteLog("%s %s[%d] %s 디바이스 연결해제 되었습니다.\r\n", "<I>", "CVelkarisDlg::OnDeviceChange", __LINE__, szName);
  return TRUE;
}

void CVelkarisDlg::ReadVRDVersion() {
  char szPath[MAX_PATH];
  snprintf(szPath, sizeof(szPath), "%s%s\\%s", "\\ResidentFlash", "\\Programs", "version.ini");
  char szSw[8] = {};
  FILE* fp = platform::DeviceFopen(szPath, "rb");
  if (!fp) {
    WriteLog("%s %s[%d] S/W 버전이 없습니다.\r\n", "<E>", "CVelkarisDlg::ReadVRDVersion", __LINE__);
  } else {
    char szLine[1025] = {};
    if (fgets(szLine, 1024, fp)) {
      size_t n = strlen(szLine);
      // Only the line end goes: a last line without one keeps all its characters.
      if (n > 0 && szLine[n - 1] == '\n') n--;
      if (n > 0 && szLine[n - 1] == '\r') n--;
      size_t nKeep = n < 5 ? n : 5;
      memcpy(szSw, szLine + n - nKeep, nKeep);
    }
    fclose(fp);
  }

  CRegistryKey key(NULL);
  if (!key.Open(HKEY_LOCAL_MACHINE, _T("SOFTWARE\\BRUDEXO"))) return;
  CString strOs;
  key.QueryString(_T("OS Version"), strOs);
  CString strVersion;
  strVersion.Format(_T("%s%s"), strOs.Right(5), CString(szSw));
  char szVersion[64] = {};
  int nLength = WideCharToMultiByte(CP_ACP, 0, strVersion, strVersion.GetLength(), szVersion, sizeof(szVersion) - 1,
                                    NULL, NULL);
  if (nLength > 0) g_CallData.SetTerminalVersion(szVersion, nLength);
}
