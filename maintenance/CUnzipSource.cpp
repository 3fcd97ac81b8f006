#include "CUnzipSource.h"

#include <minizip/ioapi.h>

#include <cstring>
#include <new>

#include "CUnzip.h"

namespace {

BOOL SeekHandle(HANDLE hFile, uint64_t qwAbsolute) {
  LONG lHigh = static_cast<LONG>(qwAbsolute >> 32);
  SetLastError(ERROR_SUCCESS);
  DWORD dwLow = SetFilePointer(hFile, static_cast<LONG>(static_cast<DWORD>(qwAbsolute)), &lHigh, FILE_BEGIN);
  return !(dwLow == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
}

// Reads at the source's file position into p, moving the handle's pointer there first if needed.
DWORD ReadAt(CUnzipSource* s, uint64_t qwPos, void* p, DWORD dwCount) {
  if (s->m_qwFilePos != qwPos) {
    if (!SeekHandle(s->m_hFile, s->m_dwInitialOffset + qwPos)) {
      s->m_bError = TRUE;
      return 0;
    }
    s->m_qwFilePos = qwPos;
  }
  DWORD dwRead = 0;
  if (!ReadFile(s->m_hFile, p, dwCount, &dwRead, NULL)) s->m_bError = TRUE;
  s->m_qwFilePos += dwRead;
  return dwRead;
}

// The window that holds the position, or NULL.
CUnzipSource::Window* WindowAt(CUnzipSource* s, uint64_t qwPos) {
  for (CUnzipSource::Window& w : s->m_Windows)
    if (qwPos >= w.qwStart && qwPos < w.qwStart + w.dwLength) return &w;
  return NULL;
}

// Refills the window used least recently so that it holds the position. A position just before
// another window (minizip scans the archive's end backwards) gets the block that ends where that
// window starts. Never asks past the end of the bytes: a read there costs a call that finds none.
CUnzipSource::Window* FillWindow(CUnzipSource* s, uint64_t qwPos) {
  CUnzipSource::Window* w = &s->m_Windows[s->m_Windows[0].qwUsed <= s->m_Windows[1].qwUsed ? 0 : 1];
  const CUnzipSource::Window* other = w == &s->m_Windows[0] ? &s->m_Windows[1] : &s->m_Windows[0];
  uint64_t qwStart = qwPos;
  if (other->dwLength && qwPos < other->qwStart && other->qwStart - qwPos < CUnzipSource::CACHE_SIZE)
    qwStart = other->qwStart > CUnzipSource::CACHE_SIZE ? other->qwStart - CUnzipSource::CACHE_SIZE : 0;
  uint64_t qwLeft = s->m_qwSize > qwStart ? s->m_qwSize - qwStart : 0;
  DWORD dwAsk = qwLeft < CUnzipSource::CACHE_SIZE ? static_cast<DWORD>(qwLeft) : DWORD(CUnzipSource::CACHE_SIZE);
  w->dwLength = 0;
  w->qwStart = qwStart;
  if (dwAsk == 0) return NULL;
  w->dwLength = ReadAt(s, qwStart, w->pBytes, dwAsk);
  return WindowAt(s, qwPos) == w ? w : NULL;
}

size_t ReadFileSource(CUnzipSource* s, BYTE* pOut, size_t nWanted) {
  size_t nDone = 0;
  while (nDone < nWanted) {
    CUnzipSource::Window* w = WindowAt(s, s->m_qwPos);
    size_t nRest = nWanted - nDone;
    if (!w && nRest >= CUnzipSource::CACHE_SIZE) {
      // A whole block: straight into the caller's buffer.
      DWORD dwAsk = nRest > 0x40000000u ? 0x40000000u : static_cast<DWORD>(nRest);
      DWORD dwGot = ReadAt(s, s->m_qwPos, pOut + nDone, dwAsk);
      nDone += dwGot;
      s->m_qwPos += dwGot;
      if (dwGot < dwAsk) break;
      continue;
    }
    if (!w) w = FillWindow(s, s->m_qwPos);
    if (!w) break;
    s->m_pLastWindow = w;
    w->qwUsed = ++s->m_qwReads;
    size_t nTake = static_cast<size_t>(w->qwStart + w->dwLength - s->m_qwPos);
    if (nTake > nRest) nTake = nRest;
    memcpy(pOut + nDone, w->pBytes + (s->m_qwPos - w->qwStart), nTake);
    nDone += nTake;
    s->m_qwPos += nTake;
  }
  return nDone;
}

voidpf ZCALLBACK SourceOpen(voidpf, const void* pFilename, int) { return const_cast<void*>(pFilename); }

// Bytes from a file or memory source; sets the short-read mark.
size_t ReadBytes(CUnzipSource* s, BYTE* pOut, size_t nWanted) {
  if (s->m_bIsHandle) {
    // minizip reads its headers a field at a time: most reads lie inside the window that served
    // the one before.
    CUnzipSource::Window* w = s->m_pLastWindow;
    if (w && s->m_qwPos >= w->qwStart && s->m_qwPos - w->qwStart <= w->dwLength &&
        nWanted <= w->dwLength - (s->m_qwPos - w->qwStart)) {
      const BYTE* pFrom = w->pBytes + (s->m_qwPos - w->qwStart);
      if (nWanted <= 8) {
        for (size_t i = 0; i < nWanted; ++i) pOut[i] = pFrom[i];  // a field: no call for it
      } else {
        memcpy(pOut, pFrom, nWanted);
      }
      w->qwUsed = ++s->m_qwReads;
      s->m_qwPos += nWanted;
      s->m_bShortRead = FALSE;
      return nWanted;
    }
    size_t nGot = ReadFileSource(s, pOut, nWanted);
    s->m_bShortRead = nGot < nWanted;
    return nGot;
  }
  size_t nLeft = s->m_dwPosition < s->m_dwLength ? s->m_dwLength - s->m_dwPosition : 0;
  size_t nTake = nWanted < nLeft ? nWanted : nLeft;
  s->m_bShortRead = nTake < nWanted;
  if (nTake) memcpy(pOut, s->m_pBuffer + s->m_dwPosition, nTake);
  s->m_dwPosition += static_cast<DWORD>(nTake);
  return nTake;
}

uLong ZCALLBACK SourceRead(voidpf, voidpf pStream, void* pBuf, uLong nSize) {
  return static_cast<uLong>(ReadBytes(static_cast<CUnzipSource*>(pStream), static_cast<BYTE*>(pBuf), nSize));
}

uLong ZCALLBACK SourceWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK SourceTell(voidpf, voidpf pStream) {
  CUnzipSource* s = static_cast<CUnzipSource*>(pStream);
  return s->m_bIsHandle ? s->m_qwPos : s->m_dwPosition;
}

long ZCALLBACK SourceSeek(voidpf, voidpf pStream, ZPOS64_T qwOffset, int nOrigin) {
  CUnzipSource* s = static_cast<CUnzipSource*>(pStream);
  uint64_t qwBase;
  uint64_t qwCur = s->m_bIsHandle ? s->m_qwPos : s->m_dwPosition;
  uint64_t qwSize = s->m_bIsHandle ? s->m_qwSize : s->m_dwLength;
  switch (nOrigin) {
    case ZLIB_FILEFUNC_SEEK_SET: qwBase = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: qwBase = qwCur; break;
    case ZLIB_FILEFUNC_SEEK_END: qwBase = qwSize; break;
    default: return -1;
  }
  uint64_t qwTarget = qwBase + qwOffset;
  if (qwTarget < qwBase || qwTarget > qwSize) return -1;
  if (s->m_bIsHandle) {
    s->m_qwPos = qwTarget;
  } else {
    s->m_dwPosition = static_cast<DWORD>(qwTarget);
  }
  return 0;
}

int ZCALLBACK SourceClose(voidpf, voidpf) { return 0; }  // the owning CUnzip closes the source

int ZCALLBACK SourceTestError(voidpf, voidpf pStream) {
  CUnzipSource* s = static_cast<CUnzipSource*>(pStream);
  return s->m_bError || s->m_bShortRead ? 1 : 0;
}

}  // namespace

CUnzipSource* UnzipSourceOpen(void* pSource, DWORD dwLength, DWORD dwKind, DWORD* pCode) {
  *pCode = UNZIP_OK;
  if (dwKind != UNZIP_HANDLE && dwKind != UNZIP_FILENAME && dwKind != UNZIP_MEMORY) {
    *pCode = UNZIP_ARGS;
    return NULL;
  }
  CUnzipSource* s = new (std::nothrow) CUnzipSource();
  if (!s) {
    *pCode = UNZIP_NOFILE;
    return NULL;
  }
  if (dwKind == UNZIP_MEMORY) {
    s->m_pBuffer = static_cast<const BYTE*>(pSource);
    s->m_dwLength = pSource ? dwLength : 0;
    return s;
  }
  s->m_bIsHandle = TRUE;
  if (dwKind == UNZIP_FILENAME) {
    s->m_hFile = CreateFileW(static_cast<LPCWSTR>(pSource), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    if (s->m_hFile == INVALID_HANDLE_VALUE) {
      delete s;
      *pCode = UNZIP_NOFILE;
      return NULL;
    }
    s->m_bCloseHandle = TRUE;
  } else {
    s->m_hFile = static_cast<HANDLE>(pSource);
  }
  SetLastError(ERROR_SUCCESS);
  DWORD dwPos = SetFilePointer(s->m_hFile, 0, NULL, FILE_CURRENT);
  DWORD dwHigh = 0;
  DWORD dwSize = GetFileSize(s->m_hFile, &dwHigh);
  if ((dwPos == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) ||
      (dwSize == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)) {
    UnzipSourceClose(s);
    *pCode = UNZIP_SEEK;
    return NULL;
  }
  s->m_bCanSeek = TRUE;
  s->m_dwInitialOffset = dwPos;
  uint64_t qwSize = (static_cast<uint64_t>(dwHigh) << 32) | dwSize;
  s->m_qwSize = qwSize > dwPos ? qwSize - dwPos : 0;
  for (CUnzipSource::Window& w : s->m_Windows) w.pBytes = new (std::nothrow) BYTE[CUnzipSource::CACHE_SIZE];
  if (!s->m_Windows[0].pBytes || !s->m_Windows[1].pBytes) {
    UnzipSourceClose(s);
    *pCode = UNZIP_NOFILE;
    return NULL;
  }
  return s;
}

size_t UnzipSourceRead(void* pBuffer, size_t nSize, size_t nCount, CUnzipSource* s) {
  if (nSize == 0 || nCount > SIZE_MAX / nSize) return 0;
  size_t nWanted = nSize * nCount;
  if (s->m_bIsHandle) return ReadBytes(s, static_cast<BYTE*>(pBuffer), nWanted) / nSize;
  // Whole items only from memory.
  size_t nLeft = s->m_dwPosition < s->m_dwLength ? s->m_dwLength - s->m_dwPosition : 0;
  if (nLeft < nWanted) nWanted = nLeft - nLeft % nSize;
  size_t nGot = ReadBytes(s, static_cast<BYTE*>(pBuffer), nWanted);
  s->m_bShortRead = nGot < nSize * nCount;
  return nGot / nSize;
}

void UnzipSourceClose(CUnzipSource* s) {
  if (!s) return;
  if (s->m_bCloseHandle && s->m_hFile != INVALID_HANDLE_VALUE) CloseHandle(s->m_hFile);
  for (CUnzipSource::Window& w : s->m_Windows) delete[] w.pBytes;
  delete s;
}

void FillUnzipSourceFuncs(zlib_filefunc64_def_s* pFuncs) {
  pFuncs->zopen64_file = SourceOpen;
  pFuncs->zread_file = SourceRead;
  pFuncs->zwrite_file = SourceWrite;
  pFuncs->ztell64_file = SourceTell;
  pFuncs->zseek64_file = SourceSeek;
  pFuncs->zclose_file = SourceClose;
  pFuncs->zerror_file = SourceTestError;
  pFuncs->opaque = NULL;
}
