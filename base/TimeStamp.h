// 14-digit local time stamps ("YYYYMMDDhhmmss") and Korean time.
// Stateless and reentrant; called from every thread.
#pragma once

// Seconds from the stamp's time (local) to now; 0 for NULL, an empty stamp, a stamp that is not
// 14 digits or not a real date, and a stamp in the future.
int GetElapsedSeconds(const char* pszStamp);

// Korean time (UTC + 9 h, whatever the device's zone) moved by nOffsetSeconds, as 14 digits and
// a NUL into pszOut (at least 15 bytes). 1, or 0 when the time cannot be converted (pszOut is
// then untouched).
int GetKstTimeStamp(char* pszOut, int nOffsetSeconds);
