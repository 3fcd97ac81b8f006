#include "WinInetTransfer.h"

#include "WinInetParse.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "EndpointMap.h"
#include "platform/device.h"
#include "platform/wininet.h"

namespace platform::net {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// X509 verification results (OpenSSL's numbers) that WinINet reports as a date problem.
constexpr long kX509CertNotYetValid = 9;
constexpr long kX509CertHasExpired = 10;
constexpr long kX509HostnameMismatch = 62;

constexpr long kSafetyTickMs = 250;
constexpr long kIdleTickMs = 10;

}  // namespace

WinInetTransfer::WinInetTransfer() {
  GlobalInit();
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &WinInetTransfer::OnSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &WinInetTransfer::OnTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

WinInetTransfer::~WinInetTransfer() {
  if (added_) curl_multi_remove_handle(multi_, easy_);
  curl_easy_cleanup(easy_);
  curl_multi_cleanup(multi_);
  for (curl_slist* l : lists_) curl_slist_free_all(l);
  if (timerFd_ >= 0) ::close(timerFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void WinInetTransfer::Prepare(const Timeouts& t, bool ftp) {
  if (added_) {
    curl_multi_remove_handle(multi_, easy_);
    added_ = false;
  }
  curl_easy_reset(easy_);
  for (curl_slist* l : lists_) curl_slist_free_all(l);
  lists_.clear();
  // sockets_ stays: curl announces a socket once for the multi handle, and the connections it
  // keeps (and their sockets) outlive the transfer.
  timerDue_ = false;
  timeouts_ = t;
  ftp_ = ftp;
  connected_ = finished_ = refused_ = false;
  result_ = 0;
  status_ = 0;
  headersDone_ = false;
  headers_.clear();
  lastResponse_.clear();
  body_.clear();
  bodyTaken_ = 0;
  writePaused_ = collect_ = false;
  upload_ = Upload::None;
  feed_.clear();
  feedTaken_ = 0;
  feedEnded_ = readPaused_ = false;
  source_ = nullptr;

  errorText_[0] = '\0';
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  if (SettingInt("network_trace", 0) == 1) curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(easy_, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &WinInetTransfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &WinInetTransfer::OnWrite);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &WinInetTransfer::OnPrereq);
  curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &WinInetTransfer::OnOpenSocket);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, this);
  // Nothing of the host's proxy variables: only a proxy the caller sets afterwards.
  curl_easy_setopt(easy_, CURLOPT_PROXY, "");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
}

void WinInetTransfer::UseFeed() {
  upload_ = Upload::Feed;
  curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &WinInetTransfer::OnRead);
  curl_easy_setopt(easy_, CURLOPT_READDATA, this);
}

void WinInetTransfer::UseSource(Source source) {
  upload_ = Upload::Source;
  source_ = std::move(source);
  curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &WinInetTransfer::OnRead);
  curl_easy_setopt(easy_, CURLOPT_READDATA, this);
}

void WinInetTransfer::CollectBody(size_t cap) {
  collect_ = true;
  collectCap_ = cap;
}

DWORD WinInetTransfer::Start() {
  lastActivity_ = detail::DeviceNow();
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return ERROR_INTERNET_INTERNAL_ERROR;
  added_ = true;
  timerDue_ = true;
  return 0;
}

DWORD WinInetTransfer::UntilHeaders() {
  return Run([this] { return headersDone_; });
}

DWORD WinInetTransfer::UntilFeedWanted() {
  return Run([this] { return (readPaused_ && feedTaken_ == feed_.size()) || headersDone_; });
}

DWORD WinInetTransfer::UntilBody() {
  return Run([this] { return bodyTaken_ < body_.size(); });
}

DWORD WinInetTransfer::ToEnd() {
  return Run([] { return false; });
}

