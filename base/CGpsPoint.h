// One second of the GPS track (20 bytes): UTC seconds since 1970 and a Bessel position in
// 1/36000 degree. A second without fix repeats the last position with m_nFix 0.
#pragma once

#include "platform/types.h"

class CGpsPoint {
 public:
  DWORD m_dwTime;
  LONG m_nLon;
  LONG m_nLat;
  LONG m_nSpeed;  // km/h; carried along, read by nothing
  LONG m_nFix;    // 1 fix, 0 a second without fix
};
