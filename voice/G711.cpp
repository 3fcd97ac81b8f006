#include "G711.h"

#include "G726.h"

#include <cstddef>
#include <new>

namespace {

// A-law works on 13 bits, mu-law on 14: a 16-bit sample keeps its top bits. A negative value
// exactly on a decision level belongs to the interval above it, so its magnitude is ~value.
constexpr unsigned char ALawFromLinear(int sample) {
  int v = sample >> 3;
  int sign = 0x80;
  if (v < 0) {
    v = ~v;
    sign = 0;
  }
  int raw = 0;
  if (v < 32) {
    raw = v >> 1;
  } else {
    int seg = 27 - __builtin_clz(static_cast<unsigned>(v));  // 32..63 is segment 1
    raw = (seg << 4) | ((v >> seg) & 15);
  }
  return static_cast<unsigned char>((raw | sign) ^ 0x55);
}

constexpr unsigned char ULawFromLinear(int sample) {
  int v = sample >> 2;
  int sign = 0;
  if (v < 0) {
    v = ~v;
    sign = 0x80;
  }
  v += 33;  // the bias turns every segment into a power-of-two span
  int raw = 0;
  if (v > 8191) {
    raw = 0x7F;
  } else {
    int seg = 26 - __builtin_clz(static_cast<unsigned>(v));  // 33..63 is segment 0
    raw = (seg << 4) | ((v >> (seg + 1)) & 15);
  }
  return static_cast<unsigned char>(~(raw | sign));
}

constexpr int ALawValue(unsigned char code) {
  int raw = code ^ 0x55;
  int seg = (raw >> 4) & 7;
  int mag = (raw & 15) * 2 + (seg == 0 ? 1 : 33);
  if (seg > 1) mag <<= seg - 1;
  mag <<= 3;
  return (raw & 0x80) ? mag : -mag;
}

constexpr int ULawValue(unsigned char code) {
  int raw = ~code & 0xFF;
  int seg = (raw >> 4) & 7;
  int mag = ((((raw & 15) * 2 + 33) << seg) - 33) << 2;
  return (raw & 0x80) ? -mag : mag;
}

// G.711's conversion tables by magnitude index (0 = smallest); the sign is kept. In places they
// differ from coding the decoded value again, so they stay tables.
constexpr unsigned char kULawToALaw[128] = {
    0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7,
    8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
    24, 26, 28, 30, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    45, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61,
    63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78,
    79, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
};
constexpr unsigned char kALawToULaw[128] = {
    1, 3, 5, 7, 9, 11, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23,
    24, 25, 26, 27, 28, 29, 30, 31, 32, 32, 33, 33, 34, 34, 35, 35,
    36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 48, 49, 49,
    50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 64,
    65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80,
    80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
};

struct Tables {
  unsigned char aEncode[8192];  // by the 13 bits A-law keeps, as an unsigned index
  short aDecode[256];
  short uDecode[256];
  unsigned char aToU[256];
  unsigned char uToA[256];
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int v = -4096; v < 4096; v++) t.aEncode[v & 0x1FFF] = ALawFromLinear(v * 8);
  for (int c = 0; c < 256; c++) {
    t.aDecode[c] = static_cast<short>(ALawValue(static_cast<unsigned char>(c)));
    t.uDecode[c] = static_cast<short>(ULawValue(static_cast<unsigned char>(c)));
    int aRaw = c ^ 0x55;  // sign bit set for positive
    int uRaw = ~c & 0xFF;  // sign bit set for negative
    int u = kALawToULaw[aRaw & 0x7F];
    t.aToU[c] = static_cast<unsigned char>((aRaw & 0x80) ? 0xFF ^ u : 0x7F ^ u);
    int a = kULawToALaw[uRaw & 0x7F];
    t.uToA[c] = static_cast<unsigned char>(((uRaw & 0x80) ? a : 0x80 | a) ^ 0x55);
  }
  return t;
}

// Built at compile time, so static objects of other files may code before main.
constexpr Tables g_tables = MakeTables();

// A look-up: the segment search branches on the signal, which speech makes unpredictable.
inline unsigned char ALawCode(short sample) {
  return g_tables.aEncode[(static_cast<unsigned>(static_cast<unsigned short>(sample)) >> 3) & 0x1FFF];
}

}  // namespace

unsigned char G711::ALawEncode(short sample) { return ALawCode(sample); }

int G711::ALawDecode(unsigned char code) { return g_tables.aDecode[code]; }

unsigned char G711::ULawEncode(short sample) { return ULawFromLinear(sample); }

int G711::ULawDecode(unsigned char code) { return g_tables.uDecode[code]; }

unsigned char G711::ALawToULaw(unsigned char code) { return g_tables.aToU[code]; }

unsigned char G711::ULawToALaw(unsigned char code) { return g_tables.uToA[code]; }

unsigned int G711::ALawEncode(unsigned char* dst, short* src, unsigned int srcBytes) {
  unsigned int n = srcBytes / 2;
  for (unsigned int i = 0; i < n; i++) dst[i] = ALawCode(src[i]);
  return n;
}

unsigned int G711::ALawDecode(short* dst, const unsigned char* src, unsigned int srcBytes) {
  for (unsigned int i = 0; i < srcBytes; i++) dst[i] = g_tables.aDecode[src[i]];
  return srcBytes * 2;
}

unsigned int G711::ULawEncode(unsigned char* dst, short* src, unsigned int srcBytes) {
  unsigned int n = srcBytes / 2;
  for (unsigned int i = 0; i < n; i++) dst[i] = ULawFromLinear(src[i]);
  return n;
}

unsigned int G711::ULawDecode(short* dst, const unsigned char* src, unsigned int srcBytes) {
  for (unsigned int i = 0; i < srcBytes; i++) dst[i] = g_tables.uDecode[src[i]];
  return srcBytes * 2;
}

unsigned int G711::ALawToULaw(unsigned char* dst, const unsigned char* src, unsigned int n) {
  for (unsigned int i = 0; i < n; i++) dst[i] = g_tables.aToU[src[i]];
  return n;
}

unsigned int G711::ULawToALaw(unsigned char* dst, const unsigned char* src, unsigned int n) {
  for (unsigned int i = 0; i < n; i++) dst[i] = g_tables.uToA[src[i]];
  return n;
}

int G711::EncodeG726(const unsigned char** pcm, unsigned int* pcmBytes, void** adpcm, unsigned int* outBytes) {
  G726* coder = new (std::nothrow) G726;
  if (coder == NULL) return -1;
  int result;
  if (pcm == NULL || *pcm == NULL || pcmBytes == NULL || adpcm == NULL || *adpcm == NULL || outBytes == NULL) {
    result = -3;
  } else {
    coder->Reset();
    coder->SetLaw(G726::Linear);
    coder->SetRate(G726::Rate32);
    unsigned int bits = coder->Encode(*adpcm, 0, *pcm, *pcmBytes);
    if (bits > 0) {
      *outBytes = bits / 8;
      result = 0;
    } else {
      result = -1;
    }
  }
  delete coder;
  return result;
}
