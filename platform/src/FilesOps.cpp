// Calls on paths: attributes, delete, move, copy, folders, free space.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "FilesCommon.h"
#include "FilesShare.h"
#include "PathMap.h"
#include "Utf.h"
#include "platform/device.h"

using namespace platform::detail;

namespace {

FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

// Copies the bytes of an open file into another; false with errno set.
bool CopyBytes(int in, int out) {
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return true;
    if (WriteAll(out, buf, static_cast<size_t>(r)) < static_cast<size_t>(r)) return false;
  }
}

// Copies src (stat srcSt) over dst as CopyFileW does: bytes, mode and times. On failure the
// partial target is removed and the last error is set.
BOOL CopyHostFile(const MappedPath& src, const struct stat& srcSt, const MappedPath& dst) {
  Fd in(OpenEntry(src, O_RDONLY));
  if (!in) return FailErrno();
  std::optional<FolderChange> change;
  if (!dst.exists) change.emplace(dst.dir.get());
  Fd out(OpenEntry(dst, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (!out) return FailErrno(ERROR_PATH_NOT_FOUND);
  if (change) change->Added(dst.name);
  bool ok = CopyBytes(in.get(), out.get());
  int e = errno;
  if (ok) {
    struct timespec times[2] = {srcSt.st_atim, srcSt.st_mtim};
    ::futimens(out.get(), times);
    ::fchmod(out.get(), srcSt.st_mode & 07777);
  }
  if (::close(out.release()) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    if (!change) change.emplace(dst.dir.get());
    if (::unlinkat(dst.dir.get(), dst.name.c_str(), 0) == 0) change->Removed(dst.name);
    SetLastError(Win32FromWriteErrno(e));
    return FALSE;
  }
  return TRUE;
}

// Both entries in one folder, as their host paths tell (they name folders as found on disk).
bool SameFolder(const MappedPath& a, const MappedPath& b) {
  size_t ca = a.host.rfind('/'), cb = b.host.rfind('/');
  return ca == cb && a.host.compare(0, ca, b.host, 0, cb) == 0;
}

BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

// The first component of a device path, lower case ASCII ("sdmmc" for "\SDMMC\x").
std::string VolumeOf(LPCWSTR p) {
  std::string v;
  if (!p) return v;
  while (*p == u'\\' || *p == u'/') ++p;
  for (; *p && *p != u'\\' && *p != u'/'; ++p) {
    char16_t c = *p;
    if (c >= 0x80) return std::string();
    v.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c));
  }
  return v;
}

