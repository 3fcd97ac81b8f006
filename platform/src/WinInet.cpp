// WinINet's session and HTTP calls over libcurl.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "WinInetHandle.h"
#include "WinInetParse.h"
#include "WinInetSetup.h"
#include "platform/codepage.h"
#include "platform/device.h"
#include "platform/wininet.h"

using platform::net::WinInetHandle;
using platform::net::WinInetTransfer;
using Kind = platform::net::WinInetHandle::Kind;
namespace net = platform::net;

namespace {

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

HINTERNET FailHandle(DWORD e) {
  SetLastError(e);
  return NULL;
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// HttpAddRequestHeaders' rules for each "Name: value" line of a block.
DWORD AddHeaders(WinInetHandle& req, const std::string& block, DWORD modifiers) {
  DWORD result = 0;
  size_t pos = 0;
  while (pos < block.size()) {
    size_t end = block.find('\n', pos);
    if (end == std::string::npos) end = block.size();
    std::string line = block.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty()) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
      result = ERROR_HTTP_INVALID_HEADER;
      continue;
    }
    std::string name = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
    auto found = req.headers.end();
    for (auto it = req.headers.begin(); it != req.headers.end(); ++it)
      if (SameName(it->first, name.c_str())) {
        found = it;
        break;
      }
    if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) {
      if (found != req.headers.end()) {
        if (value.empty()) req.headers.erase(found);
        else found->second = value;
      } else if ((modifiers & HTTP_ADDREQ_FLAG_ADD) && !value.empty()) {
        req.headers.emplace_back(name, value);
      } else if (!(modifiers & HTTP_ADDREQ_FLAG_ADD)) {
        result = ERROR_HTTP_HEADER_NOT_FOUND;
      }
    } else if (modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) {
      if (found != req.headers.end()) result = ERROR_HTTP_HEADER_ALREADY_EXISTS;
      else req.headers.emplace_back(name, value);
    } else if ((modifiers & (HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA | HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON)) &&
               found != req.headers.end()) {
      found->second += (modifiers & HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON) ? "; " : ", ";
      found->second += value;
    } else {
      req.headers.emplace_back(name, value);
    }
  }
  return result;
}

bool HasHeader(const WinInetHandle& req, const char* name) {
  for (const auto& h : req.headers)
    if (SameName(h.first, name)) return true;
  return false;
}

