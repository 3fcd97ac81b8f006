#include "CUnzip.h"

#include <minizip/unzip.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

const uLong kUtf8NameFlag = 0x0800;  // general-purpose bit 11: the name is UTF-8
const WORD kExtendedTimestampId = 0x5455;  // Info-ZIP "UT"
const int kBadPassword = -106;

inline unzFile Zip(void* p) { return static_cast<unzFile>(p); }

inline bool IsSeparator(WCHAR c) { return c == u'/' || c == u'\\'; }

std::u16string FolderKey(LPCWSTR psz, size_t n) {
  std::u16string key(psz, n);
  for (char16_t& c : key)
    if (c == u'\\') c = u'/';
  return key;
}

int ClampToInt(ZPOS64_T v) { return v > static_cast<ZPOS64_T>(INT_MAX) ? INT_MAX : static_cast<int>(v); }

DWORD AttributesOf(const unz_file_info64& fi) {
  DWORD dwHost = (fi.version >> 8) & 0xff;
  DWORD dwExternal = static_cast<DWORD>(fi.external_fa);
  if (dwHost == 0 || dwHost == 7 || dwHost == 11 || dwHost == 14) {
    return dwExternal & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                         FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE);
  }
  DWORD dwAttr = FILE_ATTRIBUTE_ARCHIVE;
  if (dwExternal & 0x40000000u) dwAttr |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(dwExternal & 0x00800000u)) dwAttr |= FILE_ATTRIBUTE_READONLY;
  return dwAttr;
}

FILETIME UnixSecondsToFileTime(int32_t nSeconds) { return platform::UnixMsToFileTime(nSeconds * 1000LL); }

// Replaces the item's times by those of an Info-ZIP extended-timestamp block, if the extra field
// holds one. Every block is bounded by the bytes actually there.
void ApplyExtendedTimestamp(const BYTE* p, size_t n, CUnzipItem* pItem) {
  size_t pos = 0;
  while (pos + 4 <= n) {
    WORD wId = static_cast<WORD>(p[pos] | (p[pos + 1] << 8));
    size_t nSize = static_cast<size_t>(p[pos + 2] | (p[pos + 3] << 8));
    pos += 4;
    if (nSize > n - pos) return;
    if (wId == kExtendedTimestampId && nSize >= 1) {
      const BYTE* q = p + pos;
      BYTE bFlags = q[0];
      size_t off = 1;
      FILETIME* targets[3] = {&pItem->mtime, &pItem->atime, &pItem->ctime};
      for (int bit = 0; bit < 3; bit++) {
        if (!(bFlags & (1 << bit))) continue;
        if (off + 4 > nSize) break;
        uint32_t v = static_cast<uint32_t>(q[off]) | (static_cast<uint32_t>(q[off + 1]) << 8) |
                     (static_cast<uint32_t>(q[off + 2]) << 16) | (static_cast<uint32_t>(q[off + 3]) << 24);
        *targets[bit] = UnixSecondsToFileTime(static_cast<int32_t>(v));
        off += 4;
      }
      return;
    }
    pos += nSize;
  }
}

}  // namespace

CUnzip::CUnzip()
    : m_pszPassword(NULL),
      m_uf(NULL),
      m_pSource(NULL),
      m_nCount(0),
      m_nCursor(-1),
      m_nCurrent(-1),
      m_bCurrentRaw(false),
      m_nCachedIndex(-1),
      m_CachedItem(),
      m_dwCachedCode(UNZIP_OK),
      m_qwCachedSize(0),
      m_qwCachedCompSize(0),
      m_uCachedCrc(0),
      m_uCachedMethod(0),
      m_uCachedFlag(0),
      m_Inflate(),
      m_bInflateReady(false),
      m_bInflateEnd(false),
      m_uRawCrc(0) {
  m_szBaseDir[0] = u'/';
  m_szBaseDir[1] = 0;
}

CUnzip::~CUnzip() {
  Close();
  if (m_bInflateReady) inflateEnd(&m_Inflate);
  delete[] m_pszPassword;
}

