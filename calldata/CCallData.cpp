#include "CCallData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ByteOrder.h"
#include "CDispatchServer.h"
#include "CLogWriter.h"
#include "CPatchList.h"
#include "CRecordLock.h"
#include "CSettings.h"

namespace {

// Until the over-the-air update configuration supplies its own host.
const char kStateFolder[] = "\\ResidentFlash\\Velkaris";

const char kOnOffSet[] = "설정";
const char kOnOffEnd[] = "종료";

const char* const kAppCallPrefixes[] = {"[T]", "[A]", "[중]", "[V]", "[H]", "[후]", "[강]"};

struct LockMessage {
  int nCode;
  const char* pszText;
};

const LockMessage kLockMessages[] = {
    {SVCLOCK_CALL_STOP, "콜서비스가 정지되었습니다. 콜 센터로 문의바랍니다."},
    {SVCLOCK_CARD_STOP, "카드결제 서비스가 정지되었습니다. 콜 센터로 문의바랍니다."},
    {SVCLOCK_CALL_CARD_STOP, "콜과 카드결제 서비스가 정지되었습니다. 콜 센터로 문의바랍니다."},
    {SVCLOCK_CARD_ONLY, "카드결제 서비스만 가능합니다. 콜 센터로 문의바랍니다."},
    {SVCLOCK_RESUME, "콜과 카드결제 서비스가 시작되었습니다."},
    {SVCLOCK_CALL_TORVIK_STOP, "콜과 토르빅 서비스가 정지되었습니다. 콜 센터로 문의바랍니다."},
};

// Bounded copy into a field declared nWidth + 1 bytes: zero-fill, then at most nWidth bytes.
void PutText(char* pField, int nWidth, const char* pText, int nLength) {
  memset(pField, 0, nWidth + 1);
  if (pText == nullptr || nLength <= 0) return;
  if (nLength > nWidth) nLength = nWidth;
  memcpy(pField, pText, strnlen(pText, nLength));
}

}  // namespace

CCallData::CCallData()
    : m_nTestBaseLon(0),
      m_nTestBaseLat(0),
      m_nTestMode(0),
      m_nTestLonStep(0),
      m_nTestLatStep(0),
      m_nTestLonSum(0),
      m_nTestLatSum(0),
      m_bPoiResult(0),
      m_bModemVolume(0),
      m_bAppCall(0),
      m_dwLoginTick(0),
      m_nBoardingSuccess(0),
      m_nBoardingFail(0),
      m_bSendGpsAbort(0),
      m_bTakeOnSendGpsAbort(0),
      m_bCallInfoAbort(0),
      m_nRideState(0),
      m_nRideStateSent(0),
      m_bRideEnd(0),
      m_bRideCode(0),
      m_nRideCodeWaits(0),
      m_bCallLogin(0),
      m_bSmsLock(0),
      m_bCallLock(0),
      m_bCarState(CARSTATE_REST3),
      m_bGpsPeriod(0),
      m_bGpsInterval(0),
      m_bGpsSend(0),
      m_bVoiceDestEnable(0),
      m_wWaitAreaCode(0),
      m_bWaitAreaRegistered(0),
      m_bWaitAreaNumber(0),
      m_bWaitAreaJustRegistered(0),
      m_bSmsToday(0),
      m_bDispatching(0),
      m_bVoucherRouteGuide(1),
      m_bExternalCallEnable(0),
      m_dwBoardingTick(0),
      m_bTakeOnActive(0),
      m_bTakeOnManual(0),
      m_bTakeOnType(TAKEON_TYPE_OFF),
      m_bTakeOnTime(3),
      m_bTakeOnUI(0),
      m_bCallIDSend(0),
      m_bRideStateInit(0),
      m_cMeterId(0),
      m_nIconState(ICONSTATE_REST),
      m_bTerminalTimeSet(0),
      m_bSystemTimeSet(0),
      m_bLocalTimeSet(0),
      m_bDeleteLogStarted(0),
      m_bCallInfoNoReply(0) {
  InitializeCriticalSection(&m_csCallRecord);
  InitializeCriticalSection(&m_csServerTime);
  memset(m_szCarNumberDigits, 0, sizeof(m_szCarNumberDigits));
  memset(m_szCarNumber, 0, sizeof(m_szCarNumber));
  memset(m_szCallInfoUdpData, 0, sizeof(m_szCallInfoUdpData));
  memset(m_szUdpData, 0, sizeof(m_szUdpData));
  memset(m_szUpdateServer, 0, sizeof(m_szUpdateServer));
  memset(m_szLoginTime, 0, sizeof(m_szLoginTime));
  memset(m_szModemPhoneNum, 0, sizeof(m_szModemPhoneNum));
  memset(m_szDriverId, 0, sizeof(m_szDriverId));
  memset(m_abDriverNumber, 0, sizeof(m_abDriverNumber));
  memset(m_abCallServerIp, 0, sizeof(m_abCallServerIp));
  memset(m_abCallServerPort, 0, sizeof(m_abCallServerPort));
  memset(m_szTerminalVersion, 0, sizeof(m_szTerminalVersion));
  memset(m_szCallVersion, 0, sizeof(m_szCallVersion));
  memset(m_szTorvikVersion, 0, sizeof(m_szTorvikVersion));
  memset(m_szCardVersion, 0, sizeof(m_szCardVersion));
  memset(m_szLauncherVersion, 0, sizeof(m_szLauncherVersion));
  memset(m_szModemVersion, 0, sizeof(m_szModemVersion));
  memset(m_szModelName, 0, sizeof(m_szModelName));
  memset(m_szPppVersion, 0, sizeof(m_szPppVersion));
  memset(m_szServerTime, 0, sizeof(m_szServerTime));
  memset(m_szCompanyId, 0, sizeof(m_szCompanyId));
  memset(m_szWaitAreaName, 0, sizeof(m_szWaitAreaName));
  memset(m_szSmsText, 0, sizeof(m_szSmsText));
  memset(m_szSmsDate, 0, sizeof(m_szSmsDate));
  memset(m_szLastSmsDate, 0, sizeof(m_szLastSmsDate));
  memset(m_abTachoExtract, 0, sizeof(m_abTachoExtract));
  memset(m_szCallInfoTypeText, 0, sizeof(m_szCallInfoTypeText));

  InitServerAddress();
  ClearCallRecord();
  ClearTakeOnCallRecord();
  ClearDeferredCallRecord();
  LoadSmsLock();
  LoadTachoFile();
  PutText(m_szUpdateServer, UPDATE_SERVER_WIDTH, CSettings::GetString(CSettings::UpdateHost), UPDATE_SERVER_WIDTH);
  WriteLog("%s 업데이트 서버[%s]\r\n", "<I>", m_szUpdateServer);
  m_VoucherRecord.Reset();
  m_nTestBaseLon = TEST_BASE_LON;
  m_nTestBaseLat = TEST_BASE_LAT;
}

