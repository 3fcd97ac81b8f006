// The image of a request that carries the track block: the header, the block's 1,215 bytes of
// space and the message's trailer. On the wire the trailer follows the used part of the block:
// its length is the total length less the header and the trailer.
//
// A new image holds an empty block (its 15-byte head) and the matching total length, so it is
// always a whole request.
#pragma once

#include <functional>

#include "CCall_Packet_Header.h"
#include "NetDefs.h"

class CBlockingSocket;
class CReplyReader;

class CCall_Packet_GpsRequest {
 public:
  enum { TRAILER_MAX = 46 };

  explicit CCall_Packet_GpsRequest(int nTrailerSize);

  CCall_Packet_Header& GetHeader() { return m_Header; }
  const CCall_Packet_Header& GetHeader() const { return m_Header; }
  BYTE* GetTrailer() { return m_abTrailer; }
  const BYTE* GetBlock() const { return m_abBlock; }
  int GetTrailerSize() const { return m_nTrailerSize; }
  int GetBlockLength() const;

  // Copies the used block (15..1,215 bytes) and sets the total length; 0, with nothing
  // changed, for another length.
  int SetGpsBlock(const BYTE* pData, int nLength);
  // Total length = 65 + nBlockLength + trailer; a block length outside 15..1,215 is ignored.
  int SetGpsLength(int nBlockLength);

  // Header, used block and trailer, each within the send time-out, adding REQ_HEADER_SENT,
  // REQ_BODY_SENT and REQ_TRAILER_SENT to *pnResult; at the first short send REQ_ERR_SEND and 0.
  int Send(CBlockingSocket* pSocket, int* pnResult) const;
  // One exchange on a connection of its own: connect to the dispatch server, send, read the
  // reply with readReply (which keeps its bits in the reader), close. Returns the REQ_ word.
  int RequestOnce(const char* pszWho, const std::function<void(CReplyReader*)>& readReply) const;

 private:
  CCall_Packet_Header m_Header;
  BYTE m_abBlock[PKT_GPS_BLOCK_SIZE];
  BYTE m_abTrailer[TRAILER_MAX];
  int m_nTrailerSize;
};
