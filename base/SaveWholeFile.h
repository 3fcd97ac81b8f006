// Rewrites a whole state or configuration file through the platform's safe writer: the bytes are
// built in memory first, so a kill or a power cut at any moment leaves the old file or the new
// one, never a missing, empty or cut one. Stateless and reentrant.
#pragma once

#include <cstddef>

#include "platform/platform.h"

// pszPath: a CP949 (or UTF-16) device path. 1 when the file holds the n bytes; 0 when it could
// not be written (logged under pszWho with the last error), the old file left as it was.
int SaveWholeFile(const char* pszPath, const void* pData, size_t n, const char* pszWho);
int SaveWholeFile(LPCWSTR pszPath, const void* pData, size_t n, const char* pszWho);