DWORD CUnzip::Open(void* pSource, DWORD dwLength, DWORD dwKind) {
  if (m_uf || m_nCurrent != -1) return UNZIP_NOTINITED;
  SetBaseDir(u"/");
  DWORD dwCode = UNZIP_OK;
  m_pSource = UnzipSourceOpen(pSource, dwLength, dwKind, &dwCode);
  if (!m_pSource) return dwCode;
  zlib_filefunc64_def funcs;
  FillUnzipSourceFuncs(&funcs);
  m_uf = unzOpen2_64(m_pSource, &funcs);
  if (!m_uf) {
    UnzipSourceClose(m_pSource);
    m_pSource = NULL;
    return UNZIP_NOFILE;
  }
  unz_global_info64 gi;
  if (unzGetGlobalInfo64(Zip(m_uf), &gi) != UNZ_OK) {
    Close();
    return UNZIP_NOFILE;
  }
  m_nCount = ClampToInt(gi.number_entry);
  m_nCursor = -1;
  m_nCurrent = -1;
  m_nCachedIndex = -1;
  return UNZIP_OK;
}

DWORD CUnzip::SetBaseDir(LPCWSTR pszFolder) {
  size_t n = pszFolder ? wcsnlen(pszFolder, MAX_PATH - 2) : 0;
  memcpy(m_szBaseDir, pszFolder, n * sizeof(WCHAR));
  if (n == 0 || !IsSeparator(m_szBaseDir[n - 1])) m_szBaseDir[n++] = u'/';
  m_szBaseDir[n] = 0;
  m_MadeFolders.clear();
  return UNZIP_OK;
}

void CUnzip::CloseCurrent() {
  if (m_nCurrent != -1) {
    unzCloseCurrentFile(Zip(m_uf));
    m_nCurrent = -1;
  }
  m_bCurrentRaw = false;
}

// Moves minizip's cursor to the entry. A directory that breaks off before its announced count
// ends the archive there: the entries behind the break cannot be reached.
DWORD CUnzip::GoTo(int nIndex) {
  if (!m_uf || nIndex < 0 || nIndex >= m_nCount) return UNZIP_ARGS;
  if (m_nCursor < 0 || nIndex < m_nCursor) {
    if (unzGoToFirstFile(Zip(m_uf)) != UNZ_OK) {
      m_nCount = 0;
      return UNZIP_CORRUPT;
    }
    m_nCursor = 0;
  }
  while (m_nCursor < nIndex) {
    if (unzGoToNextFile(Zip(m_uf)) != UNZ_OK) {
      m_nCount = m_nCursor + 1;
      m_nCursor = -1;
      return UNZIP_CORRUPT;
    }
    m_nCursor++;
  }
  return UNZIP_OK;
}