CCallData::~CCallData() {
  // Deleting leaves it usable, so worker threads still running at exit may take it.
  DeleteCriticalSection(&m_csCallRecord);
  DeleteCriticalSection(&m_csServerTime);
}

// ---- identity ----

void CCallData::InitServerAddress() {
  const char* pszHost = CSettings::GetString(CSettings::DispatchHost);
  CDispatchServer::SetAddress(pszHost, CSettings::GetInt(CSettings::DispatchPort));

  // The groups between dots, one byte each; a fifth group has no byte to go to.
  memset(m_abCallServerIp, 0, sizeof(m_abCallServerIp));
  const char* p = pszHost;
  for (int i = 0; i < 4 && p != nullptr && *p != 0; ++i) {
    m_abCallServerIp[i] = static_cast<BYTE>(atoi(p));
    p = strchr(p, '.');
    if (p != nullptr) ++p;
  }
  PutBe16(m_abCallServerPort, CALL_SERVER_PORT_FIELD);
}

void CCallData::SetOnce(char* pField, int nWidth, const char* pText, int nLength, const char* pszLogFormat) {
  if (pText == nullptr || nLength < 1 || nLength > nWidth || pField[0] != 0) return;
  memset(pField, 0, nWidth + 1);
  memcpy(pField, pText, nLength);
  WriteLog(pszLogFormat, "<I>", pField);
}

void CCallData::SetModemPhoneNum(const char* pText, int nLength) {
  if (GetModemPhoneNum()[0]) return;  // the first number stays
  SetOnce(m_szModemPhoneNum, MODEM_PHONE_WIDTH, pText, nLength, "%s 모뎀 전화번호[%s]\r\n");
  if (m_szModemPhoneNum[0]) m_pModemPhoneNum.store(m_szModemPhoneNum, std::memory_order_release);
}

void CCallData::SetCarNumberDigits(const char* pText, int nLength) {
  SetOnce(m_szCarNumberDigits, CAR_NUMBER_DIGITS_WIDTH, pText, nLength, "%s 차량숫자번호[%s]\r\n");
}

void CCallData::SetCarNumber(const char* pText, int nLength) {
  SetOnce(m_szCarNumber, CAR_NUMBER_WIDTH, pText, nLength, "%s 차량번호[%s]\r\n");
}

