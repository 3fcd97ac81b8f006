#include "CCheckCmd.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CLogWriter.h"
#include "OrderMask.h"
#include "CPatchList.h"
#include "CZipper.h"
#include "ILogJobHost.h"
#include "TextParse.h"

namespace {

const char kSendLog[] = "\\ResidentFlash\\SendLog";
const char kSystemLog[] = "\\ResidentFlash\\SendLog\\SystemLog";
const char kErrorLog[] = "\\ResidentFlash\\errorlog";
const int kFirstOffset = -259200;  // three days back
const int kOffsetStep = 3600;
const int kFieldCount = 25;

// The multipart body's boundary: 27 hyphens in the header, 29 (two more) in the body.
const char kHeaders[] =
    "Accept: text/*\r\nContent-Type: multipart/form-data; boundary=---------------------------7d16d3kelpmax\r\n"
    "User-Agent: RJApp\r\n";
const char kPartHead[] =
    "-----------------------------7d16d3kelpmax\r\nContent-Disposition: form-data; name=\"userFile\"; "
    "filename=\"%s\"\r\n\r\n";
const char kPartFoot[] = "\r\n-----------------------------7d16d3kelpmax--\r\n";
const char kSavedMarker[] = "getFilesystemName():";

void CopyText(char* pszOut, int nSize, const char* pszText) {
  snprintf(pszOut, static_cast<size_t>(nSize), "%s", pszText ? pszText : "");
}

int IsEither(const char* pszField, const char* pszUpper, const char* pszLower) {
  return strcmp(pszField, pszUpper) == 0 || strcmp(pszField, pszLower) == 0;
}

int CloseInternet(HINTERNET hHandle, const char* pszWho) {
  if (hHandle == NULL || InternetCloseHandle(hHandle)) return 1;
  WriteLog("%s %s[%d] InternetCloseHandle Error[%d]\r\n", "<E>", pszWho, __LINE__, static_cast<int>(GetLastError()));
  return 0;
}

// A remote folder order may name a folder of the device's volumes, never climb out of one.
int IsOrderFolder(const char* pszPath) {
  if (pszPath == NULL) return 0;
  std::string strPath(pszPath);
  for (char& c : strPath)
    if (c == '/') c = '\\';
  if (strPath.size() < 2 || strPath[0] != '\\') return 0;
  strPath += '\\';
  return strPath.find("\\..\\") == std::string::npos && strPath.find("\\.\\") == std::string::npos;
}

}  // namespace

CCheckCmd::CCheckCmd() : m_bMode(MODE_NONE), m_nPort(0), m_bLogUpload(1) {
  memset(m_szIdGroup1, 0, sizeof(m_szIdGroup1));
  memset(m_szIdGroup2, 0, sizeof(m_szIdGroup2));
  memset(m_szHost, 0, sizeof(m_szHost));
  memset(m_szFtpUser, 0, sizeof(m_szFtpUser));
  memset(m_szFtpPassword, 0, sizeof(m_szFtpPassword));
  memset(m_szFtpFolder, 0, sizeof(m_szFtpFolder));
  memset(m_szHttpPath, 0, sizeof(m_szHttpPath));
  memset(m_szArchiveName, 0, sizeof(m_szArchiveName));
}

void CCheckCmd::SetPhoneNumber(const char* pszPhone) {
  if (pszPhone == NULL || strlen(pszPhone) <= 10) return;
  // The modem reports its number again and again; the first one names the archives.
  if (m_szIdGroup1[0]) return;
  // The groups become part of the archive's path: nothing but letters and digits.
  for (int i = 3; i < 11; i++) {
    if (!isalnum(static_cast<unsigned char>(pszPhone[i]))) {
      WriteLog("%s %s[%d] 전화번호 오류\r\n", "<E>", "CCheckCmd::SetPhoneNumber", __LINE__);
      return;
    }
  }
  memcpy(m_szIdGroup1, pszPhone + 3, 4);
  memcpy(m_szIdGroup2, pszPhone + 7, 4);
  m_szIdGroup1[4] = m_szIdGroup2[4] = 0;
}

