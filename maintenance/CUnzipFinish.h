// Finishing of files the extractor made and inflated whole in memory: the bytes written in one
// block, the times set, the handle closed, the read-only mark set; a file whose write fails is
// removed again. Making a file holds its folder in the host, but writing, timing and closing one
// need not wait for the next to be made: handed over here, they run on a thread of this object,
// one file after another in the order handed over, while the extractor reads, inflates and makes
// the next.
//
// Thread: one owner calls Acquire, Submit, Wait and TakeFailures; the worker runs the jobs.
//   slots_: ring of SLOTS jobs; the jobs [finished_, submitted_) handed over, oldest first, the
//   worker's current or next at finished_ % SLOTS; the one Acquire gives out at submitted_ % SLOTS.
// The worker keeps LAG jobs behind the owner (all of them once the owner waits): a file made just
// before is written and marked while the next ones are made, and the host updates both in one
// block of its inode table; LAG files later that is another block. Having nothing due, the worker
// looks again for SPIN_US before it sleeps; asleep, it is woken for BATCH jobs at a time (or when
// the owner waits): most hand-overs cost no system call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

struct CUnzipFailure {
  CString strName;  // the entry's name as handed over
  DWORD dwCode;
};

class CUnzipFinisher {
 public:
  struct Job {
    HANDLE hFile = INVALID_HANDLE_VALUE;
    std::vector<BYTE> data;  // grows to the largest file and is kept
    size_t nData = 0;
    FILETIME ctime = {0, 0}, atime = {0, 0}, mtime = {0, 0};
    DWORD dwAttr = 0;    // the entry's attributes: read-only is set once the file is closed
    CString strTarget;   // device path, removed when the write fails
    CString strName;
  };

  CUnzipFinisher() = default;
  ~CUnzipFinisher();  // waits for every job
  CUnzipFinisher(const CUnzipFinisher&) = delete;
  CUnzipFinisher& operator=(const CUnzipFinisher&) = delete;

  // The slot to fill next, once one is free. The same slot until it is submitted.
  Job* Acquire();
  // Hands over the slot Acquire gave out; its handle is the worker's from now on.
  void Submit();
  // Returns once every job handed over has finished.
  void Wait();
  // The jobs that failed since the last call, oldest first; with bWait, after Wait.
  void TakeFailures(std::vector<CUnzipFailure>* pFailed, bool bWait);

  // Writes the bytes, sets the times and closes the handle: UNZIP_WRITE when the write failed.
  static DWORD WriteAndClose(Job& job);
  // WriteAndClose, then the file removed when it failed, or marked read-only.
  static DWORD Finish(Job& job);

 private:
  enum { SLOTS = 64, BATCH = 40, LAG = 32, SPIN_US = 200 };
  void Work();
  // The worker's job at n is due.
  bool Due(uint64_t n) const;
  // The worker's wake-up: for a batch, for the owner's wait, or for the end.
  bool WorkerMayRun() const;
  // Sleeps until pred() holds, the worker woken to run what it holds.
  template <typename Pred>
  void OwnerWaitFor(Pred pred);
  void WakeWorker();
  void Failed(const Job& job, DWORD dwCode);

  std::mutex mu_;                 // the sleeps and failed_
  std::condition_variable work_;  // the worker's
  std::condition_variable done_;  // the owner's
  Job slots_[SLOTS];
  std::atomic<uint64_t> submitted_{0}, finished_{0};
  std::atomic<bool> workerAsleep_{false}, ownerAsleep_{false};
  std::atomic<bool> ownerWaits_{false}, stop_{false};
  std::vector<CUnzipFailure> failed_;
  std::atomic<bool> anyFailed_{false};
  std::thread thread_;
  bool noThread_ = false;  // the thread could not be started: jobs run in Submit
};
