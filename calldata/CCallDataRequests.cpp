// The dispatch-server exchanges of the ride and call workflow: login, vehicle state, server time,
// the track report with its call offers, the call answers and the boarding result. Each fills its
// message from the object, runs it and applies the reply; the calling thread decides on retries.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CCallData.h"
#include "CCall_Packet_CallLogin.h"
#include "CCall_Packet_CallResult.h"
#include "CCall_Packet_CarState.h"
#include "CBlockingSocket.h"
#include "CGpsBlock.h"
#include "CLogWriter.h"
#include "CRecordLock.h"
#include "NetDefs.h"
#include "OrderMask.h"

namespace {

enum {
  CARSTATE_SEND_TRIES = 2,
  CARSTATE_RETRY_MS = 2000,
  RESULT_BLOCK_TRIES = 3,
  GPS_PERIOD_MIN = 30,
  GPS_PERIOD_MAX = 100,
  GPS_PERIOD_DEFAULT = 60,
};

// The take-on call's answers are never cut short: nothing sets this.
const std::atomic<int> g_bNeverCancel{0};

int Len(const char* psz, int nMax) { return static_cast<int>(strnlen(psz, nMax)); }

const char* CarStateKindText(int nKind) {
  switch (nKind) {
    case CARSTATE_QUERY: return "차량조회";
    case CARSTATE_WAIT: return "배차대기";
    case CARSTATE_EXTERNAL_CALL: return "외부콜";
    case CARSTATE_TERMINAL_DISPATCH: return "단말기배차";
    default: return "휴식";
  }
}

const char* VehicleStateText(int nState) {
  switch (nState) {
    case 1: case 2: case 4: return "배차대기";
    case 3: case 5: return "휴식";
    case 6: return "외부콜";
    default: return "차량없음";
  }
}

}  // namespace

int CCallData::FillGpsBlock(BYTE* pBlock, int nTries, int* pnOverflow) {
  CGpsBlock block;
  int nLength = 0;
  for (int i = 0; i < nTries; ++i) {
    if (i > 0) Sleep(1000);
    nLength = CGpsBlock::FillTrack(reinterpret_cast<char*>(block.GetData()), CGpsBlock::BLOCK_SIZE, pnOverflow);
    if (block.HasPosition()) break;
  }
  memcpy(pBlock, block.GetData(), CGpsBlock::BLOCK_SIZE);
  return nLength;
}

void CCallData::GetLocalIp(BYTE* pOut) {
  if (pOut == NULL) return;
  char szIp[32] = {};
  CBlockingSocket::GetLocalIpAddress(szIp);
  szIp[sizeof(szIp) - 1] = 0;
  memset(pOut, 0, 4);
  const char* p = szIp;
  for (int i = 0; i < 4 && p != NULL && *p != 0; ++i) {
    pOut[i] = static_cast<BYTE>(atoi(p));
    p = strchr(p, '.');
    if (p != NULL) ++p;
  }
}

// ---- login ----

int CCallData::ReqCallLogin() {
  WriteLog("%s ReqCallLogin Start\r\n", "<I>");
  if (!GetModemPhoneNum()[0]) return 0;
  CCall_Packet_CallLogin packet;
  CCall_Packet_Header& header = packet.GetHeader();
  header.SetPhoneNumber(GetModemPhoneNum(), Len(GetModemPhoneNum(), MODEM_PHONE_WIDTH));
  header.SetDriverNumber(m_abDriverNumber, 2);
  header.SetServerIp(m_abCallServerIp, 4);
  header.SetServerPort(m_abCallServerPort, 2);
  CGpsBlock block;
  packet.SetGpsBlock(block.GetData(), FillGpsBlock(block.GetData(), 1, NULL));

  const int nCode = GetRideCode();
  header.SetRideCode(static_cast<BYTE>(nCode));
  // The login restarts the server's view of the ride: a passage not yet told is not told again.
  if (m_bRideCode.load() == RIDECODE_ALIGHTED) m_bRideCode = RIDECODE_OCCUPIED;
  if (m_bRideCode.load() == RIDECODE_BOARDED) m_bRideCode = RIDECODE_EMPTY;

  const int nResult = packet.RequestCallLogin();
  WriteLog("%s ReqCallLogin 결과[%08x] 운전자 ID[%s] GPS 전송수[%d] Ride Code[%d]\r\n", "<I>", nResult, m_szDriverId,
           block.GetPairCount(), nCode);
  if (!(nResult & REQ_REPLY_READ)) return 0;
  m_bCallLogin = packet.IsLoginOk() ? 1 : 0;
  WriteLog("%s ReqCallLogin 운전자 ID[%s]\r\n", "<I>", m_bCallLogin.load() ? "등록" : "비등록");
  return 1;
}

