// The program's main window "Velkaris": a topmost window of zero size that owns everything that
// runs (the named events, the worker threads, the data-link requester mask, the child dialogs, the
// GPS reader) and speaks with the sibling programs. It shows nothing of its own except the
// full-screen banner while the terminal is locked because the dispatch service is stopped.
// Runs modally from CVelkarisApp::InitInstance; all of its handlers run on the user-interface
// thread. Flags that worker threads poll are atomics: one side writes, the other polls.
#pragma once

#include <atomic>

#include "CAroundCallDlg.h"
#include "CCallBusinessDlg.h"
#include "CCallInfoViewDlg.h"
#include "CCallMenuDlg.h"
#include "CCallServiceDlg.h"
#include "CCallSmsHstDlg.h"
#include "CCallWaitAreaDlg.h"
#include "CDeferredPaymentDlg.h"
#include "CDeviceConfigDlg.h"
#include "CHelpDlg.h"
#include "CIconTakeOnOffDlg.h"
#include "CInputDeferredPaymentDlg.h"
#include "CInputUserIdDlg.h"
#include "CManualTakeOnCallDlg.h"
#include "CMsgDlg.h"
#include "CTachoBtnDlg.h"
#include "CUpgradeDlg.h"
#include "CVoiceBtnDlg.h"
#include "CVoiceCallDlg.h"
#include "CVoiceRecognizeDlg.h"
#include "CWaitCallDlg.h"
#include "CWaitZoneDlg.h"
#include "platform/platform.h"

class CCallRZ4;
class CCheckCmd;

// Main-window message (registered names and fixed numbers) and timer ids.
#define IDD_VELKARIS_DIALOG 102
#define IDR_MAINFRAME 128

#define TIMER_SHOW_NEW_SMS 701
#define TIMER_VIEW_EVENT 702
#define TIMER_ALIVE 705
#define TIMER_SCREEN_LOCK 706
#define TIMER_CHECK_DRAW 710
#define TIMER_METER_NOTICE 714
#define TIMER_MODEM_CALL_STATE 715

// Reasons to hide the floating windows (dwHideFlag), user-interface thread only.
#define HIDE_VIEW_215 0x01u
#define HIDE_NAVI_SCREEN 0x02u
#define HIDE_NAVI_107 0x04u
#define HIDE_DMB 0x08u
#define HIDE_KEY_OFF 0x10u
#define HIDE_REAR_CAMERA 0x20u
#define HIDE_NAVI_1043 0x80u
#define HIDE_NO_NAVI 0x100u
// The reasons that outlast a navigation hand-off.
#define HIDE_KEPT_BY_NAVI (HIDE_REAR_CAMERA | HIDE_KEY_OFF | HIDE_DMB)

extern DWORD dwHideFlag;
// The last state the media program reported through "ZMOV_MSG".
extern int g_nZmovState;
// How often the current service-lock text has been shown.
extern int g_nLockTextShown;

// One entry of the device table (the devices whose attach and removal the program follows).
struct VELK_DEVICE_ENTRY {
  char szName[10];  // 8-bit, NUL-padded
  int nState;       // 0 not reported, 1 attached, 2 removed
};

struct VELK_DEVICE_TABLE {
  int nCount;
  VELK_DEVICE_ENTRY entry[8];
};

class CVelkarisDlg : public CDialog {
 public:
  explicit CVelkarisDlg(CWnd* pParent = NULL);
  ~CVelkarisDlg() override;

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void UpdateScreenLock();
  void StartCheckDraw();
  void CheckDraw();
  void ReadVRDVersion();
  // Arms timer 714 (UMC_TACHO with lParam 4): the pending meter notice goes out 30 s later.
  void StartMeterNoticeTimer();

