// CreateFileW and the calls on file handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <memory>
#include <optional>

#include "FileChanges.h"
#include "FilesCommon.h"
#include "FilesShare.h"
#include "Handles.h"
#include "PathMap.h"

namespace platform::detail {
namespace {

// An open file. The descriptor closes with the last reference (a call in flight keeps it);
// CloseHandle already ends the share-mode claim.
class FileObject : public KernelObject {
 public:
  // `archived`: the open already set the archive mark (a file made or truncated by it).
  // `unread`: no handle can read the file while this one is open (a write-only open that made it
  // and shares no reading), so no read-ahead holds its bytes and a change needs no count.
  FileObject(int fd, DWORD access, ShareHold hold, bool archived, bool unread, ChangeCounter* changes)
      : fd_(fd), access_(access), hold_(std::move(hold)), unread_(unread), wrote_(archived), changes_(changes) {}
  ~FileObject() override {
    hold_.Closing(fd_);
    ::close(fd_);
  }
  // Closing the descriptor right after ends a claim locked on it, without a call of its own.
  void OnClose(bool last) override {
    if (!last) hold_.Release();
  }

  int fd() const { return fd_; }
  bool CanRead() const { return access_ & (GENERIC_READ | GENERIC_ALL); }
  bool CanWrite() const { return access_ & (GENERIC_WRITE | GENERIC_ALL); }
  void Written() {
    if (!wrote_.exchange(true)) MarkArchive(fd_);
  }
  void NoteWritten() {
    if (!unread_) NoteChanged(Changes());
  }
  // Looked up on first need: most files made by an open are written once and never read back.
  ChangeCounter* Changes() {
    ChangeCounter* c = changes_.load(std::memory_order_acquire);
    if (!c) {
      c = ChangeCounterOf(fd_);
      changes_.store(c, std::memory_order_release);
    }
    return c;
  }