void CCheckCmd::MaskCommand(const char* pszText, int nLength, char* pszOut, int nOutSize) {
  MaskOrderText(pszText, nLength, pszOut, nOutSize);
}

int CCheckCmd::ParseCommand(const char* pszText, int nLength, int bLogUpload) {
  m_bLogUpload = bLogUpload;
  if (pszText == NULL || nLength <= 0) return 0;
  char szMasked[1024];
  MaskCommand(pszText, nLength, szMasked, sizeof(szMasked));

  std::vector<char> slots(static_cast<size_t>(kFieldCount) * SPLIT_SLOT_SIZE, 0);
  SplitFields(slots.data(), pszText, nLength, kFieldCount - 1, '$');
  auto Field = [&slots](int i) -> const char* { return slots.data() + i * SPLIT_SLOT_SIZE; };

  if (!IsEither(Field(1), "ULOG", "ulog")) {
    int bMkdir = IsEither(Field(1), "MKDIR", "mkdir"), bRmdir = IsEither(Field(1), "RMDIR", "rmdir");
    if ((bMkdir || bRmdir) && !IsOrderFolder(Field(2)))
      WriteLog("%s %s[%d] 경로 오류[%s]\r\n", "<E>", "CCheckCmd::ParseCommand", __LINE__, Field(2));
    else if (bMkdir)
      CPatchList::MKDIR(Field(2));
    else if (bRmdir)
      CPatchList::RMDIR(Field(2));
    WriteLog("%s %s[%d] Command[%s]\r\n", "<I>", "CCheckCmd::ParseCommand", __LINE__, szMasked);
    return 0;
  }

  const int nBefore = m_bMode.load();
  if (nBefore == MODE_NONE) {
    BYTE bMode = MODE_LINK;
    if (Field(3)[0] && Field(4)[0] && Field(5)[0] && IsEither(Field(2), "HTTP", "http")) {
      CopyText(m_szHost, TEXT_SIZE, Field(3));
      m_nPort = atoi(Field(4));
      CopyText(m_szHttpPath, TEXT_SIZE, Field(5));
      bMode = MODE_HTTP;
    } else if (Field(3)[0] && Field(4)[0] && Field(5)[0] && Field(6)[0] && Field(7)[0] &&
               IsEither(Field(2), "FTP", "ftp")) {
      CopyText(m_szHost, TEXT_SIZE, Field(3));
      m_nPort = atoi(Field(4));
      CopyText(m_szFtpUser, TEXT_SIZE, Field(5));
      CopyText(m_szFtpPassword, TEXT_SIZE, Field(6));
      CopyText(m_szFtpFolder, TEXT_SIZE, Field(7));
      bMode = MODE_FTP;
    }
    m_bMode = bMode;  // last: the device-check thread reads the texts only once this is set
  }
  const int nAfter = m_bMode.load();
  WriteLog("%s %s[%d] Command[%s] Mode[%d->%d] LogUpload[%d]\r\n", "<I>", "CCheckCmd::ParseCommand", __LINE__,
           szMasked, nBefore, nAfter, bLogUpload);
  return nBefore == MODE_NONE && nAfter != MODE_NONE;
}

void CCheckCmd::CollectLog() {
  // The work folder first: the SD card's logs go into a folder below it even when the program's
  // own log folders are empty.
  CPatchList::MKDIR(kSendLog);
  CPatchList::CopyFilesFolder2Folder("\\ResidentFlash\\Log", kSendLog, 0, "*.*");
  CPatchList::CopyFilesFolder2Folder("\\SDMMC\\Card\\Log", kSendLog, 0, "*.*");
  for (int nOffset = kFirstOffset;; nOffset += kOffsetStep) {
    CPatchList::DeleteFileTime(nOffset, kSendLog, "*.*");
    int nKb = CPatchList::GetFolderSize(kSendLog) / 1024;
    if (nKb <= LOG_LIMIT_KB) break;
    // Once the cut-off has passed the present every dated file is gone; what is left cannot be
    // deleted, and going on would never end.
    if (nOffset > 0) {
      WriteLog("%s %s[%d] 로그 크기[%d KB] 정리 불가\r\n", "<E>", "CCheckCmd::CollectLog", __LINE__, nKb);
      break;
    }
  }
}

