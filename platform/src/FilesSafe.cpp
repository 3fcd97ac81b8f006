// The safe whole-file writer: temporary file, fsync, rename over the old file, fsync the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "FilesCommon.h"
#include "FilesShare.h"
#include "PathMap.h"

using namespace platform::detail;

namespace {

BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

BOOL FailWrite(int err) {
  SetLastError(err == EIO ? ERROR_WRITE_FAULT : Win32FromErrno(err));
  return FALSE;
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
    struct stat st;
    if (::stat(m.host.c_str(), &st) != 0) return FailWrite(errno);
    if (IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (ShareRegistry::ConflictsAt(m.host, GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
      return Fail(ERROR_SHARING_VIOLATION);
    mode = st.st_mode & 0777;
  }
  size_t slash = m.host.rfind('/');
  std::string dir = m.host.substr(0, slash);
  std::string tmp = dir + "/." + m.host.substr(slash + 1) + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return FailWrite(errno);
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data, n) == n && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), m.host.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return FailWrite(err);
  }
  // The rename itself reaches the disk only with the folder.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return TRUE;
}

}  // namespace platform
