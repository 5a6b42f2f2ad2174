// The move range of a unit of move 15 over ground of varied costs (plain
// 10, forest 20, patches of sea it cannot enter) and of a large warship
// (a five-cell footprint that turns with it, move 15, paying by its
// heading), each run to the end as the destination selection runs it: one
// Step per frame. The counter "frames" is how many frames of the
// 1,500-entry budget the range needs; "reached" the cells it reaches.
//
// Against it, in the same run: Boost Graph's Dijkstra, the best general
// library for single-source shortest paths on a weighted grid, over the
// same cells with the same entry costs: once with the graph built
// beforehand (only the search timed), once asking the map for every
// cell's entry state, layer and cost first, as the calculation must. Its
// "reached" counts the cells within the same points, which must agree
// with the calculation's for the unit.

#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/playerturn/testsupport/moveworld.h"

namespace {

using TMap::UnitMoveCalculation;

constexpr int kBenchMapSize = 48;
constexpr const char* kBenchUnit = "G1300U00100";
constexpr const char* kBenchLargeShip = "G1300W00300";
constexpr const char* kBenchWideShip = "G1300W00400";
// The unit at move 15; a large warship built on the player's warship with
// a five-cell cross as its footprint; one with a 3 x 5 block (for the
// range area search).
constexpr const char* kBenchPatch =
    "unit(src, 'G1300U00100')['move'] = 15\n"
    "big = dict(unit(src, 'G1300W00100'))\n"
    "big.update(id='G1300W00300', size=6, footprint=2, move=15)\n"
    "src['warships'].append(big)\n"
    "src['range_shapes'].append({'cells': [[x, y] for y in range(-2, 3) for x in range(-1, 2)],"
    " 'chain_end': True})\n"
    "wide = dict(unit(src, 'G1300W00100'))\n"
    "wide.update(id='G1300W00400', size=6, footprint=len(src['range_shapes']) - 1)\n"
    "src['warships'].append(wide)\n";

// Plain with forest in every third column and third row, crossing into
// thick patches, and a small lake every 12 cells.
std::vector<std::vector<uint16_t>> BenchGround() {
  std::vector<std::vector<uint16_t>> cells(
      kBenchMapSize, std::vector<uint16_t>(kBenchMapSize, MoveTest::kPlainCell));
  for (int y = 0; y < kBenchMapSize; ++y) {
    for (int x = 0; x < kBenchMapSize; ++x) {
      if (x % 3 == 0 || y % 3 == 0) cells[y][x] = MoveTest::kForestCell;
      if (x % 12 >= 9 && x % 12 <= 10 && y % 12 >= 4 && y % 12 <= 5)
        cells[y][x] = MoveTest::kSeaCell;
    }
  }
  // The centre stays open for the large ship's footprint in both
  // directions it is calculated for.
  for (int y = 22; y <= 26; ++y) {
    for (int x = 22; x <= 26; ++x) cells[y][x] = MoveTest::kPlainCell;
  }
  return cells;
}

struct BenchWorld {
  MoveTest::MoveWorld world;
  bool ready = false;
  std::string error;
  BenchWorld() {
    const std::string source = MoveTest::FindMoveSourceDir();
    ready = !source.empty() && world.Prepare(source, kBenchPatch, &error) &&
            world.Build(2, BenchGround(),
                        {{0, true, false, kBenchUnit, 24, 24, "unit"},
                         {3, true, false, kBenchLargeShip, 24, 24, "ship"},
                         {3, true, false, kBenchWideShip, 24, 24, "wide"}}) != nullptr;
    if (source.empty()) error = "the source folder was not found (set TAVIS_SOURCE_DIR)";
  }
};

BenchWorld& GetBenchWorld() {
  static BenchWorld* world = new BenchWorld();
  return *world;
}

// One stage holds one of its units at the centre: the ones not measured
// are taken off the map.
TMap::Unit* BenchSubject(const char* label, benchmark::State& state) {
  BenchWorld& w = GetBenchWorld();
  if (!w.ready) {
    state.SkipWithError(w.error.c_str());
    return nullptr;
  }
  TMap::Map* map = w.world.GetMap();
  TMap::Unit* subject = w.world.Labelled(label);
  if (subject == nullptr || map == nullptr) {
    state.SkipWithError("the bench stage lacks its units");
    return nullptr;
  }
  for (const char* name : {"unit", "ship", "wide"}) {
    TMap::Unit* other = w.world.Labelled(name);
    if (other != nullptr && other != subject && other->map != nullptr) {
      map->RemoveObject(other, TMap::Unit::kNotPlaced, false);
    }
  }
  if (subject->map == nullptr || subject->cell != (TMap::CellPos{24, 24})) {
    map->PlaceObject(subject, 24, 24, true, 5, false, false);
  }
  return subject;
}

void RunMoveRange(benchmark::State& state, const char* label, uint8_t direction) {
  TMap::Unit* subject = BenchSubject(label, state);
  if (subject == nullptr) return;
  int64_t frames = 0;
  int64_t reached = 0;
  for (auto _ : state) {
    UnitMoveCalculation calc(subject, direction, nullptr, TMap::Unit::kLayerNone);
    frames = 0;
    while (!calc.Step()) ++frames;
    ++frames;
    std::vector<TMap::CellPos> stops;
    calc.CollectStopCells(&stops);
    reached = static_cast<int64_t>(stops.size());
    benchmark::DoNotOptimize(stops.data());
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["reached"] = static_cast<double>(reached);
}

void BM_MoveRangeUnitMove15(benchmark::State& state) { RunMoveRange(state, "unit", 0); }
BENCHMARK(BM_MoveRangeUnitMove15)->Unit(benchmark::kMicrosecond);

void BM_MoveRangeLargeShipMove15(benchmark::State& state) { RunMoveRange(state, "ship", 1); }
BENCHMARK(BM_MoveRangeLargeShipMove15)->Unit(benchmark::kMicrosecond);

// The same grid as a directed graph: an edge into every cell the
// calculation found enterable, weighted with the cell's entry cost.
void BM_BoostDijkstraSameGrid(benchmark::State& state) {
  TMap::Unit* subject = BenchSubject("unit", state);
  if (subject == nullptr) return;
  UnitMoveCalculation calc(subject, 0, nullptr, TMap::Unit::kLayerNone);
  while (!calc.Step()) {
  }
  using Graph =
      boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                            boost::property<boost::edge_weight_t, int>>;
  const int w = calc.GetWidth();
  const int h = calc.GetHeight();
  const TMap::CellPos origin = calc.GetOrigin();
  Graph graph(static_cast<size_t>(w) * static_cast<size_t>(h));
  auto cost = [&](int x, int y) -> int {
    const UnitMoveCalculation::Cell* c =
        calc.GetCell(static_cast<int16_t>(origin.x + x), static_cast<int16_t>(origin.y + y));
    if (c == nullptr || (c->flags & UnitMoveCalculation::Cell::kEvaluated) == 0 ||
        c->baseCost >= UnitMoveCalculation::kImpassable || c->state >= 3) {
      return -1;
    }
    return c->baseCost;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int dx[4] = {0, 1, 0, -1};
      const int dy[4] = {-1, 0, 1, 0};
      for (int d = 0; d < 4; ++d) {
        const int nx = x + dx[d];
        const int ny = y + dy[d];
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const int c = cost(nx, ny);
        if (c >= 0) boost::add_edge(y * w + x, ny * w + nx, c, graph);
      }
    }
  }
  const int start = (subject->cell.y - origin.y) * w + (subject->cell.x - origin.x);
  const int budget = calc.GetMovePower() * 10;
  std::vector<int> distance(boost::num_vertices(graph));
  int64_t reached = 0;
  for (auto _ : state) {
    boost::dijkstra_shortest_paths(graph, static_cast<size_t>(start),
                                   boost::distance_map(boost::make_iterator_property_map(
                                       distance.begin(), boost::get(boost::vertex_index, graph))));
    reached = 0;
    for (size_t v = 0; v < distance.size(); ++v) {
      if (static_cast<int>(v) != start && distance[v] <= budget) ++reached;
    }
    benchmark::DoNotOptimize(distance.data());
  }
  state.counters["reached"] = static_cast<double>(reached);
}
BENCHMARK(BM_BoostDijkstraSameGrid)->Unit(benchmark::kMicrosecond);

// The same search doing the same map work as the calculation: each cell of
// the reach asked once for its entry state, layer and terrain cost, the
// graph built from the answers, then Dijkstra.
void BM_BoostDijkstraWithMapCosts(benchmark::State& state) {
  TMap::Unit* subject = BenchSubject("unit", state);
  if (subject == nullptr) return;
  TMap::Map* map = subject->map;
  const int power = subject->GetMovePower();
  const int x0 = subject->cell.x - power;
  const int y0 = subject->cell.y - power;
  const int side = 2 * power + 1;
  using Graph =
      boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                            boost::property<boost::edge_weight_t, int>>;
  std::vector<int> cost(static_cast<size_t>(side) * side);
  std::vector<int> distance;
  int64_t reached = 0;
  for (auto _ : state) {
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const TMap::Cell* cell = map->GetCellAt(x0 + x, y0 + y);
        int c = -1;
        if (cell != nullptr &&
            map->GetUnitEntryState(cell, subject, subject->direction, false) <= 2) {
          const uint8_t layer = map->GetBestLayer(cell, subject, subject->direction, 0, true);
          c = TMap::GetTerrainCost(cell, layer, subject->GetTerrainAptitude(layer, false));
          if (c >= UnitMoveCalculation::kImpassable) c = -1;
        }
        cost[static_cast<size_t>(y * side + x)] = c;
      }
    }
    Graph graph(cost.size());
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const int dx[4] = {0, 1, 0, -1};
        const int dy[4] = {-1, 0, 1, 0};
        for (int d = 0; d < 4; ++d) {
          const int nx = x + dx[d];
          const int ny = y + dy[d];
          if (nx < 0 || ny < 0 || nx >= side || ny >= side) continue;
          const int c = cost[static_cast<size_t>(ny * side + nx)];
          if (c >= 0) boost::add_edge(y * side + x, ny * side + nx, c, graph);
        }
      }
    }
    distance.assign(cost.size(), 0);
    const int start = power * side + power;
    boost::dijkstra_shortest_paths(graph, static_cast<size_t>(start),
                                   boost::distance_map(boost::make_iterator_property_map(
                                       distance.begin(), boost::get(boost::vertex_index, graph))));
    reached = 0;
    for (size_t v = 0; v < distance.size(); ++v) {
      if (static_cast<int>(v) != start && distance[v] <= power * 10) ++reached;
    }
    benchmark::DoNotOptimize(distance.data());
  }
  state.counters["reached"] = static_cast<double>(reached);
}
BENCHMARK(BM_BoostDijkstraWithMapCosts)->Unit(benchmark::kMicrosecond);