DWORD WinInetTransfer::Feed(const char* data, size_t n) {
  if (finished_) return result_ ? result_ : ERROR_INTERNET_CONNECTION_ABORTED;
  if (feedTaken_ == feed_.size()) {
    feed_.clear();
    feedTaken_ = 0;
  }
  feed_.append(data, n);
  lastActivity_ = detail::DeviceNow();
  if (readPaused_) Resume();
  DWORD e = Run([this] { return feedTaken_ == feed_.size(); });
  if (e) return e;
  if (finished_ && feedTaken_ < feed_.size()) return result_ ? result_ : ERROR_INTERNET_CONNECTION_ABORTED;
  return 0;
}

DWORD WinInetTransfer::EndFeed() {
  feedEnded_ = true;
  lastActivity_ = detail::DeviceNow();
  if (readPaused_) Resume();
  return UntilHeaders();
}

DWORD WinInetTransfer::Read(char* out, size_t n, size_t* got) {
  *got = 0;
  while (*got < n) {
    if (bodyTaken_ < body_.size()) {
      size_t k = std::min(n - *got, body_.size() - bodyTaken_);
      std::memcpy(out + *got, body_.data() + bodyTaken_, k);
      *got += k;
      bodyTaken_ += k;
      continue;
    }
    body_.clear();
    bodyTaken_ = 0;
    if (finished_) break;
    if (writePaused_) Resume();
    DWORD e = Run([this] { return bodyTaken_ < body_.size(); });
    if (e && bodyTaken_ == body_.size()) break;
  }
  if (bodyTaken_ == body_.size()) {
    body_.clear();
    bodyTaken_ = 0;
  } else if (bodyTaken_ > kBodyCap / 2) {
    body_.erase(0, bodyTaken_);
    bodyTaken_ = 0;
  }
  // A failure after some bytes: the bytes now, the failure at the next read.
  if (*got == 0 && finished_ && result_) return result_;
  return 0;
}

void WinInetTransfer::Cancel() {
  cancelled_ = true;
  uint64_t one = 1;
  ssize_t r = ::write(wakeFd_, &one, sizeof one);
  (void)r;
}

std::string WinInetTransfer::EntryPath() {
  char* p = nullptr;
  if (curl_easy_getinfo(easy_, CURLINFO_FTP_ENTRY_PATH, &p) == CURLE_OK && p) return p;
  return std::string();
}

void WinInetTransfer::Resume() {
  writePaused_ = false;
  readPaused_ = false;
  curl_easy_pause(easy_, CURLPAUSE_CONT);
  timerDue_ = true;
}

detail::DeviceNs WinInetTransfer::Deadline() const {
  bool sending = upload_ == Upload::Feed ? (!feedEnded_ || feedTaken_ < feed_.size()) : false;
  DWORD ms = !connected_ ? timeouts_.connectMs : sending ? timeouts_.sendMs : timeouts_.receiveMs;
  if (ms == 0 || ms == INFINITE) return detail::kForever;
  return lastActivity_ + static_cast<detail::DeviceNs>(ms) * 1000000;
}