// ---- vehicle state ----

void CCallData::FillCarStateRequest(CCall_Packet_CarState& packet, int nSubType, int* pnOverflow, CGpsBlock& block) {
  CCall_Packet_Header& header = packet.GetHeader();
  header.SetPhoneNumber(GetModemPhoneNum(), Len(GetModemPhoneNum(), MODEM_PHONE_WIDTH));
  if (GetCallLogin() == 1) header.SetDriverNumber(m_abDriverNumber, 2);
  header.SetSubType(static_cast<BYTE>(nSubType));
  {
    CRecordLock lock(&m_csCallRecord);
    const char* pszId = m_CallRecord.GetCallId();
    header.SetCallId(pszId, Len(pszId, CCallRecord::CALL_ID_WIDTH));
  }
  header.SetLastSmsDate(m_szLastSmsDate, Len(m_szLastSmsDate, SMS_DATE_WIDTH));
  header.SetServerIp(m_abCallServerIp, 4);
  header.SetServerPort(m_abCallServerPort, 2);
  packet.SetTerminalVersion(m_szTerminalVersion, Len(m_szTerminalVersion, VERSION_WIDTH));
  packet.SetCallVersion(m_szCallVersion, Len(m_szCallVersion, VERSION_WIDTH));
  packet.SetMapAppVersion(m_szTorvikVersion, Len(m_szTorvikVersion, VERSION_WIDTH));
  packet.SetLauncherVersion(m_szLauncherVersion, Len(m_szLauncherVersion, VERSION_WIDTH));
  packet.SetGpsBlock(block.GetData(), FillGpsBlock(block.GetData(), 1, pnOverflow));
}

