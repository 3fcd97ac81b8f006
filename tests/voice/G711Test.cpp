// G.711 against the recommendation's tables: every 16-bit sample through the segment tables'
// decision levels, every code to its decoded value, and the law conversion against libspandsp.
#include "G711.h"

#include <gtest/gtest.h>
#include <spandsp.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Where each segment's intervals begin and how wide they are, on the recommendation's scales:
// A-law 13 bits, mu-law 14 bits. Mu-law's first segment steps 1, 3, 5 ... from its half-width
// interval [0, 1), hence -1.
struct Segment {
  int first;
  int step;
};
constexpr Segment kALawSegments[8] = {{0, 2}, {32, 2}, {64, 4}, {128, 8}, {256, 16}, {512, 32}, {1024, 64}, {2048, 128}};
constexpr Segment kULawSegments[8] = {{-1, 2}, {31, 4}, {95, 8}, {223, 16}, {479, 32}, {991, 64}, {2015, 128}, {4063, 256}};

// levels[n] is where interval n begins; levels[128] is the overload point.
std::vector<int> DecisionLevels(const Segment* segments, int overload) {
  std::vector<int> levels;
  for (int s = 0; s < 8; s++)
    for (int m = 0; m < 16; m++) levels.push_back(segments[s].first + segments[s].step * m);
  levels[0] = 0;
  levels.push_back(overload);
  return levels;
}

// The interval of a value on the signed line: each interval holds its lower end, so a negative
// value on a level belongs to the interval nearer zero. Values past the overload point take the
// last interval.
int IntervalOf(const std::vector<int>& levels, int value, bool* negative) {
  *negative = value < 0;
  int n = 0;
  if (value >= 0) {
    while (n < 127 && value >= levels[n + 1]) n++;
  } else {
    while (n < 127 && -value > levels[n + 1]) n++;
  }
  return n;
}

// Dropping the low bits of a 16-bit sample rounds towards minus infinity.
int FloorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