DWORD WinInetTransfer::Run(const std::function<bool()>& done) {
  std::vector<pollfd> fds;
  std::vector<curl_socket_t> ready;
  for (;;) {
    if (done()) return 0;
    if (finished_) return result_;
    if (cancelled_) {
      Abort(ERROR_INTERNET_OPERATION_CANCELLED);
      return result_;
    }
    if (timerDue_) {
      timerDue_ = false;
      Act(CURL_SOCKET_TIMEOUT, 0);
      continue;
    }
    const detail::DeviceNs deadline = Deadline();
    if (detail::DeviceNow() >= deadline) {
      Abort(ERROR_INTERNET_TIMEOUT);
      return result_;
    }
    // curl (7.88) can leave an FTP transfer waiting with no socket and no timer when a reply
    // came in at once; a real-time tick runs it whatever it announced.
    if (!timerArmed_) ArmTimer(sockets_.empty() ? kIdleTickMs : kSafetyTickMs);
    fds.clear();
    for (const auto& s : sockets_) {
      short ev = 0;
      if (s.second == CURL_POLL_IN || s.second == CURL_POLL_INOUT) ev |= POLLIN;
      if (s.second == CURL_POLL_OUT || s.second == CURL_POLL_INOUT) ev |= POLLOUT;
      fds.push_back(pollfd{s.first, ev, 0});
    }
    const size_t nSockets = fds.size();
    fds.push_back(pollfd{timerFd_, POLLIN, 0});
    fds.push_back(pollfd{wakeFd_, POLLIN, 0});
    int n = detail::PollUntil(fds.data(), fds.size(), deadline);
    if (n < 0) {
      Abort(ERROR_INTERNET_INTERNAL_ERROR);
      return result_;
    }
    if (n == 0) continue;
    if (fds[nSockets + 1].revents) continue;  // cancelled: seen at the top
    ready.clear();
    std::vector<int> masks;
    for (size_t i = 0; i < nSockets; ++i) {
      if (!fds[i].revents) continue;
      int mask = 0;
      if (fds[i].revents & (POLLIN | POLLHUP)) mask |= CURL_CSELECT_IN;
      if (fds[i].revents & POLLOUT) mask |= CURL_CSELECT_OUT;
      if (fds[i].revents & (POLLERR | POLLNVAL)) mask |= CURL_CSELECT_ERR;
      ready.push_back(fds[i].fd);
      masks.push_back(mask);
    }
    if (!ready.empty()) lastActivity_ = detail::DeviceNow();
    for (size_t i = 0; i < ready.size() && !finished_; ++i) Act(ready[i], masks[i]);
    if (fds[nSockets].revents & POLLIN) {
      uint64_t expirations;
      ssize_t r = ::read(timerFd_, &expirations, sizeof expirations);
      (void)r;
      timerArmed_ = false;
      if (!finished_) Act(CURL_SOCKET_TIMEOUT, 0);
      // The tick also runs the transfer whatever its timers say (see above).
      if (!finished_ && added_) {
        int running = 0;
        curl_multi_perform(multi_, &running);
        CheckDone();
      }
    }
  }
}

void WinInetTransfer::Act(curl_socket_t s, int mask) {
  if (!added_) return;
  int running = 0;
  curl_multi_socket_action(multi_, s, mask, &running);
  CheckDone();
}

void WinInetTransfer::CheckDone() {
  int queued = 0;
  while (CURLMsg* m = curl_multi_info_read(multi_, &queued)) {
    if (m->msg != CURLMSG_DONE || m->easy_handle != easy_) continue;
    CURLcode code = m->data.result;
    if (status_ == 0) curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status_);
    result_ = MapResult(code);
    finished_ = true;
  }
  if (finished_ && added_) {
    curl_multi_remove_handle(multi_, easy_);
    added_ = false;
  }
}

void WinInetTransfer::Abort(DWORD error) {
  if (added_) {
    curl_multi_remove_handle(multi_, easy_);
    added_ = false;
  }
  finished_ = true;
  result_ = error;
}

