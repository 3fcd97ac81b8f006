#include "CGpsBlock.h"

#include <cmath>
#include <cstring>

#include "CLogWriter.h"
#include "GpsConvert.h"

namespace {

void PutU32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v >> 24);
  p[1] = static_cast<BYTE>(v >> 16);
  p[2] = static_cast<BYTE>(v >> 8);
  p[3] = static_cast<BYTE>(v);
}

DWORD GetU32(const BYTE* p) {
  return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) | (static_cast<DWORD>(p[2]) << 8) | p[3];
}

const double kUnitsPerDegree = 36000.0;
const double kKmhPerKnot = 1.852;

// Degrees to the track's 1/36000 degree, held within +-limit degrees: near a pole the datum shift
// can carry a coordinate past its range, and a double beyond LONG has no defined conversion.
LONG ToUnits(double dDegrees, double dLimit) {
  if (dDegrees > dLimit) dDegrees = dLimit;
  if (dDegrees < -dLimit) dDegrees = -dLimit;
  return static_cast<LONG>(dDegrees * kUnitsPerDegree);
}

}  // namespace

CGpsBlock::CGpsBlock() {
  std::memset(m_abBlock, 0, sizeof(m_abBlock));
  m_abBlock[12] = INTERVAL_MIN;
}

void CGpsBlock::SetInterval(int nInterval) {
  if (nInterval < INTERVAL_MIN || nInterval > INTERVAL_MAX) return;
  if (g_GpsBlock.m_abBlock[12] != nInterval) g_GpsBlock.m_abBlock[12] = static_cast<BYTE>(nInterval);
}

WORD CGpsBlock::GetPairCount() const { return static_cast<WORD>((m_abBlock[13] << 8) | m_abBlock[14]); }

int CGpsBlock::HasPosition() const { return GetU32(m_abBlock + 4) != 0 && GetU32(m_abBlock + 8) != 0; }

void CGpsBlock::AddFix(const char* pszTime, double dLon, double dLat, double dSpeedKnots) {
  // The receiver's record comes from outside: a value that is not a coordinate would make the
  // integer conversion undefined.
  if (!(std::fabs(dLon) <= 180.0 && std::fabs(dLat) <= 90.0) || !(std::fabs(dSpeedKnots) < 1.0e6)) {
    WriteLog("%s %s[%d] 좌표 오류 lon[%f] lat[%f]\r\n", "<E>", "CGpsBlock::AddFix", __LINE__, dLon, dLat);
    return;
  }
  double dBesselLon, dBesselLat;
  Wgs84ToBessel(dLon, dLat, &dBesselLon, &dBesselLat);
  const LONG nLon = ToUnits(dBesselLon, 180.0);
  const LONG nLat = ToUnits(dBesselLat, 90.0);

  EnterCriticalSection(&g_csGpsTrack);
  const DWORD dwTime = TimeTextToSeconds(pszTime);
  if (dwTime != 0) g_GpsTrack.Add(1, dwTime, nLon, nLat, static_cast<LONG>(dSpeedKnots * kKmhPerKnot));
  LeaveCriticalSection(&g_csGpsTrack);
  if (dwTime == 0)
    WriteLog("%s %s[%d] 시간 변환 실패 [%.14s]\r\n", "<E>", "CGpsBlock::AddFix", __LINE__, pszTime ? pszTime : "");
}

void CGpsBlock::AddNoFix() {
  EnterCriticalSection(&g_csGpsTrack);
  g_GpsTrack.Add(0, TimeTextToSeconds(NULL), 0, 0, 0);
  LeaveCriticalSection(&g_csGpsTrack);
}

int CGpsBlock::FillTrack(char* pDst, int nDstSize, int* pnOverflow) {
  // Every caller passes a whole block; a shorter one still gets no more than it holds.
  if (pDst == NULL || nDstSize < HEAD_SIZE) return 0;
  int nMaxPairs = (nDstSize - HEAD_SIZE) / 2;
  if (nMaxPairs > MAX_PAIRS) nMaxPairs = MAX_PAIRS;

  EnterCriticalSection(&g_csGpsTrack);
  BYTE* pBlock = g_GpsBlock.m_abBlock;
  std::memset(pBlock, 0, 12);
  std::memset(pBlock + 13, 0, BLOCK_SIZE - 13);
  if (pBlock[12] < INTERVAL_MIN) pBlock[12] = INTERVAL_MIN;
  const int n = pBlock[12];

  g_GpsTrack.SetInterval(n);
  PutU32(pBlock, g_GpsTrack.GetBaseTime());
  PutU32(pBlock + 4, static_cast<DWORD>(g_GpsTrack.GetBaseLon()));
  PutU32(pBlock + 8, static_cast<DWORD>(g_GpsTrack.GetBaseLat()));
  const int nPairs =
      g_GpsTrack.Encode(reinterpret_cast<char*>(pBlock + HEAD_SIZE), static_cast<BYTE>(nMaxPairs), n, pnOverflow);
  pBlock[13] = static_cast<BYTE>(nPairs >> 8);
  pBlock[14] = static_cast<BYTE>(nPairs);

  const int nLength = HEAD_SIZE + 2 * nPairs;
  std::memcpy(pDst, pBlock, nLength);
  LeaveCriticalSection(&g_csGpsTrack);
  return nLength;
}
