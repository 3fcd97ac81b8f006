// Over-the-air update of the terminal program and of the navigation map's safety-camera (SDI)
// data: when a check is due, whether an offered version is newer, and the fetch of a version
// file, its MD5 file and its ZIP package from an HTTP update server (port 80, partial downloads
// resumed), checked by the digest and unpacked into "\ResidentFlash\Update" or
// "\ResidentFlash\SDIUpdate". Installing is the caller's: it starts the updater or stages the
// unpacked files for VelkChecker.
//
// Static functions without state; the update.dat files and the SD card's marker carry the
// schedule. Called from the air-update and login threads (downloads block them for their whole
// length) and, for CheckVersion and DeleteUpdatePeriod, from the UI thread. Paths and texts are
// CP949.
#pragma once

#include <ctime>

#include "platform/platform.h"

class CAirUpdate {
 public:
  enum {
    URL_SIZE = 1024,          // the caller's buffer for the server named by an update order
    FIELD_SIZE = 128,         // a version file's value (127 characters and the NUL)
    MD5_TEXT_SIZE = 33,       // 32 hexadecimal digits and the NUL
    SDI_VERSION_SIZE = 9,     // YYYYMMDD and the NUL
    HTTP_PORT = 80,
  };
  // CheckUpdate's and CheckSDIUpdate's results.
  enum {
    UPDATE_OK = 0,
    UPDATE_NO_VERSION_FILE = 1,
    UPDATE_BAD_VERSION_FILE = 2,
    UPDATE_NO_ROOM = 3,
    UPDATE_BAD_MD5 = 4,
    UPDATE_NO_DOWNLOAD = 5,
    UPDATE_UNZIP_FAILED = 6,
  };

  // 1 when a check is due: the marker "\SDMMC\ExecuteAirUpdate" (deleted when seen), or a
  // ten-day period (days 1-9, 10-19, 20-29; never 30 and 31) that neither update.dat holds.
  static int CheckUpdatePeriod();
  static void SaveUpdatePeriod();
  // The next CheckUpdatePeriod finds nothing checked in this period.
  static void DeleteUpdatePeriod();

  // An update order's text: 1 when the version after its "v" (or "V") is to be installed (none
  // named counts as yes; major 3 never). pszUrl (URL_SIZE bytes, may be NULL) receives the server
  // after "url:" / "URL:" when the text names one.
  static int CheckVersion(const char* pszText, unsigned nLength, char* pszUrl);

  // Program update from the server pszHost: one of the UPDATE_ codes; UPDATE_OK leaves the
  // unpacked package in "\ResidentFlash\Update". Writes the period first, whatever follows.
  static int CheckUpdate(const char* pszHost);
  // Map-data update: UPDATE_OK leaves newer data in "\ResidentFlash\SDIUpdate"; no local data is
  // UPDATE_NO_VERSION_FILE, local data not older than the offered UPDATE_BAD_VERSION_FILE.
  static int CheckSDIUpdate(const char* pszHost);

  static int CheckUpdaterFile();
  // Starts "\ResidentFlash\Update\Updater.exe" without arguments; CreateProcessW's result.
  static BOOL RunUpdater();

  // The local map data's date as YYYYMMDD into pszOut (SDI_VERSION_SIZE bytes); 0 without it.
  static int GetSDIVersion(char* pszOut);
  // Seconds since 1970 to a UTC calendar date (month 0..11, year - 1900, weekday, day of year).
  static void SecondsToTm(unsigned int nSeconds, struct tm* pOut);

  // Parses a version file; the three texts are FIELD_SIZE bytes. 1 when it names a package, its
  // MD5 file and a size above 0.
  static int CheckVersionFile(const char* pszPath, char* pszVersion, char* pszBinName, char* pszMd5Name, int* pnKB);
  // The MD5 file's 32 hexadecimal digits into pszOut (MD5_TEXT_SIZE bytes); 1 when it held them.
  static int CheckMD5File(const char* pszPath, char* pszOut);
  // The volume for downloads needing nKB: 1 "\ResidentFlash", 2 "\SDMMC" (the first with more
  // than three times nKB free), 0 none.
  static int GetDiskInfo(unsigned int nKB);
  static int GetConnectState();
  // GET of pszTarget into pszSavePath, resuming from the file's size: 0 when the file is complete,
  // else 1 or a Win32 error. *pnResumed (may be NULL) tells whether a partial file was there.
  static int DownLoadWebFile(const char* pszHost, int nPort, const char* pszTarget, const char* pszSavePath,
                             int* pnResumed);

 private:
  struct SPackage;
  static int FetchPackage(const SPackage& pkg);
  static int DownloadTwice(const char* pszHost, const char* pszTarget, const char* pszSavePath);
};
