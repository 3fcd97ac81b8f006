#include "CZipper.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "ZipIo.h"

namespace {

inline zipFile Zip(void* p) { return static_cast<zipFile>(p); }

inline bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

CString WithoutTrailingSeparator(LPCWSTR path) {
  CString s(path);
  if (s.GetLength() > 1 && IsSeparator(s[s.GetLength() - 1])) s.Truncate(s.GetLength() - 1);
  return s;
}

// DOS dates hold 1980 to 2107 in two-second steps; a time outside is pinned to the nearest end.
void FillZipDate(const SYSTEMTIME& st, tm_zip* pDate) {
  if (st.wYear < 1980) {
    *pDate = tm_zip{0, 0, 0, 1, 0, 1980};
  } else if (st.wYear > 2107) {
    *pDate = tm_zip{58, 59, 23, 31, 11, 2107};
  } else {
    *pDate = tm_zip{st.wSecond, st.wMinute, st.wHour, st.wDay, static_cast<uInt>(st.wMonth - 1), st.wYear};
  }
}

}  // namespace

struct CZipper::Entry {
  enum { OUT_PIECE = 65536 };
  z_stream stream;
  zip_fileinfo info;
  std::string name;
  bool opened;  // minizip has the entry
  uLong crc;
  ZPOS64_T size;
  Bytef out[OUT_PIECE];
};

CZipper::CZipper()
    : m_pEntry(NULL),
      m_hZip(NULL),
      m_nFileCount(0),
      m_nFolderCount(0),
      m_nByteTotal(0) {
  m_szRootFolder[0] = 0;
  m_szZippedFolder[0] = 0;
}

CZipper::~CZipper() {
  Close();
  if (m_pEntry) deflateEnd(&m_pEntry->stream);
  delete m_pEntry;
}

int CZipper::ZipFolder(LPCWSTR folder, LPCWSTR zipPath, int flat) {
  CZipper zipper;
  if (!zipper.Open(zipPath, 0)) return 0;
  int nResult = zipper.AddFolder(folder, flat, folder);
  if (!zipper.Close()) return 0;
  return nResult;
}

int CZipper::Open(LPCWSTR zipPath, int append) {
  Close();
  if (!zipPath || !zipPath[0]) return 0;
  int nAppend = APPEND_STATUS_CREATE;
  if (append && GetFileAttributesW(zipPath) != INVALID_FILE_ATTRIBUTES) nAppend = APPEND_STATUS_ADDINZIP;
  zlib_filefunc64_def funcs;
  FillZipFileFuncs(&funcs);
  m_hZip = zipOpen2_64(zipPath, nAppend, NULL, &funcs);
  if (!m_hZip) return 0;
  m_szRootFolder[0] = 0;
  return 1;
}

int CZipper::Close() {
  int nResult = ZIP_OK;
  if (m_hZip) nResult = zipClose(Zip(m_hZip), NULL);
  m_hZip = NULL;
  m_nFileCount = m_nFolderCount = m_nByteTotal = 0;
  return nResult == ZIP_OK ? 1 : 0;
}

