#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/terrainqueries.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/unit/unitgroups.h"

namespace TMap {
namespace {

using RulesTest::kPilot;
using RulesTest::kUnit;
const Database::SpecId kLargeForm = Database::MakeSpecId("G1300U00600");
const Database::SpecId kPlatform = Database::MakeSpecId("G1300U00700");

// Cell attribute ids of the test grid: ground and air, air only, nothing.
constexpr uint16_t kGroundAir = 1;
constexpr uint16_t kAirOnly = 2;
constexpr uint16_t kBlocked = 3;

class MapUnitFormTest : public RulesTest::RulesFixture {
 protected:
  std::map<Database::Table, std::string> Data() override {
    using RulesTest::MachineRecord;
    std::map<Database::Table, std::string> tables = RulesTest::Tables();
    // kUnit (size class 2, one cell) and its large form (size class 6,
    // the two-cell shape (0, 0), (1, 0)) through conversion kind 8.
    MachineRecord unit = RulesTest::PlainUnit();
    MachineRecord large = unit;
    large.id = large.profile = kLargeForm;
    large.hp = 8000;
    large.size = 6;
    unit.flags106 = 1;  // may ride a carrier platform
    MachineRecord platform = unit;
    platform.id = platform.profile = kPlatform;
    platform.flags106 = 2;  // a carrier platform
    MachineRecord ship = unit;
    ship.id = ship.profile = RulesTest::kShip;
    ship.size = 7;
    tables[Database::kMachineSpecList] = RulesTest::Machines({unit, large, platform}, {ship});
    DatabaseTest::Image conversions =
        DatabaseTest::TableHeader(Database::kMachineConversionList, 12);
    conversions.S32(8, 1).Id(12, kUnit).Id(20, kLargeForm).U32(28, 8);
    tables[Database::kMachineConversionList] = conversions.Bytes();
    // Layer flags, and the terrain bonuses the terrain queries read.
    const uint8_t flags[] = {0x03, 0x02, 0x00};
    const uint8_t bonuses[] = {30, 70, 5};
    tables[Database::kCellAttributeList] =
        DatabaseTest::CountedTable(Database::kCellAttributeList, 3, 24,
                                   [&](DatabaseTest::Image& t, size_t at, int i) {
                                     t.U16(at + 4, static_cast<uint16_t>(1 + i));
                                     // Terrain tables: byte 10 + j holds
                                     // 40 + j in every record.
                                     for (size_t j = 0; j < 12; ++j)
                                       t.U8(at + 10 + j, static_cast<uint8_t>(40 + j));
                                     t.U8(at + 22, flags[i]);
                                     t.U8(at + 23, bonuses[i]);
                                   })
            .Bytes();
    return tables;
  }

  void SetUp() override {
    RulesTest::RulesFixture::SetUp();
    // Map type 2: layers 0 and 2 class 2, layer 1 class 1 (air), layer 3
    // class 3, layer 4 absent.
    DatabaseTest::Image types(12 + 12 + 1);
    types.U32(0, MapTypeTable::kVersion).U32(4, MapTypeTable::kMagic).U32(8, 1);
    types.U16(12, 2 | 1 << 2 | 2 << 4 | 3 << 6).U16(14, 12).U16(16, 12).U16(18, 12);
    types.U8(22, 2);
    const std::string bytes = types.Bytes();
    typeTable_ = MapTypeTable::Check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_NE(typeTable_, nullptr);
  }

  void TearDown() override {
    units_.clear();
    map_.reset();
    RulesTest::RulesFixture::TearDown();
  }

  // A 6 x 4 grid of ground-and-air cells; the given cells carry other
  // attributes.
  Map* MakeMap(const std::vector<std::pair<CellPos, uint16_t>>& special = {}) {
    MapInfo info;
    info.typeId = 2;
    info.width = 6;
    info.height = 4;
    info.cells.assign(24, MapCellRecord{kGroundAir, 0, 0});
    for (const auto& [pos, id] : special)
      info.cells[static_cast<size_t>(pos.y * 6 + pos.x)].attributeId = id;
    map_ = std::make_unique<Map>(std::move(info), typeTable_->Find(2));
    return map_.get();
  }