DWORD CUnzip::GetItem(int nIndex, CUnzipItem* pItem) {
  if (nIndex == -1) {
    memset(pItem, 0, sizeof(*pItem));
    pItem->index = m_nCount;
    return UNZIP_OK;
  }
  if (!m_uf || nIndex < 0 || nIndex >= m_nCount) return UNZIP_ARGS;
  if (nIndex == m_nCachedIndex) {
    *pItem = m_CachedItem;
    return m_dwCachedCode;
  }
  CloseCurrent();
  DWORD dwCode = GoTo(nIndex);
  if (dwCode != UNZIP_OK) return dwCode;

  // minizip leaves a name that fills the buffer unterminated: one byte more than it may use.
  unz_file_info64 fi;
  char szName[MAX_PATH + 1];
  if (unzGetCurrentFileInfo64(Zip(m_uf), &fi, szName, MAX_PATH, NULL, 0, NULL, 0) != UNZ_OK) return UNZIP_CORRUPT;
  size_t nNameLength = fi.size_filename < MAX_PATH ? fi.size_filename : MAX_PATH;
  szName[nNameLength] = 0;

  // Opening the entry raw checks its local header against the directory.
  if (unzOpenCurrentFile2(Zip(m_uf), NULL, NULL, 1) != UNZ_OK) return UNZIP_CORRUPT;
  std::vector<BYTE> extra;
  int nExtra = unzGetLocalExtrafield(Zip(m_uf), NULL, 0);
  if (nExtra > 0) {
    extra.resize(static_cast<size_t>(nExtra));
    if (unzGetLocalExtrafield(Zip(m_uf), extra.data(), static_cast<unsigned>(nExtra)) != nExtra) {
      unzCloseCurrentFile(Zip(m_uf));
      return UNZIP_READ;
    }
  }
  // Left open: an extraction that follows reads the entry from here.
  m_nCurrent = m_nCursor;
  m_bCurrentRaw = true;

  CUnzipItem item;
  memset(&item, 0, sizeof(item));
  item.index = nIndex;
  UINT uCodePage = (fi.flag & kUtf8NameFlag) ? CP_UTF8 : CP_ACP;
  size_t nText = strnlen(szName, nNameLength);
  int nWide = nText ? MultiByteToWideChar(uCodePage, 0, szName, static_cast<int>(nText), item.name, MAX_PATH - 1) : 0;
  item.name[nWide > 0 ? nWide : 0] = 0;
  item.attr = AttributesOf(fi);
  FILETIME ftLocal = DosDateTimeToFileTime(HIWORD(fi.dosDate), LOWORD(fi.dosDate));
  FILETIME ftUtc = {0, 0};
  if (ftLocal.dwLowDateTime || ftLocal.dwHighDateTime) LocalFileTimeToFileTime(&ftLocal, &ftUtc);
  item.atime = item.ctime = item.mtime = ftUtc;
  if (!extra.empty()) ApplyExtendedTimestamp(extra.data(), extra.size(), &item);
  item.comp_size = ClampToInt(fi.compressed_size);
  item.unc_size = ClampToInt(fi.uncompressed_size);

  // A name cut to fit, or one holding a NUL, is not the stored name: it must not name a file.
  m_dwCachedCode = (fi.size_filename >= MAX_PATH || nText != fi.size_filename) ? UNZIP_NOFILE : UNZIP_OK;
  m_CachedItem = item;
  m_nCachedIndex = nIndex;
  m_qwCachedSize = fi.uncompressed_size;
  m_uCachedCrc = fi.crc;
  m_qwCachedCompSize = fi.compressed_size;
  m_uCachedMethod = fi.compression_method;
  m_uCachedFlag = fi.flag;
  *pItem = item;
  return m_dwCachedCode;
}

DWORD CUnzip::UnzipItem(int nIndex, void* pTarget, DWORD dwLength, DWORD dwKind) {
  if (m_nCurrent != nIndex || !m_bCurrentRaw) CloseCurrent();
  if (dwKind != UNZIP_HANDLE && dwKind != UNZIP_FILENAME && dwKind != UNZIP_MEMORY) return UNZIP_ARGS;
  CUnzipItem item;
  DWORD dwCode = GetItem(nIndex, &item);
  if (dwCode != UNZIP_OK) return dwCode;
  dwCode = GoTo(nIndex);
  if (dwCode != UNZIP_OK) return dwCode;
  if (dwKind == UNZIP_FILENAME) {
    LPCWSTR pszName = static_cast<LPCWSTR>(pTarget);
    if (!IsSafeName(item.name) || !pszName || !IsSafeName(pszName)) return UNZIP_NOFILE;
    if (item.attr & FILE_ATTRIBUTE_DIRECTORY) {
      EnsureDirectory(pszName);
      return UNZIP_OK;
    }
    return UnzipToFile(pszName);
  }
  if (item.attr & FILE_ATTRIBUTE_DIRECTORY) return UNZIP_OK;
  return ReadCurrent(pTarget, dwLength, dwKind);
}

