#include "common/source/module/tmap/core/stage/map.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/testsupport/gridstagebytes.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

using TMapTest::GridStageBytes;

// Layers: 0 space, 1 air, 2 ground, 3 water surface, 4 under water.
constexpr uint16_t kSpace = 0;   // space
constexpr uint16_t kForest = 2;  // air and ground
constexpr uint16_t kSea = 3;     // air, surface and under water
constexpr uint16_t kUnknown = 99;

// The sample master data (cell attributes, machine specs, the map types
// table) under a real stage built from the fixture's stage file.
class MapGridTest : public ::testing::Test {
 protected:
  static constexpr const char* kEnemyShip = "G1400W00100";
  static constexpr const char* kEnemyUnit = "G1400U00100";  // aptitudes 4 4 2 2 0
  static constexpr const char* kFriendShip = "G1300W00100";
  static constexpr const char* kFriendUnit = "G1300U00100";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadSampleMasterData(folder_.Root()));
    std::ifstream in(MapTypeTable::kPath, std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    mapTypes_ = MapTypeTable::Check(image.data(), image.size());
    ASSERT_NE(mapTypes_, nullptr);
  }
  void TearDown() override {
    stage_.reset();
    TMapTest::ReleaseSampleMasterData();
  }

  // The grid of the unit fixtures, map type 2 (layer 1 class 1, layer 2
  // class 2), with a hidden column at x = 5 unless `hideColumn` is off:
  //   y0: F F F F F S      F forest (1, 2), W sea (1, 3, 4), S space (0),
  //   y1: F F F F F W      ? an id the attribute table lacks
  //   y2: F F F F F ?
  //   y3: W W F F F F
  // An enemy warship at (1, 1) with a team member at (2, 1); a friendly
  // warship at (4, 2) with a team member at (4, 3).
  Stage* BuildUnitStage(bool hideColumn = false, bool restoring = false) {
    GridStageBytes s;
    s.U32(kStageFileMagic).U32(303).U32(1).U8(0);
    s.Map(2, {{kForest, kForest, kForest, kForest, kForest, kSpace},
              {kForest, kForest, kForest, kForest, kForest, kSea},
              {kForest, kForest, kForest, kForest, kForest, kUnknown},
              {kSea, kSea, kForest, kForest, kForest, kForest}});
    s.U8(0).U8(hideColumn ? 1 : 0);
    if (hideColumn) s.U8(0).U8(5).U8(0).U8(1).U8(4).Text("column");
    s.Text("units").U16(4);
    s.Unit(3, true, false, kEnemyShip, 1, 1, "EnemyWS");
    s.Unit(3, false, true, kEnemyUnit, 2, 1, "EnemyMS");
    s.Unit(2, true, false, kFriendShip, 4, 2, "FriendWS");
    s.Unit(2, false, true, kFriendUnit, 4, 3, "FriendMS");
    Stage::Options options;
    options.stageNumber = 1011;
    options.restoring = restoring;
    options.mapTypes = &mapTypes_;
    stage_ = std::make_unique<Stage>(options);
    const auto bytes = s.Bytes();
    EXPECT_TRUE(stage_->Build(bytes.data(), bytes.size()));
    return stage_.get();
  }
  Unit* Labelled(const char* label) const {
    for (const auto& unit : stage_->GetUnits()) {
      if (unit->settings.label == label) return unit.get();
    }
    return nullptr;
  }

  ScriptTest::DataFolder folder_;
  std::unique_ptr<MapTypeTable> mapTypes_;
  std::unique_ptr<Stage> stage_;
};

TEST_F(MapGridTest, CellsResolveTheirAttributesAndAnswerOnlyInsideTheBounds) {
  native::testing::LogCapture logged;
  Map* map = BuildUnitStage(true, true)->GetMap(0);
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->GetTypeRecord(), nullptr);
  EXPECT_EQ(map->GetTypeRecord()->GetId(), 2);
  EXPECT_FALSE(map->IsWaterMap());
  EXPECT_FALSE(map->HasNoLayerDistinction());
  // Before the visible bounds are computed the whole grid is playable,
  // and never one column or row more.
  EXPECT_EQ((CellPos{map->GetXMax(), map->GetYMax()}), (CellPos{5, 3}));
  EXPECT_EQ(map->GetCellAt(6, 0), nullptr);
  EXPECT_EQ(map->GetCellAt(0, 4), nullptr);
  const Cell* corner = map->GetCellAt(5, 1);
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->map, map);
  EXPECT_EQ(corner->GetPos(), (CellPos{5, 1}));
  EXPECT_EQ(GetCellDefaultLayer(corner), 4) << "sea: under water first";
  EXPECT_EQ(GetCellDefaultLayer(map->GetCellAt(0, 0)), 2) << "forest: the ground before the air";
  EXPECT_EQ(GetCellDefaultLayer(map->GetCellAt(5, 0)), 0) << "space";
  EXPECT_EQ(GetCellDefaultLayer(nullptr), Map::kNoLayer);
  const Cell* unknown = map->GetCellAt(5, 2);
  ASSERT_NE(unknown, nullptr);
  EXPECT_FALSE(unknown->attribute) << "an id missing from the attribute table";
  EXPECT_FALSE(unknown->AllowsAnyLayer());
  EXPECT_EQ(map->GetCellAt(0, 0)->attribute.GetId(), kForest);

  // The hidden column leaves the bounds: its cells are still in the grid
  // but no longer answer.
  map->ComputeVisibleBounds();
  EXPECT_EQ((CellPos{map->GetXMax(), map->GetYMax()}), (CellPos{4, 3}));
  EXPECT_EQ(map->GetCellAt(5, 1), nullptr);
  EXPECT_NE(map->GetCellRecord(5, 1), nullptr);
  struct Rect {
    int32_t x, y, w, h;
    bool inside;
  };
  for (const Rect& r : {Rect{0, 0, 5, 4, true}, Rect{0, 0, 6, 4, false}, Rect{4, 3, 1, 1, true},
                        Rect{-1, 0, 2, 2, false}, Rect{9, 9, 0, 0, true}}) {
    EXPECT_EQ(map->IsRectInside(r.x, r.y, r.w, r.h), r.inside) << r.x << "," << r.y << " " << r.w;
  }
  // The cursor cell follows the bounds; a world position floors into a
  // cell first.
  map->SetCursorCell({9, -3});
  EXPECT_EQ(map->GetCursorCell(), (CellPos{4, 0}));
  EXPECT_EQ(map->GetCursorGridCell(), map->GetCellAt(4, 0));
  EXPECT_EQ(logged.Text(), "");
}

