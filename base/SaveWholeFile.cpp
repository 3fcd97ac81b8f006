#include "SaveWholeFile.h"

#include <string>

#include "CLogWriter.h"

int SaveWholeFile(LPCWSTR pszPath, const void* pData, size_t n, const char* pszWho) {
  if (platform::WriteFileSafely(pszPath, pData, n)) return 1;
  const DWORD dwError = GetLastError();
  std::string strPath = platform::Utf16ToCp949(pszPath);
  WriteLog("%s %s %s 저장 실패[%u]\r\n", "<E>", pszWho, strPath.c_str(), static_cast<unsigned>(dwError));
  return 0;
}

int SaveWholeFile(const char* pszPath, const void* pData, size_t n, const char* pszWho) {
  return SaveWholeFile(platform::Cp949ToUtf16(pszPath).c_str(), pData, n, pszWho);
}
