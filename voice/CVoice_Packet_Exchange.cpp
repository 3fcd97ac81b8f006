#include "CVoice_Packet_Exchange.h"

#include <cstring>

#include "CBlockingSocket.h"
#include "CLogWriter.h"
#include "CSocketException.h"

int CVoice_Packet_Exchange::ParseDigits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

int CVoice_Packet_Exchange::Exchange(CBlockingSocket* pSocket, const char* pRequest, char* pReplyLength,
                                     PFN_STORE_REPLY pfnStore, void* pOwner, const char* pszWho) {
  char* pBody = NULL;
  int nResult = 0;
  try {
    int nRequest = ParseDigits(pRequest, LENGTH_SIZE);
    if (nRequest < 0) return 0;
    int nSend = nRequest + LENGTH_SIZE;
    if (pSocket->Send(pRequest, nSend, SEND_SECONDS) != nSend) {
      WriteLog("%s %s[%d] 요청 전송 실패[%d]\r\n", "<E>", pszWho, __LINE__, nSend);
      return 0;
    }
    char szLength[LENGTH_SIZE];
    if (pSocket->Receive(szLength, LENGTH_SIZE, LENGTH_SECONDS) != LENGTH_SIZE) {
      WriteLog("%s %s[%d] 응답 길이 수신 실패\r\n", "<E>", pszWho, __LINE__);
      return 0;
    }
    memcpy(pReplyLength, szLength, LENGTH_SIZE);
    int nReply = ParseDigits(szLength, LENGTH_SIZE);
    if (nReply < 0) {
      WriteLog("%s %s[%d] 응답 길이 오류[%.4s]\r\n", "<E>", pszWho, __LINE__, szLength);
      return 0;
    }
    pBody = new char[nReply + 1];
    memset(pBody, 0, nReply + 1);
    if (nReply > 0 && pSocket->Receive(pBody, nReply, BODY_SECONDS) != nReply) {
      WriteLog("%s %s[%d] 응답 수신 실패[%d]\r\n", "<E>", pszWho, __LINE__, nReply);
    } else {
      nResult = pfnStore(pOwner, pBody, nReply);
    }
  } catch (CSocketException* e) {
    WriteLog("%s %s[%d] %s\r\n", "<E>", pszWho, __LINE__, e->GetMessage());
    CSocketException::Delete(e);
    nResult = 0;
  }
  delete[] pBody;
  return nResult;
}
