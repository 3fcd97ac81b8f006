// The GPS ring and the track block: add rules, and the blocks the dispatch requests send.
// Expected blocks are written from the block layout:
//   base time (4) | base lon (4) | base lat (4) | interval (1) | pairs (2) | (dlon, dlat) pairs
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CGpsBlock.h"
#include "CGpsTrack.h"
#include "support/DeviceTest.h"

namespace {

// Round numbers so the literals read: T = 0x65000000, X = 0x00450000, Y = 0x00140000.
const DWORD T = 0x65000000u;
const LONG X = 0x00450000;
const LONG Y = 0x00140000;

std::string FromHex(const char* hex) {
  std::string out;
  int hi = -1;
  for (const char* p = hex; *p; p++) {
    if (*p == ' ') continue;
    const int v = (*p <= '9') ? *p - '0' : (*p | 0x20) - 'a' + 10;
    if (hi < 0) {
      hi = v;
    } else {
      out += static_cast<char>(hi * 16 + v);
      hi = -1;
    }
  }
  return out;
}

std::string Repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

class GpsTrackTest : public velk::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    g_GpsTrack = CGpsTrack();
    g_GpsBlock = CGpsBlock();
  }
  // Second k of the track at X + dx, Y + dy.
  static void Fix(int k, int dx, int dy) { g_GpsTrack.Add(1, T + k, X + dx, Y + dy, 0); }
  static void NoFix() { g_GpsTrack.Add(0, 0, 0, 0, 0); }
};

// ---- Add rules ----

enum StepKind { FIX, FIXES, NOFIX, FIX_NO_DATE };
struct AddStep {
  StepKind kind;
  int k0 = 0, k1 = 0;  // FIX: second k0 at X + k0; FIXES: seconds k0..k1 at X + k
};

struct AddCase {
  const char* name;
  std::vector<AddStep> steps;
  int count;
  int firstK, lastK;  // seconds of the oldest and newest point
  int lastFix;
};