// Inflates the current entry into a handle or a memory buffer. Success needs the whole entry: the
// size of its directory entry and minizip's CRC check, which it makes only when the entry closes.
DWORD CUnzip::ReadCurrent(void* pTarget, DWORD dwLength, DWORD dwKind) {
  // Small stored and deflated entries without encryption are read from the raw open GetItem left,
  // and inflated here; any other goes through minizip's own open (which sums the CRC of the raw
  // bytes it hands over too: a cost only for large entries).
  bool bRaw = m_bCurrentRaw && m_nCurrent == m_nCursor && m_nCursor == m_nCachedIndex && !m_pszPassword &&
              !(m_uCachedFlag & 1) && (m_uCachedMethod == 0 || m_uCachedMethod == Z_DEFLATED) &&
              m_qwCachedCompSize <= RAW_LIMIT;
  if (bRaw && m_uCachedMethod == Z_DEFLATED) {
    int nInit = m_bInflateReady ? inflateReset(&m_Inflate) : inflateInit2(&m_Inflate, -MAX_WBITS);
    m_bInflateReady = true;
    if (nInit != Z_OK) {
      inflateEnd(&m_Inflate);
      m_Inflate = z_stream();
      m_bInflateReady = false;
      bRaw = false;
    }
    m_Inflate.avail_in = 0;
    if (m_RawIn.size() != READ_PIECE) m_RawIn.resize(READ_PIECE);
  }
  m_bInflateEnd = false;
  m_uRawCrc = crc32(0L, Z_NULL, 0);
  if (!bRaw) {
    CloseCurrent();
    int nErr = m_pszPassword ? unzOpenCurrentFilePassword(Zip(m_uf), m_pszPassword) : unzOpenCurrentFile(Zip(m_uf));
    if (nErr != UNZ_OK) return nErr == kBadPassword ? UNZIP_PASSWORD : UNZIP_CORRUPT;
    m_nCurrent = m_nCursor;
  }
  BYTE buffer[READ_PIECE];
  if (dwKind == UNZIP_HANDLE && m_Gather.size() != WRITE_GATHER) m_Gather.resize(WRITE_GATHER);
  size_t nGathered = 0;
  // Writes what was gathered; what inflated before a failure is written as well.
  auto flush = [&]() -> bool {
    if (!nGathered) return true;
    DWORD dwCount = static_cast<DWORD>(nGathered), dwWritten = 0;
    nGathered = 0;
    return WriteFile(static_cast<HANDLE>(pTarget), m_Gather.data(), dwCount, &dwWritten, NULL) && dwWritten == dwCount;
  };
  unsigned long long qwTotal = 0;
  DWORD dwCode = UNZIP_OK;
  for (;;) {
    // A handle target reads its pieces straight into the gathering buffer.
    BYTE* pPiece = dwKind == UNZIP_HANDLE ? m_Gather.data() + nGathered : buffer;
    int n = !bRaw || m_uCachedMethod == 0 ? unzReadCurrentFile(Zip(m_uf), pPiece, READ_PIECE)
                                           : InflateRaw(pPiece, READ_PIECE);
    if (bRaw && n > 0) m_uRawCrc = crc32(m_uRawCrc, pPiece, static_cast<uInt>(n));
    if (n < 0) {
      dwCode = n == kBadPassword ? UNZIP_PASSWORD : UNZIP_FLATE;
      if (dwKind == UNZIP_HANDLE) flush();
      break;
    }
    if (dwKind == UNZIP_HANDLE) {
      nGathered += static_cast<size_t>(n);
      if ((n == 0 || nGathered + READ_PIECE > m_Gather.size()) && !flush()) {
        dwCode = UNZIP_WRITE;
        break;
      }
    }
    if (n == 0) break;
    if (dwKind == UNZIP_MEMORY) {
      unsigned long long qwRoom = qwTotal < dwLength ? dwLength - qwTotal : 0;
      size_t nCopy = static_cast<unsigned long long>(n) < qwRoom ? static_cast<size_t>(n) : static_cast<size_t>(qwRoom);
      if (nCopy) memcpy(static_cast<BYTE*>(pTarget) + qwTotal, buffer, nCopy);
      if (nCopy < static_cast<size_t>(n)) {
        dwCode = UNZIP_MORE;
        break;
      }
    }
    qwTotal += static_cast<unsigned>(n);
  }
  if (dwCode == UNZIP_OK && qwTotal != m_qwCachedSize) dwCode = UNZIP_FLATE;
  // minizip checks the CRC of what it inflated itself; a raw read is checked here.
  if (dwCode == UNZIP_OK && bRaw &&
      ((m_uCachedMethod == Z_DEFLATED && !m_bInflateEnd) || m_uRawCrc != m_uCachedCrc))
    dwCode = UNZIP_FLATE;
  int nClose = unzCloseCurrentFile(Zip(m_uf));
  m_nCurrent = -1;
  m_bCurrentRaw = false;
  if (dwCode == UNZIP_OK && nClose != UNZ_OK) dwCode = UNZIP_FLATE;
  return dwCode;
}