// Sets up and starts the request; returns once the reply's headers are in (or, feeding, once
// curl asks for the body).
DWORD SendHttp(WinInetHandle& req, bool feed, DWORD feedTotal) {
  WinInetHandle& conn = *req.parent;
  WinInetHandle& session = *conn.parent;
  const bool secure = (req.flags & INTERNET_FLAG_SECURE) != 0;
  const uint16_t port = conn.port ? conn.port : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  WinInetTransfer::Timeouts timeouts;
  {
    std::lock_guard<std::mutex> lock(req.mu);
    timeouts = req.timeouts;
  }
  WinInetTransfer& t = *req.transfer;
  t.Prepare(timeouts, false);
  CURL* c = t.Easy();
  bool proxied = false;
  if (DWORD e = net::ApplyProxy(c, &proxied)) return e;
  if (!proxied) {
    // The URL keeps the program's name (Host header, certificate check); connect-to says where
    // the endpoint map puts it.
    std::string dotted;
    uint16_t hostPort = 0;
    if (DWORD e = net::ResolveServer(conn.server, port, &dotted, &hostPort)) return e;
    curl_slist* connectTo = t.Keep(curl_slist_append(
        nullptr, (conn.server + ":" + std::to_string(port) + ":" + dotted + ":" + std::to_string(hostPort)).c_str()));
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo);
  }
  std::string object = req.object.empty() || req.object[0] != '/' ? "/" + req.object : req.object;
  std::string url = std::string(secure ? "https://" : "http://") + conn.server + ":" + std::to_string(port) +
                    net::EscapeUrl(object, "/?&=%:;,+@!$'()*[]#");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  if (secure) net::ApplyTls(c, req.flags);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION,
                   SameName(req.version, "HTTP/1.0") ? static_cast<long>(CURL_HTTP_VERSION_1_0)
                                                     : static_cast<long>(CURL_HTTP_VERSION_1_1));

  const bool hasBody = feed || !req.body.empty();
  curl_slist* list = nullptr;
  for (const auto& h : req.headers) {
    if (SameName(h.first, "Content-Length")) continue;  // the layer counts the body itself
    list = curl_slist_append(list, (h.first + ": " + h.second).c_str());
  }
  if (!HasHeader(req, "Accept")) list = curl_slist_append(list, "Accept:");
  if (!HasHeader(req, "User-Agent") && !session.agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, session.agent.c_str());
  if (!req.referrer.empty()) curl_easy_setopt(c, CURLOPT_REFERER, req.referrer.c_str());
  list = curl_slist_append(list, "Expect:");
  if (hasBody && !HasHeader(req, "Content-Type")) list = curl_slist_append(list, "Content-Type:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.Keep(list));

  if (SameName(req.verb, "HEAD")) {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (SameName(req.verb, "GET") && !hasBody) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    if (!SameName(req.verb, "POST")) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.verb.c_str());
    if (feed) {
      t.UseFeed();
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(feedTotal));
    } else {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }
  }
  if (DWORD e = t.Start()) return e;
  return feed ? t.UntilFeedWanted() : t.UntilHeaders();
}

std::shared_ptr<WinInetHandle> NewRequest(const std::shared_ptr<WinInetHandle>& conn, const std::string& verb,
                                          const std::string& object, const std::string& version,
                                          const std::string& referrer, const std::string& accept, bool hasAccept,
                                          DWORD flags) {
  auto req = std::make_shared<WinInetHandle>(Kind::Request, conn);
  req->verb = verb.empty() ? "GET" : verb;
  req->object = object.empty() ? "/" : object;
  req->version = version.empty() ? "HTTP/1.1" : version;
  req->referrer = referrer;
  req->flags = flags | (conn->flags & INTERNET_FLAG_SECURE);
  if (hasAccept) req->headers.emplace_back("Accept", accept);
  req->transfer = std::make_unique<WinInetTransfer>();
  return req;
}

template <class Char>
std::string JoinAccept(const Char** types, bool* any) {
  std::string out;
  *any = false;
  for (; types && *types; ++types) {
    if (!out.empty()) out += ", ";
    out += net::WireText(*types);
    *any = true;
  }
  return out;
}

HINTERNET OpenSession(std::string agent) {
  auto s = std::make_shared<WinInetHandle>(Kind::Session, nullptr);
  s->agent = std::move(agent);
  return WinInetHandle::Add(std::move(s));
}

BOOL SendRequest(HINTERNET hRequest, const std::string& headers, const void* optional, DWORD optionalLength) {
  auto req = WinInetHandle::Find(hRequest, Kind::Request);
  if (!req) return FALSE;
  if (req->isFtp) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  if (!headers.empty()) AddHeaders(*req, headers, HTTP_ADDREQ_FLAG_ADD);
  req->sent = req->feeding = false;
  req->body.assign(static_cast<const char*>(optional), optional ? optionalLength : 0);
  if (DWORD e = SendHttp(*req, false, 0)) return Fail(e);
  req->sent = true;
  return TRUE;
}

DWORD* TimeoutSlot(WinInetTransfer::Timeouts& t, DWORD option) {
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: return &t.connectMs;
    case INTERNET_OPTION_SEND_TIMEOUT:
    case INTERNET_OPTION_DATA_SEND_TIMEOUT: return &t.sendMs;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: return &t.receiveMs;
    default: return nullptr;
  }
}

