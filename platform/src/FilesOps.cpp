// Calls on paths: attributes, delete, move, copy, folders, free space.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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
BOOL CopyHostFile(const std::string& src, const struct stat& srcSt, const std::string& dst) {
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FailErrno();
  int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    int e = errno;
    ::close(in);
    errno = e;
    return FailErrno(ERROR_PATH_NOT_FOUND);
  }
  bool ok = CopyBytes(in, out);
  int e = errno;
  if (ok) {
    struct timespec times[2] = {srcSt.st_atim, srcSt.st_mtim};
    ::futimens(out, times);
    ::fchmod(out, srcSt.st_mode & 07777);
  }
  ::close(in);
  if (::close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlink(dst.c_str());
    SetLastError(e == EIO ? ERROR_WRITE_FAULT : Win32FromErrno(e));
    return FALSE;
  }
  return TRUE;
}

BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

bool StatPath(const std::string& p, struct stat* st) { return ::stat(p.c_str(), st) == 0; }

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
  struct stat st;
  if (!m.exists || !StatPath(m.host, &st)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesFromMode(st.st_mode);
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  MappedPath m;
  if (!MapDevicePath(lpFileName, m)) return FALSE;
  struct stat st;
  if (!m.exists || !StatPath(m.host, &st)) return Fail(ERROR_FILE_NOT_FOUND);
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
  if (mode != (st.st_mode & 07777) && ::chmod(m.host.c_str(), mode) != 0) return FailErrno();
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
  MappedPath m;
  if (!MapDevicePath(lpFileName, m)) return FALSE;
  struct stat st;
  if (!m.exists || !StatPath(m.host, &st)) return Fail(ERROR_FILE_NOT_FOUND);
  if (S_ISDIR(st.st_mode) || IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  auto lock = ShareRegistry::Lock();
  if (ShareRegistry::ConflictsAt(m.host, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
    return Fail(ERROR_SHARING_VIOLATION);
  if (::unlink(m.host.c_str()) != 0) return FailErrno();
  return TRUE;
}

BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  MappedPath src, dst;
  if (!MapDevicePath(lpExistingFileName, src)) return FALSE;
  if (!MapDevicePath(lpNewFileName, dst)) return FALSE;
  struct stat st;
  if (!src.exists || !StatPath(src.host, &st)) return Fail(ERROR_FILE_NOT_FOUND);
  if (src.isRoot || dst.isRoot) return Fail(ERROR_ACCESS_DENIED);
  auto lock = ShareRegistry::Lock();
  if (ShareRegistry::ConflictsAt(src.host, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
    return Fail(ERROR_SHARING_VIOLATION);
  std::string target = dst.host;
  if (dst.exists) {
    struct stat dt;
    if (!StatPath(dst.host, &dt) || !(IdOf(dt) == IdOf(st))) return Fail(ERROR_ALREADY_EXISTS);
    // The same entry under another case: rename it to the spelling asked for.
    std::u16string asked(lpNewFileName);
    size_t cut = asked.find_last_of(u"\\/");
    MappedPath parent;
    std::u16string folder = cut == std::u16string::npos ? u"\\" : asked.substr(0, cut + 1);
    if (!MapDevicePath(folder, parent)) return FALSE;
    std::u16string name = cut == std::u16string::npos ? asked : asked.substr(cut + 1);
    target = parent.host + "/" + Utf16ToUtf8(name.data(), name.size());
    if (target == src.host) return TRUE;
    if (::rename(src.host.c_str(), target.c_str()) != 0) return FailErrno();
    return TRUE;
  }
  if (::renameat2(AT_FDCWD, src.host.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
  if (errno == EINVAL || errno == ENOSYS) {
    // The file system cannot refuse replacing by itself; the check above stands in for it.
    if (::rename(src.host.c_str(), target.c_str()) == 0) return TRUE;
  }
  if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  if (errno == EXDEV && S_ISREG(st.st_mode)) {
    if (!CopyHostFile(src.host, st, target)) return FALSE;
    if (::unlink(src.host.c_str()) != 0) return FailErrno();
    return TRUE;
  }
  return FailErrno(ERROR_PATH_NOT_FOUND);
}

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  MappedPath src, dst;
  if (!MapDevicePath(lpExistingFileName, src)) return FALSE;
  if (!MapDevicePath(lpNewFileName, dst)) return FALSE;
  struct stat st;
  if (!src.exists || !StatPath(src.host, &st)) return Fail(ERROR_FILE_NOT_FOUND);
  if (S_ISDIR(st.st_mode) || dst.isDir) return Fail(ERROR_ACCESS_DENIED);
  auto lock = ShareRegistry::Lock();
  if (ShareRegistry::ConflictsAt(src.host, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE))
    return Fail(ERROR_SHARING_VIOLATION);
  if (dst.exists) {
    struct stat dt;
    if (!StatPath(dst.host, &dt)) return FailErrno();
    if (bFailIfExists) return Fail(ERROR_FILE_EXISTS);
    if (IdOf(dt) == IdOf(st)) return Fail(ERROR_SHARING_VIOLATION);  // the source is open for reading
    if (IsReadOnlyMode(dt.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (ShareRegistry::ConflictsAt(dst.host, GENERIC_WRITE, 0)) return Fail(ERROR_SHARING_VIOLATION);
  }
  ShareHold srcHold = ShareRegistry::RegisterAt(src.host, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  lock.unlock();  // a long copy does not hold up the other opens
  return CopyHostFile(src.host, st, dst.host);
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  MappedPath m;
  if (!MapDevicePath(lpPathName, m)) return FALSE;
  if (m.exists) return Fail(ERROR_ALREADY_EXISTS);
  if (::mkdir(m.host.c_str(), 0755) != 0) return FailErrno(ERROR_PATH_NOT_FOUND);
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  MappedPath m;
  if (!MapDevicePath(lpPathName, m)) return FALSE;
  if (!m.exists) return Fail(ERROR_FILE_NOT_FOUND);
  if (m.isRoot) return Fail(ERROR_ACCESS_DENIED);
  if (!m.isDir) return Fail(ERROR_DIRECTORY);
  if (::rmdir(m.host.c_str()) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    return FailErrno();
  }
  return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  MappedPath m;
  if (!MapDevicePath(lpDirectoryName ? lpDirectoryName : u"\\", m)) return FALSE;
  if (!m.exists) return Fail(ERROR_PATH_NOT_FOUND);
  struct statvfs vs;
  if (::statvfs(m.host.c_str(), &vs) != 0) return FailErrno(ERROR_PATH_NOT_FOUND);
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