int CZipper::OpenEntry(const CString& strName, const CString& strSourcePath, const WIN32_FIND_DATAW* pListed) {
  zip_fileinfo zi;
  memset(&zi, 0, sizeof(zi));
  SYSTEMTIME st;
  if (!(pListed ? ListedTime(pListed->ftLastWriteTime, &st, 1) : GetLastModified(strSourcePath, &st, 1)))
    GetLocalTime(&st);
  FillZipDate(st, &zi.tmz_date);
  DWORD dwAttr = pListed ? pListed->dwFileAttributes : GetFileAttributesW(strSourcePath);
  zi.external_fa = dwAttr == INVALID_FILE_ATTRIBUTES ? 0 : dwAttr;
  if (!m_pEntry) {
    Entry* pEntry = new Entry();
    if (deflateInit2(&pEntry->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      delete pEntry;
      return 0;
    }
    m_pEntry = pEntry;
  } else if (deflateReset(&m_pEntry->stream) != Z_OK) {
    return 0;
  }
  m_pEntry->info = zi;
  m_pEntry->name = platform::Utf16ToCp949(strName);
  m_pEntry->opened = false;
  m_pEntry->crc = crc32(0L, Z_NULL, 0);
  m_pEntry->size = 0;
  return 1;
}

int CZipper::PutDeflated(unsigned nLength) {
  Entry* e = m_pEntry;
  if (!e->opened) {
    e->info.internal_fa = e->stream.data_type == Z_TEXT ? 1 : 0;
    if (zipOpenNewFileInZip2_64(Zip(m_hZip), e->name.c_str(), &e->info, NULL, 0, NULL, 0, NULL, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 1, 0) != ZIP_OK)
      return 0;
    e->opened = true;
  }
  return nLength == 0 || zipWriteInFileInZip(Zip(m_hZip), e->out, nLength) == ZIP_OK;
}

int CZipper::WriteEntry(const BYTE* pData, DWORD dwLength) {
  Entry* e = m_pEntry;
  e->crc = crc32(e->crc, pData, dwLength);
  e->size += dwLength;
  e->stream.next_in = const_cast<Bytef*>(pData);
  e->stream.avail_in = dwLength;
  while (e->stream.avail_in > 0) {
    e->stream.next_out = e->out;
    e->stream.avail_out = Entry::OUT_PIECE;
    if (deflate(&e->stream, Z_NO_FLUSH) != Z_OK) return 0;
    unsigned nOut = Entry::OUT_PIECE - e->stream.avail_out;
    if (nOut && !PutDeflated(nOut)) return 0;
  }
  return 1;
}

int CZipper::CloseEntry() {
  Entry* e = m_pEntry;
  int nResult = 1;
  e->stream.next_in = Z_NULL;
  e->stream.avail_in = 0;
  for (int nErr = Z_OK; nErr == Z_OK;) {
    e->stream.next_out = e->out;
    e->stream.avail_out = Entry::OUT_PIECE;
    nErr = deflate(&e->stream, Z_FINISH);
    if ((nErr != Z_OK && nErr != Z_STREAM_END) || !PutDeflated(Entry::OUT_PIECE - e->stream.avail_out)) {
      nResult = 0;
      break;
    }
  }
  if (!e->opened) return 0;
  // Closed whatever happened before, so the archive's directory stays whole.
  if (zipCloseFileInZipRaw64(Zip(m_hZip), e->size, e->crc) != ZIP_OK) nResult = 0;
  return nResult;
}

int CZipper::AddFolder(LPCWSTR path, int flat, LPCWSTR zippedFolder) {
  return AddFolderItem(path, flat, zippedFolder, NULL);
}

int CZipper::AddFile(LPCWSTR path, int flat) { return AddFileItem(path, flat, NULL); }

int CZipper::AddFolderItem(LPCWSTR path, int flat, LPCWSTR zippedFolder, const WIN32_FIND_DATAW* pListed) {
  if (zippedFolder) {
    size_t n = wcsnlen(zippedFolder, MAX_PATH + 1);
    if (n > MAX_PATH) return 0;
    memcpy(m_szZippedFolder, zippedFolder, (n + 1) * sizeof(WCHAR));
  }
  if (!m_hZip || !path) return 0;
  m_nFolderCount++;
  CString strPath = PrepareSourcePath(path);

  CString strName;
  if (flat) {
    CString strDir, strExt;
    SplitPath(WithoutTrailingSeparator(strPath), &strDir, &strName, &strExt);
  } else {
    size_t nPrefix = wcslen(m_szZippedFolder);
    if (_wcsnicmp(strPath, m_szZippedFolder, nPrefix) != 0) return 0;
    strName = strPath.Mid(static_cast<int>(nPrefix));
  }
  strName.Replace(u'/', u'\\');
  if (strName.IsEmpty() || strName[strName.GetLength() - 1] != u'\\') strName += u'\\';
  if (OpenEntry(strName, WithoutTrailingSeparator(strPath), pListed)) CloseEntry();

  CString strFolder = WithoutTrailingSeparator(strPath);
  WIN32_FIND_DATAW fd;
  HANDLE hFind = FindFirstFileW(strFolder + u"\\*.*", &fd);
  if (hFind == INVALID_HANDLE_VALUE) return 1;
  do {
    if (fd.cFileName[0] == u'.') continue;
    CString strChild = strFolder + u"\\" + fd.cFileName;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      AddFolderItem(strChild, flat, NULL, &fd);
    } else {
      AddFileItem(strChild, flat, &fd);
    }
  } while (FindNextFileW(hFind, &fd));
  FindClose(hFind);
  return 1;
}