const char* HeaderName(DWORD info) {
  switch (info) {
    case HTTP_QUERY_CONTENT_TYPE: return "Content-Type";
    case HTTP_QUERY_CONTENT_LENGTH: return "Content-Length";
    case HTTP_QUERY_DATE: return "Date";
    case HTTP_QUERY_LAST_MODIFIED: return "Last-Modified";
    case HTTP_QUERY_CONNECTION: return "Connection";
    case HTTP_QUERY_CONTENT_ENCODING: return "Content-Encoding";
    case HTTP_QUERY_LOCATION: return "Location";
    case HTTP_QUERY_SERVER: return "Server";
    case HTTP_QUERY_ACCEPT_RANGES: return "Accept-Ranges";
    case HTTP_QUERY_CONTENT_RANGE: return "Content-Range";
    case HTTP_QUERY_ETAG: return "ETag";
    case HTTP_QUERY_TRANSFER_ENCODING: return "Transfer-Encoding";
    default: return nullptr;
  }
}

HINTERNET Connect(HINTERNET hInternet, std::string server, INTERNET_PORT port, std::string user, std::string password,
                  DWORD service, DWORD flags) {
  auto session = WinInetHandle::Find(hInternet, Kind::Session);
  if (!session) return NULL;
  if (server.empty()) return FailHandle(ERROR_INVALID_PARAMETER);
  if (service != INTERNET_SERVICE_HTTP && service != INTERNET_SERVICE_FTP) return FailHandle(ERROR_INVALID_PARAMETER);
  auto conn = std::make_shared<WinInetHandle>(Kind::Connection, session);
  conn->service = service;
  conn->server = std::move(server);
  conn->port = port ? port : (service == INTERNET_SERVICE_FTP ? INTERNET_DEFAULT_FTP_PORT : 0);
  conn->user = std::move(user);
  conn->password = std::move(password);
  conn->flags = flags;
  if (service == INTERNET_SERVICE_FTP) {
    conn->ftp = std::make_unique<WinInetTransfer>();
    if (DWORD e = net::FtpLogin(*conn)) return FailHandle(e);
  }
  return WinInetHandle::Add(std::move(conn));
}

}  // namespace

HINTERNET InternetOpenW(LPCWSTR lpszAgent, DWORD, LPCWSTR, LPCWSTR, DWORD dwFlags) {
  if (dwFlags & INTERNET_FLAG_ASYNC) return FailHandle(ERROR_NOT_SUPPORTED);
  return OpenSession(net::WireText(lpszAgent));
}

HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD, LPCSTR, LPCSTR, DWORD dwFlags) {
  if (dwFlags & INTERNET_FLAG_ASYNC) return FailHandle(ERROR_NOT_SUPPORTED);
  return OpenSession(net::WireText(lpszAgent));
}

HINTERNET InternetConnectW(HINTERNET hInternet, LPCWSTR lpszServerName, INTERNET_PORT nServerPort,
                           LPCWSTR lpszUserName, LPCWSTR lpszPassword, DWORD dwService, DWORD dwFlags, DWORD_PTR) {
  return Connect(hInternet, net::WireText(lpszServerName), nServerPort, net::WireText(lpszUserName),
                 net::WireText(lpszPassword), dwService, dwFlags);
}

HINTERNET InternetConnectA(HINTERNET hInternet, LPCSTR lpszServerName, INTERNET_PORT nServerPort, LPCSTR lpszUserName,
                           LPCSTR lpszPassword, DWORD dwService, DWORD dwFlags, DWORD_PTR) {
  return Connect(hInternet, net::WireText(lpszServerName), nServerPort, net::WireText(lpszUserName),
                 net::WireText(lpszPassword), dwService, dwFlags);
}

