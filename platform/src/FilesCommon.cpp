#include "FilesCommon.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/device.h"

namespace platform::detail {
namespace {

constexpr int64_t kEpochDiff = 116444736000000000LL;  // 1601-01-01 to 1970-01-01 in 100 ns

std::atomic<long long> g_writeBudget{-1};  // bytes until the injected disk-full; -1: none

// How many of n bytes the injected failure still lets through.
size_t WriteAllowance(size_t n) {
  long long cur = g_writeBudget.load(std::memory_order_relaxed);
  while (cur >= 0) {
    long long take = static_cast<long long>(n) < cur ? static_cast<long long>(n) : cur;
    if (g_writeBudget.compare_exchange_weak(cur, cur - take)) return static_cast<size_t>(take);
  }
  return n;
}

}  // namespace

DWORD AttributesFromMode(mode_t m) {
  if (S_ISDIR(m)) return FILE_ATTRIBUTE_DIRECTORY;
  DWORD a = 0;
  if (IsReadOnlyMode(m)) a |= FILE_ATTRIBUTE_READONLY;
  if (!(m & kNotArchiveBit)) a |= FILE_ATTRIBUTE_ARCHIVE;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

DWORD Win32FromErrno(int err, DWORD missing) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return missing;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: case EISDIR: case EBUSY: case ETXTBSY:
      return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ELOOP: return ERROR_ACCESS_DENIED;  // a link where the layer follows none
    case EFBIG: return ERROR_DISK_FULL;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD Win32FromWriteErrno(int err) { return err == EIO ? ERROR_WRITE_FAULT : Win32FromErrno(err); }

BOOL FailErrno(DWORD missing) {
  SetLastError(Win32FromErrno(errno, missing));
  return FALSE;
}

int ErrnoFromWin32(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EINVAL;
  }
}

FILETIME FileTimeFromTimespec(const struct timespec& ts) {
  int64_t v = static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + kEpochDiff;
  if (v < 0) v = 0;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(static_cast<uint64_t>(v) >> 32)};
}

struct timespec TimespecFromFileTime(const FILETIME& ft) {
  int64_t v = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  v -= kEpochDiff;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(v / 10000000);
  int64_t rem = v % 10000000;
  if (rem < 0) {
    rem += 10000000;
    --ts.tv_sec;
  }
  ts.tv_nsec = static_cast<long>(rem * 100);
  return ts;
}

size_t WriteAll(int fd, const void* data, size_t n) {
  size_t allowed = WriteAllowance(n);
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < allowed) {
    ssize_t w = ::write(fd, p + done, allowed - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return done;
    }
    done += static_cast<size_t>(w);
  }
  if (done < n) errno = ENOSPC;
  return done;
}

mode_t ProcessUmask() {
  // From /proc rather than umask(2), which would have to change the mask to read it.
  static const mode_t mask = [] {
    mode_t m = 0777;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
      char line[128];
      unsigned v = 0;
      while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Umask: %o", &v) == 1) {
          m = static_cast<mode_t>(v & 0777);
          break;
        }
      std::fclose(f);
    }
    return m;
  }();
  return mask;
}

void MarkArchive(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0) MarkArchive(fd, st);
}

void MarkArchive(int fd, const struct stat& st) {
  if (st.st_mode & kNotArchiveBit) ::fchmod(fd, st.st_mode & 07777 & ~kNotArchiveBit);
}

}  // namespace platform::detail

namespace platform::test {

void FailWritesAfter(long long bytes) {
  static std::once_flag hooked;
  std::call_once(hooked, [] { OnDeviceReset([] { platform::detail::g_writeBudget.store(-1); }); });
  platform::detail::g_writeBudget.store(bytes < 0 ? -1 : bytes);
}

}  // namespace platform::test