  Unit* NewUnit(const Database::SpecId& machine = kUnit) {
    units_.push_back(std::make_unique<Unit>(NewMember(machine, kPilot)));
    return units_.back().get();
  }

  // A unit and a carrier platform of its team that it may ride, made in
  // that order (not linked yet). Call in ASSERT_NO_FATAL_FAILURE.
  void NewRiderAndPlatform(Unit** rider, Unit** platform) {
    Military::Member* riderMember = NewMember(kUnit, kPilot);
    Military::Member* platformMember = NewMember(kPlatform, kPilot);
    ASSERT_TRUE(riderMember->getGroup()->teams[0].setSfsMember(0, platformMember));
    units_.push_back(std::make_unique<Unit>(riderMember));
    *rider = units_.back().get();
    units_.push_back(std::make_unique<Unit>(platformMember));
    *platform = units_.back().get();
  }

  std::unique_ptr<MapTypeTable> typeTable_;
  std::unique_ptr<Map> map_;
  std::vector<std::unique_ptr<Unit>> units_;
};

TEST(MapUnitDirectionTest, TurnsAlongTheLongerSpanAndAlongXOnTies) {
  struct Case {
    CellPos to;
    uint8_t direction;
  };
  const CellPos from{5, 5};
  for (const Case& c :
       {Case{{5, 2}, 0}, Case{{5, 9}, 2}, Case{{8, 5}, 1}, Case{{1, 5}, 3}, Case{{4, 2}, 0},
        Case{{6, 8}, 2}, Case{{3, 3}, 3}, Case{{7, 7}, 1}, Case{{5, 5}, 1}}) {
    EXPECT_EQ(Unit::DirectionTowards(from, c.to), c.direction) << c.to.x << "," << c.to.y;
  }
}

TEST_F(MapUnitFormTest, FootprintsTurnWithTheUnitAndCoverTheirCells) {
  Unit* small = NewUnit();
  EXPECT_TRUE(small->HasRegularFootprint());
  ASSERT_EQ(small->GetFootprintForDirection(1).offsets.size(), 1u);

  Unit* large = NewUnit(kLargeForm);
  EXPECT_FALSE(large->HasRegularFootprint());
  struct Case {
    uint8_t direction;
    CellPos second;
    int16_t width, height;
  };
  for (const Case& c : {Case{0, {1, 0}, 2, 1}, Case{1, {0, 1}, 1, 2}, Case{2, {1, 0}, 2, 1},
                        Case{3, {0, -1}, 1, 2}}) {
    const Footprint f = large->GetFootprintForDirection(c.direction);
    ASSERT_EQ(f.offsets.size(), 2u);
    EXPECT_EQ(f.offsets[1], c.second) << int{c.direction};
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
  }

  Map* map = MakeMap();
  ASSERT_TRUE(map->PlaceObjectAt(large, {2, 1}, false, 0, false, false));
  std::vector<Cell*> cells{nullptr};
  large->CollectOccupiedCells(&cells);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[1]->GetPos(), (CellPos{3, 1}));
  CellPos low, high;
  large->GetOccupiedBounds(&low, &high);
  EXPECT_EQ(low, (CellPos{2, 1}));
  EXPECT_EQ(high, (CellPos{3, 1}));
  EXPECT_EQ(large->GetCurrentCell(), map->GetCell({2, 1}));