HINTERNET InternetOpenUrlW(HINTERNET hInternet, LPCWSTR lpszUrl, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                           DWORD dwFlags, DWORD_PTR) {
  auto session = WinInetHandle::Find(hInternet, Kind::Session);
  if (!session) return NULL;
  std::string url = net::WireText(lpszUrl);
  size_t sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return FailHandle(ERROR_INTERNET_INVALID_URL);
  std::string scheme = url.substr(0, sep);
  for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  DWORD service;
  uint16_t port;
  if (scheme == "http") service = INTERNET_SERVICE_HTTP, port = INTERNET_DEFAULT_HTTP_PORT;
  else if (scheme == "https") service = INTERNET_SERVICE_HTTP, port = INTERNET_DEFAULT_HTTPS_PORT;
  else if (scheme == "ftp") service = INTERNET_SERVICE_FTP, port = INTERNET_DEFAULT_FTP_PORT;
  else return FailHandle(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  std::string rest = url.substr(sep + 3);
  size_t slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (path[0] == '?') path = "/" + path;
  std::string user, password;
  size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    std::string info = authority.substr(0, at);
    authority = authority.substr(at + 1);
    size_t colon = info.find(':');
    user = info.substr(0, colon);
    if (colon != std::string::npos) password = info.substr(colon + 1);
  }
  size_t colon = authority.rfind(':');
  std::string host = authority.substr(0, colon);
  if (colon != std::string::npos) {
    char* end = nullptr;
    long p = std::strtol(authority.c_str() + colon + 1, &end, 10);
    if (!end || *end || p <= 0 || p > 65535) return FailHandle(ERROR_INTERNET_INVALID_URL);
    port = static_cast<uint16_t>(p);
  }
  if (host.empty()) return FailHandle(ERROR_INTERNET_INVALID_URL);

  auto conn = std::make_shared<WinInetHandle>(Kind::Connection, session);
  conn->service = service;
  conn->server = host;
  conn->port = port;
  conn->user = user;
  conn->password = password;
  conn->flags = dwFlags | (scheme == "https" ? INTERNET_FLAG_SECURE : 0u);
  auto req = NewRequest(conn, "GET", path, "HTTP/1.1", "", "", false, conn->flags);
  if (service == INTERNET_SERVICE_FTP) {
    req->isFtp = true;
    if (DWORD e = net::FtpOpenDownload(*req, path)) return FailHandle(e);
    req->sent = true;
    return WinInetHandle::Add(std::move(req));
  }
  if (lpszHeaders) AddHeaders(*req, net::WireText(lpszHeaders, dwHeadersLength), HTTP_ADDREQ_FLAG_ADD);
  if (DWORD e = SendHttp(*req, false, 0)) return FailHandle(e);
  req->sent = true;
  return WinInetHandle::Add(std::move(req));
}

BOOL InternetCloseHandle(HINTERNET hInternet) {
  auto h = WinInetHandle::Remove(hInternet);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  h->Close();
  return TRUE;
}

BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead, LPDWORD lpdwNumberOfBytesRead) {
  if (!lpdwNumberOfBytesRead || (!lpBuffer && dwNumberOfBytesToRead)) return Fail(ERROR_INVALID_PARAMETER);
  *lpdwNumberOfBytesRead = 0;
  auto req = WinInetHandle::Find(hFile, Kind::Request);
  if (!req) return FALSE;
  if (!req->sent || req->feeding) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  size_t got = 0;
  DWORD e = req->transfer->Read(static_cast<char*>(lpBuffer), dwNumberOfBytesToRead, &got);
  *lpdwNumberOfBytesRead = static_cast<DWORD>(got);
  if (e) return Fail(e);
  return TRUE;
}

