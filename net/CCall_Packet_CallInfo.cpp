#include "CCall_Packet_CallInfo.h"

#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "CReplyReader.h"
#include "ReplyText.h"

namespace {

const DWORD kTailVersion = 5;  // a version above this brings the next part

void CopyFixed(char* pszOut, int nSize, const BYTE* p, int nWidth) {
  if (pszOut == NULL || nSize < nWidth) return;
  memcpy(pszOut, p, static_cast<size_t>(nWidth));
}

// Reads a length-prefixed text into its zeroed field; a length of 0 keeps the field.
int ReadText(CReplyReader* pReader, BYTE* pField, int nLength) {
  if (nLength == 0) return 1;
  memset(pField, 0, CCall_Packet_CallInfo::TEXT_FIELD);
  return pReader->Read(pField, nLength);
}

}  // namespace

CCall_Packet_CallInfo::CCall_Packet_CallInfo() { Clear(); }

void CCall_Packet_CallInfo::Clear() {
  memset(m_abRecord, 0, sizeof(m_abRecord));
  memset(m_abStartName, 0, sizeof(m_abStartName));
  memset(m_abArrivalName, 0, sizeof(m_abArrivalName));
  memset(m_abMemo, 0, sizeof(m_abMemo));
  memset(m_abAdditionalFee, 0, sizeof(m_abAdditionalFee));
}

int CCall_Packet_CallInfo::Read(CReplyReader* pReader) {
  memset(m_abStartName, 0, sizeof(m_abStartName));
  memset(m_abArrivalName, 0, sizeof(m_abArrivalName));
  memset(m_abMemo, 0, sizeof(m_abMemo));
  memset(m_abAdditionalFee, 0, sizeof(m_abAdditionalFee));
  if (!pReader->ReadFixed(m_abRecord, RECORD_SIZE)) return 0;
  memcpy(m_abStartName, m_abRecord + 18, NAME_FIELD);
  memcpy(m_abArrivalName, m_abRecord + 56, NAME_FIELD);
  if (GetVersion() <= kTailVersion) return pReader->DrainRest();

  BYTE abLengths[2];
  if (!pReader->Read(abLengths, 2)) return 0;
  if (!ReadText(pReader, m_abStartName, abLengths[0])) return 0;
  if (!ReadText(pReader, m_abArrivalName, abLengths[1])) return 0;
  BYTE abTailVersion[4];
  if (!pReader->Read(abTailVersion, 4)) return 0;
  if (GetBe32(abTailVersion) <= kTailVersion) return pReader->DrainRest();

  if (!pReader->Read(abLengths, 2)) return 0;
  if (!ReadText(pReader, m_abMemo, abLengths[0])) return 0;
  if (!ReadText(pReader, m_abAdditionalFee, abLengths[1])) return 0;
  return pReader->DrainRest();
}

void CCall_Packet_CallInfo::GetPhoneNumber(char* pszOut, int nSize) const { CopyFixed(pszOut, nSize, m_abRecord + 2, 15); }

int CCall_Packet_CallInfo::IsPhoneDisplay() const { return m_abRecord[17] == 1 || m_abRecord[17] == 3; }

int CCall_Packet_CallInfo::IsVoiceCall() const { return m_abRecord[17] == 1 || m_abRecord[17] == 2; }

DWORD CCall_Packet_CallInfo::GetStartX() const { return GetBe32(m_abRecord + 48); }

DWORD CCall_Packet_CallInfo::GetStartY() const { return GetBe32(m_abRecord + 52); }

DWORD CCall_Packet_CallInfo::GetArrivalX() const { return GetBe32(m_abRecord + 86); }

DWORD CCall_Packet_CallInfo::GetArrivalY() const { return GetBe32(m_abRecord + 90); }

void CCall_Packet_CallInfo::GetCallId(char* pszOut, int nSize) const { CopyFixed(pszOut, nSize, m_abRecord + 94, 15); }

DWORD CCall_Packet_CallInfo::GetVersion() const { return GetBe32(m_abRecord + 109); }

const char* CCall_Packet_CallInfo::ReservationAt() const {
  if (GetCallType() != CALLTYPE_RESERVATION) return NULL;
  // The field always ends in a NUL: its last byte is never written.
  return strchr(reinterpret_cast<const char*>(m_abArrivalName), '@');
}

void CCall_Packet_CallInfo::GetReserveTime(char* pszOut, int nSize) const {
  if (pszOut == NULL || nSize < RESERVE_TIME_SIZE || ReservationAt() == NULL) return;
  const char* p = reinterpret_cast<const char*>(m_abArrivalName);
  snprintf(pszOut, static_cast<size_t>(nSize), "%4.4s/%2.2s/%2.2s %2.2s:%2.2s", p, p + 4, p + 6, p + 8, p + 10);
}

void CCall_Packet_CallInfo::GetStartName(char* pszOut, int nSize, const char* pszWho) const {
  CopyReplyText(pszOut, nSize, m_abStartName, TEXT_FIELD, pszWho);
}

void CCall_Packet_CallInfo::GetArrivalName(char* pszOut, int nSize, const char* pszWho) const {
  const char* pAt = ReservationAt();
  if (pAt == NULL) {
    CopyReplyText(pszOut, nSize, m_abArrivalName, TEXT_FIELD, pszWho);
    return;
  }
  BYTE abName[TEXT_FIELD];
  memset(abName, 0, sizeof(abName));
  memcpy(abName, pAt + 1, strlen(pAt + 1));
  CopyReplyText(pszOut, nSize, abName, TEXT_FIELD, pszWho);
}

void CCall_Packet_CallInfo::GetMemo(char* pszOut, int nSize, const char* pszWho) const {
  CopyReplyText(pszOut, nSize, m_abMemo, TEXT_FIELD, pszWho);
}

void CCall_Packet_CallInfo::GetAdditionalFee(char* pszOut, int nSize, const char* pszWho) const {
  CopyReplyText(pszOut, nSize, m_abAdditionalFee, TEXT_FIELD, pszWho);
}