int CCheckCmd::CompressLog() {
  if (m_bMode.load() == MODE_NONE || !m_szIdGroup1[0] || !m_szIdGroup2[0]) {
    WriteLog("%s %s[%d] 리턴[%d][%s][%s]\r\n", "<E>", "CCheckCmd::CompressLog", __LINE__, m_bMode.load(), m_szIdGroup1,
             m_szIdGroup2);
    return 0;
  }
  CollectLog();
  CPatchList::CopyFilesFolder2Folder("\\SDMMC", kSystemLog, 0, "*.log");

  SYSTEMTIME st;
  GetLocalTime(&st);
  snprintf(m_szArchiveName, sizeof(m_szArchiveName), "%02d%02d%02d%02d%02d%s-%s%02d-%04d.tco", st.wYear % 100,
           st.wMonth, st.wDay, st.wHour, st.wMinute, m_szIdGroup1, m_szIdGroup2, 0, 8271);
  char szPath[TEXT_SIZE + 32];
  snprintf(szPath, sizeof(szPath), "%s\\%s", kSendLog, m_szArchiveName);
  if (CZipper::ZipFolder(CString(kSendLog), CString(szPath), 0)) {
    WriteLog("%s CZipper::ZipFolder 성공[%s]\r\n", "<I>", szPath);
    return 1;
  }
  WriteLog("%s %s[%d] CZipper::ZipFolder 실패[%s]\r\n", "<E>", "CCheckCmd::CompressLog", __LINE__, szPath);
  return 0;
}

const char* CCheckCmd::UploadLog() {
  switch (m_bMode.load()) {
    case MODE_FTP:
      FTPUpload(m_szHost, m_nPort, m_szFtpUser, m_szFtpPassword, kSendLog, m_szArchiveName, m_szFtpFolder);
      return NULL;
    case MODE_HTTP:
      HttpPostUpload(m_szHost, m_nPort, m_szHttpPath, kSendLog, m_szArchiveName);
      return NULL;
    case MODE_LINK:
      return m_szArchiveName[0] ? m_szArchiveName : NULL;
    default:
      return NULL;
  }
}

