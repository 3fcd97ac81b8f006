// Reading ZIP archives on minizip's unzip interface: walk the entries, describe one, extract one
// into a file below a base folder, an open handle or a memory buffer.
//
// Entry names come from outside: an unsafe one (absolute, a drive, a ".." component with either
// separator, too long for a device path) is never written. A file is written under a temporary
// name and renamed only once its data inflated without error and matched the size and CRC of its
// directory entry, so a damaged entry leaves no file that looks complete.
// One object serves one caller at a time.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <zlib.h>

#include "CUnzipFinish.h"
#include "CUnzipSource.h"
#include "platform/platform.h"

// Result codes of the extraction layer.
#define UNZIP_OK 0x00000000u
#define UNZIP_NOFILE 0x00000200u
#define UNZIP_WRITE 0x00000400u
#define UNZIP_MORE 0x00000600u
#define UNZIP_CORRUPT 0x00000700u
#define UNZIP_READ 0x00000800u
#define UNZIP_PASSWORD 0x00001000u
#define UNZIP_ARGS 0x00010000u
#define UNZIP_BADHANDLE 0x00080000u
#define UNZIP_NOTINITED 0x01000000u
#define UNZIP_SEEK 0x02000000u
#define UNZIP_FLATE 0x05000000u

struct CUnzipItem {
  int index;  // for index -1: the number of entries
  WCHAR name[MAX_PATH];
  DWORD attr;  // FILE_ATTRIBUTE_ bits
  FILETIME atime, ctime, mtime;  // UTC
  int comp_size;
  int unc_size;
};

class CUnzip {
 public:
  CUnzip();
  ~CUnzip();

  DWORD Open(void* pSource, DWORD dwLength, DWORD dwKind);
  DWORD SetBaseDir(LPCWSTR pszFolder);
  DWORD GetItem(int nIndex, CUnzipItem* pItem);
  // File target: pTarget is a name below the base folder. Handle target: an open HANDLE.
  // Memory target: dwLength bytes at pTarget (UNZIP_MORE when the entry is longer).
  DWORD UnzipItem(int nIndex, void* pTarget, DWORD dwLength, DWORD dwKind);
  void EnsureDirectory(LPCWSTR pszRelativeFolder);
  // Deferred, a small file target is written, timed and closed on a thread of this object after
  // UnzipItem returned: UNZIP_OK then says that the entry inflated whole and its file was made; a
  // failure to write it is told by TakeFailures. Close waits for every file handed over; turning
  // it off does too, and drops the failures not taken.
  void DeferFinishing(bool bDefer);
  // The files whose deferred finishing failed since the last call, in the order UnzipItem made
  // them (each removed again); with bWait, once every file handed over is finished.
  void TakeFailures(std::vector<CUnzipFailure>* pFailed, bool bWait);
  DWORD Close();

  // 1 when the name may be written below a folder: not empty, no leading '/' or '\', no drive,
  // no ".." component (either separator).
  static int IsSafeName(LPCWSTR pszName);
  // Local time of a DOS date and time; {0, 0} when they name no real instant.
  static FILETIME DosDateTimeToFileTime(WORD wDate, WORD wTime);

  char* m_pszPassword;

 private:
  // Entries of up to WHOLE_LIMIT bytes are inflated whole before their file is made (the
  // finisher keeps one such block per file it holds).
  enum { READ_PIECE = 16384, WRITE_GATHER = 262144, RAW_LIMIT = 65536, WHOLE_LIMIT = 65536 };

  DWORD GoTo(int nIndex);
  void CloseCurrent();
  DWORD ReadCurrent(void* pTarget, DWORD dwLength, DWORD dwKind);
  // The next inflated bytes of the entry GetItem left open raw: at most n, 0 at its end, < 0 for
  // a damaged stream. Its CRC is summed in m_uRawCrc.
  int InflateRaw(BYTE* p, unsigned n);
  DWORD UnzipToFile(LPCWSTR pszTarget);
  // The current entry inflated whole into the job's bytes.
  DWORD ReadIntoJob(CUnzipFinisher::Job* pJob);

  void* m_uf;  // minizip's unzFile
  CUnzipSource* m_pSource;
  int m_nCount;
  int m_nCursor;     // minizip's current entry, -1 when unknown
  int m_nCurrent;    // entry open for reading, -1 none
  bool m_bCurrentRaw;  // ... open raw by GetItem: its local header read once, for both
  int m_nCachedIndex;
  CUnzipItem m_CachedItem;
  DWORD m_dwCachedCode;               // what GetItem said of the cached entry
  unsigned long long m_qwCachedSize;  // the cached entry's full uncompressed size
  unsigned long long m_qwCachedCompSize;
  uLong m_uCachedCrc, m_uCachedMethod, m_uCachedFlag;
  // One inflate state for every entry read raw, reset between them.
  z_stream m_Inflate;
  bool m_bInflateReady;
  bool m_bInflateEnd;  // the raw entry's deflate stream ended
  uLong m_uRawCrc;
  std::vector<BYTE> m_RawIn;
  WCHAR m_szBaseDir[MAX_PATH];
  // Folders below the base folder made sure of since it was set ('/' separators); a file
  // going into one of them skips making it again.
  std::unordered_set<std::u16string> m_MadeFolders;
  // A file's pieces are gathered here and written in large blocks.
  std::vector<BYTE> m_Gather;
  std::random_device m_Random;  // temporary file names
  std::unique_ptr<CUnzipFinisher> m_pFinisher;  // while finishing is deferred
  CUnzipFinisher::Job m_Job;  // a file finished before UnzipItem returns
};

// OpenUnzip's handle: {1, the object}.
struct UNZIPHANDLE {
  DWORD dwFlag;
  CUnzip* pUnzip;
};
typedef UNZIPHANDLE* HUNZIP;

// NULL when the archive cannot be opened.
HUNZIP OpenUnzip(void* pSource, DWORD dwLength, DWORD dwKind, const char* pszPassword);
// The object behind a handle, or NULL (UNZIP_BADHANDLE) for one that is not an extraction handle.
CUnzip* UnzipFromHandle(HUNZIP hUnzip, DWORD* pCode);
// Closes the archive and frees the object and the handle.
DWORD CloseUnzip(HUNZIP hUnzip);
