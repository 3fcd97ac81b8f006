// The periodic track report (type 2) and the call-info exchange (type 5) on one kept-open
// connection to the dispatch server. A track report is answered by a notice reply (waiting-area
// state, a server notice and a place list) or by a call offer (a call-info record); the same
// connection carries the terminal's call answers and the server's own call information.
//
// Notice reply part (61 bytes after a type-2 header): 0 waiting-area code (2) | 2 registered |
// 3 queue number | 4 name (32) | 36 notice date (15) | 51 text length n (2) | 53 unused (8);
// then n text bytes, 4 skipped bytes and a place list up to the total.
//
// Thread: the track-report thread; the cancel flags may be set by the user-interface thread.
// Ownership: one instance inside the call-data object for the whole run; it holds the socket
// between Connect and DisConnect, and the Request methods never close it.
#pragma once

#include <atomic>

#include "CBlockingSocket.h"
#include "CCall_Packet_CallInfo.h"
#include "CCall_Packet_GpsRequest.h"

class CReplyReader;
class IPoiResultSink;

class CCall_Packet_SendGps {
 public:
  enum {
    TRAILER_SIZE = 14,
    INFO_TRAILER_SIZE = 4,
    NOTICE_SIZE = 61,
    SMS_TEXT_SIZE = 1020,
    WAIT_AREA_NAME_SIZE = 32,
    SMS_DATE_SIZE = 15,
  };

  CCall_Packet_SendGps();

  int Connect();
  int DisConnect();

  // Sends the track report and reads one reply (type 2 or 5).
  int RequestSendGps(const std::atomic<int>* pCancel);
  // With nSend 1 sends the call-info request first; then reads one reply, which must be type 5.
  int RequestCallInfo(const std::atomic<int>* pCancel, int nSend);

  // The track report: header, block and trailer {10, own address, UDP port, 0}.
  CCall_Packet_Header& GetGpsHeader() { return m_GpsRequest.GetHeader(); }
  int SetGpsBlock(const BYTE* pData, int nLength);
  // Total length, type 2, sub-type 0 and the trailer's first field.
  int SetGpsLength(int nBlockLength);
  void SetLocalIp(const BYTE* pData, int nLength);
  void SetUdpPort();
  // The call-info request: header, block and four zero bytes.
  CCall_Packet_Header& GetCallInfoHeader() { return m_InfoRequest.GetHeader(); }
  int SetCallInfoBlock(const BYTE* pData, int nLength);
  int SetCallInfoLength(int nBlockLength);

  // Where the place list of a notice reply goes; NULL drops it.
  void SetPoiSink(IPoiResultSink* pSink) { m_pPoiSink = pSink; }

  // The reply to a track report, and the call information a call-info request waits for (only
  // type 5): the bits to add to the sent request's word.
  int ReadReply(CReplyReader* pReader);
  int ReadCallInfoReply(CReplyReader* pReader);

  const CCall_Packet_Header& GetReplyHeader() const { return m_ReplyHeader; }
  WORD GetWaitAreaCode() const;
  BYTE GetWaitAreaRegistered() const { return m_abNotice[2]; }
  BYTE GetWaitAreaNumber() const { return m_abNotice[3]; }
  void GetWaitAreaName(char* pszOut, int nSize) const;
  void GetSmsDate(char* pszOut, int nSize) const;
  void GetSmsText(char* pszOut, int nSize) const;
  int GetPoiCount() const { return m_nPoiCount; }

  BYTE GetCallState() const { return m_CallInfo.GetCallState(); }
  BYTE GetCallType() const { return m_CallInfo.GetCallType(); }
  void GetPhoneNumber(char* pszOut, int nSize) const { m_CallInfo.GetPhoneNumber(pszOut, nSize); }
  int IsPhoneDisplay() const { return m_CallInfo.IsPhoneDisplay(); }
  int IsVoiceCall() const { return m_CallInfo.IsVoiceCall(); }
  DWORD GetStartX() const { return m_CallInfo.GetStartX(); }
  DWORD GetStartY() const { return m_CallInfo.GetStartY(); }
  DWORD GetArrivalX() const { return m_CallInfo.GetArrivalX(); }
  DWORD GetArrivalY() const { return m_CallInfo.GetArrivalY(); }
  void GetCallId(char* pszOut, int nSize) const { m_CallInfo.GetCallId(pszOut, nSize); }
  void GetReserveTime(char* pszOut, int nSize) const { m_CallInfo.GetReserveTime(pszOut, nSize); }
  void GetStartName(char* pszOut, int nSize) const;
  void GetArrivalName(char* pszOut, int nSize) const;
  void GetMemo(char* pszOut, int nSize) const;
  void GetAdditionalFee(char* pszOut, int nSize) const;

 private:
  int ReadNoticeReply(CReplyReader* pReader);

  CCall_Packet_GpsRequest m_GpsRequest;
  CCall_Packet_GpsRequest m_InfoRequest;
  CCall_Packet_Header m_ReplyHeader;
  BYTE m_abNotice[NOTICE_SIZE];
  CCall_Packet_CallInfo m_CallInfo;
  CBlockingSocket m_Socket;
  BYTE m_abSmsText[SMS_TEXT_SIZE];
  int m_nPoiCount;
  IPoiResultSink* m_pPoiSink;
};
