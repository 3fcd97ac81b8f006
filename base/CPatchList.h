// File and folder helpers shared by every module: delete, make and remove folders, copy or move,
// prune files by the date in their names, count and measure folder contents.
//
// Paths are CP949 device paths. Deletes, folder creations and copies are tried 3 times with a
// 1,000 ms pause after each failed try (on the device clock); a function with nothing to do (no
// file to delete or copy, a folder already there) logs that and returns 1, so callers may call
// them unconditionally. Listings are flat: sub-folders are neither counted nor entered.
// Stateless and reentrant; concurrent work on the same files is not coordinated here.
#pragma once

class CPatchList {
 public:
  // Sum of the sizes (low 32 bits) of the plain files directly in pszFolder.
  static int GetFolderSize(const char* pszFolder);
  // 1 when pszFolder holds at least one plain file.
  static int IsFolderFiles(const char* pszFolder, int nLogAlways);
  // Deletes one file; 1 when there is none, and for a folder (which stays).
  static int RM(const char* pszPath);
  // Creates a folder, first deleting a plain file of that name; 1 when the folder exists.
  static int MKDIR(const char* pszPath);
  // Copies pszSrc over pszDst, then deletes pszSrc when nDeleteSource and the copy succeeded.
  static int CP(const char* pszSrc, const char* pszDst, int nDeleteSource);
  // Deletes the plain files of pszFolder matching pszPattern (read-only ones too).
  static void DeleteFiles(const char* pszFolder, const char* pszPattern);
  // Deletes the plain files of pszFolder, then the folder when it is empty; the number handled.
  static int DeleteFolder(const char* pszFolder);
  static void RMDIR(const char* pszFolder);
  // Copies (or moves) the plain files of pszSrc matching pszPattern into pszDst, creating pszDst
  // (not its parents); the number of files handled.
  static int CopyFilesFolder2Folder(const char* pszSrc, const char* pszDst, int nDeleteSource,
                                    const char* pszPattern);
  // Deletes the files of pszFolder matching pszPattern whose names carry a date hour
  // (YYYYMMDDhh, the name's first run of 10 digits) before Korean time + nOffsetSeconds or after
  // now, and those whose names carry no date.
  static void DeleteFileTime(int nOffsetSeconds, const char* pszFolder, const char* pszPattern);
  // Asks the program whose window is titled pszWindowTitle to end: WM_DESTROY without waiting
  // for it to be handled, 1,000 ms, again while the window is there, at most 3 times.
  static void KILL(const char* pszWindowTitle);
};
