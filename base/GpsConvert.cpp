#include "GpsConvert.h"

#include <cmath>

#include "platform/clock.h"

namespace {

const double kRadPerDeg = 0.017453292519943295;
const double kDegPerRad = 57.29577951308232;

// WGS84 source ellipsoid of the Molodensky shift, and the shift to Bessel.
const double kWgsA = 6378137.0;
const double kWgsB = 6356752.314245179;
const double kWgsE2 = 0.0066943799901413165;
const double kWgsA1mE2 = 6335439.3272928195;  // a(1 - e^2)
const double kWgsAOverB = 1.0033640898209766;
const double kWgsBOverA = 0.9966471893352524;
const double kSin1Sec = 4.84813681109536e-6;
const double kToBesselDx = 128.0;
const double kToBesselDy = -481.0;
const double kToBesselDz = -664.0;
const double kToBesselDaOverA = -0.00011599703800655269;
const double kToBesselDf = -1.0037483e-5;

const double kBesselA = 6377397.155;
const double kBesselB = 6356078.962818189;
const double kToWgsDx = -147.0;
const double kToWgsDy = 506.0;
const double kToWgsDz = 687.0;

// 100 ns units from 1601-01-01 to 1970-01-01.
const ULONGLONG kFileTimeAt1970 = 116444736000000000ULL;

}  // namespace

void Wgs84ToBessel(double dLon, double dLat, double* pdLon, double* pdLat) {
  const double lam = dLon * kRadPerDeg;
  const double phi = dLat * kRadPerDeg;
  const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
  const double sinLam = std::sin(lam), cosLam = std::cos(lam);
  const double w = 1.0 - kWgsE2 * sinPhi * sinPhi;
  const double N = kWgsA / std::sqrt(w);
  const double M = kWgsA1mE2 / (w * std::sqrt(w));

  // At a pole the parallel shrinks to a point and the longitude means nothing: no shift there,
  // where the division would give an infinite one.
  const double dParallel = N * cosPhi;
  const double dLamSec =
      dParallel < 1.0 ? 0.0 : (-kToBesselDx * sinLam + kToBesselDy * cosLam) / (dParallel * kSin1Sec);
  const double dPhiSec = (-kToBesselDx * sinPhi * cosLam - kToBesselDy * sinPhi * sinLam + kToBesselDz * cosPhi +
                          kToBesselDaOverA * N * kWgsE2 * sinPhi * cosPhi +
                          kToBesselDf * (M * kWgsAOverB + N * kWgsBOverA) * sinPhi * cosPhi) /
                         (M * kSin1Sec);
  *pdLon = dLon + dLamSec / 3600.0;
  *pdLat = dLat + dPhiSec / 3600.0;
}

void GeodeticToEcef(double a, double b, double dLon, double dLat, double dHeight, double* pX, double* pY, double* pZ) {
  const double f = (a - b) / a;
  const double e2 = 2.0 * f - f * f;
  const double lam = dLon * kRadPerDeg;
  const double phi = dLat * kRadPerDeg;
  const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
  const double N = a / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
  *pX = (N + dHeight) * cosPhi * std::cos(lam);
  *pY = (N + dHeight) * cosPhi * std::sin(lam);
  *pZ = (N * (1.0 - e2) + dHeight) * sinPhi;
}

// Bowring's closed form: one step, exact to well under a millimetre near the surface.
void EcefToGeodetic(double a, double b, double x, double y, double z, double* pdLon, double* pdLat, double* pdHeight) {
  const double f = (a - b) / a;
  const double e2 = 2.0 * f - f * f;
  const double ep2 = (a * a - b * b) / (b * b);
  const double p = std::sqrt(x * x + y * y);
  const double theta = std::atan2(z * a, p * b);
  const double sinT = std::sin(theta), cosT = std::cos(theta);
  const double phi = std::atan2(z + ep2 * b * sinT * sinT * sinT, p - e2 * a * cosT * cosT * cosT);
  const double lam = std::atan2(y, x);
  const double sinPhi = std::sin(phi);
  const double N = a / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
  *pdHeight = p / std::cos(phi) - N;
  *pdLat = phi * kDegPerRad;
  *pdLon = lam * kDegPerRad;
}

void BesselToWgs84(double dLon, double dLat, double dHeight, double* pdLon, double* pdLat, double* pdHeight) {
  double x, y, z;
  GeodeticToEcef(kBesselA, kBesselB, dLon, dLat, dHeight, &x, &y, &z);
  EcefToGeodetic(kWgsA, kWgsB, x + kToWgsDx, y + kToWgsDy, z + kToWgsDz, pdLon, pdLat, pdHeight);
}

namespace {

// Reads exactly nDigits decimal digits; 0 when any of them is not a digit.
int ReadDigits(const char* p, int nDigits, int* pnValue) {
  int v = 0;
  for (int i = 0; i < nDigits; i++) {
    if (p[i] < '0' || p[i] > '9') return 0;
    v = v * 10 + (p[i] - '0');
  }
  *pnValue = v;
  return 1;
}

}  // namespace

DWORD TimeTextToSeconds(const char* pszTime) {
  SYSTEMTIME st = {};
  if (pszTime == NULL) {
    GetSystemTime(&st);
  } else {
    int year, month, day, hour, minute, second;
    // Each field stops at a NUL, so a short text never reads past its end.
    if (!ReadDigits(pszTime, 4, &year) || !ReadDigits(pszTime + 4, 2, &month) || !ReadDigits(pszTime + 6, 2, &day) ||
        !ReadDigits(pszTime + 8, 2, &hour) || !ReadDigits(pszTime + 10, 2, &minute) ||
        !ReadDigits(pszTime + 12, 2, &second))
      return 0;
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
  }
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return 0;
  const ULONGLONG t = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  if (t < kFileTimeAt1970) return 0;
  const ULONGLONG s = (t - kFileTimeAt1970) / 10000000ULL;
  if (s > 0xFFFFFFFFULL) return 0;
  return static_cast<DWORD>(s);
}
