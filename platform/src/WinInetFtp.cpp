// WinINet's FTP calls over libcurl. A connection keeps one logged-in control connection (curl
// reuses it from one call to the next) and its current folder as an absolute path, so every call
// names its folder in full and never depends on where the server was left.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CivilDate.h"
#include "EndpointMap.h"
#include "WinInetHandle.h"
#include "WinInetParse.h"
#include "WinInetSetup.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/handles.h"
#include "platform/wininet.h"

using platform::net::WinInetHandle;
using platform::net::WinInetTransfer;
using Kind = platform::net::WinInetHandle::Kind;
namespace net = platform::net;

namespace {

constexpr size_t kListingCap = 4 << 20;

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

// `rel` from `cwd` ("/" based), with "." and ".." resolved by the text; never above "/".
std::string JoinPath(const std::string& cwd, const std::string& rel) {
  std::vector<std::string> parts;
  auto walk = [&parts](const std::string& p) {
    size_t i = 0;
    while (i <= p.size()) {
      size_t j = p.find('/', i);
      if (j == std::string::npos) j = p.size();
      std::string c = p.substr(i, j - i);
      if (c == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!c.empty() && c != ".") {
        parts.push_back(c);
      }
      i = j + 1;
    }
  };
  if (rel.empty() || rel[0] != '/') walk(cwd);
  walk(rel);
  std::string out;
  for (const auto& c : parts) out += "/" + c;
  return out.empty() ? "/" : out;
}

// curl reads "%2F" as the root: the path after it is absolute, not from the login folder.
std::string FolderUrl(const std::string& abs) {
  std::string rest = abs.size() > 1 ? abs.substr(1) + "/" : std::string();
  return "%2F" + net::EscapeUrl(rest, "/");
}

std::string FileUrl(const std::string& absFile) {
  size_t slash = absFile.rfind('/');
  std::string folder = absFile.substr(0, slash);
  return FolderUrl(folder.empty() ? "/" : folder) + net::EscapeUrl(absFile.substr(slash + 1), "");
}

DWORD Run(WinInetHandle& conn, WinInetTransfer& t, const std::string& urlPath,
          const std::function<void(WinInetTransfer&)>& setup, bool toEnd) {
  std::string dotted;
  uint16_t hostPort = 0;
  if (DWORD e = net::ResolveServer(conn.server, conn.port, &dotted, &hostPort)) return e;
  WinInetTransfer::Timeouts timeouts;
  {
    std::lock_guard<std::mutex> lock(conn.mu);
    timeouts = conn.timeouts;
  }
  t.Prepare(timeouts, true);
  CURL* c = t.Easy();
  std::string url = "ftp://" + dotted + ":" + std::to_string(hostPort) + "/" + urlPath;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  if (!conn.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, conn.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, conn.password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  // Data connections go where the control connection goes, whatever address the server names.
  curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  if (!(conn.flags & INTERNET_FLAG_PASSIVE)) {
    auto map = net::EndpointMap::Current();
    std::string local = map->OutsideAllowed() ? "-" : net::EndpointMap::Dotted(map->BindAddress(0));
    curl_easy_setopt(c, CURLOPT_FTPPORT, local.c_str());
  }
  if (setup) setup(t);
  if (DWORD e = t.Start()) return e;
  return toEnd ? t.ToEnd() : t.UntilBody();
}

void NoBody(WinInetTransfer& t) { curl_easy_setopt(t.Easy(), CURLOPT_NOBODY, 1L); }

// Windows' wildcards, '*' and '?', on the server's bytes; "*.*" is everything.
bool Matches(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

using platform::detail::DaysFromCivil;

int CivilYear(int64_t ms) {
  int y;
  unsigned m, d;
  platform::detail::CivilFromDays(ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000, &y, &m, &d);
  return y;
}

int Month(const std::string& m) {
  static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int i = 0; i < 12; ++i)
    if (m.size() == 3 && strncasecmp(m.c_str(), names[i], 3) == 0) return i + 1;
  return 0;
}

std::vector<std::string> Tokens(const std::string& line, size_t count, size_t* restAt) {
  std::vector<std::string> out;
  size_t i = 0;
  while (out.size() < count) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  *restAt = i;
  return out;
}

// One line of a LIST reply, Unix ("-rw-r--r-- 1 o g 1234 Jan 02 12:34 name") or DOS
// ("01-02-24  12:34PM  <DIR>  name") style.
bool ParseListLine(const std::string& line, WIN32_FIND_DATAW* d, std::string* name) {
  std::memset(d, 0, sizeof *d);
  size_t rest = 0;
  int64_t ms = 0;
  bool dir = false;
  uint64_t size = 0;
  if (!line.empty() && std::strchr("-dlbcps", line[0]) && line.size() > 10) {
    std::vector<std::string> t = Tokens(line, 8, &rest);
    if (t.size() < 8 || rest >= line.size()) return false;
    dir = line[0] == 'd';
    size = std::strtoull(t[4].c_str(), nullptr, 10);
    *name = line.substr(rest);
    if (line[0] == 'l') {
      size_t arrow = name->find(" -> ");
      if (arrow != std::string::npos) name->resize(arrow);
    }
    int mon = Month(t[5]), day = std::atoi(t[6].c_str());
    if (mon && day >= 1 && day <= 31) {
      const int64_t now = platform::DeviceUtcMs();
      int year, hour = 0, minute = 0;
      if (t[7].find(':') != std::string::npos) {
        // Within the last half year: this year, or the last when that would lie ahead.
        year = CivilYear(now);
        hour = std::atoi(t[7].c_str());
        minute = std::atoi(t[7].c_str() + t[7].find(':') + 1);
        int64_t guess = (DaysFromCivil(year, mon, day) * 86400 + hour * 3600 + minute * 60) * 1000;
        if (guess > now + 86400000LL) --year;
      } else {
        year = std::atoi(t[7].c_str());
      }
      ms = (DaysFromCivil(year, mon, day) * 86400 + hour * 3600 + minute * 60) * 1000;
    }
  } else if (line.size() > 17 && std::isdigit(static_cast<unsigned char>(line[0])) && line[2] == '-') {
    std::vector<std::string> t = Tokens(line, 3, &rest);
    if (t.size() < 3 || rest >= line.size()) return false;
    dir = t[2] == "<DIR>";
    if (!dir) size = std::strtoull(t[2].c_str(), nullptr, 10);
    *name = line.substr(rest);
    int mon = std::atoi(t[0].c_str()), day = std::atoi(t[0].c_str() + 3), yy = std::atoi(t[0].c_str() + 6);
    int hour = std::atoi(t[1].c_str()) % 12, minute = t[1].size() > 3 ? std::atoi(t[1].c_str() + 3) : 0;
    if (t[1].find('P') != std::string::npos || t[1].find('p') != std::string::npos) hour += 12;
    if (mon >= 1 && mon <= 12 && day >= 1 && day <= 31)
      ms = (DaysFromCivil(yy < 70 ? 2000 + yy : (yy < 100 ? 1900 + yy : yy), mon, day) * 86400 + hour * 3600 +
            minute * 60) * 1000;
  } else {
    return false;
  }
  while (!name->empty() && (name->back() == '\r' || name->back() == ' ')) name->pop_back();
  if (name->empty() || *name == "." || *name == "..") return false;
  if (name->find('\0') != std::string::npos) {
    // The program would see the name end at the NUL (or see no name at all).
    std::fprintf(stderr, "velk platform: FTP listing line with a NUL in its name left out\n");
    return false;
  }
  d->dwFileAttributes = dir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  d->nFileSizeLow = static_cast<DWORD>(size);
  d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  if (ms) d->ftLastWriteTime = d->ftCreationTime = d->ftLastAccessTime = platform::UnixMsToFileTime(ms);
  std::u16string wide = platform::Cp949ToUtf16(name->data(), name->size());
  if (wide.size() >= MAX_PATH) wide.resize(MAX_PATH - 1);
  std::memcpy(d->cFileName, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return true;
}

std::shared_ptr<WinInetHandle> FtpConnection(HINTERNET h) {
  auto conn = WinInetHandle::Find(h, Kind::Connection);
  if (conn && conn->service != INTERNET_SERVICE_FTP) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return conn;
}

}  // namespace

namespace platform::net {

std::vector<WIN32_FIND_DATAW> ParseListing(const std::string& listing, const std::string& pattern) {
  std::vector<WIN32_FIND_DATAW> entries;
  size_t pos = 0;
  while (pos < listing.size()) {
    size_t end = listing.find('\n', pos);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(pos, end - pos);
    pos = end + 1;
    WIN32_FIND_DATAW d;
    std::string name;
    if (ParseListLine(line, &d, &name) && Matches(pattern, name)) entries.push_back(d);
  }
  return entries;
}

DWORD FtpLogin(WinInetHandle& conn) {
  if (DWORD e = Run(conn, *conn.ftp, "", NoBody, true)) return e;
  std::string entry = conn.ftp->EntryPath();
  conn.cwd = entry.empty() || entry[0] != '/' ? "/" : JoinPath("/", entry);
  return 0;
}

DWORD FtpOpenDownload(WinInetHandle& req, const std::string& path) {
  WinInetHandle& conn = *req.parent;
  // A URL's path counts from the login folder.
  return Run(conn, *req.transfer, net::EscapeUrl(path.substr(1), "/"), nullptr, false);
}

}  // namespace platform::net

BOOL FtpSetCurrentDirectoryW(HINTERNET hConnect, LPCWSTR lpszDirectory) {
  auto conn = FtpConnection(hConnect);
  if (!conn) return FALSE;
  if (!lpszDirectory) return Fail(ERROR_INVALID_PARAMETER);
  if (conn->findOpen) return Fail(ERROR_FTP_TRANSFER_IN_PROGRESS);
  std::string path = JoinPath(conn->cwd, net::WireText(lpszDirectory));
  if (DWORD e = Run(*conn, *conn->ftp, FolderUrl(path), NoBody, true)) return Fail(e);
  conn->cwd = path;
  return TRUE;
}

HINTERNET FtpFindFirstFileW(HINTERNET hConnect, LPCWSTR lpszSearchFile, LPWIN32_FIND_DATAW lpFindFileData, DWORD,
                            DWORD_PTR) {
  auto conn = FtpConnection(hConnect);
  if (!conn) return NULL;
  bool expected = false;
  if (!conn->findOpen.compare_exchange_strong(expected, true)) {
    SetLastError(ERROR_FTP_TRANSFER_IN_PROGRESS);
    return NULL;
  }
  std::string search = net::WireText(lpszSearchFile);
  if (search.empty()) search = "*";
  size_t slash = search.rfind('/');
  std::string folder = JoinPath(conn->cwd, slash == std::string::npos ? std::string() : search.substr(0, slash + 1));
  std::string pattern = slash == std::string::npos ? search : search.substr(slash + 1);
  WinInetTransfer& t = *conn->ftp;
  DWORD e = Run(*conn, t, FolderUrl(folder), [](WinInetTransfer& x) { x.CollectBody(kListingCap); }, true);
  if (e) {
    conn->findOpen = false;
    SetLastError(e);
    return NULL;
  }
  auto find = std::make_shared<WinInetHandle>(Kind::Find, conn);
  find->entries = net::ParseListing(t.Body(), pattern);
  if (find->entries.empty()) {
    conn->findOpen = false;
    SetLastError(ERROR_NO_MORE_FILES);
    return NULL;
  }
  if (lpFindFileData) *lpFindFileData = find->entries[0];
  find->next = 1;
  return WinInetHandle::Add(std::move(find));
}

BOOL InternetFindNextFileW(HINTERNET hFind, LPVOID lpvFindData) {
  auto find = WinInetHandle::Find(hFind, Kind::Find);
  if (!find) return FALSE;
  if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  if (lpvFindData) std::memcpy(lpvFindData, &find->entries[find->next], sizeof(WIN32_FIND_DATAW));
  ++find->next;
  return TRUE;
}

BOOL FtpPutFileW(HINTERNET hConnect, LPCWSTR lpszLocalFile, LPCWSTR lpszNewRemoteFile, DWORD dwFlags, DWORD_PTR) {
  auto conn = FtpConnection(hConnect);
  if (!conn) return FALSE;
  if (!lpszLocalFile || !lpszNewRemoteFile || !*lpszNewRemoteFile) return Fail(ERROR_INVALID_PARAMETER);
  if (conn->findOpen) return Fail(ERROR_FTP_TRANSFER_IN_PROGRESS);
  HANDLE file = CreateFileW(lpszLocalFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;  // CreateFileW's own error
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  const curl_off_t size = (static_cast<curl_off_t>(high) << 32) | low;
  DWORD readError = 0;
  const std::string remote = JoinPath(conn->cwd, net::WireText(lpszNewRemoteFile));
  DWORD e = Run(*conn, *conn->ftp, FileUrl(remote),
                [&](WinInetTransfer& t) {
                  CURL* c = t.Easy();
                  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
                  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, size);
                  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, (dwFlags & FTP_TRANSFER_TYPE_ASCII) ? 1L : 0L);
                  t.UseSource([&](char* out, size_t n) -> size_t {
                    DWORD got = 0;
                    if (!ReadFile(file, out, static_cast<DWORD>(n), &got, nullptr)) {
                      readError = GetLastError();
                      return CURL_READFUNC_ABORT;
                    }
                    return got;
                  });
                },
                true);
  CloseHandle(file);
  if (readError) return Fail(readError);
  if (e) return Fail(e);
  return TRUE;
}
