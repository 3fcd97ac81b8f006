#include "SoundSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velk::soundset {
namespace {

constexpr int kRate = 8000;
constexpr int kClick = 55;

// Every prompt the screens, threads and announcements play: the spoken calls and their closings,
// the province names (39 to 54), the click (55) and the screen prompts.
const std::vector<int> kSounds = {1,  8,  9,  10, 11, 12, 21, 25, 26, 27, 28, 37, 38, 39, 40, 41, 42,
                                  43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 58, 59, 64,
                                  65, 66, 70, 71, 72, 73, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84};

void Le16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Le32(std::vector<uint8_t>& b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}
void Tag(std::vector<uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}

// Appends `ms` of a sine at `hz` with 5 ms ramps at both ends (no clicks at the joins).
void Tone(std::vector<int16_t>& s, double hz, int ms, double amp) {
  const int n = kRate * ms / 1000, ramp = kRate * 5 / 1000;
  for (int i = 0; i < n; ++i) {
    double env = 1.0;
    if (i < ramp) env = double(i) / ramp;
    if (n - 1 - i < ramp) env = std::min(env, double(n - 1 - i) / ramp);
    s.push_back(static_cast<int16_t>(std::lround(amp * env * std::sin(2 * M_PI * hz * i / kRate))));
  }
}
void Silence(std::vector<int16_t>& s, int ms) { s.insert(s.end(), kRate * ms / 1000, 0); }

std::vector<int16_t> Samples(int n, int index) {
  std::vector<int16_t> s;
  if (n == kClick) {
    Tone(s, 2000, 30, 9000);
    return s;
  }
  // A pitch of its own for each prompt, a quarter tone apart; one to three beeps by the number so
  // that the rhythm tells neighbours apart too.
  const double hz = 300.0 * std::pow(2.0, index / 24.0);
  const int beeps = 1 + n % 3;
  for (int i = 0; i < beeps; ++i) {
    if (i) Silence(s, 60);
    Tone(s, hz, 300 / beeps + 40, 12000);
  }
  return s;
}

}  // namespace

const std::vector<int>& SoundList() { return kSounds; }

std::string FileName(int n) { return "call_" + std::to_string(n) + ".wav"; }

std::vector<uint8_t> Render(int n) {
  const auto at = std::find(kSounds.begin(), kSounds.end(), n);
  const std::vector<int16_t> s = Samples(n, static_cast<int>(at - kSounds.begin()));
  const uint32_t data = static_cast<uint32_t>(s.size() * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + data);
  Tag(b, "RIFF");
  Le32(b, 36 + data);
  Tag(b, "WAVE");
  Tag(b, "fmt ");
  Le32(b, 16);
  Le16(b, 1);  // PCM
  Le16(b, 1);  // mono
  Le32(b, kRate);
  Le32(b, kRate * 2);
  Le16(b, 2);
  Le16(b, 16);
  Tag(b, "data");
  Le32(b, data);
  for (int16_t v : s) Le16(b, static_cast<uint16_t>(v));
  return b;
}

int WriteSoundSet(const std::string& dir) {
  int written = 0;
  for (int n : kSounds) {
    const std::string path = dir + "/" + FileName(n);
    const std::vector<uint8_t> bytes = Render(n);
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "velk-soundset: cannot write %s\n", path.c_str());
      return -1;
    }
    ++written;
  }
  return written;
}

}  // namespace velk::soundset