TEST(MapGridPlainTest, GridsWithoutCellsAnswerNothing) {
  for (bool hideAll : {false, true}) {
    MapInfo info;
    info.width = hideAll ? 2 : 0;
    info.height = hideAll ? 2 : 7;
    info.cells.resize(static_cast<size_t>(info.width) * info.height);
    if (hideAll) {
      auto area = std::make_unique<NonUnitSettings::HiddenAreaInfo>();
      area->width = 2;
      area->height = 2;
      info.areas.push_back(std::move(area));
    }
    Map map(std::move(info));
    map.ComputeVisibleBounds();
    for (CellPos c : {CellPos{0, 0}, CellPos{-1, -1}, CellPos{1, 1}}) {
      EXPECT_FALSE(map.HasCell(c.x, c.y)) << hideAll;
      EXPECT_EQ(map.GetCell(c), nullptr) << hideAll;
    }
    EXPECT_EQ(map.FindFreeCellNear({0, 0}, 3, nullptr, 0), CellPos::None());
    EXPECT_EQ(MapCellOnOtherMap(&map, &map, {0, 0}).x, map.GetXMin());
  }
}

TEST(MapGridPlainTest, TheDiamondSpiralTriesEachRingClockwiseFromAbove) {
  std::vector<CellPos> tried;
  VisitDiamondSpiral(5, 5, 2, [&](int32_t x, int32_t y) {
    tried.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
    return false;
  });
  const std::vector<CellPos> expected = {{5, 5}, {5, 4}, {6, 5}, {5, 6}, {4, 5}, {5, 3}, {6, 4},
                                         {7, 5}, {6, 6}, {5, 7}, {4, 6}, {3, 5}, {4, 4}};
  EXPECT_EQ(tried, expected);
}

TEST_F(MapGridTest, StartUnitsStandOnTheirCellsAndEntryStatesFollowWhoIsThere) {
  native::testing::LogCapture logged;
  Stage* stage = BuildUnitStage();
  EXPECT_EQ(logged.Text(), "");
  Map* map = stage->GetMap(0);
  Unit* enemyShip = Labelled("EnemyWS");
  Unit* enemy = Labelled("EnemyMS");
  Unit* friendShip = Labelled("FriendWS");
  Unit* friendly = Labelled("FriendMS");
  ASSERT_TRUE(enemyShip && enemy && friendShip && friendly);
  std::vector<Unit*> units;
  map->CollectUnits(&units);
  EXPECT_EQ(units, (std::vector<Unit*>{enemyShip, enemy, friendShip, friendly}));
  for (Unit* u : units) {
    EXPECT_EQ(map->GetCell(u->cell)->occupant, u) << u->settings.label;
    EXPECT_EQ(u->map, map);
    EXPECT_EQ(u->placement, Map::kPlaced);
    EXPECT_EQ(u->terrainLayer, 1) << "air: class 1 on map type 2";
    EXPECT_NE(u->state & (1u << 3), 0u) << "airborne";
  }
  EXPECT_EQ(enemy->cell, (CellPos{2, 1}));
  EXPECT_EQ(GetGroupWarshipUnit(*enemy), enemyShip);
  // What the combat rules ask through the game-state interfaces.
  const GameState::MapUnit& asRecord = *enemy;
  ASSERT_EQ(asRecord.GetMap(), map);
  EXPECT_EQ(asRecord.GetCellAttribute().GetId(), kForest);
  EXPECT_EQ(map->GetDistance(*enemy, *friendly), 4);
  EXPECT_STREQ(map->GetBackgroundName(enemy->terrainLayer), "air");
  EXPECT_EQ(map->GetBackgroundName(0), nullptr) << "map type 2 has no layer 0";
  std::vector<GameState::MapUnit*> records;
  map->CollectUnits(&records);
  EXPECT_EQ(records.size(), 4u);
  EXPECT_TRUE(IsUnitOpponent(*enemy, *friendly));
  EXPECT_FALSE(IsUnitOpponent(*enemy, *enemyShip));

  map->GetCellAt(3, 2)->reserved = 1;
  struct Case {
    CellPos cell;
    uint8_t state;
    const char* why;
  };
  for (const Case& c :
       {Case{{3, 0}, 0, "free forest"}, Case{{2, 1}, 0, "its own cell"},
        Case{{1, 1}, 1, "its group's warship"}, Case{{3, 2}, 2, "reserved"},
        Case{{4, 3}, 3, "an opponent"}, Case{{4, 2}, 3, "an opposing warship"},
        Case{{5, 0}, 0, "space: its space layer"}, Case{{5, 2}, 4, "unknown terrain"}}) {
    EXPECT_EQ(map->GetUnitEntryState(map->GetCell(c.cell), enemy, enemy->direction, false), c.state)
        << c.why;
  }
  EXPECT_EQ(map->GetUnitEntryState(nullptr, enemy, 0, false), Map::kEntryInvalid);
  EXPECT_EQ(map->GetCellEntryState(map->GetCellAt(3, 0), nullptr, 0), Map::kEntryInvalid);
  EXPECT_EQ(map->GetUnitAtCursor(false), nullptr);
  map->SetCursorCell({1, 1});
  EXPECT_EQ(map->GetUnitAtCursor(true), enemyShip);
  EXPECT_TRUE(map->IsCursorOnUnitOrigin());

  std::vector<Unit*> found;
  map->CollectOpponents(enemy, &found);
  EXPECT_EQ(found, (std::vector<Unit*>{friendShip, friendly}));
  map->CollectHostileTargets(enemy, 3, 1, &found);
  EXPECT_EQ(found, (std::vector<Unit*>{friendShip})) << "the friend lies 4 away";
  map->CollectHostileTargets(enemy, 1, 4, &found);
  EXPECT_EQ(found, (std::vector<Unit*>{friendShip, friendly}));
  map->CollectUnitsMatching([](const Unit& u) { return IsUnitWarship(u); }, &found);
  EXPECT_EQ(found, (std::vector<Unit*>{enemyShip, friendShip}));
}

