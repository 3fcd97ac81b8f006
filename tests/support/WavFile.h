// WAV files of the device's one audio format (8 kHz, mono, 16-bit PCM), written from the RIFF
// layout, for the tests' microphones and prompts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velk::test {

inline std::string Le16(unsigned v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }
inline std::string Le32(unsigned v) { return Le16(v & 0xffff) + Le16(v >> 16); }

// A WAV file around these sample bytes (little-endian 16-bit) at `rate` Hz, mono.
inline std::string PcmWav(const std::string& data, unsigned rate = 8000) {
  return "RIFF" + Le32(static_cast<unsigned>(36 + data.size())) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(1) +
         Le32(rate) + Le32(rate * 2) + Le16(2) + Le16(16) + "data" + Le32(static_cast<unsigned>(data.size())) + data;
}

inline std::string PcmWav(const std::vector<int16_t>& samples) {
  std::string data;
  for (int16_t v : samples) data += Le16(static_cast<uint16_t>(v));
  return PcmWav(data);
}

}  // namespace velk::test
