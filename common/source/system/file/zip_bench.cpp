// Inflating one 16 MiB zip entry: through Zip::Handle and the
// decompression pool (with the handle's own buffer and with a caller
// buffer), and through zlib directly with the same settings. The reader
// adds a queue hand-over, a worker wake-up and the CRC-32 check, and should
// stay within 1.2x of plain zlib.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/file/zip.h"
#include "common/source/system/file/ziprecords.h"

namespace {

constexpr size_t kEntrySize = 16u << 20;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Text-like content: words from a small vocabulary, about 3:1 with deflate.
std::vector<uint8_t> MakeContent() {
  static const char* const kWords[] = {"unit ",   "pilot ", "ship ",  "grid ",  "stage ",
                                       "attack ", "move ",  "beam ",  "armor ", "layout ",
                                       "button ", "frame ", "scene ", "map ",   "texture ",
                                       "voice ",  "\n",     "42 ",    "1997 ",  "energy "};
  std::vector<uint8_t> out;
  out.reserve(kEntrySize);
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  while (out.size() < kEntrySize) {
    const char* w = kWords[next() % (sizeof kWords / sizeof kWords[0])];
    for (; *w != '\0' && out.size() < kEntrySize; ++w) out.push_back(static_cast<uint8_t>(*w));
    if (next() % 7 == 0 && out.size() < kEntrySize)
      out.push_back(static_cast<uint8_t>('A' + next() % 26));
  }
  return out;
}

struct Fixture {
  std::vector<uint8_t> content = MakeContent();
  std::vector<uint8_t> packed;
  std::vector<uint8_t> zip;

  Fixture() {
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    packed.resize(deflateBound(&s, static_cast<uLong>(content.size())));
    s.next_in = content.data();
    s.avail_in = static_cast<uInt>(content.size());
    s.next_out = packed.data();
    s.avail_out = static_cast<uInt>(packed.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) std::abort();
    packed.resize(s.total_out);
    deflateEnd(&s);

    // One local entry and the end record: enough for the reader.
    const std::string name = "big.lab";
    Put32(zip, Zip::kLocalHeaderSignature);
    Put16(zip, 20);
    Put16(zip, 0);
    Put16(zip, Zip::kMethodDeflated);
    Put16(zip, 0);
    Put16(zip, 0x21);
    Put32(zip, static_cast<uint32_t>(crc32_z(0, content.data(), content.size())));
    Put32(zip, static_cast<uint32_t>(packed.size()));
    Put32(zip, static_cast<uint32_t>(content.size()));
    Put16(zip, static_cast<uint32_t>(name.size()));
    Put16(zip, 0);
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), packed.begin(), packed.end());
    Put32(zip, Zip::kEndRecordSignature);
    zip.resize(zip.size() + 18, 0);
  }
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

void ReaderInflate(benchmark::State& state, bool callerBuffer) {
  Fixture& f = GetFixture();
  DecompressionPool::Start();
  Zip::Handle handle;
  handle.open(f.zip.data(), f.zip.size());
  int index = handle.find("BIG.LAB");
  handle.setCallback(index, OnDone, 0);
  std::vector<uint8_t> buffer(callerBuffer ? kEntrySize : 0);

  for (auto _ : state) {
    uint32_t before = g_done.load(std::memory_order_acquire);
    handle.load(index, callerBuffer ? buffer.data() : nullptr);
    g_done.wait(before, std::memory_order_acquire);
    // The callback runs just before busy clears; let the (lowest-priority)
    // worker finish rather than spin against it.
    while (handle.isBusy(index)) std::this_thread::yield();
    if (handle.isFailed(index) || handle.getLoadedSize(index) != kEntrySize)
      state.SkipWithError("entry failed");
    benchmark::DoNotOptimize(handle.getData(index));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kEntrySize));
  handle.close();
  DecompressionPool::Stop();
}

void bench_zip_inflate_reader_own_buffer(benchmark::State& state) { ReaderInflate(state, false); }
void bench_zip_inflate_reader_caller_buffer(benchmark::State& state) { ReaderInflate(state, true); }

void bench_zip_inflate_zlib(benchmark::State& state) {
  Fixture& f = GetFixture();
  std::vector<uint8_t> out(kEntrySize);
  for (auto _ : state) {
    z_stream s{};
    inflateInit2(&s, -MAX_WBITS);
    s.next_in = f.packed.data();
    s.avail_in = static_cast<uInt>(f.packed.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    if (inflate(&s, Z_NO_FLUSH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&s);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kEntrySize));
}

}  // namespace

BENCHMARK(bench_zip_inflate_zlib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bench_zip_inflate_reader_caller_buffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bench_zip_inflate_reader_own_buffer)->Unit(benchmark::kMillisecond)->UseRealTime();
