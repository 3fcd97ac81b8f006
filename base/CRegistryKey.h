// A registry value reader: open a key, query DWORD and string values, close. Callers build one
// on the stack per use (platform version, sound volume, USB cable address).
#pragma once

#include "platform/platform.h"

class CRegistryKey : public CObject {
 public:
  enum { STRING_CHARS = 127 };  // the longest string value read (plus its NUL)

  explicit CRegistryKey(HKEY hKey);
  ~CRegistryKey() override;

  // Opens subKey below root for reading.
  BOOL Open(HKEY hRoot, LPCWSTR lpszSubKey);
  // The value's type is not checked: a 4-byte value of any type reads.
  BOOL QueryDWORD(LPCWSTR lpszValueName, DWORD* pdwOut);
  // FALSE for a value longer than STRING_CHARS characters.
  BOOL QueryString(LPCWSTR lpszValueName, CString& strOut);
  void Close();

  LONG GetResult() const { return m_lResult; }
  DWORD GetType() const { return m_dwType; }
  DWORD GetSize() const { return m_dwSize; }

 private:
  LONG m_lResult;
  DWORD m_dwType;
  DWORD m_dwSize;
  HKEY m_hKey;
  CString m_strName;
};
