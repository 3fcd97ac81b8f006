// The HTTPS JSON POST of the fare report: one request to host:443 with the application code in
// the "reqAppCode" header, the answer appended to the caller's cleared buffer (cut to
// nReplySize - 1 bytes). Returns 0 once the request was sent and the answer read (the HTTP
// status is left to the caller, who judges the answer text), else the failed step's
// GetLastError().
#pragma once

int HttpsPostJson(const char* pszHost, const char* pszPath, const char* pszAppCode, const char* pszBody, char* pszReply,
                  int nReplySize);
