// The program's process-wide objects as a process that has just started holds them: a test
// binary also runs all its tests in one process, in any order, and each test starts afresh.
#pragma once

#include <atomic>
#include <new>

#include "CCallData.h"
#include "CCallRZ4.h"
#include "CGpsBlock.h"
#include "LinkRequest.h"

extern std::atomic<int> g_bUpdaterStarted;

namespace velk::test {

inline void FreshProgramGlobals() {
  g_CallData.~CCallData();
  new (&g_CallData) CCallData();
  EnterCriticalSection(&g_csGpsTrack);
  g_GpsTrack = CGpsTrack();
  g_GpsBlock = CGpsBlock();
  LeaveCriticalSection(&g_csGpsTrack);
  gps::test::ForgetFirstFix();
  g_bBootLinkDropped = 0;
  g_bUpdaterStarted = 0;
}

}  // namespace velk::test
