// The terminal's memory of itself and of its calls: identity (terminal, driver, phone, server
// address), ride and dispatch state, the three call records, the service locks, what the server
// set, and the message objects that live for the whole run.
//
// One instance, g_CallData, built before InitInstance and destroyed at exit.
//
// Where each group is written:
//   CCallData.cpp       construction, identity, ride state, Ride Code, take-on gate, call records,
//                       locks, waiting area, notice, voucher glue, the record logs; also
//                       SetTerminalVersion (a once-only setter like the other identity texts)
//   CCallDataFiles.cpp  the state files (records, CallID.dat, deferred payment, voucher, SMS lock,
//                       Tacho.dat, waiting-area list, last notice date, installation time)
//   CCallDataClock.cpp  Call.ini (take-on TYPE/TIME/UI, external call), the version texts,
//                       MDTInfo.ini, the terminal clock and the log pruning, the test position
//
// Texts are CP949. Every text field is declared one byte wider than its width: the spare byte
// stays 0, so a text that fills its width still reads as a bounded string. Writers copy at most
// the width.
//
// Threads: the user-interface thread, the worker threads, the track-report thread and the GPS
// reader call in concurrently. Single ints and bytes are written and read whole; the flags that
// one thread polls while another sets them are std::atomic. m_csCallRecord guards the three call
// records and the dispatching flag for the operations of more than one step (clearing, copying,
// promoting, saving, loading, logging, the cancel check); it is recursive, so a locked operation
// may call another.
#pragma once

#include <atomic>
#include <functional>

#include "platform/platform.h"

#include "CCallRecord.h"
#include "CCall_Packet_ListenUdp.h"
#include "CCall_Packet_SendGps.h"
#include "CCall_Packet_WaitAreaList.h"
#include "CVoucherRecord.h"

class CCall_Packet_CarState;
class CGpsBlock;

// Service locks (the SMS lock and the call lock bytes).
enum {
  SVCLOCK_NONE = 0,
  SVCLOCK_CALL_STOP = 1,
  SVCLOCK_CARD_STOP = 2,
  SVCLOCK_CALL_CARD_STOP = 3,
  SVCLOCK_CARD_ONLY = 4,
  SVCLOCK_RESUME = 5,
  SVCLOCK_CALL_TORVIK_STOP = 9,
};

// Status-icon states; the main dialog chooses, the object keeps.
enum {
  ICONSTATE_OCCUPIED = 0,
  ICONSTATE_VACANT = 1,
  ICONSTATE_REST = 2,
  ICONSTATE_DISPATCHED = 3,
  ICONSTATE_RIDE_DISPATCH = 4,
  ICONSTATE_EXTERNAL_CALL = 5,
};

// Vehicle states set by the vehicle-state reply.
enum {
  CARSTATE_WAIT1 = 1,
  CARSTATE_WAIT2 = 2,
  CARSTATE_REST3 = 3,
  CARSTATE_WAIT4 = 4,
  CARSTATE_REST5 = 5,
  CARSTATE_EXTERNAL = 6,
  CARSTATE_7 = 7,
};

// Vehicle-state report kinds (the sub-type of the vehicle-state message).
enum {
  CARSTATE_QUERY = 1,
  CARSTATE_WAIT = 2,
  CARSTATE_REST = 3,
  CARSTATE_EXTERNAL_CALL = 4,
  CARSTATE_TERMINAL_DISPATCH = 5,
};

// Call-info request types (the sub-type of a call answer).
enum {
  CALLINFO_ACCEPT = 1,
  CALLINFO_CANCEL = 2,
  CALLINFO_AUTO_CANCEL = 3,
  CALLINFO_BOARDED = 4,
  CALLINFO_BOARDING_FAILED = 5,
  CALLINFO_CANCEL_AFTER_ACCEPT = 6,
  CALLINFO_CONFIRM = 8,
};

// Call types of note (the record's type byte).
enum {
  CALLTYPE_TOUR_RESERVE = 9,
  CALLTYPE_TOUR_10 = 10,
  CALLTYPE_TOUR_11 = 11,
};

// Ride Code: 2 x acknowledged ride state + ride state; 4 marks a take-on call message.
enum {
  RIDECODE_EMPTY = 0,
  RIDECODE_BOARDED = 1,
  RIDECODE_ALIGHTED = 2,
  RIDECODE_OCCUPIED = 3,
  RIDECODE_TAKEON = 4,
};

