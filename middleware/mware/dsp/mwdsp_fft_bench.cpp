// The pitch shifter's inner work is a real FFT (dsp/mwdsp_fft.h); here it
// is set against FFmpeg's real transform (av_tx, AV_TX_FLOAT_RDFT) of the
// same size in the same run, one forward and one inverse transform of 1024
// points per iteration:
//   BM_Fft/engine, BM_Fft/ffmpeg.
// The effects themselves are timed per six-channel block with the others
// (BM_DspEffect/<name> in mwdsp_effects_bench.cpp).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include "middleware/mware/dsp/mwdsp_fft.h"

namespace {

constexpr int32_t kBenchFftSize = 1024;

std::vector<float> BenchFftSignal() {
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
  std::vector<float> x = BenchFftSignal();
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
  const std::vector<float> signal = BenchFftSignal();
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