BOOL InternetWriteFile(HINTERNET hFile, LPCVOID lpBuffer, DWORD dwNumberOfBytesToWrite,
                       LPDWORD lpdwNumberOfBytesWritten) {
  if (!lpdwNumberOfBytesWritten || (!lpBuffer && dwNumberOfBytesToWrite)) return Fail(ERROR_INVALID_PARAMETER);
  *lpdwNumberOfBytesWritten = 0;
  auto req = WinInetHandle::Find(hFile, Kind::Request);
  if (!req) return FALSE;
  if (!req->feeding) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (DWORD e = req->transfer->Feed(static_cast<const char*>(lpBuffer), dwNumberOfBytesToWrite)) return Fail(e);
  *lpdwNumberOfBytesWritten = dwNumberOfBytesToWrite;
  return TRUE;
}

BOOL InternetSetOptionW(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength) {
  if (dwOption == INTERNET_OPTION_CONNECT_RETRIES || dwOption == INTERNET_OPTION_CONNECT_BACKOFF) return TRUE;
  WinInetTransfer::Timeouts probe;
  if (!TimeoutSlot(probe, dwOption)) return Fail(ERROR_INTERNET_INVALID_OPTION);
  if (!lpBuffer) return Fail(ERROR_INVALID_PARAMETER);
  if (dwBufferLength < sizeof(DWORD)) return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
  DWORD ms;
  std::memcpy(&ms, lpBuffer, sizeof ms);
  if (!hInternet) {
    WinInetHandle::WithProcessDefaults([&](WinInetTransfer::Timeouts& t) { *TimeoutSlot(t, dwOption) = ms; });
    return TRUE;
  }
  auto h = WinInetHandle::FindAny(hInternet);
  if (!h) return FALSE;
  std::lock_guard<std::mutex> lock(h->mu);
  *TimeoutSlot(h->timeouts, dwOption) = ms;
  return TRUE;
}

BOOL InternetQueryOptionW(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, LPDWORD lpdwBufferLength) {
  WinInetTransfer::Timeouts t;
  if (!TimeoutSlot(t, dwOption)) return Fail(ERROR_INTERNET_INVALID_OPTION);
  if (!lpdwBufferLength) return Fail(ERROR_INVALID_PARAMETER);
  if (!hInternet) {
    WinInetHandle::WithProcessDefaults([&](WinInetTransfer::Timeouts& d) { t = d; });
  } else {
    auto h = WinInetHandle::FindAny(hInternet);
    if (!h) return FALSE;
    std::lock_guard<std::mutex> lock(h->mu);
    t = h->timeouts;
  }
  if (!lpBuffer || *lpdwBufferLength < sizeof(DWORD)) {
    *lpdwBufferLength = sizeof(DWORD);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(lpBuffer, TimeoutSlot(t, dwOption), sizeof(DWORD));
  *lpdwBufferLength = sizeof(DWORD);
  return TRUE;
}

BOOL InternetGetConnectedState(LPDWORD lpdwFlags, DWORD) {
  std::string kind = platform::Setting("internet_connection", "modem");
  DWORD flags = 0;
  BOOL up = TRUE;
  if (kind == "lan") flags = INTERNET_CONNECTION_LAN;
  else if (kind == "none") flags = INTERNET_CONNECTION_OFFLINE, up = FALSE;
  else flags = INTERNET_CONNECTION_MODEM;
  if (lpdwFlags) *lpdwFlags = flags;
  return up;
}

HINTERNET HttpOpenRequestW(HINTERNET hConnect, LPCWSTR lpszVerb, LPCWSTR lpszObjectName, LPCWSTR lpszVersion,
                           LPCWSTR lpszReferrer, LPCWSTR* lplpszAcceptTypes, DWORD dwFlags, DWORD_PTR) {
  auto conn = WinInetHandle::Find(hConnect, Kind::Connection);
  if (!conn) return NULL;
  if (conn->service != INTERNET_SERVICE_HTTP) return FailHandle(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  bool any = false;
  std::string accept = JoinAccept(lplpszAcceptTypes, &any);
  return WinInetHandle::Add(NewRequest(conn, net::WireText(lpszVerb), net::WireText(lpszObjectName),
                                       net::WireText(lpszVersion), net::WireText(lpszReferrer), accept, any, dwFlags));
}

HINTERNET HttpOpenRequestA(HINTERNET hConnect, LPCSTR lpszVerb, LPCSTR lpszObjectName, LPCSTR lpszVersion,
                           LPCSTR lpszReferrer, LPCSTR* lplpszAcceptTypes, DWORD dwFlags, DWORD_PTR) {
  auto conn = WinInetHandle::Find(hConnect, Kind::Connection);
  if (!conn) return NULL;
  if (conn->service != INTERNET_SERVICE_HTTP) return FailHandle(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  bool any = false;
  std::string accept = JoinAccept(lplpszAcceptTypes, &any);
  return WinInetHandle::Add(NewRequest(conn, net::WireText(lpszVerb), net::WireText(lpszObjectName),
                                       net::WireText(lpszVersion), net::WireText(lpszReferrer), accept, any, dwFlags));
}

BOOL HttpAddRequestHeadersW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength, DWORD dwModifiers) {
  auto req = WinInetHandle::Find(hRequest, Kind::Request);
  if (!req) return FALSE;
  if (!lpszHeaders) return Fail(ERROR_INVALID_PARAMETER);
  if (DWORD e = AddHeaders(*req, net::WireText(lpszHeaders, dwHeadersLength), dwModifiers)) return Fail(e);
  return TRUE;
}

BOOL HttpAddRequestHeadersA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength, DWORD dwModifiers) {
  auto req = WinInetHandle::Find(hRequest, Kind::Request);
  if (!req) return FALSE;
  if (!lpszHeaders) return Fail(ERROR_INVALID_PARAMETER);
  if (DWORD e = AddHeaders(*req, net::WireText(lpszHeaders, dwHeadersLength), dwModifiers)) return Fail(e);
  return TRUE;
}

BOOL HttpSendRequestW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                      DWORD dwOptionalLength) {
  return SendRequest(hRequest, net::WireText(lpszHeaders, dwHeadersLength), lpOptional, dwOptionalLength);
}