// Take-on TYPE of Call.ini.
enum {
  TAKEON_TYPE_OFF = 0,
  TAKEON_TYPE_AUTO = 1,
  TAKEON_TYPE_MANUAL = 2,
};

class CCallData {
 public:
  // Widths of the text fields (the bytes a text may fill).
  enum {
    CAR_NUMBER_DIGITS_WIDTH = 7,
    CAR_NUMBER_WIDTH = 13,
    UDP_DATA_WIDTH = 2049,
    UPDATE_SERVER_WIDTH = 1024,
    LOGIN_TIME_WIDTH = 20,
    MODEM_PHONE_WIDTH = 15,
    DRIVER_ID_WIDTH = 6,  // five digits and NUL
    VERSION_WIDTH = 11,   // terminal, call, navigation, launcher, PPP
    CARD_VERSION_WIDTH = 13,
    MODEM_VERSION_WIDTH = 64,
    MODEL_NAME_WIDTH = 31,
    SERVER_TIME_WIDTH = 16,
    COMPANY_ID_WIDTH = 13,
    WAIT_AREA_NAME_WIDTH = 33,
    SMS_TEXT_WIDTH = 1024,
    SMS_DATE_WIDTH = 16,
    TACHO_EXTRACT_SIZE = 22,
    CALL_INFO_TYPE_TEXT_WIDTH = 256,
    SERVER_HOST_WIDTH = 99,
  };
  enum {
    TEST_BASE_LON = 4572613,
    TEST_BASE_LAT = 1352265,
    CALL_SERVER_PORT_FIELD = 8271,
    RIDE_CODE_WAIT_STEPS = 30,  // of 100 ms
    RIDE_CODE_WAIT_RUNS = 3,
  };

  CCallData();
  ~CCallData();

  // ---- identity ----
  void InitServerAddress();
  void SetModemPhoneNum(const char* pText, int nLength);
  void SetCarNumberDigits(const char* pText, int nLength);
  void SetCarNumber(const char* pText, int nLength);
  void SetModemVersion(const char* pText, int nLength);
  void SetModelName(const char* pText, int nLength);
  void SetTerminalVersion(const char* pText, int nLength);
  void SetDriverId(const char* pText, int nLength);
  void SetMeterId(char cId);
  void SetModemVolume(int nVolume);
  void SetUpdateServer(const char* pszHost);
  const char* GetModemPhoneNum() const { return m_pModemPhoneNum.load(std::memory_order_acquire); }
  const char* GetDriverId() const { return m_szDriverId; }
  const BYTE* GetDriverNumber() const { return m_abDriverNumber; }
  const char* GetCarNumberDigits() const { return m_szCarNumberDigits; }
  const char* GetCarNumber() const { return m_szCarNumber; }
  const char* GetModemVersion() const { return m_szModemVersion; }
  const char* GetModelName() const { return m_szModelName; }
  const char* GetTerminalVersion() const { return m_szTerminalVersion; }
  const char* GetUpdateServer() const { return m_szUpdateServer; }
  char GetMeterId() const { return m_cMeterId; }
  int GetModemVolume() const { return m_bModemVolume; }
  void GetCallServerIp(BYTE* pOut, int nSize) const;
  int GetCallServerPort() const;
  const BYTE* GetCallServerPortField() const { return m_abCallServerPort; }

  // ---- ride state ----
  int SetRideState(int nState);
  int GetRideState() const { return m_nRideState.load(); }
  int GetRideStateInit() const { return m_bRideStateInit.load(); }
  int GetRideCode();
  void SetRideCodeSent(int nCode);
  int IsRideStateChanged() const { return m_nRideState.load() != m_nRideStateSent.load(); }
  int IsRideCodeToEmpty() const { return m_bRideCode.load() == RIDECODE_ALIGHTED; }
  int GetRideEnd() const { return m_bRideEnd.load(); }
  void SetRideEnd(int bFlag) { m_bRideEnd = bFlag ? 1 : 0; }
  void SetSendGpsAbort(int bBoth);
  void ClearSendGpsAbort();
  void ClearCallInfoAbort() { m_bCallInfoAbort = 0; }
  int CheckCallInfoAbort() const;
  // The flags a waiting reply read polls.
  const std::atomic<int>* GetSendGpsAbortFlag() const { return &m_bSendGpsAbort; }
  const std::atomic<int>* GetTakeOnSendGpsAbortFlag() const { return &m_bTakeOnSendGpsAbort; }
  const std::atomic<int>* GetCallInfoAbortFlag() const { return &m_bCallInfoAbort; }