int CZipper::AddFileItem(LPCWSTR path, int flat, const WIN32_FIND_DATAW* pListed) {
  if (!m_hZip || !path) return 0;
  if (!flat && wcsncmp(path, u"..\\", 3) == 0) return 0;
  CString strPath = PrepareSourcePath(path);

  CString strName;
  if (flat) {
    CString strDir, strBase, strExt;
    SplitPath(strPath, &strDir, &strBase, &strExt);
    strName = MakePath(u"", u"", strBase, strExt);
    if (strExt.IsEmpty()) strName += u'.';
  } else {
    size_t nPrefix = wcslen(m_szZippedFolder);
    strName = wcsncmp(strPath, m_szZippedFolder, nPrefix) == 0 ? strPath.Mid(static_cast<int>(nPrefix)) : strPath;
  }
  strName.Replace(u'/', u'\\');

  // No sharing: the archive being written (held the same way) cannot be opened here.
  HANDLE hFile = CreateFileW(strPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE) return 0;
  int nOpened = OpenEntry(strName, strPath, pListed);
  int nWritten = 1;
  if (nOpened) {
    m_nFileCount++;
    BYTE buffer[READ_PIECE];
    for (;;) {
      DWORD dwRead = 0;
      if (!ReadFile(hFile, buffer, sizeof(buffer), &dwRead, NULL)) {
        nWritten = 0;
        break;
      }
      if (dwRead == 0) break;
      m_nByteTotal += static_cast<int>(dwRead);
      if (!WriteEntry(buffer, dwRead)) {
        nWritten = 0;
        break;
      }
    }
    if (!CloseEntry()) nWritten = 0;
  }
  CloseHandle(hFile);
  return nOpened && nWritten;
}

CString CZipper::PrepareSourcePath(LPCWSTR path) const {
  CString strPath(path);
  if (strPath.Find(u':') < 0 && m_szRootFolder[0]) return CString(m_szRootFolder) + strPath;
  return strPath;
}

int CZipper::GetLastModified(LPCWSTR path, SYSTEMTIME* pTime, int bLocal) {
  WIN32_FIND_DATAW fd;
  HANDLE hFind = FindFirstFileW(path, &fd);
  if (hFind == INVALID_HANDLE_VALUE) return 0;
  FindClose(hFind);
  return ListedTime(fd.ftLastWriteTime, pTime, bLocal);
}

int CZipper::ListedTime(const FILETIME& ftWritten, SYSTEMTIME* pTime, int bLocal) {
  FILETIME ft = ftWritten;
  if (bLocal) FileTimeToLocalFileTime(&ftWritten, &ft);
  return FileTimeToSystemTime(&ft, pTime) ? 1 : 0;
}

void CZipper::SplitPath(LPCWSTR path, CString* pDir, CString* pName, CString* pExt) {
  CString strPath(path);
  int nSlash = strPath.ReverseFind(u'\\');
  *pDir = strPath.Left(nSlash + 1);
  CString strFile = strPath.Mid(nSlash + 1);
  int nDot = strFile.ReverseFind(u'.');
  *pName = nDot >= 0 ? strFile.Left(nDot) : strFile;
  *pExt = nDot >= 0 ? strFile.Mid(nDot + 1) : CString();
}

CString CZipper::MakePath(LPCWSTR drive, LPCWSTR dir, LPCWSTR name, LPCWSTR ext) {
  CString strPath(drive);
  CString strDir(dir);
  CString strName(name);
  strPath += strDir;
  if (!strDir.IsEmpty() && !strName.IsEmpty() && strDir[strDir.GetLength() - 1] != u'\\') strPath += u'\\';
  strPath += strName;
  if (ext && ext[0]) {
    strPath += u'.';
    strPath += ext;
  }
  return strPath;
}