  // ---- data model ----
  CCallRZ4* m_pGpsReader;
  HBRUSH m_hBannerBrush;
  HFONT m_hBannerFont;
  CDC m_memDC;
  CBitmap m_memBitmap;
  int m_bScreenLocked;
  CCheckCmd* m_pCheckCmd;
  UINT m_uReportDeferredPaymentMsg;
  UINT m_uZmovMsg;
  UINT m_uMmsBroadcastMsg;
  UINT m_uGiniNextMsg;
  UINT m_uHotwindowMsg;
  DWORD m_dwStartTick;
  int m_nListPage;
  int m_nPointViewState;
  std::atomic<int> m_bCallScreenHeld;
  int m_bKeyPowerOff;
  std::atomic<int> m_bCallDetailPending;
  CString m_strLockText;
  VELK_DEVICE_TABLE m_DeviceTable;
  std::atomic<int> m_bDeviceCheckDone;
  int m_bCardUnit;
  std::atomic<int> m_nVoiceCityCode;
  CString m_strStatusText;
  CString m_strNetworkInfo;
  CString m_strPhoneDisplay;
  std::atomic<int> m_bLinkUp;
  std::atomic<int> m_bLinkUpNotice;
  std::atomic<DWORD> m_dwLinkRequest;
  std::atomic<DWORD> m_dwCardLinkTick;
  int m_nSmsIndex;
  std::atomic<int> m_bSmsToday;
  std::atomic<int> m_bUpdatePending;
  std::atomic<int> m_bSilentUpdate;
  std::atomic<int> m_bMeterNotice;
  std::atomic<int> m_bStop;
  std::atomic<BYTE> m_cTrackNow;
  std::atomic<BYTE> m_cOfferAnswer;
  std::atomic<BYTE> m_cStateRequest;
  HANDLE m_hCallLoginEvent;
  HANDLE m_hCallResultEvent;
  HANDLE m_hWaitAreaEvent;
  HANDLE m_hVoiceRecognizeEvent;
  HANDLE m_hTachoEvent;
  HANDLE m_hLogEvent;
  HANDLE m_hPickupPhoneEvent;
  HANDLE m_hVerificationConnectionEvent;
  HANDLE m_hSoundEvent;
  HANDLE m_hDeferredPaymentEvent;
  std::atomic<HANDLE> m_hAirUpdateThread;  // while the air-update thread runs
  std::atomic<int> m_nSoundId;
  int m_nCheckDrawCount;
  int m_bOverlayShown;
  CString m_strDeferredPaymentReport;
  // Child dialogs: each object lives as long as its window, and is deleted when its member is
  // reused or cleared after the window has gone (a dialog never deletes itself).
  CCallSmsHstDlg* m_pCallSmsHstDlg;
  CCallBusinessDlg* m_pCallBusinessDlg;
  CCallWaitAreaDlg* m_pCallWaitAreaDlg;
  CCallServiceDlg* m_pCallServiceDlg;
  CInputUserIdDlg* m_pInputUserIdDlg;
  CVoiceRecognizeDlg* m_pVoiceRecognizeDlg;
  CUpgradeDlg* m_pUpgradeDlg;
  CIconTakeOnOffDlg* m_pIconTakeOnOffDlg;
  CVoiceBtnDlg* m_pVoiceBtnDlg;
  CMsgDlg* m_pCallMsgDlg;
  CMsgDlg* m_pSmsMsgDlg;
  CMsgDlg* m_pCardMsgDlg;
  CMsgDlg* m_pKeyOffMsgDlg;
  CWaitZoneDlg* m_pWaitZoneDlg;
  CCallInfoViewDlg* m_pCallInfoViewDlg;
  CWaitCallDlg* m_pWaitCallDlg;
  CVoiceCallDlg* m_pVoiceCallDlg;
  CManualTakeOnCallDlg* m_pManualTakeOnCallDlg;
  CCallMenuDlg* m_pCallMenuDlg;
  CDeviceConfigDlg* m_pDeviceConfigDlg;
  CHelpDlg* m_pHelpDlg;
  CAroundCallDlg* m_pAroundCallDlg;
  CTachoBtnDlg* m_pTachoBtnDlg;
  CDeferredPaymentDlg* m_pDeferredPaymentDlg;
  CInputDeferredPaymentDlg* m_pInputDeferredPaymentDlg;
  HICON m_hIcon;
  // ---- end data model ----

  // ---- data link (CVelkarisDlgLink.cpp) ----
  void OnLinkUp();
  void OnLinkDown(WPARAM wParam);
  void OnCardLine();
  // Sets the requester bit (LinkRequest.h) and asks VelkModem for the link; 0 without VelkModem
  // (after 1 s). Any thread.
  int RequestLink(DWORD dwBit);
  // Clears the bit; gives the link back when nobody needs it. Any thread.
  void ReleaseLink(DWORD dwBit);
  // The track-report thread's wait: 1 when a link-up notice came after the wait began.
  int WaitLink(DWORD dwBit, int bSlow);
  // The link wait of every thread: at most nPolls polls of 100 ms, re-requesting the link on poll
  // 0 and every nEvery-th poll; ends early on m_bStop. 1 when the link came up meanwhile.
  int WaitLinkPolls(DWORD dwBit, int nPolls, int nEvery);
  // Whether a link-up notice came after m_dwLinkUpCount read dwWaitStart.
  int IsLinkUpSince(DWORD dwWaitStart) const;
  // The dispatch state keeps the link up for call or take-on offers.
  int IsLinkKeptForOffers();
  // Link-up notices so far: each wait compares against the count at its start.
  std::atomic<DWORD> m_dwLinkUpCount{0};
  // ---- end data link ----