int CCallData::ReqCarState(int nKind, int bForceEmpty, int* pnPromoted, int* pnTrackOverflow, int* pnEmptyAcked) {
  WriteLog("%s ReqCarState Start\r\n", "<I>");
  if (!GetModemPhoneNum()[0]) return 0;
  const int nSubType = (nKind == CARSTATE_QUERY && m_bCarState.load() == CARSTATE_EXTERNAL) ? CARSTATE_EXTERNAL_CALL : nKind;
  const int bLogin = GetCallLogin() == 1;

  CCall_Packet_CarState packet;
  CCall_Packet_Header& header = packet.GetHeader();
  CGpsBlock block;
  FillCarStateRequest(packet, nSubType, pnTrackOverflow, block);

  const int nComputed = GetRideCode();
  int nCode;
  if (m_bCallIDSend.load() == 1) {
    WriteLog("%s 빈차 강제 전송[Call ID]\r\n", "<I>");
    nCode = RIDECODE_ALIGHTED;
  } else {
    // A dispatched call's boarding is told by the boarding result, not here.
    nCode = (nComputed == RIDECODE_BOARDED && GetCallState() == CALLSTATE_DISPATCHED) ? RIDECODE_EMPTY : nComputed;
    if (bForceEmpty == 1 && nCode == RIDECODE_OCCUPIED) {
      WriteLog("%s 빈차 강제 전송[빈차]\r\n", "<I>");
      nCode = RIDECODE_ALIGHTED;
    }
  }
  if (nSubType == CARSTATE_EXTERNAL_CALL) {
    // An external-call vehicle never reports a passenger.
    const int nBefore = nCode;
    if (nCode == RIDECODE_OCCUPIED) nCode = RIDECODE_ALIGHTED;
    if (nCode == RIDECODE_BOARDED) nCode = RIDECODE_EMPTY;
    WriteLog("%s 외부콜 강제 전송[%d -> %d]\r\n", "<I>", nBefore, nCode);
  }
  header.SetRideCode(static_cast<BYTE>(nCode));

  int nResult = 0;
  for (int i = 0; i < CARSTATE_SEND_TRIES; ++i) {
    if (i > 0) Sleep(CARSTATE_RETRY_MS);
    nResult = packet.RequestCarState();
    if (nResult & REQ_REPLY_READ) break;
  }
  char szCallId[CCallRecord::CALL_ID_WIDTH + 1] = {};
  memcpy(szCallId, header.GetData() + CCall_Packet_Header::OFF_CALL_ID, CCall_Packet_Header::TEXT_WIDTH);
  WriteLog("%s ReqCarState 결과[%08x] 콜ID[%s] 전송종류[%s] GPS 전송수[%d] Ride Code[%d]\r\n", "<I>", nResult, szCallId,
           CarStateKindText(nSubType), block.GetPairCount(), nCode);

  if (nResult & REQ_HEADER_SENT) {
    SetRideCodeSent(nCode);
    if (nCode == RIDECODE_ALIGHTED && pnEmptyAcked != NULL) *pnEmptyAcked = 1;
    if (m_bCallIDSend.load() == 1) {
      m_bCallIDSend = 0;
      WriteLog("%s %s[%s]\r\n", "<I>", "CCallData::SetCallIDSend", "해제");
    }
  }
  {
    CRecordLock lock(&m_csCallRecord);
    if (m_CallRecord.GetCallId()[0] != 0 && m_CallRecord.GetState() != CALLSTATE_DISPATCHED) SaveCallIDFile();
  }
  if ((nResult & REQ_TRAILER_SENT) && (nCode == RIDECODE_EMPTY || nCode == RIDECODE_ALIGHTED)) {
    if (pnPromoted != NULL && PromoteTakeOnCall() == 1) *pnPromoted = 1;
    if (GetCallState() != CALLSTATE_DISPATCHED && m_bAppCall.load()) {
      m_bAppCall = 0;
      WriteLog("%s AppCall[%s]\r\n", "<I>", "해제");
    }
  }
  if (!(nResult & REQ_REPLY_READ)) return 0;

  memset(m_szCompanyId, 0, sizeof(m_szCompanyId));
  SetCallLock(packet.GetLockCode());
  m_bCarState = packet.GetVehicleState();
  int nPeriod = packet.GetGpsPeriod();
  if (nPeriod < GPS_PERIOD_MIN || nPeriod > GPS_PERIOD_MAX) nPeriod = GPS_PERIOD_DEFAULT;
  SetGpsReport(nPeriod, packet.GetGpsInterval(), packet.IsGpsOn());
  char szTime[CCall_Packet_CarState::SERVER_TIME_SIZE + 1] = {};
  packet.GetServerTime(szTime, CCall_Packet_CarState::SERVER_TIME_SIZE);
  SetServerTime(szTime, CCall_Packet_CarState::SERVER_TIME_SIZE);
  char szCompany[CCall_Packet_CarState::COMPANY_ID_SIZE + 1] = {};
  packet.GetCompanyId(szCompany, CCall_Packet_CarState::COMPANY_ID_SIZE);
  SetCompanyId(szCompany, CCall_Packet_CarState::COMPANY_ID_SIZE);
  m_bVoiceDestEnable = packet.GetReplyHeader().CheckStatus();

  if (bLogin && nKind == CARSTATE_QUERY && packet.GetSmsFlag() == 1) {
    char szDate[CCall_Packet_CarState::SMS_DATE_SIZE + 1] = {};
    packet.GetSmsDate(szDate, CCall_Packet_CarState::SMS_DATE_SIZE);
    char* pszText = new char[CCall_Packet_CarState::SMS_TEXT_SIZE + 1]();
    packet.GetSmsText(pszText, CCall_Packet_CarState::SMS_TEXT_SIZE);
    SetSms(szDate, Len(szDate, CCall_Packet_CarState::SMS_DATE_SIZE), pszText,
           Len(pszText, CCall_Packet_CarState::SMS_TEXT_SIZE));
    if (m_szSmsDate[0]) {
      char szLogged[sizeof(m_szSmsText)];
      MaskOrderText(m_szSmsText, static_cast<int>(strnlen(m_szSmsText, sizeof(m_szSmsText))), szLogged, sizeof(szLogged));
      WriteLog("%s ReqCarState 기존SMS날짜[%s] SMS날짜[%s] SMS 텍스트[%s]\r\n", "<I>", m_szLastSmsDate, m_szSmsDate,
               szLogged);
    }
    delete[] pszText;
  }
  if (bLogin && packet.GetPoiCount() == 1) SetPoiResult();

  const int nState = m_bCarState.load();
  if ((nState >= 1 && nState <= 6 && m_bGpsSend.load()) || nState == CARSTATE_7) SetTerminalTime(NULL, 0);
  const int bLocked = m_bCallLock.load() != 0 || m_bSmsLock.load() != 0;
  WriteLog("%s ReqCarState 콜상태[%d][%s] %s[%d] GPS주기[%d초] GPS간격[%d초] GPS[%s] 서버시간[%s]\r\n", "<I>",
           m_bCallLock.load(), bLocked ? GetServiceLockText() : "콜동작", VehicleStateText(nState), nState,
           m_bGpsPeriod.load(), m_bGpsInterval.load(), m_bGpsSend.load() ? "전송" : "비전송", szTime);
  return 1;
}

