// MWLZPACK decoding throughput on game-like data: script text and 24-bit
// sprite sheets, 4 MiB of each in 512 KiB files (as they would lie in an
// archive), decoded out of place and in place (the loader's way). The same
// files deflated by zlib (level 6, raw) and inflated by zlib into the same
// buffer give the yardstick, and the plain reference decoder of the tests
// shows what the bit reader gains. Bytes processed are decoded bytes.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "middleware/mware/base/mw_lzp.h"
#include "middleware/mware/base/testsupport/lzpreference.h"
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

std::vector<uint8_t> DeflateRaw(const std::string& plain) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&s, static_cast<uLong>(plain.size())));
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  s.avail_in = static_cast<uInt>(plain.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

struct Set {
  std::vector<std::string> plain;
  std::vector<std::vector<uint8_t>> packed;
  std::vector<std::vector<uint8_t>> deflated;
  size_t packed_bytes = 0;
  size_t deflated_bytes = 0;
};

void AddFile(Set& s, std::string plain) {
  s.packed.push_back(mwfstest::LzpackCompress(plain));
  s.packed_bytes += s.packed.back().size();
  s.deflated.push_back(DeflateRaw(plain));
  s.deflated_bytes += s.deflated.back().size();
  s.plain.push_back(std::move(plain));
}

const Set& TextSet() {
  static const Set set = [] {
    Set s;
    for (int i = 0; i < kFiles; ++i) AddFile(s, MakeText(1000u + static_cast<uint32_t>(i)));
    return s;
  }();
  return set;
}

const Set& ImageSet() {
  static const Set set = [] {
    Set s;
    for (int i = 0; i < kFiles; ++i) AddFile(s, MakeImage(2000u + static_cast<uint32_t>(i)));
    return s;
  }();
  return set;
}

using DecodeFunction = int64_t (*)(uint8_t*, const void*, int64_t, void*, int64_t);

void Decode(benchmark::State& state, const Set& set, bool in_place,
            DecodeFunction decode = mwLzp_Decode) {
  std::vector<uint8_t> buffer(kFileSize);
  uint8_t save[256];
  for (auto _ : state) {
    for (int i = 0; i < kFiles; ++i) {
      const std::vector<uint8_t>& packed = set.packed[static_cast<size_t>(i)];
      if (in_place) {
        // The compressed file read into the buffer, as the loader does: not
        // part of the decoding.
        state.PauseTiming();
        memcpy(buffer.data(), packed.data(), packed.size());
        state.ResumeTiming();
      }
      const int64_t n = decode(save, in_place ? buffer.data() : packed.data(),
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
    decode(save, packed.data(), static_cast<int64_t>(packed.size()), buffer.data(),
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

// zlib's inflate of the same files into the same buffer, one call each.
void Inflate(benchmark::State& state, const Set& set) {
  std::vector<uint8_t> buffer(kFileSize);
  for (auto _ : state) {
    for (int i = 0; i < kFiles; ++i) {
      const std::vector<uint8_t>& deflated = set.deflated[static_cast<size_t>(i)];
      z_stream s{};
      inflateInit2(&s, -MAX_WBITS);
      s.next_in = const_cast<Bytef*>(deflated.data());
      s.avail_in = static_cast<uInt>(deflated.size());
      s.next_out = buffer.data();
      s.avail_out = static_cast<uInt>(buffer.size());
      const int status = inflate(&s, Z_NO_FLUSH);
      inflateEnd(&s);
      if (status != Z_STREAM_END) {
        state.SkipWithError("inflate failed");
        return;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFiles * kFileSize));
  state.counters["ratio"] =
      static_cast<double>(set.deflated_bytes) / static_cast<double>(kFiles * kFileSize);
}

void BM_DecodeText(benchmark::State& state) { Decode(state, TextSet(), false); }
void BM_DecodeTextInPlace(benchmark::State& state) { Decode(state, TextSet(), true); }
void BM_DecodeImage(benchmark::State& state) { Decode(state, ImageSet(), false); }
void BM_DecodeImageInPlace(benchmark::State& state) { Decode(state, ImageSet(), true); }
void BM_ReferenceDecodeText(benchmark::State& state) {
  Decode(state, TextSet(), false, mwtest::LzpReferenceDecode);
}
void BM_ReferenceDecodeImage(benchmark::State& state) {
  Decode(state, ImageSet(), false, mwtest::LzpReferenceDecode);
}
void BM_ZlibInflateText(benchmark::State& state) { Inflate(state, TextSet()); }
void BM_ZlibInflateImage(benchmark::State& state) { Inflate(state, ImageSet()); }

BENCHMARK(BM_ZlibInflateText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTextInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDecodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImageInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDecodeImage)->Unit(benchmark::kMillisecond);

}  // namespace