// Decoded values, 16-bit scale, by code.
const int kALawValues[256] = {
    -5504, -5248, -6016, -5760, -4480, -4224, -4992, -4736, -7552, -7296, -8064, -7808, -6528, -6272, -7040, -6784,
    -2752, -2624, -3008, -2880, -2240, -2112, -2496, -2368, -3776, -3648, -4032, -3904, -3264, -3136, -3520, -3392,
    -22016, -20992, -24064, -23040, -17920, -16896, -19968, -18944, -30208, -29184, -32256, -31232, -26112, -25088, -28160, -27136,
    -11008, -10496, -12032, -11520, -8960, -8448, -9984, -9472, -15104, -14592, -16128, -15616, -13056, -12544, -14080, -13568,
    -344, -328, -376, -360, -280, -264, -312, -296, -472, -456, -504, -488, -408, -392, -440, -424,
    -88, -72, -120, -104, -24, -8, -56, -40, -216, -200, -248, -232, -152, -136, -184, -168,
    -1376, -1312, -1504, -1440, -1120, -1056, -1248, -1184, -1888, -1824, -2016, -1952, -1632, -1568, -1760, -1696,
    -688, -656, -752, -720, -560, -528, -624, -592, -944, -912, -1008, -976, -816, -784, -880, -848,
    5504, 5248, 6016, 5760, 4480, 4224, 4992, 4736, 7552, 7296, 8064, 7808, 6528, 6272, 7040, 6784,
    2752, 2624, 3008, 2880, 2240, 2112, 2496, 2368, 3776, 3648, 4032, 3904, 3264, 3136, 3520, 3392,
    22016, 20992, 24064, 23040, 17920, 16896, 19968, 18944, 30208, 29184, 32256, 31232, 26112, 25088, 28160, 27136,
    11008, 10496, 12032, 11520, 8960, 8448, 9984, 9472, 15104, 14592, 16128, 15616, 13056, 12544, 14080, 13568,
    344, 328, 376, 360, 280, 264, 312, 296, 472, 456, 504, 488, 408, 392, 440, 424,
    88, 72, 120, 104, 24, 8, 56, 40, 216, 200, 248, 232, 152, 136, 184, 168,
    1376, 1312, 1504, 1440, 1120, 1056, 1248, 1184, 1888, 1824, 2016, 1952, 1632, 1568, 1760, 1696,
    688, 656, 752, 720, 560, 528, 624, 592, 944, 912, 1008, 976, 816, 784, 880, 848,
};
const int kULawValues[256] = {
    -32124, -31100, -30076, -29052, -28028, -27004, -25980, -24956, -23932, -22908, -21884, -20860, -19836, -18812, -17788, -16764,
    -15996, -15484, -14972, -14460, -13948, -13436, -12924, -12412, -11900, -11388, -10876, -10364, -9852, -9340, -8828, -8316,
    -7932, -7676, -7420, -7164, -6908, -6652, -6396, -6140, -5884, -5628, -5372, -5116, -4860, -4604, -4348, -4092,
    -3900, -3772, -3644, -3516, -3388, -3260, -3132, -3004, -2876, -2748, -2620, -2492, -2364, -2236, -2108, -1980,
    -1884, -1820, -1756, -1692, -1628, -1564, -1500, -1436, -1372, -1308, -1244, -1180, -1116, -1052, -988, -924,
    -876, -844, -812, -780, -748, -716, -684, -652, -620, -588, -556, -524, -492, -460, -428, -396,
    -372, -356, -340, -324, -308, -292, -276, -260, -244, -228, -212, -196, -180, -164, -148, -132,
    -120, -112, -104, -96, -88, -80, -72, -64, -56, -48, -40, -32, -24, -16, -8, 0,
    32124, 31100, 30076, 29052, 28028, 27004, 25980, 24956, 23932, 22908, 21884, 20860, 19836, 18812, 17788, 16764,
    15996, 15484, 14972, 14460, 13948, 13436, 12924, 12412, 11900, 11388, 10876, 10364, 9852, 9340, 8828, 8316,
    7932, 7676, 7420, 7164, 6908, 6652, 6396, 6140, 5884, 5628, 5372, 5116, 4860, 4604, 4348, 4092,
    3900, 3772, 3644, 3516, 3388, 3260, 3132, 3004, 2876, 2748, 2620, 2492, 2364, 2236, 2108, 1980,
    1884, 1820, 1756, 1692, 1628, 1564, 1500, 1436, 1372, 1308, 1244, 1180, 1116, 1052, 988, 924,
    876, 844, 812, 780, 748, 716, 684, 652, 620, 588, 556, 524, 492, 460, 428, 396,
    372, 356, 340, 324, 308, 292, 276, 260, 244, 228, 212, 196, 180, 164, 148, 132,
    120, 112, 104, 96, 88, 80, 72, 64, 56, 48, 40, 32, 24, 16, 8, 0,
};

TEST(G711, ALawCodesEverySampleByTheSegmentTable) {
  std::vector<int> levels = DecisionLevels(kALawSegments, 4096);
  std::vector<short> all;
  for (int x = -32768; x <= 32767; x++) all.push_back(static_cast<short>(x));
  std::vector<unsigned char> codes(all.size());
  ASSERT_EQ(65536u, G711::ALawEncode(codes.data(), all.data(), 65536 * 2));
  for (int x = -32768; x <= 32767; x++) {
    bool negative;
    int n = IntervalOf(levels, FloorDiv(x, 8), &negative);
    int expected = ((negative ? 0 : 0x80) | n) ^ 0x55;
    ASSERT_EQ(expected, G711::ALawEncode(static_cast<short>(x))) << "sample " << x;
    ASSERT_EQ(expected, codes[x + 32768]) << "sample " << x << " in a buffer";
  }
  EXPECT_EQ(0xD5, G711::ALawEncode(0));
  EXPECT_EQ(0xAA, G711::ALawEncode(32767));
  EXPECT_EQ(0x55, G711::ALawEncode(-1));
  EXPECT_EQ(0x2A, G711::ALawEncode(-32768));
}

