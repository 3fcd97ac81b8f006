// G.726-32 encoding and decoding and G.711 A-law encoding of 16-bit PCM, ours against libspandsp
// on the same 10 s of speech-band noise. Samples per second and the multiple of real time (8,000
// samples/s).
#include "BenchRatio.h"
#include "G711.h"
#include "G726.h"

#include <spandsp.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

const int kSamples = 80000;

const std::vector<int16_t>& Pcm() {
  static std::vector<int16_t> pcm = [] {
    std::vector<int16_t> s(kSamples);
    std::mt19937 rng(1);
    std::normal_distribution<double> dist(0.0, 3000.0);
    double low = 0;
    for (auto& v : s) {
      low = 0.7 * low + 0.3 * dist(rng);  // a little low-pass, like speech
      v = static_cast<int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, low))));
    }
    return s;
  }();
  return pcm;
}

const std::vector<uint8_t>& Adpcm() {
  static std::vector<uint8_t> adpcm = [] {
    std::vector<uint8_t> out(kSamples / 2);
    G726 coder;
    coder.Reset();
    coder.SetLaw(G726::Linear);
    coder.SetRate(G726::Rate32);
    coder.Encode(out.data(), 0, Pcm().data(), kSamples * 2);
    return out;
  }();
  return adpcm;
}

void Count(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kSamples);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSamples / 8000.0, benchmark::Counter::kIsRate);
}

void BM_Encode_Ours(benchmark::State& state) {
  std::vector<uint8_t> out(kSamples / 2);
  for (auto _ : state) {
    G726 coder;
    coder.Reset();
    coder.SetLaw(G726::Linear);
    coder.SetRate(G726::Rate32);
    coder.Encode(out.data(), 0, Pcm().data(), kSamples * 2);
    benchmark::DoNotOptimize(out.data());
  }
  Count(state);
}

void BM_Encode_Spandsp(benchmark::State& state) {
  std::vector<uint8_t> out(kSamples / 2);
  for (auto _ : state) {
    g726_state_t* s = g726_init(NULL, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
    g726_encode(s, out.data(), Pcm().data(), kSamples);
    g726_free(s);
    benchmark::DoNotOptimize(out.data());
  }
  Count(state);
}

void BM_Decode_Ours(benchmark::State& state) {
  std::vector<int16_t> out(kSamples);
  for (auto _ : state) {
    G726 coder;
    coder.Reset();
    coder.SetLaw(G726::Linear);
    coder.SetRate(G726::Rate32);
    coder.Decode(out.data(), Adpcm().data(), 0, kSamples * 4);
    benchmark::DoNotOptimize(out.data());
  }
  Count(state);
}

void BM_Decode_Spandsp(benchmark::State& state) {
  std::vector<int16_t> out(kSamples);
  for (auto _ : state) {
    g726_state_t* s = g726_init(NULL, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
    g726_decode(s, out.data(), Adpcm().data(), kSamples / 2);
    g726_free(s);
    benchmark::DoNotOptimize(out.data());
  }
  Count(state);
}

void BM_ALawEncode_Ours(benchmark::State& state) {
  std::vector<int16_t> pcm = Pcm();
  std::vector<uint8_t> out(kSamples);
  for (auto _ : state) {
    G711::ALawEncode(out.data(), pcm.data(), kSamples * 2);
    benchmark::DoNotOptimize(out.data());
  }
  Count(state);
}

void BM_ALawEncode_Spandsp(benchmark::State& state) {
  std::vector<int16_t> pcm = Pcm();
  std::vector<uint8_t> out(kSamples);
  g711_state_t* s = g711_init(NULL, G711_ALAW);
  for (auto _ : state) {
    g711_encode(s, out.data(), pcm.data(), kSamples);
    benchmark::DoNotOptimize(out.data());
  }
  g711_free(s);
  Count(state);
}

BENCHMARK(BM_Encode_Ours);
BENCHMARK(BM_Encode_Spandsp);
BENCHMARK(BM_Decode_Ours);
BENCHMARK(BM_Decode_Spandsp);
BENCHMARK(BM_ALawEncode_Ours);
BENCHMARK(BM_ALawEncode_Spandsp);

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv, 9);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("G.726-32 encode", "BM_Encode_Ours", "BM_Encode_Spandsp");
  reporter.PrintRatio("G.726-32 decode", "BM_Decode_Ours", "BM_Decode_Spandsp");
  reporter.PrintRatio("G.711 A-law encode", "BM_ALawEncode_Ours", "BM_ALawEncode_Spandsp");
  benchmark::Shutdown();
  return 0;
}
