// The C run-time file functions on device paths. Streams are host FILE*s over a descriptor of
// ours (fopencookie), so closing one with fclose also ends its share-mode claim.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "FileChanges.h"
#include "FilesCommon.h"
#include "FilesShare.h"
#include "PathMap.h"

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

FILE* OpenStream(const std::u16string& path, const std::string& mode) {
  if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return Fail(ERROR_INVALID_PARAMETER);
  bool plus = false;
  for (size_t i = 1; i < mode.size(); ++i) {
    char c = mode[i];
    if (c == '+')
      plus = true;
    else if (c != 'b' && c != 't' && c != 'c' && c != 'n' && c != 'N' && c != 'S' && c != 'R' && c != 'T' && c != 'D')
      return Fail(ERROR_INVALID_PARAMETER);
  }
  char kind = mode[0];
  bool rd = kind == 'r' || plus;
  bool wr = kind != 'r' || plus;
  DWORD access = (rd ? GENERIC_READ : 0) | (wr ? GENERIC_WRITE : 0);

  int flags = O_CLOEXEC | (rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY);
  if (kind == 'a') flags |= O_APPEND;
  ShareLock lock;
  int fd = -1;
  // The file may appear or go between the lookup and the open: look again then.
  for (int attempt = 0; fd < 0; ++attempt) {
    bool retry = attempt < 3;
    MappedPath m;
    if (!MapDevicePath(path, m)) {
      errno = ErrnoFromWin32(GetLastError());
      return nullptr;
    }
    if (m.isDir) return Fail(ERROR_ACCESS_DENIED);
    lock = ShareRegistry::Lock();
    if (m.exists) {
      const struct stat& st = m.st;
      if (wr && IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
      fd = OpenEntry(m, flags);
      if (fd < 0) {
        if (errno == ENOENT && retry) continue;
        return Fail(Win32FromErrno(errno));
      }
      // Truncated only once no other open refuses it.
      if (ShareRegistry::Conflicts(fd, access, kCrtShare)) {
        ::close(fd);
        return Fail(ERROR_SHARING_VIOLATION);
      }
      if (kind == 'w') {
        if (::ftruncate(fd, 0) != 0) {
          int e = errno;
          ::close(fd);
          return Fail(Win32FromErrno(e));
        }
        NoteChanged(ChangeCounterOf(fd));
        MarkArchive(fd);
      }
    } else {
      if (kind == 'r') return Fail(ERROR_FILE_NOT_FOUND);
      FolderChange change(m.dir.get());
      fd = OpenEntry(m, flags | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) change.Added(m.name);
      if (fd < 0) {
        if (errno == EEXIST && retry) continue;
        return Fail(Win32FromErrno(errno, ERROR_PATH_NOT_FOUND));
      }
      ::fchmod(fd, 0644);
    }
  }
  std::string cmode(1, kind);
  if (plus) cmode += '+';
  FILE* fp = StreamOverDescriptor(fd, ShareRegistry::Register(fd, access, kCrtShare), cmode.c_str());
  if (fp) SetLastError(ERROR_SUCCESS);
  return fp;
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

}  // namespace platform
