// The INI reader shared by the configuration files and the field splitter of the remote-command
// and version parsers. Stateless and reentrant.
#pragma once

// Looks up key in [section] of the CP949 file at the device path pszFile. Headers and keys match
// by prefix ("[Sec]x" matches section "Sec"; key "Top" also matches a line "TopMost=..."); the
// value is everything after the first '=', untrimmed. Copies it, cut to nOutSize - 1 bytes at a
// whole character, into pszOut and returns 1; else copies pszDefault the same way and returns 0.
int ReadIniString(const char* pszSection, const char* pszKey, const char* pszDefault, char* pszOut,
                  int nOutSize, const char* pszFile);

enum {
  SPLIT_SLOT_SIZE = 256,  // bytes of one slot of the caller's array
  SPLIT_MAX_INDEX = 23,   // at most 24 slots are written
};

// Splits nLength bytes of pData at cDelimiter into the 256-byte slots of pOut (pOut + 256 * j),
// at most nMaxIndex + 1 of them (nMaxIndex capped at 23). Fields are copied without a NUL: the
// caller zeroes the slots. A field keeps its first 255 bytes (the last field 254). An empty field
// between delimiters counts, a trailing delimiter adds none. Returns the number of fields.
int SplitFields(char* pOut, const char* pData, int nLength, int nMaxIndex, char cDelimiter);
