#include "platform/cfile.h"

#include <cstring>

#include "FileChanges.h"
#include "platform/handles.h"

IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName ? lpszFileName : u"") {}

int CFileException::OsErrorToException(LONG lOsError) {
  switch (lOsError) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: case ERROR_INVALID_HANDLE: case ERROR_NO_MORE_FILES:
      return fileNotFound;
    case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME:
    case ERROR_NOT_SAME_DEVICE: case ERROR_FILENAME_EXCED_RANGE: case ERROR_DIRECTORY:
      return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED: case ERROR_WRITE_FAULT: case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS:
      return accessDenied;
    case ERROR_BAD_FORMAT: return invalidFile;
    case ERROR_DIR_NOT_EMPTY: return removeCurrentDir;
    case ERROR_NEGATIVE_SEEK: case ERROR_READ_FAULT: return badSeek;
    case ERROR_GEN_FAILURE: return hardIO;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_HANDLE_EOF: return endOfFile;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return diskFull;
    default: return genericException;
  }
}

void CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName) {
  if (lOsError != 0) throw new CFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : CFile() {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e))
    throw new CFileException(e.m_cause, e.m_lOsError, e.m_strFileName.c_str());
}

CFile::~CFile() {
  if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  DWORD access = 0;
  switch (nOpenFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    default: access = GENERIC_READ | GENERIC_WRITE; break;
  }
  DWORD share = 0;
  switch (nOpenFlags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;  // shareCompat and shareExclusive
  }
  DWORD disposition = OPEN_EXISTING;
  if (nOpenFlags & modeCreate) disposition = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  m_strFileName = lpszFileName ? lpszFileName : u"";
  HANDLE h = CreateFileW(lpszFileName, access, share, NULL, disposition, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    if (pError) {
      pError->m_lOsError = static_cast<LONG>(GetLastError());
      pError->m_cause = CFileException::OsErrorToException(pError->m_lOsError);
      pError->m_strFileName = m_strFileName;
    }
    return FALSE;
  }
  m_hFile = h;
  m_bCloseOnDelete = TRUE;
  m_nAheadLen = m_nAheadPos = 0;
  m_pChanges = nullptr;
  return TRUE;
}

void CFile::ThrowLastError() const {
  DWORD err = GetLastError();
  CFileException::ThrowOsError(err ? static_cast<LONG>(err) : ERROR_GEN_FAILURE, m_strFileName.c_str());
  throw new CFileException(CFileException::genericException, -1, m_strFileName.c_str());  // unreachable
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  // A handle of someone else's may be read by its owner too: its position must stay true.
  if (m_bCloseOnDelete && !m_pChanges && m_hFile != hFileNull)
    m_pChanges = platform::detail::ChangeCounterOfHandle(m_hFile);
  if (!m_bCloseOnDelete || !m_pChanges || nCount >= READ_AHEAD_SIZE) {
    DropReadAhead();
    DWORD got = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &got, NULL)) ThrowLastError();
    return got;
  }
  if (m_nAheadPos < m_nAheadLen && m_pChanges->load(std::memory_order_acquire) != m_qwAheadChanges) DropReadAhead();
  BYTE* pOut = static_cast<BYTE*>(lpBuf);
  UINT nDone = 0;
  while (nDone < nCount) {
    if (m_nAheadPos == m_nAheadLen && FillReadAhead() == 0) break;
    UINT n = nCount - nDone;
    if (n > m_nAheadLen - m_nAheadPos) n = m_nAheadLen - m_nAheadPos;
    memcpy(pOut + nDone, m_pAhead.get() + m_nAheadPos, n);
    m_nAheadPos += n;
    nDone += n;
  }
  return nDone;
}

UINT CFile::FillReadAhead() {
  if (!m_pAhead) m_pAhead.reset(new BYTE[READ_AHEAD_SIZE]);
  m_nAheadLen = m_nAheadPos = 0;
  // Loaded before the read: a change that lands during it moves the counter past this value.
  uint64_t qwChanges = m_pChanges->load(std::memory_order_acquire);
  DWORD got = 0;
  if (!ReadFile(m_hFile, m_pAhead.get(), READ_AHEAD_SIZE, &got, NULL)) ThrowLastError();
  m_nAheadLen = got;
  m_qwAheadChanges = qwChanges;
  return got;
}

void CFile::DropReadAhead() {
  UINT nUnread = m_nAheadLen - m_nAheadPos;
  m_nAheadLen = m_nAheadPos = 0;
  if (nUnread == 0) return;
  LONG high = -1;
  DWORD low = SetFilePointer(m_hFile, -static_cast<LONG>(nUnread), &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ThrowLastError();
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  DropReadAhead();
  DWORD put = 0;
  if (!WriteFile(m_hFile, lpBuf, nCount, &put, NULL)) ThrowLastError();
  if (put != nCount) throw new CFileException(CFileException::diskFull, -1, m_strFileName.c_str());
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  DropReadAhead();
  LONG high = static_cast<LONG>(static_cast<ULONGLONG>(lOff) >> 32);
  DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(lOff), &high, nFrom);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ThrowLastError();
  return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

void CFile::SeekToBegin() { Seek(0, begin); }

ULONGLONG CFile::SeekToEnd() { return Seek(0, end); }

ULONGLONG CFile::GetLength() const {
  DWORD high = 0;
  DWORD low = GetFileSize(m_hFile, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) ThrowLastError();
  return (static_cast<ULONGLONG>(high) << 32) | low;
}

void CFile::SetLength(ULONGLONG dwNewLen) {
  Seek(static_cast<LONGLONG>(dwNewLen), begin);
  if (!SetEndOfFile(m_hFile)) ThrowLastError();
}

ULONGLONG CFile::GetPosition() const {
  LONG high = 0;
  DWORD low = SetFilePointer(m_hFile, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ThrowLastError();
  return ((static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low) - (m_nAheadLen - m_nAheadPos);
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  if (!FlushFileBuffers(m_hFile)) ThrowLastError();
}

void CFile::Close() {
  m_nAheadLen = m_nAheadPos = 0;
  m_pChanges = nullptr;
  BOOL ok = TRUE;
  if (m_hFile != hFileNull) ok = CloseHandle(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  if (!ok) ThrowLastError();
}

void CFile::Abort() {
  m_nAheadLen = m_nAheadPos = 0;
  m_pChanges = nullptr;
  if (m_hFile != hFileNull) CloseHandle(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
  if (!MoveFileW(lpszOldName, lpszNewName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszOldName);
}

void CFile::Remove(LPCTSTR lpszFileName) {
  if (!DeleteFileW(lpszFileName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
}
