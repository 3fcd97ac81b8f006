#include "CRegistryKey.h"

CRegistryKey::CRegistryKey(HKEY hKey) : m_lResult(ERROR_SUCCESS), m_dwType(0), m_dwSize(0), m_hKey(hKey) {}

CRegistryKey::~CRegistryKey() { Close(); }

BOOL CRegistryKey::Open(HKEY hRoot, LPCWSTR lpszSubKey) {
  m_strName = lpszSubKey;
  m_dwType = 0;
  m_dwSize = 0;
  HKEY hOpened = NULL;
  m_lResult = RegOpenKeyExW(hRoot, lpszSubKey, 0, KEY_READ, &hOpened);
  // On failure no key is held: later queries fail instead of reading the root.
  m_hKey = m_lResult == ERROR_SUCCESS ? hOpened : NULL;
  if (m_lResult != ERROR_SUCCESS) return FALSE;
  return TRUE;
}

BOOL CRegistryKey::QueryDWORD(LPCWSTR lpszValueName, DWORD* pdwOut) {
  BYTE aData[4] = {0, 0, 0, 0};
  m_dwSize = sizeof(aData);
  m_dwType = 0;
  m_lResult = RegQueryValueExW(m_hKey, lpszValueName, NULL, &m_dwType, aData, &m_dwSize);
  if (m_lResult != ERROR_SUCCESS) return FALSE;
  if (pdwOut)
    *pdwOut = static_cast<DWORD>(aData[0]) | (static_cast<DWORD>(aData[1]) << 8) |
              (static_cast<DWORD>(aData[2]) << 16) | (static_cast<DWORD>(aData[3]) << 24);
  return TRUE;
}

BOOL CRegistryKey::QueryString(LPCWSTR lpszValueName, CString& strOut) {
  // One unit more than the query may fill, so a value stored without its NUL still ends.
  WCHAR szData[STRING_CHARS + 2];
  m_dwSize = (STRING_CHARS + 1) * sizeof(WCHAR);
  m_dwType = 0;
  m_lResult = RegQueryValueExW(m_hKey, lpszValueName, NULL, &m_dwType, reinterpret_cast<LPBYTE>(szData), &m_dwSize);
  if (m_lResult != ERROR_SUCCESS) return FALSE;
  szData[m_dwSize / sizeof(WCHAR)] = 0;
  strOut = szData;
  return TRUE;
}

void CRegistryKey::Close() {
  if (m_hKey != NULL) RegCloseKey(m_hKey);
  m_hKey = NULL;
}