void CCallData::SetModemVersion(const char* pText, int nLength) {
  SetOnce(m_szModemVersion, MODEM_VERSION_WIDTH - 1, pText, nLength, "%s 모뎀버전[%s]\r\n");
}

void CCallData::SetModelName(const char* pText, int nLength) {
  SetOnce(m_szModelName, MODEL_NAME_WIDTH - 1, pText, nLength, "%s 모델이름[%s]\r\n");
}

void CCallData::SetTerminalVersion(const char* pText, int nLength) {
  SetOnce(m_szTerminalVersion, VERSION_WIDTH - 1, pText, nLength, "%s 단말기버전[%s]\r\n");
}

void CCallData::SetDriverId(const char* pText, int nLength) {
  memset(m_szDriverId, 0, sizeof(m_szDriverId));
  memset(m_abDriverNumber, 0, sizeof(m_abDriverNumber));
  // Exactly five characters; the length given bounds the read, so a text cut at five bytes
  // counts only when none of them is NUL.
  if (pText != nullptr && nLength == DRIVER_ID_WIDTH - 1 && memchr(pText, 0, nLength) == nullptr) {
    memcpy(m_szDriverId, pText, nLength);
    PutBe16(m_abDriverNumber, static_cast<WORD>(atoi(m_szDriverId)));
  }
  WriteLog("%s 운전자 ID[%s]\r\n", "<I>", m_szDriverId);
}

void CCallData::SetMeterId(char cId) {
  m_cMeterId = cId;
  WriteLog("%s 미터기 ID[%c]\r\n", "<I>", cId);
}

void CCallData::SetModemVolume(int nVolume) {
  m_bModemVolume = static_cast<BYTE>(nVolume);
  WriteLog("%s 모뎀볼륨[%d]\r\n", "<I>", nVolume);
}

void CCallData::SetUpdateServer(const char* pszHost) {
  PutText(m_szUpdateServer, UPDATE_SERVER_WIDTH, pszHost, UPDATE_SERVER_WIDTH);
  WriteLog("%s 업데이트 서버[%s]\r\n", "<I>", m_szUpdateServer);
}

void CCallData::GetCallServerIp(BYTE* pOut, int nSize) const {
  if (pOut != nullptr && nSize >= 4) memcpy(pOut, m_abCallServerIp, 4);
}

int CCallData::GetCallServerPort() const { return GetBe16(m_abCallServerPort); }

// ---- ride state ----

int CCallData::SetRideState(int nState) {
  // Only the main window reports the meter. The received flag goes up after both states, since a
  // request thread waiting in GetRideCode reads them as soon as it sees the flag.
  if (m_bRideStateInit.load() == 0) {
    m_nRideState = nState;
    m_nRideStateSent = nState;
    m_bRideStateInit = 1;
    WriteLog("%s 초기 승빈차 상태 설정[%s]\r\n", "<I>", nState != 0 ? "승차" : "빈차");
  }

  if (nState == 1) {
    if (m_nRideState.load() == 0) m_dwBoardingTick = GetTickCount();
  } else {
    if (nState == 0 && m_nRideState.load() == 1) m_bRideEnd = 1;
    m_dwBoardingTick = 0;
    m_bTakeOnManual = 0;
  }
  m_nRideState = nState;

  if (nState == 1) {
    m_bCallInfoAbort = 1;
    m_bSendGpsAbort = 1;
    if (m_CallRecord.GetState() == CALLSTATE_DISPATCHING) {
      WriteLog("%s 승빈차 상태[%s]\r\n", "<I>", "승차");
      return 1;
    }
  }
  WriteLog("%s 승빈차 상태[%s]\r\n", "<I>", nState == 0 ? "빈차" : "승차");
  return 0;
}

int CCallData::GetRideCode() {
  if (m_bRideStateInit.load() == 0 && m_nRideCodeWaits.load() < RIDE_CODE_WAIT_RUNS) {
    ++m_nRideCodeWaits;
    for (int i = 0; i < RIDE_CODE_WAIT_STEPS && m_bRideStateInit.load() == 0; ++i) Sleep(100);
  }
  const int nSent = m_nRideStateSent.load();
  const int nNow = m_nRideState.load();
  BYTE bCode;
  if (nSent == 1)
    bCode = nNow == 1 ? RIDECODE_OCCUPIED : RIDECODE_ALIGHTED;
  else
    bCode = nNow == 1 ? RIDECODE_BOARDED : RIDECODE_EMPTY;
  m_bRideCode = bCode;
  return bCode;
}

