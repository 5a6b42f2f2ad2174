// The MPV inverse transforms on blocks of typical decoded pictures: the
// floating-point transform of the default path, the integer transform in
// its SSE2, MMX and portable forms, and FFmpeg's inverse DCT (avcodec's AVDCT,
// its best choice for this processor) on the same blocks in the same run.
// Every variant transforms a fresh copy of each block (FFmpeg's works in
// place). Items are blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avdct.h>
#include <libavutil/mem.h>
}

#include "middleware/mware/mpv/mwmpv_idct.h"
#include "middleware/mware/mpv/mwmpv_idctint.h"

namespace {

constexpr int kIdctBenchBlocks = 256;

struct IdctBenchBlocks {
  alignas(16) int16_t natural[kIdctBenchBlocks][64];
  alignas(16) float layout[kIdctBenchBlocks][64];
  IdctBenchBlocks() : natural{}, layout{} {
    uint32_t seed = 9;
    auto next = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    const double* factors = mwMpv_IdctFactors();
    for (int b = 0; b < kIdctBenchBlocks; ++b) {
      // A DC and a few low-frequency coefficients, as after quantisation.
      natural[b][0] = static_cast<int16_t>(next() % 2048);
      const int count = static_cast<int>(next() % 10);
      for (int k = 0; k < count; ++k) {
        const int at = static_cast<int>(next() % 24);
        natural[b][at] = static_cast<int16_t>(static_cast<int32_t>(next() % 401) - 200);
      }
      for (int n = 0; n < 64; ++n)
        layout[b][mwMpv_FloatPosition(n)] = static_cast<float>(natural[b][n] * factors[n]);
    }
  }
};
const IdctBenchBlocks& IdctBenchInput() {
  static const IdctBenchBlocks blocks;
  return blocks;
}

void BM_IdctFloat(benchmark::State& state) {
  const IdctBenchBlocks& in = IdctBenchInput();
  alignas(16) float copy[64];
  alignas(16) float scratch[64];
  alignas(16) int16_t out[64];
  for (auto _ : state) {
    for (const auto& block : in.layout) {
      std::memcpy(copy, block, sizeof(copy));
      mwMpv_IdctBlock(copy, out, scratch);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kIdctBenchBlocks);
}
BENCHMARK(BM_IdctFloat);

// arg: 0 the portable form, 1 the SSE2 form, 2 the MMX form.
void BM_IdctInteger(benchmark::State& state) {
  const MpvIntegerIdctFunc forms[3] = {mwMpv_IdctPortable, mwMpv_IdctSse2Routine(),
                                       mwMpv_IdctMmxRoutine()};
  const MpvIntegerIdctFunc fn = forms[state.range(0)];
  if (fn == nullptr) {
    state.SkipWithError("form not built");
    return;
  }
  const IdctBenchBlocks& in = IdctBenchInput();
  alignas(16) int16_t copy[64];
  alignas(16) int16_t out[64];
  for (auto _ : state) {
    for (const auto& block : in.natural) {
      std::memcpy(copy, block, sizeof(copy));
      fn(copy, out, 1);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kIdctBenchBlocks);
}
BENCHMARK(BM_IdctInteger)->ArgName("form")->Arg(1)->Arg(2)->Arg(0);

void BM_IdctFfmpeg(benchmark::State& state) {
  AVDCT* dct = avcodec_dct_alloc();
  if (dct == nullptr || avcodec_dct_init(dct) != 0 || dct->idct == nullptr) {
    av_free(dct);
    state.SkipWithError("avcodec_dct_init failed");
    return;
  }
  // Blocks in the coefficient order FFmpeg's transform expects.
  const IdctBenchBlocks& in = IdctBenchInput();
  std::vector<int16_t> permuted(static_cast<size_t>(kIdctBenchBlocks) * 64);
  for (int b = 0; b < kIdctBenchBlocks; ++b)
    for (int n = 0; n < 64; ++n)
      permuted[static_cast<size_t>(b) * 64 + dct->idct_permutation[n]] = in.natural[b][n];
  alignas(16) int16_t copy[64];
  for (auto _ : state) {
    for (int b = 0; b < kIdctBenchBlocks; ++b) {
      std::memcpy(copy, permuted.data() + static_cast<size_t>(b) * 64, sizeof(copy));
      dct->idct(copy);
      benchmark::DoNotOptimize(copy);
    }
  }
  state.SetItemsProcessed(state.iterations() * kIdctBenchBlocks);
  av_free(dct);
}
BENCHMARK(BM_IdctFfmpeg);

}  // namespace
