// The battle tables' adoption and look-ups, beside the standard library
// doing the same work: a unit's information record found among a table of
// a given size (the record the search reaches last), the table accepted
// with its size checks, and spec id texts packed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/source/module/battle/battletables.h"
#include "common/source/module/database/voicekey.h"
#include "native/log.h"

namespace {

void Put32(std::vector<uint8_t>* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    (*bytes)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t UnitId(uint32_t i) { return 1300u * 100000u + 100u * (i + 1); }

// An information table of `count` records without texts.
std::vector<uint8_t> InformationImage(uint32_t count) {
  std::vector<uint8_t> bytes(Btl::InfomationTable::kHeaderSize + count * Btl::InfoRecord::kSize);
  Put32(&bytes, 0, Btl::InfomationTable::kMagic);
  Put32(&bytes, 4, Btl::InfomationTable::kVersion);
  Put32(&bytes, 8, count);
  for (uint32_t i = 0; i < count; ++i)
    Put32(&bytes, Btl::InfomationTable::kHeaderSize + i * Btl::InfoRecord::kSize, UnitId(i));
  return bytes;
}

// The table prints that it has no texts; that line is not measured.
struct QuietLog {
  QuietLog() : previous(native::SetLogSink([](std::string_view) {})) {}
  ~QuietLog() { native::SetLogSink(std::move(previous)); }
  native::LogSink previous;
};

void BM_InfomationTableFind(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> image = InformationImage(count);
  const QuietLog quiet;
  Btl::InfomationTable table;
  table.SetData(image.data(), image.size());
  const uint32_t last = UnitId(count - 1);
  for (auto _ : state) benchmark::DoNotOptimize(table.Find(last));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InfomationTableFind)->Arg(64)->Arg(1024)->ArgName("records");

// The same search with std::find_if over the records of the image.
void BM_InfomationFindStd(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t> image = InformationImage(count);
  std::vector<const uint8_t*> records;
  for (uint32_t i = 0; i < count; ++i)
    records.push_back(image.data() + Btl::InfomationTable::kHeaderSize +
                      i * Btl::InfoRecord::kSize);
  const uint32_t last = UnitId(count - 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::find_if(records.begin(), records.end(), [last](const uint8_t* r) {
      uint32_t key = 0;
      std::memcpy(&key, r, 4);
      return key == last;
    }));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InfomationFindStd)->Arg(64)->Arg(1024)->ArgName("records");

void BM_InfomationTableAdopt(benchmark::State& state) {
  std::vector<uint8_t> image = InformationImage(static_cast<uint32_t>(state.range(0)));
  const QuietLog quiet;
  Btl::InfomationTable table;
  for (auto _ : state) benchmark::DoNotOptimize(table.SetData(image.data(), image.size()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InfomationTableAdopt)->Arg(1024)->ArgName("records");

const char* const kSpecTexts[] = {"G1300U00100", "G0123C04567", "G1400W00200", "G5190N00001"};

void BM_PackedSpecIdParse(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* text : kSpecTexts) {
      Database::PackedSpecId id;
      benchmark::DoNotOptimize(id.Parse(text));
      benchmark::DoNotOptimize(id.value);
    }
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_PackedSpecIdParse);

// The digits read with std::from_chars (the kind letter by a look-up).
void BM_SpecIdFromChars(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* text : kSpecTexts) {
      uint32_t series = 0;
      uint32_t number = 0;
      std::from_chars(text + 1, text + 5, series);
      std::from_chars(text + 6, text + 11, number);
      const char* kinds = "UWCN";
      const char* kind = std::strchr(kinds, text[5]);
      const auto value = static_cast<uint32_t>(kind - kinds) << 30 | (series * 100000u + number);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_SpecIdFromChars);

}  // namespace