void CCallData::SetRideCodeSent(int nCode) {
  if (nCode == RIDECODE_ALIGHTED) {
    {
      CRecordLock lock(&m_csCallRecord);
      m_CallRecord.ClearCallId();
    }
    DeleteStateFile("CallID.dat");
  }
  switch (nCode) {
    case 0: WriteLog("%s 승빈차 전송상태0 [@@@@@ 빈차 -> 빈차 @@@@@]\r\n", "<I>"); break;
    case 1: WriteLog("%s 승빈차 전송상태1 [@@@@@ 빈차 -> 승차 @@@@@]\r\n", "<I>"); break;
    case 2: WriteLog("%s 승빈차 전송상태2 [@@@@@ 승차 -> 빈차 @@@@@]\r\n", "<I>"); break;
    case 3: WriteLog("%s 승빈차 전송상태3 [@@@@@ 승차 -> 승차 @@@@@]\r\n", "<I>"); break;
    default: WriteLog("%s 승빈차 전송상태 전송 오류[%d]\r\n", "<E>", nCode); break;
  }
  m_nRideStateSent = (nCode == RIDECODE_BOARDED || nCode == RIDECODE_OCCUPIED) ? 1 : 0;
}

void CCallData::SetSendGpsAbort(int bBoth) {
  m_bSendGpsAbort = 1;
  if (bBoth == 1) m_bTakeOnSendGpsAbort = 1;
}

void CCallData::ClearSendGpsAbort() {
  m_bSendGpsAbort = 0;
  m_bTakeOnSendGpsAbort = 0;
}

int CCallData::CheckCallInfoAbort() const {
  const int bFlag = m_bCallInfoAbort.load();
  if (bFlag == 1 || m_nRideState.load() == 1) return 1;
  return bFlag;
}

// ---- take-on call ----

int CCallData::CheckTakeOnCall(int* pOutOfferSwitch, int* pOutStarted) {
  // A difference of ticks, so the comparison holds across the 49.7-day wrap.
  const DWORD dwElapsed = GetTickCount() - m_dwBoardingTick.load();
  const int bTimePassed = dwElapsed > static_cast<DWORD>(m_bTakeOnTime.load()) * 60000u;
  const int bOccupied = m_nRideState.load() == 1;
  int bOpen = 0;

  if (m_bCallLogin.load() == 0) {
    bOpen = 0;
  } else if (m_bTakeOnType.load() == TAKEON_TYPE_AUTO) {
    bOpen = bOccupied && bTimePassed;
  } else if (m_bTakeOnType.load() == TAKEON_TYPE_MANUAL && bOccupied) {
    if (m_bTakeOnManual.load() == 1) {
      bOpen = 1;
    } else if (m_bTakeOnActive.load() != 1 && bTimePassed) {
      if (pOutOfferSwitch != nullptr) *pOutOfferSwitch = 1;
    }
  }

  if (bOpen) {
    if (m_bTakeOnActive.load() == 0 && pOutStarted != nullptr) {
      *pOutStarted = 1;
      WriteLog("%s 승차중배차[%s]\r\n", "<I>", "시작");
      m_bTakeOnActive = 1;
    }
    return m_bTakeOnActive.load();
  }
  if (m_bTakeOnActive.load() == 1) WriteLog("%s 승차중배차[%s]\r\n", "<I>", "종료");
  m_bTakeOnActive = 0;
  return 0;
}

void CCallData::SetTakeOnCallManual(int bFlag) {
  m_bTakeOnManual = bFlag ? 1 : 0;
  WriteLog("%s 승차중배차 수동설정[%s]\r\n", "<I>", bFlag ? kOnOffSet : kOnOffEnd);
}

int CCallData::PromoteTakeOnCall() {
  CRecordLock lock(&m_csCallRecord);
  if (m_nRideState.load() == 1 || m_TakeOnCallRecord.GetState() != CALLSTATE_DISPATCHED ||
      m_bCallLogin.load() == 0)
    return 0;
  m_CallRecord = m_TakeOnCallRecord;
  ClearTakeOnCallRecord();
  m_TakeOnCallRecord.ClearCallId();
  DeleteCallDataTakeOnFile();
  SaveCallDataFile();
  return 1;
}

// ---- call records ----

void CCallData::ClearRecordKeepingId(CCallRecord& record) {
  if (record.GetType() == CALLTYPE_TOUR_RESERVE) record.ClearCallId();
  record.ClearKeepingId();
}

void CCallData::ClearCallRecord() {
  CRecordLock lock(&m_csCallRecord);
  ClearRecordKeepingId(m_CallRecord);
  m_bDispatching = 0;
}

