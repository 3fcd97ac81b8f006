// The service screens' boxes are the dispatch screens' message box and please-wait popup; the
// program makes them for the service screens, which name neither class.
#pragma once

// Installs the program's maker (once; UI thread, before any service screen opens).
void InstallServicePopupMaker();
