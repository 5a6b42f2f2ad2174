// Speed of the reverb, pitch and modulation effects: one iteration is one
// mixing step of 256 samples on a six-channel bus at 48 kHz (times in
// microseconds per block; a block lasts 5333 us of sound), each effect with
// its default parameters changed only where noted:
//   BM_Effect/Reverb         - "MWARE/Reverb", mode 0, room 10, 3 s;
//   BM_Effect/I3DL2Reverb    - "MWARE/I3DL2Reverb", the generic preset;
//   BM_Effect/PitchShifter   - "MWARE/PitchShifter", 1024-point window, 4
//                              frames per window, ratio 1.5 (mid/side);
//   BM_Effect/PitchFormant   - the same with the envelope kept in place;
//   BM_Effect/Chorus, Flanger, Phaser.
// The pitch shifter's inner work is the real FFT; it is set against
// FFmpeg's real transform (av_tx, AV_TX_FLOAT_RDFT) of the same size in the
// same run:
//   BM_Fft/engine, BM_Fft/ffmpeg - forward and inverse of 1024 points.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include "middleware/mware/aura/effects/mwdsp_effects.h"
#include "middleware/mware/dsp/mwdsp_fft.h"

namespace {

constexpr int32_t kBenchRate = 48000;
constexpr int32_t kBenchChannels = 6;
constexpr int32_t kBenchBlock = 256;

struct BenchEffect {
  const char* label;
  const DspInterface* (*get)();
  float settings[4];
  std::vector<std::pair<int32_t, float>> parameters;
};

void BM_Effect(benchmark::State& state, const BenchEffect& e) {
  const DspInterface* fx = e.get();
  int32_t words[4];
  memcpy(words, e.settings, sizeof words);
  const DspEffectConfig config{kBenchChannels, kBenchChannels, kBenchRate, kBenchBlock, 0,
                               words,          e.label};
  const int32_t size = fx->calculate_work_size(&config);
  if (size <= 0) {
    state.SkipWithError("work size refused");
    return;
  }
  std::vector<uint8_t> work(static_cast<size_t>(size));
  void* instance = fx->create(&config, work.data(), size);
  for (const auto& [index, value] : e.parameters) fx->set_parameter(instance, index, value);
  fx->apply_parameters(instance);
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<std::vector<float>> in(kBenchChannels, std::vector<float>(kBenchBlock));
  std::vector<std::vector<float>> out(8, std::vector<float>(kBenchBlock));
  for (auto& channel : in)
    for (float& v : channel) v = noise(random);
  const float* ip[kBenchChannels];
  float* op[8];
  for (int32_t c = 0; c < kBenchChannels; ++c) ip[c] = in[static_cast<size_t>(c)].data();
  for (int32_t c = 0; c < 8; ++c) op[c] = out[static_cast<size_t>(c)].data();
  int32_t silent = 0;
  for (auto _ : state) {
    fx->process(instance, ip, op, kBenchBlock, 0, &silent);
    benchmark::DoNotOptimize(out[0][0]);
  }
  fx->destroy(instance);
}

const BenchEffect kBenchEffects[] = {
    {"Reverb", mwDspEffect_Reverb, {100.0f, 20.0f, 0.0f, 0.0f}, {}},
    {"I3DL2Reverb", mwDspEffect_I3dl2Reverb, {0.0f, 0.0f, 0.0f, 0.0f}, {}},
    {"PitchShifter", mwDspEffect_PitchShifter, {0.0f, 1024.0f, 4.0f, 0.0f}, {{0, 1.5f}}},
    {"PitchFormant", mwDspEffect_PitchShifter, {1.0f, 1024.0f, 4.0f, 0.0f}, {{0, 1.5f}}},
    {"Chorus", mwDspEffect_Chorus, {50.0f, 0.0f, 0.0f, 0.0f}, {}},
    {"Flanger", mwDspEffect_Flanger, {0.0f, 0.0f, 0.0f, 0.0f}, {}},
    {"Phaser", mwDspEffect_Phaser, {0.0f, 0.0f, 0.0f, 0.0f}, {}},
};

const bool kBenchRegistered = [] {
  for (const BenchEffect& e : kBenchEffects)
    benchmark::RegisterBenchmark((std::string("BM_Effect/") + e.label).c_str(),
                                 [&e](benchmark::State& s) { BM_Effect(s, e); })
        ->Unit(benchmark::kMicrosecond);
  return true;
}();

constexpr int32_t kBenchFftSize = 1024;

std::vector<float> BenchSignal() {
  std::mt19937 random(9);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> x(kBenchFftSize);
  for (float& v : x) v = value(random);
  return x;
}

void BM_Fft_engine(benchmark::State& state) {
  MwDspFft fft{};
  std::vector<uint8_t> work(static_cast<size_t>(mwDspFft_WorkBytes(kBenchFftSize)));
  mwDspFft_Init(&fft, kBenchFftSize, work.data(), static_cast<int32_t>(work.size()));
  std::vector<float> x = BenchSignal();
  std::vector<float> spectrum(kBenchFftSize);
  for (auto _ : state) {
    mwDspFft_Forward(&fft, x.data(), spectrum.data());
    mwDspFft_Inverse(&fft, spectrum.data(), x.data());
    benchmark::DoNotOptimize(x[0]);
  }
}
BENCHMARK(BM_Fft_engine)->Name("BM_Fft/engine")->Unit(benchmark::kMicrosecond);

void BM_Fft_ffmpeg(benchmark::State& state) {
  AVTXContext* forward = nullptr;
  AVTXContext* inverse = nullptr;
  av_tx_fn forward_fn = nullptr;
  av_tx_fn inverse_fn = nullptr;
  const float one = 1.0f;
  const float back = 1.0f / kBenchFftSize;
  if (av_tx_init(&forward, &forward_fn, AV_TX_FLOAT_RDFT, 0, kBenchFftSize, &one, 0) < 0 ||
      av_tx_init(&inverse, &inverse_fn, AV_TX_FLOAT_RDFT, 1, kBenchFftSize, &back, 0) < 0) {
    state.SkipWithError("av_tx_init failed");
    av_tx_uninit(&forward);
    return;
  }
  // FFmpeg wants aligned buffers; the spectrum holds n/2 + 1 complex values.
  auto* x = static_cast<float*>(av_malloc(sizeof(float) * kBenchFftSize));
  auto* spectrum = static_cast<float*>(av_malloc(sizeof(float) * (kBenchFftSize + 2)));
  const std::vector<float> signal = BenchSignal();
  memcpy(x, signal.data(), sizeof(float) * kBenchFftSize);
  for (auto _ : state) {
    forward_fn(forward, spectrum, x, sizeof(float) * 2);
    inverse_fn(inverse, x, spectrum, sizeof(float) * 2);
    benchmark::DoNotOptimize(x[0]);
  }
  av_free(x);
  av_free(spectrum);
  av_tx_uninit(&forward);
  av_tx_uninit(&inverse);
}
BENCHMARK(BM_Fft_ffmpeg)->Name("BM_Fft/ffmpeg")->Unit(benchmark::kMicrosecond);

}  // namespace
