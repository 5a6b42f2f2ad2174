// MPV pixel routines and block decoders. The motion-compensation entries
// and the block store and add run over every macroblock of a 640 x 480
// picture with the vector set and with the portable set (the yardstick for
// what the vector instructions gain; FFmpeg keeps its own pixel routines
// internal, so there is no library call doing the same work). The block
// decoders read a stream of typical intra and non-intra blocks in both
// coefficient kinds. Bytes processed are predicted or stored pixels, or
// stream bytes for the decoders.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "middleware/mware/mpv/mwmpv_internal.h"

namespace {

constexpr int32_t kBenchMbW = 40;
constexpr int32_t kBenchMbH = 30;
constexpr int32_t kBenchPitch = 16 * kBenchMbW + 64;

uint32_t BenchNext(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

const MpvPixelRoutines* BenchSet(int64_t vector) {
  return vector != 0 && mwMpv_Sse2PixelRoutines() != nullptr ? mwMpv_Sse2PixelRoutines()
                                                             : mwMpv_ScalarPixelRoutines();
}

// args: entry index, vector set (1) or portable (0).
void BM_MotionCompensation(benchmark::State& state) {
  const auto entry = static_cast<int32_t>(state.range(0));
  const MpvMotionFunc fn = BenchSet(state.range(1))->motion[entry];
  const int32_t size = (entry & 4) != 0 ? 16 : 8;
  std::vector<uint8_t> ref(static_cast<size_t>(kBenchPitch) * (16 * kBenchMbH + 2));
  std::vector<uint8_t> cur(ref.size());
  uint32_t seed = 1;
  for (uint8_t& v : ref) v = static_cast<uint8_t>(BenchNext(seed));
  for (auto _ : state) {
    for (int32_t my = 0; my < kBenchMbH; ++my)
      for (int32_t mx = 0; mx < kBenchMbW; ++mx) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(my) * size * kBenchPitch + mx * size;
        fn(ref.data() + at + 1, cur.data() + at, kBenchPitch, kBenchPitch, size);
      }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBenchMbW * kBenchMbH * size * size);
}
BENCHMARK(BM_MotionCompensation)->ArgNames({"entry", "sse2"})->ArgsProduct({{4, 7, 15, 3}, {0, 1}});

// args: routine (0 store, 1 add), vector set (1) or portable (0).
void BM_BlockStore(benchmark::State& state) {
  const MpvBlockFunc fn = BenchSet(state.range(1))->block[state.range(0)];
  alignas(16) int16_t blocks[6][64];
  uint32_t seed = 2;
  for (auto& block : blocks)
    for (int16_t& r : block)
      r = static_cast<int16_t>(static_cast<int32_t>(BenchNext(seed) % 600) - 300);
  std::vector<uint8_t> picture(static_cast<size_t>(kBenchPitch) * 16 * kBenchMbH);
  for (auto _ : state) {
    for (int32_t my = 0; my < kBenchMbH; ++my)
      for (int32_t mx = 0; mx < kBenchMbW; ++mx) {
        uint8_t* y = picture.data() + static_cast<ptrdiff_t>(my) * 16 * kBenchPitch + mx * 16;
        const MpvBlockEntry list[7] = {{blocks[0], y, kBenchPitch},
                                       {blocks[1], y + 8, kBenchPitch},
                                       {blocks[2], y + 8 * kBenchPitch, kBenchPitch},
                                       {blocks[3], y + 8 * kBenchPitch + 8, kBenchPitch},
                                       {blocks[4], y, kBenchPitch},
                                       {blocks[5], y + 8, kBenchPitch},
                                       {nullptr, nullptr, 0}};
        fn(list);
      }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBenchMbW * kBenchMbH * 6 * 64);
}
BENCHMARK(BM_BlockStore)->ArgNames({"add", "sse2"})->ArgsProduct({{0, 1}, {0, 1}});

// A bit writer for the decoder's input.
struct BenchBits {
  std::vector<uint8_t> bytes;
  int32_t used = 8;
  void Put(uint32_t value, int32_t count) {
    for (int32_t i = count - 1; i >= 0; --i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1u) bytes.back() |= static_cast<uint8_t>(0x80u >> used);
      ++used;
    }
  }
};

// args: kind (1 floating-point, 2 integer), intra (1) or non-intra (0).
void BM_BlockDecode(benchmark::State& state) {
  std::vector<uint8_t> work(MPV_CalcWorkSize(8));
  if (MPV_Init(8, work.data()) != 0) {
    state.SkipWithError("library start failed");
    return;
  }
  MPV_HANDLE h = MPV_Create();
  const auto kind = static_cast<int32_t>(state.range(0));
  const bool intra = state.range(1) != 0;
  h->scan = kind == kMpvPathInteger ? h->tables->zigzag : h->tables->zigzag_float;
  // Blocks of a few short codes with the occasional longer one and escape,
  // as in pictures of moderate quality.
  BenchBits bits;
  constexpr int32_t kBlocks = 4096;
  uint32_t seed = 3;
  for (int32_t b = 0; b < kBlocks; ++b) {
    if (intra) bits.Put(0x4 | (BenchNext(seed) % 4), 4);  // DC size 2 and its two bits
    const int32_t count = static_cast<int32_t>(BenchNext(seed) % 10) + 1;
    int32_t index = 0;
    for (int32_t k = 0; k < count && index < 50; ++k) {
      const uint32_t r = BenchNext(seed) % 16;
      if (k == 0 && !intra) {
        bits.Put(2 | (r & 1), 2);  // 1s
      } else if (r < 8) {
        bits.Put(6 | (r & 1), 3);  // 11s: run 0, level 1
      } else if (r < 12) {
        bits.Put(0x6, 4);  // 011 s: run 1, level 1
        bits.Put(r & 1, 1);
        index += 1;
      } else if (r < 15) {
        bits.Put(0x5, 5);  // 00101 s: run 0, level 3
        bits.Put(r & 1, 1);
      } else {
        bits.Put(1, 6);  // escape: run 2, level 40
        bits.Put(2, 6);
        bits.Put(40, 8);
        index += 2;
      }
      index += 1;
    }
    bits.Put(2, 2);
  }
  alignas(16) float floats[64];
  alignas(16) int16_t ints[64];
  uint8_t matrix[64];
  std::memset(matrix, 16, sizeof(matrix));
  int32_t predictor = 1024;
  MpvBlockDecoder d{};
  d.coefs = kind == kMpvPathInteger ? static_cast<void*>(ints) : static_cast<void*>(floats);
  d.qmatrix = matrix;
  d.qscale = 4;
  d.dc_pred = &predictor;
  d.dc_table = h->tables->dc_luma;
  const MpvBlockDecoderSet* set = mwMpv_BlockDecoderSet(kind);
  const MpvBlockDecodeFunc fn = intra ? set->intra : set->non_intra;
  for (auto _ : state) {
    mwMpvBits_Init(&h->mb.bits, bits.bytes.data(), bits.bytes.size(), 0);
    for (int32_t b = 0; b < kBlocks; ++b) {
      if (intra) std::memset(d.coefs, 0, kind == kMpvPathInteger ? 128 : 256);
      benchmark::DoNotOptimize(fn(h, &d));
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bits.bytes.size()));
  state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(kBlocks),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  MPV_Destroy(h);
  MPV_Finish();
}
BENCHMARK(BM_BlockDecode)->ArgNames({"kind", "intra"})->ArgsProduct({{1, 2}, {0, 1}});

}  // namespace