bool ParseBytes(const std::string& s, ULONGLONG* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (errno || !end || *end || s[0] == '-') return false;
  *out = v;
  return true;
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  MappedPath m;
  if (!MapDevicePath(lpFileName, m)) return INVALID_FILE_ATTRIBUTES;
  if (!m.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesFromMode(m.st.st_mode);
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  MappedPath m;
  if (!MapDevicePath(lpFileName, m)) return FALSE;
  if (!m.exists) return Fail(ERROR_FILE_NOT_FOUND);
  const struct stat& st = m.st;
  if (S_ISDIR(st.st_mode)) return TRUE;  // folders keep no attributes here
  mode_t mode = st.st_mode & 07777;
  if (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~0222;
  else
    mode |= S_IWUSR;
  if (dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE)
    mode &= ~kNotArchiveBit;
  else
    mode |= kNotArchiveBit;
  // Refuses a link (EOPNOTSUPP) rather than changing what it points at.
  if (mode != (st.st_mode & 07777) && ::fchmodat(m.dir.get(), m.name.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == EOPNOTSUPP ? Fail(ERROR_ACCESS_DENIED) : FailErrno();
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
  MappedPath m;
  if (!MapDevicePath(lpFileName, m)) return FALSE;
  if (!m.exists) return Fail(ERROR_FILE_NOT_FOUND);
  const struct stat& st = m.st;
  if (S_ISDIR(st.st_mode) || IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  auto lock = ShareRegistry::Lock();
  if (ShareRegistry::ConflictsAt(m.host, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
    return Fail(ERROR_SHARING_VIOLATION);
  FolderChange change(m.dir.get());
  if (::unlinkat(m.dir.get(), m.name.c_str(), 0) != 0) return FailErrno();
  change.Removed(m.name);
  return TRUE;
}

BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  MappedPath src, dst;
  if (!MapDevicePath(lpExistingFileName, src)) return FALSE;
  if (!MapDevicePath(lpNewFileName, dst)) return FALSE;
  if (!src.exists) return Fail(ERROR_FILE_NOT_FOUND);
  const struct stat& st = src.st;
  if (src.isRoot || dst.isRoot) return Fail(ERROR_ACCESS_DENIED);
  auto lock = ShareRegistry::Lock();
  if (ShareRegistry::ConflictsAt(src.host, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
    return Fail(ERROR_SHARING_VIOLATION);
  std::string target = dst.name;
  if (dst.exists) {
    if (!(IdOf(dst.st) == IdOf(st))) return Fail(ERROR_ALREADY_EXISTS);
    // The same entry under another case: rename it to the spelling asked for.
    target = dst.asked;
    if (target == src.name) return TRUE;
    FolderChange change(src.dir.get(), SameFolder(src, dst) ? -1 : dst.dir.get());
    if (::renameat(src.dir.get(), src.name.c_str(), dst.dir.get(), target.c_str()) != 0) return FailErrno();
    change.Removed(src.name);
    change.Added(target, true);
    return TRUE;
  }
  FolderChange change(src.dir.get(), SameFolder(src, dst) ? -1 : dst.dir.get());
  bool moved = ::renameat2(src.dir.get(), src.name.c_str(), dst.dir.get(), target.c_str(), RENAME_NOREPLACE) == 0;
  // The file system cannot refuse replacing by itself; the check above stands in for it.
  if (!moved && (errno == EINVAL || errno == ENOSYS))
    moved = ::renameat(src.dir.get(), src.name.c_str(), dst.dir.get(), target.c_str()) == 0;
  if (moved) {
    change.Removed(src.name);
    change.Added(target, true);
    return TRUE;
  }
  if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  if (errno == EXDEV && S_ISREG(st.st_mode)) {
    if (!CopyHostFile(src, st, dst)) return FALSE;
    if (::unlinkat(src.dir.get(), src.name.c_str(), 0) != 0) return FailErrno();
    change.Removed(src.name);
    return TRUE;
  }
  return FailErrno(ERROR_PATH_NOT_FOUND);
}

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  MappedPath src, dst;
  if (!MapDevicePath(lpExistingFileName, src)) return FALSE;
  if (!MapDevicePath(lpNewFileName, dst)) return FALSE;
  if (!src.exists) return Fail(ERROR_FILE_NOT_FOUND);
  const struct stat& st = src.st;
  if (S_ISDIR(st.st_mode) || dst.isDir) return Fail(ERROR_ACCESS_DENIED);
  auto lock = ShareRegistry::Lock();
  if (ShareRegistry::ConflictsAt(src.host, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE))
    return Fail(ERROR_SHARING_VIOLATION);
  if (dst.exists) {
    const struct stat& dt = dst.st;
    if (bFailIfExists) return Fail(ERROR_FILE_EXISTS);
    if (IdOf(dt) == IdOf(st)) return Fail(ERROR_SHARING_VIOLATION);  // the source is open for reading
    if (IsReadOnlyMode(dt.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (ShareRegistry::ConflictsAt(dst.host, GENERIC_WRITE, 0)) return Fail(ERROR_SHARING_VIOLATION);
  }
  ShareHold srcHold = ShareRegistry::RegisterAt(src.host, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  lock.unlock();  // a long copy does not hold up the other opens
  return CopyHostFile(src, st, dst);
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  MappedPath m;
  if (!MapDevicePath(lpPathName, m)) return FALSE;
  if (m.exists) return Fail(ERROR_ALREADY_EXISTS);
  FolderChange change(m.dir.get());
  if (::mkdirat(m.dir.get(), m.name.c_str(), 0755) != 0) return FailErrno(ERROR_PATH_NOT_FOUND);
  change.Added(m.name);
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  MappedPath m;
  if (!MapDevicePath(lpPathName, m)) return FALSE;
  if (!m.exists) return Fail(ERROR_FILE_NOT_FOUND);
  if (m.isRoot) return Fail(ERROR_ACCESS_DENIED);
  if (!m.isDir) return Fail(ERROR_DIRECTORY);
  FolderChange change(m.dir.get());
  if (::unlinkat(m.dir.get(), m.name.c_str(), AT_REMOVEDIR) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    return FailErrno();
  }
  change.Removed(m.name);
  return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  MappedPath m;
  if (!MapDevicePath(lpDirectoryName ? lpDirectoryName : u"\\", m)) return FALSE;
  if (!m.exists) return Fail(ERROR_PATH_NOT_FOUND);
  Fd entry(OpenEntry(m, O_PATH));
  struct statvfs vs;
  if (!entry || ::fstatvfs(entry.get(), &vs) != 0) return FailErrno(ERROR_PATH_NOT_FOUND);
  ULONGLONG total = static_cast<ULONGLONG>(vs.f_blocks) * vs.f_frsize;
  ULONGLONG avail = static_cast<ULONGLONG>(vs.f_bavail) * vs.f_frsize;
  ULONGLONG free = static_cast<ULONGLONG>(vs.f_bfree) * vs.f_frsize;
  ULONGLONG forced = 0;
  std::string volume = VolumeOf(lpDirectoryName);
  if ((!volume.empty() && ParseBytes(platform::Setting("free_disk_bytes." + volume), &forced)) ||
      ParseBytes(platform::Setting("free_disk_bytes"), &forced)) {
    avail = free = forced;
    if (total < forced) total = forced;
  }
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = avail;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = total;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = free;
  return TRUE;
}