  // Off the map: no cells and the empty bounds.
  map->RemoveObject(large, Unit::kNotPlaced, false);
  large->CollectOccupiedCells(&cells);
  EXPECT_TRUE(cells.empty());
  large->GetOccupiedBounds(&low, &high);
  EXPECT_EQ(low, (CellPos{32767, 32767}));
  EXPECT_EQ(high, (CellPos{-32768, -32768}));
}

TEST_F(MapUnitFormTest, ALargeUnitTurnsOnlyIntoAFreeFootprintUnlessForced) {
  // Cell (2, 0) above the unit has no layer: turning up (footprint
  // (0, 0), (0, -1)) is blocked; turning down is free.
  Map* map = MakeMap({{{2, 0}, kBlocked}});
  Unit* large = NewUnit(kLargeForm);
  ASSERT_TRUE(map->PlaceObjectAt(large, {2, 1}, false, 0, false, false));
  ASSERT_EQ(map->GetCell({3, 1})->occupant, large);

  large->SetDirection(3, false);
  EXPECT_EQ(large->direction, 0);
  EXPECT_EQ(map->GetCell({3, 1})->occupant, large);

  large->SetDirection(1, false);
  EXPECT_EQ(large->direction, 1);
  EXPECT_EQ(large->cell, (CellPos{2, 1}));
  EXPECT_EQ(map->GetCell({2, 2})->occupant, large);
  EXPECT_EQ(map->GetCell({3, 1})->occupant, nullptr);
  EXPECT_EQ(large->footprint.offsets.size(), 2u);

  // Forced, the turn happens and the unit is put back at its cell.
  large->SetDirection(3, true);
  EXPECT_EQ(large->direction, 3);
  EXPECT_TRUE(map->ContainsObject(large));

  // A one-cell unit off any map turns at once.
  Unit* small = NewUnit();
  small->SetDirection(2, false);
  EXPECT_EQ(small->direction, 2);
  small->TurnTowardsCell({small->cell.x, static_cast<int16_t>(small->cell.y - 3)}, true);
  EXPECT_EQ(small->direction, 0);
}

TEST_F(MapUnitFormTest, TerrainLayersNeedAptitudeAndALayerOfTheMapsType) {
  Map* map = MakeMap();
  Unit* unit = NewUnit();
  ASSERT_TRUE(map->PlaceObjectAt(unit, {1, 1}, false, 0, false, false));
  unit->overridesC[44 + 2] = 0;  // no aptitude for layer 2
  struct Case {
    uint8_t layer;
    bool forced;
    uint8_t expected;
    bool airborne;
  };
  unit->ChangeTerrainLayer(0, false);
  for (const Case& c : {Case{1, false, 1, true}, Case{4, false, 1, true},  // layer 4 absent
                        Case{2, false, 1, true},                           // no aptitude
                        Case{3, false, 3, false}, Case{5, false, 5, false}, Case{4, true, 4, false},
                        Case{0, false, 0, false}}) {
    unit->ChangeTerrainLayer(c.layer, c.forced);
    EXPECT_EQ(unit->terrainLayer, c.expected) << int{c.layer};
    EXPECT_EQ((unit->state & Unit::kStateAirborne) != 0, c.airborne) << int{c.layer};
  }
  EXPECT_TRUE(unit->IsOnLayer(0));
  EXPECT_FALSE(unit->IsOnLayer(1));
  EXPECT_EQ(unit->GetTerrainAptitude(1, false), 4);
  EXPECT_EQ(unit->GetTerrainAptitude(2, false), 0);
}

TEST_F(MapUnitFormTest, FormChangeNeedsItsAbilityAndTheUnitFree) {
  Unit* unit = NewUnit();
  EXPECT_TRUE(unit->CanChangeForm(8));
  EXPECT_EQ(unit->GetFormChangeTarget(8, 0).GetId(), kLargeForm);
  for (uint8_t kind : {2, 5, 6, 7, 9, 10, 15, 16, 19}) {
    EXPECT_FALSE(unit->CanChangeForm(kind)) << int{kind};
  }
  struct Case {
    uint32_t restrictions;
    uint32_t state;
  };
  for (const Case& c : {Case{Unit::kRestrictFormLocked, 0}, Case{Unit::kRestrictOutOfAction, 0},
                        Case{0, Unit::kStateNoAction}}) {
    unit->restrictions = c.restrictions;
    unit->state = c.state;
    EXPECT_FALSE(unit->CanChangeForm(8));
  }
}

TEST_F(MapUnitFormTest, ASizeChangingFormIsTakenOffAndPlacedAgainAtItsCell) {
  // Cell (4, 2) right of the unit has no layer: the large form cannot
  // fit there, so the unit changes form only where both cells take it.
  Map* map = MakeMap({{{4, 2}, kBlocked}});
  Unit* blocked = NewUnit();
  ASSERT_TRUE(map->PlaceObjectAt(blocked, {3, 2}, false, 0, false, false));
  EXPECT_FALSE(blocked->CanChangeForm(8));
  // Asked anyway, the form that does not fit is not taken.
  blocked->ChangeForm(8, true);
  EXPECT_EQ(blocked->GetMember()->getMachine()->getSpecId(), kUnit);
  EXPECT_TRUE(blocked->baseSpec.IsNone());
  EXPECT_EQ(map->GetCell({3, 2})->occupant, blocked);

  Unit* unit = NewUnit();
  ASSERT_TRUE(map->PlaceObjectAt(unit, {1, 2}, false, 0, false, false));
  unit->ChangeForm(8, true);
  EXPECT_EQ(unit->GetMember()->getMachine()->getSpecId(), kLargeForm);
  EXPECT_EQ(unit->map, map);
  EXPECT_EQ(unit->cell, (CellPos{1, 2}));
  EXPECT_EQ(map->GetCell({1, 2})->occupant, unit);
  EXPECT_EQ(map->GetCell({2, 2})->occupant, unit);
  EXPECT_EQ(unit->pieceVariant, 0);

  // With a base spec kept and no target for the kind, the unit goes back
  // to it and takes one cell again.
  unit->baseSpec = kUnit;
  unit->ChangeForm(7, true);
  EXPECT_EQ(unit->GetMember()->getMachine()->getSpecId(), kUnit);
  EXPECT_TRUE(unit->baseSpec.IsNone());
  EXPECT_EQ(map->GetCell({1, 2})->occupant, unit);
  EXPECT_EQ(map->GetCell({2, 2})->occupant, nullptr);
}

TEST_F(MapUnitFormTest, AWarshipCarriesTheUnitsAboardToItsMap) {
  Military::Member* shipMember = NewMember(RulesTest::kShip, kPilot);
  ASSERT_TRUE(shipMember->isWarship());
  Military::Group* group = shipMember->getGroup();
  Military::Member* aboardMember = NewMember(kUnit, kPilot);
  Military::Member* outsideMember = NewMember(kUnit, kPilot);
  ASSERT_TRUE(group->teams[0].setMember(0, aboardMember));
  ASSERT_TRUE(group->teams[0].setMember(1, outsideMember));
  units_.push_back(std::make_unique<Unit>(shipMember));
  Unit* ship = units_.back().get();
  units_.push_back(std::make_unique<Unit>(aboardMember));
  Unit* aboard = units_.back().get();
  units_.push_back(std::make_unique<Unit>(outsideMember));
  Unit* outside = units_.back().get();
  aboard->state |= Unit::kStateAboard;

  Map* map = MakeMap();
  ship->SetMap(map);
  EXPECT_EQ(ship->map, map);
  EXPECT_EQ(aboard->map, map);
  EXPECT_EQ(outside->map, nullptr);
  EXPECT_EQ(ship->state & Unit::kStateNoLayers, 0u);
  ship->SetMap(nullptr);
  EXPECT_EQ(aboard->map, nullptr);
}

TEST_F(MapUnitFormTest, TurningTowardsAUnitFacesItsNearestCell) {
  Map* map = MakeMap();
  Unit* large = NewUnit(kLargeForm);
  ASSERT_TRUE(map->PlaceObjectAt(large, {2, 1}, false, 0, false, false));
  Unit* small = NewUnit();
  // From (4, 3) the nearest of (2, 1) and (3, 1) is (3, 1): dx 1, dy 2.
  ASSERT_TRUE(map->PlaceObjectAt(small, {4, 3}, false, 0, false, false));
  small->TurnTowardsUnit(large, true);
  EXPECT_EQ(small->direction, 0);
  small->TurnTowardsUnit(nullptr, true);
  EXPECT_EQ(small->direction, 0);
  // With the regular-only flag a large unit keeps its direction.
  large->TurnTowardsUnit(small, true);
  EXPECT_EQ(large->direction, 0);
}

TEST_F(MapUnitFormTest, ARiderTurnsWithItsPlatformAndStaysOnIt) {
  Unit* rider = nullptr;
  Unit* platform = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewRiderAndPlatform(&rider, &platform));
  Map* map = MakeMap();
  ASSERT_TRUE(map->PlaceObjectAt(platform, {1, 1}, false, 0, false, false));
  platform->SetRider(rider);
  ASSERT_EQ(rider->mount, platform);