  // ---- take-on call ----
  int CheckTakeOnCall(int* pOutOfferSwitch, int* pOutStarted);
  void SetTakeOnCallManual(int bFlag);
  int GetTakeOnCallManual() const { return m_bTakeOnManual.load(); }
  int GetTakeOnActive() const { return m_bTakeOnActive.load(); }
  DWORD GetBoardingTick() const { return m_dwBoardingTick.load(); }
  int PromoteTakeOnCall();

  // ---- call records ----
  CCallRecord& GetCallRecord() { return m_CallRecord; }
  CCallRecord& GetTakeOnCallRecord() { return m_TakeOnCallRecord; }
  CCallRecord& GetDeferredCallRecord() { return m_DeferredCallRecord; }
  CRITICAL_SECTION* GetCallRecordLock() { return &m_csCallRecord; }

  int GetCallState() const { return m_CallRecord.GetState(); }
  const char* GetCallStartName() const { return m_CallRecord.GetStartName(); }
  const char* GetCallArrivalName() const { return m_CallRecord.GetArrivalName(); }
  int GetCallStartLon() const { return m_CallRecord.GetStartLon(); }
  int GetCallStartLat() const { return m_CallRecord.GetStartLat(); }
  int GetCallArrivalLon() const { return m_CallRecord.GetArrivalLon(); }
  int GetCallArrivalLat() const { return m_CallRecord.GetArrivalLat(); }
  const char* GetCallMemo() const { return m_CallRecord.GetMemo(); }
  const char* GetCallAdditionalFee() const { return m_CallRecord.GetAdditionalFee(); }
  int GetCallPhoneDisplay() const { return m_CallRecord.GetPhoneDisplay(); }
  int GetCallVoiceCall() const { return m_CallRecord.GetVoiceCall(); }
  const char* GetCallPhone() const { return m_CallRecord.GetPhone(); }
  const char* GetCallReserveTime() const { return m_CallRecord.GetReserveTime(); }
  const char* GetCallId() const { return m_CallRecord.GetCallId(); }

  int GetTakeOnCallState() const { return m_TakeOnCallRecord.GetState(); }
  const char* GetTakeOnCallStartName() const { return m_TakeOnCallRecord.GetStartName(); }
  const char* GetTakeOnCallArrivalName() const { return m_TakeOnCallRecord.GetArrivalName(); }
  int GetTakeOnCallStartLon() const { return m_TakeOnCallRecord.GetStartLon(); }
  int GetTakeOnCallStartLat() const { return m_TakeOnCallRecord.GetStartLat(); }
  int GetTakeOnCallArrivalLon() const { return m_TakeOnCallRecord.GetArrivalLon(); }
  int GetTakeOnCallArrivalLat() const { return m_TakeOnCallRecord.GetArrivalLat(); }
  const char* GetTakeOnCallMemo() const { return m_TakeOnCallRecord.GetMemo(); }
  const char* GetTakeOnCallAdditionalFee() const { return m_TakeOnCallRecord.GetAdditionalFee(); }
  int GetTakeOnCallPhoneDisplay() const { return m_TakeOnCallRecord.GetPhoneDisplay(); }
  const char* GetTakeOnCallPhone() const { return m_TakeOnCallRecord.GetPhone(); }
  const char* GetTakeOnCallReserveTime() const { return m_TakeOnCallRecord.GetReserveTime(); }
  const char* GetTakeOnCallId() const { return m_TakeOnCallRecord.GetCallId(); }

  const char* GetDeferredCallStartName() const { return m_DeferredCallRecord.GetStartName(); }
  const char* GetDeferredCallArrivalName() const { return m_DeferredCallRecord.GetArrivalName(); }

  void ClearCallRecord();
  void ClearTakeOnCallRecord();
  void ClearDeferredCallRecord();
  void ClearTourReserveCall();
  void SetDispatching(int bFlag) { m_bDispatching = bFlag ? 1 : 0; }
  int GetDispatching() const { return m_bDispatching.load(); }
  int IsAcceptTypeCall() const;
  int IsTourReserveCall() const;
  int IsTourCall() const;
  int GetAppCall() const { return m_bAppCall.load(); }
  void SetAppCall(int bFlag) { m_bAppCall = bFlag ? 1 : 0; }
  // 1 when a start name begins with one of the app-call prefixes.
  static int IsAppCallStartName(const char* pszName);
  int IsTCall() const;
  int IsVoucherCall() const;
  int CheckCallCancelID(const char* pszId);
  int GetCallInfoNoReply() const { return m_bCallInfoNoReply.load(); }
  void SetCallInfoNoReply(int bFlag) { m_bCallInfoNoReply = bFlag ? 1 : 0; }
  const char* GetCallInfoTypeText(int nType);
  void LogCallRecord();
  void LogTakeOnCallRecord();

