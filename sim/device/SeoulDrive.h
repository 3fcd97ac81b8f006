// The replayed drive of the default device: a loop through central Seoul (City Hall, Gwanghwamun,
// Anguk, Jongno 3-ga, Euljiro, back to City Hall) as a 1 Hz NMEA log, RMC then GGA each second,
// made from a handful of street corners at city speed with a short halt at each corner's lights.
// The log's clock starts at 03:00:00 UTC; the GPS middleware replays it in device time.
#pragma once

#include <string>

namespace velk::sim {

// The log's text, LF line ends, every sentence with its checksum. Always the same bytes.
std::string SeoulDriveNmea();

}  // namespace velk::sim
