// A Windows CE point-to-point message queue, read end: messages of at most cbMaxMessage bytes,
// oldest first, written by the notification requests attached to it (its writers).
//
// The messages live under the queue's own mutex; a copy of "a message waits" lives under the
// kernel lock for WaitForSingleObject. Lock order: queue mutex, then kernel lock.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "Wait.h"

namespace platform::detail {

class MsgQueue : public Waitable {
 public:
  MsgQueue(DWORD flags, DWORD maxMessages, DWORD maxBytes);

  // False when the message is longer than cbMaxMessage or the queue is full.
  bool Write(std::vector<uint8_t> bytes, DWORD flags);
  // ReadMsgQueue's rules; sets the last error when it fails.
  BOOL Read(void* buffer, DWORD size, DWORD* read, DWORD timeoutMs, DWORD* flags);
  void AddWriter();
  void RemoveWriter();

  bool IsSignaledLocked(DWORD) const override { return waiting_; }
  void OnClose(bool last) override;

 private:
  struct Message {
    std::vector<uint8_t> bytes;
    DWORD flags;
  };
  void PublishLocked();  // under mu_: mirrors "a message waits" for the waits

  const DWORD flags_;
  const size_t maxMessages_;
  const DWORD maxBytes_;
  std::mutex mu_;
  WaitCondition cv_;
  std::deque<Message> messages_;  // under mu_
  int writers_ = 0;               // under mu_
  bool closed_ = false;           // under mu_
  bool waiting_ = false;          // under KernelLock()
};

}  // namespace platform::detail
