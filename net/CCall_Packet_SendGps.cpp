#include "CCall_Packet_SendGps.h"

#include <cstring>

#include "ByteOrder.h"
#include "CCall_Packet_Exchange.h"
#include "CDispatchServer.h"
#include "CLogWriter.h"
#include "CReplyReader.h"
#include "CSocketException.h"
#include "OrderMask.h"
#include "ReplyText.h"

namespace {

const char kRequestSendGps[] = "CCall_Packet_SendGps::RequestSendGps";
const char kRequestCallInfo[] = "CCall_Packet_SendGps::RequestCallInfo";
const DWORD kTrailerMark = 10;

}  // namespace

CCall_Packet_SendGps::CCall_Packet_SendGps()
    : m_GpsRequest(TRAILER_SIZE), m_InfoRequest(INFO_TRAILER_SIZE), m_nPoiCount(0), m_pPoiSink(NULL) {
  memset(m_abNotice, 0, sizeof(m_abNotice));
  memset(m_abSmsText, 0, sizeof(m_abSmsText));
  SetGpsLength(PKT_GPS_BLOCK_MIN);
  SetCallInfoLength(PKT_GPS_BLOCK_MIN);
}

int CCall_Packet_SendGps::Connect() {
  try {
    CDispatchServer::Connect(&m_Socket);
  } catch (CSocketException* e) {
    CCall_Packet_Exchange::LogException("CCall_Packet_SendGps::Connect", __LINE__, e);
    // A socket whose connect failed is of no use: the next request fails at once.
    m_Socket.Close();
    return 0;
  }
  return 1;
}

int CCall_Packet_SendGps::DisConnect() {
  m_Socket.Close();
  return 1;
}

int CCall_Packet_SendGps::SetGpsBlock(const BYTE* pData, int nLength) {
  if (!m_GpsRequest.SetGpsBlock(pData, nLength)) return 0;
  return SetGpsLength(nLength);
}

int CCall_Packet_SendGps::SetGpsLength(int nBlockLength) {
  if (!m_GpsRequest.SetGpsLength(nBlockLength)) return 0;
  m_GpsRequest.GetHeader().SetType(PKT_TYPE_SENDGPS);
  m_GpsRequest.GetHeader().SetSubType(0);
  PutBe32(m_GpsRequest.GetTrailer(), kTrailerMark);
  return 1;
}

void CCall_Packet_SendGps::SetLocalIp(const BYTE* pData, int nLength) {
  if (pData == NULL || nLength < 1 || nLength > 4) return;
  memset(m_GpsRequest.GetTrailer() + 4, 0, 4);
  memcpy(m_GpsRequest.GetTrailer() + 4, pData, static_cast<size_t>(nLength));
}

void CCall_Packet_SendGps::SetUdpPort() { PutBe16(m_GpsRequest.GetTrailer() + 8, UDP_PORT_SMS); }

int CCall_Packet_SendGps::SetCallInfoBlock(const BYTE* pData, int nLength) {
  if (!m_InfoRequest.SetGpsBlock(pData, nLength)) return 0;
  return SetCallInfoLength(nLength);
}

int CCall_Packet_SendGps::SetCallInfoLength(int nBlockLength) {
  if (!m_InfoRequest.SetGpsLength(nBlockLength)) return 0;
  m_InfoRequest.GetHeader().SetType(PKT_TYPE_CALLRESULT);
  return 1;
}

int CCall_Packet_SendGps::RequestSendGps(const std::atomic<int>* pCancel) {
  m_nPoiCount = 0;
  return CCall_Packet_Exchange::Run(
      &m_Socket, 0, kRequestSendGps, pCancel,
      [this](CBlockingSocket* pSocket, int* pnResult) { return m_GpsRequest.Send(pSocket, pnResult); },
      [this](CReplyReader* pReader) { ReadReply(pReader); });
}

int CCall_Packet_SendGps::ReadReply(CReplyReader* pReader) {
  if (!pReader->ReadHead(m_ReplyHeader.GetData(), CCall_Packet_Header::SIZE)) {
    pReader->AddBits(REQ_ERR_RECEIVE);
    return pReader->GetBits();
  }
  int bOk;
  switch (m_ReplyHeader.GetType()) {
    case PKT_TYPE_SENDGPS:
      bOk = ReadNoticeReply(pReader);
      break;
    case PKT_TYPE_CALLRESULT:
      bOk = m_CallInfo.Read(pReader);
      if (bOk) pReader->AddBits(REQ_REPLY_READ);
      break;
    default:
      WriteLog("%s %s[%d] 응답 종류 오류[%d]\r\n", "<E>", kRequestSendGps, __LINE__, m_ReplyHeader.GetType());
      bOk = 0;
      break;
  }
  if (!bOk) {
    pReader->AddBits(REQ_ERR_RECEIVE);
    pReader->Resync();
  }
  return pReader->GetBits();
}