  // ---- messages to sibling programs (CVelkarisDlgSend.cpp) ----
  // 1 when the target window was found and the message went out, else 0, unless said.
  int SendModemCmd(int nCode, LPARAM lValue);  // UM_MODEM_CMD, notify
  int SendMeterCmd(int nCode, LPARAM lValue);  // UM_METER_CMD, notify
  int SendModemCardRequest();
  int SendModemAnswer();
  int SendModemHangUp();
  int SendModemCallState(int bActive);
  int SendModemRelay18(int nValue);
  int SendModemDriverId();
  int SendModemVolume(int nValue);
  int SendModemCardReady();
  void SendVolumeToVoiceCall();
  int ReqVoiceCallDial();
  int SendMeterStateRequest();
  int SendMeterNotice();  // 1 also when no notice was due
  int SendMeterTachoSaved();
  int SendMeterButtonInfo();
  int SendMeterLight(int nLight);  // 0 when not logged in
  int SendMeterLightDispatched();
  int SendMeterLightRest();
  int SendMeterLightVacant();
  int SendMeterWaitArea(int bRefreshLight);
  int SendPrintData(const void* pData, int nLength);
  void SendLauncherIconState();
  void SendLauncherGpsState();
  void SendBtnData(int nKind, int bFlag, const char* pszText);
  void ResCardPPP(int nCode);
  int ReqGps();  // 1 whenever AccountManager runs
  int KillAccountManager();
  int SendToVoiceRec(UINT uMsg, WPARAM wParam, LPARAM lParam);
  int CloseDmbPlayer();
  // Positions in 1/36000 degree on the Bessel datum.
  int RoadGuide(int nLon, int nLat);
  int PointView(int nLon, int nLat);
  int SendNaviPosition(int bRoute, int nLon, int nLat);
  // velkaris.cfg and the base navigation's ID file; 0 when either could not be written.
  int SavePhoneFiles();
  // ---- end messages to sibling programs ----

  // ---- service threads (CVelkarisDlgServices.cpp) ----
  // Each takes the dialog and returns 1 once m_bStop is set: the waiting-area registration, the
  // deferred-payment report, the tachograph upload (only 180 s after the login), the link check,
  // and the relays of the UDP pushes of ports 10002 and 10003 to the main window.
  static DWORD WINAPI ThreadWaitArea(LPVOID pParam);
  static DWORD WINAPI ThreadDeferredPayment(LPVOID pParam);
  static DWORD WINAPI ThreadTacho(LPVOID pParam);
  static DWORD WINAPI ThreadVerificationConnection(LPVOID pParam);
  static DWORD WINAPI ThreadUdpListen(LPVOID pParam);
  static DWORD WINAPI ThreadCallInfoUdpListen(LPVOID pParam);
  // ---- end service threads ----

  // ---- air update and device check (CVelkarisDlgUpdate.cpp) ----
  // One update pass (started by UM_AIR_UPDATE 3, at most one at a time): four tries for the
  // link and the clock, the program and map-data updates, and a finish that always runs.
  static DWORD WINAPI ThreadAirUpdate(LPVOID pParam);
  // The start-up device scan, then a log-upload pass on each "LogEvent".
  static DWORD WINAPI ThreadCheckDevice(LPVOID pParam);
  // UM_AIR_UPDATE: 1 the update starts, 2 it ended (lParam 1 the updater is ready), 3 start an
  // update pass when nothing stands against it, 4 the map data was updated.
  void OnAirUpdate(WPARAM wParam, LPARAM lParam);
  // ---- end air update and device check ----

  // ---- voice destination search (CVelkarisDlgVoice.cpp) ----
  // The voice-search thread; its argument is the dialog. One search per "VoiceRecognizeEvent",
  // for the province in m_nVoiceCityCode. Returns 1 once m_bStop is set.
  static DWORD WINAPI ThreadVoiceRecognize(LPVOID pParam);
  // One search: record, play back, code, send, report to the "VoiceRec" screen. Holds
  // LINKREQ_VOICE from its early request on; the caller releases it.
  void RunVoiceSearch();
  // ---- end voice destination search ----

