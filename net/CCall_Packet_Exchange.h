// The steps that every dispatch exchange shares: the run of one exchange with its failure log,
// the reading of a reply that is a fixed part and its excess, and a reply's place list.
#pragma once

#include <atomic>
#include <functional>

class CBlockingSocket;
class CCall_Packet_Header;
class CReplyReader;
class CSocketException;
class IPoiResultSink;

class CCall_Packet_Exchange {
 public:
  enum {
    // The most a place list can hold that the voice search keeps: 20 places of a form and
    // count (2), a text length, 255 text bytes and two coordinates each.
    PLACE_LIST_MAX = 2 + 20 * (1 + 255 + 8),
    PLACE_SKIP = 4,  // the bytes in front of a reply's place list
  };

  // One exchange. With bOwnConnection the socket connects first and closes at the end (the
  // word starts at 0 until connected); otherwise it is the kept-open one and stays open.
  // send adds its progress bits to the word and returns 1 when all went out; readReply keeps
  // its bits in the reader, so the bits reached survive a socket exception, which adds
  // REQ_ERR_EXCEPTION and is logged as pszWho's.
  static int Run(CBlockingSocket* pSocket, int bOwnConnection, const char* pszWho,
                 const std::atomic<int>* pCancel, const std::function<int(CBlockingSocket*, int*)>& send,
                 const std::function<void(CReplyReader*)>& readReply);

  // A reply of nSize fixed bytes and its excess: REQ_REPLY_READ once the fixed part is in,
  // REQ_ERR_RECEIVE for a short fixed part or a failed drain. Returns the reader's bits.
  static int ReadFixedReply(CReplyReader* pReader, unsigned char* pReply, int nSize);

  // The nLength bytes behind a notice: PLACE_SKIP bytes, then a place list, of which the first
  // PLACE_LIST_MAX bytes go to pSink (NULL drops them) and the rest is drained. *pnCount gets
  // the sink's answer. 1 when all nLength bytes came.
  static int ReadPlaceList(CReplyReader* pReader, long long nLength, IPoiResultSink* pSink, int* pnCount);

  // Logs "<E> who[line] message" and deletes the exception.
  static void LogException(const char* pszWho, int nLine, CSocketException* e);
  // 1 when the reply is of the expected type; else an "<E>" line and 0.
  static int CheckReplyType(const CCall_Packet_Header& reply, int nExpected, const char* pszWho);
};
