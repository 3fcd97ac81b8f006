// Files of the device: the Win32 file API on device paths, device-path versions of the C run-time
// file functions, and the safe whole-file writer.
//
// Device paths are absolute ("\ResidentFlash\Velkaris\Call.ini"; '/' works as a separator too) and
// map below the device root. Names match case-insensitively (an exact match first), "." and ".."
// are resolved by the text alone and can never climb above the root (ERROR_ACCESS_DENIED). Share
// modes hold between the opens of this process, whichever function opened the file, and the
// read-only attribute is enforced by the layer itself, so it also binds a process running as root.
// Directory listings come sorted by name, without "." and "..".
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define DELETE 0x00010000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u

// Hints are accepted; write-through makes every write reach the disk.
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_GEN_FAILURE 31L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_FILENAME_EXCED_RANGE 206L

typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// As on the device: no alternate (8.3) name; dwOID is always 0 here.
typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef LPWIN32_FIND_DATAW LPWIN32_FIND_DATA;

// The handle closes with CloseHandle. New files get FILE_ATTRIBUTE_ARCHIVE (plus READONLY when
// asked). CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed with ERROR_ALREADY_EXISTS.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Synchronous only: lpOverlapped must be NULL.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL SetEndOfFile(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
// FILETIME counts 100 ns since 1601-01-01 UTC. The creation time cannot be set here; a NULL or
// all-zero time leaves that time as it is.
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime);
BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime);

// Attributes kept: READONLY, ARCHIVE and DIRECTORY (HIDDEN, SYSTEM and TEMPORARY are accepted and
// not kept). A plain file with none of them reads as FILE_ATTRIBUTE_NORMAL.
DWORD GetFileAttributesW(LPCWSTR lpFileName);
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
BOOL DeleteFileW(LPCWSTR lpFileName);
// Fails with ERROR_ALREADY_EXISTS when the target exists (a change of case only is allowed).
BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
// Copies bytes, attributes and the last-write time. ERROR_FILE_EXISTS when bFailIfExists and the
// target exists.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL RemoveDirectoryW(LPCWSTR lpPathName);

// lpFileName is a folder plus a last component with Windows wildcards ('*', '?'; "*.*" also
// matches names without a dot) or a plain name (which finds that entry itself).
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// The setting "free_disk_bytes.<volume>" (volume: the path's first component, lower case, e.g.
// "free_disk_bytes.sdmmc") or else "free_disk_bytes" replaces the free space reported.
BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes);

#define CreateFile CreateFileW
#define GetFileAttributes GetFileAttributesW
#define SetFileAttributes SetFileAttributesW
#define DeleteFile DeleteFileW
#define MoveFile MoveFileW
#define CopyFile CopyFileW
#define CreateDirectory CreateDirectoryW
#define RemoveDirectory RemoveDirectoryW
#define FindFirstFile FindFirstFileW
#define FindNextFile FindNextFileW
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExW

// C run-time files on device paths. Modes "r", "w", "a", each with an optional '+', 'b' or 't'
// ("rb", "wb", "ab", "r+b", "rt" ...). Streams are always binary: no line-end translation. An
// open file takes part in the share modes as the device's run time opens it (others may read and
// write, not delete). On failure: NULL, errno, and the Win32 last error.
FILE* _wfopen(const char16_t* path, const char16_t* mode);
#define _tfopen _wfopen
// A line of UTF-16LE units up to and including the line feed (0x000A), at most n - 1 units, then
// a NUL; NULL at the end of the file. An odd byte at the very end is ignored.
char16_t* fgetws(char16_t* buf, int n, FILE* fp);
// Writes the text as UTF-16LE units (no terminator); a non-negative value, or EOF on failure.
int fputws(const char16_t* text, FILE* fp);

namespace platform {

// fopen on a narrow device path (CP949, as the device's fopen takes it), same modes as _wfopen.
// Program code calls this wherever the device code calls fopen with a device path.
FILE* DeviceFopen(const char* path, const char* mode);

// Replaces the whole file at devicePath with n bytes so that a crash at any moment leaves either
// the old or the new file: the bytes go to a temporary file beside it, are flushed to the disk,
// and the temporary file is renamed over the old one. Fails (FALSE, last error) on a read-only or
// open-without-sharing target, leaving it untouched.
BOOL WriteFileSafely(LPCWSTR devicePath, const void* data, size_t n);

// Appends to device files as fopen "ab", fwrite and fclose would for each call: every call's
// bytes reach the file at once, at its end, and an open of another that refuses writing makes the
// call fail. The descriptor is kept between calls while the device's names stay as they were (no
// file or folder of the device made, removed or moved through the layer) and the file is still
// there, so a call costs one write. Not thread-safe: its owner serialises the calls.
class FileAppender {
 public:
  FileAppender() = default;
  FileAppender(const FileAppender&) = delete;
  FileAppender& operator=(const FileAppender&) = delete;
  ~FileAppender() { Close(); }

  // The file at path (CP949) is made when missing. FALSE with the last error when it cannot be
  // opened or written.
  BOOL Append(const char* path, const void* data, size_t n);
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
  uint64_t names_ = 0;  // the device's name changes when the file was opened
  void* changes_ = nullptr;
};

// The whole of a small device file (read as fopen "rb" would), kept between calls: a later call
// reads it again only when the file at the path has changed since, however it was changed. NULL
// with the last error when it cannot be opened or read.
std::shared_ptr<const std::string> ReadFileKept(const char* path);

namespace test {
// Makes writes through this layer fail as on a full disk once `bytes` more bytes have been
// written (0: the next write fails); a negative value ends the failure. Drops with the device.
void FailWritesAfter(long long bytes);
// How many times name lookups of this process have read a whole folder, so tests can tell a
// lookup that reads the folder for every name from one that keeps its names.
unsigned long long FolderReads();
// Makes every whole-folder read of a lookup take `ms` longer (0: as it is), as a folder too large
// to read within a clock tick does.
void SlowFolderReads(int ms);
}  // namespace test

}  // namespace platform
