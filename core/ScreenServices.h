// What the screens get from the program without naming its classes: the service screens' boxes
// (the dispatch screens' message box and please-wait popup) and the voice search screen's places
// (the last search's results in g_VoiceData).
#pragma once

// Installs them (UI thread, before any screen opens; again is harmless).
void InstallScreenServices();