void CCallData::ClearTakeOnCallRecord() {
  CRecordLock lock(&m_csCallRecord);
  ClearRecordKeepingId(m_TakeOnCallRecord);
}

void CCallData::ClearDeferredCallRecord() {
  CRecordLock lock(&m_csCallRecord);
  m_DeferredCallRecord.Reset();
  m_bDispatching = 0;
}

void CCallData::ClearTourReserveCall() {
  CRecordLock lock(&m_csCallRecord);
  if (m_CallRecord.GetType() == CALLTYPE_TOUR_RESERVE)
    ClearCallRecord();
  else if (m_TakeOnCallRecord.GetType() == CALLTYPE_TOUR_RESERVE)
    ClearTakeOnCallRecord();
}

int CCallData::IsAcceptType(int nType, int bTakeOn) const {
  switch (nType) {
    case 2: case 7: case 8: case 9: case 11: return 1;
    case 13: return bTakeOn ? 0 : 1;
    default: return 0;
  }
}

int CCallData::IsAcceptTypeCall() const {
  return IsAcceptType(m_CallRecord.GetType(), 0) || IsAcceptType(m_TakeOnCallRecord.GetType(), 1);
}

int CCallData::IsTourReserveCall() const {
  return m_CallRecord.GetType() == CALLTYPE_TOUR_RESERVE || m_TakeOnCallRecord.GetType() == CALLTYPE_TOUR_RESERVE;
}

int CCallData::IsTourCall() const {
  const int nType = m_CallRecord.GetType();
  const int nTakeOn = m_TakeOnCallRecord.GetType();
  return (nType >= CALLTYPE_TOUR_RESERVE && nType <= CALLTYPE_TOUR_11) ||
         (nTakeOn >= CALLTYPE_TOUR_RESERVE && nTakeOn <= CALLTYPE_TOUR_11);
}

int CCallData::IsAppCallStartName(const char* pszName) {
  if (pszName == nullptr) return 0;
  for (const char* pszPrefix : kAppCallPrefixes)
    if (strncmp(pszName, pszPrefix, strlen(pszPrefix)) == 0) return 1;
  return 0;
}

int CCallData::IsTCall() const { return m_CallRecord.HasPrefix("[T]"); }

int CCallData::IsVoucherCall() const { return m_CallRecord.HasPrefix("[V]") || m_TakeOnCallRecord.HasPrefix("[V]"); }

int CCallData::CheckCallCancelID(const char* pszId) {
  if (pszId == nullptr) return 0;
  CRecordLock lock(&m_csCallRecord);
  const char* pszCallId = m_CallRecord.GetCallId();
  const char* pszTakeOnId = m_TakeOnCallRecord.GetCallId();
  WriteLog("%s %s 콜취소ID[%s] 현재 콜ID[%s] 승차중배차 콜ID[%s]\r\n", "<I>", "CCallData::CheckCallCancelID", pszId,
           pszCallId, pszTakeOnId);
  if ((pszCallId[0] == 0 && pszTakeOnId[0] == 0) ||
      (m_CallRecord.GetState() != CALLSTATE_DISPATCHED && m_TakeOnCallRecord.GetState() != CALLSTATE_DISPATCHED))
    return 0;
  if (pszCallId[0] != 0 && strncmp(pszId, pszCallId, strlen(pszCallId)) == 0) {
    WriteLog("%s %s 콜ID[%s] 취소\r\n", "<I>", "CCallData::CheckCallCancelID", pszCallId);
    return 1;
  }
  if (pszTakeOnId[0] != 0 && strncmp(pszId, pszTakeOnId, strlen(pszTakeOnId)) == 0) {
    WriteLog("%s %s 승차중배차 콜ID[%s] 취소\r\n", "<I>", "CCallData::CheckCallCancelID", pszTakeOnId);
    return 1;
  }
  return 0;
}

const char* CCallData::GetCallInfoTypeText(int nType) {
  const char* pszText;
  switch (nType) {
    case 1: pszText = "콜접수승인"; break;
    case 2: pszText = "콜접수취소"; break;
    case 3: pszText = "콜접수자동취소"; break;
    case 4: pszText = "탑승성공"; break;
    case 5: pszText = "탑승실패"; break;
    case 6: pszText = "콜접수승인 후 배차취소"; break;
    case 8: pszText = "콜접수승인 후 배차승인"; break;
    default: pszText = "알수없음"; break;
  }
  PutText(m_szCallInfoTypeText, CALL_INFO_TYPE_TEXT_WIDTH, pszText, CALL_INFO_TYPE_TEXT_WIDTH);
  return m_szCallInfoTypeText;
}

