// "MiddleWare.dll", the device's GPS middleware, as a built-in module provider: LoadLibraryW
// (u"MiddleWare.dll") and GetProcAddressW(h, u"GetGpsData") give
//
//   int GetGpsData(void* record)   fills the 88-byte record below and returns 1
//
// Record (little-endian; bytes not listed are 0):
//   0 int fix flag (1: the record holds a fix) | 4, 8, 12, 16, 20, 24 int year, month, day, hour,
//   minute, second (UTC) | 32 double latitude | 40 double longitude (WGS84 degrees) |
//   56 double speed over ground in knots
// Without a fix the whole record is 0.
//
// Where the fixes come from is the setting "gps_source" (VELK_GPS_SOURCE), read at the first call:
//   none                    no fix ever (also when unset or not understood)
//   fixed LAT,LON[,KNOTS]   the same fix every second, e.g. "fixed 37.5665,126.9780"
//   nmea DEVICE-PATH        a GGA/RMC log in the device's files, e.g.
//                           "nmea \ResidentFlash\GPS\SeoulDrive.nmea", replayed in device time
// The time of every fix is the device clock's UTC time of the call, so a fix never disagrees with
// the device it is on. A replay starts at the first call: second t after it gives the log's t-th
// second (its GGA and RMC sentences of one time), and the log loops at its end. A second is a fix
// when every sentence of it says so (RMC status A, GGA quality above 0). Sentences with a bad
// checksum or bad fields are left out and reported on the debug output; other sentence types are
// passed over.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform::middleware {

constexpr size_t kGpsRecordSize = 88;

// One second of a GPS log.
struct NmeaSecond {
  bool fix = false;
  double latitude = 0;   // degrees, south negative
  double longitude = 0;  // degrees, west negative
  double knots = 0;      // from RMC; 0 without one
};

// The seconds of an NMEA log, in log order. `name` labels the debug lines of bad sentences.
std::vector<NmeaSecond> ParseNmeaLog(const std::string& text, const std::string& name);

}  // namespace platform::middleware

namespace platform::test {
// Reads "gps_source" again at the next GetGpsData call (a replay starts over there).
void ReloadGpsSource();
}  // namespace platform::test