  // ---- voucher calls ----
  void SetVoucherCall(int bBoarded, int bForTakeOn);
  void SetVoucherMeterData(const char* pData, int nLength);
  int GetVoucherRouteGuide() const;
  void SetVoucherRouteGuide(int bFlag);
  void LogVoucher(int bFull);
  CVoucherRecord& GetVoucherRecord() { return m_VoucherRecord; }

  // ---- server-set state, locks, waiting area, notice ----
  void SetSmsLock(int nCode);
  void SetCallLock(int nCode);
  int GetSmsLock() const { return m_bSmsLock.load(); }
  int GetCallLock() const { return m_bCallLock.load(); }
  int GetServiceLockCode() const;
  int IsCallServiceLocked() const;
  int IsCardServiceLocked() const;
  int IsServiceStopped() const;
  const char* GetServiceLockText() const;
  // The message of a lock code; "" for a code without one.
  static const char* GetServiceLockMessage(int nCode);

  void SetCarState(int nState) { m_bCarState = static_cast<BYTE>(nState); }
  int GetCarState() const { return m_bCarState.load(); }
  int IsExternalCallState() const;
  int IsRestState() const;
  int IsCarState7() const;
  int IsGpsSendState() const;
  void SetGpsReport(int nPeriod, int nInterval, int bSend);
  int GetGpsPeriod() const { return m_bGpsPeriod.load(); }
  int GetGpsInterval() const { return m_bGpsInterval.load(); }
  int GetGpsSend() const { return m_bGpsSend.load(); }
  int GetVoiceDestEnable() const { return m_bVoiceDestEnable.load(); }
  void SetVoiceDestEnable(int bFlag) { m_bVoiceDestEnable = bFlag ? 1 : 0; }
  // The company code of a vehicle-state reply, cut to its field.
  void SetCompanyId(const char* pText, int nLength);
  const char* GetCompanyId() const { return m_szCompanyId; }
  int GetCallLogin() const { return m_bCallLogin.load(); }
  void SetCallLogin(int bFlag) { m_bCallLogin = bFlag ? 1 : 0; }
  DWORD SetLoginTime();
  const char* GetLoginTime() const { return m_szLoginTime; }
  DWORD GetLoginTick() const { return m_dwLoginTick.load(); }
  void IncBoardingSuccess() { ++m_nBoardingSuccess; }
  int GetBoardingSuccessCount() const { return m_nBoardingSuccess.load(); }
  void IncBoardingFail() { ++m_nBoardingFail; }
  int GetBoardingFailCount() const { return m_nBoardingFail.load(); }

  int GetWaitAreaCode() const { return m_wWaitAreaCode.load(); }
  int GetWaitAreaRegistered() const { return m_bWaitAreaRegistered.load(); }
  int GetWaitAreaNumber() const { return m_bWaitAreaNumber.load(); }
  const char* GetWaitAreaName() const { return m_szWaitAreaName; }
  // The name is copied up to its first NUL, at most nNameLength bytes and the field's width.
  void SetWaitArea(int nCode, int bRegistered, int nNumber, const char* pName, int nNameLength);
  void ClearWaitArea();
  int GetWaitAreaJustRegistered() const { return m_bWaitAreaJustRegistered.load(); }
  void SetWaitAreaJustRegistered(int bFlag) { m_bWaitAreaJustRegistered = bFlag ? 1 : 0; }

  // The notice as a reply carries it (texts bounded by their lengths and the fields' widths);
  // also decides the notice-is-today flag by the local date.
  void SetSms(const char* pDate, int nDateLength, const char* pText, int nTextLength);
  int IsSmsPresent() const;
  int IsSmsDateSeen() const;
  void SetLastSmsDate();
  int GetSmsToday() const { return m_bSmsToday.load(); }
  const char* GetSmsText() const { return m_szSmsText; }
  const char* GetSmsDate() const { return m_szSmsDate; }
  const char* GetLastSmsDate() const { return m_szLastSmsDate; }
  const char* GetUdpData() const { return m_szUdpData; }
  const char* GetCallInfoUdpData() const { return m_szCallInfoUdpData; }
  void SetUdpData(const char* pData, int nLength);
  void SetCallInfoUdpData(const char* pData, int nLength);