TEST(G711, ULawCodesEverySampleByTheSegmentTable) {
  std::vector<int> levels = DecisionLevels(kULawSegments, 8159);
  for (int x = -32768; x <= 32767; x++) {
    bool negative;
    int n = IntervalOf(levels, FloorDiv(x, 4), &negative);
    int expected = ~((negative ? 0x80 : 0) | n) & 0xFF;
    ASSERT_EQ(expected, G711::ULawEncode(static_cast<short>(x))) << "sample " << x;
  }
  EXPECT_EQ(0xFF, G711::ULawEncode(0));
  EXPECT_EQ(0x7F, G711::ULawEncode(-1));
  EXPECT_EQ(0x80, G711::ULawEncode(32767));
  EXPECT_EQ(0x00, G711::ULawEncode(-32768));
}

TEST(G711, DecodesEveryCodeToItsTableValue) {
  for (int c = 0; c < 256; c++) {
    EXPECT_EQ(kALawValues[c], G711::ALawDecode(static_cast<unsigned char>(c))) << "A-law code " << c;
    EXPECT_EQ(kULawValues[c], G711::ULawDecode(static_cast<unsigned char>(c))) << "mu-law code " << c;
  }
}

TEST(G711, ConvertsBetweenTheLawsAsTheReferenceTables) {
  std::vector<unsigned char> all(256), toU(256), toA(256);
  for (int c = 0; c < 256; c++) all[c] = static_cast<unsigned char>(c);
  EXPECT_EQ(256u, G711::ALawToULaw(toU.data(), all.data(), 256));
  EXPECT_EQ(256u, G711::ULawToALaw(toA.data(), all.data(), 256));
  for (int c = 0; c < 256; c++) {
    unsigned char code = static_cast<unsigned char>(c);
    EXPECT_EQ(alaw_to_ulaw(code), G711::ALawToULaw(code)) << "A-law code " << c;
    EXPECT_EQ(ulaw_to_alaw(code), G711::ULawToALaw(code)) << "mu-law code " << c;
    EXPECT_EQ(G711::ALawToULaw(code), toU[c]) << "A-law code " << c;
    EXPECT_EQ(G711::ULawToALaw(code), toA[c]) << "mu-law code " << c;
  }
  // Entries where the tables differ from coding the decoded value again.
  EXPECT_EQ(0xAA, G711::ALawToULaw(0x80));  // 5504 -> 5372, not 5628
  EXPECT_EQ(0xF8, G711::ULawToALaw(0xCF));  // 924 -> 944, not 912
}

TEST(G711, BufferFormsCodeWholeSamplesAndCountBytes) {
  short samples[5] = {0, 32767, -32768, 1000, -1000};
  unsigned char codes[5];
  for (int law = 0; law < 2; law++) {
    SCOPED_TRACE(law == 0 ? "A-law" : "mu-law");
    memset(codes, 0x11, sizeof codes);
    unsigned int n = law == 0 ? G711::ALawEncode(codes, samples, 9) : G711::ULawEncode(codes, samples, 9);
    EXPECT_EQ(4u, n);
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(law == 0 ? G711::ALawEncode(samples[i]) : G711::ULawEncode(samples[i]), codes[i]) << "sample " << i;
    EXPECT_EQ(0x11, codes[4]) << "an odd last byte codes nothing";

    const unsigned char in[3] = {0xD5, 0x2A, 0x80};
    short out[4] = {7, 7, 7, 7};
    EXPECT_EQ(6u, law == 0 ? G711::ALawDecode(out, in, 3) : G711::ULawDecode(out, in, 3));
    for (int i = 0; i < 3; i++) EXPECT_EQ(law == 0 ? kALawValues[in[i]] : kULawValues[in[i]], out[i]) << "code " << i;
    EXPECT_EQ(7, out[3]);
  }
}

}  // namespace
