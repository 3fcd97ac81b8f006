// The track block every dispatch request carries (1,215 bytes, big-endian):
//
//   0-3 base time | 4-7 base lon | 8-11 base lat | 12 interval n | 13-14 pairs | 15.. pairs
//
// Pair k is (dlon, dlat) in 1/36000 degree as signed bytes, from the previous sample to sample k;
// 0x80 0x80 is a sample without fix. Only 15 + 2 x pairs bytes go on the wire.
//
// g_GpsBlock is where points arrive (AddFix, AddNoFix from the GPS reader thread) and where each
// request's block is assembled (FillTrack, from the request threads), all under g_csGpsTrack.
// SetInterval writes the interval byte without the lock: a single byte, from the UI thread.
// Request messages hold their own CGpsBlock as the destination of FillTrack.
#pragma once

#include "CGpsTrack.h"
#include "platform/sync.h"
#include "platform/types.h"

class CGpsBlock {
 public:
  enum {
    BLOCK_SIZE = 1215,
    HEAD_SIZE = 15,
    DATA_SIZE = BLOCK_SIZE - HEAD_SIZE,
    MAX_PAIRS = 88,
    INTERVAL_MIN = 2,
    INTERVAL_MAX = 10,
  };

  CGpsBlock();

  // The server's sampling interval for g_GpsBlock; values outside 2..10 are ignored.
  static void SetInterval(int nInterval);
  // One second of the GPS: a fix in WGS84 degrees with its UTC time text "YYYYMMDDhhmmss" and
  // speed in knots, or a second without fix; both go to g_GpsTrack.
  static void AddFix(const char* pszTime, double dLon, double dLat, double dSpeedKnots);
  static void AddNoFix();
  // Assembles the next block from g_GpsTrack in g_GpsBlock (consuming the points sent) and copies
  // its 15 + 2 x pairs bytes to pDst; returns that length. *pnOverflow (may be NULL) becomes 1
  // when a jump too large for a delta cut the block short.
  static int FillTrack(char* pDst, int nDstSize, int* pnOverflow);

  WORD GetPairCount() const;
  int HasPosition() const;
  BYTE GetInterval() const { return m_abBlock[12]; }
  BYTE* GetData() { return m_abBlock; }
  const BYTE* GetData() const { return m_abBlock; }

 private:
  BYTE m_abBlock[BLOCK_SIZE];
};

extern CRITICAL_SECTION g_csGpsTrack;  // guards g_GpsTrack and the assembly in g_GpsBlock
extern CGpsBlock g_GpsBlock;
extern CGpsTrack g_GpsTrack;
