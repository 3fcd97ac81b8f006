// The terminal's GPS source: polls the device middleware's GetGpsData once a second on its own
// thread (ThreadGPS), feeds each second's fix, or its absence once a fix has been seen, into the
// GPS track, sets the terminal clock from the GPS time, tells the main window of the first fix
// of the process and keeps the last position.
//
// Made by the main dialog in OnInitDialog; Release (or the destructor) stops the thread and frees
// the library, in that order, so GetGpsData never runs on a freed library or a deleted reader.
// ThreadGPS alone writes the position; the user-interface thread reads it without a lock.
#pragma once

#include <atomic>

#include "platform/platform.h"

// GetGpsData of "MiddleWare.dll": fills the 88-byte record; its result is not used.
typedef int (*PFN_GETGPSDATA)(void* pRecord);

class CCallRZ4 {
 public:
  enum {
    GPS_RECORD_SIZE = 88,
    GPS_OFFSET_FIX = 0,
    GPS_OFFSET_TIME = 4,  // year, month, day, hour, minute, second: 6 ints, UTC
    GPS_OFFSET_LATITUDE = 32,
    GPS_OFFSET_LONGITUDE = 40,
    GPS_OFFSET_SPEED = 56,  // knots; the track takes 0
  };

  explicit CCallRZ4(HWND hOwner);
  ~CCallRZ4();

  int LoadMiddleWare();
  // The last fixed position; 0/0 before the first fix.
  void GetPosition(float* pfLon, float* pfLat) const;
  float GetLongitude() const { return m_fLongitude.load(std::memory_order_relaxed); }
  float GetLatitude() const { return m_fLatitude.load(std::memory_order_relaxed); }
  // One poll; ThreadGPS only.
  void GetGps();
  // Stops ThreadGPS, waits for it and frees the library. Safe to call twice.
  void Release();

  std::atomic<int> m_bStop;
  std::atomic<float> m_fLongitude;
  std::atomic<float> m_fLatitude;
  HANDLE m_hThread;
  PFN_GETGPSDATA m_pfnGetGpsData;
  HMODULE m_hLibrary;
  HWND m_hOwner;
  int m_bBadTime;  // ThreadGPS: the last fix had a time that is no date
};

DWORD WINAPI ThreadGPS(LPVOID pParam);

namespace gps::test {
// The process's first-fix flag back to "no fix yet", for tests that run one after another in one
// process.
void ForgetFirstFix();
}  // namespace gps::test
