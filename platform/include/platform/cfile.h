// MFC's CFile over the layer's file handles, and CFileException, which CFile throws by pointer
// (catch (CFileException* e) { ...; e->Delete(); }).
//
// A CFile owns its handle when it opened it; the destructor closes an open file without throwing.
// Not safe for concurrent use of one object from several threads.
//
// Small reads of a file the object opened itself are served from a read-ahead buffer, which stays
// true to the file: it is dropped when any handle of any process of the device changes the file,
// and by the object's own seeks, writes and length changes. Writes are never held back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/object.h"

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  explicit CFileException(int cause = none, LONG lOsError = -1, LPCTSTR lpszFileName = NULL);

  // The cause for a Win32 error code (genericException for codes without their own cause).
  static int OsErrorToException(LONG lOsError);
  // Throws new CFileException(OsErrorToException(lOsError), lOsError, lpszFileName); nothing for 0.
  static void ThrowOsError(LONG lOsError, LPCTSTR lpszFileName = NULL);

  int m_cause;
  LONG m_lOsError;
  std::u16string m_strFileName;
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,  // accepted; CFile itself never translates
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  static const HANDLE hFileNull;

  CFile();
  explicit CFile(HANDLE hFile);  // wraps an open handle without owning it
  // Opens or throws CFileException*.
  CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  ~CFile() override;

  // FALSE on failure, with the cause in *pError when given.
  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL);
  // The bytes read, 0 at the end of the file. The members below throw CFileException* on failure.
  virtual UINT Read(void* lpBuf, UINT nCount);
  virtual void Write(const void* lpBuf, UINT nCount);  // a short write throws diskFull
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
  void SeekToBegin();
  ULONGLONG SeekToEnd();
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG dwNewLen);
  virtual ULONGLONG GetPosition() const;
  virtual void Flush();
  virtual void Close();
  // Closes without throwing.
  virtual void Abort();

  static void Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);
  static void Remove(LPCTSTR lpszFileName);

  const std::u16string& GetFilePath() const { return m_strFileName; }

  HANDLE m_hFile;

 protected:
  BOOL m_bCloseOnDelete;
  std::u16string m_strFileName;

 private:
  enum { READ_AHEAD_SIZE = 65536 };

  [[noreturn]] void ThrowLastError() const;
  // Reads the next piece into the empty buffer; 0 at the end of the file.
  UINT FillReadAhead();
  // Moves the handle back to where the caller's reading stands and empties the buffer.
  void DropReadAhead();

  // Bytes [0, m_nAheadLen) of the buffer were read up to the handle's position, the caller has
  // taken [0, m_nAheadPos); trusted while *m_pChanges holds m_qwAheadChanges.
  std::unique_ptr<BYTE[]> m_pAhead;
  UINT m_nAheadLen = 0;
  UINT m_nAheadPos = 0;
  uint64_t m_qwAheadChanges = 0;
  const std::atomic<uint64_t>* m_pChanges = nullptr;
};