int CUnzip::InflateRaw(BYTE* p, unsigned n) {
  if (m_bInflateEnd) return 0;
  m_Inflate.next_out = p;
  m_Inflate.avail_out = n;
  while (m_Inflate.avail_out > 0) {
    if (m_Inflate.avail_in == 0) {
      int nRaw = unzReadCurrentFile(Zip(m_uf), m_RawIn.data(), static_cast<unsigned>(m_RawIn.size()));
      if (nRaw < 0) return nRaw;
      if (nRaw == 0) break;  // the stored bytes ended first: told by the missing stream end
      m_Inflate.next_in = m_RawIn.data();
      m_Inflate.avail_in = static_cast<uInt>(nRaw);
    }
    int r = inflate(&m_Inflate, Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      m_bInflateEnd = true;
      break;
    }
    if (r != Z_OK) return -1;
  }
  return static_cast<int>(n - m_Inflate.avail_out);
}

DWORD CUnzip::UnzipToFile(LPCWSTR pszName) {
  CString strTarget(m_szBaseDir);
  strTarget += pszName;
  if (strTarget.GetLength() >= MAX_PATH) return UNZIP_NOFILE;
  CString strName(pszName);
  int nLast = -1;
  for (int i = 0; i < strName.GetLength(); i++)
    if (IsSeparator(strName[i])) nLast = i;
  CString strFolderName = nLast > 0 ? strName.Left(nLast) : CString();
  // A folder made for an earlier file is taken to be there still; a create that finds it gone
  // makes it again.
  bool bFolderKnown =
      !strFolderName.IsEmpty() &&
      m_MadeFolders.count(FolderKey(strFolderName.GetString(), static_cast<size_t>(strFolderName.GetLength())));
  if (!strFolderName.IsEmpty() && !bFolderKnown) EnsureDirectory(strFolderName);
  const CUnzipItem& item = m_CachedItem;
  DWORD dwCreate = item.attr & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (!dwCreate) dwCreate = FILE_ATTRIBUTE_NORMAL;
  // A small entry is inflated whole before its file is made: a damaged one then touches no file,
  // and what is left to do can be handed over.
  CUnzipFinisher::Job* pJob = NULL;
  if (m_qwCachedSize <= WHOLE_LIMIT) {
    pJob = m_pFinisher ? m_pFinisher->Acquire() : &m_Job;
    DWORD dwCode = ReadIntoJob(pJob);
    if (dwCode != UNZIP_OK) return dwCode;
    pJob->ctime = item.ctime;
    pJob->atime = item.atime;
    pJob->mtime = item.mtime;
    pJob->dwAttr = item.attr;
  } else if (m_pFinisher) {
    // Written here: the files handed over go first, so that files take the disk in their order.
    m_pFinisher->Wait();
  }
  // A new name is written in place (a failed entry is removed again); an existing file is
  // replaced only once its successor is whole, from a temporary file made new beside it under a
  // name no one can know beforehand, so whatever lies in the folder is never written through.
  HANDLE hFile = CreateFileW(strTarget, GENERIC_WRITE, 0, NULL, CREATE_NEW, dwCreate, NULL);
  if (hFile == INVALID_HANDLE_VALUE && bFolderKnown && GetLastError() == ERROR_PATH_NOT_FOUND) {
    m_MadeFolders.clear();
    EnsureDirectory(strFolderName);
    hFile = CreateFileW(strTarget, GENERIC_WRITE, 0, NULL, CREATE_NEW, dwCreate, NULL);
  }
  if (hFile != INVALID_HANDLE_VALUE && pJob) {
    pJob->hFile = hFile;
    pJob->strTarget = strTarget;
    pJob->strName = pszName;
    if (!m_pFinisher) return CUnzipFinisher::Finish(*pJob);
    m_pFinisher->Submit();
    return UNZIP_OK;
  }
  if (hFile != INVALID_HANDLE_VALUE) {
    DWORD dwCode = ReadCurrent(hFile, 0, UNZIP_HANDLE);
    if (dwCode == UNZIP_OK) SetFileTime(hFile, &item.ctime, &item.atime, &item.mtime);
    CloseHandle(hFile);
    if (dwCode != UNZIP_OK)
      DeleteFileW(strTarget);
    else if (item.attr & FILE_ATTRIBUTE_READONLY)
      SetFileAttributesW(strTarget, item.attr & ~FILE_ATTRIBUTE_DIRECTORY);
    return dwCode;
  }
  if (GetLastError() != ERROR_FILE_EXISTS) return UNZIP_NOFILE;
  // The file there may be one handed over and not finished yet (a name twice in the archive):
  // it is whole or removed before it is replaced.
  if (m_pFinisher) m_pFinisher->Wait();
  CString strFolder = strTarget.Left(strTarget.GetLength() - (strName.GetLength() - nLast - 1));
  CString strTemp;
  for (int nTry = 0; nTry < 4 && hFile == INVALID_HANDLE_VALUE; nTry++) {
    strTemp.Format(u"%s~unz%08x%08x", strFolder.GetString(), m_Random(), m_Random());
    hFile = CreateFileW(strTemp, GENERIC_WRITE, 0, NULL, CREATE_NEW, dwCreate, NULL);
    if (hFile == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (hFile == INVALID_HANDLE_VALUE) return UNZIP_NOFILE;
  DWORD dwCode;
  if (pJob) {
    pJob->hFile = hFile;
    dwCode = CUnzipFinisher::WriteAndClose(*pJob);
  } else {
    dwCode = ReadCurrent(hFile, 0, UNZIP_HANDLE);
    if (dwCode == UNZIP_OK) SetFileTime(hFile, &item.ctime, &item.atime, &item.mtime);
    CloseHandle(hFile);
  }
  if (dwCode == UNZIP_OK) {
    BOOL bMoved = MoveFileW(strTemp, strTarget);
    if (!bMoved && GetLastError() == ERROR_ALREADY_EXISTS) {
      // An older file of that name goes only now that the new one is whole.
      if (!DeleteFileW(strTarget))
        dwCode = UNZIP_NOFILE;
      else
        bMoved = MoveFileW(strTemp, strTarget);
    }
    if (dwCode == UNZIP_OK && !bMoved) {
      dwCode = UNZIP_WRITE;
    } else if (dwCode == UNZIP_OK && (item.attr & FILE_ATTRIBUTE_READONLY)) {
      SetFileAttributesW(strTarget, item.attr & ~FILE_ATTRIBUTE_DIRECTORY);
    }
  }
  if (dwCode != UNZIP_OK) DeleteFileW(strTemp);
  return dwCode;
}

DWORD CUnzip::ReadIntoJob(CUnzipFinisher::Job* pJob) {
  size_t n = static_cast<size_t>(m_qwCachedSize);
  if (pJob->data.size() < n) pJob->data.resize(n);
  pJob->nData = n;
  DWORD dwCode = ReadCurrent(pJob->data.data(), static_cast<DWORD>(n), UNZIP_MEMORY);
  // More bytes than its directory entry says.
  return dwCode == UNZIP_MORE ? UNZIP_FLATE : dwCode;
}

void CUnzip::DeferFinishing(bool bDefer) {
  if (bDefer && !m_pFinisher)
    m_pFinisher.reset(new CUnzipFinisher());
  else if (!bDefer)
    m_pFinisher.reset();
}

void CUnzip::TakeFailures(std::vector<CUnzipFailure>* pFailed, bool bWait) {
  if (m_pFinisher) m_pFinisher->TakeFailures(pFailed, bWait);
}

void CUnzip::EnsureDirectory(LPCWSTR pszRelativeFolder) {
  if (!pszRelativeFolder) return;
  CString strRelative(pszRelativeFolder);
  int n = strRelative.GetLength();
  if (n == 0 || m_MadeFolders.count(FolderKey(strRelative.GetString(), static_cast<size_t>(n)))) return;
  CString strBase(m_szBaseDir);
  for (int i = 1; i <= n; i++) {
    if (i < n && !IsSeparator(strRelative[i])) continue;
    if (IsSeparator(strRelative[i - 1])) continue;
    std::u16string key = FolderKey(strRelative.GetString(), static_cast<size_t>(i));
    if (m_MadeFolders.count(key)) continue;
    if (CreateDirectoryW(strBase + strRelative.Left(i), NULL) || GetLastError() == ERROR_ALREADY_EXISTS)
      m_MadeFolders.insert(std::move(key));
  }
}

DWORD CUnzip::Close() {
  if (m_pFinisher) m_pFinisher->Wait();
  CloseCurrent();
  if (m_uf) {
    unzClose(Zip(m_uf));
    m_uf = NULL;
  }
  if (m_pSource) {
    UnzipSourceClose(m_pSource);
    m_pSource = NULL;
  }
  m_nCount = 0;
  m_nCursor = -1;
  m_nCachedIndex = -1;
  return UNZIP_OK;
}

int CUnzip::IsSafeName(LPCWSTR pszName) {
  if (!pszName || !pszName[0]) return 0;
  if (IsSeparator(pszName[0])) return 0;
  if (pszName[1] == u':') return 0;
  const WCHAR* pStart = pszName;
  for (const WCHAR* p = pszName;; p++) {
    if (*p == 0 || IsSeparator(*p)) {
      if (p - pStart == 2 && pStart[0] == u'.' && pStart[1] == u'.') return 0;
      if (*p == 0) break;
      pStart = p + 1;
    }
  }
  return 1;
}

FILETIME CUnzip::DosDateTimeToFileTime(WORD wDate, WORD wTime) {
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(1980 + ((wDate >> 9) & 0x7f));
  st.wMonth = static_cast<WORD>((wDate >> 5) & 0x0f);
  st.wDayOfWeek = 0;
  st.wDay = static_cast<WORD>(wDate & 0x1f);
  st.wHour = static_cast<WORD>((wTime >> 11) & 0x1f);
  st.wMinute = static_cast<WORD>((wTime >> 5) & 0x3f);
  st.wSecond = static_cast<WORD>(2 * (wTime & 0x1f));
  st.wMilliseconds = 0;
  FILETIME ft = {0, 0};
  if (!SystemTimeToFileTime(&st, &ft)) ft = FILETIME{0, 0};
  return ft;
}

HUNZIP OpenUnzip(void* pSource, DWORD dwLength, DWORD dwKind, const char* pszPassword) {
  CUnzip* pUnzip = new (std::nothrow) CUnzip();
  if (!pUnzip) return NULL;
  if (pszPassword) {
    size_t n = strlen(pszPassword);
    pUnzip->m_pszPassword = new char[n + 1];
    memcpy(pUnzip->m_pszPassword, pszPassword, n + 1);
  }
  if (pUnzip->Open(pSource, dwLength, dwKind) != UNZIP_OK) {
    delete pUnzip;
    return NULL;
  }
  HUNZIP hUnzip = new (std::nothrow) UNZIPHANDLE{1, pUnzip};
  if (!hUnzip) delete pUnzip;
  return hUnzip;
}

CUnzip* UnzipFromHandle(HUNZIP hUnzip, DWORD* pCode) {
  if (!hUnzip || hUnzip->dwFlag != 1 || !hUnzip->pUnzip) {
    if (pCode) *pCode = UNZIP_BADHANDLE;
    return NULL;
  }
  if (pCode) *pCode = UNZIP_OK;
  return hUnzip->pUnzip;
}

DWORD CloseUnzip(HUNZIP hUnzip) {
  DWORD dwCode;
  CUnzip* pUnzip = UnzipFromHandle(hUnzip, &dwCode);
  if (!pUnzip) return dwCode;
  pUnzip->Close();
  delete pUnzip;
  delete hUnzip;
  return UNZIP_OK;
}