  int CheckPoiResult() { return m_bPoiResult.exchange(0); }
  void SetPoiResult() { m_bPoiResult = 1; }
  void SetIconState(int nState) { m_nIconState = nState; }
  int GetIconState() const { return m_nIconState.load(); }
  int GetCallIDSend() const { return m_bCallIDSend.load(); }
  void SetCallIDSend(int bFlag) { m_bCallIDSend = bFlag ? 1 : 0; }
  int CheckDmbSpeed(int nSpeed);

  // Where the place lists of dispatch replies go (the voice search's places): the track-report
  // message now, and every vehicle-state message made with GetPoiSink.
  void SetPoiSink(IPoiResultSink* pSink) {
    m_pPoiSink = pSink;
    m_SendGps.SetPoiSink(pSink);
  }
  IPoiResultSink* GetPoiSink() const { return m_pPoiSink; }

  // The long-lived message objects.
  CCall_Packet_WaitAreaList& GetWaitAreaListPacket() { return m_WaitAreaList; }
  CCall_Packet_SendGps& GetSendGpsPacket() { return m_SendGps; }
  CCall_Packet_ListenUdp& GetSmsListener() { return m_ListenSms; }
  CCall_Packet_ListenUdp& GetCallInfoListener() { return m_ListenCallInfo; }

  // ---- state files (CCallDataFiles.cpp) ----
  // Files of "\ResidentFlash\Velkaris", each replaced whole by the safe writer. Loads take a
  // file only when its size and age rules hold; only a stale CallID.dat is deleted.
  void SaveCallDataFile();
  int LoadCallDataFile();
  void DeleteCallDataFile();
  void SaveCallDataTakeOnFile();
  int LoadCallDataTakeOnFile();
  void DeleteCallDataTakeOnFile();
  void SaveCallIDFile();
  int LoadCallIDFile();
  void SaveDeferredPaymentFile(int nAmount, int nAdditionalAmount);
  // 0 nothing to do, 1 the deferred call is over and the car empty, 2 amounts entered (report
  // due), 3 the current call is not dispatched.
  int CheckDeferredPaymentFile();
  void DeleteDeferredPaymentFile();
  void SaveVoucherFile();
  int LoadVoucherFile();
  void SaveSmsLock();
  void LoadSmsLock();
  void SaveTachoFile();
  void LoadTachoFile();
  int CheckTachoExtract();
  int CheckTachoExtractTime();
  const BYTE* GetTachoExtract() const { return m_abTachoExtract; }
  int LoadWaitAreaList();
  void SaveWaitAreaList();
  void LoadLastSmsDate(const char* pszFolder, const char* pszFile);
  void SaveLastSmsDate(const char* pszFolder, const char* pszFile);
  int SaveEquipTime();
  int CheckEquipTime();
  // ---- end state files ----

  // ---- clock, versions and settings (CCallDataClock.cpp) ----
  // Call.ini: read once at start; every setter that changes a value rewrites the file.
  void LoadCallConfig();
  void SaveCallConfig();
  void SetTakeOnCallType(int nType);
  void SetTakeOnCallTime(int nMinutes);
  void SetTakeOnCallUI(int bFlag);
  void SetExternalCallEnable(int bFlag);
  int GetTakeOnCallType() const { return m_bTakeOnType.load(); }
  int GetTakeOnCallTime() const { return m_bTakeOnTime.load(); }
  int GetTakeOnCallUI() const { return m_bTakeOnUI.load(); }
  int GetExternalCallEnable() const { return m_bExternalCallEnable.load(); }
  // 2 when the take-on UI is on, plus 1 when the external call is enabled.
  int GetCallConfigFlags() const;

  // The version texts, built once at start (launcher and PPP again after an SMS lock change),
  // then MDTInfo.ini for the device.
  void LoadVersions();
  void LoadCallVersion();
  void LoadTorvikVersion();
  void LoadCardVersion();
  void LoadLauncherVersion();
  void LoadPppVersion();
  void WriteMDTInfo();
  const char* GetCallVersion() const { return m_szCallVersion; }
  const char* GetTorvikVersion() const { return m_szTorvikVersion; }
  const char* GetCardVersion() const { return m_szCardVersion; }
  const char* GetLauncherVersion() const { return m_szLauncherVersion; }
  const char* GetPppVersion() const { return m_szPppVersion; }