void CCallData::LogRecord(const CCallRecord& record, int bTakeOn) {
  const char* pszFrame = bTakeOn ? "%s ########################### 승차중배차정보 ###########################\r\n"
                                 : "%s ########################### 콜정보 ###########################\r\n";
  WriteLog(pszFrame, "<I>");
  switch (record.GetState()) {
    case CALLSTATE_DISPATCHED: WriteLog("%s 콜진행상황[배차성공]\r\n", "<I>"); break;
    case CALLSTATE_LOST: WriteLog("%s 콜진행상황[배차탈락]\r\n", "<I>"); break;
    case CALLSTATE_DISPATCHING: WriteLog("%s 콜진행상황[배차중]\r\n", "<I>"); break;
    default: WriteLog("%s 콜진행상황[콜정보없음]\r\n", "<I>"); break;
  }
  WriteLog("%s 콜ID[%s] 콜타입[%s][%d]\r\n", "<I>", record.GetCallId(),
           IsAcceptType(record.GetType(), bTakeOn) ? "접수" : "강제", record.GetType());
  WriteLog("%s 전화번호[%s] 표출여부[%s] 음성통화[%s]\r\n", "<I>", record.GetPhone(),
           record.GetPhoneDisplay() ? "표출" : "비표출", record.GetVoiceCall() ? "가능" : "불가능");
  WriteLog("%s 출발지 이름[%s] 경도[%d] 위도[%d]\r\n", "<I>", record.GetStartName(), record.GetStartLon(),
           record.GetStartLat());
  WriteLog("%s 목적지 이름[%s] 경도[%d] 위도[%d]\r\n", "<I>", record.GetArrivalName(), record.GetArrivalLon(),
           record.GetArrivalLat());
  WriteLog("%s 추가요금[%s] 메모[%s]\r\n", "<I>", record.GetAdditionalFee(), record.GetMemo());
  WriteLog(pszFrame, "<I>");
}

void CCallData::LogCallRecord() {
  CRecordLock lock(&m_csCallRecord);
  LogRecord(m_CallRecord, 0);
}

void CCallData::LogTakeOnCallRecord() {
  CRecordLock lock(&m_csCallRecord);
  LogRecord(m_TakeOnCallRecord, 1);
}

// ---- voucher calls ----

void CCallData::SetVoucherCall(int bBoarded, int bForTakeOn) {
  CRecordLock lock(&m_csCallRecord);
  if (!IsVoucherCall()) {
    m_VoucherRecord.Reset();
    return;
  }
  if (bForTakeOn == 1 && m_VoucherRecord.IsPending()) {
    WriteLog("%s 기존 Voucher Call이 있으므로 승차중배차 Voucher Call 보고 안함\r\n", "<I>");
    return;
  }
  const CCallRecord& record = bForTakeOn == 1 ? m_TakeOnCallRecord : m_CallRecord;
  m_VoucherRecord.Reset();
  m_VoucherRecord.SetVoucher(record.GetCallId(), record.GetSaveTime(), bBoarded, record.GetPhone(),
                             record.GetStartName(), record.GetArrivalName(), m_szCarNumber);
  LogVoucher(0);
  SaveVoucherFile();
}

void CCallData::SetVoucherMeterData(const char* pData, int nLength) {
  m_VoucherRecord.SetMeterData(pData, nLength);
  m_VoucherRecord.SetCarNumber(m_szCarNumber);
  LogVoucher(1);
  SaveVoucherFile();
}

int CCallData::GetVoucherRouteGuide() const {
  if (!IsVoucherCall()) return 0;
  return m_bVoucherRouteGuide.load();
}

void CCallData::SetVoucherRouteGuide(int bFlag) {
  if (!IsVoucherCall()) return;
  m_bVoucherRouteGuide = bFlag ? 1 : 0;
  WriteLog("%s Voucher Call 길안내[%s]\r\n", "<I>", bFlag ? kOnOffSet : "해제");
}

