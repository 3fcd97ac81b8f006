// Helpers shared by the files area: host errors as Win32 errors, attributes kept in the host's
// mode bits, FILETIME conversions and the injected write failures of the tests.
//
// Attributes live in the file's own mode so every process of the device sees them:
// READONLY is a cleared owner-write bit (checked by the layer, so it binds root too) and a file
// without ARCHIVE carries the sticky bit, which Linux ignores on plain files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>

#include "FilesShare.h"
#include "platform/files.h"

namespace platform::detail {

constexpr mode_t kNotArchiveBit = S_ISVTX;

inline bool IsReadOnlyMode(mode_t m) { return (m & S_IWUSR) == 0; }
DWORD AttributesFromMode(mode_t m);

// The Win32 error for a host errno; `missing` is what ENOENT means to the caller.
DWORD Win32FromErrno(int err, DWORD missing = ERROR_FILE_NOT_FOUND);
// The Win32 error of a failed write or flush: ENOSPC is ERROR_DISK_FULL, EIO ERROR_WRITE_FAULT.
DWORD Win32FromWriteErrno(int err);
// Sets the last error from errno and returns FALSE, for `return FailErrno();`.
BOOL FailErrno(DWORD missing = ERROR_FILE_NOT_FOUND);
// errno for a Win32 error, for the C run-time functions.
int ErrnoFromWin32(DWORD err);

FILETIME FileTimeFromTimespec(const struct timespec& ts);
struct timespec TimespecFromFileTime(const FILETIME& ft);

// Writes all n bytes (retrying short writes). Returns the bytes written; fewer than n means
// failure with errno set (ENOSPC when the test's disk-full injection cut it short).
size_t WriteAll(int fd, const void* data, size_t n);

// A C run-time stream over an open descriptor of ours, which it closes; the hold ends with it.
// A failed write, flush or close sets the last error as well as the stream's error flag.
FILE* StreamOverDescriptor(int fd, ShareHold hold, const char* mode);

// Clears the not-archive mark of an open file once something is written to it.
void MarkArchive(int fd);
void MarkArchive(int fd, const struct stat& st);  // st: the file's own, just taken

// The process's file-mode creation mask, read once (the program never changes it); 0777 when it
// cannot be read, so that every mode is set explicitly.
mode_t ProcessUmask();

}  // namespace platform::detail
