#include "CCall_Packet_Exchange.h"

#include "CBlockingSocket.h"
#include "CCall_Packet_Header.h"
#include "CDispatchServer.h"
#include "CLogWriter.h"
#include "CReplyReader.h"
#include "CSocketException.h"
#include "IPoiResultSink.h"
#include "NetDefs.h"

int CCall_Packet_Exchange::Run(CBlockingSocket* pSocket, int bOwnConnection, const char* pszWho,
                               const std::atomic<int>* pCancel, const std::function<int(CBlockingSocket*, int*)>& send,
                               const std::function<void(CReplyReader*)>& readReply) {
  int nResult = bOwnConnection ? 0 : REQ_CONNECTED;
  CReplyReader reader(pSocket, pszWho, pCancel);
  try {
    if (bOwnConnection) {
      CDispatchServer::Connect(pSocket);
      nResult = REQ_CONNECTED;
    }
    if (send(pSocket, &nResult)) readReply(&reader);
  } catch (CSocketException* e) {
    nResult |= REQ_ERR_EXCEPTION;
    LogException(pszWho, __LINE__, e);
  }
  nResult |= reader.GetBits();
  if (bOwnConnection) pSocket->Close();
  return nResult;
}

int CCall_Packet_Exchange::ReadFixedReply(CReplyReader* pReader, unsigned char* pReply, int nSize) {
  if (!pReader->ReadHead(pReply, nSize)) {
    pReader->AddBits(REQ_ERR_RECEIVE);
  } else {
    // The fields count once the fixed part is in; an excess that fails to drain does not undo it.
    pReader->AddBits(REQ_REPLY_READ);
    if (!pReader->DrainRest()) pReader->AddBits(REQ_ERR_RECEIVE);
  }
  return pReader->GetBits();
}

int CCall_Packet_Exchange::ReadPlaceList(CReplyReader* pReader, long long nLength, IPoiResultSink* pSink,
                                         int* pnCount) {
  if (nLength <= 0) return 1;
  const int nSkip = nLength < PLACE_SKIP ? static_cast<int>(nLength) : PLACE_SKIP;
  if (!pReader->Skip(nSkip)) return 0;
  const long long nList = nLength - nSkip;
  if (nList <= 0) return 1;
  // Places beyond what the search keeps are of no use: they are drained, never held.
  char acList[PLACE_LIST_MAX];
  const int nKept = nList < PLACE_LIST_MAX ? static_cast<int>(nList) : PLACE_LIST_MAX;
  if (!pReader->Read(acList, nKept)) return 0;
  if (!pReader->Skip(nList - nKept)) return 0;
  if (pSink != NULL) *pnCount = pSink->SetCallPoiResult(acList, static_cast<unsigned>(nKept));
  return 1;
}

void CCall_Packet_Exchange::LogException(const char* pszWho, int nLine, CSocketException* e) {
  WriteLog("%s %s[%d] %s\r\n", "<E>", pszWho, nLine, e != NULL ? e->GetMessage() : "");
  CSocketException::Delete(e);
}

int CCall_Packet_Exchange::CheckReplyType(const CCall_Packet_Header& reply, int nExpected, const char* pszWho) {
  if (reply.GetType() == nExpected) return 1;
  WriteLog("%s %s[%d] 응답 종류 오류[%d] 기대[%d]\r\n", "<E>", pszWho, __LINE__, reply.GetType(), nExpected);
  return 0;
}