  // pszTime: 14 digits of UTC from the GPS (bFromGps 1) or the modem (0); NULL takes the server
  // time of the last vehicle-state reply as local time. Only a complete, real date and time sets
  // the clock; after one successful system-time setting nothing sets it again in this run.
  void SetTerminalTime(const char* pszTime, int bFromGps);
  int IsTerminalTimeSet() const { return m_bTerminalTimeSet.load(); }
  // The 14-digit local time of the last vehicle-state reply (cut to its width).
  void SetServerTime(const char* pText, int nLength);
  const char* GetServerTime() const { return m_szServerTime; }

  void SetTestGps(int nOn, int nDirection);
  // ---- end clock, versions and settings ----

  // ---- uploads through the dispatch link (CCallDataUploads.cpp) and the fare report
  // (CCallDataPayInfo.cpp) ----
  // A log archive of "\ResidentFlash\SendLog" in 4,000-byte chunks: 1 when it went out whole,
  // when it cannot be opened or is empty; 0 on failure (and without the modem's number).
  int ReqLog(const char* pszFileName);
  // A tachograph file of "\ResidentFlash\Tacho" in 1,000-byte chunks 100 ms apart; the result
  // rule of ReqLog, except that a file another handle holds is not sent (0).
  int ReqTacho(const char* pszFileName);
  // Sends and deletes the waiting tachograph files, one after another, until one is not sent.
  void CheckTachoFile();
  // The first line of a fare file of "\ResidentFlash\Velkaris\PayInfo" to the payment gateway;
  // 1 when its answer says "성공".
  int ReportPayInfo(const char* pszFileName);
  // Reports and deletes the waiting fare files, one after another, until one is not reported.
  void CheckPayInfoFile();
  // ---- end uploads ----

  // ---- service requests (CCallDataServices.cpp) ----
  // Registers at the object's waiting area, or deregisters while registered; 1 when replied.
  int ReqWaitArea();
  // Today's waiting-area list, from the server at most once a run and once a day; 1 when a list
  // is held for today.
  int ReqWaitAreaList();
  // The amounts of DefferredPayment.dat; their total when the server accepted them, else 0.
  int ReqDeferredPayment();
  // One datagram of port 10002 (10003) into GetUdpData (GetCallInfoUdpData); its kind, 0 for
  // none. Blocks until one arrives.
  int ListenUdp();
  int ListenCallInfoUdp();
  // ---- end service requests ----

  // ---- server requests (CCallDataRequests.cpp) ----
  // Each asks for nothing while the modem's number is unknown. The track report and the call
  // answers use the kept-open connection of the track-report thread; the others one of their own.
  int ReqCallLogin();
  // 1 when replied; the outputs (each may be NULL): a take-on call became the current call, the
  // track did not fit its block, Ride Code 2 reached the server.
  int ReqCarState(int nKind, int bForceEmpty, int* pnPromoted, int* pnTrackOverflow, int* pnEmptyAcked);
  int ReqServerTime();
  int ConnectSendGps();
  int DisConnectSendGps();
  // 0 without a reply, else the reply's type (2 notice, 5 call offer; others not applied).
  int ReqSendGps(int nKind, int bForTakeOn);
  // 1 when the call concerned is dispatched to this terminal afterwards, else 4.
  int ReqCallInfo(int nType, int bForTakeOn, int nSend);
  int ReqCallResult(int bBoarded, int bForTakeOn, int bLastTry);
  void GetLocalIp(BYTE* pOut);
  // ---- end server requests ----

 private:
  // A once-only text setter: nothing for a null text, a length outside 1..nWidth or a field that
  // already holds a text; else zero-fill, copy, log.
  void SetOnce(char* pField, int nWidth, const char* pText, int nLength, const char* pszLogFormat);
  void ClearRecordKeepingId(CCallRecord& record);
  void LogRecord(const CCallRecord& record, int bTakeOn);
  int IsAcceptType(int nType, int bTakeOn) const;
  // Deletes a file of the program's folder by name.
  void DeleteStateFile(const char* pszName);

  // ---- private state files (CCallDataFiles.cpp) ----
  // Reads DefferredPayment.dat whole: 1 with the amounts and the record, 0 when it is missing or
  // any part is short.
  int ReadDeferredPaymentFile(int* pnAmount, int* pnAdditionalAmount, CCallRecord& record);
  int LoadRecordFile(const char* pszName, CCallRecord& record, int bTakeOn);
  void SaveRecordFile(const char* pszName, CCallRecord& record);
  // ---- end private state files ----