DWORD WinInetTransfer::MapResult(CURLcode code) {
  switch (code) {
    case CURLE_OK: return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long v = 0;
      curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &v);
      if (v == kX509CertNotYetValid || v == kX509CertHasExpired) return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
      // curl checks the name itself once the chain holds, and says so only in its message.
      const std::string why = errorText_;
      if (v == kX509HostnameMismatch || why.find("subject name") != std::string::npos ||
          why.find("host name") != std::string::npos)
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
      return ERROR_INTERNET_INVALID_CA;
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_PARTIAL_FILE:
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_LOGIN_DENIED: return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_WRITE_ERROR: return ERROR_INTERNET_EXTENDED_ERROR;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

size_t WinInetTransfer::OnHeader(char* p, size_t size, size_t n, void* self) {
  auto* t = static_cast<WinInetTransfer*>(self);
  const size_t len = size * n;
  std::string line(p, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  t->lastActivity_ = detail::DeviceNow();
  if (t->ftp_) {
    if (!line.empty()) t->lastResponse_ = line;
    return len;
  }
  TakeReplyLine(line, &t->headers_, &t->status_, &t->headersDone_);
  return len;
}

void TakeReplyLine(const std::string& line, std::vector<std::string>* head, long* status, bool* done) {
  if (line.compare(0, 5, "HTTP/") == 0) {
    head->clear();
    head->push_back(line);
    *done = false;
    size_t sp = line.find(' ');
    *status = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
  } else if (line.empty()) {
    if (*status >= 200) *done = true;
  } else if (!*done && !head->empty()) {
    head->push_back(line);
  }
}

size_t WinInetTransfer::OnWrite(char* p, size_t size, size_t n, void* self) {
  auto* t = static_cast<WinInetTransfer*>(self);
  const size_t len = size * n;
  t->lastActivity_ = detail::DeviceNow();
  if (t->collect_) {
    if (t->body_.size() + len > t->collectCap_) return 0;  // a listing beyond reason fails
    t->body_.append(p, len);
    return len;
  }
  if (t->body_.size() - t->bodyTaken_ >= kBodyCap) {
    t->writePaused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t->body_.append(p, len);
  return len;
}

size_t WinInetTransfer::OnRead(char* p, size_t size, size_t n, void* self) {
  auto* t = static_cast<WinInetTransfer*>(self);
  const size_t len = size * n;
  t->lastActivity_ = detail::DeviceNow();
  if (t->upload_ == Upload::Source) return t->source_(p, len);
  if (t->feedTaken_ < t->feed_.size()) {
    size_t k = std::min(len, t->feed_.size() - t->feedTaken_);
    std::memcpy(p, t->feed_.data() + t->feedTaken_, k);
    t->feedTaken_ += k;
    return k;
  }
  if (t->feedEnded_) return 0;
  t->readPaused_ = true;
  return CURL_READFUNC_PAUSE;
}

int WinInetTransfer::OnSocket(CURL*, curl_socket_t s, int what, void* self, void*) {
  auto* t = static_cast<WinInetTransfer*>(self);
  if (what == CURL_POLL_REMOVE) t->sockets_.erase(s);
  else t->sockets_[s] = what;
  return 0;
}

void WinInetTransfer::ArmTimer(long ms) {
  itimerspec its;
  std::memset(&its, 0, sizeof its);
  its.it_value.tv_sec = ms / 1000;
  its.it_value.tv_nsec = (ms % 1000) * 1000000;
  ::timerfd_settime(timerFd_, 0, &its, nullptr);  // 0 disarms
  timerArmed_ = ms > 0;
}

int WinInetTransfer::OnTimer(CURLM*, long timeoutMs, void* self) {
  auto* t = static_cast<WinInetTransfer*>(self);
  if (timeoutMs == 0) {
    t->timerDue_ = true;
    t->ArmTimer(0);
  } else {
    t->ArmTimer(timeoutMs > 0 ? timeoutMs : 0);
  }
  return 0;
}

int WinInetTransfer::OnPrereq(void* self, char*, char*, int, int) {
  auto* t = static_cast<WinInetTransfer*>(self);
  t->connected_ = true;
  t->lastActivity_ = detail::DeviceNow();
  return CURL_PREREQFUNC_OK;
}

// The last guard of the endpoint rules: every socket curl opens (requests, FTP data, proxies).
curl_socket_t WinInetTransfer::OnOpenSocket(void* self, curlsocktype, struct curl_sockaddr* address) {
  auto* t = static_cast<WinInetTransfer*>(self);
  auto map = EndpointMap::Current();
  if (address->family == AF_INET) {
    sockaddr_in sin;
    std::memcpy(&sin, &address->addr, sizeof sin);
    const uint32_t a = ntohl(sin.sin_addr.s_addr);
    if (!map->Reachable(a)) {
      EndpointMap::ReportRefused("internet connect", a, ntohs(sin.sin_port));
      t->refused_ = true;
      return CURL_SOCKET_BAD;
    }
  } else if (!map->OutsideAllowed()) {
    t->refused_ = true;
    return CURL_SOCKET_BAD;
  }
  int s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return s < 0 ? CURL_SOCKET_BAD : s;
}

}  // namespace platform::net
