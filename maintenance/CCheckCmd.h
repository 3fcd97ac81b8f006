// Remote maintenance orders ("#CMD#$VERB$...") and the one log-upload job they leave pending.
//
// A ULOG order names where the logs go: an HTTP form (mode 2), an FTP server (mode 1) or, for
// any other ULOG, the dispatch link (mode 3). The job collects the program's and the card
// program's logs into "\ResidentFlash\SendLog", prunes them to LOG_LIMIT_KB, zips them into a
// ".tco" archive and sends it; with the log-upload flag 0 the job sends only the card program's
// error logs. MKDIR and RMDIR orders act at once. A ULOG while a job is pending changes nothing
// but the log-upload flag.
//
// Threads: ParseCommand and SetPhoneNumber on the user-interface thread; the pass (RunLogJob, or
// its steps) on the device-check thread. The job's texts are written only while the mode is 0,
// and the mode is published last (cleared last by Cleanup), so the two never write together.
// Owned by the main dialog.
#pragma once

#include <atomic>

#include "platform/platform.h"

class ILogJobHost;

class CCheckCmd {
 public:
  enum { MODE_NONE = 0, MODE_FTP = 1, MODE_HTTP = 2, MODE_LINK = 3 };
  enum {
    TEXT_SIZE = 257,     // host, user, password, folders, path, archive name
    ID_SIZE = 5,         // four phone digits and NUL
    LOG_LIMIT_KB = 4999, // the collected logs, at most
    REPLY_SIZE = 1024,
    SAVED_NAME_SIZE = 260,
    MAX_FTP_SUFFIX = 9999,  // the name search gives up beyond this many taken names
  };

  CCheckCmd();

  // Only a number longer than 10 characters: characters 3..6 and 7..10 become the id groups.
  void SetPhoneNumber(const char* pszPhone);
  int IsLogUpload() const { return m_bLogUpload.load(); }
  int GetMode() const { return m_bMode.load(); }
  const char* GetHost() const { return m_szHost; }
  int GetPort() const { return m_nPort; }
  const char* GetHttpPath() const { return m_szHttpPath; }
  const char* GetFtpUser() const { return m_szFtpUser; }
  const char* GetFtpPassword() const { return m_szFtpPassword; }
  const char* GetFtpFolder() const { return m_szFtpFolder; }
  const char* GetArchiveName() const { return m_szArchiveName; }

  // 1 when the order made a job pending (the caller then signals "LogEvent").
  int ParseCommand(const char* pszText, int nLength, int bLogUpload);
  // The order as it may be logged: the FTP account and any password replaced by "****".
  static void MaskCommand(const char* pszText, int nLength, char* pszOut, int nOutSize);

  void CollectLog();
  int CompressLog();
  // Modes 1 and 2 upload the archive (results only logged) and give NULL; mode 3 gives the
  // archive's name for the dispatch link; mode 0 NULL.
  const char* UploadLog();
  int HttpPostUpload(const char* pszHost, int nPort, const char* pszPath, const char* pszFolder,
                     const char* pszFileName);
  int UseHttpSendReqEx(HINTERNET hRequest, const char* pszFolder, const char* pszFileName);
  int FTPUpload(const char* pszHost, int nPort, const char* pszUser, const char* pszPassword, const char* pszFolder,
                const char* pszFileName, const char* pszRemoteFolder);
  // The first of name, name with 1, with 2 ... before the extension that the server does not
  // hold; "" when none is free up to MAX_FTP_SUFFIX.
  CString GetNewFileName(HINTERNET hConnect, const CString& strName, int n);
  void SendCardErrorLog();
  // Removes the work folder and ends the job (the log-upload flag stays).
  void Cleanup();

  // The device-check thread's pass over the pending job, start to Cleanup; 0 when none was due.
  int RunLogJob(ILogJobHost* pHost);

 private:
  char m_szIdGroup1[ID_SIZE];
  char m_szIdGroup2[ID_SIZE];
  std::atomic<BYTE> m_bMode;
  char m_szHost[TEXT_SIZE];
  int m_nPort;
  char m_szFtpUser[TEXT_SIZE];
  char m_szFtpPassword[TEXT_SIZE];
  char m_szFtpFolder[TEXT_SIZE];
  char m_szHttpPath[TEXT_SIZE];
  char m_szArchiveName[TEXT_SIZE];
  std::atomic<int> m_bLogUpload;
};