int CCallData::ReqServerTime() {
  WriteLog("%s ReqServerTime Start\r\n", "<I>");
  if (!GetModemPhoneNum()[0]) return 0;
  CCall_Packet_CarState packet;
  CCall_Packet_Header& header = packet.GetHeader();
  CGpsBlock block;
  FillCarStateRequest(packet, CARSTATE_QUERY, NULL, block);
  const int nCode = GetRideCode();
  header.SetRideCode(static_cast<BYTE>(nCode));

  const int nResult = packet.RequestCarState();
  WriteLog("%s ReqServerTime 결과[%08x] GPS 전송수[%d] Ride Code[%d]\r\n", "<I>", nResult, block.GetPairCount(), nCode);
  if (!(nResult & REQ_REPLY_READ)) return 0;
  char szTime[CCall_Packet_CarState::SERVER_TIME_SIZE + 1] = {};
  packet.GetServerTime(szTime, CCall_Packet_CarState::SERVER_TIME_SIZE);
  SetServerTime(szTime, CCall_Packet_CarState::SERVER_TIME_SIZE);
  const int nState = packet.GetVehicleState();
  WriteLog("%s ReqServerTime 서버시간[%s][%d][%s]\r\n", "<I>", szTime, nState,
           packet.IsGpsOn() ? "전송" : "비전송");
  if (nState >= 1 && nState <= 6 && packet.IsGpsOn()) SetTerminalTime(NULL, 0);
  return 1;
}

// ---- track report and call answers ----

int CCallData::ConnectSendGps() { return m_SendGps.Connect(); }

int CCallData::DisConnectSendGps() { return m_SendGps.DisConnect(); }

void CCallData::FillCallRecord(CCallRecord& record) {
  enum { TEXT = CCall_Packet_CallInfo::TEXT_FIELD + 1 };
  char szText[TEXT];
  record.SetPhone(nullptr);
  record.SetStartName(nullptr);
  record.SetArrivalName(nullptr);
  record.ClearCallId();
  record.SetState(m_SendGps.GetCallState());
  record.SetType(m_SendGps.GetCallType());
  memset(szText, 0, sizeof(szText));
  m_SendGps.GetPhoneNumber(szText, TEXT - 1);
  record.SetPhone(szText);
  record.SetPhoneDisplay(m_SendGps.IsPhoneDisplay());
  memset(szText, 0, sizeof(szText));
  m_SendGps.GetStartName(szText, TEXT - 1);
  record.SetStartName(szText);
  record.SetStartPos(static_cast<int>(m_SendGps.GetStartX()), static_cast<int>(m_SendGps.GetStartY()));
  memset(szText, 0, sizeof(szText));
  m_SendGps.GetArrivalName(szText, TEXT - 1);
  record.SetArrivalName(szText);
  record.SetArrivalPos(static_cast<int>(m_SendGps.GetArrivalX()), static_cast<int>(m_SendGps.GetArrivalY()));
  memset(szText, 0, sizeof(szText));
  m_SendGps.GetCallId(szText, TEXT - 1);
  record.SetCallId(szText);
  // Only a reservation carries a time: another call must not keep an earlier call's.
  memset(szText, 0, sizeof(szText));
  m_SendGps.GetReserveTime(szText, CCallRecord::RESERVE_TIME_WIDTH);
  record.SetReserveTime(szText);
  record.SetVoiceCall(m_SendGps.IsVoiceCall());
  memset(szText, 0, sizeof(szText));
  m_SendGps.GetMemo(szText, TEXT - 1);
  record.SetMemo(szText);
  memset(szText, 0, sizeof(szText));
  m_SendGps.GetAdditionalFee(szText, TEXT - 1);
  record.SetAdditionalFee(szText);
}