TEST_F(MapGridTest, StartUnitsCanFireAtTheirOpponentsFromTheLayerTheyStandOn) {
  // Both sides stand in the air (layer 1); side by side, the first weapon of
  // each (beam rifle, vulcan) hits the other.
  Stage* stage = BuildUnitStage();
  Unit* enemy = Labelled("EnemyMS");
  Unit* friendly = Labelled("FriendMS");
  ASSERT_TRUE(enemy && friendly);
  ASSERT_TRUE(stage->GetMap(0)->MoveUnitTo(friendly, 3, 1, false, 0, false));
  friendly->ChangeTerrainLayer(1, false);  // the move chose the best layer again
  ASSERT_EQ(friendly->terrainLayer, 1);
  ASSERT_EQ(enemy->terrainLayer, 1);
  constexpr uint16_t kLayerBits = Unit::kWeaponLayer | Unit::kWeaponTargetLayer;
  for (auto [shooter, target] : {std::pair{friendly, enemy}, std::pair{enemy, friendly}}) {
    SCOPED_TRACE(shooter->settings.label);
    ASSERT_GT(shooter->CountUsableWeapons(), 0);
    for (int n = 1; n <= shooter->CountUsableWeapons(); ++n) {
      EXPECT_EQ(shooter->GetListedWeaponUsability(n, target, false, true) & kLayerBits, 0) << n;
    }
    EXPECT_EQ(shooter->GetListedWeaponUsability(1, target, false, true), 0);
  }
  // Under water the rifle still fires; the vulcan (no under-water reach) does not.
  enemy->terrainLayer = 4;
  EXPECT_EQ(enemy->GetListedWeaponUsability(1, nullptr, false, true), Unit::kWeaponLayer);
  friendly->terrainLayer = 4;
  EXPECT_EQ(friendly->GetListedWeaponUsability(1, nullptr, false, true), 0);
}

TEST_F(MapGridTest, LayersFitByTheCellsFlagsAndTheUnitsAptitudes) {
  Map* map = BuildUnitStage()->GetMap(0);
  const Unit* enemy = Labelled("EnemyMS");  // aptitudes 4 4 2 2 0
  ASSERT_NE(enemy, nullptr);
  const Cell* forest = map->GetCellAt(3, 0);
  const Cell* sea = map->GetCellAt(0, 3);
  const Cell* space = map->GetCellAt(5, 0);
  EXPECT_EQ(map->GetLayerFit(forest, enemy, 0, 1, 5), 4u * 0x1000000u + 4u);
  EXPECT_EQ(map->GetLayerFit(forest, enemy, 0, 1, 1), 0x40000000u + 4u * 0x1000000u + 4u);
  EXPECT_EQ(map->GetLayerFit(forest, enemy, 0, 2, 5), 2u * 0x1000000u + 3u) << "the ground";
  EXPECT_EQ(map->GetLayerFit(forest, enemy, 0, 4, 5), 0u) << "no aptitude under water";
  EXPECT_EQ(map->GetLayerFit(sea, enemy, 0, 3, 5), 2u * 0x1000000u + 2u);
  EXPECT_EQ(map->GetLayerFit(sea, enemy, 0, 2, 5), 0u) << "S > P decides for layer 3";
  struct Case {
    const Cell* cell;
    int32_t current;
    bool restrict;
    uint8_t best;
  };
  for (const Case& c :
       {Case{forest, 5, false, 1}, Case{forest, 1, false, 1}, Case{sea, 5, false, 1},
        Case{sea, 1, true, 1}, Case{sea, 3, true, 3}, Case{forest, 2, true, 2},
        Case{space, 2, false, 0}, Case{space, 2, true, 5}}) {
    EXPECT_EQ(map->GetBestLayer(c.cell, enemy, 0, c.current, c.restrict), c.best)
        << c.cell->x << "," << c.cell->y << " current " << c.current;
  }
}

