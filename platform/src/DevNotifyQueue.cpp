#include "DevNotifyQueue.h"

#include <cstring>
#include <memory>

#include "platform/devnotify.h"
#include "platform/handles.h"

namespace platform::detail {
namespace {

// "No limit" still has one: a queue nobody reads must not grow without end.
constexpr size_t kUnlimitedMessages = 4096;

}  // namespace

MsgQueue::MsgQueue(DWORD flags, DWORD maxMessages, DWORD maxBytes)
    : flags_(flags), maxMessages_(maxMessages ? maxMessages : kUnlimitedMessages), maxBytes_(maxBytes) {}

void MsgQueue::PublishLocked() {
  auto g = KernelLock();
  waiting_ = !messages_.empty();
  if (waiting_) SignalLocked();
}

bool MsgQueue::Write(std::vector<uint8_t> bytes, DWORD flags) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_ || bytes.empty() || bytes.size() > maxBytes_ || messages_.size() >= maxMessages_) return false;
  messages_.push_back(Message{std::move(bytes), flags & MSGQUEUE_MSGALERT});
  PublishLocked();
  cv_.NotifyAll();
  return true;
}

BOOL MsgQueue::Read(void* buffer, DWORD size, DWORD* read, DWORD timeoutMs, DWORD* flags) {
  DeviceNs deadline = DeadlineAfterMs(timeoutMs);
  std::unique_lock<std::mutex> lock(mu_);
  for (bool expired = false;; expired = !cv_.WaitUntil(lock, deadline)) {
    if (closed_) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!messages_.empty()) break;
    if (writers_ == 0 && !(flags_ & MSGQUEUE_ALLOW_BROKEN)) {
      SetLastError(ERROR_PIPE_NOT_CONNECTED);
      return FALSE;
    }
    if (expired) {
      SetLastError(ERROR_TIMEOUT);
      return FALSE;
    }
  }
  Message m = std::move(messages_.front());
  messages_.pop_front();
  PublishLocked();
  DWORD n = static_cast<DWORD>(m.bytes.size());
  DWORD copied = n < size ? n : size;
  std::memcpy(buffer, m.bytes.data(), copied);
  *read = copied;
  if (flags) *flags = m.flags;
  if (copied < n) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

void MsgQueue::AddWriter() {
  std::lock_guard<std::mutex> lock(mu_);
  ++writers_;
}

void MsgQueue::RemoveWriter() {
  std::lock_guard<std::mutex> lock(mu_);
  if (--writers_ == 0) cv_.NotifyAll();  // a blocked reader now fails, unless the queue allows it
}

void MsgQueue::OnClose(bool) {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  messages_.clear();
  PublishLocked();
  cv_.NotifyAll();
}

}  // namespace platform::detail

HANDLE CreateMsgQueue(LPCWSTR lpszName, LPMSGQUEUEOPTIONS lpOptions) {
  using platform::detail::MsgQueue;
  if (lpszName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!lpOptions || lpOptions->dwSize < sizeof(MSGQUEUEOPTIONS) || lpOptions->cbMaxMessage == 0 ||
      !lpOptions->bReadAccess) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::detail::AddHandle(
      std::make_shared<MsgQueue>(lpOptions->dwFlags, lpOptions->dwMaxMessages, lpOptions->cbMaxMessage));
}

BOOL ReadMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbBufferSize, LPDWORD lpNumberOfBytesRead, DWORD dwTimeout,
                  DWORD* pdwFlags) {
  auto q = platform::detail::LookupAs<platform::detail::MsgQueue>(hMsgQ);
  if (!q) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpBuffer || cbBufferSize == 0 || !lpNumberOfBytesRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return q->Read(lpBuffer, cbBufferSize, lpNumberOfBytesRead, dwTimeout, pdwFlags);
}

BOOL CloseMsgQueue(HANDLE hMsgQ) {
  if (!platform::detail::LookupAs<platform::detail::MsgQueue>(hMsgQ)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(hMsgQ);
}