int CCallData::ReqSendGps(int nKind, int bForTakeOn) {
  WriteLog("%s ReqSendGps Start\r\n", "<I>");
  m_bCallInfoNoReply = 0;
  if (!GetModemPhoneNum()[0]) return 0;
  CCall_Packet_Header& header = m_SendGps.GetGpsHeader();
  header.SetPhoneNumber(GetModemPhoneNum(), Len(GetModemPhoneNum(), MODEM_PHONE_WIDTH));
  if (GetCallLogin() == 1) header.SetDriverNumber(m_abDriverNumber, 2);
  header.SetWaitAreaCode(m_wWaitAreaCode.load());
  header.SetLastSmsDate(m_szLastSmsDate, Len(m_szLastSmsDate, SMS_DATE_WIDTH));
  header.SetServerIp(m_abCallServerIp, 4);
  header.SetServerPort(m_abCallServerPort, 2);
  header.GetData()[CCall_Packet_Header::OFF_FIXED] = CCall_Packet_Header::FIXED_VALUE;
  BYTE abIp[4];
  GetLocalIp(abIp);
  m_SendGps.SetLocalIp(abIp, 4);
  m_SendGps.SetUdpPort();
  WriteLog("%s 로컬IP[%d.%d.%d.%d]\r\n", "<I>", abIp[0], abIp[1], abIp[2], abIp[3]);
  CGpsBlock block;
  m_SendGps.SetGpsBlock(block.GetData(), FillGpsBlock(block.GetData(), 1, NULL));

  int nCode = GetRideCode();
  // The passage to empty is left to the vehicle-state report.
  if (nCode == RIDECODE_ALIGHTED) nCode = RIDECODE_OCCUPIED;
  if (bForTakeOn == 1) nCode = RIDECODE_TAKEON;
  header.SetRideCode(static_cast<BYTE>(nCode));

  const int nResult = m_SendGps.RequestSendGps(bForTakeOn == 1 ? &m_bTakeOnSendGpsAbort : &m_bSendGpsAbort);
  char szCallId[CCallRecord::CALL_ID_WIDTH + 1];
  {
    CRecordLock lock(&m_csCallRecord);
    memcpy(szCallId, m_CallRecord.GetCallId(), sizeof(szCallId));
  }
  WriteLog("%s ReqSendGps 결과[%08x] 전송타입[%d] SMS[%s] GPS 전송수[%d] 콜ID[%s] Ride Code[%d][%s]\r\n", "<I>", nResult,
           nKind, m_szLastSmsDate, block.GetPairCount(), szCallId, nCode, bForTakeOn == 1 ? "승차중배차" : "궤적전송");
  // CallID.dat keeps the time of the ride's last report.
  if (m_nRideState.load() == 1 && szCallId[0] != 0) SaveCallIDFile();
  if (!(nResult & REQ_REPLY_READ)) return 0;

  const int nType = m_SendGps.GetReplyHeader().GetType();
  if (nType == PKT_TYPE_SENDGPS) {
    if (m_bWaitAreaJustRegistered.load() == 1) {
      // The reply predates the registration.
      WriteLog("%s ReqSendGps 대기지역 등록 후 궤적전송응답 무시\r\n", "<I>");
      m_bWaitAreaJustRegistered = 0;
    } else {
      char szName[CCall_Packet_SendGps::WAIT_AREA_NAME_SIZE + 1] = {};
      m_SendGps.GetWaitAreaName(szName, CCall_Packet_SendGps::WAIT_AREA_NAME_SIZE);
      SetWaitArea(m_SendGps.GetWaitAreaCode(), m_SendGps.GetWaitAreaRegistered(), m_SendGps.GetWaitAreaNumber(), szName,
                  CCall_Packet_SendGps::WAIT_AREA_NAME_SIZE);
      if (m_wWaitAreaCode.load() != 0)
        WriteLog("%s ReqSendGps 지역코드[%d] 등록여부[%s] 번호[%d] 지역이름[%s]\r\n", "<I>", m_wWaitAreaCode.load(),
                 m_bWaitAreaRegistered.load() ? "등록" : "비등록", m_bWaitAreaNumber.load(), m_szWaitAreaName);
      char szDate[CCall_Packet_SendGps::SMS_DATE_SIZE + 1] = {};
      m_SendGps.GetSmsDate(szDate, CCall_Packet_SendGps::SMS_DATE_SIZE);
      char* pszText = new char[CCall_Packet_SendGps::SMS_TEXT_SIZE + 1]();
      m_SendGps.GetSmsText(pszText, CCall_Packet_SendGps::SMS_TEXT_SIZE);
      SetSms(szDate, Len(szDate, CCall_Packet_SendGps::SMS_DATE_SIZE), pszText,
             Len(pszText, CCall_Packet_SendGps::SMS_TEXT_SIZE));
      delete[] pszText;
      if (m_szSmsDate[0]) {
        char szLogged[sizeof(m_szSmsText)];
        MaskOrderText(m_szSmsText, static_cast<int>(strnlen(m_szSmsText, sizeof(m_szSmsText))), szLogged, sizeof(szLogged));
        WriteLog("%s ReqSendGps SMS날짜[%s] SMS 텍스트[%s]\r\n", "<I>", m_szSmsDate, szLogged);
      }
    }
    if (GetCallLogin() == 1 && m_SendGps.GetPoiCount() == 1) SetPoiResult();
  } else if (nType == PKT_TYPE_CALLRESULT) {
    m_bWaitAreaJustRegistered = 0;
    CRecordLock lock(&m_csCallRecord);
    if (bForTakeOn == 1) {
      FillCallRecord(m_TakeOnCallRecord);
      LogTakeOnCallRecord();
    } else {
      FillCallRecord(m_CallRecord);
      LogCallRecord();
    }
  }
  return nType;
}

