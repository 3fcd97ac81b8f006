#include "CCall_Packet_CarState.h"

#include <cstring>

#include "ByteOrder.h"
#include "CCall_Packet_Exchange.h"
#include "CLogWriter.h"
#include "CReplyReader.h"
#include "ReplyText.h"

namespace {
const char kWho[] = "CCall_Packet_CarState::RequestCarState";
const int kNoticeHead = 17;  // date and text length
const int kPlaceSkip = CCall_Packet_Exchange::PLACE_SKIP;
}  // namespace

CCall_Packet_CarState::CCall_Packet_CarState() : m_Request(TRAILER_SIZE), m_nSmsFlag(0), m_nPoiCount(0), m_pPoiSink(NULL) {
  memset(m_abReply, 0, sizeof(m_abReply));
  memset(m_szSmsDate, 0, sizeof(m_szSmsDate));
  memset(m_abSmsText, 0, sizeof(m_abSmsText));
  m_Request.GetHeader().SetType(PKT_TYPE_CARSTATE);
  m_Request.GetHeader().SetSubType(0);
}

void CCall_Packet_CarState::SetVersion(int nOffset, int nWidth, const char* pText, int nLength) {
  if (pText == NULL || nLength < 1 || nLength > nWidth) return;
  memset(m_Request.GetTrailer() + nOffset, 0, static_cast<size_t>(nWidth));
  memcpy(m_Request.GetTrailer() + nOffset, pText, static_cast<size_t>(nLength));
}

void CCall_Packet_CarState::SetTerminalVersion(const char* pText, int nLength) { SetVersion(0, 10, pText, nLength); }

void CCall_Packet_CarState::SetCallVersion(const char* pText, int nLength) { SetVersion(10, 10, pText, nLength); }

void CCall_Packet_CarState::SetMapAppVersion(const char* pText, int nLength) { SetVersion(20, 10, pText, nLength); }

void CCall_Packet_CarState::SetLauncherVersion(const char* pText, int nLength) { SetVersion(30, 12, pText, nLength); }

int CCall_Packet_CarState::RequestCarState() {
  m_nSmsFlag = 0;
  m_nPoiCount = 0;
  return m_Request.RequestOnce(kWho, [this](CReplyReader* pReader) { ReadReply(pReader); });
}

int CCall_Packet_CarState::ReadReply(CReplyReader* pReader) {
  m_nSmsFlag = 0;
  m_nPoiCount = 0;
  if (!pReader->ReadHead(m_abReply, REPLY_SIZE)) {
    pReader->AddBits(REQ_ERR_RECEIVE);
    return pReader->GetBits();
  }
  memcpy(m_ReplyHeader.GetData(), m_abReply, CCall_Packet_Header::SIZE);
  pReader->AddBits(REQ_REPLY_READ);
  // The notice part is one read, however many pieces it is taken in.
  pReader->BeginPart();
  if (!ReadNoticePart(pReader)) pReader->AddBits(REQ_ERR_RECEIVE);
  pReader->EndPart();
  return pReader->GetBits();
}

int CCall_Packet_CarState::ReadNoticePart(CReplyReader* pReader) {
  const long long nPart = pReader->GetRemaining();
  if (nPart <= 0) return 1;
  // A notice part of 20 bytes or less carries neither text nor places.
  if (nPart <= kNoticeHead + kPlaceSkip) return pReader->Skip(nPart);
  BYTE abHead[kNoticeHead];
  if (!pReader->Read(abHead, kNoticeHead)) return 0;
  const int nText = GetBe16(abHead + 15);
  if (kNoticeHead + nText > nPart) {
    // The fixed part stands; a notice that does not fit its part is not one.
    WriteLog("%s %s[%d] 공지 길이 불일치: 공지부[%lld] 텍스트[%d]\r\n", "<E>", kWho, __LINE__, nPart, nText);
    return pReader->DrainRest();
  }
  BYTE abText[SMS_TEXT_SIZE];
  memset(abText, 0, sizeof(abText));
  // The field keeps its NUL: the end of a longer text is drained.
  if (!pReader->ReadKeep(abText, nText, nText < SMS_TEXT_SIZE - 1 ? nText : SMS_TEXT_SIZE - 1)) return 0;
  if (nText > 0 && kNoticeHead + nText < nPart) {
    m_nSmsFlag = 1;
    memset(m_szSmsDate, 0, sizeof(m_szSmsDate));
    memcpy(m_szSmsDate, abHead, 15);
    memcpy(m_abSmsText, abText, sizeof(m_abSmsText));
  }
  return CCall_Packet_Exchange::ReadPlaceList(pReader, nPart - kNoticeHead - nText, m_pPoiSink, &m_nPoiCount);
}

void CCall_Packet_CarState::GetServerTime(char* pszOut, int nSize) const {
  if (pszOut == NULL || nSize < SERVER_TIME_SIZE) return;
  memcpy(pszOut, m_abReply + 70, SERVER_TIME_SIZE);
}

void CCall_Packet_CarState::GetCompanyId(char* pszOut, int nSize) const {
  if (pszOut == NULL || nSize < COMPANY_ID_SIZE) return;
  memcpy(pszOut, m_abReply + 85, COMPANY_ID_SIZE);
}

void CCall_Packet_CarState::GetSmsDate(char* pszOut, int nSize) const {
  if (pszOut == NULL || nSize < SMS_DATE_SIZE) return;
  memcpy(pszOut, m_szSmsDate, SMS_DATE_SIZE);
}

void CCall_Packet_CarState::GetSmsText(char* pszOut, int nSize) const {
  CopyReplyText(pszOut, nSize, m_abSmsText, SMS_TEXT_SIZE, "CCall_Packet_CarState::GetSmsText");
}
