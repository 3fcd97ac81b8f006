#include "CPatchList.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CLogWriter.h"
#include "TimeStamp.h"
#include "platform/platform.h"

namespace {

const int kTries = 3;
const DWORD kRetryPauseMs = 1000;

std::u16string Wide(const char* psz) { return platform::Cp949ToUtf16(psz); }

std::string Join(const char* pszFolder, const std::string& strName) {
  return std::string(pszFolder ? pszFolder : "") + "\\" + strName;
}

// The plain files of folder\pattern, as CP949 names. Collected first, so that deleting or moving
// them cannot disturb the listing.
std::vector<std::string> ListFiles(const char* pszFolder, const char* pszPattern) {
  std::vector<std::string> names;
  std::u16string strSearch = Wide(Join(pszFolder, pszPattern ? pszPattern : "*.*").c_str());
  WIN32_FIND_DATAW fd;
  HANDLE hFind = FindFirstFileW(strSearch.c_str(), &fd);
  if (hFind == INVALID_HANDLE_VALUE) return names;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    names.push_back(platform::Utf16ToCp949(fd.cFileName));
  } while (FindNextFileW(hFind, &fd));
  FindClose(hFind);
  return names;
}

template <class F>
BOOL Retry(F fTry) {
  BOOL bResult = FALSE;
  for (int i = 0; i < kTries; i++) {
    bResult = fTry();
    if (bResult) break;
    Sleep(kRetryPauseMs);
  }
  return bResult;
}

// Where the YYYYMMDDhh of a dated name starts: its first run of at least 10 digits.
const char* FindDateHour(const char* pszName) {
  int nRun = 0;
  for (const char* p = pszName; *p; p++) {
    if (*p >= '0' && *p <= '9') {
      if (++nRun == 10) return p - 9;
    } else {
      nRun = 0;
    }
  }
  return NULL;
}

}  // namespace

int CPatchList::GetFolderSize(const char* pszFolder) {
  DWORD dwSum = 0;
  std::u16string strSearch = Wide(Join(pszFolder, "*.*").c_str());
  WIN32_FIND_DATAW fd;
  HANDLE hFind = FindFirstFileW(strSearch.c_str(), &fd);
  if (hFind != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) dwSum += fd.nFileSizeLow;
    } while (FindNextFileW(hFind, &fd));
    FindClose(hFind);
  }
  int nSum = static_cast<int>(dwSum);
  WriteLog("%s %s[%d] %s[%d]\r\n", "<I>", "CPatchList::GetFolderSize", __LINE__, pszFolder, nSum);
  return nSum;
}

int CPatchList::IsFolderFiles(const char* pszFolder, int nLogAlways) {
  std::u16string strSearch = Wide(Join(pszFolder, "*.*").c_str());
  int nFound = 0;
  WIN32_FIND_DATAW fd;
  HANDLE hFind = FindFirstFileW(strSearch.c_str(), &fd);
  if (hFind != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) nFound = 1;
    } while (!nFound && FindNextFileW(hFind, &fd));
    FindClose(hFind);
  }
  if (nFound || nLogAlways == 1)
    WriteLog("%s %s[%d] 경로[%s] 결과[%s]\r\n", "<I>", "CPatchList::IsFolderFiles", __LINE__, pszFolder,
             nFound ? "File" : "No File");
  return nFound;
}

int CPatchList::RM(const char* pszPath) {
  std::u16string strPath = Wide(pszPath);
  DWORD dwAttr = GetFileAttributesW(strPath.c_str());
  if (dwAttr == INVALID_FILE_ATTRIBUTES) {
    WriteLog("%s %s[%d] %s 지울 대상 파일이 없습니다.\r\n", "<I>", "CPatchList::RM", __LINE__, pszPath);
    return 1;
  }
  if (dwAttr & FILE_ATTRIBUTE_DIRECTORY) {
    WriteLog("%s %s[%d] %s 지울 대상이 디렉토리입니다.\r\n", "<I>", "CPatchList::RM", __LINE__, pszPath);
    return 1;
  }
  BOOL bResult = Retry([&] { return DeleteFileW(strPath.c_str()); });
  WriteLog("%s %s[%d] 결과[%d] DELETE 파일이름[%s]\r\n", "<I>", "CPatchList::RM", __LINE__, bResult, pszPath);
  return bResult;
}

int CPatchList::MKDIR(const char* pszPath) {
  RM(pszPath);
  std::u16string strPath = Wide(pszPath);
  DWORD dwAttr = GetFileAttributesW(strPath.c_str());
  if (dwAttr == INVALID_FILE_ATTRIBUTES) {
    BOOL bResult = Retry([&] { return CreateDirectoryW(strPath.c_str(), NULL); });
    WriteLog("%s %s[%d] 결과[%d] 생성폴더이름[%s]\r\n", "<I>", "CPatchList::MKDIR", __LINE__, bResult, pszPath);
    return bResult;
  }
  if (dwAttr & FILE_ATTRIBUTE_DIRECTORY) {
    WriteLog("%s %s[%d] %s 생성할 폴더가 이미 있습니다.\r\n", "<I>", "CPatchList::MKDIR", __LINE__, pszPath);
    return 1;
  }
  // A plain file that could not be deleted holds the name.
  WriteLog("%s %s[%d] %s 같은 이름의 파일을 지우지 못했습니다.\r\n", "<E>", "CPatchList::MKDIR", __LINE__, pszPath);
  return 0;
}

