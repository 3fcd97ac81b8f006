// Reads the parts of one dispatch-server reply, from the socket or from bytes in memory (the
// same parsing code then runs in tests and fuzz targets without a socket), and keeps the bits
// the reading reached, so that they outlive a socket exception thrown in the middle of it.
//
// Invariant: consumed <= total once the fixed part is in. The total is the length the reply's
// header announced; a total below the fixed part counts as the fixed part (the server may count
// differently: the fields read stay valid, nothing more is read). No variable part goes past
// the total: a part that would is a contradiction of the reply's own lengths, logged and failed,
// so a kept-open connection never reads into the next message. Bytes left over are drained in
// chunks, never buffered, however large the total.
//
//   | header + fixed part | later parts ... | excess |
//   0                     ^ consumed                 ^ total
//
// Thread: the thread that runs the exchange.
#pragma once

#include <atomic>

#include "platform/types.h"

class CBlockingSocket;

class CReplyReader {
 public:
  enum { DRAIN_CHUNK = 2048 };

  // pszWho names the Request method in the log lines. The first read waits the first-read
  // time-out, through ReceiveWithCancel when pCancel is given; later reads the shorter one.
  CReplyReader(CBlockingSocket* pSocket, const char* pszWho, const std::atomic<int>* pCancel = NULL);
  CReplyReader(const BYTE* pData, int nLength, const char* pszWho);

  // The fixed part, starting with the 65-byte header: 1 when its nLength bytes came.
  int ReadHead(BYTE* pDst, int nLength);
  // A later fixed part (a record whose size the reply's type gives): read whatever the total
  // says, as the head is. 1 when it came whole.
  int ReadFixed(void* pDst, int nLength);
  // A variable part: 1 when it lies within the total and came whole.
  int Read(void* pDst, int nLength);
  // Reads nLength bytes, keeps the first nKeep of them in pDst and drains the rest.
  int ReadKeep(void* pDst, int nLength, int nKeep);
  // Drains nLength bytes within one later-read time-out.
  int Skip(long long nLength);
  // Drains everything up to the total; 1 when done (at once when nothing is left).
  int DrainRest();
  // A part the message reads as one (a notice part and its place list) in several pieces:
  // between BeginPart and EndPart every read shares one later-read time-out.
  void BeginPart();
  void EndPart() { m_bInPart = 0; }
  // After a failure of the reply's content (not of the transfer): drains what is left, so that
  // a kept-open connection stays at a message boundary.
  void Resync();

  // The REQ_ bits of the reply so far: what its reader reached and what failed.
  void AddBits(int nBits) { m_nBits |= nBits; }
  int GetBits() const { return m_nBits; }

  long long GetTotal() const { return m_llTotal; }
  long long GetConsumed() const { return m_llConsumed; }
  long long GetRemaining() const { return m_llTotal > m_llConsumed ? m_llTotal - m_llConsumed : 0; }
  // 1 once a transfer failed (time-out, cancel, cut short): nothing more is read.
  int IsBroken() const { return m_bBroken; }

 private:
  // Reads exactly nLength bytes within dwLimit ms (the first read: its own time-out); 0 on a
  // time-out or a short read.
  int Transfer(void* pDst, int nLength, DWORD dwLimit);
  int Transfer(void* pDst, int nLength);
  int Fits(long long nLength);
  // The start of the later-read time-out a read now counts from: the open part's, else now.
  DWORD ReadStart() const;

  CBlockingSocket* m_pSocket;
  const std::atomic<int>* m_pCancel;
  const BYTE* m_pData;
  int m_nDataLength;
  int m_nDataPos;
  const char* m_pszWho;
  long long m_llTotal;
  long long m_llConsumed;
  int m_bFirstRead;
  int m_bBroken;
  int m_nBits;
  int m_bInPart;
  DWORD m_dwPartStart;
};