TEST_F(MapGridTest, UnitsMoveAndLeaveTheirCellsAndSpiralOutOfTakenCells) {
  Stage* stage = BuildUnitStage();
  Map* map = stage->GetMap(0);
  Unit* enemy = Labelled("EnemyMS");
  Unit* friendly = Labelled("FriendMS");
  ASSERT_TRUE(enemy && friendly);

  EXPECT_FALSE(map->MoveUnitTo(enemy, 4, 3, false, Map::kEntryPassOnly, false))
      << "an opponent stands there";
  EXPECT_FALSE(map->MoveUnitTo(enemy, 9, 9, true, Map::kEntryInvalid, false)) << "outside";
  EXPECT_EQ(map->GetCellAt(2, 1)->occupant, enemy) << "a refused move leaves it standing";
  ASSERT_TRUE(map->MoveUnitTo(enemy, 3, 0, false, Map::kEntryFree, false));
  EXPECT_EQ(map->GetCellAt(2, 1)->occupant, nullptr);
  EXPECT_EQ(map->GetCellAt(3, 0)->occupant, enemy);
  EXPECT_EQ(enemy->cell, (CellPos{3, 0}));
  EXPECT_TRUE(map->ContainsObject(enemy));

  // Onto the friend's cell: the spiral goes on to the first cell the
  // unit may enter: (4, 2) holds the friendly warship, (5, 3) is free.
  ASSERT_TRUE(map->PlaceObjectAt(enemy, {4, 3}, false, Map::kEntryFree, false, false));
  EXPECT_EQ(enemy->cell, (CellPos{5, 3}));
  EXPECT_EQ(map->GetCellAt(3, 0)->occupant, nullptr);
  EXPECT_EQ(map->GetObjects().size(), 5u) << "placed once (the cursor first)";
  EXPECT_FALSE(map->PlaceObjectAt(enemy, {40, 40}, false, 0, false, false)) << "not a cell";

  map->RemoveObject(enemy, Map::kNeverAboard, false);
  EXPECT_FALSE(map->ContainsObject(enemy));
  EXPECT_EQ(enemy->map, nullptr);
  EXPECT_EQ(enemy->cell, CellPos::None());
  EXPECT_EQ(enemy->placement, Map::kNeverAboard);
  EXPECT_EQ(enemy->terrainLayer, Map::kNoLayer);
  EXPECT_EQ(map->GetCellAt(5, 3)->occupant, nullptr);

  // The nearest free cell for the unit.
  EXPECT_EQ(map->FindFreeCellNear({4, 3}, 1, enemy, 0), (CellPos{5, 3}));
  ASSERT_TRUE(map->PlaceUnitNear(enemy, {4, 3}, false));
  EXPECT_EQ(enemy->cell, (CellPos{5, 3}));
  EXPECT_EQ(map->GetCellAt(5, 3)->occupant, enemy);
  map->SetFootprintReserved(enemy, {1, 3}, true);
  EXPECT_EQ(map->GetCellAt(1, 3)->reserved, 1);
  map->SetFootprintReserved(enemy, {1, 3}, false);
  EXPECT_EQ(map->GetCellAt(1, 3)->reserved, 0);

  // A unit deleted while it stands on the map leaves it; the map's own
  // end lets go of the rest (the sanitizer sees any pointer left behind).
  stage_.reset();
}

TEST_F(MapGridTest, UnitQueriesMeasureOnTheGridAndFollowTheCursor) {
  Map* map = BuildUnitStage()->GetMap(0);
  Unit* enemyShip = Labelled("EnemyWS");
  Unit* enemy = Labelled("EnemyMS");
  Unit* friendShip = Labelled("FriendWS");
  Unit* friendly = Labelled("FriendMS");
  CellPos from;
  EXPECT_EQ(MeasureUnitDistance(enemy, friendly, true, &from), 4);
  EXPECT_EQ(from, (CellPos{2, 1}));
  EXPECT_EQ(MeasureUnitDistance(enemy, nullptr, true, &from), -1);
  EXPECT_EQ(from, CellPos::None());
  EXPECT_TRUE(IsUnitWithinRange(enemy, friendShip, 3, 1));
  EXPECT_FALSE(IsUnitWithinRange(enemy, friendly, 1, 3));
  EXPECT_TRUE(IsCellWithinRange(enemy, {0, 1}, 2, 2));
  map->RemoveObject(friendly, Map::kNotPlaced, false);
  EXPECT_EQ(MeasureUnitDistance(enemy, friendly, true, nullptr), -1) << "off the map";
  ASSERT_TRUE(map->PlaceObjectAt(friendly, {4, 3}, false, 0, false, false));

  // Reading order (1,1) (2,1) (4,2) (4,3); the cursor's unit is the
  // reference when there is one.
  const std::vector<Unit*> all = {friendly, enemy, friendShip, enemyShip};
  map->SetCursorCell({0, 3});
  EXPECT_EQ(FindNextUnitInReadingOrder(all, {3, 1}, true, false), friendShip);
  EXPECT_EQ(FindNextUnitInReadingOrder(all, {3, 1}, false, false), enemy);
  map->SetCursorCell({4, 3});
  EXPECT_EQ(FindNextUnitInReadingOrder(all, {0, 0}, true, false), enemyShip)
      << "wraps past the last";
  EXPECT_EQ(FindNextUnitInReadingOrder(std::vector<Unit*>{}, {0, 0}, true, false), nullptr);

  // One unit bright with the no-tint mark, the rest dimmed; then all.
  map->SetUnitsBright({enemy}, true, true, true);
  for (const Unit* u : all) {
    const bool on = u == enemy;
    EXPECT_EQ((u->drawFlags & Unit::kDrawBright) != 0, on) << u->settings.label;
    EXPECT_EQ((u->tintFlags & 4u) != 0, on) << u->settings.label;
  }
  map->SetAllUnitsBright(true);
  for (const Unit* u : all) {
    EXPECT_NE(u->drawFlags & Unit::kDrawBright, 0) << u->settings.label;
    EXPECT_EQ(u->tintFlags & 4u, 0) << u->settings.label;
  }

  // Weapon lists: every weapon of the machine, normal ones by range, map
  // weapons last.
  std::vector<Military::MachineWeapon> weapons;
  const Military::Machine* machine = enemy->GetMember()->getMachine();
  CollectMachineWeapons(machine, &weapons);
  int held = 0;
  for (int i = 0; i < machine->getWeaponCount(); ++i) held += machine->getWeapon(i) ? 1 : 0;
  ASSERT_EQ(static_cast<int>(weapons.size()), held);
  ASSERT_GT(held, 1);
  for (size_t i = 1; i < weapons.size(); ++i) {
    const auto& a = weapons[i - 1];
    const auto& b = weapons[i];
    EXPECT_FALSE(a.isMapWeapon() && !b.isMapWeapon()) << i;
    if (!a.isMapWeapon() && !b.isMapWeapon()) {
      EXPECT_LE(std::make_pair(a.getMinRange(), a.getMaxRange()),
                std::make_pair(b.getMinRange(), b.getMaxRange()))
          << i;
    }
  }
  CollectUnitWeapons(enemy, &weapons);
  EXPECT_EQ(static_cast<int>(weapons.size()), enemy->CountUsableWeapons());
  CollectMachineWeapons(nullptr, &weapons);
  EXPECT_TRUE(weapons.empty());

  EXPECT_EQ(GetUnitColorIndex(nullptr), 0);
  EXPECT_EQ(GetUnitColorIndex(enemy), 3);
  EXPECT_EQ(GetUnitColorIndex(friendly), 2);
  friendly->state |= 2u << 19;
  EXPECT_EQ(GetUnitColorIndex(friendly), 7) << "the raid-group colour mode";
}

