// Conversions of the track code: datum changes between the GPS (WGS84) and the dispatch server
// and track (Bessel), and the GPS receiver's UTC time text to seconds since 1970.
#pragma once

#include "platform/types.h"

// Molodensky shift WGS84 -> Bessel at height 0; degrees in, degrees out. Within a metre of a pole
// the longitude is not shifted. Near a pole the results may lie beyond +-180 and +-90 degrees.
void Wgs84ToBessel(double dLon, double dLat, double* pdLon, double* pdLat);

// Bessel -> WGS84 through earth-centred coordinates; degrees and metres. Not the inverse of
// Wgs84ToBessel: the two use different shifts, so a round trip moves a position by some metres.
void BesselToWgs84(double dLon, double dLat, double dHeight, double* pdLon, double* pdLat, double* pdHeight);

// The two halves of BesselToWgs84, on the ellipsoid of semi-axes a and b.
void GeodeticToEcef(double a, double b, double dLon, double dLat, double dHeight, double* pX, double* pY, double* pZ);
void EcefToGeodetic(double a, double b, double x, double y, double z, double* pdLon, double* pdLat, double* pdHeight);

// "YYYYMMDDhhmmss" taken as UTC -> seconds since 1970-01-01 00:00 UTC; NULL gives the current UTC
// time; 0 when the text is not such a date.
DWORD TimeTextToSeconds(const char* pszTime);
