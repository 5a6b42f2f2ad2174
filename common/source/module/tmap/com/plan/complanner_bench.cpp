// The computer player's planning on a 40 x 40 map: 30 computer units of
// six weapons each against 10 player units, every computer unit planned to
// the end as the control task runs it, one Update per frame. The counters:
// "worst_frame_us" the longest single Update of the phase, "frames" the
// frames the whole phase plans for. The approach search alone (the
// distance field and the destination choice of a unit far from every
// opponent) is measured apart.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/source/module/tmap/com/comconstants.h"
#include "common/source/module/tmap/com/plan/complanner.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/moveworld.h"

namespace {

constexpr int kMapSize = 40;
constexpr int kComputerUnits = 30;
constexpr int kPlayerUnits = 10;
constexpr int kFrameLimit = 100000;
constexpr const char* kSixWeapons = "G1400U00100";
constexpr const char* kBenchPatch =
    "unit(src, 'G1400U00100')['weapons'] = ['beam_rifle', 'beam_saber', 'vulcan', 'heat_axe',"
    " 'missiles', 'lance']\n";

// Plain with forest in every fourth column and row.
std::vector<std::vector<uint16_t>> BenchGround() {
  std::vector<std::vector<uint16_t>> cells(kMapSize,
                                           std::vector<uint16_t>(kMapSize, MoveTest::kPlainCell));
  for (int y = 0; y < kMapSize; ++y) {
    for (int x = 0; x < kMapSize; ++x) {
      if (x % 4 == 0 || y % 4 == 0) cells[y][x] = MoveTest::kForestCell;
    }
  }
  return cells;
}

// The computer units in three rows at the top, the player's units spread
// over the bottom rows: the first rows reach them, the rest approach.
std::vector<MoveTest::MoveUnitRecord> BenchUnits() {
  std::vector<MoveTest::MoveUnitRecord> units;
  for (int i = 0; i < kComputerUnits; ++i) {
    units.push_back({3, true, false, kSixWeapons, static_cast<uint8_t>(2 + (i % 10) * 4),
                     static_cast<uint8_t>(2 + (i / 10) * 3), "E" + std::to_string(i),
                     "G1400C00100"});
  }
  for (int i = 0; i < kPlayerUnits; ++i) {
    units.push_back({0, true, false, MoveTest::kPlayerUnit, static_cast<uint8_t>(3 + i * 4),
                     static_cast<uint8_t>(14 + (i % 3) * 8), "P" + std::to_string(i),
                     "G1300C00100"});
  }
  return units;
}

struct BenchWorld {
  MoveTest::MoveWorld world;
  bool ready = false;
  std::string error;
  BenchWorld() {
    const std::string source = MoveTest::FindMoveSourceDir();
    ready = !source.empty() && world.Prepare(source, kBenchPatch, &error) &&
            world.Build(2, BenchGround(), BenchUnits()) != nullptr;
    if (source.empty()) error = "the source folder was not found (set TAVIS_SOURCE_DIR)";
    TMap::ComConstants();
  }
};

BenchWorld& GetBenchWorld() {
  static BenchWorld* world = new BenchWorld();
  return *world;
}

void BM_ComPlannerEnemyPhase(benchmark::State& state) {
  BenchWorld& w = GetBenchWorld();
  if (!w.ready) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  std::vector<TMap::Unit*> computer;
  for (int i = 0; i < kComputerUnits; ++i)
    computer.push_back(w.world.Labelled("E" + std::to_string(i)));
  double worst = 0.0;
  int64_t frames = 0;
  for (auto _ : state) {
    frames = 0;
    for (TMap::Unit* unit : computer) {
      TMap::ComPlanner planner;
      planner.Start(unit);
      bool done = false;
      while (!done && frames < kFrameLimit) {
        const auto start = std::chrono::steady_clock::now();
        done = planner.Update();
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        worst = std::max(worst, spent.count());
        ++frames;
      }
      benchmark::DoNotOptimize(planner.TakePlan());
    }
  }
  state.counters["worst_frame_us"] = worst;
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_ComPlannerEnemyPhase)->Unit(benchmark::kMillisecond);

// A unit that reaches nobody: its plan is the approach, the distance field
// over the whole map and the choice among its reachable cells.
void BM_ComApproachSearch(benchmark::State& state) {
  BenchWorld& w = GetBenchWorld();
  if (!w.ready) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  TMap::Unit* unit = w.world.Labelled("E0");
  for (auto _ : state) {
    TMap::ComPlanner planner;
    planner.Start(unit);
    for (int frame = 0; frame < kFrameLimit && !planner.Update(); ++frame) {
    }
    benchmark::DoNotOptimize(planner.TakePlan());
  }
}
BENCHMARK(BM_ComApproachSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
