#include "SeoulDrive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velk::sim {
namespace {

struct Corner {
  double lat, lon;
  int haltSeconds;  // standing at the lights before driving on
};

// Clockwise along Sejong-daero, Yulgok-ro, Donhwamun-ro, Supyo-ro and Eulji-ro.
const Corner kRoute[] = {
    {37.56630, 126.97790, 8},   // Seoul City Hall
    {37.57140, 126.97680, 12},  // Gwanghwamun crossing
    {37.57520, 126.97690, 6},   // in front of Gwanghwamun, turning east
    {37.57650, 126.98560, 10},  // Anguk
    {37.57670, 126.99120, 5},   // Donhwamun, turning south
    {37.57110, 126.99180, 15},  // Jongno 3-ga
    {37.56620, 126.99160, 10},  // Euljiro 3-ga, turning west
    {37.56600, 126.98220, 8},   // Euljiro 1-ga
};
constexpr int kCorners = sizeof kRoute / sizeof kRoute[0];

constexpr double kEarthRadius = 6371000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kCruise = 9.0;   // m/s, about 32 km/h
constexpr double kAccel = 1.2;    // m/s^2, both ways
constexpr double kKnotsPerMs = 3600.0 / 1852.0;

// Local flat metres around City Hall: plenty for a few kilometres.
const double kMetresPerDegLat = kEarthRadius * kPi / 180.0;
const double kMetresPerDegLon = kMetresPerDegLat * std::cos(37.5663 * kPi / 180.0);

std::string Checked(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\n", sum);
  return "$" + body + tail;
}

std::string Angle(double deg, int degreeDigits, char pos, char neg) {
  double a = std::fabs(deg);
  int whole = static_cast<int>(a);
  double minutes = (a - whole) * 60.0;
  if (minutes >= 59.99995) whole += 1, minutes = 0;  // would print as 60.0000
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d%07.4f,%c", degreeDigits, whole, minutes, deg < 0 ? neg : pos);
  return buf;
}

struct Sample {
  double lat, lon, speed, course;
};

// One sample a second along the route: the car speeds up, cruises, brakes to stop at each corner
// and waits there; integrated in tenths of a second.
std::vector<Sample> Drive() {
  std::vector<Sample> out;
  const double dt = 0.1;
  double t = 0, nextSample = 0;
  for (int leg = 0; leg < kCorners; ++leg) {
    const Corner& a = kRoute[leg];
    const Corner& b = kRoute[(leg + 1) % kCorners];
    const double dx = (b.lon - a.lon) * kMetresPerDegLon, dy = (b.lat - a.lat) * kMetresPerDegLat;
    const double length = std::hypot(dx, dy);
    double course = std::atan2(dx, dy) * 180.0 / kPi;
    if (course < 0) course += 360.0;
    auto at = [&](double s, double v) {
      double f = s / length;
      return Sample{a.lat + (b.lat - a.lat) * f, a.lon + (b.lon - a.lon) * f, v, course};
    };
    for (int i = 0; i < a.haltSeconds * 10; ++i, t += dt)
      if (t >= nextSample - 1e-9) out.push_back(at(0, 0)), nextSample += 1.0;
    double s = 0, v = 0;
    while (s < length - 0.05) {
      if (t >= nextSample - 1e-9) out.push_back(at(s, v)), nextSample += 1.0;
      // Fastest speed from which the car still stops at the corner.
      double limit = std::sqrt(2.0 * kAccel * std::max(0.0, length - s));
      v = std::min({v + kAccel * dt, kCruise, std::max(limit, 0.5)});
      s = std::min(length, s + v * dt);
      t += dt;
    }
  }
  return out;
}

}  // namespace

std::string SeoulDriveNmea() {
  std::string log;
  const int start = 3 * 3600;  // 03:00:00 UTC, noon in Seoul
  std::vector<Sample> samples = Drive();
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    int sec = start + static_cast<int>(i);
    char time[16], rest[96];
    std::snprintf(time, sizeof time, "%02d%02d%02d.00", sec / 3600 % 24, sec / 60 % 60, sec % 60);
    std::string lat = Angle(s.lat, 2, 'N', 'S'), lon = Angle(s.lon, 3, 'E', 'W');
    std::snprintf(rest, sizeof rest, ",%.1f,%.1f,190126,,,A", s.speed * kKnotsPerMs, s.course);
    log += Checked(std::string("GPRMC,") + time + ",A," + lat + "," + lon + rest);
    log += Checked(std::string("GPGGA,") + time + "," + lat + "," + lon + ",1,09,0.9,38.0,M,18.5,M,,");
  }
  return log;
}

}  // namespace velk::sim
