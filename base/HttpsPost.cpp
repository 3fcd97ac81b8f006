#include "HttpsPost.h"

#include <cstdio>
#include <cstring>

#include "CLogWriter.h"
#include "platform/platform.h"

namespace {

const DWORD kRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_COOKIES;
const DWORD kPiece = 4096;

void CloseAll(HINTERNET hRequest, HINTERNET hConnect, HINTERNET hSession) {
  if (hRequest != NULL) InternetCloseHandle(hRequest);
  if (hConnect != NULL) InternetCloseHandle(hConnect);
  if (hSession != NULL) InternetCloseHandle(hSession);
}

int Fail(const char* pszStep, HINTERNET hRequest, HINTERNET hConnect, HINTERNET hSession) {
  const DWORD dwError = GetLastError();
  WriteLog("%s %s[%d] %s Error[%lu]\r\n", "<E>", "HttpsPostJson", __LINE__, pszStep, static_cast<unsigned long>(dwError));
  CloseAll(hRequest, hConnect, hSession);
  return static_cast<int>(dwError);
}

}  // namespace

int HttpsPostJson(const char* pszHost, const char* pszPath, const char* pszAppCode, const char* pszBody, char* pszReply,
                  int nReplySize) {
  char szHeaders[1024];
  snprintf(szHeaders, sizeof(szHeaders),
           "Accept: application/json\r\nContent-type: application/json; charset=UTF-8\r\nreqAppCode: %s\r\n\r\n",
           pszAppCode ? pszAppCode : "");
  HINTERNET hSession = InternetOpenA("Request", INTERNET_OPEN_TYPE_PRECONFIG, NULL, NULL, 0);
  if (hSession == NULL) return Fail("InternetOpen", NULL, NULL, NULL);
  HINTERNET hConnect =
      InternetConnectA(hSession, pszHost, INTERNET_DEFAULT_HTTPS_PORT, NULL, NULL, INTERNET_SERVICE_HTTP, 0, 0);
  if (hConnect == NULL) return Fail("InternetConnect", NULL, NULL, hSession);
  HINTERNET hRequest = HttpOpenRequestA(hConnect, "POST", pszPath, "HTTP/1.1", NULL, NULL, kRequestFlags, 0);
  if (hRequest == NULL) return Fail("HttpOpenRequest", NULL, hConnect, hSession);
  if (!HttpAddRequestHeadersA(hRequest, szHeaders, static_cast<DWORD>(strlen(szHeaders)),
                              HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
    return Fail("HttpAddRequestHeaders", hRequest, hConnect, hSession);
  const DWORD dwBody = pszBody ? static_cast<DWORD>(strlen(pszBody)) : 0;
  if (!HttpSendRequestA(hRequest, NULL, 0, const_cast<char*>(pszBody), dwBody))
    return Fail("HttpSendRequest", hRequest, hConnect, hSession);

  char* pszPiece = new char[kPiece + 1];
  int nUsed = 0;
  if (pszReply != NULL && nReplySize > 0)
    while (nUsed < nReplySize && pszReply[nUsed] != 0) nUsed++;
  for (;;) {
    memset(pszPiece, 0, kPiece + 1);
    DWORD dwRead = 0;
    if (!InternetReadFile(hRequest, pszPiece, kPiece, &dwRead) || dwRead == 0) break;
    if (pszReply == NULL || nReplySize < 1) continue;
    // The piece's text, as far as the caller's buffer goes.
    for (DWORD i = 0; i < dwRead && pszPiece[i] != 0 && nUsed < nReplySize - 1; i++) pszReply[nUsed++] = pszPiece[i];
    pszReply[nUsed < nReplySize ? nUsed : nReplySize - 1] = 0;
  }
  delete[] pszPiece;
  CloseAll(hRequest, hConnect, hSession);
  WriteLog("%s %s[%d] %s%s 응답[%d]\r\n", "<I>", "HttpsPostJson", __LINE__, pszHost ? pszHost : "", pszPath ? pszPath : "",
           nUsed);
  return 0;
}