int CCallData::ReqCallInfo(int nType, int bForTakeOn, int nSend) {
  if (nType == CALLINFO_ACCEPT && GetCallState() == CALLSTATE_DISPATCHED) {
    WriteLog("%s 외부콜배차로 인한 콜로직\r\n", "<I>");
    return 1;
  }
  WriteLog("%s ReqCallInfo Start\r\n", "<I>");
  if (!GetModemPhoneNum()[0]) return CALLSTATE_NONE;
  CCallRecord& record = bForTakeOn == 1 ? m_TakeOnCallRecord : m_CallRecord;
  CCall_Packet_Header& header = m_SendGps.GetCallInfoHeader();
  header.SetPhoneNumber(GetModemPhoneNum(), Len(GetModemPhoneNum(), MODEM_PHONE_WIDTH));
  if (GetCallLogin() == 1) header.SetDriverNumber(m_abDriverNumber, 2);
  header.SetSubType(static_cast<BYTE>(nType));
  header.SetLastSmsDate(m_szLastSmsDate, Len(m_szLastSmsDate, SMS_DATE_WIDTH));
  char szCallId[CCallRecord::CALL_ID_WIDTH + 1];
  {
    CRecordLock lock(&m_csCallRecord);
    memcpy(szCallId, record.GetCallId(), sizeof(szCallId));
  }
  // An empty ID still replaces the last request's: the field is the record's, whatever it holds.
  memset(header.GetData() + CCall_Packet_Header::OFF_CALL_ID, 0, CCall_Packet_Header::TEXT_WIDTH);
  header.SetCallId(szCallId, Len(szCallId, CCall_Packet_Header::TEXT_WIDTH));
  header.SetServerIp(m_abCallServerIp, 4);
  header.SetServerPort(m_abCallServerPort, 2);
  CGpsBlock block;
  m_SendGps.SetCallInfoBlock(block.GetData(), FillGpsBlock(block.GetData(), 1, NULL));
  const int nCode = bForTakeOn == 1 ? RIDECODE_TAKEON : GetRideCode();
  header.SetRideCode(static_cast<BYTE>(nCode));

  const int nResult = m_SendGps.RequestCallInfo(bForTakeOn == 1 ? &g_bNeverCancel : &m_bCallInfoAbort, nSend);
  WriteLog("%s ReqCallInfo 결과[%08x] 전송종류[%s] Send[%s] 콜ID[%s] GPS 전송수[%d] Ride Code[%d][%s]\r\n", "<I>",
           nResult, GetCallInfoTypeText(nType), nSend == 1 ? "Y" : "N", szCallId, block.GetPairCount(), nCode,
           bForTakeOn == 1 ? "승차중배차" : "콜배차");

  CRecordLock lock(&m_csCallRecord);
  auto clearRecord = [&] {
    if (bForTakeOn == 1)
      ClearTakeOnCallRecord();
    else
      ClearCallRecord();
    record.ClearCallId();
  };
  if ((nResult & REQ_TRAILER_SENT) && (nType == CALLINFO_CANCEL || nType == CALLINFO_AUTO_CANCEL)) clearRecord();
  if ((nResult & REQ_REPLY_READ) && m_SendGps.GetReplyHeader().GetType() == PKT_TYPE_CALLRESULT) {
    if (m_SendGps.GetReplyHeader().GetSubType() == CALLINFO_CONFIRM && m_SendGps.GetCallState() == 0 &&
        record.GetCallId()[0] == 0)
      WriteLog("%s 배차승인 응답 콜정보 안씀\r\n", "<I>");
    else
      FillCallRecord(record);
    if (bForTakeOn == 1)
      LogTakeOnCallRecord();
    else
      LogCallRecord();
    if (record.GetState() != CALLSTATE_DISPATCHED) {
      clearRecord();
      return CALLSTATE_NONE;
    }
    if (nType == CALLINFO_CONFIRM) {
      if (bForTakeOn == 1)
        SaveCallDataTakeOnFile();
      else
        SaveCallDataFile();
    }
    return CALLSTATE_DISPATCHED;
  }
  if (!(nResult & REQ_REPLY_READ) && (nType == CALLINFO_ACCEPT || nType == CALLINFO_CONFIRM)) m_bCallInfoNoReply = 1;
  clearRecord();
  return CALLSTATE_NONE;
}