  rider->SetDirection(2, false);
  EXPECT_EQ(platform->direction, 2);
  EXPECT_EQ(rider->direction, 2);
  EXPECT_EQ(rider->mount, platform);
  EXPECT_EQ(platform->rider, rider);

  // Turning the platform carries the rider along the same way.
  platform->SetDirection(3, false);
  EXPECT_EQ(rider->direction, 3);
  EXPECT_EQ(platform->rider, rider);

  // A rider deleted first leaves its platform without a pointer to it.
  units_.erase(units_.end() - 2);
  EXPECT_EQ(platform->rider, nullptr);
  platform->SetDirection(0, false);
  EXPECT_EQ(platform->direction, 0);
}

// The terrain bonus of an attribute per layer: capped at 50, the sky's 10
// less (within 0..50), nothing under water or without an attribute.
TEST(TerrainBonusTest, TheLayerDecidesTheBonus) {
  const struct {
    uint8_t stored;
    uint8_t layer;
    int32_t bonus;
  } cases[] = {{30, 2, 30}, {70, 0, 50}, {70, 1, 50}, {65, 1, 50},  {5, 1, 0},
               {30, 1, 20}, {30, 4, 0},  {30, 3, 30}, {80, 255, 50}};
  for (const auto& c : cases) {
    std::array<uint8_t, Database::CellAttribute::kSize> record{};
    record[23] = c.stored;
    EXPECT_EQ(GetTerrainBonus(Database::CellAttribute(record.data()), c.layer), c.bonus)
        << int{c.stored} << " on layer " << int{c.layer};
  }
  EXPECT_EQ(GetTerrainBonus(Database::CellAttribute{}, 2), 0);
}