int CCheckCmd::HttpPostUpload(const char* pszHost, int nPort, const char* pszPath, const char* pszFolder,
                              const char* pszFileName) {
  static const char kWho[] = "CCheckCmd::HttpPostUpload";
  WriteLog("%s %s[%d] Start[%s][%s]\r\n", "<I>", kWho, __LINE__, pszFolder ? pszFolder : "",
           pszFileName ? pszFileName : "");
  if (pszFolder == NULL || !pszFolder[0] || pszFileName == NULL || !pszFileName[0]) return 0;

  HINTERNET hInternet = InternetOpenW(_T("Velkaris"), INTERNET_OPEN_TYPE_PRECONFIG, NULL, NULL, 0);
  if (hInternet == NULL) {
    WriteLog("%s %s[%d] InternetOpen Error[%d]\r\n", "<E>", kWho, __LINE__, static_cast<int>(GetLastError()));
    return 0;
  }
  HINTERNET hConnect = InternetConnectW(hInternet, CString(pszHost), static_cast<INTERNET_PORT>(nPort), NULL, NULL,
                                        INTERNET_SERVICE_HTTP, 0, 0);
  if (hConnect == NULL) {
    WriteLog("%s %s[%d] InternetConnect Error[%d]\r\n", "<E>", kWho, __LINE__, static_cast<int>(GetLastError()));
    CloseInternet(hInternet, kWho);
    return 0;
  }
  LPCWSTR aAccept[] = {_T("*/*"), NULL};
  HINTERNET hRequest = HttpOpenRequestW(hConnect, _T("POST"), CString(pszPath ? pszPath : ""), NULL, NULL, aAccept,
                                        INTERNET_FLAG_KEEP_CONNECTION, 0);
  if (hRequest) HttpAddRequestHeadersW(hRequest, CString(kHeaders), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD);

  int nResult = 0;
  if (hRequest == NULL) {
    WriteLog("%s %s[%d] HttpAddRequestHeaders Error[%d]\r\n", "<E>", kWho, __LINE__, static_cast<int>(GetLastError()));
  } else if (UseHttpSendReqEx(hRequest, pszFolder, pszFileName)) {
    char szReply[REPLY_SIZE] = {};
    DWORD dwTotal = 0;
    while (dwTotal < REPLY_SIZE - 1) {
      DWORD dwRead = 0;
      if (!InternetReadFile(hRequest, szReply + dwTotal, REPLY_SIZE - 1 - dwTotal, &dwRead)) {
        WriteLog("%s %s[%d] InternetReadFile Error[%d]\r\n", "<E>", kWho, __LINE__, static_cast<int>(GetLastError()));
        break;
      }
      if (dwRead == 0) break;
      dwTotal += dwRead;
    }
    szReply[dwTotal] = 0;
    // Success: the form handler names the file it saved, more than 4 characters up to the next '<'.
    const char* pMarker = strstr(szReply, kSavedMarker);
    char szSaved[SAVED_NAME_SIZE] = {};
    if (pMarker) {
      const char* pName = pMarker + strlen(kSavedMarker);
      size_t nName = strcspn(pName, "<");
      if (nName > 4) nResult = 1;
      memcpy(szSaved, pName, nName < sizeof(szSaved) - 1 ? nName : sizeof(szSaved) - 1);
    }
    WriteLog("%s %s[%d] 전송결과[%d] 저장이름[%s]\r\n", nResult ? "<I>" : "<E>", kWho, __LINE__, nResult, szSaved);
  }
  CloseInternet(hRequest, kWho);
  CloseInternet(hConnect, kWho);
  CloseInternet(hInternet, kWho);
  return nResult;
}

int CCheckCmd::UseHttpSendReqEx(HINTERNET hRequest, const char* pszFolder, const char* pszFileName) {
  static const char kWho[] = "CCheckCmd::UseHttpSendReqEx";
  std::string strPath = std::string(pszFolder) + "/" + pszFileName;
  FILE* fp = platform::DeviceFopen(strPath.c_str(), "r+b");
  if (fp == NULL) {
    WriteLog("%s %s[%d] fopen Error[%d][%s]\r\n", "<E>", kWho, __LINE__, static_cast<int>(GetLastError()),
             strPath.c_str());
    return 0;
  }
  fseek(fp, 0, SEEK_END);
  long nFileSize = ftell(fp);
  fseek(fp, 0, SEEK_SET);
  if (nFileSize < 0) nFileSize = 0;

  char szHead[TEXT_SIZE + 160];
  snprintf(szHead, sizeof(szHead), kPartHead, pszFileName);
  const DWORD dwHead = static_cast<DWORD>(strlen(szHead));
  const DWORD dwFoot = static_cast<DWORD>(strlen(kPartFoot));

  INTERNET_BUFFERS buffers;
  memset(&buffers, 0, sizeof(buffers));
  buffers.dwStructSize = sizeof(buffers);
  buffers.dwBufferTotal = dwHead + static_cast<DWORD>(nFileSize) + dwFoot;
  if (!HttpSendRequestExW(hRequest, &buffers, NULL, 0, 0)) {
    WriteLog("%s %s[%d] HttpSendRequestEx Error[%d]\r\n", "<E>", kWho, __LINE__, static_cast<int>(GetLastError()));
    fclose(fp);
    return 0;
  }

  int bAllWritten = 1;
  DWORD dwWritten = 0;
  if (!InternetWriteFile(hRequest, szHead, dwHead, &dwWritten)) {
    WriteLog("%s %s[%d] InternetWriteFile Header Error[%d]\r\n", "<E>", kWho, __LINE__,
             static_cast<int>(GetLastError()));
    bAllWritten = 0;
  }
  int nSent = 0;
  char abPiece[1024];
  while (bAllWritten) {
    size_t nRead = fread(abPiece, 1, sizeof(abPiece), fp);
    if (nRead == 0) break;
    if (!InternetWriteFile(hRequest, abPiece, static_cast<DWORD>(nRead), &dwWritten)) {
      WriteLog("%s %s[%d] InternetWriteFile Buffer Error[%d]\r\n", "<E>", kWho, __LINE__,
               static_cast<int>(GetLastError()));
      bAllWritten = 0;
      break;
    }
    nSent += static_cast<int>(nRead);
    WriteLog("%s %s[%d] InternetWriteFile Send[%d]\r\n", "<I>", kWho, __LINE__, nSent);
  }
  fclose(fp);
  if (bAllWritten && !InternetWriteFile(hRequest, kPartFoot, dwFoot, &dwWritten)) {
    WriteLog("%s %s[%d] InternetWriteFile Footer Error[%d]\r\n", "<E>", kWho, __LINE__,
             static_cast<int>(GetLastError()));
    bAllWritten = 0;
  }
  if (!HttpEndRequestW(hRequest, NULL, 0, 0)) {
    WriteLog("%s %s[%d] HttpEndRequest Error[%d]\r\n", "<E>", kWho, __LINE__, static_cast<int>(GetLastError()));
    return 0;
  }
  return bAllWritten;
}