TEST_F(MapGridTest, PlayerSideUnitsAreThoseOfArmiesZeroAndOnePlacedOnEnabledMaps) {
  GridStageBytes s;
  s.U32(kStageFileMagic).U32(303).U32(1).U8(0);
  s.Map(2, {{kForest, kForest, kForest, kForest}});
  s.U8(0).U8(0).Text("units").U16(3);
  s.Unit(0, false, false, kFriendUnit, 0, 0, "Player");
  s.Unit(1, false, false, kFriendUnit, 1, 0, "Guest", 0);  // not placed at start
  s.Unit(3, true, false, kEnemyShip, 3, 0, "Enemy");       // a group of its own army
  Stage::Options options;
  options.mapTypes = &mapTypes_;
  auto* stage = new Stage(options);
  TaskRegistry registry;
  SetRoot(&registry);
  registry.AddTask(stage, Task::kPriorityLast);
  registry.MergeNewTasks();
  const auto bytes = s.Bytes();
  ASSERT_TRUE(stage->Build(bytes.data(), bytes.size()));
  std::vector<Unit*> found;
  CollectPlayerSideUnits(&found, true);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->settings.label, "Player");
  stage->GetMap(0)->SetEnabled(false);
  CollectPlayerSideUnits(&found, false);
  EXPECT_TRUE(found.empty()) << "a disabled map";
  registry.DestroyTasks();
  SetRoot(nullptr);
  CollectPlayerSideUnits(&found, false);
  EXPECT_TRUE(found.empty()) << "no running map";
}

// The sample data's first stage as the game loads it: every unit that
// starts placed stands on the grid of its map, on a cell whose occupant
// it is (or whose platform it rides), and the maps hand their units'
// resources back after a release.
TEST_F(MapGridTest, TheSampleStagesStartUnitsStandOnTheirMapsGrids) {
  std::ifstream in("data/tmap/stage/001_011/stage.dat", std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  ASSERT_FALSE(image.empty());
  Stage::Options options;
  options.stageNumber = 1011;
  options.mapTypes = &mapTypes_;
  stage_ = std::make_unique<Stage>(options);
  native::testing::LogCapture logged;
  ASSERT_TRUE(stage_->Build(image.data(), image.size()));
  EXPECT_EQ(logged.Text(), "");
  int placed = 0;
  for (const auto& unit : stage_->GetUnits()) {
    if ((unit->settings.flags & Setting1::kFlagPlaceAtStart) == 0) continue;
    ++placed;
    SCOPED_TRACE(unit->settings.label);
    const Map* map = stage_->GetMap(unit->settings.mapIndex);
    ASSERT_EQ(unit->map, map);
    EXPECT_EQ(unit->placement, Map::kPlaced);
    const Cell* cell = map->GetCell(unit->cell);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->occupant == unit.get() || cell->occupant == unit->mount);
    EXPECT_NE(map->GetTypeRecord(), nullptr);
    EXPECT_GE(map->GetLayerClass(unit->terrainLayer), 1) << "a layer the map type has";
  }
  EXPECT_EQ(placed, 11) << "seven on the first map, the second map's enemy group of three kept off";
  for (int32_t m = 0; m < stage_->GetMapCount(); ++m) {
    Map* map = stage_->GetMap(m);
    map->ReloadResources();
    EXPECT_TRUE(map->IsReloaded());
    map->SetEnabled(false);
    std::vector<Unit*> units;
    map->CollectUnits(&units);
    for (const Unit* unit : units) EXPECT_EQ(unit->pieceState, 1) << "released";
    map->SetEnabled(true);
    EXPECT_TRUE(map->IsReloaded());
  }
  // Around a battle scene the stage passes the hand-over to its enabled
  // maps only.
  ASSERT_GE(stage_->GetMapCount(), 2);
  stage_->GetMap(1)->SetEnabled(false);
  for (const auto& unit : stage_->GetUnits()) unit->pieceState = 3;
  stage_->ReleaseResources();
  for (const auto& unit : stage_->GetUnits()) {
    if (unit->map == nullptr) continue;
    EXPECT_EQ(unit->pieceState, unit->map == stage_->GetMap(0) ? 1 : 3) << unit->settings.label;
  }
  stage_->ReloadResources();
  EXPECT_TRUE(stage_->IsReloaded());
}

