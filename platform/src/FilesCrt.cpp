// The C run-time file functions on device paths. Streams are host FILE*s over a descriptor of
// ours (fopencookie), so closing one with fclose also ends its share-mode claim.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include "FileChanges.h"
#include "FilesCommon.h"
#include "FilesShare.h"
#include "PathMap.h"
#include "platform/device.h"

namespace platform::detail {
namespace {

// What the device's run time shares for an fopen: others may read and write, not delete.
constexpr DWORD kCrtShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct Stream {
  int fd;
  ShareHold hold;
  bool wrote = false;
  ChangeCounter* changes = nullptr;
};

ssize_t StreamRead(void* c, char* buf, size_t n) {
  auto* s = static_cast<Stream*>(c);
  for (;;) {
    ssize_t r = ::read(s->fd, buf, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

ssize_t StreamWrite(void* c, const char* buf, size_t n) {
  auto* s = static_cast<Stream*>(c);
  if (!s->wrote) {
    s->wrote = true;
    struct stat st;
    if (::fstat(s->fd, &st) == 0) {
      MarkArchive(s->fd, st);
      s->changes = ChangeCounterOf(st);
    }
  }
  size_t w = WriteAll(s->fd, buf, n);
  NoteChanged(s->changes);
  // Short means failure: the stream reports an error, and the device's run time tells why.
  if (w < n) SetLastError(Win32FromWriteErrno(errno));
  return static_cast<ssize_t>(w);
}

int StreamSeek(void* c, off64_t* pos, int whence) {
  auto* s = static_cast<Stream*>(c);
  off64_t r = ::lseek64(s->fd, *pos, whence);
  if (r < 0) return -1;
  *pos = r;
  return 0;
}

int StreamClose(void* c) {
  auto* s = static_cast<Stream*>(c);
  int r = ::close(s->fd);
  if (r != 0) SetLastError(Win32FromWriteErrno(errno));
  delete s;
  return r;
}

FILE* Fail(DWORD err) {
  SetLastError(err);
  errno = ErrnoFromWin32(err);
  return nullptr;
}

}  // namespace

FILE* StreamOverDescriptor(int fd, ShareHold hold, const char* mode) {
  auto* s = new Stream{fd, std::move(hold)};
  cookie_io_functions_t io = {StreamRead, StreamWrite, StreamSeek, StreamClose};
  FILE* fp = ::fopencookie(s, mode, io);
  if (!fp) {
    StreamClose(s);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return fp;
}

namespace {

// Opens the descriptor of a stream under `lock`, which the caller keeps until it has registered
// the open: -1 on failure, with the last error and errno.
int OpenStreamFd(const std::u16string& path, const std::string& mode, ShareLock& lock, DWORD* accessOut,
                 std::string* cmodeOut, std::string* hostOut = nullptr) {
  auto fail = [](DWORD err) {
    Fail(err);
    return -1;
  };
  if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return fail(ERROR_INVALID_PARAMETER);
  bool plus = false;
  for (size_t i = 1; i < mode.size(); ++i) {
    char c = mode[i];
    if (c == '+')
      plus = true;
    else if (c != 'b' && c != 't' && c != 'c' && c != 'n' && c != 'N' && c != 'S' && c != 'R' && c != 'T' && c != 'D')
      return fail(ERROR_INVALID_PARAMETER);
  }
  char kind = mode[0];
  bool rd = kind == 'r' || plus;
  bool wr = kind != 'r' || plus;
  DWORD access = (rd ? GENERIC_READ : 0) | (wr ? GENERIC_WRITE : 0);

  int flags = O_CLOEXEC | (rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY);
  if (kind == 'a') flags |= O_APPEND;
  int fd = -1;
  // The file may appear or go between the lookup and the open: look again then.
  for (int attempt = 0; fd < 0; ++attempt) {
    bool retry = attempt < 3;
    MappedPath m;
    if (!MapDevicePath(path, m)) {
      errno = ErrnoFromWin32(GetLastError());
      return -1;
    }
    if (m.isDir) return fail(ERROR_ACCESS_DENIED);
    if (hostOut) *hostOut = m.host;
    lock = ShareRegistry::Lock();
    if (m.exists) {
      const struct stat& st = m.st;
      if (wr && IsReadOnlyMode(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
      fd = OpenEntry(m, flags);
      if (fd < 0) {
        if (errno == ENOENT && retry) continue;
        return fail(Win32FromErrno(errno));
      }
      // Truncated only once no other open refuses it.
      if (ShareRegistry::Conflicts(fd, access, kCrtShare)) {
        ::close(fd);
        return fail(ERROR_SHARING_VIOLATION);
      }
      if (kind == 'w') {
        if (::ftruncate(fd, 0) != 0) {
          int e = errno;
          ::close(fd);
          return fail(Win32FromErrno(e));
        }
        NoteChanged(ChangeCounterOf(fd));
        MarkArchive(fd);
      }
    } else {
      if (kind == 'r') return fail(ERROR_FILE_NOT_FOUND);
      FolderChange change(m.dir.get());
      fd = OpenEntry(m, flags | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) change.Added(m.name);
      if (fd < 0) {
        if (errno == EEXIST && retry) continue;
        return fail(Win32FromErrno(errno, ERROR_PATH_NOT_FOUND));
      }
      ::fchmod(fd, 0644);
    }
  }
  *accessOut = access;
  *cmodeOut = std::string(1, kind);
  if (plus) *cmodeOut += '+';
  return fd;
}

FILE* OpenStream(const std::u16string& path, const std::string& mode) {
  ShareLock lock;
  DWORD access = 0;
  std::string cmode;
  int fd = OpenStreamFd(path, mode, lock, &access, &cmode);
  if (fd < 0) return nullptr;
  FILE* fp = StreamOverDescriptor(fd, ShareRegistry::Register(fd, access, kCrtShare), cmode.c_str());
  if (fp) SetLastError(ERROR_SUCCESS);
  return fp;
}

// ReadFileKept's files. A kept file is trusted while a stat of its path finds the same file, size
// and times, and only when its last change was older than the read by more than the host's time
// stamps can tell apart: a write in the same tick as the read leaves the change time as it was,
// so a file changed that recently is read again (the racy case git's index also guards against).
struct KeptFile {
  std::string host;
  struct stat st = {};
  bool settled = false;
  std::shared_ptr<const std::string> bytes;
};

struct KeptFiles {
  std::mutex mu;
  std::unordered_map<std::string, KeptFile> files;  // by device path as given
};

KeptFiles& TheKeptFiles() {
  static KeptFiles* k = [] {
    auto* kf = new KeptFiles;  // leaked: static objects read files before main and after it
    OnDeviceReset([kf] {
      std::lock_guard<std::mutex> lock(kf->mu);
      kf->files.clear();
    });
    return kf;
  }();
  return *k;
}

constexpr int64_t kStampTickNs = 50 * 1000 * 1000;  // well above the host's coarse clock tick
constexpr size_t kMaxKeptFiles = 64;
constexpr off_t kMaxKeptBytes = 1 << 20;

int64_t Ns(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

bool SameStat(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         Ns(a.st_mtim) == Ns(b.st_mtim) && Ns(a.st_ctim) == Ns(b.st_ctim);
}

std::string Ascii(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

}  // namespace
}  // namespace platform::detail

using namespace platform::detail;

FILE* _wfopen(const char16_t* path, const char16_t* mode) {
  if (!path || !mode) return Fail(ERROR_INVALID_PARAMETER);
  return OpenStream(path, Ascii(mode));
}

char16_t* fgetws(char16_t* buf, int n, FILE* fp) {
  if (!buf || n <= 0 || !fp) return nullptr;
  int i = 0;
  ::flockfile(fp);
  while (i < n - 1) {
    int lo = ::getc_unlocked(fp);
    if (lo == EOF) break;
    int hi = ::getc_unlocked(fp);
    if (hi == EOF) break;  // half a unit at the end
    char16_t c = static_cast<char16_t>(lo | (hi << 8));
    buf[i++] = c;
    if (c == u'\n') break;
  }
  ::funlockfile(fp);
  if (i == 0) return nullptr;
  buf[i] = 0;
  return buf;
}

int fputws(const char16_t* text, FILE* fp) {
  if (!text || !fp) return EOF;
  char chunk[1024];
  size_t k = 0;
  for (const char16_t* p = text; *p; ++p) {
    chunk[k++] = static_cast<char>(*p & 0xFF);
    chunk[k++] = static_cast<char>(*p >> 8);
    if (k == sizeof chunk) {
      if (std::fwrite(chunk, 1, k, fp) != k) return EOF;
      k = 0;
    }
  }
  if (k && std::fwrite(chunk, 1, k, fp) != k) return EOF;
  return 0;
}

namespace platform {

FILE* DeviceFopen(const char* path, const char* mode) {
  if (!path || !mode) return Fail(ERROR_INVALID_PARAMETER);
  return OpenStream(detail::Cp949ToUtf16(path), mode);
}

BOOL FileAppender::Append(const char* path, const void* data, size_t n) {
  if (!path || (!data && n)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Kept only while nothing can have taken the file from its path: another file or folder of the
  // device moved or removed through the layer, or the file unlinked by anyone.
  struct stat st;
  if (fd_ >= 0 && (path_ != path || NamesCounter()->load(std::memory_order_acquire) != names_ ||
                   ::fstat(fd_, &st) != 0 || st.st_nlink == 0))
    Close();
  if (fd_ < 0) {
    uint64_t names = NamesCounter()->load(std::memory_order_acquire);
    ShareLock lock;
    DWORD access = 0;
    std::string cmode;
    int fd = OpenStreamFd(Cp949ToUtf16(path), "ab", lock, &access, &cmode);
    if (fd < 0) return FALSE;
    if (::fstat(fd, &st) == 0) {
      MarkArchive(fd, st);
      changes_ = ChangeCounterOf(st);
    }
    fd_ = fd;
    path_ = path;
    names_ = names;
  } else if (ShareRegistry::Conflicts(fd_, GENERIC_WRITE, kCrtShare)) {
    // As the open it stands for would be refused.
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (n == 0) return TRUE;
  size_t w = WriteAll(fd_, data, n);
  NoteChanged(static_cast<ChangeCounter*>(changes_));
  if (w < n) {
    SetLastError(Win32FromWriteErrno(errno));
    Close();
    return FALSE;
  }
  return TRUE;
}

void FileAppender::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  changes_ = nullptr;
}

}  // namespace platform

namespace platform {

std::shared_ptr<const std::string> ReadFileKept(const char* path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  KeptFiles& k = TheKeptFiles();
  {
    std::lock_guard<std::mutex> lock(k.mu);
    auto it = k.files.find(path);
    struct stat st;
    if (it != k.files.end() && it->second.settled && ::stat(it->second.host.c_str(), &st) == 0 &&
        SameStat(st, it->second.st))
      return it->second.bytes;
  }
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  KeptFile f;
  int fd;
  {
    ShareLock lock;
    DWORD access = 0;
    std::string cmode;
    fd = OpenStreamFd(Cp949ToUtf16(path), "rb", lock, &access, &cmode, &f.host);
  }
  if (fd < 0) return nullptr;
  std::string bytes;
  bool ok = ::fstat(fd, &f.st) == 0;
  char buf[16384];
  for (ssize_t r; ok && (r = ::read(fd, buf, sizeof buf)) != 0;) {
    if (r < 0) {
      if (errno == EINTR) continue;
      SetLastError(errno == EIO ? ERROR_READ_FAULT : Win32FromErrno(errno));
      ok = false;
      break;
    }
    bytes.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  if (!ok) return nullptr;
  f.bytes = std::make_shared<const std::string>(std::move(bytes));
  f.settled = S_ISREG(f.st.st_mode) && f.st.st_size <= kMaxKeptBytes &&
              f.bytes->size() == static_cast<size_t>(f.st.st_size) && Ns(f.st.st_ctim) < Ns(now) - kStampTickNs &&
              Ns(f.st.st_mtim) < Ns(now) - kStampTickNs;
  std::shared_ptr<const std::string> result = f.bytes;
  std::lock_guard<std::mutex> lock(k.mu);
  if (k.files.size() >= kMaxKeptFiles) k.files.clear();
  if (f.settled)
    k.files[path] = std::move(f);
  else
    k.files.erase(path);
  SetLastError(ERROR_SUCCESS);
  return result;
}

}  // namespace platform