int CCheckCmd::FTPUpload(const char* pszHost, int nPort, const char* pszUser, const char* pszPassword,
                         const char* pszFolder, const char* pszFileName, const char* pszRemoteFolder) {
  static const char kWho[] = "CCheckCmd::FTPUpload";
  WriteLog("%s %s[%d] Start[%s][%s]\r\n", "<I>", kWho, __LINE__, pszFolder ? pszFolder : "",
           pszFileName ? pszFileName : "");
  if (pszFolder == NULL || !pszFolder[0] || pszFileName == NULL || !pszFileName[0]) return 0;
  CString strLocal(std::string(std::string(pszFolder) + "/" + pszFileName).c_str());

  HINTERNET hInternet = InternetOpenW(_T("Velkaris"), INTERNET_OPEN_TYPE_PRECONFIG, NULL, NULL, 0);
  if (hInternet == NULL) {
    WriteLog("%s %s[%d] InternetOpen Error[%d]\r\n", "<E>", kWho, __LINE__, static_cast<int>(GetLastError()));
    return 0;
  }
  HINTERNET hConnect = InternetConnectW(hInternet, CString(pszHost), static_cast<INTERNET_PORT>(nPort),
                                        CString(pszUser), CString(pszPassword), INTERNET_SERVICE_FTP,
                                        INTERNET_FLAG_PASSIVE, 0);
  int nResult = 0;
  if (hConnect == NULL) {
    WriteLog("%s %s[%d] InternetConnect Error[%d]\r\n", "<E>", kWho, __LINE__, static_cast<int>(GetLastError()));
  } else if (!FtpSetCurrentDirectoryW(hConnect, CString(pszRemoteFolder))) {
    WriteLog("%s %s[%d] FtpSetCurrentDirectory Error[%d]\r\n", "<E>", kWho, __LINE__,
             static_cast<int>(GetLastError()));
  } else {
    CString strRemote = GetNewFileName(hConnect, CString(pszFileName), 0);
    if (strRemote.GetLength() <= 4) {
      WriteLog("%s %s[%d] GetNewFileName Error\r\n", "<E>", kWho, __LINE__);
    } else if (!FtpPutFileW(hConnect, strLocal, strRemote, FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_RELOAD, 0)) {
      WriteLog("%s %s[%d] FtpPutFile Error[%d]\r\n", "<E>", kWho, __LINE__, static_cast<int>(GetLastError()));
    } else {
      nResult = 1;
      WriteLog("%s %s[%d] FtpPutFile 성공[%s]\r\n", "<I>", kWho, __LINE__,
               platform::Utf16ToCp949(strRemote.GetString()).c_str());
    }
  }
  CloseInternet(hConnect, kWho);
  CloseInternet(hInternet, kWho);
  return nResult;
}

