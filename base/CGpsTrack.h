// The GPS ring: one point per second, oldest first, at most TRACK_MAX points. The track block is
// cut from its front, and each block removes what it sent, so two blocks never repeat a stretch.
//
// Not thread-safe: g_GpsTrack is touched only under g_csGpsTrack (see CGpsBlock).
// Nothing here allocates; removing points moves the rest in two block copies through the scratch
// half of m_aPoints.
//
//   m_aPoints: [0 .. m_wCount-1] live | [m_wCount .. 599] zero | [600 .. 1199] scratch | [1200] last added
#pragma once

#include "CGpsPoint.h"
#include "platform/types.h"

class CGpsTrack {
 public:
  enum { TRACK_MAX = 600, TRACK_DROP = 100, TRACK_SCRATCH = 600, TRACK_LAST = 1200 };

  CGpsTrack();

  void Add(int nHasFix, DWORD dwTime, LONG nLon, LONG nLat, LONG nSpeed);
  void DropOldest(unsigned int nCount);

  // Interval and base point of the next block: in restart mode point 0, else point n (the grid
  // point after the last sample sent), or 0 when that point does not exist yet.
  void SetInterval(int nInterval);
  DWORD GetBaseTime() const;
  LONG GetBaseLon() const;
  LONG GetBaseLat() const;

  // Delta-codes the points after the base into pPairs (2 bytes a pair), at most byMaxPairs pairs
  // on the sampling grid n seconds apart, then drops what it consumed; returns the pairs written.
  // *pnOverflow (may be NULL) becomes 1 when a jump too large for a delta ended the block.
  int Encode(char* pPairs, BYTE byMaxPairs, int nInterval, int* pnOverflow);

  WORD GetCount() const { return m_wCount; }
  int IsRestart() const { return m_nRestart; }
  const CGpsPoint& GetPoint(int nIndex) const { return m_aPoints[nIndex]; }
  const CGpsPoint& GetLastAdded() const { return m_aPoints[TRACK_LAST]; }

 private:
  void Append(const CGpsPoint& pt);
  void Clear();
  const CGpsPoint* BasePoint() const;

  CGpsPoint m_aPoints[TRACK_MAX + TRACK_SCRATCH + 1];
  WORD m_wCount;
  int m_nRestart;  // 1: the next block starts at point 0 with an absolute base
  BYTE m_byInterval;
};