// Units a map task makes (a sortie, an appearance) join the stage's unit
// list and leave it deleted; the player's records they stand for outlive
// the stage, which releases only the records of its own pool.
TEST_F(MapGridTest, TheUnitListTakesUnitsOfTheMapsTasksAndKeepsThePlayersRecords) {
  Stage* stage = BuildUnitStage();
  Map* map = stage->GetMap(0);
  const size_t listed = stage->GetUnits().size();
  Military::Buffers* player = Military::Buffers::get(0);
  const auto newPlayerMember = [&] {
    Military::Member* member = player->allocMember();
    Military::Machine* machine = player->allocMachine();
    machine->setSpec(Database::FindMachineSpec(Database::ParseSpecId(kFriendUnit)), false);
    member->setMachine(machine, false, nullptr, false);
    return member;
  };
  Military::Member* kept = newPlayerMember();
  Military::Member* gone = newPlayerMember();
  Unit* keptUnit = new Unit(kept);
  Unit* goneUnit = new Unit(gone);
  EXPECT_FALSE(stage->RegisterUnit(nullptr));
  EXPECT_TRUE(stage->RegisterUnit(keptUnit));
  EXPECT_FALSE(stage->RegisterUnit(keptUnit)) << "listed once";
  EXPECT_TRUE(stage->RegisterUnit(goneUnit));
  EXPECT_EQ(stage->GetUnits().size(), listed + 2);
  ASSERT_TRUE(map->PlaceObject(goneUnit, 3, 3, false, 0, false, false));
  const CellPos cell = goneUnit->cell;
  EXPECT_TRUE(stage->RemoveUnit(goneUnit));
  EXPECT_FALSE(stage->RemoveUnit(goneUnit)) << "no longer listed";
  EXPECT_EQ(map->GetCell(cell)->occupant, nullptr) << "taken off its cell";
  EXPECT_EQ(gone->unit, nullptr) << "deleted: the member's link is cut";
  EXPECT_EQ(stage->GetUnits().size(), listed + 1);
  // Without a running map nothing is taken: the caller keeps the unit.
  Unit loose;
  EXPECT_FALSE(RegisterMapUnit(&loose));
  EXPECT_FALSE(RemoveMapUnit(&loose));

  stage_.reset();
  EXPECT_NE(kept->flags & Military::kInUse, 0u) << "the player's member outlives the stage";
  EXPECT_NE(kept->getMachine(), nullptr);
  EXPECT_EQ(kept->unit, nullptr);
  EXPECT_EQ(Military::Buffers::get(1)->getMember(0) == nullptr ||
                (Military::Buffers::get(1)->getMember(0)->flags & Military::kInUse) == 0,
            true)
      << "the stage's own records are released";
}

TEST_F(MapGridTest, StartUnitsTakeTheAirUnlessTheirRecordAsksForTheGround) {
  // Map type 2: layer 1 (air) class 1, layer 2 (ground) class 2. Placing
  // first picks the cell's best layer; the stage then lifts a unit into the
  // air, or sets it on the ground when its record's second aux bit asks.
  GridStageBytes s;
  s.U32(kStageFileMagic).U32(303).U32(1).U8(0);
  s.Map(2, {{kForest, kForest, kSea, kSea}});
  s.U8(0).U8(0);
  s.Text("units").U16(3);
  s.Unit(3, true, false, "", 0, 0, "", 0);  // a group without warship
  s.Unit(3, false, true, kEnemyUnit, 0, 0, "Air");
  s.Unit(3, false, true, kEnemyUnit, 1, 0, "Ground", 0x80, 2);
  Stage::Options options;
  options.stageNumber = 1011;
  options.mapTypes = &mapTypes_;
  stage_ = std::make_unique<Stage>(options);
  const auto bytes = s.Bytes();
  native::testing::LogCapture logged;
  ASSERT_TRUE(stage_->Build(bytes.data(), bytes.size()));
  EXPECT_EQ(logged.Text(), "");
  const Unit* air = Labelled("Air");
  const Unit* ground = Labelled("Ground");
  ASSERT_TRUE(air && ground);
  EXPECT_EQ(air->terrainLayer, 1);
  EXPECT_NE(air->state & Unit::kStateAirborne, 0u);
  EXPECT_EQ(ground->terrainLayer, 2);
  EXPECT_EQ(ground->state & Unit::kStateAirborne, 0u);
  EXPECT_GT(stage_->GetMap(0)->GetUnitLayerFit(ground, 2), 0u) << "the forest has the ground";
}

TEST_F(MapGridTest, UnitsThatStartAboardBoardTheirWarshipWhenItIsPlaced) {
  GridStageBytes s;
  s.U32(kStageFileMagic).U32(303).U32(1).U8(0);
  s.Map(2, {{kForest, kForest, kForest, kForest}});
  s.U8(0).U8(0).Text("units").U16(3);
  s.Unit(3, true, false, kEnemyShip, 1, 0, "Ship");
  s.Unit(3, false, true, kEnemyUnit, 1, 0, "Aboard", 0x80, 1);
  // Crewed (only crewed members count in the group), not placed at the
  // start, travelling aboard.
  s.Unit(3, false, false, kEnemyUnit, 1, 0, "Later", 0, 1, "G1300C00100");
  Stage::Options options;
  options.mapTypes = &mapTypes_;
  stage_ = std::make_unique<Stage>(options);
  native::testing::LogCapture logged;
  const auto bytes = s.Bytes();
  ASSERT_TRUE(stage_->Build(bytes.data(), bytes.size()));
  EXPECT_EQ(logged.Text(), "");
  Map* map = stage_->GetMap(0);
  Unit* ship = Labelled("Ship");
  Unit* aboard = Labelled("Aboard");
  Unit* later = Labelled("Later");
  ASSERT_TRUE(ship && aboard && later);
  EXPECT_NE(aboard->state & Unit::kStateAboard, 0u);
  EXPECT_FALSE(map->ContainsObject(aboard)) << "carried, not standing";
  EXPECT_EQ(map->GetCellAt(1, 0)->occupant, ship);
  // The warship placed at the start took the group's unit that travels
  // aboard along, though that unit itself is not placed at the start.
  EXPECT_EQ(later->placement, Map::kPlaced);
  EXPECT_NE(later->state & Unit::kStateAboard, 0u);
  // Taken off, it comes along again when the warship moves.
  map->RemoveObject(later, Map::kNotPlaced, false);
  EXPECT_EQ(later->map, nullptr);
  EXPECT_EQ(later->state & Unit::kStateAboard, 0u);
  ASSERT_TRUE(map->MoveUnitTo(ship, 3, 0, false, Map::kEntryFree, false));
  EXPECT_EQ(later->placement, Map::kPlaced);
  EXPECT_EQ(later->map, map);
  EXPECT_EQ(map->GetCellAt(1, 0)->occupant, nullptr);
}

