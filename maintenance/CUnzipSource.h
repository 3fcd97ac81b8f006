// The bytes of an archive as minizip's unzip side reads them: an archive file opened here, a file
// handle of the caller, or a memory buffer.
//
// minizip reads headers a few bytes at a time and seeks before every block it inflates, so a file
// source keeps read-ahead windows and a logical position: a seek costs nothing and a small read
// is mostly a copy. Extraction alternates between the central directory and the entries' local
// headers and data, so there are two windows, one for each stream, and neither evicts the other.
// Owned by one CUnzip; not for concurrent use.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Source and target kinds of the extraction layer.
#define UNZIP_HANDLE 1
#define UNZIP_FILENAME 2
#define UNZIP_MEMORY 3

struct CUnzipSource {
  enum { CACHE_SIZE = 65536 };

  BOOL m_bIsHandle;
  BOOL m_bCanSeek;
  HANDLE m_hFile;
  BOOL m_bError;             // a ReadFile failed
  // The last read ended at the end of the bytes. minizip takes a short read as a clean end
  // unless told it failed, and then parses what it never received.
  BOOL m_bShortRead;
  DWORD m_dwInitialOffset;   // file position when the source was opened
  BOOL m_bCloseHandle;       // the source opened the file and closes it
  const BYTE* m_pBuffer;     // memory source
  DWORD m_dwLength;
  DWORD m_dwPosition;

  // File source: positions are relative to m_dwInitialOffset.
  uint64_t m_qwPos;          // where the next read starts
  uint64_t m_qwFilePos;      // where the handle's own pointer stands
  uint64_t m_qwSize;
  struct Window {
    uint64_t qwStart;
    DWORD dwLength;
    uint64_t qwUsed;  // the source's read count when it last served, for eviction
    BYTE* pBytes;
  };
  Window m_Windows[2];
  Window* m_pLastWindow;  // the window that served the last read, NULL before any
  uint64_t m_qwReads;
};

// kind UNZIP_FILENAME: pSource is a device path (LPCWSTR); UNZIP_HANDLE: an open HANDLE whose
// current position is the archive's start; UNZIP_MEMORY: dwLength bytes at pSource.
// NULL on failure with *pCode UNZIP_NOFILE, UNZIP_SEEK or UNZIP_ARGS.
CUnzipSource* UnzipSourceOpen(void* pSource, DWORD dwLength, DWORD dwKind, DWORD* pCode);
// Reads up to nSize * nCount bytes; the number of whole items read.
size_t UnzipSourceRead(void* pBuffer, size_t nSize, size_t nCount, CUnzipSource* pSource);
// Closes the file when the source opened it, and frees the source.
void UnzipSourceClose(CUnzipSource* pSource);

struct zlib_filefunc64_def_s;
// minizip's file functions over a source: the "path" handed to unzOpen2_64 is the CUnzipSource*.
void FillUnzipSourceFuncs(zlib_filefunc64_def_s* pFuncs);
