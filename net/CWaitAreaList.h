// The list of waiting areas from the server, and the exact image of "WaitAreaList.dat"
// (3,616 bytes, little-endian): 0 date "YYYYMMDD" and NUL (12) | 12 count (4) | 16 100 items.
// Entries beyond the count are zero; the count is always 0..100.
//
// Thread: the waiting-area thread fills it; the screen works on a copy.
#pragma once

#include "CWaitAreaItem.h"

class CWaitAreaList {
 public:
  enum { MAX_ITEMS = 100, DATE_SIZE = 12, IMAGE_SIZE = 16 + MAX_ITEMS * CWaitAreaItem::SIZE };

  CWaitAreaList();
  void Clear();

  int GetCount() const { return m_nCount; }
  // Clamped to 0..100.
  void SetCount(int nCount);
  CWaitAreaItem* GetItem(int nIndex);
  const CWaitAreaItem* GetItem(int nIndex) const;
  const char* GetDate() const { return m_szDate; }
  // "%04d%02d%02d" of the local date, NUL behind it.
  void SetDate(int nYear, int nMonth, int nDay);

  void ToImage(BYTE* pOut) const;
  // Takes up to IMAGE_SIZE bytes; the rest of the list is zero.
  void FromImage(const BYTE* pIn, int nLength);

  // Reads the file into a temporary list and adopts it only when it was saved today (local
  // date). 1 when adopted.
  int LoadFile(const char* pszPath);
  // Stamps today's date into the list and rewrites the file whole; 0 when it could not be
  // written (the old file stays).
  int SaveFile(const char* pszPath);

 private:
  char m_szDate[DATE_SIZE];
  int m_nCount;
  CWaitAreaItem m_aItems[MAX_ITEMS];
};