// An object that counts the frames the map gives it.
class GridFrameProbe final : public MapObject {
 public:
  void Update(const TaskParam& param) override {
    (void)param;
    ++updates;
  }
  void Draw(const TaskParam& param) override {
    (void)param;
    ++draws;
  }
  int updates = 0;
  int draws = 0;
};

TEST_F(MapGridTest, TheRunningStageUpdatesAndDrawsOnlyTheCurrentMapsObjects) {
  DecompressionPool::Start();
  TaskRegistry registry;
  SetRoot(&registry);
  registry.AddTask(new ResourceManager, 100);
  Stage::Options options;
  options.stageNumber = 1011;
  options.mapTypes = &mapTypes_;
  auto* stage = new Stage(options);
  registry.AddTask(stage, Task::kPriorityLast);
  Input::ButtonState buttons{};
  Input::MouseState mouse{};
  Input::ClearMouseState(mouse);
  const TaskParam frame{&buttons, &mouse, 1.0f / 60.0f, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (registry.IsTaskAlive(stage) && !stage->IsReady() &&
         std::chrono::steady_clock::now() < until) {
    registry.MergeNewTasks();
    registry.RunPass(frame);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(stage->IsReady());
  GridFrameProbe probes[2];
  for (int m = 0; m < 2; ++m) {
    ASSERT_TRUE(stage->GetMap(m)->PlaceObjectAt(&probes[m], {0, 0}, false, 0, false, false));
  }
  registry.RunPass(frame);  // the switch to map 0 completes
  registry.RunPass(frame);
  stage->Draw(frame);
  EXPECT_EQ(stage->GetCurrentMapIndex(), 0);
  EXPECT_GE(probes[0].updates, 1);
  EXPECT_EQ(probes[0].draws, 1);
  EXPECT_EQ(probes[1].updates + probes[1].draws, 0) << "not the current map";
  stage->GetMap(0)->SetEnabled(false);
  const int before = probes[0].updates;
  registry.RunPass(frame);
  EXPECT_EQ(probes[0].updates, before) << "a disabled map's objects wait";
  for (int m = 0; m < 2; ++m) stage->GetMap(m)->RemoveObject(&probes[m], 0, false);
  registry.DestroyTasks({registry.FindTask(TaskType::kResourceManager)});
  registry.DestroyTasks();
  SetRoot(nullptr);
  DecompressionPool::Stop();
}

// Start cells the grid does not have, and a grid with no cell a unit may
// enter: the units stay off the map, one diagnostic each, nothing else.
TEST_F(MapGridTest, UnitsThatFindNoCellStayOffTheMapWithADiagnostic) {
  struct Case {
    uint16_t terrain;
    uint8_t x, y;
  };
  for (const Case& c : {Case{kForest, 250, 3}, Case{kForest, 2, 255}, Case{kUnknown, 1, 0}}) {
    GridStageBytes s;
    s.U32(kStageFileMagic).U32(303).U32(1).U8(0);
    s.Map(2, {{c.terrain, c.terrain}});
    s.U8(0).U8(0).Text("units").U16(1).Unit(3, false, false, kEnemyUnit, c.x, c.y, "Lost");
    Stage::Options options;
    options.mapTypes = &mapTypes_;
    stage_ = std::make_unique<Stage>(options);
    native::testing::LogCapture logged;
    const auto bytes = s.Bytes();
    ASSERT_TRUE(stage_->Build(bytes.data(), bytes.size()));
    const Unit* lost = Labelled("Lost");
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->map, nullptr) << int{c.x} << "," << int{c.y};
    EXPECT_EQ(lost->placement, Map::kNotPlaced);
    std::vector<Unit*> standing;
    stage_->GetMap(0)->CollectUnits(&standing);
    EXPECT_TRUE(standing.empty());
    const std::string log = logged.Text();
    const size_t at = log.find("[TMapStage]");
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(log.find("[TMapStage]", at + 1), std::string::npos) << log;
  }
}

TEST_F(MapGridTest, ArmyMasksAdmitOnlyTheExemptSpecs) {
  for (bool exempt : {false, true}) {
    GridStageBytes s;
    s.U32(kStageFileMagic).U32(303).U32(1).U8(0);
    // Army 3 (bit 3) may enter only with an exempt machine.
    s.Map(2, {{kForest, kForest}}, 1u << 3,
          exempt ? std::vector<std::string>{kEnemyUnit} : std::vector<std::string>{});
    s.U8(0).U8(0).Text("units").U16(1).Unit(3, false, false, kEnemyUnit, 0, 0, "Enemy");
    Stage::Options options;
    options.mapTypes = &mapTypes_;
    stage_ = std::make_unique<Stage>(options);
    native::testing::LogCapture logged;
    const auto bytes = s.Bytes();
    ASSERT_TRUE(stage_->Build(bytes.data(), bytes.size()));
    Unit* enemy = Labelled("Enemy");
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->placement, exempt ? Map::kPlaced : Map::kNotPlaced);
    EXPECT_EQ(logged.Text().find("[TMapStage]") != std::string::npos, !exempt) << logged.Text();
  }
}

