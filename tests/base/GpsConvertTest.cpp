// Datum conversions against PROJ, and the GPS time text.
//
// Reference values were computed once with PROJ 9.1 cs2cs (Debian proj-bin):
//   WGS84 -> Bessel:  cs2cs --3d -f %.10f +proj=longlat +datum=WGS84
//                       +to +proj=longlat +ellps=bessel +towgs84=-128,481,664
//   Bessel -> WGS84:  cs2cs --3d -f %.10f +proj=longlat +ellps=bessel +towgs84=-147,506,687
//                       +to +proj=longlat +datum=WGS84
//   WGS84 -> ECEF:    cs2cs --3d -f %.6f +proj=longlat +datum=WGS84 +to +proj=geocent +datum=WGS84
// PROJ applies the shift exactly, through earth-centred coordinates.
#include <gtest/gtest.h>

#include <cmath>

#include "GpsConvert.h"
#include "platform/clock.h"
#include "support/DeviceTest.h"

namespace {

// The Molodensky formulae are a first-order approximation of the exact shift PROJ applies; over
// Korea the two differ by up to 3e-7 degree (3 cm). 1e-6 degree is 0.036 of the track's unit.
const double kMolodenskyTolDeg = 1e-6;
// Bowring's one-step inversion is exact to far below this near the surface (a tenth of a mm).
const double kEcefTolDeg = 1e-9;
const double kEcefTolM = 1e-6;

struct DatumCase {
  const char* name;
  double lon, lat, h;     // input
  double lonX, latX, hX;  // cs2cs
};

const DatumCase kToBessel[] = {
    {"Seoul", 126.9780, 37.5665, 0, 126.9801176464, 37.5637127351, 0},
    {"Busan", 129.0756, 35.1796, 0, 129.0778378900, 35.1765020772, 0},
    {"Jeju", 126.5312, 33.4996, 0, 126.5331745818, 33.4963587491, 0},
    {"Goseong", 128.5000, 38.3000, 0, 128.5022781065, 38.2972696785, 0},
    {"Baengnyeong", 124.6000, 37.9700, 0, 124.6019095298, 37.9673005635, 0},
};

const DatumCase kToWgs84[] = {
    {"Seoul", 126.9780, 37.5665, 0, 126.9758840924, 37.5692786328, 94.1777030742},
    {"Busan", 129.0756, 35.1796, 0, 129.0733511722, 35.1827039622, 74.8039189819},
    {"Jeju", 126.5312, 33.4996, 0, 126.5292296879, 33.5028575017, 71.5713618919},
    {"Goseong", 128.5000, 38.3000, 0, 128.4977141232, 38.3027172446, 94.0294505879},
    {"Baengnyeong", 124.6000, 37.9700, 0, 124.5981070371, 37.9726885300, 102.1092423685},
    {"Height100", 127.0000, 37.5000, 100, 126.9978838641, 37.5027871142, 193.7623146772},
    {"Height1500", 128.9000, 37.8000, 1500, 128.8976915691, 37.8027855264, 1590.2558312481},
};

TEST(GpsDatum, Wgs84ToBesselMatchesProj) {
  for (const DatumCase& c : kToBessel) {
    SCOPED_TRACE(c.name);
    double lon = 0, lat = 0;
    Wgs84ToBessel(c.lon, c.lat, &lon, &lat);
    EXPECT_NEAR(lon, c.lonX, kMolodenskyTolDeg);
    EXPECT_NEAR(lat, c.latX, kMolodenskyTolDeg);
  }
}

TEST(GpsDatum, BesselToWgs84MatchesProj) {
  for (const DatumCase& c : kToWgs84) {
    SCOPED_TRACE(c.name);
    double lon = 0, lat = 0, h = 0;
    BesselToWgs84(c.lon, c.lat, c.h, &lon, &lat, &h);
    EXPECT_NEAR(lon, c.lonX, kEcefTolDeg);
    EXPECT_NEAR(lat, c.latX, kEcefTolDeg);
    EXPECT_NEAR(h, c.hX, kEcefTolM);
  }
}

TEST(GpsDatum, EcefHalvesMatchProj) {
  const double a = 6378137.0, b = 6356752.314245179;
  struct {
    const char* name;
    double lon, lat, h, x, y, z;
  } const cases[] = {
      {"Seoul", 126.9780, 37.5665, 0, -3044779.970191, 4043789.111365, 3867416.976876},
      {"Height1500", 128.9, 37.8, 1500, -3169487.179177, 3927988.520167, 3888846.525851},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double x, y, z;
    GeodeticToEcef(a, b, c.lon, c.lat, c.h, &x, &y, &z);
    EXPECT_NEAR(x, c.x, 1e-5);
    EXPECT_NEAR(y, c.y, 1e-5);
    EXPECT_NEAR(z, c.z, 1e-5);
    double lon, lat, h;
    EcefToGeodetic(a, b, c.x, c.y, c.z, &lon, &lat, &h);
    EXPECT_NEAR(lon, c.lon, kEcefTolDeg);
    EXPECT_NEAR(lat, c.lat, kEcefTolDeg);
    EXPECT_NEAR(h, c.h, kEcefTolM);
  }
}

TEST(GpsTime, TimeTextToSeconds) {
  struct {
    const char* text;
    DWORD seconds;
  } const cases[] = {
      {"19700101000001", 1u},          {"20231114221320", 1700000000u}, {"20240229235959", 1709251199u},  // leap day
      {"21060207062815", 4294967295u},  // the last second a u32 holds
      {"21060207062816", 0},
      {"21060207062817", 0},           {"19691231235959", 0},           {"20230229000000", 0},  // no such day
      {"20231301000000", 0},           {"20231114241320", 0},           {"2023111422132", 0},   // 13 digits
      {"2023111422132x", 0},           {"2023-11-14 22:13", 0},         {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TimeTextToSeconds(c.text), c.seconds);
  }
}

class GpsTimeDevice : public velk::test::DeviceTest {};

TEST_F(GpsTimeDevice, NullIsTheDeviceUtcNow) {
  platform::test::UseManualClock(1700000000000LL + 999);
  EXPECT_EQ(TimeTextToSeconds(NULL), 1700000000u);
  platform::test::AdvanceClock(61000);
  EXPECT_EQ(TimeTextToSeconds(NULL), 1700000061u);
}

}  // namespace
