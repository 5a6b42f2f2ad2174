// Inflating zip entries with the same work on both sides: every entry
// inflated whole into a buffer of its size and its CRC-32 checked against
// the one recorded. Compared in one run:
//   zlib          - plain zlib inflate and zlib's crc32 on the calling
//                   thread (the baseline);
//   raw           - Zip::InflateRaw and Zip::Crc32 on the calling thread;
//   reader        - Zip::Handle::load through the decompression pool, one
//                   entry at a time, into caller buffers (what the game does
//                   with a buffer it owns) or into the handle's own buffers
//                   (which adds an allocation per entry).
// The entries are text-like (script words, about 3:1) and image-like (24-bit
// sprite sheets with flat colours, shading and noise), 4 MiB each.
// Bytes processed are uncompressed bytes.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/file/zip.h"
#include "common/source/system/file/zipcrc.h"
#include "common/source/system/file/ziprecords.h"

namespace {

constexpr size_t kEntrySize = 4u << 20;
constexpr int kEntriesPerKind = 2;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Text-like content: words from a small vocabulary.
std::vector<uint8_t> MakeText(uint32_t seed) {
  static const char* const kWords[] = {"unit ",   "pilot ", "ship ",  "grid ",  "stage ",
                                       "attack ", "move ",  "beam ",  "armor ", "layout ",
                                       "button ", "frame ", "scene ", "map ",   "texture ",
                                       "voice ",  "\n",     "42 ",    "1997 ",  "energy "};
  std::vector<uint8_t> out;
  out.reserve(kEntrySize);
  uint32_t state = seed;
  while (out.size() < kEntrySize) {
    const char* w = kWords[Next(state) % (sizeof kWords / sizeof kWords[0])];
    for (; *w != '\0' && out.size() < kEntrySize; ++w) out.push_back(static_cast<uint8_t>(*w));
    if (Next(state) % 7 == 0 && out.size() < kEntrySize)
      out.push_back(static_cast<uint8_t>('A' + Next(state) % 26));
  }
  return out;
}

// A sprite sheet: 24-bit pixels, 32 x 32 cells of a few flat colours with
// outlined shapes, shading and some noise.
std::vector<uint8_t> MakeImage(uint32_t seed) {
  constexpr int kWidth = 1024;
  std::vector<uint8_t> out;
  out.reserve(kEntrySize);
  uint32_t state = seed;
  uint32_t palette[16];
  for (uint32_t& c : palette) c = Next(state) & 0xFFFFFF;
  for (int y = 0; out.size() < kEntrySize; ++y) {
    for (int x = 0; x < kWidth && out.size() + 3 <= kEntrySize; ++x) {
      const int cx = x % 32 - 16;
      const int cy = y % 32 - 16;
      const int d = cx * cx + cy * cy;
      const uint32_t cell = static_cast<uint32_t>((x / 32) * 7 + (y / 32) * 3);
      uint32_t c = d < 150 ? palette[cell % 16] : d < 170 ? 0x101010 : palette[(cell + 5) % 16];
      if (d < 150 && cx > 0) c = (c >> 1) & 0x7F7F7F;  // shading
      if (Next(state) % 23 == 0) c ^= 0x030303;        // noise
      out.push_back(static_cast<uint8_t>(c >> 16));
      out.push_back(static_cast<uint8_t>(c >> 8));
      out.push_back(static_cast<uint8_t>(c));
    }
    if (out.size() + 3 > kEntrySize) out.resize(kEntrySize, 0);
  }
  return out;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& content) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> packed(deflateBound(&s, static_cast<uLong>(content.size())));
  s.next_in = const_cast<Bytef*>(content.data());
  s.avail_in = static_cast<uInt>(content.size());
  s.next_out = packed.data();
  s.avail_out = static_cast<uInt>(packed.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) std::abort();
  packed.resize(s.total_out);
  deflateEnd(&s);
  return packed;
}

struct Entry {
  std::vector<uint8_t> content;
  std::vector<uint8_t> packed;
  uint32_t crc = 0;
};

struct Fixture {
  std::vector<Entry> entries;
  std::vector<uint8_t> zip;

