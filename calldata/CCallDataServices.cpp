// The terminal's side services on the dispatch link: waiting-area registration and the day's
// waiting-area list, the deferred-payment report, and the UDP pushes of ports 10002 and 10003.
// Each request runs on its caller's thread with a connection of its own.
#include <cstdio>
#include <cstring>

#include "CCallData.h"
#include "CCallHst.h"
#include "CCall_Packet_DeferredPayment.h"
#include "CCall_Packet_WaitArea.h"
#include "CGpsBlock.h"
#include "CLogWriter.h"
#include "NetDefs.h"

namespace {

enum { WAITAREA_GPS_TRIES = 5, WAITAREA_SENDS = 2 };

int BoundedLength(const char* pText, int nWidth) {
  int n = 0;
  while (n < nWidth && pText[n]) n++;
  return n;
}

// The current track into block; its length on the wire.
int FillBlock(CGpsBlock& block) {
  return CGpsBlock::FillTrack(reinterpret_cast<char*>(block.GetData()), CGpsBlock::BLOCK_SIZE, NULL);
}

}  // namespace

int CCallData::FillServiceHeader(CCall_Packet_Header& header, int bLastNotice) {
  const int nPhone = BoundedLength(GetModemPhoneNum(), MODEM_PHONE_WIDTH);
  if (nPhone == 0) return 0;
  header.SetPhoneNumber(GetModemPhoneNum(), nPhone);
  if (GetCallLogin() == 1) header.SetDriverNumber(m_abDriverNumber, 2);
  if (bLastNotice)
    header.SetLastSmsDate(m_szLastSmsDate, BoundedLength(m_szLastSmsDate, CCall_Packet_Header::TEXT_WIDTH));
  header.SetServerIp(m_abCallServerIp, 4);
  header.SetServerPort(m_abCallServerPort, 2);
  return 1;
}

int CCallData::ReqWaitArea() {
  WriteLog("%s ReqWaitArea Start\r\n", "<I>");
  CCall_Packet_WaitArea packet;
  CCall_Packet_Header& header = packet.GetHeader();
  if (!FillServiceHeader(header, 1)) return 0;
  const int bDeregister = GetWaitAreaRegistered() != 0;
  header.SetWaitAreaCode(static_cast<WORD>(bDeregister ? 0 : GetWaitAreaCode()));

  CGpsBlock block;
  int nBlockLength = 0;
  for (int i = 0; i < WAITAREA_GPS_TRIES; i++) {
    if (i > 0) Sleep(1000);
    nBlockLength = FillBlock(block);
    if (block.HasPosition()) break;
  }
  packet.SetGpsBlock(block.GetData(), nBlockLength);
  // Kept current for the track report's empty check, though a registration always goes as 0.
  GetRideCode();

  int nWord = 0;
  for (int i = 0; i < WAITAREA_SENDS; i++) {
    if (i > 0) Sleep(2000);
    nWord = packet.RequestWaitArea();
    if (nWord & REQ_REPLY_READ) break;
  }
  WriteLog("%s ReqWaitArea[%s] 결과[%08x] GPS 전송수[%d] Ride Code[%d]\r\n", "<I>",
           bDeregister ? "해지시도" : "등록시도", nWord, block.GetPairCount(), 0);
  if (!(nWord & REQ_REPLY_READ)) return 0;

  // The next track reply was made before the server knew of this registration.
  if (!bDeregister) SetWaitAreaJustRegistered(1);
  const CCall_Packet_WaitArea_Res& reply = packet.GetReply();
  char szName[WAIT_AREA_NAME_WIDTH + 1] = {0};
  reply.GetWaitAreaName(szName, sizeof szName);
  SetWaitArea(reply.GetWaitAreaCode(), reply.GetWaitAreaRegistered(), reply.GetWaitAreaNumber(), szName,
              static_cast<int>(strlen(szName)));
  WriteLog("%s ReqWaitArea 지역코드[%d] 등록여부[%s] 번호[%d] 지역이름[%s]\r\n", "<I>", GetWaitAreaCode(),
           GetWaitAreaRegistered() ? "등록" : "비등록", GetWaitAreaNumber(), GetWaitAreaName());
  return 1;
}

