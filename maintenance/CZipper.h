// Packs a folder with its sub-folders into one ZIP archive (the log archive that the log upload
// sends).
//
// Layout: the folder itself is the entry "\", each sub-folder "\Sub\", each file "\Sub\x.log"
// (paths relative to the zipped folder, CP949, backslashes), all deflated at the default level
// with the item's local last-write time and its attributes, in listing order, a folder before
// its contents; names starting with '.' are left out. An archive inside the zipped folder is
// held open without sharing while it is written, so it never goes into itself.
// One object per archive; not for concurrent use.
#pragma once

#include "platform/platform.h"

class CZipper {
 public:
  CZipper();
  virtual ~CZipper();
  CZipper(const CZipper&) = delete;
  CZipper& operator=(const CZipper&) = delete;

  // Zips folder into a new archive at zipPath. 0 when the archive cannot be created or finished.
  static int ZipFolder(LPCWSTR folder, LPCWSTR zipPath, int flat);

  // Starts an archive (with append, adds to an existing one).
  int Open(LPCWSTR zipPath, int append);
  // Adds a folder with everything below it; zippedFolder (NULL when recursing) is the folder
  // that entry names are relative to.
  int AddFolder(LPCWSTR path, int flat, LPCWSTR zippedFolder);
  // Adds one file; 0 when it cannot be opened or its data could not all be written.
  int AddFile(LPCWSTR path, int flat);
  // Finishes the archive; 0 when its directory could not be written.
  int Close();

  // Folder part (up to and including the last '\'), name without extension, and extension.
  static void SplitPath(LPCWSTR path, CString* pDir, CString* pName, CString* pExt);
  static CString MakePath(LPCWSTR drive, LPCWSTR dir, LPCWSTR name, LPCWSTR ext);

 private:
  enum { READ_PIECE = 2048 };

  CString PrepareSourcePath(LPCWSTR path) const;
  // The item's last-write time as a SYSTEMTIME (local when bLocal); 0 when it does not exist.
  static int GetLastModified(LPCWSTR path, SYSTEMTIME* pTime, int bLocal);
  // A last-write time as a SYSTEMTIME (local when bLocal); 0 when it names no date.
  static int ListedTime(const FILETIME& ftWritten, SYSTEMTIME* pTime, int bLocal);
  // The adders for an item whose last-write time and attributes its folder's listing gave
  // (pListed), which are what GetLastModified and GetFileAttributesW would read again; NULL for
  // an item named by the caller.
  int AddFolderItem(LPCWSTR path, int flat, LPCWSTR zippedFolder, const WIN32_FIND_DATAW* pListed);
  int AddFileItem(LPCWSTR path, int flat, const WIN32_FIND_DATAW* pListed);
  // Opens a deflated entry dated and attributed after the item at sourcePath.
  int OpenEntry(const CString& strName, const CString& strSourcePath, const WIN32_FIND_DATAW* pListed);
  // Deflates data into the open entry; 0 when the archive could not take it.
  int WriteEntry(const BYTE* pData, DWORD dwLength);
  // Ends the entry's deflate stream and closes the entry; 0 on failure.
  int CloseEntry();
  // Hands deflated bytes to minizip, first opening the entry once zlib has told text from binary.
  int PutDeflated(unsigned nLength);

  // Entries are deflated here, with minizip's own parameters, and handed to it raw: one deflate
  // state serves every entry, where minizip makes and frees one per entry, which cost more than a
  // small file's compression. minizip marks an entry's internal attribute "text" from zlib's
  // verdict, so a raw entry is opened only once its first deflated bytes exist and the verdict
  // with them; until then its header waits here.
  struct Entry;
  Entry* m_pEntry;  // NULL until the first entry

  void* m_hZip;  // minizip's zipFile
  WCHAR m_szRootFolder[MAX_PATH + 1];
  WCHAR m_szZippedFolder[MAX_PATH + 1];
  int m_nFileCount;
  int m_nFolderCount;
  int m_nByteTotal;
};
