// Bus effect speed: one 256-sample block of 6 channels at 48 kHz per
// iteration (the reported time per iteration is the time per block), for
// each level, filter, equaliser, delay, reverb, pitch and modulation
// effect, created by name from the
// registry with parameters that make it work (compressing, filtering,
// echoing), input not silent. The counter "realtime" is seconds of audio
// processed per second of processor time.
//   BM_DspEffect/<name>  - the effect through its interface;
//   BM_DspPlainBiquad    - the plain way for the Biquad's work: a scalar
//                          direct-form section per channel and sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "middleware/mware/aura/effects/mwdsp_effects.h"

namespace {

constexpr int32_t kDspFxBenchChannels = 6;
constexpr int32_t kDspFxBenchBlock = 256;
constexpr int32_t kDspFxBenchRate = 48000;

struct DspFxBenchCase {
  const char* name;
  float settings[4];
  std::vector<std::pair<int32_t, float>> parameters;
};

const DspFxBenchCase kDspFxBenchCases[] = {
    {"MWARE/Biquad", {0, 0, 0, 0}, {{0, 0.0f}, {1, 2000.0f}, {2, 0.7071f}}},
    {"MWARE/Bandpass", {0, 0, 0, 0}, {{0, 500.0f}, {1, 4000.0f}}},
    {"MWARE/3BandsEQ",
     {3, 0, 0, 0},
     {{0, 0.0f},
      {1, 200.0f},
      {2, 0.7f},
      {3, 2.0f},
      {4, 2.0f},
      {5, 1000.0f},
      {6, 1.0f},
      {7, 0.5f},
      {8, 1.0f},
      {9, 6000.0f},
      {10, 0.7f},
      {11, 1.5f}}},
    {"MWARE/32BandsEQ", {32, 0, 0, 0}, {}},  // every band set below
    {"MWARE/Compressor", {0, 0, 0, 0}, {{0, 0.2f}, {1, 4.0f}, {2, 5.0f}, {3, 100.0f}}},
    {"MWARE/Limiter", {0, 0, 0, 0}, {{0, 0.3f}, {1, 1.0f}, {2, 50.0f}}},
    {"MWARE/AmplitudeAnalyzer", {0, 0, 0, 0}, {{0, 63.0f}}},
    {"MWARE/Delay", {1000, 0, 0, 0}, {{0, 250.0f}}},
    {"MWARE/Echo", {1000, 0, 0, 0}, {{0, 250.0f}, {1, 0.6f}}},
    {"MWARE/MultiTapDelay",
     {1000, 0, 0, 0},
     {{0, 100.0f},
      {1, 0.8f},
      {2, -30.0f},
      {3, 0.2f},
      {4, 200.0f},
      {5, 0.6f},
      {6, 90.0f},
      {8, 300.0f},
      {9, 0.5f},
      {10, 180.0f},
      {12, 400.0f},
      {13, 0.4f},
      {14, -90.0f}}},
    {"MWARE/Reverb", {100, 20, 0, 0}, {}},                 // mode 0, room 10, 3 s
    {"MWARE/I3DL2Reverb", {0, 0, 0, 0}, {}},               // the generic preset
    {"MWARE/PitchShifter", {0, 1024, 4, 0}, {{0, 1.5f}}},  // mid/side
    {"MWARE/Chorus", {50, 0, 0, 0}, {}},
    {"MWARE/Flanger", {0, 0, 0, 0}, {}},
    {"MWARE/Phaser", {0, 0, 0, 0}, {}},
};

std::vector<std::vector<float>> DspFxBenchSignal() {
  std::vector<std::vector<float>> in(kDspFxBenchChannels, std::vector<float>(kDspFxBenchBlock));
  for (int32_t c = 0; c < kDspFxBenchChannels; ++c)
    for (int32_t i = 0; i < kDspFxBenchBlock; ++i)
      in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
          0.5f * std::sin(0.05f * static_cast<float>(i) * static_cast<float>(c + 1));
  return in;
}

void BM_DspEffect(benchmark::State& state, const DspFxBenchCase* c) {
  int32_t words[4];
  memcpy(words, c->settings, sizeof words);
  const DspEffectConfig config{kDspFxBenchChannels,
                               kDspFxBenchChannels,
                               kDspFxBenchRate,
                               kDspFxBenchBlock,
                               0,
                               words,
                               c->name};
  const int32_t size = mwDspRegistry_CalculateWorkSize(c->name, &config);
  if (size <= 0) {
    state.SkipWithError("effect not registered");
    return;
  }
  std::vector<uint8_t> work(static_cast<size_t>(size));
  DspInstance instance = mwDspRegistry_CreateInstance(c->name, &config, work.data(), size);
  for (const auto& [index, value] : c->parameters) mwDsp_SetParameter(&instance, index, value);
  if (strcmp(c->name, "MWARE/32BandsEQ") == 0) {
    for (int32_t b = 0; b < 32; ++b) {
      mwDsp_SetParameter(&instance, 4 * b, 2.0f);
      mwDsp_SetParameter(&instance, 4 * b + 1, 40.0f * std::pow(1.25f, static_cast<float>(b)));
      mwDsp_SetParameter(&instance, 4 * b + 2, 2.0f);
      mwDsp_SetParameter(&instance, 4 * b + 3, b % 2 == 0 ? 1.2f : 0.8f);
    }
  }
  mwDsp_ApplyParameters(&instance);
  const std::vector<std::vector<float>> in = DspFxBenchSignal();
  std::vector<std::vector<float>> out(8, std::vector<float>(kDspFxBenchBlock));
  const float* inputs[8] = {};
  float* outputs[8] = {};
  for (int32_t ch = 0; ch < 8; ++ch) {
    inputs[ch] = in[static_cast<size_t>(ch % kDspFxBenchChannels)].data();
    outputs[ch] = out[static_cast<size_t>(ch)].data();
  }
  int32_t silent = 0;
  for (auto _ : state) {
    mwDsp_Process(&instance, inputs, outputs, kDspFxBenchBlock, 0, &silent);
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(kDspFxBenchBlock) / kDspFxBenchRate,
                         benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DspPlainBiquad(benchmark::State& state) {
  // Low-pass at 2 kHz, Q 0.7071 (the cookbook section, normalised).
  const double w = 2 * M_PI * 2000.0 / kDspFxBenchRate;
  const double alpha = std::sin(w) / (2 * 0.7071);
  const double a0 = 1 + alpha;
  const float b0 = static_cast<float>((1 - std::cos(w)) / 2 / a0);
  const float b1 = static_cast<float>((1 - std::cos(w)) / a0);
  const float b2 = b0;
  const float a1 = static_cast<float>(-2 * std::cos(w) / a0);
  const float a2 = static_cast<float>((1 - alpha) / a0);
  const std::vector<std::vector<float>> in = DspFxBenchSignal();
  std::vector<std::vector<float>> out(kDspFxBenchChannels, std::vector<float>(kDspFxBenchBlock));
  float history[kDspFxBenchChannels][4] = {};
  for (auto _ : state) {
    for (int32_t c = 0; c < kDspFxBenchChannels; ++c) {
      float* h = history[c];
      const float* x = in[static_cast<size_t>(c)].data();
      float* y = out[static_cast<size_t>(c)].data();
      for (int32_t i = 0; i < kDspFxBenchBlock; ++i) {
        const float v = b0 * x[i] + b1 * h[0] + b2 * h[1] - a1 * h[2] - a2 * h[3];
        h[1] = h[0];
        h[0] = x[i];
        h[3] = h[2];
        h[2] = v;
        y[i] = v;
      }
    }
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(kDspFxBenchBlock) / kDspFxBenchRate,
                         benchmark::Counter::kIsIterationInvariantRate);
}

const int kDspFxBenchRegistered = [] {
  for (const DspFxBenchCase& c : kDspFxBenchCases)
    benchmark::RegisterBenchmark((std::string("BM_DspEffect/") + c.name).c_str(), BM_DspEffect, &c)
        ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_DspPlainBiquad", BM_DspPlainBiquad)
      ->Unit(benchmark::kMicrosecond);
  return 0;
}();

}  // namespace
