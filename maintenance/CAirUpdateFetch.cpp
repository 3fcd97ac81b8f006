// CAirUpdate: the resumable download and the steps of a program or map-data update.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CAirUpdate.h"
#include "CLogWriter.h"
#include "CMD5.h"
#include "CPatchList.h"
#include "ExtractZip.h"

namespace {

const DWORD READ_PIECE = 4097;
const int DOWNLOAD_TRIES = 2;

const char kProgramFolder[] = "velkup/mirat_grp/company/RZ4/cardunit";
const char kSdiFolder[] = "velkup/torvik/sdi_patch";
const char kSdiVersionFile[] = "tpeg-sdi.ver";
const char kProgramTarget[] = "\\ResidentFlash\\Update";
const char kSdiTarget[] = "\\ResidentFlash\\SDIUpdate";
const char* const kVolumes[] = {"", "\\ResidentFlash", "\\SDMMC"};

const int OWN_VERSION_NUMBER = 20256;  // 2.2.56 as "%02d%02d%02d"

// Logs a failed WinINet or file call and gives the download's result: the call's error, or 1.
int CallFailed(const char* pszCall, int nLine) {
  DWORD dwError = GetLastError();
  WriteLog("%s %s[%d] %s Error[%d]\r\n", "<E>", "CAirUpdate::DownLoadWebFile", nLine, pszCall,
           static_cast<int>(dwError));
  return dwError != 0 ? static_cast<int>(dwError) : 1;
}

// A header's value as text ("" with FALSE when the reply has none).
BOOL QueryText(HINTERNET hRequest, DWORD dwInfo, char* pszOut, int nSize) {
  char16_t szValue[64] = {};
  DWORD dwLength = sizeof szValue;
  pszOut[0] = '\0';
  if (!HttpQueryInfoW(hRequest, dwInfo, szValue, &dwLength, NULL)) return FALSE;
  std::string strValue = platform::Utf16ToCp949(szValue);
  snprintf(pszOut, static_cast<size_t>(nSize), "%s", strValue.c_str());
  return TRUE;
}

// The first byte of a "bytes FIRST-LAST/TOTAL" Content-Range, or -1 when the text is not one.
long long RangeStart(const char* pszRange) {
  if (strncmp(pszRange, "bytes ", 6) != 0) return -1;
  const char* p = pszRange + 6;
  if (*p < '0' || *p > '9') return -1;
  long long nStart = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    nStart = nStart * 10 + (*p - '0');
    if (nStart > 0xFFFFFFFFll) return -1;
  }
  return *p == '-' ? nStart : -1;
}

// A name the version file gives is a plain file name: it must not lead anywhere else on the device.
int IsPlainName(const char* pszName) {
  return pszName[0] != '\0' && strpbrk(pszName, "\\/:") == NULL && strstr(pszName, "..") == NULL;
}

long long FileSize(HANDLE hFile) {
  DWORD dwHigh = 0;
  DWORD dwLow = GetFileSize(hFile, &dwHigh);
  return static_cast<long long>(dwHigh) << 32 | dwLow;
}

}  // namespace

