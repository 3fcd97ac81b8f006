// The NMEA log parser on arbitrary text: every read stays within the text, and every second it
// gives holds coordinates a GPS can report.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzDevice.h"
#include "platform/middleware.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzz::UseTemporaryDevice();  // bad sentences are reported on the debug output
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const platform::middleware::NmeaSecond& s : platform::middleware::ParseNmeaLog(text, "fuzz")) {
    if (!s.fix) continue;
    if (!(std::fabs(s.latitude) <= 90.0) || !(std::fabs(s.longitude) <= 180.0)) std::abort();
  }
  return 0;
}
