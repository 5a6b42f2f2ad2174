// Cost of the simple bus effects and the headphone virtual surround: one
// iteration is one 256-sample block of six channels (5.1 at 48 kHz) through
// the effect's process operation, so the reported time is the time per
// block (microseconds). For scale, 256 samples last 5333 microseconds.
//   BM_SimpleFx_Distortion, _BitCrusher, _Matrix (a full 6 x 6 matrix),
//   _Surrounder (2 in, 6 out, 10 ms delay), _HeadphoneVirtualSurround (6 in,
//   2 out);
//   BM_SimpleFx_PlainDistortion, BM_SimpleFx_PlainMatrix - the same
//   arithmetic written as plain loops over the samples, the way a caller
//   without the effect library would, for comparison. No general library
//   offers these effects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "middleware/mware/aura/effects/mwdsp_hpvs.h"
#include "middleware/mware/aura/effects/mwdsp_simple_effects.h"

namespace {

constexpr int32_t kSimpleFxBenchChannels = 6;
constexpr int32_t kSimpleFxBenchBlock = 256;

struct SimpleFxBenchBuffers {
  std::vector<std::vector<float>> in, out;
  const float* in_ptrs[8];
  float* out_ptrs[8];
  SimpleFxBenchBuffers() : in(8), out(8) {
    for (size_t c = 0; c < 8; ++c) {
      in[c].resize(kSimpleFxBenchBlock);
      out[c].assign(kSimpleFxBenchBlock, 0.0f);
      for (size_t i = 0; i < kSimpleFxBenchBlock; ++i)
        in[c][i] = 0.5f * std::sin(0.013f * static_cast<float>(i * (c + 1)));
      in_ptrs[c] = in[c].data();
      out_ptrs[c] = out[c].data();
    }
  }
};

void SimpleFxRunEffect(benchmark::State& state, const DspInterface* ops, DspEffectConfig config,
                       void (*setup)(const DspInterface*, void*)) {
  std::vector<uint8_t> work(static_cast<size_t>(ops->calculate_work_size(&config)));
  void* h = ops->create(&config, work.data(), static_cast<int32_t>(work.size()));
  if (h == nullptr) {
    state.SkipWithError("create failed");
    return;
  }
  ops->reset(h);
  if (setup != nullptr) setup(ops, h);
  ops->apply_parameters(h);
  SimpleFxBenchBuffers b;
  for (auto _ : state) {
    int32_t silent = 0;
    ops->process(h, b.in_ptrs, b.out_ptrs, kSimpleFxBenchBlock, 0, &silent);
    benchmark::DoNotOptimize(b.out[0].data());
    benchmark::ClobberMemory();
  }
  ops->destroy(h);
}

DspEffectConfig SimpleFxBenchConfig(int32_t in, int32_t out, const int32_t* settings = nullptr,
                                    int32_t count = 0) {
  return DspEffectConfig{in, out, 48000, kSimpleFxBenchBlock, count, settings, nullptr};
}

void BM_SimpleFx_Distortion(benchmark::State& state) {
  SimpleFxRunEffect(state, mwDspEffect_Distortion(), SimpleFxBenchConfig(6, 6),
                    [](const DspInterface* ops, void* h) { ops->set_parameter(h, 0, 24.0f); });
}

void BM_SimpleFx_BitCrusher(benchmark::State& state) {
  SimpleFxRunEffect(state, mwDspEffect_BitCrusher(), SimpleFxBenchConfig(6, 6), nullptr);
}

void BM_SimpleFx_Matrix(benchmark::State& state) {
  SimpleFxRunEffect(state, mwDspEffect_Matrix(), SimpleFxBenchConfig(6, 6),
                    [](const DspInterface* ops, void* h) {
                      for (int32_t i = 0; i < 6; ++i)
                        for (int32_t j = 0; j < 6; ++j)
                          ops->set_parameter(h, i * 8 + j, 0.1f + 0.02f * (i + j));
                    });
}

void BM_SimpleFx_Surrounder(benchmark::State& state) {
  static const float kLongest = 20.0f;
  static int32_t settings[4];
  memcpy(&settings[0], &kLongest, sizeof kLongest);
  SimpleFxRunEffect(state, mwDspEffect_Surrounder(), SimpleFxBenchConfig(2, 6, settings, 1),
                    [](const DspInterface* ops, void* h) {
                      ops->set_parameter(h, MW_FX_SURROUNDER_MODE, 2.0f);
                      ops->set_parameter(h, MW_FX_SURROUNDER_DELAY, 10.0f);
                    });
}

void BM_SimpleFx_HeadphoneVirtualSurround(benchmark::State& state) {
  SimpleFxRunEffect(state, mwDspEffect_HeadphoneVirtualSurround(), SimpleFxBenchConfig(6, 2),
                    [](const DspInterface* ops, void* h) { ops->set_parameter(h, 1, 3.0f); });
}

void BM_SimpleFx_PlainDistortion(benchmark::State& state) {
  SimpleFxBenchBuffers b;
  const float g = std::pow(10.0f, 24.0f / 20.0f), c = std::pow(10.0f, -24.0f / 40.0f);
  const float dry = 0.71f, wet = 0.71f, out_gain = 0.5f;
  for (auto _ : state) {
    for (int32_t ch = 0; ch < kSimpleFxBenchChannels; ++ch)
      for (int32_t i = 0; i < kSimpleFxBenchBlock; ++i) {
        const float x = b.in_ptrs[ch][i];
        b.out_ptrs[ch][i] = (std::clamp(x * g, -c, c) * wet + x * dry) * out_gain;
      }
    benchmark::DoNotOptimize(b.out[0].data());
    benchmark::ClobberMemory();
  }
}

void BM_SimpleFx_PlainMatrix(benchmark::State& state) {
  SimpleFxBenchBuffers b;
  float m[6][6];
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t j = 0; j < 6; ++j) m[i][j] = 0.1f + 0.02f * static_cast<float>(i + j);
  for (auto _ : state) {
    for (int32_t s = 0; s < kSimpleFxBenchBlock; ++s)
      for (int32_t j = 0; j < kSimpleFxBenchChannels; ++j) {
        float sum = 0.0f;
        for (int32_t i = 0; i < kSimpleFxBenchChannels; ++i) sum += b.in_ptrs[i][s] * m[i][j];
        b.out_ptrs[j][s] = sum;
      }
    benchmark::DoNotOptimize(b.out[0].data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_SimpleFx_Distortion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimpleFx_PlainDistortion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimpleFx_BitCrusher)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimpleFx_Matrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimpleFx_PlainMatrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimpleFx_Surrounder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimpleFx_HeadphoneVirtualSurround)->Unit(benchmark::kMicrosecond);
