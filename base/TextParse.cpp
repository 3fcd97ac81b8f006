#include "TextParse.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace {

void CopyCut(char* pszOut, int nOutSize, const char* pszText) {
  if (pszOut == NULL || nOutSize < 1) return;
  if (pszText == NULL) pszText = "";
  size_t n = platform::CutCp949(pszText, static_cast<size_t>(nOutSize - 1));
  memcpy(pszOut, pszText, n);
  pszOut[n] = 0;
}

}  // namespace

int ReadIniString(const char* pszSection, const char* pszKey, const char* pszDefault, char* pszOut,
                  int nOutSize, const char* pszFile) {
  char szHeader[256];
  snprintf(szHeader, sizeof(szHeader), "[%s]", pszSection ? pszSection : "");
  size_t nHeaderLen = strlen(szHeader);
  size_t nKeyLen = pszKey ? strlen(pszKey) : 0;

  // Kept between calls: the screens read many keys of one file in a row.
  std::shared_ptr<const std::string> pFile = pszFile ? platform::ReadFileKept(pszFile) : nullptr;
  if (pFile) {
    // Line by line as fgets into 1,024 bytes would give them: a longer line comes in pieces.
    const char* p = pFile->data();
    const char* pEnd = p + pFile->size();
    char szLine[1024];
    int bInSection = 0;
    while (p < pEnd) {
      size_t n = 0;
      while (p < pEnd && n < sizeof(szLine) - 1) {
        char c = *p++;
        szLine[n++] = c;
        if (c == '\n') break;
      }
      szLine[n] = 0;
      for (char* q = szLine; *q; q++)
        if (*q == '\r' || *q == '\n') *q = 0;
      if (szLine[0] == '[') {
        bInSection = strncmp(szLine, szHeader, nHeaderLen) == 0;
        continue;
      }
      if (!bInSection) continue;
      const char* pEq = strchr(szLine, '=');
      if (pEq == NULL || strncmp(szLine, pszKey ? pszKey : "", nKeyLen) != 0) continue;
      CopyCut(pszOut, nOutSize, pEq + 1);
      return 1;
    }
  }
  CopyCut(pszOut, nOutSize, pszDefault);
  return 0;
}

int SplitFields(char* pOut, const char* pData, int nLength, int nMaxIndex, char cDelimiter) {
  if (pOut == NULL || pData == NULL || nLength < 1) return 0;
  if (nMaxIndex > SPLIT_MAX_INDEX) nMaxIndex = SPLIT_MAX_INDEX;
  if (nMaxIndex < 0) nMaxIndex = 0;

  char szField[SPLIT_SLOT_SIZE];
  int nField = 0;
  int nCount = 0;
  int j = 0;
  for (int i = 0; i < nLength; i++) {
    if (pData[i] != cDelimiter) {
      if (nField < SPLIT_SLOT_SIZE - 1) szField[nField++] = pData[i];
      continue;
    }
    memcpy(pOut + SPLIT_SLOT_SIZE * j, szField, nField);
    nCount++;
    nField = 0;
    if (j >= nMaxIndex) return nCount;
    j++;
  }
  if (nField > 0) {
    if (nField > SPLIT_SLOT_SIZE - 2) nField = SPLIT_SLOT_SIZE - 2;
    memcpy(pOut + SPLIT_SLOT_SIZE * j, szField, nField);
    nCount++;
  }
  return nCount;
}