  // ---- private clock, versions and settings (CCallDataClock.cpp) ----
  // The launcher and PPP texts get the letter L with the LogMsg marker and the lock digit, while room.
  void AppendVersionMarks(char* pszField);
  static DWORD WINAPI ThreadDeleteLog(LPVOID pParam);
  // ---- end private clock, versions and settings ----

  // ---- private uploads (CCallDataUploads.cpp) ----
  // Sends folder\fileName in chunks of nChunkSize with the company field, dwPauseMs between
  // chunks, logging as pszWho; the result rule of ReqLog.
  int SendFileInChunks(const char* pszFolder, const char* pszFileName, const char* pszCompany, int nChunkSize,
                       DWORD dwPauseMs, const char* pszWho);
  // The walk of CheckTachoFile and CheckPayInfoFile: each plain file of pszSearch is sent and,
  // when sent, deleted from pszFolder; the first file not sent ends the walk unless send marked
  // it as one that can never go.
  void SendFolderFiles(LPCWSTR pszSearch, const char* pszFolder, const char* pszWho, const char* pszResultFormat,
                       const std::function<int(const char*, int*)>& send);
  // ReportPayInfo; *pbUnsendable (may be NULL) becomes 1 for a file not in the fare layout.
  int PostPayInfo(const char* pszFileName, int* pbUnsendable);
  // ---- end private uploads ----

  // ---- private service requests (CCallDataServices.cpp) ----
  // Phone number, driver number (logged in), last notice date (bLastNotice), server address and
  // port field; 0 without the modem's number.
  int FillServiceHeader(CCall_Packet_Header& header, int bLastNotice);
  int ListenOn(CCall_Packet_ListenUdp& listener, int nPort, char* pszField);
  std::atomic<int> m_bWaitAreaListDone{0};  // the list was handled in this run
  // ---- end private service requests ----

  // ---- private server requests (CCallDataRequests.cpp) ----
  // Takes the current track into pBlock, again 1 s later up to nTries times until it holds a
  // position; the used length.
  int FillGpsBlock(BYTE* pBlock, int nTries, int* pnOverflow);
  // The vehicle-state message as every vehicle-state request fills it; block gets its track.
  void FillCarStateRequest(CCall_Packet_CarState& packet, int nSubType, int* pnOverflow, CGpsBlock& block);
  // A call record from the call information the track-report connection read last.
  void FillCallRecord(CCallRecord& record);
  // ---- end private server requests ----

  // Test position (CCallDataClock.cpp), 1/36000 degree.
  int m_nTestBaseLon;
  int m_nTestBaseLat;
  int m_nTestMode;
  int m_nTestLonStep;
  int m_nTestLatStep;
  int m_nTestLonSum;
  int m_nTestLatSum;
  std::atomic<int> m_bPoiResult;

  // Identity.
  BYTE m_bModemVolume;
  char m_szCarNumberDigits[CAR_NUMBER_DIGITS_WIDTH + 1];
  char m_szCarNumber[CAR_NUMBER_WIDTH + 1];
  std::atomic<int> m_bAppCall;

  // Pushed data: the last datagrams of ports 10003 and 10002.
  char m_szCallInfoUdpData[UDP_DATA_WIDTH + 1];
  char m_szUdpData[UDP_DATA_WIDTH + 1];
  char m_szUpdateServer[UPDATE_SERVER_WIDTH + 1];

  // Login.
  char m_szLoginTime[LOGIN_TIME_WIDTH + 1];
  std::atomic<DWORD> m_dwLoginTick;
  std::atomic<int> m_nBoardingSuccess;
  std::atomic<int> m_nBoardingFail;

  char m_szModemPhoneNum[MODEM_PHONE_WIDTH + 1];
  // The number once it is whole: the worker threads read it while the user-interface thread sets
  // it, and it never changes afterwards.
  std::atomic<const char*> m_pModemPhoneNum{""};
  char m_szDriverId[DRIVER_ID_WIDTH + 1];
  BYTE m_abDriverNumber[2];  // big-endian

  // Ride. The cancel flags are set by the user-interface thread while a reply read polls them.
  std::atomic<int> m_bSendGpsAbort;
  std::atomic<int> m_bTakeOnSendGpsAbort;
  std::atomic<int> m_bCallInfoAbort;
  std::atomic<int> m_nRideState;
  std::atomic<int> m_nRideStateSent;
  std::atomic<int> m_bRideEnd;
  std::atomic<BYTE> m_bRideCode;
  std::atomic<int> m_nRideCodeWaits;