BOOL HttpSendRequestA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                      DWORD dwOptionalLength) {
  return SendRequest(hRequest, net::WireText(lpszHeaders, dwHeadersLength), lpOptional, dwOptionalLength);
}

BOOL HttpSendRequestExW(HINTERNET hRequest, LPINTERNET_BUFFERSW lpBuffersIn, LPINTERNET_BUFFERSW, DWORD, DWORD_PTR) {
  auto req = WinInetHandle::Find(hRequest, Kind::Request);
  if (!req) return FALSE;
  if (req->isFtp) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  DWORD total = 0;
  if (lpBuffersIn) {
    if (lpBuffersIn->lpcszHeader)
      AddHeaders(*req, net::WireText(lpBuffersIn->lpcszHeader, lpBuffersIn->dwHeadersLength), HTTP_ADDREQ_FLAG_ADD);
    total = lpBuffersIn->dwBufferTotal;
  }
  req->sent = false;
  req->body.clear();
  if (DWORD e = SendHttp(*req, true, total)) return Fail(e);
  req->feeding = true;
  if (lpBuffersIn && lpBuffersIn->lpvBuffer && lpBuffersIn->dwBufferLength) {
    if (DWORD e = req->transfer->Feed(static_cast<const char*>(lpBuffersIn->lpvBuffer), lpBuffersIn->dwBufferLength))
      return Fail(e);
  }
  return TRUE;
}

BOOL HttpEndRequestW(HINTERNET hRequest, LPINTERNET_BUFFERSW, DWORD, DWORD_PTR) {
  auto req = WinInetHandle::Find(hRequest, Kind::Request);
  if (!req) return FALSE;
  if (!req->feeding) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  req->feeding = false;
  if (DWORD e = req->transfer->EndFeed()) return Fail(e);
  req->sent = true;
  return TRUE;
}