  // ---- dispatch road (CVelkarisDlgTrack.cpp, CVelkarisDlgLogin.cpp, CVelkarisDlgDuty.cpp) ----
  // The track-report thread: reports, offers and their answers. Returns 1 once m_bStop is set.
  static DWORD WINAPI ThreadCallSendGps(LPVOID pParam);
  // The login thread: the boot phase once, then a driver login per "CallLoginEvent".
  static DWORD WINAPI ThreadCallLogin(LPVOID pParam);
  // The call-result thread: one boarding report per "CallResultEvent".
  static DWORD WINAPI ThreadCallResult(LPVOID pParam);
  void EndTourReserveCall();
  // A call-history line on the user-interface thread, from any thread (SendMessage).
  void AddCallHistory(const CString& strResult, const CString& strStart, const CString& strArrival,
                      const CString& strTime, const CString& strExtra);
  // The call-history line a worker thread hands over; 1 when the message was it.
  int OnDutyMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // ---- end dispatch road ----

  // ---- child dialogs (CVelkarisDlgChildren.cpp) ----
  // Each open routine creates its dialog modeless or, when it is open, hands it the new data and
  // asks it to refresh; each close routine sends UM_CLOSE to an open dialog. A member counts as
  // open while its window lives.
  static int IsOpen(const CWnd* pWnd);
  void RunCallSmsHstDlg(int nMode);
  void CloseCallSmsHstDlg();
  void RunCallBusinessDlg(int nTab);
  void CloseCallBusinessDlg();
  void RunCallWaitAreaDlg(int nPage);
  void CloseCallWaitAreaDlg();
  void RunCallServiceDlg(int nRequest);
  void CloseCallServiceDlg(WPARAM wParam);
  void RunInputUserIdDlg();
  void CloseInputUserIdDlg();
  void RunVoiceRecognizeDlg(int nMode, int nPage);
  void CloseVoiceRecognizeDlg();
  void RunUpgradeDlg();
  void CloseUpgradeDlg();
  void RunIconTakeOnOffDlg(int nIconState);
  void RunVoiceBtnDlg();
  void RunCallMsgDlg(const CString& strText, const CString& strTime);
  void RunSmsMsgDlg(int nIndex, const CString& strText, const CString& strTime);
  void RunCardMsgDlg(const CString& strText, int bReplace, const CString& strTime);
  void CloseCardMsgDlg();
  void RunKeyOffMsgDlg(const CString& strText, int nType, const CString& strTime);
  void RunWaitZoneDlg(const CString& strZone, int bRegistered, int nNumber);
  void CloseWaitZoneDlg();
  void RunCallInfoViewDlg();
  void CloseCallInfoViewDlg();
  void RunWaitCallDlg(int nState);
  void CloseWaitCallDlg();
  void RunVoiceCallDlg(int nState);
  void RunManualTakeOnCallDlg();
  void CloseManualTakeOnCallDlg();
  void ToggleCallMenuDlg();
  void RunDeviceConfigDlg();
  void RunHelpDlg();
  void RunAroundCallDlg(const CString& strText, int nSeconds);
  void RunTachoBtnDlg();
  void CloseTachoBtnDlg();
  void RefreshTachoBtnDlg();
  void ShowTachoBtnDlg(int nShowCommand);
  void RunDeferredPaymentDlg();
  void CloseDeferredPaymentDlg();
  void RunInputDeferredPaymentDlg(int nAmount);
  void CloseInputDeferredPaymentDlg();
  // The result in m_strPhoneDisplay.
  void FormatPhoneNumber(const char* pszNumber);
  // The result in m_strStatusText.
  void MakeStatusText();
  void UpdateIconState();
  void ApplyServiceLock();
  void CheckDeferredPayment(int nAmount);
  void RaiseCallScreens();
  // Deletes every child dialog object (their windows go with them); the dialog's destructor.
  void DeleteChildDialogs();
  // ---- end child dialogs ----

  // ---- overlay view manager (CVelkarisDlgOverlay.cpp) ----
  // The floating windows are hidden while any reason of dwHideFlag holds (another program owns
  // the screen), and shown again when none does.
  void OnViewEvent(UINT uEvent, int nArgument);
  void ShowOverlays(int bShow);
  // The screen in use before the last hand-off to the navigation application, by m_nPointViewState.
  void ReopenAfterNavigation();
  // ---- end overlay view manager ----

