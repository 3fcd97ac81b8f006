// What a log-upload pass needs from the layers above maintenance: the data link, the modem's own
// logs and the upload through the dispatch link. The main dialog provides it; every call comes
// from the device-check thread.
#pragma once

class ILogJobHost {
 public:
  // Asks the modem to write its logs to the SD card; does not wait for them.
  virtual void RequestModemLogs() = 0;
  // 1 when the data link came up for the log upload.
  virtual int WaitLogLink() = 0;
  virtual void ReleaseLogLink() = 0;
  // Sends the archive fileName of "\ResidentFlash\SendLog" through the dispatch link; 1 when sent.
  virtual int ReqLog(const char* pszFileName) = 0;

 protected:
  ~ILogJobHost() {}
};
