#include "CReplyReader.h"

#include <cstring>

#include "ByteOrder.h"
#include "CBlockingSocket.h"
#include "CLogWriter.h"
#include "NetDefs.h"

CReplyReader::CReplyReader(CBlockingSocket* pSocket, const char* pszWho, const std::atomic<int>* pCancel)
    : m_pSocket(pSocket),
      m_pCancel(pCancel),
      m_pData(NULL),
      m_nDataLength(0),
      m_nDataPos(0),
      m_pszWho(pszWho),
      m_llTotal(0),
      m_llConsumed(0),
      m_bFirstRead(1),
      m_bBroken(0),
      m_nBits(0),
      m_bInPart(0),
      m_dwPartStart(0) {}

CReplyReader::CReplyReader(const BYTE* pData, int nLength, const char* pszWho)
    : m_pSocket(NULL),
      m_pCancel(NULL),
      m_pData(pData),
      m_nDataLength(pData != NULL && nLength > 0 ? nLength : 0),
      m_nDataPos(0),
      m_pszWho(pszWho),
      m_llTotal(0),
      m_llConsumed(0),
      m_bFirstRead(1),
      m_bBroken(0),
      m_nBits(0),
      m_bInPart(0),
      m_dwPartStart(0) {}

void CReplyReader::BeginPart() {
  m_bInPart = 1;
  m_dwPartStart = GetTickCount();
}

DWORD CReplyReader::ReadStart() const { return m_bInPart ? m_dwPartStart : GetTickCount(); }

int CReplyReader::Transfer(void* pDst, int nLength) {
  const DWORD dwLimit = static_cast<DWORD>(PKT_NEXT_READ_SECONDS) * 1000u;
  // The start is taken first: the clock must not be read before it.
  const DWORD dwStart = ReadStart();
  const DWORD dwElapsed = GetTickCount() - dwStart;
  if (nLength > 0 && dwElapsed > dwLimit) {
    m_bBroken = 1;
    return 0;
  }
  return Transfer(pDst, nLength, dwLimit - dwElapsed);
}

int CReplyReader::Transfer(void* pDst, int nLength, DWORD dwLimit) {
  if (m_bBroken) return 0;
  if (nLength <= 0) return 1;
  const int bFirst = m_bFirstRead;
  m_bFirstRead = 0;
  int nGot;
  if (m_pSocket != NULL) {
    if (bFirst)
      nGot = m_pCancel != NULL ? m_pSocket->ReceiveWithCancel(pDst, nLength, PKT_FIRST_READ_SECONDS, m_pCancel)
                               : m_pSocket->Receive(pDst, nLength, PKT_FIRST_READ_SECONDS);
    else
      nGot = m_pSocket->ReceiveWithin(pDst, nLength, dwLimit);
  } else {
    nGot = m_nDataLength - m_nDataPos < nLength ? -1 : nLength;
    if (nGot > 0) {
      memcpy(pDst, m_pData + m_nDataPos, static_cast<size_t>(nLength));
      m_nDataPos += nLength;
    }
  }
  if (nGot != nLength) {
    m_bBroken = 1;
    return 0;
  }
  m_llConsumed += nLength;
  return 1;
}

int CReplyReader::ReadHead(BYTE* pDst, int nLength) {
  if (nLength < 4) return 0;
  if (!Transfer(pDst, nLength)) return 0;
  m_llTotal = GetBe32(pDst);
  if (m_llTotal < nLength) {
    WriteLog("%s %s[%d] 응답 길이 짧음: 전체[%lld] 고정부[%d]\r\n", "<I>", m_pszWho, __LINE__, m_llTotal, nLength);
    m_llTotal = m_llConsumed;
  }
  return 1;
}

int CReplyReader::ReadFixed(void* pDst, int nLength) {
  if (!Transfer(pDst, nLength)) return 0;
  if (m_llTotal < m_llConsumed) m_llTotal = m_llConsumed;
  return 1;
}

int CReplyReader::Fits(long long nLength) {
  if (nLength >= 0 && nLength <= GetRemaining()) return 1;
  WriteLog("%s %s[%d] 응답 길이 불일치: 전체[%lld] 읽은[%lld] 요청[%lld]\r\n", "<E>", m_pszWho, __LINE__, m_llTotal,
           m_llConsumed, nLength);
  return 0;
}

int CReplyReader::Read(void* pDst, int nLength) {
  if (!Fits(nLength)) return 0;
  return Transfer(pDst, nLength);
}

int CReplyReader::ReadKeep(void* pDst, int nLength, int nKeep) {
  if (!Fits(nLength)) return 0;
  if (nKeep > nLength) nKeep = nLength;
  if (nKeep < 0) nKeep = 0;
  if (!Transfer(pDst, nKeep)) return 0;
  return Skip(nLength - nKeep);
}

int CReplyReader::Skip(long long nLength) {
  if (!Fits(nLength)) return 0;
  // However many chunks, the drain is one read with one time-out: a server that drips its
  // excess cannot hold the thread longer.
  const DWORD dwLimit = static_cast<DWORD>(PKT_NEXT_READ_SECONDS) * 1000u;
  const DWORD dwStart = ReadStart();
  BYTE abChunk[DRAIN_CHUNK];
  while (nLength > 0) {
    const int n = nLength < DRAIN_CHUNK ? static_cast<int>(nLength) : DRAIN_CHUNK;
    const DWORD dwElapsed = GetTickCount() - dwStart;
    if (dwElapsed > dwLimit || !Transfer(abChunk, n, dwLimit - dwElapsed)) {
      m_bBroken = 1;
      WriteLog("%s %s[%d] 남은 응답 수신 실패: 전체[%lld] 읽은[%lld]\r\n", "<E>", m_pszWho, __LINE__, m_llTotal,
               m_llConsumed);
      return 0;
    }
    nLength -= n;
  }
  return 1;
}

int CReplyReader::DrainRest() { return Skip(GetRemaining()); }

void CReplyReader::Resync() {
  if (!m_bBroken) DrainRest();
}