 private:
  int fd_;
  DWORD access_;
  ShareHold hold_;
  bool unread_;
  std::atomic<bool> wrote_{false};
  std::atomic<ChangeCounter*> changes_{nullptr};
};

std::shared_ptr<FileObject> Lookup(HANDLE h) {
  auto f = LookupAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

HANDLE FailHandle(DWORD missing = ERROR_FILE_NOT_FOUND) {
  FailErrno(missing);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

ChangeCounter* ChangeCounterOfHandle(void* hFile) {
  auto f = LookupAs<FileObject>(static_cast<HANDLE>(hFile));
  return f ? f->Changes() : nullptr;
}

}  // namespace platform::detail

using namespace platform::detail;

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                   HANDLE) {
  bool rd = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL);
  bool wr = dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL);
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
      (dwCreationDisposition == TRUNCATE_EXISTING && !wr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int oflags = O_CLOEXEC | (rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY);
  if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH) oflags |= O_DSYNC;
  bool readOnlyNew = dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY;
  bool mayCreate = dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != TRUNCATE_EXISTING;
  ShareLock lock;
  int fd = -1;
  bool created = false;  // made by this open, with a mode that carries the archive mark
  DWORD okError = ERROR_SUCCESS;
  // Another thread or process may create or delete the file between the lookup and the open:
  // look again then, a few times.
  for (int attempt = 0; fd < 0; ++attempt) {
    bool lastTry = attempt == 3;
    MappedPath m;
    // Taken before the lookup, so that a folder stamp it reads holds for the create below.
    lock = ShareRegistry::Lock();
    if (!MapDevicePath(lpFileName, m, dwCreationDisposition == CREATE_NEW)) return INVALID_HANDLE_VALUE;
    if (m.isDir) {
      // Folders cannot be opened as files on the device.
      SetLastError(dwCreationDisposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (m.exists) {
      const struct stat& st = m.st;
      if (dwCreationDisposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      bool truncate = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
      if (IsReadOnlyMode(st.st_mode) && (wr || truncate)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
      int flags = oflags;
      if (truncate && !wr) flags |= O_RDWR;  // truncating needs a writable descriptor
      fd = OpenEntry(m, flags);
      if (fd < 0) {
        if (errno == ENOENT && mayCreate && !lastTry) continue;
        return FailHandle();
      }
      // Truncated only once no other open refuses it.
      if (ShareRegistry::Conflicts(fd, dwDesiredAccess, dwShareMode)) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
      }
      if (truncate) {
        if (::ftruncate(fd, 0) != 0) {
          int e = errno;
          ::close(fd);
          errno = e;
          return FailHandle();
        }
        NoteChanged(ChangeCounterOf(fd));
        mode_t mode = (st.st_mode & 07777 & ~kNotArchiveBit) | S_IWUSR;
        if (readOnlyNew) mode &= ~0222;
        ::fchmod(fd, mode);
      }
      if (dwCreationDisposition == OPEN_ALWAYS || dwCreationDisposition == CREATE_ALWAYS)
        okError = ERROR_ALREADY_EXISTS;
    } else {
      if (!mayCreate) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
      }
      std::optional<FolderChange> change;
      if (m.dirStamped)
        change.emplace(m.dir.get(), m.dirStamp);
      else
        change.emplace(m.dir.get());
      // Readable whatever the access asked, so that the claim can lock on it (checked by
      // CanRead, not by the descriptor); a file being made needs no read permission for that.
      mode_t mode = readOnlyNew ? 0444 : 0644;
      fd = OpenEntry(m, (oflags & ~O_ACCMODE) | O_RDWR | O_CREAT | O_EXCL, mode);
      if (fd >= 0) change->Added(m.name);
      if (fd < 0) {
        if (errno == EEXIST && dwCreationDisposition != CREATE_NEW && !lastTry) continue;
        if (errno == EEXIST) {
          SetLastError(ERROR_FILE_EXISTS);
          return INVALID_HANDLE_VALUE;
        }
        return FailHandle(ERROR_PATH_NOT_FOUND);
      }
      if (mode & ProcessUmask()) ::fchmod(fd, mode);  // the mode the umask took bits from
      created = true;
    }
  }
  bool archived = created;
  ChangeCounter* changes = nullptr;
  if (!created) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return FailHandle();
    }
    archived = !(st.st_mode & kNotArchiveBit);
    changes = ChangeCounterOf(st);
  }
  // A readable descriptor carries its own claim (released at CloseHandle while a call in flight
  // still holds it); a write-only one gets a readable description for it.
  ShareHold hold = created || rd ? ShareRegistry::RegisterOwn(fd, dwDesiredAccess, dwShareMode)
                                 : ShareRegistry::Register(fd, dwDesiredAccess, dwShareMode);
  bool unread = created && !rd && !(dwShareMode & FILE_SHARE_READ);
  HANDLE h =
      AddHandle(std::make_shared<FileObject>(fd, dwDesiredAccess, std::move(hold), archived, unread, changes));
  SetLastError(okError);
  return h;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto f = Lookup(hFile);
  if (!f) return FALSE;
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!f->CanRead()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  char* p = static_cast<char*>(lpBuffer);
  DWORD done = 0;
  while (done < nNumberOfBytesToRead) {
    ssize_t r = ::read(f->fd(), p + done, nNumberOfBytesToRead - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
      SetLastError(errno == EIO ? ERROR_READ_FAULT : Win32FromErrno(errno));
      return FALSE;
    }
    if (r == 0) break;
    done += static_cast<DWORD>(r);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto f = Lookup(hFile);
  if (!f) return FALSE;
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!f->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (nNumberOfBytesToWrite == 0) return TRUE;
  f->Written();
  size_t w = WriteAll(f->fd(), lpBuffer, nNumberOfBytesToWrite);
  f->NoteWritten();
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = static_cast<DWORD>(w);
  if (w < nNumberOfBytesToWrite) {
    SetLastError(Win32FromWriteErrno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  auto f = Lookup(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  int64_t dist = lpDistanceToMoveHigh
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                            static_cast<uint32_t>(lDistanceToMove))
                     : lDistanceToMove;
  int64_t base = 0;
  if (dwMoveMethod == FILE_CURRENT) {
    base = ::lseek(f->fd(), 0, SEEK_CUR);
  } else if (dwMoveMethod == FILE_END) {
    struct stat st;
    base = ::fstat(f->fd(), &st) == 0 ? st.st_size : -1;
  } else if (dwMoveMethod != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    FailErrno();
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = base + dist;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  if (!lpDistanceToMoveHigh && target > 0xFFFFFFFFLL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (::lseek(f->fd(), target, SEEK_SET) < 0) {
    FailErrno();
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  SetLastError(NO_ERROR);  // a position whose low part is 0xFFFFFFFF is told apart by this
  return static_cast<DWORD>(target);
}

BOOL SetEndOfFile(HANDLE hFile) {
  auto f = Lookup(hFile);
  if (!f) return FALSE;
  if (!f->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  off_t pos = ::lseek(f->fd(), 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(f->fd(), pos) != 0) return FailErrno();
  f->NoteWritten();
  f->Written();
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  auto f = Lookup(hFile);
  if (!f) return FALSE;
  if (!f->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::fsync(f->fd()) != 0) return FailErrno();
  return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  auto f = Lookup(hFile);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (::fstat(f->fd(), &st) != 0) {
    FailErrno();
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size);
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime) {
  auto f = Lookup(hFile);
  if (!f) return FALSE;
  struct statx sx;
  if (::statx(f->fd(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return FailErrno();
  auto ts = [](const struct statx_timestamp& t) {
    struct timespec s;
    s.tv_sec = static_cast<time_t>(t.tv_sec);
    s.tv_nsec = static_cast<long>(t.tv_nsec);
    return FileTimeFromTimespec(s);
  };
  if (lpCreationTime) *lpCreationTime = ts((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
  if (lpLastAccessTime) *lpLastAccessTime = ts(sx.stx_atime);
  if (lpLastWriteTime) *lpLastWriteTime = ts(sx.stx_mtime);
  return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime) {
  auto f = Lookup(hFile);
  if (!f) return FALSE;
  if (!f->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto pick = [](const FILETIME* ft) {
    struct timespec s;
    if (!ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0)) {
      s.tv_sec = 0;
      s.tv_nsec = UTIME_OMIT;
      return s;
    }
    return TimespecFromFileTime(*ft);
  };
  struct timespec times[2] = {pick(lpLastAccessTime), pick(lpLastWriteTime)};
  if (::futimens(f->fd(), times) != 0) return FailErrno();
  return TRUE;
}