int CCall_Packet_SendGps::ReadNoticeReply(CReplyReader* pReader) {
  if (!pReader->ReadFixed(m_abNotice, NOTICE_SIZE)) return 0;
  const int nText = GetBe16(m_abNotice + 51);
  memset(m_abSmsText, 0, sizeof(m_abSmsText));
  // The field keeps its NUL: a longer text is read whole and its end dropped.
  const int nKept = nText < SMS_TEXT_SIZE - 1 ? nText : SMS_TEXT_SIZE - 1;
  if (!pReader->ReadKeep(m_abSmsText, nText, nKept)) return 0;
  char szDate[SMS_DATE_SIZE + 1];
  memcpy(szDate, m_abNotice + 36, SMS_DATE_SIZE);
  szDate[SMS_DATE_SIZE] = 0;
  char szLogged[SMS_TEXT_SIZE];
  MaskOrderText(reinterpret_cast<const char*>(m_abSmsText), nKept, szLogged, sizeof(szLogged));
  WriteLog("%s %s[%d] %d %s[%s]\r\n", "<I>", kRequestSendGps, __LINE__, nKept, szDate, szLogged);
  pReader->AddBits(REQ_REPLY_READ);
  // The rest of the message is one read, however many pieces it is taken in.
  pReader->BeginPart();
  if (!CCall_Packet_Exchange::ReadPlaceList(pReader, pReader->GetRemaining(), m_pPoiSink, &m_nPoiCount))
    pReader->AddBits(REQ_ERR_RECEIVE);
  pReader->EndPart();
  return 1;
}

int CCall_Packet_SendGps::RequestCallInfo(const std::atomic<int>* pCancel, int nSend) {
  return CCall_Packet_Exchange::Run(
      &m_Socket, 0, kRequestCallInfo, pCancel,
      [this, nSend](CBlockingSocket* pSocket, int* pnResult) {
        return nSend == 1 ? m_InfoRequest.Send(pSocket, pnResult) : 1;
      },
      [this](CReplyReader* pReader) { ReadCallInfoReply(pReader); });
}

int CCall_Packet_SendGps::ReadCallInfoReply(CReplyReader* pReader) {
  // Only call information answers here: a reply of another type is not read into it.
  if (!pReader->ReadHead(m_ReplyHeader.GetData(), CCall_Packet_Header::SIZE)) {
    pReader->AddBits(REQ_ERR_RECEIVE);
  } else if (!CCall_Packet_Exchange::CheckReplyType(m_ReplyHeader, PKT_TYPE_CALLRESULT, kRequestCallInfo) ||
             !m_CallInfo.Read(pReader)) {
    pReader->AddBits(REQ_ERR_RECEIVE);
    pReader->Resync();
  } else {
    pReader->AddBits(REQ_REPLY_READ);
  }
  return pReader->GetBits();
}

WORD CCall_Packet_SendGps::GetWaitAreaCode() const { return GetBe16(m_abNotice); }

void CCall_Packet_SendGps::GetWaitAreaName(char* pszOut, int nSize) const {
  CopyReplyText(pszOut, nSize, m_abNotice + 4, WAIT_AREA_NAME_SIZE, "CCall_Packet_SendGps::GetWaitAreaName");
}

void CCall_Packet_SendGps::GetSmsDate(char* pszOut, int nSize) const {
  if (pszOut == NULL || nSize < SMS_DATE_SIZE) return;
  memcpy(pszOut, m_abNotice + 36, SMS_DATE_SIZE);
}

void CCall_Packet_SendGps::GetSmsText(char* pszOut, int nSize) const {
  CopyReplyText(pszOut, nSize, m_abSmsText, SMS_TEXT_SIZE, "CCall_Packet_SendGps::GetSmsText");
}

void CCall_Packet_SendGps::GetStartName(char* pszOut, int nSize) const {
  m_CallInfo.GetStartName(pszOut, nSize, "CCall_Packet_SendGps::GetStartName");
}

void CCall_Packet_SendGps::GetArrivalName(char* pszOut, int nSize) const {
  m_CallInfo.GetArrivalName(pszOut, nSize, "CCall_Packet_SendGps::GetArrivalName");
}

void CCall_Packet_SendGps::GetMemo(char* pszOut, int nSize) const {
  m_CallInfo.GetMemo(pszOut, nSize, "CCall_Packet_SendGps::GetMemo");
}

void CCall_Packet_SendGps::GetAdditionalFee(char* pszOut, int nSize) const {
  m_CallInfo.GetAdditionalFee(pszOut, nSize, "CCall_Packet_SendGps::GetAdditionalFee");
}