CString CCheckCmd::GetNewFileName(HINTERNET hConnect, const CString& strName, int n) {
  const int nDot = strName.ReverseFind(u'.');
  const CString strStem = nDot >= 0 ? strName.Left(nDot) : strName;
  const CString strExt = nDot >= 0 ? strName.Mid(nDot) : CString();
  // Iterative, and bounded: a server that claims to hold every name must not keep the pass here.
  for (; n <= MAX_FTP_SUFFIX; n++) {
    CString strCandidate = strName;
    if (n > 0) strCandidate.Format(_T("%s%d%s"), strStem.GetString(), n, strExt.GetString());
    WIN32_FIND_DATAW fd;
    HINTERNET hFind = FtpFindFirstFileW(hConnect, strCandidate, &fd, INTERNET_FLAG_RELOAD, 0);
    if (hFind == NULL) return strCandidate;
    // One find at a time per connection: close it before the next try and the upload.
    InternetCloseHandle(hFind);
  }
  return CString();
}

void CCheckCmd::SendCardErrorLog() {
  std::vector<std::string> names;
  WIN32_FIND_DATAW fd;
  HANDLE hFind = FindFirstFileW(CString(std::string(std::string(kErrorLog) + "\\*.crd").c_str()), &fd);
  if (hFind != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(platform::Utf16ToCp949(fd.cFileName));
    } while (FindNextFileW(hFind, &fd));
    FindClose(hFind);
  }
  for (const std::string& strName : names) {
    WriteLog("%s SendCardErrorLog[%s]\r\n", "<I>", strName.c_str());
    int bSent = HttpPostUpload(m_szHost, m_nPort, m_szHttpPath, kErrorLog, strName.c_str());
    // Deleted whatever the send gave: the receiver has no way to ask for a log again.
    CString strPath(std::string(std::string(kErrorLog) + "\\" + strName).c_str());
    BOOL bDeleted = FALSE;
    for (int nTry = 0; nTry < 3 && !bDeleted; nTry++) {
      bDeleted = DeleteFileW(strPath);
      if (!bDeleted && nTry < 2) Sleep(1000);
    }
    WriteLog("%s SendCardErrorLog 에러로그[%s] 전송결과[%s] 로그삭제결과[%s]\r\n", "<I>", strName.c_str(),
             bSent ? "성공" : "실패", bDeleted ? "성공" : "실패");
  }
}

void CCheckCmd::Cleanup() {
  CPatchList::RMDIR(kSystemLog);
  CPatchList::RMDIR(kSendLog);
  m_szHost[0] = 0;
  m_nPort = 0;
  memset(m_szFtpUser, 0, sizeof(m_szFtpUser));
  memset(m_szFtpPassword, 0, sizeof(m_szFtpPassword));
  m_szFtpFolder[0] = 0;
  m_szHttpPath[0] = 0;
  m_szArchiveName[0] = 0;
  m_bMode = MODE_NONE;  // last: a new order may write the texts from now on
}

int CCheckCmd::RunLogJob(ILogJobHost* pHost) {
  if (m_bMode.load() == MODE_NONE || pHost == NULL) return 0;
  if (IsLogUpload() == 1) {
    CPatchList::DeleteFiles("\\SDMMC", "*.log");
    pHost->RequestModemLogs();
    if (CompressLog() == 1) {
      if (pHost->WaitLogLink()) {
        const char* pszName = UploadLog();
        if (pszName) {
          int nSent = pHost->ReqLog(pszName);
          WriteLog("%s %s[%d] ReqLog[%s] 결과[%d]\r\n", "<I>", "CCheckCmd::RunLogJob", __LINE__, pszName, nSent);
        }
      } else {
        WriteLog("%s [로그전송] Data 통신 연결 실패\r\n", "<E>");
      }
      pHost->ReleaseLogLink();
    }
  } else {
    if (pHost->WaitLogLink())
      SendCardErrorLog();
    else
      WriteLog("%s [로그전송] Data 통신 연결 실패\r\n", "<E>");
    pHost->ReleaseLogLink();
  }
  // Every job ends here, the card-only one too, or it would stay pending and refuse every order.
  Cleanup();
  return 1;
}
