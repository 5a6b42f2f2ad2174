// The grouped complex FFT of the headphone surround core against FFmpeg's
// complex transform (av_tx, AV_TX_FLOAT_FFT, interleaved re/im pairs) of the
// same sizes, and one block of the core (six channels: five forward and two
// inverse transforms of 256 points, the ear products and the fold-down).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include "middleware/mware/dsp/mwdsp_cfft.h"
#include "middleware/mware/dsp/mwdsp_hpsurround.h"

namespace {

std::vector<float> CfftBenchSignal(size_t floats) {
  std::mt19937 rng(256);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(floats);
  for (float& x : v) x = u(rng);
  return v;
}

void BM_CfftTransform(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const std::vector<float> signal = CfftBenchSignal(static_cast<size_t>(2 * n));
  std::vector<float> other(signal.size()), result(signal.size());
  for (auto _ : state) {
    other = signal;  // the transform uses it as its second buffer
    mwDspFft_Transform(result.data(), other.data(), n, MW_DSP_FFT_FORWARD);
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(BM_CfftTransform)->Arg(256)->Arg(1024);

void BM_CfftFfmpegTx(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  AVTXContext* tx = nullptr;
  av_tx_fn fn = nullptr;
  const float scale = 1.0f;
  if (av_tx_init(&tx, &fn, AV_TX_FLOAT_FFT, 0, n, &scale, 0) < 0) {
    state.SkipWithError("av_tx_init failed");
    return;
  }
  const std::vector<float> signal = CfftBenchSignal(static_cast<size_t>(2 * n));
  auto* in = static_cast<float*>(av_malloc(signal.size() * sizeof(float)));
  auto* out = static_cast<float*>(av_malloc(signal.size() * sizeof(float)));
  for (auto _ : state) {
    std::copy(signal.begin(), signal.end(), in);  // as above: a copy per transform
    fn(tx, out, in, 2 * sizeof(float));
    benchmark::DoNotOptimize(out);
  }
  av_free(in);
  av_free(out);
  av_tx_uninit(&tx);
}
BENCHMARK(BM_CfftFfmpegTx)->Arg(256)->Arg(1024);

void BM_HpSurroundBlock(benchmark::State& state) {
  const MwDspHpSurroundConfig config = {6, 48000.0f, 0, 1};
  std::vector<uint8_t> work(static_cast<size_t>(mwDspHpSurround_CalculateWorkSize(6)));
  MwDspHpSurround* core =
      mwDspHpSurround_Create(&config, work.data(), static_cast<int32_t>(work.size()));
  const std::vector<float> signal = CfftBenchSignal(6 * MW_DSP_HPSURROUND_BLOCK);
  const float* blocks[6];
  for (int32_t c = 0; c < 6; ++c) blocks[c] = signal.data() + c * MW_DSP_HPSURROUND_BLOCK;
  std::vector<float> left(MW_DSP_HPSURROUND_BLOCK), right(MW_DSP_HPSURROUND_BLOCK);
  float* outputs[2] = {left.data(), right.data()};
  for (auto _ : state) {
    mwDspHpSurround_Process(core, blocks, 6, outputs);
    benchmark::DoNotOptimize(left.data());
  }
}
BENCHMARK(BM_HpSurroundBlock);

}  // namespace