// The terrain under a two-cell unit: the attributes that allow its layer
// choose when there are any, a tie goes to the attribute first in the
// table (not the one met first), and the bonus is the mean over the cells.
TEST_F(MapUnitFormTest, TheDominantTerrainComesFromTheCellsAllowingTheLayer) {
  const struct Case {
    const char* what;
    uint16_t own, second;  // the attributes of (2, 1) and (3, 1)
    uint8_t layer;
    uint16_t dominant;
    uint32_t average;
  } cases[] = {
      {"one terrain", kGroundAir, kGroundAir, 0, kGroundAir, 30},
      {"only one allows the ground", kAirOnly, kGroundAir, 0, kGroundAir, 40},
      {"both allow the sky: table order", kAirOnly, kGroundAir, 1, kGroundAir, 35},
      {"none allows the layer: all cells", kBlocked, kBlocked, 0, kBlocked, 5},
      {"under water", kGroundAir, kAirOnly, 4, kGroundAir, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Map* map = MakeMap({{{2, 1}, c.own}, {{3, 1}, c.second}});
    Unit* large = NewUnit(kLargeForm);
    ASSERT_TRUE(map->PlaceObjectAt(large, {2, 1}, true, 0, false, false));
    ASSERT_EQ(large->cell, (CellPos{2, 1}));
    large->terrainLayer = c.layer;
    const UnitTerrain terrain = GetUnitTerrain(*large);
    EXPECT_EQ(terrain.attribute.GetId(), c.dominant);
    EXPECT_EQ(terrain.averageBonus, c.average);
    map->RemoveObject(large, Unit::kNotPlaced, false);
  }
  // Off the map: no cells, no terrain.
  const UnitTerrain none = GetUnitTerrain(*NewUnit());
  EXPECT_FALSE(none.attribute);
  EXPECT_EQ(none.averageBonus, 0u);
  EXPECT_TRUE(CellHasFlag(MakeMap()->GetCell({0, 0}), 0x02));
  EXPECT_FALSE(CellHasFlag(MakeMap({{{0, 0}, kBlocked}})->GetCell({0, 0}), 0xFF));
  EXPECT_FALSE(CellHasFlag(nullptr, 0xFF));
}

// A cell's terrain value: the table of the movement kind (kind 1 the
// second, kind 3 the third, any other the first), read by grade; no entry
// for grade 0, for grades above 5 and for a cell without attribute.
TEST_F(MapUnitFormTest, TerrainValuesComeFromTheKindsTableByGrade) {
  Map* map = MakeMap({{{1, 0}, 9}});  // id 9: not in the table
  const Cell* cell = map->GetCell({0, 0});
  const struct {
    uint8_t kind, grade, value;
  } cases[] = {{0, 1, 43}, {0, 2, 42}, {0, 3, 41},   {0, 4, 40}, {0, 5, 40},
               {2, 1, 43}, {4, 3, 41}, {255, 2, 42}, {1, 1, 47}, {1, 4, 44},
               {3, 1, 51}, {3, 5, 48}, {3, 0, 255},  {1, 6, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetCellTerrainValue(cell, c.kind, c.grade), c.value)
        << "kind " << int{c.kind} << ", grade " << int{c.grade};
  }
  ASSERT_FALSE(map->GetCell({1, 0})->attribute);
  EXPECT_EQ(GetCellTerrainValue(map->GetCell({1, 0}), 0, 2), 255);
  EXPECT_EQ(GetCellTerrainValue(nullptr, 0, 2), 255);
}

// The opponents that may be captured: of the map's units, those of an
// opposing army with the status marker, in the map's order; a friend with
// the marker and an opponent without it are left out.
TEST_F(MapUnitFormTest, MarkedOpponentsAreCollectedInMapOrder) {
  // Armies 0 and 2 oppose each other; army 1 opposes nobody.
  const ArmyRelationTable relations{1u << 2, 0, 1u << 0, 0, 0, 0};
  struct KeepRelations {
    const ArmyRelationTable* kept = GetArmyRelationTable();
    ~KeepRelations() { SetArmyRelationTable(kept); }
  } keep;
  SetArmyRelationTable(&relations);
  Map* map = MakeMap();
  const auto place = [&](uint8_t army, CellPos cell, bool marked) {
    units_.push_back(std::make_unique<Unit>(NewMember(kUnit, kPilot, army)));
    Unit* unit = units_.back().get();
    EXPECT_TRUE(map->PlaceObjectAt(unit, cell, false, 0, false, false));
    if (marked) unit->state |= Unit::kStateStatusMarker;
    return unit;
  };
  Unit* player = place(0, {0, 0}, false);
  Unit* markedLater = place(2, {5, 3}, true);
  Unit* unmarked = place(2, {2, 2}, false);
  Unit* friendMarked = place(1, {3, 0}, true);
  Unit* markedFirst = place(2, {1, 3}, true);
  ASSERT_TRUE(player->IsOpponent(unmarked));
  ASSERT_FALSE(player->IsOpponent(friendMarked));
  std::vector<Unit*> found{player};
  CollectOpponents(*map, &found, player);
  EXPECT_EQ(found, (std::vector<Unit*>{markedLater, markedFirst}));
  // The map's own collection keeps every opponent.
  map->CollectOpponents(player, &found);
  EXPECT_EQ(found, (std::vector<Unit*>{markedLater, unmarked, markedFirst}));
  // Seen from the enemy, the player's unit only once it shows the marker.
  CollectOpponents(*map, &found, markedFirst);
  EXPECT_TRUE(found.empty());
  player->state |= Unit::kStateStatusMarker;
  CollectOpponents(*map, &found, markedFirst);
  EXPECT_EQ(found, (std::vector<Unit*>{player}));
  CollectOpponents(*map, &found, nullptr);
  EXPECT_TRUE(found.empty());
}

// A cell that restricts an army takes that army's units only with a
// machine its map lists as exempt; other armies pass whatever their
// machine, a unit without an army never does.
TEST_F(MapUnitFormTest, ArmyRestrictedCellsTakeOnlyExemptMachines) {
  Map* map = MakeMap();
  Cell* restricted = map->GetCell({1, 1});
  restricted->armyMask = 1u << 0;
  map->GetInfo().exemptSpecs = {kLargeForm};
  units_.push_back(std::make_unique<Unit>(NewMember(kUnit, kPilot, 1)));
  Unit* otherArmy = units_.back().get();
  units_.push_back(std::make_unique<Unit>(NewMember(kUnit, kPilot, Army::kNone)));
  Unit* noArmy = units_.back().get();
  const struct {
    const char* what;
    const Cell* cell;
    const Unit* unit;
    bool allowed;
  } cases[] = {
      {"no unit", restricted, nullptr, false},
      {"an open cell", map->GetCell({0, 0}), NewUnit(), true},
      {"the restricted army", restricted, NewUnit(), false},
      {"the restricted army, exempt machine", restricted, NewUnit(kLargeForm), true},
      {"another army", restricted, otherArmy, true},
      {"no army", map->GetCell({0, 0}), noArmy, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUnitAllowed(*c.cell, c.unit), c.allowed) << c.what;
  // The map's placement asks the same: the unit stays off the cell. A
  // unit without an army is placed all the same (the restriction cannot
  // name it).
  EXPECT_TRUE(map->PlaceObjectAt(noArmy, {0, 0}, false, 0, false, false));
  EXPECT_EQ(noArmy->cell, (CellPos{0, 0}));
  Unit* restrictedUnit = NewUnit();
  ASSERT_TRUE(map->PlaceObjectAt(restrictedUnit, {1, 1}, false, 0, false, false));
  EXPECT_NE(restrictedUnit->cell, (CellPos{1, 1}));
}

// The units standing on their own: a platform carrying a rider and its
// rider are left out, a unit off the map too.
TEST_F(MapUnitFormTest, StandingUnitsLeaveOutRidersAndTheirPlatforms) {
  Unit* rider = nullptr;
  Unit* platform = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewRiderAndPlatform(&rider, &platform));
  Unit* alone = NewUnit();
  Map* map = MakeMap();
  ASSERT_TRUE(map->PlaceObjectAt(platform, {1, 1}, false, 0, false, false));
  ASSERT_TRUE(map->PlaceObjectAt(alone, {4, 2}, false, 0, false, false));
  std::vector<Unit*> standing{rider};
  CollectStandingUnits(*map, &standing);
  EXPECT_EQ(standing, (std::vector<Unit*>{platform, alone}));
  platform->SetRider(rider);
  CollectStandingUnits(*map, &standing);
  EXPECT_EQ(standing, (std::vector<Unit*>{alone}));
}

TEST_F(MapUnitFormTest, StateSettersKeepTheirBits) {
  Unit* unit = NewUnit();
  unit->SetColorMode(7);
  EXPECT_EQ((unit->state & Unit::kStateColorModeMask) >> Unit::kStateColorModeShift, 3u);
  unit->SetColorMode(1);
  EXPECT_EQ((unit->state & Unit::kStateColorModeMask) >> Unit::kStateColorModeShift, 1u);
  unit->SetAltWeaponSet(true);
  EXPECT_NE(unit->state & Unit::kStateAltWeapons, 0u);
  unit->SetRaisedOrder(true);
  EXPECT_NE(unit->pieceFlags & Unit::kPieceRaised, 0);
  unit->SetRaisedOrder(false);
  EXPECT_EQ(unit->pieceFlags & Unit::kPieceRaised, 0);
}

}  // namespace
}  // namespace TMap
