#include "CUnzipFinish.h"

#include "CUnzip.h"

#include <chrono>
#include <system_error>

namespace {

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

CUnzipFinisher::~CUnzipFinisher() {
  stop_.store(true);
  WakeWorker();
  if (thread_.joinable()) thread_.join();
}

// The sleeper checks its condition after marking itself asleep, the waker changes the condition
// before it looks at the mark (both in one total order): a wake-up is never missed.
void CUnzipFinisher::WakeWorker() {
  if (!workerAsleep_.load()) return;
  { std::lock_guard<std::mutex> lock(mu_); }
  work_.notify_one();
}

bool CUnzipFinisher::Due(uint64_t n) const {
  uint64_t nPending = submitted_.load() - n;
  return nPending > LAG || (nPending > 0 && (ownerWaits_.load() || stop_.load()));
}

bool CUnzipFinisher::WorkerMayRun() const {
  uint64_t n = submitted_.load() - finished_.load(std::memory_order_relaxed);
  return n >= BATCH || (n > 0 && ownerWaits_.load()) || stop_.load();
}

template <typename Pred>
void CUnzipFinisher::OwnerWaitFor(Pred pred) {
  if (pred()) return;
  ownerWaits_.store(true);
  WakeWorker();
  std::unique_lock<std::mutex> lock(mu_);
  ownerAsleep_.store(true);
  done_.wait(lock, pred);
  ownerAsleep_.store(false);
  ownerWaits_.store(false);
}

CUnzipFinisher::Job* CUnzipFinisher::Acquire() {
  uint64_t n = submitted_.load(std::memory_order_relaxed);
  OwnerWaitFor([this, n] { return n - finished_.load() < SLOTS; });
  return &slots_[n % SLOTS];
}

void CUnzipFinisher::Submit() {
  uint64_t n = submitted_.load(std::memory_order_relaxed);
  if (!thread_.joinable() && !noThread_) {
    try {
      thread_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      noThread_ = true;
    }
  }
  if (noThread_) {
    // No thread to be had: the job is finished here, and its slot given out again.
    Job& job = slots_[n % SLOTS];
    DWORD dwCode = Finish(job);
    if (dwCode != UNZIP_OK) Failed(job, dwCode);
    return;
  }
  submitted_.store(n + 1);
  if (n + 1 - finished_.load() >= BATCH) WakeWorker();
}

void CUnzipFinisher::Failed(const Job& job, DWORD dwCode) {
  std::lock_guard<std::mutex> lock(mu_);
  failed_.push_back(CUnzipFailure{job.strName, dwCode});
  anyFailed_.store(true, std::memory_order_release);
}

void CUnzipFinisher::Wait() {
  OwnerWaitFor([this] { return finished_.load() == submitted_.load(std::memory_order_relaxed); });
}

void CUnzipFinisher::TakeFailures(std::vector<CUnzipFailure>* pFailed, bool bWait) {
  if (bWait) Wait();
  if (!anyFailed_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(mu_);
  for (CUnzipFailure& f : failed_) pFailed->push_back(std::move(f));
  failed_.clear();
  anyFailed_.store(false, std::memory_order_relaxed);
}

void CUnzipFinisher::Work() {
  for (;;) {
    uint64_t n = finished_.load(std::memory_order_relaxed);
    while (Due(n)) {
      Job& job = slots_[n % SLOTS];
      DWORD dwCode = Finish(job);
      if (dwCode != UNZIP_OK) Failed(job, dwCode);
      finished_.store(++n);
      if (ownerAsleep_.load()) {
        { std::lock_guard<std::mutex> lock(mu_); }
        done_.notify_one();
      }
    }
    if (stop_.load()) return;
    // Files come every few tens of microseconds while an archive is extracted: a worker that
    // slept would be woken onto the owner's processor and take turns with it there. With one
    // processor only, spinning would take the owner's turn.
    static const int nSpinUs = std::thread::hardware_concurrency() > 1 ? SPIN_US : 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(nSpinUs);
    bool bMore = false;
    for (int i = 0; !bMore && !stop_.load(std::memory_order_relaxed); i++) {
      bMore = Due(n);
      if (!bMore && i % 64 == 63 && std::chrono::steady_clock::now() > until) break;
      Pause();
    }
    if (bMore) continue;
    std::unique_lock<std::mutex> lock(mu_);
    workerAsleep_.store(true);
    work_.wait(lock, [this] { return WorkerMayRun(); });
    workerAsleep_.store(false);
  }
}

DWORD CUnzipFinisher::WriteAndClose(Job& job) {
  DWORD dwCode = UNZIP_OK;
  DWORD dwCount = static_cast<DWORD>(job.nData), dwWritten = 0;
  if (dwCount && (!WriteFile(job.hFile, job.data.data(), dwCount, &dwWritten, NULL) || dwWritten != dwCount))
    dwCode = UNZIP_WRITE;
  if (dwCode == UNZIP_OK) SetFileTime(job.hFile, &job.ctime, &job.atime, &job.mtime);
  CloseHandle(job.hFile);
  job.hFile = INVALID_HANDLE_VALUE;
  return dwCode;
}

DWORD CUnzipFinisher::Finish(Job& job) {
  DWORD dwCode = WriteAndClose(job);
  if (dwCode != UNZIP_OK)
    DeleteFileW(job.strTarget);
  else if (job.dwAttr & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(job.strTarget, job.dwAttr & ~FILE_ATTRIBUTE_DIRECTORY);
  return dwCode;
}
