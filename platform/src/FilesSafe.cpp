// The safe whole-file writer: temporary file, fsync, rename over the old file, fsync the folder.
//
// The temporary file is ".<name>.<pid>.<8 hex>.tmp" beside the target, made exclusively. A writer
// killed mid-write leaves it behind; the next write of the same file removes those whose process
// is gone, and keeps those of a writer still running.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "FilesCommon.h"
#include "FilesShare.h"
#include "PathMap.h"

using namespace platform::detail;

namespace {

constexpr char kSuffix[] = ".tmp";
constexpr size_t kHexDigits = 8;

BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

BOOL FailWrite(int err) {
  SetLastError(Win32FromWriteErrno(err));
  return FALSE;
}

std::string TempName(const std::string& name) {
  uint32_t r = 0;
  if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    r = static_cast<uint32_t>(t.tv_nsec) ^ static_cast<uint32_t>(t.tv_sec * 2654435761u);
  }
  char tail[48];
  std::snprintf(tail, sizeof tail, ".%ld.%08x%s", static_cast<long>(::getpid()), r, kSuffix);
  return "." + name + tail;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The pid in a temporary file name of this writer for `foldedName`, or 0 for any other name.
long TempOwner(const char* entry, const std::string& foldedName) {
  size_t n = std::strlen(entry);
  size_t tail = sizeof kSuffix - 1;
  if (n < 1 + foldedName.size() + 3 + kHexDigits + tail || entry[0] != '.') return 0;
  if (std::strcmp(entry + n - tail, kSuffix) != 0) return 0;
  size_t hexAt = n - tail - kHexDigits;
  for (size_t i = hexAt; i < n - tail; ++i)
    if (!IsHex(entry[i])) return 0;
  if (entry[hexAt - 1] != '.') return 0;
  size_t pidEnd = hexAt - 1, pidAt = pidEnd;
  while (pidAt > 0 && entry[pidAt - 1] >= '0' && entry[pidAt - 1] <= '9') --pidAt;
  if (pidAt == pidEnd || pidEnd - pidAt > 9 || entry[pidAt - 1] != '.') return 0;
  std::string folded;
  if (pidAt - 2 != foldedName.size() || !FoldHostName(entry + 1, pidAt - 2, &folded) || folded != foldedName)
    return 0;
  return std::strtol(entry + pidAt, nullptr, 10);
}

bool Alive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Removes what writers of this file that no longer run left behind.
void RemoveLeftovers(int dirFd, const std::string& name, FolderChange& change) {
  std::string folded;
  if (!FoldHostName(name.data(), name.size(), &folded)) return;
  DIR* d = ::fdopendir(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d) return;
  while (struct dirent* e = ::readdir(d)) {
    long pid = TempOwner(e->d_name, folded);
    if (pid > 0 && !Alive(pid) && ::unlinkat(dirFd, e->d_name, 0) == 0) change.Removed(e->d_name);
  }
  ::closedir(d);
}

}  // namespace

namespace platform {

BOOL WriteFileSafely(LPCWSTR devicePath, const void* data, size_t n) {
  if (!data && n) return Fail(ERROR_INVALID_PARAMETER);
  MappedPath m;
  if (!MapDevicePath(devicePath, m)) return FALSE;
  if (m.isDir) return Fail(ERROR_ACCESS_DENIED);
  auto lock = ShareRegistry::Lock();  // no open of the device slips in before the rename
  mode_t mode = 0644;
  if (m.exists) {
    const struct stat& st = m.st;
    if (IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (ShareRegistry::ConflictsAt(m.host, GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
      return Fail(ERROR_SHARING_VIOLATION);
    mode = st.st_mode & 0777;
  }
  int dir = m.dir.get();
  FolderChange change(dir);
  RemoveLeftovers(dir, m.name, change);
  std::string tmp;
  Fd fd;
  for (int attempt = 0; attempt < 8 && !fd; ++attempt) {
    tmp = TempName(m.name);
    fd = Fd(::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) break;
  }
  if (!fd) return FailWrite(errno);
  bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), data, n) == n && ::fsync(fd.get()) == 0;
  int err = errno;
  if (::close(fd.release()) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::renameat(dir, tmp.c_str(), dir, m.name.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlinkat(dir, tmp.c_str(), 0);
    return FailWrite(err);
  }
  if (!m.exists) change.Added(m.name);
  ::fsync(dir);  // the rename itself reaches the disk only with the folder
  return TRUE;
}

}  // namespace platform