int CPatchList::CP(const char* pszSrc, const char* pszDst, int nDeleteSource) {
  std::u16string strSrc = Wide(pszSrc);
  std::u16string strDst = Wide(pszDst);
  if (GetFileAttributesW(strSrc.c_str()) == INVALID_FILE_ATTRIBUTES) {
    WriteLog("%s %s[%d] %s 카피할 대상 파일이 없습니다.\r\n", "<I>", "CPatchList::CP", __LINE__, pszSrc);
    return 1;
  }
  if (strSrc == strDst) {
    WriteLog("%s %s[%d] %s 원본과 대상 경로가 같습니다.\r\n", "<I>", "CPatchList::CP", __LINE__, pszSrc);
    return 1;
  }
  BOOL bResult = Retry([&] { return CopyFileW(strSrc.c_str(), strDst.c_str(), FALSE); });
  WriteLog("%s %s[%d] 결과[%d] Src파일[%s] Dst파일[%s] DELETE 실행여부[%d]\r\n", "<I>", "CPatchList::CP", __LINE__,
           bResult, pszSrc, pszDst, nDeleteSource);
  if (bResult && nDeleteSource) RM(pszSrc);
  return bResult;
}

void CPatchList::DeleteFiles(const char* pszFolder, const char* pszPattern) {
  for (const std::string& strName : ListFiles(pszFolder, pszPattern)) {
    std::string strPath = Join(pszFolder, strName);
    SetFileAttributesW(Wide(strPath.c_str()).c_str(), FILE_ATTRIBUTE_NORMAL);
    RM(strPath.c_str());
  }
}

int CPatchList::DeleteFolder(const char* pszFolder) {
  int nCount = 0;
  for (const std::string& strName : ListFiles(pszFolder, "*.*")) {
    std::string strPath = Join(pszFolder, strName);
    SetFileAttributesW(Wide(strPath.c_str()).c_str(), FILE_ATTRIBUTE_NORMAL);
    RM(strPath.c_str());
    nCount++;
  }
  std::u16string strFolder = Wide(pszFolder);
  BOOL bResult = FALSE;
  for (int i = 0; i < kTries && !bResult; i++) bResult = RemoveDirectoryW(strFolder.c_str());
  WriteLog("%s %s[%d] 경로[%s] 경로의 파일수[%d] RemoveDirectory 결과[%d]\r\n", "<I>", "CPatchList::DeleteFolder",
           __LINE__, pszFolder, nCount, bResult);
  return nCount;
}

void CPatchList::RMDIR(const char* pszFolder) {
  DeleteFolder(pszFolder);
  RM(pszFolder);
  WriteLog("%s[%d] Folder[%s]\r\n", "CPatchList::RMDIR", __LINE__, pszFolder);
}

int CPatchList::CopyFilesFolder2Folder(const char* pszSrc, const char* pszDst, int nDeleteSource,
                                       const char* pszPattern) {
  int nCount = 0;
  std::u16string strDst = Wide(pszDst);
  for (const std::string& strName : ListFiles(pszSrc, pszPattern)) {
    std::string strFrom = Join(pszSrc, strName);
    std::string strTo = Join(pszDst, strName);
    SetFileAttributesW(Wide(strFrom.c_str()).c_str(), FILE_ATTRIBUTE_NORMAL);
    CreateDirectoryW(strDst.c_str(), NULL);
    CP(strFrom.c_str(), strTo.c_str(), nDeleteSource);
    nCount++;
  }
  WriteLog("%s %s[%d] Src경로[%s] Dst경로[%s] Src경로의 파일수[%d]\r\n", "<I>", "CPatchList::CopyFilesFolder2Folder",
           __LINE__, pszSrc, pszDst, nCount);
  return nCount;
}

void CPatchList::DeleteFileTime(int nOffsetSeconds, const char* pszFolder, const char* pszPattern) {
  char szCutoff[15];
  if (!GetKstTimeStamp(szCutoff, nOffsetSeconds)) return;
  WriteLog("%s %s[%d] LastFileTime[%s]\r\n", "<I>", "CPatchList::DeleteFileTime", __LINE__, szCutoff);

  SYSTEMTIME st;
  GetLocalTime(&st);
  char szNow[32];
  snprintf(szNow, sizeof(szNow), "%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
           st.wSecond);

  for (const std::string& strName : ListFiles(pszFolder, pszPattern)) {
    std::string strPath = Join(pszFolder, strName);
    SetFileAttributesW(Wide(strPath.c_str()).c_str(), FILE_ATTRIBUTE_NORMAL);
    // The date is looked for in the name by its shape, not by the cutoff's decade, so a file of a
    // new decade is not mistaken for an undated one in the decade's first days.
    const char* pDate = FindDateHour(strName.c_str());
    if (pDate == NULL || memcmp(pDate, szCutoff, 10) < 0 || memcmp(pDate, szNow, 10) > 0) RM(strPath.c_str());
  }
}

void CPatchList::KILL(const char* pszWindowTitle) {
  CString strTitle(pszWindowTitle);
  for (int nTry = 0; nTry < 3; nTry++) {
    HWND hWnd = FindWindowW(NULL, strTitle);
    if (hWnd == NULL) break;
    SendNotifyMessageW(hWnd, WM_DESTROY, 0, 0);
    Sleep(1000);
  }
  WriteLog("%s %s[%d] 종료 윈도우이름[%s]\r\n", "<I>", "CPatchList::KILL", __LINE__, pszWindowTitle);
}
