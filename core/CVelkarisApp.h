// The application object: makes the program a single instance, honours the marker files, hands a
// staged update to VelkChecker, starts the sibling programs and runs the main dialog modally.
// InitInstance always returns FALSE: the main dialog's modal loop is the program's only loop, and
// the process ends when it does. One instance, theApp, built first of the program's globals.
#pragma once

#include "platform/platform.h"

class CVelkarisApp : public CWinApp {
 public:
  CVelkarisApp();
  ~CVelkarisApp() override;

  BOOL InitInstance() override;
  // What the end of the process does to the single-instance mutex, for tests that start the
  // program more than once in one process.
  void CloseInstanceMutex();

 private:
  // Starts "\ResidentFlash\Velkaris\<exe>" unless a window titled pszWindow exists.
  static void StartSibling(LPCWSTR pszPath, LPCWSTR pszWindow);

  HANDLE m_hMutex;  // kept open for the life of the process: only its name matters
};

extern CVelkarisApp theApp;