  Fixture() {
    for (int i = 0; i < kEntriesPerKind; ++i) {
      entries.push_back({MakeText(12345u + static_cast<uint32_t>(i)), {}, 0});
      entries.push_back({MakeImage(777u + static_cast<uint32_t>(i)), {}, 0});
    }
    // Local entries and the end record: enough for the reader.
    for (size_t i = 0; i < entries.size(); ++i) {
      Entry& e = entries[i];
      e.packed = Deflate(e.content);
      e.crc = static_cast<uint32_t>(crc32_z(0, e.content.data(), e.content.size()));
      std::string name = std::to_string(i);
      name += ".bin";
      Put32(zip, Zip::kLocalHeaderSignature);
      Put16(zip, 20);
      Put16(zip, 0);
      Put16(zip, Zip::kMethodDeflated);
      Put16(zip, 0);
      Put16(zip, 0x21);
      Put32(zip, e.crc);
      Put32(zip, static_cast<uint32_t>(e.packed.size()));
      Put32(zip, static_cast<uint32_t>(e.content.size()));
      Put16(zip, static_cast<uint32_t>(name.size()));
      Put16(zip, 0);
      zip.insert(zip.end(), name.begin(), name.end());
      zip.insert(zip.end(), e.packed.begin(), e.packed.end());
    }
    Put32(zip, Zip::kEndRecordSignature);
    zip.resize(zip.size() + 18, 0);
  }

  int64_t Bytes() const { return static_cast<int64_t>(entries.size() * kEntrySize); }
};

Fixture& GetFixture() {
  static Fixture fixture;
  return fixture;
}

std::atomic<uint32_t> g_done{0};

void OnDone(uintptr_t) {
  g_done.fetch_add(1, std::memory_order_release);
  g_done.notify_one();
}

void bench_zip_inflate_zlib(benchmark::State& state) {
  Fixture& f = GetFixture();
  std::vector<uint8_t> out(kEntrySize);
  for (auto _ : state) {
    for (const Entry& e : f.entries) {
      z_stream s{};
      inflateInit2(&s, -MAX_WBITS);
      s.next_in = const_cast<Bytef*>(e.packed.data());
      s.avail_in = static_cast<uInt>(e.packed.size());
      s.next_out = out.data();
      s.avail_out = static_cast<uInt>(out.size());
      if (inflate(&s, Z_NO_FLUSH) != Z_STREAM_END) state.SkipWithError("inflate failed");
      inflateEnd(&s);
      if (crc32_z(0, out.data(), out.size()) != e.crc) state.SkipWithError("CRC error");
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.Bytes());
}

void bench_zip_inflate_raw(benchmark::State& state) {
  Fixture& f = GetFixture();
  std::vector<uint8_t> out(kEntrySize);
  for (auto _ : state) {
    for (const Entry& e : f.entries) {
      if (Zip::InflateRaw(out.data(), out.size(), e.packed.data(), e.packed.size()) !=
          static_cast<int64_t>(kEntrySize))
        state.SkipWithError("inflate failed");
      if (Zip::Crc32(0, out.data(), out.size()) != e.crc) state.SkipWithError("CRC error");
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.Bytes());
}

void ReaderInflate(benchmark::State& state, bool callerBuffer) {
  Fixture& f = GetFixture();
  DecompressionPool::Start();
  Zip::Handle handle;
  handle.open(f.zip.data(), f.zip.size());
  for (int i = 0; i < handle.getCount(); ++i) handle.setCallback(i, OnDone, 0);
  std::vector<uint8_t> buffer(callerBuffer ? kEntrySize : 0);

  for (auto _ : state) {
    for (int i = 0; i < handle.getCount(); ++i) {
      uint32_t before = g_done.load(std::memory_order_acquire);
      handle.load(i, callerBuffer ? buffer.data() : nullptr);
      g_done.wait(before, std::memory_order_acquire);
      // The callback runs just before busy clears; let the (lowest-priority)
      // worker finish rather than spin against it.
      while (handle.isBusy(i)) std::this_thread::yield();
      if (handle.isFailed(i) || handle.getLoadedSize(i) != kEntrySize)
        state.SkipWithError("entry failed");
      benchmark::DoNotOptimize(handle.getData(i));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.Bytes());
  handle.close();
  DecompressionPool::Stop();
}

void bench_zip_inflate_reader_caller_buffer(benchmark::State& state) { ReaderInflate(state, true); }
void bench_zip_inflate_reader_own_buffer(benchmark::State& state) { ReaderInflate(state, false); }

}  // namespace

BENCHMARK(bench_zip_inflate_zlib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bench_zip_inflate_raw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bench_zip_inflate_reader_caller_buffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bench_zip_inflate_reader_own_buffer)->Unit(benchmark::kMillisecond)->UseRealTime();