bool platform::net::FindHeader(const std::vector<std::string>& lines, size_t first, const std::string& name,
                              DWORD index, std::string* value) {
  DWORD seen = 0;
  for (size_t i = first; i < lines.size(); ++i) {
    size_t colon = lines[i].find(':');
    if (colon == std::string::npos || !SameName(Trim(lines[i].substr(0, colon)), name.c_str())) continue;
    if (seen++ == index) {
      *value = Trim(lines[i].substr(colon + 1));
      return true;
    }
  }
  return false;
}

BOOL HttpQueryInfoW(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpdwBufferLength,
                    LPDWORD lpdwIndex) {
  auto req = WinInetHandle::Find(hRequest, Kind::Request);
  if (!req) return FALSE;
  if (!lpdwBufferLength) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD info = dwInfoLevel & HTTP_QUERY_HEADER_MASK;
  const bool number = (dwInfoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
  const bool requestSide = (dwInfoLevel & HTTP_QUERY_FLAG_REQUEST_HEADERS) != 0;
  if (dwInfoLevel & HTTP_QUERY_FLAG_SYSTEMTIME) return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
  if (!requestSide && (!req->sent || req->isFtp)) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);

  // Header lines as "Name: value"; the reply's first line is its status line.
  std::vector<std::string> lines;
  if (requestSide) {
    for (const auto& h : req->headers) lines.push_back(h.first + ": " + h.second);
  } else {
    lines = req->transfer->HeaderLines();
  }
  const std::string status = requestSide || lines.empty() ? std::string() : lines.front();
  std::string value;
  bool found = false;
  const DWORD index = lpdwIndex ? *lpdwIndex : 0;
  bool indexed = false;
  if (!requestSide && info == HTTP_QUERY_STATUS_CODE) {
    value = std::to_string(req->transfer->Status());
    found = true;
  } else if (!requestSide && (info == HTTP_QUERY_STATUS_TEXT || info == HTTP_QUERY_VERSION)) {
    size_t sp1 = status.find(' '), sp2 = sp1 == std::string::npos ? sp1 : status.find(' ', sp1 + 1);
    value = info == HTTP_QUERY_VERSION ? status.substr(0, sp1) : (sp2 == std::string::npos ? "" : status.substr(sp2 + 1));
    found = true;
  } else if (info == HTTP_QUERY_RAW_HEADERS_CRLF || info == HTTP_QUERY_RAW_HEADERS) {
    const bool crlf = info == HTTP_QUERY_RAW_HEADERS_CRLF;
    for (const auto& l : lines) value += l + (crlf ? std::string("\r\n") : std::string(1, '\0'));
    value += crlf ? std::string("\r\n") : std::string(1, '\0');
    found = true;
  } else {
    std::string name;
    if (info == HTTP_QUERY_CUSTOM) {
      if (!lpBuffer) return Fail(ERROR_INVALID_PARAMETER);
      name = net::WireText(static_cast<LPCWSTR>(lpBuffer), *lpdwBufferLength / sizeof(WCHAR));
    } else if (const char* n = HeaderName(info)) {
      name = n;
    } else {
      return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
    }
    found = net::FindHeader(lines, requestSide ? 0 : 1, name, index, &value);
    indexed = true;
  }
  if (!found) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);

  if (number) {
    if (!lpBuffer || *lpdwBufferLength < sizeof(DWORD)) {
      *lpdwBufferLength = sizeof(DWORD);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    DWORD v = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    std::memcpy(lpBuffer, &v, sizeof v);
    *lpdwBufferLength = sizeof v;
  } else {
    std::u16string text = platform::Cp949ToUtf16(value.data(), value.size());
    const DWORD need = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
    if (!lpBuffer || *lpdwBufferLength < need) {
      *lpdwBufferLength = need;
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(lpBuffer, text.c_str(), need);
    *lpdwBufferLength = need - sizeof(WCHAR);
  }
  if (lpdwIndex && indexed) ++*lpdwIndex;
  return TRUE;
}