// ---- boarding result ----

int CCallData::ReqCallResult(int bBoarded, int bForTakeOn, int bLastTry) {
  WriteLog("%s ReqCallResult Start\r\n", "<I>");
  if (!GetModemPhoneNum()[0]) return 0;
  CCall_Packet_CallResult packet;
  CCall_Packet_Header& header = packet.GetHeader();
  header.SetPhoneNumber(GetModemPhoneNum(), Len(GetModemPhoneNum(), MODEM_PHONE_WIDTH));
  if (GetCallLogin() == 1) header.SetDriverNumber(m_abDriverNumber, 2);
  header.SetServerIp(m_abCallServerIp, 4);
  header.SetServerPort(m_abCallServerPort, 2);
  CGpsBlock block;
  packet.SetGpsBlock(block.GetData(), FillGpsBlock(block.GetData(), RESULT_BLOCK_TRIES, NULL));
  header.SetLastSmsDate(m_szLastSmsDate, Len(m_szLastSmsDate, SMS_DATE_WIDTH));
  char szCallId[CCallRecord::CALL_ID_WIDTH + 1];
  {
    CRecordLock lock(&m_csCallRecord);
    memcpy(szCallId, (bForTakeOn == 1 ? m_TakeOnCallRecord : m_CallRecord).GetCallId(), sizeof(szCallId));
  }
  header.SetCallId(szCallId, Len(szCallId, CCall_Packet_Header::TEXT_WIDTH));
  header.SetSubType(bBoarded == 1 ? CALLINFO_BOARDED : CALLINFO_BOARDING_FAILED);
  const int nCode = bBoarded == 1 ? RIDECODE_BOARDED : (bForTakeOn == 1 ? RIDECODE_TAKEON : RIDECODE_EMPTY);
  header.SetRideCode(static_cast<BYTE>(nCode));

  const int nResult = packet.RequestCallResult();
  WriteLog("%s ReqCallResult 결과[%08x] 전송종류[%s] 콜ID[%s] GPS 전송수[%d] Ride Code[%d][%s]\r\n", "<I>", nResult,
           bBoarded == 1 ? "탑승성공" : "탑승실패", szCallId, block.GetPairCount(), nCode,
           bForTakeOn == 1 ? "승차중배차" : "콜배차");
  // On the last try a request that went out whole is enough: a lost reply must not hold the next ride.
  const int bDelivered = (nResult & REQ_REPLY_READ) || (bLastTry == 1 && (nResult & REQ_TRAILER_SENT));
  if (!bDelivered) return 0;

  SetRideCodeSent(bForTakeOn == 1 ? RIDECODE_OCCUPIED : nCode);
  CRecordLock lock(&m_csCallRecord);
  if (bForTakeOn == 1) {
    ClearTakeOnCallRecord();
    if (bBoarded != 1) m_TakeOnCallRecord.ClearCallId();
  } else if (bBoarded == 1) {
    ClearCallRecord();
    SaveCallIDFile();
  } else {
    ClearCallRecord();
    m_CallRecord.ClearCallId();
    DeleteStateFile("CallID.dat");
  }
  return 1;
}