int CAirUpdate::DownLoadWebFile(const char* pszHost, int nPort, const char* pszTarget, const char* pszSavePath,
                                int* pnResumed) {
  int nResumedLocal = 0;
  if (pnResumed == NULL) pnResumed = &nResumedLocal;
  WriteLog("%s Start IP[%s] Port[%d] Target[%s] Save[%s]\r\n", "CAirUpdate::DownLoadWebFile",
           pszHost ? pszHost : "", nPort, pszTarget ? pszTarget : "", pszSavePath ? pszSavePath : "");
  if (pszHost == NULL || pszHost[0] == '\0' || pszTarget == NULL || pszTarget[0] == '\0' || pszSavePath == NULL ||
      pszSavePath[0] == '\0' || nPort == 0)
    return 1;

  CString strSave(pszSavePath);
  DWORD dwOffset = 0;
  // The size probe's handle is closed again before the body's own open.
  HANDLE hProbe = CreateFileW(strSave, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
  if (hProbe != INVALID_HANDLE_VALUE) {
    dwOffset = GetFileSize(hProbe, NULL);
    CloseHandle(hProbe);
    *pnResumed = 1;
  } else {
    *pnResumed = 0;
  }
  if (!GetConnectState()) return 1;

  int nResult = 1;
  HANDLE hFile = INVALID_HANDLE_VALUE;
  HINTERNET hConnect = NULL, hRequest = NULL;
  HINTERNET hInternet = InternetOpenW(u"", INTERNET_OPEN_TYPE_PRECONFIG, NULL, NULL, 0);
  do {
    if (hInternet == NULL) {
      nResult = CallFailed("InternetOpen", __LINE__);
      break;
    }
    CString strHost(pszHost);
    hConnect = InternetConnectW(hInternet, strHost, static_cast<INTERNET_PORT>(nPort), u"", u"",
                                INTERNET_SERVICE_HTTP, 0, 0);
    if (hConnect == NULL) {
      nResult = CallFailed("InternetConnect", __LINE__);
      break;
    }
    CString strTarget(pszTarget);
    LPCWSTR aAccept[] = {u"*/*", NULL};
    hRequest = HttpOpenRequestW(hConnect, u"GET", strTarget, NULL, NULL, aAccept,
                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (hRequest == NULL) {
      nResult = CallFailed("HttpOpenRequest", __LINE__);
      break;
    }
    CString strRange;
    strRange.Format(_T("Range: bytes=%d-\r\n"), static_cast<int>(dwOffset));
    if (!HttpAddRequestHeadersW(hRequest, strRange, static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD)) {
      nResult = CallFailed("HttpAddRequestHeaders", __LINE__);
      break;
    }
    if (!HttpSendRequestW(hRequest, NULL, 0, NULL, 0)) {
      nResult = CallFailed("HttpSendRequest", __LINE__);
      break;
    }
    char szStatus[32], szLength[32];
    if (!QueryText(hRequest, HTTP_QUERY_STATUS_CODE, szStatus, sizeof szStatus)) {
      nResult = CallFailed("HttpQueryInfo[HTTP_QUERY_STATUS_CODE]", __LINE__);
      break;
    }
    const int nStatus = atoi(szStatus);
    if (nStatus == 416) {
      const char* pszWasResumed = *pnResumed ? "TRUE" : "FALSE";
      *pnResumed = 0;
      WriteLog("Already completed download Status[416] FilePointer[%d], ContinuouslyDownload[%s]\r\n",
               static_cast<int>(dwOffset), pszWasResumed);
      nResult = 0;
      break;
    }
    if (!QueryText(hRequest, HTTP_QUERY_CONTENT_LENGTH, szLength, sizeof szLength)) {
      nResult = CallFailed("HttpQueryInfo[HTTP_QUERY_CONTENT_LENGTH]", __LINE__);
      break;
    }
    const long long nContentLength = atoll(szLength);
    if ((nStatus != 200 && nStatus != 206) || nContentLength <= 0) {
      WriteLog("%s dwStatusCode[%d] dwContentLength[%d] \r\n", "CAirUpdate::DownLoadWebFile", nStatus,
               static_cast<int>(nContentLength));
      break;
    }
    // A whole body replaces what is there; a part joins only where it belongs.
    hFile = CreateFileW(strSave, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL,
                        nStatus == 200 ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE) {
      nResult = CallFailed("CreateFile", __LINE__);
      break;
    }
    const long long nPointer = FileSize(hFile);
    SetFilePointer(hFile, 0, NULL, FILE_END);
    if (nStatus == 206) {
      char szRange[64];
      QueryText(hRequest, HTTP_QUERY_CONTENT_RANGE, szRange, sizeof szRange);
      if (RangeStart(szRange) != nPointer) {
        WriteLog("%s %s[%d] Content-Range[%s] FilePointer[%d] 이어받기 위치가 다릅니다.\r\n", "<E>",
                 "CAirUpdate::DownLoadWebFile", __LINE__, szRange, static_cast<int>(nPointer));
        break;
      }
    }
    BYTE abPiece[READ_PIECE];
    for (;;) {
      DWORD dwRead = 0;
      if (!InternetReadFile(hRequest, abPiece, READ_PIECE, &dwRead)) {
        WriteLog("%s %s[%d] InternetReadFile Error[%d]\r\n", "<E>", "CAirUpdate::DownLoadWebFile", __LINE__,
                 static_cast<int>(GetLastError()));
        break;
      }
      if (dwRead == 0) break;
      DWORD dwWritten = 0;
      if (!WriteFile(hFile, abPiece, dwRead, &dwWritten, NULL) || dwWritten != dwRead) {
        WriteLog("WriteFile Error : [%d]\r\n", static_cast<int>(GetLastError()));
        break;
      }
    }
    const long long nFileSize = FileSize(hFile);
    const char* pszResumed = *pnResumed ? "TRUE" : "FALSE";
    if (nPointer + nContentLength == nFileSize) {
      WriteLog("Download completed successfully FilePointer[%d], ContentLength[%d], FileSize[%d], "
               "ContinuouslyDownload[%s]\r\n",
               static_cast<int>(nPointer), static_cast<int>(nContentLength), static_cast<int>(nFileSize), pszResumed);
      nResult = 0;
    } else {
      WriteLog("Download completed but, size is different FilePointer[%d], ContentLength[%d], FileSize[%d], "
               "ContinuouslyDownload[%s]\r\n",
               static_cast<int>(nPointer), static_cast<int>(nContentLength), static_cast<int>(nFileSize), pszResumed);
    }
  } while (0);

  if (hFile != INVALID_HANDLE_VALUE) CloseHandle(hFile);
  if (hRequest != NULL) InternetCloseHandle(hRequest);
  if (hConnect != NULL) InternetCloseHandle(hConnect);
  if (hInternet != NULL) InternetCloseHandle(hInternet);
  return nResult;
}

// ---- the update steps ----

struct CAirUpdate::SPackage {
  const char* pszFunction;       // for the log lines
  const char* pszHost;
  const char* pszFolder;         // on the server
  const char* pszVersionName;    // the version file's name, there and in "\ResidentFlash"
  const char* pszTarget;         // where the package is unpacked
  const char* pszLocalSdi;       // map data: the local date the offer must pass; NULL for the program
};

int CAirUpdate::DownloadTwice(const char* pszHost, const char* pszTarget, const char* pszSavePath) {
  int nResult = 1;
  for (int nTry = 0; nTry < DOWNLOAD_TRIES && nResult != 0; ++nTry)
    nResult = DownLoadWebFile(pszHost, HTTP_PORT, pszTarget, pszSavePath, NULL);
  return nResult;
}

int CAirUpdate::FetchPackage(const SPackage& pkg) {
  const char* const F = pkg.pszFunction;
  std::string strServer = std::string(pkg.pszFolder) + "/" + pkg.pszVersionName;
  std::string strVersionFile = std::string("\\ResidentFlash\\") + pkg.pszVersionName;
  if (DownloadTwice(pkg.pszHost, strServer.c_str(), strVersionFile.c_str()) != 0) {
    CPatchList::RM(strVersionFile.c_str());
    WriteLog("%s %s[%d] %s 파일 다운로드가 실패하였습니다.\r\n", "<E>", F, __LINE__, strServer.c_str());
    return UPDATE_NO_VERSION_FILE;
  }

  char szVersion[FIELD_SIZE], szBin[FIELD_SIZE], szMd5[FIELD_SIZE];
  int nKB = 0;
  int bValid = CheckVersionFile(strVersionFile.c_str(), szVersion, szBin, szMd5, &nKB);
  CPatchList::RM(strVersionFile.c_str());
  if (bValid && (!IsPlainName(szBin) || !IsPlainName(szMd5))) {
    WriteLog("%s %s[%d] 파일 이름이 이상합니다[%s][%s]\r\n", "<E>", F, __LINE__, szBin, szMd5);
    bValid = 0;
  }
  if (!bValid) {
    WriteLog("%s %s[%d] 다운로드 된 버전파일이 이상합니다.\r\n", "<E>", F, __LINE__);
    return UPDATE_BAD_VERSION_FILE;
  }
  if (pkg.pszLocalSdi != NULL && !(atoi(pkg.pszLocalSdi) < atoi(szVersion))) {
    WriteLog("%s 로컬SDI[%s]가 더 최신입니다.\r\n", "<I>", pkg.pszLocalSdi);
    return UPDATE_BAD_VERSION_FILE;
  }

  int nVolume = GetDiskInfo(static_cast<unsigned int>(nKB));
  if (nVolume == 0) {
    WriteLog("%s %s[%d] 다운로드 할 공간이 없습니다.\r\n", "<E>", F, __LINE__);
    return UPDATE_NO_ROOM;
  }

  strServer = std::string(pkg.pszFolder) + "/" + szMd5;
  std::string strMd5File = std::string(kVolumes[nVolume]) + "\\" + szMd5;
  if (DownloadTwice(pkg.pszHost, strServer.c_str(), strMd5File.c_str()) != 0) {
    CPatchList::RM(strMd5File.c_str());
    WriteLog("%s %s[%d] %s 파일 다운로드가 실패하였습니다.\r\n", "<E>", F, __LINE__, strServer.c_str());
    return UPDATE_NO_DOWNLOAD;
  }
  char szExpected[MD5_TEXT_SIZE];
  bValid = CheckMD5File(strMd5File.c_str(), szExpected);
  CPatchList::RM(strMd5File.c_str());
  if (!bValid) {
    WriteLog("%s %s[%d] 다운로드 된 MD5파일이 이상합니다.\r\n", "<E>", F, __LINE__);
    return UPDATE_BAD_MD5;
  }

  strServer = std::string(pkg.pszFolder) + "/" + szBin;
  std::string strPackage = std::string(kVolumes[nVolume]) + "\\" + szBin;
  if (DownloadTwice(pkg.pszHost, strServer.c_str(), strPackage.c_str()) != 0) {
    CPatchList::RM(strPackage.c_str());
    WriteLog("%s %s[%d] %s 파일 다운로드가 실패하였습니다.\r\n", "<E>", F, __LINE__, strServer.c_str());
    return UPDATE_NO_DOWNLOAD;
  }

  CString strDigest;
  try {
    CMD5 md5;
    strDigest = md5.DigestFile(CString(strPackage.c_str()));
  } catch (CFileException* e) {
    e->Delete();
    strDigest.Empty();
  }
  if (platform::Utf16ToCp949(strDigest) != szExpected) {
    CPatchList::RM(strPackage.c_str());
    WriteLog("%s %s[%d] MD5가 다릅니다.\r\n", "<E>", F, __LINE__);
    return UPDATE_BAD_MD5;
  }

  CreateDirectoryW(CString(pkg.pszTarget), NULL);
  int bUnpacked = ExtractZip(strPackage.c_str(), pkg.pszTarget);
  CPatchList::RM(strPackage.c_str());
  if (!bUnpacked) {
    WriteLog("%s %s[%d] 압축해제에 실패하였습니다.\r\n", "<E>", F, __LINE__);
    return UPDATE_UNZIP_FAILED;
  }
  if (pkg.pszLocalSdi != NULL)
    WriteLog("%s SDI 업데이트를 성공하였습니다.\r\n", "<I>");
  else
    WriteLog("%s 에어 업데이트를 성공하였습니다.\r\n", "<I>");
  return UPDATE_OK;
}

int CAirUpdate::CheckUpdate(const char* pszHost) {
  SaveUpdatePeriod();
  const int nNext = OWN_VERSION_NUMBER + 1;
  char szName[64];
  snprintf(szName, sizeof szName, "velkaris_v%d.%d.%d.ver", nNext / 10000, nNext / 100 % 100, nNext % 100);
  SPackage pkg = {"CAirUpdate::CheckUpdate", pszHost, kProgramFolder, szName, kProgramTarget, NULL};
  return FetchPackage(pkg);
}

int CAirUpdate::CheckSDIUpdate(const char* pszHost) {
  char szLocal[SDI_VERSION_SIZE];
  if (!GetSDIVersion(szLocal)) {
    WriteLog("%s SDI 버전없음\r\n", "<E>");
    return UPDATE_NO_VERSION_FILE;
  }
  SPackage pkg = {"CAirUpdate::CheckSDIUpdate", pszHost, kSdiFolder, kSdiVersionFile, kSdiTarget, szLocal};
  return FetchPackage(pkg);
}