  // ---- data from sibling programs and remote commands (CVelkarisDlgCopyData.cpp, CVelkarisDlgSms.cpp) ----
  void WritePayInfoBcd(const BYTE* pData, UINT nLength, UINT uCode);
  void WritePayInfoAscii(const char* pData, UINT nLength, UINT uCode);
  void CheckBuildOption(const char* pszText, const char* pszName);
  static int IsVolumeMuted();
  void AddNotice(const CString& strText, int bShow);
  // The text may be changed in place (the tour frame).
  void DispatchSmsText(char* pText, UINT nLength, int bNotice, int bOrdersAllowed);

 private:
  void OnCardRequest(BYTE bRequest);
  void OnAroundCall(const char* pszText, int nLength);
  // The hexadecimal PDU text, NUL-terminated.
  void OnSmsPdu(const char* pszHex);
  void OnVoiceDestRequest();

 public:
  // ---- end data from sibling programs and remote commands ----

  // ---- sound playback (ThreadSoundPlay.cpp) ----
  // The sound thread; its argument is the dialog. Returns 1 once m_bStop is set.
  static DWORD WINAPI ThreadSoundPlay(LPVOID pParam);
  // Plays sequence nId (UMC_PLAY_SOUND's value); 0 for a number that names none.
  int PlaySoundSequence(int nId);
  // ---- end sound playback ----

 protected:
  void OnDestroy() override;
  void OnPaint() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData) override;
  BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct) override;

 private:
  enum { MAX_WORKER_THREADS = 12 };

  void ClearChildDialogs();
  // CreateThread with the dialog as argument; a failure is logged, and for an essential thread
  // the program ends itself.
  int StartWorkerThread(LPTHREAD_START_ROUTINE pfnThread, const char* pszName, int bEssential);

  // ---- private dispatch road ----
  struct STrackState;
  void RunCallSendGps();
  void TrackTick(STrackState& st);
  void TrackReport(STrackState& st, int bTrack);
  void TrackSendGps(STrackState& st);
  void TrackCarState(STrackState& st);
  void TrackCallOffer(int bTakeOn);
  void TrackIpWatch(STrackState& st);
  void RunCallLogin();
  // 0 when the program ends for the update it started.
  int CallLoginBoot();
  void CallLoginDriver();
  void RunCallResult();
  void CallResultOnce();
  void OnMeterOccupied();
  void OnMeterVacant();
  void OnLoginResult(LPARAM lResult);
  void OnDriverLogin(WPARAM wNumber);
  void OnDispatchResult(LPARAM lResult);
  void OnRefreshAll();
  void OnWaitArea(WPARAM wKind);
  void OnMeterData(const BYTE* pData, int nLength);
  // The refusal in the call message box, then the driver-ID keypad takes input again.
  void RefuseDriverId(const char* pszText);
  // ---- end private dispatch road ----

  // ---- private message dispatch (CVelkarisDlgDispatch.cpp) ----
  // A CP949 text in the call message box, with no time.
  void ShowCallMessage(const char* pszText);
  void ShowNotReady();
  void ShowLockText();
  void RefreshBusinessScreen();
  // Timer 701: the notice after the one last shown, when there is one.
  void ShowNextNotice();
  void OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnMenuMessage(UINT message, WPARAM wParam);
  void OnDeleteHistory(WPARAM wEntry, LPARAM lStore);
  void OnModemCommand(WPARAM wCode, LPARAM lValue);
  void OnKeyPower(WPARAM wState);
  void OnCardTerminal(WPARAM wState);
  void OnSendLog();
  void OnUmCommand(WPARAM wCode, LPARAM lValue);
  void OnCallAnswer(LPARAM lAnswer);
  // UMC_ROUTE_GUIDE (bRoute 1) and UMC_POINT_VIEW: the start of the dispatched call.
  void OnCallPosition(int bRoute, LPARAM lValue);
  void OnAutoRouteGuide();
  void OnReqRest();
  void OnExternalCall(LPARAM lValue);
  void OnRideCallMode(LPARAM lMode);
  void OnTacho(LPARAM lStep);
  // lParam: the cancelled call's ID inside the message box that reports it.
  void OnCallCancelFail(LPARAM lCallId);
  // ---- end private message dispatch ----

  int m_bDestroyed;  // OnDestroy has run: a second WM_DESTROY does nothing
  // Kept only so that the object outlives them: they are waited for when it is destroyed.
  HANDLE m_hWorkerThread[MAX_WORKER_THREADS];
  int m_nWorkerThreads;
  // The last air-update thread, kept for the destructor after the thread cleared its handle.
  HANDLE m_hAirUpdateOwned = NULL;
};
