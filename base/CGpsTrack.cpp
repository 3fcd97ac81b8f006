#include "CGpsTrack.h"

#include <cstdint>
#include <cstring>

namespace {

// The clock may step back this far (or repeat a second) without losing the track; a larger
// step back, or a gap of this many seconds, starts the track afresh.
const DWORD kMaxStepBack = 50;
const DWORD kMaxGap = 50;

const int kDeltaMax = 127;  // -128 is never a delta: 0x80 marks a second without fix
const char kNoFixMark = static_cast<char>(0x80);

}  // namespace

CGpsTrack::CGpsTrack() : m_wCount(0), m_nRestart(1), m_byInterval(2) { std::memset(m_aPoints, 0, sizeof(m_aPoints)); }

void CGpsTrack::Append(const CGpsPoint& pt) {
  m_aPoints[m_wCount] = pt;
  m_wCount++;
  m_aPoints[TRACK_LAST] = pt;
}

void CGpsTrack::Clear() {
  std::memset(m_aPoints, 0, sizeof(CGpsPoint) * TRACK_MAX);
  m_wCount = 0;
}

void CGpsTrack::Add(int nHasFix, DWORD dwTime, LONG nLon, LONG nLat, LONG nSpeed) {
  // A fix whose date did not convert carries no usable time: it must neither start the track
  // afresh nor store a 1970 point.
  if (nHasFix && dwTime == 0) return;
  if (m_wCount == TRACK_MAX) DropOldest(TRACK_DROP);

  if (!nHasFix) {
    if (m_wCount == 0) return;
    CGpsPoint pt = m_aPoints[m_wCount - 1];
    pt.m_dwTime++;
    pt.m_nFix = 0;
    Append(pt);
    return;
  }

  CGpsPoint pt;
  pt.m_dwTime = dwTime;
  pt.m_nLon = nLon;
  pt.m_nLat = nLat;
  pt.m_nSpeed = nSpeed;
  pt.m_nFix = 1;
  if (m_wCount == 0) {
    Append(pt);
    return;
  }

  const DWORD dwNewest = m_aPoints[m_wCount - 1].m_dwTime;
  if (dwTime <= dwNewest) {
    if (dwNewest - dwTime <= kMaxStepBack) return;
    Clear();
    Append(pt);
    return;
  }
  const DWORD dwGap = dwTime - dwNewest - 1;
  if (dwGap == 0) {
    Append(pt);
    return;
  }
  if (dwGap >= kMaxGap) {
    Clear();
    Append(pt);
    return;
  }
  if (m_wCount + dwGap >= TRACK_MAX) DropOldest(TRACK_DROP);
  // The receiver skipped seconds: hold the last position so the sampling grid stays one per second.
  CGpsPoint fill = m_aPoints[m_wCount - 1];
  fill.m_nFix = 1;
  for (DWORD i = 0; i < dwGap; i++) {
    fill.m_dwTime++;
    Append(fill);
  }
  Append(pt);
}

void CGpsTrack::DropOldest(unsigned int nCount) {
  if (nCount == 0) return;
  unsigned int c = nCount;
  if (c > m_wCount) c = m_wCount;
  if (c == m_wCount) {
    Clear();
    return;
  }
  const unsigned int nKeep = m_wCount - c;
  std::memcpy(&m_aPoints[TRACK_MAX], &m_aPoints[c], sizeof(CGpsPoint) * nKeep);
  std::memcpy(&m_aPoints[0], &m_aPoints[TRACK_MAX], sizeof(CGpsPoint) * nKeep);
  std::memset(&m_aPoints[nKeep], 0, sizeof(CGpsPoint) * c);
  m_wCount = static_cast<WORD>(nKeep);
}

void CGpsTrack::SetInterval(int nInterval) { m_byInterval = static_cast<BYTE>(nInterval); }

const CGpsPoint* CGpsTrack::BasePoint() const {
  if (m_nRestart) return &m_aPoints[0];
  if (m_byInterval < m_wCount) return &m_aPoints[m_byInterval];
  return NULL;
}

DWORD CGpsTrack::GetBaseTime() const {
  const CGpsPoint* p = BasePoint();
  return p ? p->m_dwTime : 0;
}

LONG CGpsTrack::GetBaseLon() const {
  const CGpsPoint* p = BasePoint();
  return p ? p->m_nLon : 0;
}

LONG CGpsTrack::GetBaseLat() const {
  const CGpsPoint* p = BasePoint();
  return p ? p->m_nLat : 0;
}

int CGpsTrack::Encode(char* pPairs, BYTE byMaxPairs, int nInterval, int* pnOverflow) {
  if (nInterval < 1) return 0;
  const int n = nInterval;
  const int nCount = m_wCount;
  int i = 0;
  int nCut = 0;  // index of the last point consumed
  LONG nRefLon = 0, nRefLat = 0;

  for (;;) {
    int nBase, d;
    if (m_nRestart) {
      nBase = i * n;
      d = (i + 1) * n;
    } else {
      nBase = (i + 1) * n;
      d = (i + 2) * n;
      // The base went out in the head even though no sample follows it: it is consumed.
      if (nBase < nCount && nCount <= d) nCut = nBase;
    }
    if (d >= nCount) {
      m_nRestart = 0;
      break;
    }
    if (!m_aPoints[d].m_nFix) {
      for (int j = 1; j < n; j++) {
        if (m_aPoints[d - j].m_nFix) {
          d -= j;
          break;
        }
      }
    }
    const CGpsPoint& pt = m_aPoints[d];
    if (nRefLon == 0) {
      nRefLon = m_aPoints[nBase].m_nLon;
      nRefLat = m_aPoints[nBase].m_nLat;
    }
    const int64_t nDLon = static_cast<int64_t>(pt.m_nLon) - nRefLon;
    const int64_t nDLat = static_cast<int64_t>(pt.m_nLat) - nRefLat;
    if (pt.m_nFix && (nDLon < -kDeltaMax || nDLon > kDeltaMax || nDLat < -kDeltaMax || nDLat > kDeltaMax)) {
      // Too far for a delta: the next block starts afresh from this point with an absolute base.
      if (pnOverflow) *pnOverflow = 1;
      nCut = d;
      m_nRestart = 1;
      break;
    }
    if (i >= byMaxPairs) {
      m_nRestart = 0;
      break;
    }
    if (pt.m_nFix) {
      pPairs[2 * i] = static_cast<char>(nDLon);
      pPairs[2 * i + 1] = static_cast<char>(nDLat);
      nRefLon = pt.m_nLon;
      nRefLat = pt.m_nLat;
    } else {
      pPairs[2 * i] = kNoFixMark;
      pPairs[2 * i + 1] = kNoFixMark;
    }
    i++;
    nCut = d;
  }
  if (nCut > 0) DropOldest(nCut);
  return i;
}
