#include "ZipIo.h"

#include <minizip/ioapi.h>

#include <cstring>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace {

// An archive being written. minizip writes each header field on its own and seeks back to patch
// an entry's sizes when it closes, so its writes are gathered here into one block, which a patch
// within the block changes in place; the block goes to the file when a write or seek leaves it,
// before a read, and at close.
//
//   file: [0 ........ qwStart) [qwStart .. qwStart + nLength)   held in block, not yet written
//                               ^ qwPos may stand anywhere in the block or at its end
struct ZipStream {
  enum { BLOCK = 262144 };
  HANDLE hFile;
  std::vector<BYTE> block;
  uint64_t qwStart = 0;   // file offset of block[0]
  size_t nLength = 0;     // bytes held
  uint64_t qwPos = 0;     // minizip's position
  uint64_t qwHandle = 0;  // where the handle's own pointer stands
  bool bError = false;    // a write failed, now or when a block went to the file
};

bool SeekHandle(ZipStream* s, uint64_t qwTo) {
  if (s->qwHandle == qwTo) return true;
  LONG lHigh = static_cast<LONG>(qwTo >> 32);
  SetLastError(ERROR_SUCCESS);
  DWORD dwLow = SetFilePointer(s->hFile, static_cast<LONG>(static_cast<DWORD>(qwTo)), &lHigh, FILE_BEGIN);
  if (dwLow == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return false;
  s->qwHandle = qwTo;
  return true;
}

bool WriteAt(ZipStream* s, uint64_t qwAt, const void* p, size_t n) {
  DWORD dwWritten = 0;
  bool bOk = SeekHandle(s, qwAt) && WriteFile(s->hFile, p, static_cast<DWORD>(n), &dwWritten, NULL) &&
             dwWritten == n;
  s->qwHandle += dwWritten;
  if (!bOk) s->bError = true;
  return bOk;
}

bool Flush(ZipStream* s) {
  size_t n = s->nLength;
  s->nLength = 0;
  return n == 0 || WriteAt(s, s->qwStart, s->block.data(), n);
}

voidpf ZCALLBACK FileOpen(voidpf, const void* pPath, int nMode) {
  DWORD dwAccess = GENERIC_READ;
  DWORD dwShare = FILE_SHARE_READ;
  DWORD dwDisposition = OPEN_EXISTING;
  if (nMode & ZLIB_FILEFUNC_MODE_CREATE) {
    dwAccess = GENERIC_READ | GENERIC_WRITE;
    dwShare = 0;
    dwDisposition = CREATE_ALWAYS;
  } else if (nMode & ZLIB_FILEFUNC_MODE_EXISTING) {
    dwAccess = GENERIC_READ | GENERIC_WRITE;
    dwShare = 0;
  }
  HANDLE hFile = CreateFileW(static_cast<LPCWSTR>(pPath), dwAccess, dwShare, NULL, dwDisposition,
                             FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE) return NULL;
  ZipStream* s = new (std::nothrow) ZipStream;
  if (!s) {
    CloseHandle(hFile);
    return NULL;
  }
  s->hFile = hFile;
  return s;
}

uLong ZCALLBACK FileRead(voidpf, voidpf pStream, void* pBuf, uLong nSize) {
  ZipStream* s = static_cast<ZipStream*>(pStream);
  if (!Flush(s) || !SeekHandle(s, s->qwPos)) return 0;
  DWORD dwRead = 0;
  if (nSize > 0x7fffffffu) nSize = 0x7fffffffu;
  ReadFile(s->hFile, pBuf, static_cast<DWORD>(nSize), &dwRead, NULL);
  s->qwHandle += dwRead;
  s->qwPos += dwRead;
  return dwRead;
}

uLong ZCALLBACK FileWrite(voidpf, voidpf pStream, const void* pBuf, uLong nSize) {
  ZipStream* s = static_cast<ZipStream*>(pStream);
  if (nSize > 0x7fffffffu || s->bError) return 0;
  // Outside the block, or past its room: the block goes first and a new one starts here.
  bool bInside = s->qwPos >= s->qwStart && s->qwPos <= s->qwStart + s->nLength;
  if (!bInside || s->qwPos - s->qwStart + nSize > ZipStream::BLOCK) {
    if (!Flush(s)) return 0;
    s->qwStart = s->qwPos;
  }
  if (nSize >= ZipStream::BLOCK) {
    if (!WriteAt(s, s->qwPos, pBuf, nSize)) return 0;
    s->qwPos += nSize;
    s->qwStart = s->qwPos;
    return nSize;
  }
  if (s->block.size() != ZipStream::BLOCK) s->block.resize(ZipStream::BLOCK);
  size_t nAt = static_cast<size_t>(s->qwPos - s->qwStart);
  std::memcpy(s->block.data() + nAt, pBuf, nSize);
  if (nAt + nSize > s->nLength) s->nLength = nAt + nSize;
  s->qwPos += nSize;
  return nSize;
}

ZPOS64_T ZCALLBACK FileTell(voidpf, voidpf pStream) { return static_cast<ZipStream*>(pStream)->qwPos; }

long ZCALLBACK FileSeek(voidpf, voidpf pStream, ZPOS64_T qwOffset, int nOrigin) {
  ZipStream* s = static_cast<ZipStream*>(pStream);
  uint64_t qwBase = 0;
  switch (nOrigin) {
    case ZLIB_FILEFUNC_SEEK_SET: break;
    case ZLIB_FILEFUNC_SEEK_CUR: qwBase = s->qwPos; break;
    case ZLIB_FILEFUNC_SEEK_END: {
      DWORD dwHigh = 0;
      SetLastError(ERROR_SUCCESS);
      DWORD dwLow = GetFileSize(s->hFile, &dwHigh);
      if (dwLow == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return -1;
      qwBase = (static_cast<uint64_t>(dwHigh) << 32) | dwLow;
      if (s->qwStart + s->nLength > qwBase) qwBase = s->qwStart + s->nLength;
      break;
    }
    default: return -1;
  }
  s->qwPos = qwBase + qwOffset;
  return 0;
}

int ZCALLBACK FileClose(voidpf, voidpf pStream) {
  ZipStream* s = static_cast<ZipStream*>(pStream);
  bool bOk = Flush(s) && !s->bError;
  if (!CloseHandle(s->hFile)) bOk = false;
  delete s;
  return bOk ? 0 : -1;
}

int ZCALLBACK FileTestError(voidpf, voidpf pStream) { return static_cast<ZipStream*>(pStream)->bError ? 1 : 0; }

}  // namespace

void FillZipFileFuncs(zlib_filefunc64_def_s* pFuncs) {
  pFuncs->zopen64_file = FileOpen;
  pFuncs->zread_file = FileRead;
  pFuncs->zwrite_file = FileWrite;
  pFuncs->ztell64_file = FileTell;
  pFuncs->zseek64_file = FileSeek;
  pFuncs->zclose_file = FileClose;
  pFuncs->zerror_file = FileTestError;
  pFuncs->opaque = NULL;
}