// The floating object's record fills the map's fields (it is no
// other-settings record), and its shown byte is saved with the map.
TEST_F(MapGridTest, AFloatingObjectRecordNamesTheModelAndItsShownFlagIsSaved) {
  const auto build = [&] {
    GridStageBytes s;
    s.U32(kStageFileMagic).U32(303).U32(1).U8(0);
    s.Map(2, {{kForest, kForest}, {kForest, kForest}}, 0, {}, "clouds");
    s.U8(0).U8(0).Text("units").U16(0);
    Stage::Options options;
    options.stageNumber = 1011;
    options.restoring = true;
    options.mapTypes = &mapTypes_;
    auto stage = std::make_unique<Stage>(options);
    const auto bytes = s.Bytes();
    EXPECT_TRUE(stage->Build(bytes.data(), bytes.size()));
    return stage;
  };
  auto saved = build();
  Map* map = saved->GetMap(0);
  ASSERT_NE(map, nullptr);
  MapInfo& info = map->GetInfo();
  EXPECT_EQ(info.floatingName, "clouds");
  EXPECT_EQ(info.floatingShown, 1);
  ASSERT_EQ(info.otherSettings.size(), 1u);
  EXPECT_EQ(info.otherSettings[0]->kind, MapOtherSettings::kSsa);
  info.floatingShown = 0;
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  map->Write(out);

  auto restored = build();
  Map* fresh = restored->GetMap(0);
  ASSERT_NE(fresh, nullptr);
  SaveLoad::SaveStream in;
  in.Begin(out.GetBuffer(), SaveLoad::kSaveTypeMap);
  in.SetReading(true);
  in.SetReadableLength(out.GetUsed());
  ASSERT_TRUE(fresh->Serialize(in));
  EXPECT_EQ(in.GetUsed(), out.GetUsed());
  EXPECT_EQ(fresh->GetInfo().floatingShown, 0);
}

TEST_F(MapGridTest, TheMapsStateWritesAndReadsBackAndRefusesDamagedSaves) {
  Map* map = BuildUnitStage(true, true)->GetMap(0);
  MapInfo& info = map->GetInfo();
  ASSERT_EQ(info.otherSettings.size(), 1u);
  auto& ssa = static_cast<MapOtherSettings::MapSSAInfo&>(*info.otherSettings[0]);
  ssa.active = 0;
  info.areas[0]->enabled = 0;
  info.savedValue1 = 0x12345678;
  info.unitText = "kept!";
  map->SetEnabled(false);
  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeMap);
  out.WriteValue<uint8_t>(0xAB);  // something before the map
  map->Write(out);
  const size_t used = out.GetUsed();
  // 1 byte before, SSA, hidden area, two values, populated, the text
  // (two lengths and 5 bytes) = 25, 3 bytes to the next boundary, the
  // object count, the cursor (kind byte and cell word) and the state
  // flags.
  EXPECT_EQ(used, 25u + 3u + 4u + 5u + 1u);

  Map* fresh = BuildUnitStage(true, true)->GetMap(0);
  SaveLoad::SaveStream in;
  in.Begin(out.GetBuffer(), SaveLoad::kSaveTypeMap);
  in.SetReading(true);
  in.SetReadableLength(used);
  in.Skip(1);
  fresh->Write(in);
  EXPECT_EQ(in.GetUsed(), used) << "a reading stream moves past the map";
  EXPECT_EQ(fresh->GetInfo().unitText, "") << "and changes nothing";
  in.Seek(1);
  ASSERT_TRUE(fresh->Serialize(in));
  EXPECT_EQ(in.GetUsed(), used);
  EXPECT_EQ(static_cast<MapOtherSettings::MapSSAInfo&>(*fresh->GetInfo().otherSettings[0]).active,
            0);
  EXPECT_EQ(fresh->GetInfo().areas[0]->enabled, 0);
  EXPECT_EQ(fresh->GetInfo().savedValue1, 0x12345678u);
  EXPECT_EQ(fresh->GetInfo().savedValue2, 7u) << "value100 of the record";
  EXPECT_EQ(fresh->GetInfo().unitText, "kept!");
  EXPECT_FALSE(fresh->IsEnabled());

  // An object kind 255 (or one the map cannot read: a unit), a lying
  // count and a cut stream fail the load with one diagnostic each.
  uint8_t* bytes = out.GetBuffer();
  const size_t countAt = used - 10;
  struct Damage {
    uint32_t count;
    uint8_t kind;
    size_t length;
  };
  for (const Damage& d : {Damage{1, 255, used}, Damage{1, 1, used}, Damage{0xFFFFFFF0u, 1, used},
                          Damage{0, 0, used - 6}}) {
    for (int i = 0; i < 4; ++i) bytes[countAt + i] = static_cast<uint8_t>(d.count >> (8 * i));
    bytes[countAt + 4] = d.kind;
    Map* target = BuildUnitStage(true, true)->GetMap(0);
    SaveLoad::SaveStream damaged;
    damaged.Begin(bytes, SaveLoad::kSaveTypeMap);
    damaged.SetReading(true);
    damaged.SetReadableLength(d.length);
    damaged.Skip(1);
    native::testing::LogCapture logged;
    EXPECT_FALSE(target->Serialize(damaged)) << d.count << " " << int{d.kind};
    EXPECT_NE(logged.Text().find("[TMapMap]"), std::string::npos) << d.count;
    EXPECT_EQ(target->GetInfo().savedValue1, 0u) << "a refused save changes nothing";
    EXPECT_EQ(target->GetInfo().unitText, "");
    EXPECT_TRUE(target->IsEnabled());
  }
}

}  // namespace
}  // namespace TMap
