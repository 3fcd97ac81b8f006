// Holds the call-data object's call-record lock for a scope.
#pragma once

#include "platform/sync.h"

class CRecordLock {
 public:
  explicit CRecordLock(CRITICAL_SECTION* pcs) : m_pcs(pcs) { EnterCriticalSection(m_pcs); }
  ~CRecordLock() { LeaveCriticalSection(m_pcs); }
  CRecordLock(const CRecordLock&) = delete;
  CRecordLock& operator=(const CRecordLock&) = delete;

 private:
  CRITICAL_SECTION* m_pcs;
};