  // The call-server address as the request header carries it.
  BYTE m_abCallServerIp[4];
  BYTE m_abCallServerPort[2];

  // Versions (CCallDataClock.cpp, except the terminal, modem and model texts set from outside).
  char m_szTerminalVersion[VERSION_WIDTH + 1];
  char m_szCallVersion[VERSION_WIDTH + 1];
  char m_szTorvikVersion[VERSION_WIDTH + 1];  // the navigation version
  char m_szCardVersion[CARD_VERSION_WIDTH + 1];
  char m_szLauncherVersion[VERSION_WIDTH + 1];
  char m_szModemVersion[MODEM_VERSION_WIDTH + 1];
  char m_szModelName[MODEL_NAME_WIDTH + 1];
  char m_szPppVersion[VERSION_WIDTH + 1];

  std::atomic<int> m_bCallLogin;

  // Server-set state (the vehicle-state reply).
  std::atomic<BYTE> m_bSmsLock;
  std::atomic<BYTE> m_bCallLock;
  std::atomic<BYTE> m_bCarState;
  std::atomic<BYTE> m_bGpsPeriod;
  std::atomic<BYTE> m_bGpsInterval;
  std::atomic<int> m_bGpsSend;
  // Set by the login thread's time query and by the track reports' vehicle-state replies.
  CRITICAL_SECTION m_csServerTime;
  char m_szServerTime[SERVER_TIME_WIDTH + 1];
  char m_szCompanyId[COMPANY_ID_WIDTH + 1];
  std::atomic<int> m_bVoiceDestEnable;

  // Waiting area.
  std::atomic<WORD> m_wWaitAreaCode;
  std::atomic<int> m_bWaitAreaRegistered;
  std::atomic<BYTE> m_bWaitAreaNumber;
  char m_szWaitAreaName[WAIT_AREA_NAME_WIDTH + 1];
  std::atomic<int> m_bWaitAreaJustRegistered;

  // Notice.
  char m_szSmsText[SMS_TEXT_WIDTH + 1];
  char m_szSmsDate[SMS_DATE_WIDTH + 1];
  std::atomic<int> m_bSmsToday;

  // Calls, under m_csCallRecord.
  CRITICAL_SECTION m_csCallRecord;
  CCallRecord m_CallRecord;
  CCallRecord m_TakeOnCallRecord;
  CCallRecord m_DeferredCallRecord;
  std::atomic<int> m_bDispatching;

  char m_szLastSmsDate[SMS_DATE_WIDTH + 1];
  std::atomic<int> m_bVoucherRouteGuide;

  // Members that live for the whole run.
  CVoucherRecord m_VoucherRecord;
  CCall_Packet_WaitAreaList m_WaitAreaList;
  CCall_Packet_SendGps m_SendGps;
  IPoiResultSink* m_pPoiSink = nullptr;
  CCall_Packet_ListenUdp m_ListenSms;       // port 10002
  CCall_Packet_ListenUdp m_ListenCallInfo;  // port 10003

  // Call.ini (CCallDataClock.cpp).
  std::atomic<int> m_bExternalCallEnable;

  // Take-on call service.
  std::atomic<DWORD> m_dwBoardingTick;  // 0 while empty
  std::atomic<int> m_bTakeOnActive;
  std::atomic<int> m_bTakeOnManual;

  // Call.ini (CCallDataClock.cpp).
  std::atomic<BYTE> m_bTakeOnType;
  std::atomic<BYTE> m_bTakeOnTime;  // minutes, 1..50
  std::atomic<int> m_bTakeOnUI;

  // Ride.
  std::atomic<int> m_bCallIDSend;  // set by CallID.dat at start
  std::atomic<int> m_bRideStateInit;

  char m_cMeterId;

  // Image of Tacho.dat (CCallDataFiles.cpp).
  BYTE m_abTachoExtract[TACHO_EXTRACT_SIZE];
  std::atomic<int> m_nIconState;
  char m_szCallInfoTypeText[CALL_INFO_TYPE_TEXT_WIDTH + 1];

  std::atomic<int> m_bTerminalTimeSet;  // CCallDataClock.cpp
  // The clock of the run (the program has one call-data object): set once from the satellites or
  // the modem, before that once from the server; the log pruning starts once.
  std::atomic<int> m_bSystemTimeSet;
  std::atomic<int> m_bLocalTimeSet;
  std::atomic<int> m_bDeleteLogStarted;
  std::atomic<int> m_bCallInfoNoReply;
};

extern CCallData g_CallData;
