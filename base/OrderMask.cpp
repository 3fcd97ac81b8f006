#include "OrderMask.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char kMask[] = "****";

int ContainsNoCase(const std::string& strText, const char* pszPart) {
  std::string strLower;
  for (char c : strText) strLower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return strLower.find(pszPart) != std::string::npos;
}

// A form path's query values whose key names a password.
std::string MaskQuery(const std::string& strPath) {
  size_t nQuery = strPath.find('?');
  if (nQuery == std::string::npos) return strPath;
  std::string strOut = strPath.substr(0, nQuery + 1);
  size_t nAt = nQuery + 1;
  while (nAt <= strPath.size()) {
    size_t nEnd = strPath.find('&', nAt);
    if (nEnd == std::string::npos) nEnd = strPath.size();
    std::string strPair = strPath.substr(nAt, nEnd - nAt);
    size_t nEq = strPair.find('=');
    std::string strKey = strPair.substr(0, nEq);
    if (nEq != std::string::npos &&
        (ContainsNoCase(strKey, "pass") || ContainsNoCase(strKey, "pw") || ContainsNoCase(strKey, "secret")))
      strPair = strKey + "=" + kMask;
    strOut += strPair;
    if (nEnd < strPath.size()) strOut += '&';
    nAt = nEnd + 1;
  }
  return strOut;
}

}  // namespace

void MaskOrderText(const char* pszText, int nLength, char* pszOut, int nOutSize) {
  if (pszOut == NULL || nOutSize <= 0) return;
  pszOut[0] = 0;
  if (pszText == NULL || nLength <= 0) return;
  std::vector<std::string> fields(1);
  for (int i = 0; i < nLength && pszText[i]; i++) {
    if (pszText[i] == '$')
      fields.emplace_back();
    else
      fields.back() += pszText[i];
  }
  if (fields.size() > 1 && ContainsNoCase(fields[1], "ulog")) {
    // Whatever the letter case: a mistyped order still carries the account.
    int bFtp = fields.size() > 2 && fields[2].size() == 3 && ContainsNoCase(fields[2], "ftp");
    if (fields.size() > 3) {
      size_t nAt = fields[3].rfind('@');
      if (nAt != std::string::npos) fields[3] = kMask + fields[3].substr(nAt);
    }
    for (size_t i = 5; bFtp && i <= 6 && i < fields.size(); i++)
      if (!fields[i].empty()) fields[i] = kMask;
    if (!bFtp && fields.size() > 5) fields[5] = MaskQuery(fields[5]);
  }
  std::string strOut;
  for (size_t i = 0; i < fields.size(); i++) strOut += (i ? "$" : "") + fields[i];
  snprintf(pszOut, static_cast<size_t>(nOutSize), "%s", strOut.c_str());
}