void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class GpsTrackAdd : public GpsTrackTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(GpsTrackAdd, Rules) {
  for (const AddStep& s : GetParam().steps) {
    switch (s.kind) {
      case FIX: Fix(s.k0, s.k0, 0); break;
      case FIXES:
        for (int k = s.k0; k <= s.k1; k++) Fix(k, k, 0);
        break;
      case NOFIX: NoFix(); break;
      case FIX_NO_DATE: g_GpsTrack.Add(1, 0, X + 7, Y, 0); break;
    }
  }
  const AddCase& c = GetParam();
  ASSERT_EQ(g_GpsTrack.GetCount(), c.count);
  if (c.count == 0) return;
  const CGpsPoint& first = g_GpsTrack.GetPoint(0);
  const CGpsPoint& last = g_GpsTrack.GetPoint(c.count - 1);
  EXPECT_EQ(first.m_dwTime, T + c.firstK);
  EXPECT_EQ(last.m_dwTime, T + c.lastK);
  EXPECT_EQ(last.m_nFix, c.lastFix);
  EXPECT_EQ(std::memcmp(&g_GpsTrack.GetLastAdded(), &last, sizeof(CGpsPoint)), 0);
  // Slots behind the live points are cleared.
  EXPECT_EQ(g_GpsTrack.GetPoint(c.count).m_dwTime, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GpsTrackAdd,
    ::testing::Values(AddCase{"NextSecondAppends", {{FIX, 0}, {FIX, 1}}, 2, 0, 1, 1},
                      AddCase{"SameSecondIgnored", {{FIX, 5}, {FIX, 5}, {FIX, 5}}, 1, 5, 5, 1},
                      AddCase{"StepBack50Ignored", {{FIX, 100}, {FIX, 50}}, 1, 100, 100, 1},
                      AddCase{"StepBack51Restarts", {{FIX, 100}, {FIX, 101}, {FIX, 50}}, 1, 50, 50, 1},
                      AddCase{"Gap29Filled", {{FIX, 0}, {FIX, 30}}, 31, 0, 30, 1},
                      AddCase{"Gap49Filled", {{FIX, 0}, {FIX, 50}}, 51, 0, 50, 1},
                      AddCase{"Gap50Restarts", {{FIX, 0}, {FIX, 1}, {FIX, 52}}, 1, 52, 52, 1},
                      AddCase{"NoFixOnEmptyAddsNothing", {{NOFIX}, {NOFIX}}, 0, 0, 0, 0},
                      AddCase{"NoFixRepeatsNewest", {{FIX, 0}, {NOFIX}, {NOFIX}}, 3, 0, 2, 0},
                      AddCase{"FixAfterNoFix", {{FIX, 0}, {NOFIX}, {FIX, 2}}, 3, 0, 2, 1},
                      AddCase{"Point601DropsOldest100", {{FIXES, 0, 599}, {FIX, 600}}, 501, 100, 600, 1},
                      AddCase{"NoFixWhenFullDropsOldest100", {{FIXES, 0, 599}, {NOFIX}}, 501, 100, 600, 0},
                      AddCase{"GapFillingTo600DropsFirst", {{FIXES, 0, 579}, {FIX, 600}}, 501, 100, 600, 1},
                      AddCase{"FixWithoutDateSkipped", {{FIX, 200}, {FIX_NO_DATE}}, 1, 200, 200, 1},
                      AddCase{"FixWithoutDateOnEmptySkipped", {{FIX_NO_DATE}}, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST_F(GpsTrackTest, GapIsFilledWithTheOldPosition) {
  Fix(0, 3, 4);
  Fix(4, 9, 9);
  ASSERT_EQ(g_GpsTrack.GetCount(), 5);
  for (int k = 1; k <= 3; k++) {
    SCOPED_TRACE(k);
    const CGpsPoint& p = g_GpsTrack.GetPoint(k);
    EXPECT_EQ(p.m_dwTime, T + k);
    EXPECT_EQ(p.m_nLon, X + 3);
    EXPECT_EQ(p.m_nLat, Y + 4);
    EXPECT_EQ(p.m_nFix, 1);
  }
  EXPECT_EQ(g_GpsTrack.GetPoint(4).m_nLon, X + 9);
}

TEST_F(GpsTrackTest, DropOldest) {
  for (int k = 0; k < 10; k++) Fix(k, k, 0);
  g_GpsTrack.DropOldest(0);
  EXPECT_EQ(g_GpsTrack.GetCount(), 10);
  g_GpsTrack.DropOldest(4);
  ASSERT_EQ(g_GpsTrack.GetCount(), 6);
  EXPECT_EQ(g_GpsTrack.GetPoint(0).m_dwTime, T + 4);
  EXPECT_EQ(g_GpsTrack.GetPoint(5).m_dwTime, T + 9);
  EXPECT_EQ(g_GpsTrack.GetPoint(6).m_dwTime, 0u);
  g_GpsTrack.DropOldest(1000);
  EXPECT_EQ(g_GpsTrack.GetCount(), 0);
  EXPECT_EQ(g_GpsTrack.GetPoint(0).m_dwTime, 0u);
}

// ---- Blocks ----

enum BlockStepKind { P, RUN, NF, FILL };
struct BlockStep {
  BlockStepKind kind;
  int k, dx, dy;     // P: second k at X + dx, Y + dy; RUN: seconds k..dx at X + k, Y + dy * k
  const char* hex;   // FILL: the expected block
  std::string tail;  // FILL: appended to hex (long runs of pairs)
  int overflow;      // FILL
  int countAfter;    // FILL: points left in the ring
};

BlockStep Pt(int k, int dx, int dy) { return {P, k, dx, dy, nullptr, "", 0, 0}; }
BlockStep Run(int k0, int k1, int sy) { return {RUN, k0, k1, sy, nullptr, "", 0, 0}; }
BlockStep NoFixStep() { return {NF, 0, 0, 0, nullptr, "", 0, 0}; }
BlockStep Fill(const char* hex, int overflow, int countAfter, std::string tail = "") {
  return {FILL, 0, 0, 0, hex, tail, overflow, countAfter};
}

struct BlockCase {
  const char* name;
  int interval;
  std::vector<BlockStep> steps;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class GpsBlockFill : public GpsTrackTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(GpsBlockFill, Blocks) {
  const BlockCase& c = GetParam();
  CGpsBlock::SetInterval(c.interval);
  int nFill = 0;
  for (const BlockStep& s : c.steps) {
    switch (s.kind) {
      case P: Fix(s.k, s.dx, s.dy); break;
      case RUN:
        for (int k = s.k; k <= s.dx; k++) Fix(k, k, s.dy * k);
        break;
      case NF: NoFix(); break;
      case FILL: {
        SCOPED_TRACE("block " + std::to_string(++nFill));
        const std::string want = FromHex(s.hex) + FromHex(s.tail.c_str());
        // A request message's own block is the destination, as on the wire.
        CGpsBlock msg;
        std::memset(msg.GetData(), 0xEE, CGpsBlock::BLOCK_SIZE);
        int overflow = 0;
        const int len = CGpsBlock::FillTrack(reinterpret_cast<char*>(msg.GetData()), CGpsBlock::BLOCK_SIZE, &overflow);
        ASSERT_EQ(len, static_cast<int>(want.size()));
        EXPECT_EQ(velk::test::Hex(std::string(reinterpret_cast<char*>(msg.GetData()), len)), velk::test::Hex(want));
        EXPECT_EQ(msg.GetData()[len], 0xEE) << "wrote beyond the block's length";
        EXPECT_EQ(msg.GetPairCount(), (len - 15) / 2);
        EXPECT_EQ(overflow, s.overflow);
        EXPECT_EQ(g_GpsTrack.GetCount(), s.countAfter);
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GpsBlockFill,
    ::testing::Values(
        BlockCase{"RestartGridThenContinuation",
                  2,
                  {Run(0, 6, -1), Fill("65000000 00450000 00140000 02 0003 02FE 02FE 02FE", 0, 1),
                   // the last sample is now point 0: the next base is the grid point 2 s later
                   Run(7, 12, -1), Fill("65000008 00450008 0013FFF8 02 0002 02FE 02FE", 0, 1)}},
        BlockCase{"ShortTrackBaseOnlyThenNoBase",
                  2,
                  {Run(0, 1, 1), Fill("65000000 00450000 00140000 02 0000", 0, 2),
                   Fill("00000000 00000000 00000000 02 0000", 0, 2), Run(2, 2, 1),
                   Fill("65000002 00450002 00140002 02 0000", 0, 1)}},
        BlockCase{"EmptyTrack", 2, {Fill("00000000 00000000 00000000 02 0000", 0, 0)}},
        // n = 3: sample 3 takes point 1 (two back), sample 6 takes point 5 (one back).
        BlockCase{"NoFixSampleTakesFixedPredecessor",
                  3,
                  {Pt(0, 0, 0), Pt(1, 5, 1), NoFixStep(), NoFixStep(), Pt(4, 8, 3), Pt(5, 9, 4), NoFixStep(),
                   Fill("65000000 00450000 00140000 03 0002 0501 0403", 0, 2)}},
        BlockCase{"NoFixRunMarkedThenDeltaFromLastFix",
                  2,
                  {Pt(0, 0, 0), Pt(1, 1, 2), Pt(2, 2, 4), NoFixStep(), NoFixStep(), NoFixStep(), Pt(6, 5, -3),
                   Fill("65000000 00450000 00140000 02 0003 0204 8080 03F9", 0, 1)}},
        BlockCase{"FilledGapCodedAsFixes",
                  2,
                  {Pt(0, 0, 0), Pt(3, 3, 3), Fill("65000000 00450000 00140000 02 0001 0000", 0, 2)}},
        BlockCase{"Delta127FitsDelta128RestartsAtTheJump",
                  2,
                  {Pt(0, 0, 0), Pt(1, 60, 0), Pt(2, 127, 0), Pt(3, 200, 0), Pt(4, 255, 0), Pt(5, 256, -1),
                   Pt(6, 257, -2), Fill("65000000 00450000 00140000 02 0001 7F00", 1, 3),
                   Fill("65000004 004500FF 00140000 02 0001 02FE", 0, 1)}},
        BlockCase{"DeltaMinus128OverflowsBeforeAnyPair",
                  2,
                  {Pt(0, 0, 0), Pt(1, 0, -100), Pt(2, 0, -128), Fill("65000000 00450000 00140000 02 0000", 1, 1),
                   Fill("65000002 00450000 0013FF80 02 0000", 0, 1)}},
        BlockCase{"EightyEightPairsThenTheRest",
                  2,
                  {Run(0, 199, 0), Fill("65000000 00450000 00140000 02 0058", 0, 24, Repeat("0200", 88)),
                   Fill("650000B2 004500B2 00140000 02 000A", 0, 2, Repeat("0200", 10))}},
        BlockCase{"ServerInterval5", 5, {Run(0, 10, 2), Fill("65000000 00450000 00140000 05 0002 050A 050A", 0, 1)}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// A destination shorter than a block gets only the pairs it holds; the rest stays in the ring.
TEST_F(GpsTrackTest, ShortDestinationGetsWhatFits) {
  for (int k = 0; k <= 10; k++) Fix(k, k, 0);
  char buf[21];
  std::memset(buf, 0xEE, sizeof(buf));
  EXPECT_EQ(CGpsBlock::FillTrack(buf, 14, NULL), 0);
  EXPECT_EQ(g_GpsTrack.GetCount(), 11);
  EXPECT_EQ(CGpsBlock::FillTrack(buf, 20, NULL), 19);
  EXPECT_EQ(velk::test::Hex(std::string(buf, 21)),
            velk::test::Hex(FromHex("65000000 00450000 00140000 02 0002 0200 0200 EE EE")));
  EXPECT_EQ(g_GpsTrack.GetCount(), 7);  // points 4..10
}

TEST_F(GpsTrackTest, SetIntervalKeepsOnly2To10) {
  struct {
    int n;
    int want;
  } const cases[] = {{5, 5}, {1, 5}, {11, 5}, {-3, 5}, {10, 10}, {2, 2}};
  for (const auto& c : cases) {
    CGpsBlock::SetInterval(c.n);
    EXPECT_EQ(g_GpsBlock.GetInterval(), c.want) << "after SetInterval(" << c.n << ")";
  }
}

TEST_F(GpsTrackTest, HasPositionNeedsBothCoordinates) {
  CGpsBlock b;
  EXPECT_EQ(b.HasPosition(), 0);
  EXPECT_EQ(b.GetInterval(), 2);
  b.GetData()[7] = 1;
  EXPECT_EQ(b.HasPosition(), 0);
  b.GetData()[8] = 1;
  EXPECT_EQ(b.HasPosition(), 1);
}

// ---- From the GPS reader's calls ----

TEST_F(GpsTrackTest, AddFixConvertsToBesselUnits) {
  // Seoul City Hall; Bessel 126.9801176464, 37.5637127351 by cs2cs (see GpsConvertTest.cpp).
  CGpsBlock::AddFix("20231114221320", 126.9780, 37.5665, 100.0);
  ASSERT_EQ(g_GpsTrack.GetCount(), 1);
  const CGpsPoint& p = g_GpsTrack.GetPoint(0);
  EXPECT_EQ(p.m_dwTime, 1700000000u);
  EXPECT_EQ(p.m_nLon, 4571284);  // 126.98011765 x 36000, truncated
  EXPECT_EQ(p.m_nLat, 1352293);
  EXPECT_EQ(p.m_nSpeed, 185);  // 100 knots = 185.2 km/h
  EXPECT_EQ(p.m_nFix, 1);

  // A date that does not convert is skipped; it does not empty the ring.
  CGpsBlock::AddFix("20231301000000", 126.9780, 37.5665, 0);
  CGpsBlock::AddFix("garbage", 126.9780, 37.5665, 0);
  // Values that are not coordinates are skipped too.
  CGpsBlock::AddFix("20231114221321", NAN, 37.5665, 0);
  CGpsBlock::AddFix("20231114221321", 126.9780, 1e300, 0);
  EXPECT_EQ(g_GpsTrack.GetCount(), 1);

  CGpsBlock::AddFix("20231114221321", 126.9780, 37.5665, 0);
  CGpsBlock::AddNoFix();
  ASSERT_EQ(g_GpsTrack.GetCount(), 3);
  EXPECT_EQ(g_GpsTrack.GetPoint(2).m_dwTime, 1700000002u);
  EXPECT_EQ(g_GpsTrack.GetPoint(2).m_nFix, 0);
  EXPECT_EQ(g_GpsTrack.GetPoint(2).m_nLon, 4571284);
}

// The ends of the coordinate ranges reach the track inside its ranges (1/36000 degree: longitude
// within +-6480000, latitude within +-3240000). At a pole the longitude is not shifted.
TEST_F(GpsTrackTest, AddFixKeepsThePolesAndTheDateLineInRange) {
  struct Case {
    const char* name;
    double lon, lat;
    LONG lonMin, lonMax, latMin, latMax;
  };
  const double kLargestLat = 89 + 59.9999 / 60;  // "8959.9999": ddmm.mmmm at its largest below 90
  const double kLargestLon = 179 + 59.9999 / 60;  // "17959.9999"
  const Case cases[] = {
      {"north pole", 127.0, 90.0, 4572000, 4572000, 3239000, 3240000},
      {"south pole", 127.0, -90.0, 4572000, 4572000, -3240000, -3239000},
      {"south pole on the date line", -180.0, -90.0, -6480000, -6480000, -3240000, -3239000},
      {"date line east", 180.0, 37.5, 6479000, 6480000, 1349000, 1350000},
      {"date line west", -180.0, 37.5, -6480000, -6479000, 1349000, 1350000},
      {"largest NMEA minutes north-east", kLargestLon, kLargestLat, 6479000, 6480000, 3239000, 3240000},
      {"largest NMEA minutes south-west", -kLargestLon, -kLargestLat, -6480000, -6479000, -3240000, -3239000},
      {"largest NMEA minutes on the equator", kLargestLon, 0.0, 6479000, 6480000, -1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_GpsTrack = CGpsTrack();
    CGpsBlock::AddFix("20231114221320", c.lon, c.lat, 0.0);
    ASSERT_EQ(g_GpsTrack.GetCount(), 1);
    const CGpsPoint& p = g_GpsTrack.GetPoint(0);
    EXPECT_GE(p.m_nLon, c.lonMin);
    EXPECT_LE(p.m_nLon, c.lonMax);
    EXPECT_GE(p.m_nLat, c.latMin);
    EXPECT_LE(p.m_nLat, c.latMax);
  }
}

// The reader thread adds while a request thread fills blocks: every block stays on one 2 s grid.
// After each round of seconds the reader waits for blocks, so the two overlap however the
// threads are scheduled; within a round they run freely.
TEST_F(GpsTrackTest, ConcurrentAddAndFill) {
  const int kSeconds = 3000;
  const int kRound = 200;
  std::mutex mu;
  std::condition_variable filled;
  int fills = 0;
  bool done = false, quit = false;
  std::thread reader([&] {
    for (int k = 0; k < kSeconds; k++) {
      const time_t t = static_cast<time_t>(1700000000) + k;
      struct tm tm;
      gmtime_r(&t, &tm);
      char text[64];
      std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
      // 1e-4 degree of longitude a second: about 3.6 units, 7 per sample.
      CGpsBlock::AddFix(text, 127.0 + k * 1e-4, 37.5, 0);
      if ((k + 1) % kRound == 0) {
        std::unique_lock<std::mutex> lock(mu);
        // The second block from now is filled wholly after this round's seconds were added.
        const int want = fills + 2;
        filled.wait(lock, [&] { return fills >= want || quit; });
      }
    }
    std::lock_guard<std::mutex> lock(mu);
    done = true;
  });
  DWORD lastBase = 0;
  auto fillAll = [&] {
    for (bool finalPass = false; !finalPass;) {
      {
        std::lock_guard<std::mutex> lock(mu);
        finalPass = done;
      }
      char buf[CGpsBlock::BLOCK_SIZE];
      int overflow = 0;
      const int len = CGpsBlock::FillTrack(buf, sizeof(buf), &overflow);
      ASSERT_GE(len, 15);
      ASSERT_EQ(overflow, 0);
      const BYTE* b = reinterpret_cast<const BYTE*>(buf);
      const DWORD base = (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | b[3];
      ASSERT_EQ((b[13] << 8 | b[14]) * 2 + 15, len);
      if (base != 0) {
        ASSERT_GT(base, lastBase);
        lastBase = base;
      }
      for (int i = 15; i < len; i += 2) {
        // 2 s of 1e-4 degree is 7.2 units east; the datum shift moves the latitude by a fifth of a
        // unit over the whole run, so it may cross one unit boundary.
        ASSERT_GE(static_cast<signed char>(buf[i]), 6);
        ASSERT_LE(static_cast<signed char>(buf[i]), 8);
        ASSERT_LE(std::abs(static_cast<signed char>(buf[i + 1])), 1);
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        fills++;
      }
      filled.notify_all();
    }
  };
  fillAll();
  {
    std::lock_guard<std::mutex> lock(mu);
    quit = true;
  }
  filled.notify_all();
  reader.join();
  if (HasFatalFailure()) return;
  // Two blocks at least a round and one more after the end; the blocks kept up with the reader:
  // the last starts after the second-to-last round.
  EXPECT_GT(fills, 2 * kSeconds / kRound);
  EXPECT_GT(lastBase, 1700000000u + kSeconds - 2 * kRound);
}

}  // namespace
