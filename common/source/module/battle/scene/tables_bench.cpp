// Loading the resident battle scene tables: the table objects' parse (an
// arena of their own, and for the filter table the index of its sets)
// against protobuf-lite's own parse of the same bytes into a heap message,
// for tables far larger than the game's (2,000 rows each).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/source/module/battle/scene/proto/BombData.pb.h"
#include "common/source/module/battle/scene/proto/FilterData.pb.h"
#include "common/source/module/battle/scene/scenetables.h"

namespace Scene {
namespace {

constexpr int kRows = 2000;

std::string BombBytes() {
  SceneEditorPb::BombData table;
  for (int i = 0; i < kRows; ++i) {
    auto* row = table.add_entries();
    row->set_key(BombFamilyKey(i % 6, i / 6 % 100, i % 100));
    row->mutable_value()->set_file_prefix("bomb_" + std::to_string(i) + "_");
    for (int n = 0; n < 8; ++n) row->mutable_value()->add_effect_numbers(n % 3 == 2 ? -1 : n);
  }
  return table.SerializeAsString();
}

void SetParam(SceneEditorPb::FilterParam* param, float angle, int mode) {
  param->set_angle(angle);
  param->set_color_mode(static_cast<SceneEditorPb::FilterColorMode>(mode));
  for (auto* corner : {param->mutable_top_left(), param->mutable_top_right(),
                       param->mutable_bottom_left(), param->mutable_bottom_right()}) {
    corner->set_x(0.5f);
    corner->set_y(0.25f);
    corner->set_z(1.0f);
    corner->set_w(0.75f);
  }
}

std::string FilterBytes() {
  SceneEditorPb::FilterData table;
  for (int i = 0; i < kRows; ++i) {
    auto* row = table.add_entries();
    row->set_key(static_cast<uint32_t>(i));
    SetParam(row->mutable_value()->mutable_upper(), 90.0f, 1);
    SetParam(row->mutable_value()->mutable_middle(), 0.0f, 4);
    SetParam(row->mutable_value()->mutable_lower(), -90.0f, 2);
  }
  return table.SerializeAsString();
}

const uint8_t* Data(const std::string& bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

void BM_BombTableParse(benchmark::State& state) {
  const std::string bytes = BombBytes();
  for (auto _ : state) {
    auto table = SceneBombData::Parse(Data(bytes), bytes.size());
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BombTableParse)->Unit(benchmark::kMicrosecond);

void BM_BombTableProtobufHeapParse(benchmark::State& state) {
  const std::string bytes = BombBytes();
  for (auto _ : state) {
    SceneEditorPb::BombData table;
    benchmark::DoNotOptimize(table.ParseFromString(bytes));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BombTableProtobufHeapParse)->Unit(benchmark::kMicrosecond);

void BM_FilterTableParseAndIndex(benchmark::State& state) {
  const std::string bytes = FilterBytes();
  for (auto _ : state) {
    auto table = SceneFilterData::Parse(Data(bytes), bytes.size());
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_FilterTableParseAndIndex)->Unit(benchmark::kMicrosecond);

void BM_FilterTableProtobufHeapParse(benchmark::State& state) {
  const std::string bytes = FilterBytes();
  for (auto _ : state) {
    SceneEditorPb::FilterData table;
    benchmark::DoNotOptimize(table.ParseFromString(bytes));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_FilterTableProtobufHeapParse)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Scene