void CCallData::LogVoucher(int bFull) {
  enum { TEXT = 257 };
  char szA[TEXT], szB[TEXT], szC[TEXT], szD[TEXT];
  const CVoucherRecord& v = m_VoucherRecord;
  const char* pszFrame = "%s ########################### Voucher 정보 ###########################\r\n";
  WriteLog(pszFrame, "<I>");
  v.GetReceiveTime(szA, TEXT);
  v.GetDispatchTime(szB, TEXT);
  WriteLog("%s 접수시간[%s] 배차시간[%s] 콜결과[%s]\r\n", "<I>", szA, szB, v.IsCallSuccess() ? "성공" : "실패");
  v.GetPhone(szA, TEXT);
  v.GetOrigin(szB, TEXT);
  v.GetDestination(szC, TEXT);
  v.GetCarNumber(szD, TEXT);
  WriteLog("%s 전화번호[%s] 출발지[%s] 목적지[%s] 차량번호[%s]\r\n", "<I>", szA, szB, szC, szD);
  if (bFull == 1) {
    v.GetVehicleId(szA, TEXT);
    v.GetDriverId(szB, TEXT);
    v.GetApprovalNumber(szC, TEXT);
    WriteLog("%s 차량ID[%s] 운전자ID[%s] 승인번호[%s]\r\n", "<I>", szA, szB, szC);
    v.GetTransactionTime(szA, TEXT);
    v.GetBoardingTime(szB, TEXT);
    v.GetAlightingTime(szC, TEXT);
    v.GetBaseTransactionDate(szD, TEXT);
    WriteLog("%s 거래시간[%s] 승차시간[%s] 하차시간[%s] 원거래일자[%s]\r\n", "<I>", szA, szB, szC, szD);
    WriteLog("%s 거리[%d] 미터기요금[%d] 기타요금[%d]\r\n", "<I>", v.GetDistance(), v.GetMeterFare(), v.GetOtherFee());
    const char* pszKind = v.IsCard() ? "카드" : v.IsPrepaidCard() ? "선불카드" : v.IsIncomeDeduction() ? "소득공제" : "현금";
    WriteLog("%s 할인금액[%d] 결재금액[%d] [%s][%s]\r\n", "<I>", v.GetDiscount(), v.GetPayment(),
             v.IsApprovalCancel() ? "승인취소" : "승인", pszKind);
  }
  WriteLog(pszFrame, "<I>");
}

// ---- server-set state, locks ----

const char* CCallData::GetServiceLockMessage(int nCode) {
  for (const LockMessage& m : kLockMessages)
    if (m.nCode == nCode) return m.pszText;
  return "";
}

void CCallData::SetSmsLock(int nCode) {
  m_bSmsLock = static_cast<BYTE>(nCode);
  if (nCode == SVCLOCK_RESUME) SetCallLock(SVCLOCK_NONE);
  const int nStored = m_bSmsLock.load();
  if (nStored >= 1 && nStored <= 9)
    WriteLog("%s %s[%d] %s\r\n", "<I>", "CCallData::SetSmsLock", __LINE__, GetServiceLockMessage(nStored));
  SaveSmsLock();
}

void CCallData::SetCallLock(int nCode) {
  m_bCallLock = static_cast<BYTE>(nCode);
  if (nCode == SVCLOCK_RESUME) SetSmsLock(SVCLOCK_NONE);
  const int nStored = m_bCallLock.load();
  if (nStored >= 1 && nStored <= 9)
    WriteLog("%s %s[%d] %s\r\n", "<I>", "CCallData::SetCallLock", __LINE__, GetServiceLockMessage(nStored));
}

int CCallData::GetServiceLockCode() const {
  const int nCall = m_bCallLock.load();
  return nCall != 0 ? nCall : m_bSmsLock.load();
}

int CCallData::IsCallServiceLocked() const {
  const int nCall = m_bCallLock.load();
  const int nSms = m_bSmsLock.load();
  auto isStop = [](int n) { return n == SVCLOCK_CALL_STOP || n == SVCLOCK_CALL_CARD_STOP || n == SVCLOCK_CARD_ONLY; };
  if (isStop(nCall) || isStop(nSms)) return 1;
  return (nCall == SVCLOCK_CALL_TORVIK_STOP || nSms == SVCLOCK_CALL_TORVIK_STOP) && nCall != SVCLOCK_RESUME &&
         nSms != SVCLOCK_RESUME;
}

int CCallData::IsCardServiceLocked() const {
  const int nCall = m_bCallLock.load();
  const int nSms = m_bSmsLock.load();
  return nCall == SVCLOCK_CARD_STOP || nCall == SVCLOCK_CALL_CARD_STOP || nSms == SVCLOCK_CARD_STOP ||
         nSms == SVCLOCK_CALL_CARD_STOP;
}

int CCallData::IsServiceStopped() const {
  const int nCall = m_bCallLock.load();
  const int nSms = m_bSmsLock.load();
  return nCall == SVCLOCK_CALL_CARD_STOP || nCall == SVCLOCK_CALL_TORVIK_STOP || nSms == SVCLOCK_CALL_CARD_STOP ||
         nSms == SVCLOCK_CALL_TORVIK_STOP;
}