// The range area search (the command, capture and skill areas) at ranges
// 5, 15 and 25 around a unit of one cell and a warship of a 3 x 5 block,
// run to the end at the default budget; "calls" is how many frames it
// needs, "cells" the area's size.
void RunRangeArea(benchmark::State& state, const char* label) {
  TMap::Unit* subject = BenchSubject(label, state);
  if (subject == nullptr) return;
  const auto range = static_cast<int32_t>(state.range(0));
  int64_t calls = 0;
  int64_t cells = 0;
  for (auto _ : state) {
    TMap::RangeArea area(subject, range);
    calls = 1;
    while (!area.Step()) ++calls;
    cells = static_cast<int64_t>(area.GetResults().size());
    benchmark::DoNotOptimize(area.GetResults().data());
  }
  state.counters["calls"] = static_cast<double>(calls);
  state.counters["cells"] = static_cast<double>(cells);
}

void BM_RangeAreaOneCell(benchmark::State& state) { RunRangeArea(state, "unit"); }
BENCHMARK(BM_RangeAreaOneCell)->Arg(5)->Arg(15)->Arg(25)->Unit(benchmark::kMicrosecond);

void BM_RangeAreaBlock3x5(benchmark::State& state) { RunRangeArea(state, "wide"); }
BENCHMARK(BM_RangeAreaBlock3x5)->Arg(5)->Arg(15)->Arg(25)->Unit(benchmark::kMicrosecond);

}  // namespace
