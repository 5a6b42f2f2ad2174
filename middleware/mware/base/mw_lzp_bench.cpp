// MWLZPACK decoding throughput on game-like data: script text and 24-bit
// sprite sheets, 4 MiB of each in 512 KiB files (as they would lie in an
// archive), decoded out of place and in place (the loader's way). Bytes
// processed are decoded bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "middleware/mware/base/mw_lzp.h"
#include "middleware/mware/fs/testsupport/lzpackwriter.h"

namespace {

constexpr size_t kFileSize = 512 * 1024;
constexpr int kFiles = 8;

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Script-like text: lines of words, names and numbers.
std::string MakeText(uint32_t seed) {
  static const char* const kWords[] = {"pilot ",   "machine ", "beam rifle ", "shield ", "stage ",
                                       "carrier ", "launch ",  "attack ",     "evade ",  "move ",
                                       "the ",     "enemy ",   "ally ",       "sortie ", "repair ",
                                       "energy ",  "squad ",   "commander "};
  std::string s;
  s.reserve(kFileSize);
  uint32_t state = seed;
  while (s.size() < kFileSize) {
    const uint32_t r = Next(state);
    if (r % 11 == 0) {
      s += "\n[" + std::to_string(r % 5000) + "] ";
    } else if (r % 7 == 0) {
      s += std::to_string(r % 100000) + " ";
    } else {
      s += kWords[r % (sizeof kWords / sizeof kWords[0])];
    }
  }
  s.resize(kFileSize);
  return s;
}

// A sprite sheet: 24-bit pixels, 32 x 32 cells of a few flat colours with
// outlined shapes, shading and some noise.
std::string MakeImage(uint32_t seed) {
  const int width = 512;
  const int height = static_cast<int>(kFileSize / 3 / width);
  std::string s;
  s.reserve(kFileSize);
  uint32_t state = seed;
  std::vector<uint32_t> palette(16);
  for (uint32_t& c : palette) c = Next(state) & 0xFFFFFF;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int cx = x % 32 - 16;
      const int cy = y % 32 - 16;
      const int d = cx * cx + cy * cy;
      const uint32_t cell = static_cast<uint32_t>((x / 32) * 7 + (y / 32) * 3);
      uint32_t c = d < 150 ? palette[cell % 16] : d < 170 ? 0x101010 : palette[(cell + 5) % 16];
      if (d < 150 && cx > 0) c = (c >> 1) & 0x7F7F7F;  // shading
      if (Next(state) % 23 == 0) c ^= 0x030303;        // noise
      s += static_cast<char>(c >> 16);
      s += static_cast<char>(c >> 8);
      s += static_cast<char>(c);
    }
  }
  s.resize(kFileSize, '\0');
  return s;
}

struct Set {
  std::vector<std::string> plain;
  std::vector<std::vector<uint8_t>> packed;
  size_t packed_bytes = 0;
};

const Set& TextSet() {
  static const Set set = [] {
    Set s;
    for (int i = 0; i < kFiles; ++i) {
      s.plain.push_back(MakeText(1000u + static_cast<uint32_t>(i)));
      s.packed.push_back(mwfstest::LzpackCompress(s.plain.back()));
      s.packed_bytes += s.packed.back().size();
    }
    return s;
  }();
  return set;
}

const Set& ImageSet() {
  static const Set set = [] {
    Set s;
    for (int i = 0; i < kFiles; ++i) {
      s.plain.push_back(MakeImage(2000u + static_cast<uint32_t>(i)));
      s.packed.push_back(mwfstest::LzpackCompress(s.plain.back()));
      s.packed_bytes += s.packed.back().size();
    }
    return s;
  }();
  return set;
}

void Decode(benchmark::State& state, const Set& set, bool in_place) {
  std::vector<uint8_t> buffer(kFileSize);
  uint8_t save[256];
  for (auto _ : state) {
    for (int i = 0; i < kFiles; ++i) {
      const std::vector<uint8_t>& packed = set.packed[static_cast<size_t>(i)];
      if (in_place) memcpy(buffer.data(), packed.data(), packed.size());
      const int64_t n = mwLzp_Decode(save, in_place ? buffer.data() : packed.data(),
                                     static_cast<int64_t>(packed.size()), buffer.data(),
                                     static_cast<int64_t>(buffer.size()));
      if (n != static_cast<int64_t>(kFileSize)) {
        state.SkipWithError("decode failed");
        return;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  // Check once that the data came back.
  for (int i = 0; i < kFiles; ++i) {
    const std::vector<uint8_t>& packed = set.packed[static_cast<size_t>(i)];
    mwLzp_Decode(save, packed.data(), static_cast<int64_t>(packed.size()), buffer.data(),
                 static_cast<int64_t>(buffer.size()));
    if (memcmp(buffer.data(), set.plain[static_cast<size_t>(i)].data(), kFileSize) != 0) {
      state.SkipWithError("decoded data differs");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFiles * kFileSize));
  state.counters["ratio"] =
      static_cast<double>(set.packed_bytes) / static_cast<double>(kFiles * kFileSize);
}

void BM_DecodeText(benchmark::State& state) { Decode(state, TextSet(), false); }
void BM_DecodeTextInPlace(benchmark::State& state) { Decode(state, TextSet(), true); }
void BM_DecodeImage(benchmark::State& state) { Decode(state, ImageSet(), false); }
void BM_DecodeImageInPlace(benchmark::State& state) { Decode(state, ImageSet(), true); }

BENCHMARK(BM_DecodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTextInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImageInPlace)->Unit(benchmark::kMillisecond);

}  // namespace