int CCallData::ReqWaitAreaList() {
  if (m_bWaitAreaListDone) return 1;
  if (!GetModemPhoneNum()[0]) return 0;
  const int bToday = LoadWaitAreaList();
  m_bWaitAreaListDone = 1;
  if (bToday) return 1;

  WriteLog("%s ReqWaitAreaList Start\r\n", "<I>");
  CCall_Packet_WaitAreaList& packet = m_WaitAreaList;
  CCall_Packet_Header& header = packet.GetHeader();
  FillServiceHeader(header, 1);
  CGpsBlock block;
  packet.SetGpsBlock(block.GetData(), FillBlock(block));
  const int nRideCode = GetRideCode();
  header.SetRideCode(static_cast<BYTE>(nRideCode));
  const int nWord = packet.RequestWaitAreaList();
  WriteLog("%s ReqWaitAreaList 결과[%08x] GPS 전송수[%d] Ride Code[%d]\r\n", "<I>", nWord, block.GetPairCount(),
           nRideCode);
  // Today's file is written either way, so that a failed request is not repeated today.
  if (!(nWord & REQ_REPLY_READ)) {
    SaveWaitAreaList();
    return 0;
  }
  WriteLog("%s ReqWaitAreaList 대기지역 수[%d]\r\n", "<I>", packet.GetList().GetCount());
  SaveWaitAreaList();
  return 1;
}

int CCallData::ReqDeferredPayment() {
  WriteLog("%s ReqDeferredPayment Start\r\n", "<I>");
  CCall_Packet_DeferredPayment packet;
  CCall_Packet_Header& header = packet.GetHeader();
  if (!FillServiceHeader(header, 0)) return 0;
  const int nRideCode = GetRideCode();
  header.SetRideCode(static_cast<BYTE>(nRideCode));

  int nAmount = 0, nAdditional = 0;
  CCallRecord record;
  if (!ReadDeferredPaymentFile(&nAmount, &nAdditional, record)) {
    WriteLog("%s ReqDeferredPayment return 0 CallID[%s] 금액[%d] 추가금액[%d]\r\n", "<I>", "", 0, 0);
    return 0;
  }
  WriteLog("%s %s[%d] 콜ID[%s] 출발지 이름[%s] 목적지 이름[%s] 금액[%d] 추가금액[%d]\r\n", "<I>",
           "CCallData::ReqDeferredPayment", __LINE__, record.GetCallId(), record.GetStartName(),
           record.GetArrivalName(), nAmount, nAdditional);
  if (!record.GetCallId()[0] || (nAmount == 0 && nAdditional == 0)) {
    WriteLog("%s ReqDeferredPayment return 0 CallID[%s] 금액[%d] 추가금액[%d]\r\n", "<I>", record.GetCallId(), nAmount,
             nAdditional);
    return 0;
  }

  const char* pszCallId = record.GetCallId();
  header.SetCallId(pszCallId, BoundedLength(pszCallId, CCall_Packet_Header::TEXT_WIDTH));
  packet.SetAmount(static_cast<DWORD>(nAmount));
  packet.SetAdditionalAmount(static_cast<DWORD>(nAdditional));
  const int nWord = packet.RequestDeferredPayment();
  WriteLog("%s ReqDeferredPayment 결과[%08x] CallID[%s] 금액[%d] 추가금액[%d] Ride Code[%d]\r\n", "<I>", nWord,
           pszCallId, nAmount, nAdditional, nRideCode);
  if (!(nWord & REQ_REPLY_READ) || packet.IsPaymentOk() != 1) return 0;

  const int nTotal = nAmount + nAdditional;
  CString strTotal;
  strTotal.Format(_T("%d"), nTotal);
  g_DefferredPaymentHst.Add(strTotal, CString(record.GetStartName()), CString(record.GetArrivalName()), _T(""), _T(""));
  DeleteDeferredPaymentFile();
  return nTotal;
}

int CCallData::ListenOn(CCall_Packet_ListenUdp& listener, int nPort, char* pszField) {
  if (!listener.InitListenUdpSocket(nPort)) {
    // Without a socket the caller would spin: wait as a quiet port would.
    Sleep(1000);
    return 0;
  }
  memset(pszField, 0, UDP_DATA_WIDTH + 1);
  int nKind = 0;
  if (listener.ReceiveUdp() == 1) {
    listener.GetData(pszField, UDP_DATA_WIDTH);
    nKind = listener.GetKind();
  }
  listener.CloseUdpSocket();
  return nKind;
}

int CCallData::ListenUdp() { return ListenOn(m_ListenSms, UDP_PORT_SMS, m_szUdpData); }

int CCallData::ListenCallInfoUdp() { return ListenOn(m_ListenCallInfo, UDP_PORT_CALLINFO, m_szCallInfoUdpData); }
