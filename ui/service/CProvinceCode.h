// The 16 provinces the voice destination search offers, in the order of the search screen's
// province buttons; the region code both narrows the search and picks the spoken province name.
#pragma once

#include "platform/platform.h"

struct CProvinceCode {
  CString name;
  CString code;  // the region code as decimal text
};

enum { PROVINCE_COUNT = 16 };

extern CProvinceCode g_ProvinceTable[PROVINCE_COUNT];