const char* CCallData::GetServiceLockText() const {
  static const int kOrder[] = {SVCLOCK_CALL_STOP, SVCLOCK_CARD_STOP, SVCLOCK_CALL_CARD_STOP,
                               SVCLOCK_CARD_ONLY, SVCLOCK_RESUME, SVCLOCK_CALL_TORVIK_STOP};
  const int nCall = m_bCallLock.load();
  const int nSms = m_bSmsLock.load();
  for (int nCode : kOrder)
    if (nCall == nCode || nSms == nCode) return GetServiceLockMessage(nCode);
  return "";
}

int CCallData::IsExternalCallState() const { return m_bCarState.load() == CARSTATE_EXTERNAL; }

int CCallData::IsRestState() const {
  const int n = m_bCarState.load();
  return n == CARSTATE_REST3 || n == CARSTATE_REST5;
}

int CCallData::IsCarState7() const { return m_bCarState.load() == CARSTATE_7; }

int CCallData::IsGpsSendState() const {
  const int n = m_bCarState.load();
  return n >= CARSTATE_WAIT1 && n <= CARSTATE_EXTERNAL && m_bGpsSend.load() != 0;
}

void CCallData::SetGpsReport(int nPeriod, int nInterval, int bSend) {
  m_bGpsPeriod = static_cast<BYTE>(nPeriod);
  m_bGpsInterval = static_cast<BYTE>(nInterval);
  m_bGpsSend = bSend ? 1 : 0;
}

DWORD CCallData::SetLoginTime() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  char szTime[64];
  snprintf(szTime, sizeof(szTime), "%04d/%02d/%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
           st.wMinute, st.wSecond);
  PutText(m_szLoginTime, LOGIN_TIME_WIDTH, szTime, LOGIN_TIME_WIDTH);
  const DWORD dwTick = GetTickCount();
  m_dwLoginTick = dwTick;
  m_nBoardingSuccess = 0;
  m_nBoardingFail = 0;
  return dwTick;
}

void CCallData::SetCompanyId(const char* pText, int nLength) {
  PutText(m_szCompanyId, COMPANY_ID_WIDTH, pText, nLength);
}

// ---- waiting area, notice, pushed data ----

void CCallData::SetWaitArea(int nCode, int bRegistered, int nNumber, const char* pName, int nNameLength) {
  m_wWaitAreaCode = static_cast<WORD>(nCode);
  m_bWaitAreaRegistered = bRegistered ? 1 : 0;
  m_bWaitAreaNumber = static_cast<BYTE>(nNumber);
  PutText(m_szWaitAreaName, WAIT_AREA_NAME_WIDTH, pName, nNameLength);
}

void CCallData::ClearWaitArea() {
  m_wWaitAreaCode = 0;
  m_bWaitAreaRegistered = 0;
  m_bWaitAreaNumber = 0;
  memset(m_szWaitAreaName, 0, sizeof(m_szWaitAreaName));
}

void CCallData::SetSms(const char* pDate, int nDateLength, const char* pText, int nTextLength) {
  PutText(m_szSmsDate, SMS_DATE_WIDTH, pDate, nDateLength);
  PutText(m_szSmsText, SMS_TEXT_WIDTH, pText, nTextLength);
  SYSTEMTIME st;
  GetLocalTime(&st);
  char szToday[32];
  snprintf(szToday, sizeof(szToday), "%04d%02d%02d", st.wYear, st.wMonth, st.wDay);
  m_bSmsToday = strncmp(m_szSmsDate, szToday, 8) == 0 ? 1 : 0;
}

int CCallData::IsSmsPresent() const { return m_szSmsDate[0] != 0 && m_szSmsText[0] != 0; }

int CCallData::IsSmsDateSeen() const { return memcmp(m_szSmsDate, m_szLastSmsDate, SMS_DATE_WIDTH) == 0; }

void CCallData::SetLastSmsDate() { memcpy(m_szLastSmsDate, m_szSmsDate, SMS_DATE_WIDTH); }

void CCallData::SetUdpData(const char* pData, int nLength) {
  PutText(m_szUdpData, UDP_DATA_WIDTH, pData, nLength);
}

void CCallData::SetCallInfoUdpData(const char* pData, int nLength) {
  PutText(m_szCallInfoUdpData, UDP_DATA_WIDTH, pData, nLength);
}

int CCallData::CheckDmbSpeed(int nSpeed) {
  (void)nSpeed;
  return 0;
}

void CCallData::DeleteStateFile(const char* pszName) {
  char szPath[MAX_PATH];
  snprintf(szPath, sizeof(szPath), "%s\\%s", kStateFolder, pszName);
  CPatchList::RM(szPath);
}
