#include "common/source/module/tmap/window/sally/sallyrules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"

namespace TMap {
namespace {

constexpr uint16_t kNoTerrainCell = 99;  // an id the cell attribute table lacks
constexpr const char* kPilot = "G1300C00100";

// A 10 x 8 plain of the sample data with the player's four groups in the
// player's pool: 0 an ordinary group (warship "Argo", footprint of two
// cells along x when facing 0), 1 a raid group of one unit, 2 an ordinary
// group out on a dispatch, 3 a warship without pilot (not valid). The
// sortie points:
//   P0 (1, 1) and P1 (1, 4): ordinary points of ordinals 0 and 1;
//   R0 (4, 1)+(5, 1) and R1 (4, 4)+(5, 4): raid points of ordinals 0 and 1;
//   T (8, 6): an ordinary point of ordinal 3 on a cell without terrain.
// Other units wait parked on row 7 until a case moves them: an allied
// warship (army 2), three enemies, a player-army unit and a player-army
// warship that belong to none of the player's groups.
class SallyRulesTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    allocateBriefingBuffers();
    resetBriefingBuffers();
    std::vector<std::vector<uint16_t>> cells(8, std::vector<uint16_t>(10, MoveTest::kPlainCell));
    cells[6][8] = kNoTerrainCell;
    ASSERT_NE(world_->Build(2, cells,
                            {{2, true, false, MoveTest::kPlayerShip, 0, 7, "Ally", kPilot},
                             {3, true, false, MoveTest::kEnemyUnit, 3, 7, "E1", kPilot},
                             {3, true, false, MoveTest::kEnemyUnit, 4, 7, "E2", kPilot},
                             {3, true, false, MoveTest::kEnemyUnit, 5, 7, "E3", kPilot},
                             {0, true, false, MoveTest::kPlayerUnit, 6, 7, "Stranger", kPilot},
                             {0, true, false, MoveTest::kPlayerShip, 8, 7, "Friend", kPilot}}),
              nullptr);
    map_ = world_->GetMap();
    for (const char* label : {"Ally", "E1", "E2", "E3", "Stranger", "Friend"}) {
      units_[label] = world_->Labelled(label);
      ASSERT_NE(units_[label], nullptr) << label;
    }
    Military::Buffers* pool = Military::Buffers::get(0);
    const auto group = [pool](int i, Military::Member* member, bool raid) {
      Military::Group* g = pool->getGroup(static_cast<uint16_t>(i));
      g->setArmy(Army::get(0));
      if (raid) {
        g->setRaid(true);
        g->teams[0].setMember(0, member);
      } else {
        g->setWarship(member);
      }
    };
    group(0, NewMember(MoveTest::kPlayerShip, kPilot), false);
    group(1, NewMember(MoveTest::kPlayerUnit, kPilot), true);
    group(2, NewMember(MoveTest::kPlayerShip, kPilot), false);
    group(3, NewMember(MoveTest::kPlayerShip, nullptr), false);
    Briefing::GroupRecords::StartDispatch(2, 1, 0, 0, 0, 0);
    ASSERT_TRUE(IsSortieGroupDispatched(2));
    for (int i : {0, 1}) {
      owned_.push_back(std::make_unique<Unit>(Leader(i)));
      units_["g" + std::to_string(i)] = owned_.back().get();
    }
    const auto point = [](int x, int y, uint8_t index, bool raid, std::vector<SortieCell> more) {
      SortiePoint p;
      p.x = static_cast<uint8_t>(x);
      p.y = static_cast<uint8_t>(y);
      p.index = index;
      p.forGroup = raid ? 0 : 1;
      p.forRaid = raid ? 1 : 0;
      p.cells.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), 0});
      for (const SortieCell& c : more) p.cells.push_back(c);
      return p;
    };
    store_ = {point(1, 1, 0, false, {}),       point(1, 4, 1, false, {}),
              point(4, 1, 0, true, {{5, 1, 0}}), point(4, 4, 1, true, {{5, 4, 0}}),
              point(8, 6, 3, false, {})};
    for (SortiePoint& p : store_) {
      p.map = map_;
      points_.push_back(&p);
    }
  }
  void TearDown() override {
    owned_.clear();
    Briefing::GroupRecords::EndDispatch(2);
    Military::Buffers::get(0)->clear();
    MoveStageTest::TearDown();
  }

  Military::Member* NewMember(const char* machine, const char* pilot) {
    Military::Buffers* pool = Military::Buffers::get(0);
    Military::Member* member = pool->allocMember();
    Military::Machine* m = pool->allocMachine();
    m->setSpec(Database::FindMachineSpec(Database::ParseSpecId(machine)), false);
    member->setMachine(m, false, nullptr, false);
    if (pilot != nullptr) {
      Military::Character* c = pool->allocCharacter();
      c->setSpec(Database::FindCharacterSpec(Database::ParseSpecId(pilot)), false);
      member->setCharacter(c, 0, false);
    }
    return member;
  }
  Military::Member* Leader(int group) const {
    return GetSortieLeader(Military::Buffers::get(0)->getGroup(static_cast<uint16_t>(group)));
  }
  // Moves the named unit onto the cell (facing 0).
  void Put(const std::string& who, int x, int y) {
    Unit* unit = units_.at(who);
    if (unit->map != nullptr) map_->RemoveObject(unit, Map::kNotPlaced, false);
    ASSERT_TRUE(map_->PlaceObject(unit, x, y, true, 5, false, false)) << who;
    ASSERT_EQ(unit->cell, (CellPos{static_cast<int16_t>(x), static_cast<int16_t>(y)})) << who;
  }
  struct Placement {
    const char* who;
    int x, y;
  };
  void PutAll(const std::vector<Placement>& list) {
    for (const Placement& p : list) ASSERT_NO_FATAL_FAILURE(Put(p.who, p.x, p.y));
  }
  SortiePoint* Point(const char* name) {
    static const char* const kNames[] = {"P0", "P1", "R0", "R1", "T"};
    for (size_t i = 0; i < store_.size(); ++i) {
      if (std::strcmp(kNames[i], name) == 0) return &store_[i];
    }
    return nullptr;
  }
  const char* Name(const SortiePoint* point) const {
    static const char* const kNames[] = {"P0", "P1", "R0", "R1", "T"};
    for (size_t i = 0; i < store_.size(); ++i) {
      if (&store_[i] == point) return kNames[i];
    }
    return point == nullptr ? "none" : "foreign";
  }

  std::vector<SortiePoint> store_;
  std::vector<SortiePoint*> points_;
  std::map<std::string, Unit*> units_;
  std::vector<std::unique_ptr<Unit>> owned_;
};

TEST_F(SallyRulesTest, CanSortieFollowsTheGroupThePairedPointAndWhatStandsThere) {
  struct Case {
    const char* what;
    std::vector<Placement> placed;
    const char* current;  // nullptr: none
    int group;
    bool expected;
  } const cases[] = {
      {"an ordinary group on a free point", {}, "P0", 0, true},
      {"pairs with the ordinary point of the raid point's ordinal", {}, "R1", 0, true},
      {"its warship already stands on the anchor", {{"g0", 1, 1}}, "P0", 0, false},
      {"an enemy in the warship's footprint", {{"E1", 2, 1}}, "P0", 0, false},
      {"an allied warship in the footprint is not the player's", {{"Ally", 2, 1}}, "P0", 0,
       false},
      {"only the player's own warship in the footprint", {{"Friend", 2, 1}}, "P0", 0, true},
      {"out on a dispatch", {}, "P0", 2, false},
      {"a warship without pilot", {}, "P0", 3, false},
      {"no current point", {}, nullptr, 0, false},
      {"a group index beyond the four", {}, "P0", 4, false},
      {"the anchor cell has no terrain", {}, "T", 0, false},
      {"a raid group on a free raid point", {}, "R0", 1, true},
      {"a raid group pairs from an ordinary point", {}, "P1", 1, true},
      {"one free cell of the raid point is enough", {{"E1", 4, 1}}, "R0", 1, true},
      {"every cell of the raid point holds an enemy", {{"E1", 4, 1}, {"E2", 5, 1}}, "R0", 1,
       false},
      {"a raid group has no point of ordinal 3", {}, "T", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(PutAll(c.placed));
    const SallyRules rules(points_, c.current != nullptr ? Point(c.current) : nullptr, c.group, 0);
    EXPECT_EQ(rules.CanSortie(), c.expected);
    EXPECT_EQ(rules.CanSortie(c.group), c.expected);
    // Park everything again for the next case.
    for (auto& [who, unit] : units_) {
      if (who[0] == 'g') {
        if (unit->map != nullptr) map_->RemoveObject(unit, Map::kNotPlaced, false);
      }
    }
    ASSERT_NO_FATAL_FAILURE(PutAll({{"Ally", 0, 7},
                                    {"E1", 3, 7},
                                    {"E2", 4, 7},
                                    {"Stranger", 6, 7},
                                    {"Friend", 8, 7}}));
  }
}

TEST_F(SallyRulesTest, GroupsPairWithPointsByKindAndOrdinal) {
  struct Case {
    const char* current;
    int group;
    const char* expected;
  } const cases[] = {
      {"P0", 0, "P0"}, {"R1", 0, "P1"}, {"P1", 1, "R1"}, {"R0", 1, "R0"},
      {"P0", 3, "none"},  // not valid
      {"P0", 4, "none"}, {nullptr, 0, "none"}, {"T", 1, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current != nullptr ? c.current : "no point") + " group " +
                 std::to_string(c.group));
    const SallyRules rules(points_, c.current != nullptr ? Point(c.current) : nullptr, 0, 0);
    EXPECT_STREQ(Name(rules.FindPairedPoint(c.group)), c.expected);
  }
  const SallyRules rules(points_, Point("P0"), 0, 0);
  EXPECT_EQ(rules.CollectPointsByOrdinal(1), (std::vector<SortiePoint*>{Point("P1"), Point("R1")}));
  EXPECT_TRUE(rules.CollectPointsByOrdinal(2).empty());
}

TEST_F(SallyRulesTest, OccupiedPointsAndGroupsOnTheMapCountOnlyAnchoredPlacedUnits) {
  EXPECT_FALSE(IsPointOccupied(*Point("R0")));
  ASSERT_NO_FATAL_FAILURE(Put("E1", 5, 1));
  EXPECT_TRUE(IsPointOccupied(*Point("R0"))) << "any cell of the point";
  // The ally's footprint covers (1, 1) while it stands anchored on (0, 1).
  ASSERT_NO_FATAL_FAILURE(Put("Ally", 0, 1));
  ASSERT_EQ(map_->GetCellAt(1, 1)->occupant, units_["Ally"]);
  EXPECT_FALSE(IsPointOccupied(*Point("P0"))) << "covered, not anchored";

  Military::Buffers* pool = Military::Buffers::get(0);
  EXPECT_FALSE(HasGroupUnitOnMap(nullptr));
  EXPECT_TRUE(HasGroupUnitOnMap(pool->getGroup(0))) << "an ordinary group counts its unit";
  EXPECT_FALSE(HasGroupUnitOnMap(pool->getGroup(1))) << "a raid member's unit off the map";
  ASSERT_NO_FATAL_FAILURE(Put("g1", 4, 4));
  EXPECT_TRUE(HasGroupUnitOnMap(pool->getGroup(1)));
  EXPECT_FALSE(HasGroupUnitOnMap(pool->getGroup(2)));
}

TEST_F(SallyRulesTest, PlacementDirectionTriesTheFourDirectionsFromTheStart) {
  const Cell* anchor = map_->GetCellAt(1, 1);
  Unit* ship = units_["g0"];
  struct Case {
    const char* what;
    std::vector<Placement> placed;
    uint8_t start;
    uint8_t state;
    uint8_t direction;
  } const cases[] = {
      {"free at once", {}, 2, 0, 2},
      {"an ally ahead turns the warship", {{"Ally", 2, 1}}, 0, 0, 1},
      {"the player's own warship ahead is passable", {{"Friend", 2, 1}}, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(PutAll(c.placed));
    const PlacementDirection found = FindPlacementDirection(map_, anchor, ship, c.start);
    EXPECT_EQ(found.state, c.state);
    EXPECT_EQ(found.direction, c.direction);
    ASSERT_NO_FATAL_FAILURE(PutAll({{"Ally", 0, 7}, {"Friend", 8, 7}}));
  }
  EXPECT_EQ(FindPlacementDirection(nullptr, anchor, ship, 0).state, 4);
  EXPECT_EQ(FindPlacementDirection(map_, nullptr, ship, 0).state, 4);
  EXPECT_EQ(FindPlacementDirection(map_, anchor, nullptr, 0).state, 4);
  // Others than the player's units on every side (the ally's footprint
  // covers (1, 0)): never reported as "only own units in the way".
  ASSERT_NO_FATAL_FAILURE(PutAll({{"E1", 2, 1}, {"E2", 0, 1}, {"E3", 1, 2}, {"Ally", 0, 0}}));
  ASSERT_EQ(map_->GetCellAt(1, 0)->occupant, units_["Ally"]);
  EXPECT_NE(FindPlacementDirection(map_, anchor, ship, 0).state, 2);
}

TEST_F(SallyRulesTest, ConfirmationAsksToMoveOrToDisplaceAGroup) {
  struct Case {
    const char* what;
    std::vector<Placement> placed;
    const char* current;
    int group;
    const char* key;  // nullptr: none
    int otherGroup;
    const char* otherPoint;
  } const cases[] = {
      {"nothing in the way", {}, "P0", 0, nullptr, -1, "none"},
      {"the group stands at the other ordinal", {{"g0", 1, 4}}, "P0", 0, "d00630", -1, "P1"},
      {"the group stands here already", {{"g0", 1, 1}}, "P0", 0, nullptr, -1, "none"},
      {"a raid group stands at the raid point of this ordinal",
       {{"g1", 5, 1}},
       "P0",
       0,
       "d00620",
       1,
       "none"},
      {"both: displacing wins and the other point stays",
       {{"g0", 1, 4}, {"g1", 4, 1}},
       "P0",
       0,
       "d00620",
       1,
       "P1"},
      {"a player-army unit of no group is not displaced", {{"Stranger", 4, 1}}, "P0", 0, nullptr,
       -1, "none"},
      {"own units in the footprint, no group of the player on the map",
       {{"Friend", 2, 1}},
       "P0",
       0,
       "d00620",
       -1,
       "none"},
      {"own units in the footprint name the first group on the map",
       {{"Friend", 2, 1}, {"g1", 4, 4}},
       "P0",
       0,
       "d00620",
       1,
       "none"},
      {"a raid group moving from the other raid point", {{"g1", 5, 4}}, "R0", 1, "d00630", -1,
       "R1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(PutAll(c.placed));
    for (const Placement& p : c.placed) units_[p.who]->placement = Unit::kPlaced;
    const SallyRules rules(points_, Point(c.current), c.group, 0);
    const SallyRules::Confirmation confirm = rules.GetConfirmMessage();
    EXPECT_STREQ(confirm.key, c.key);
    EXPECT_EQ(confirm.otherGroupIndex, c.otherGroup);
    EXPECT_STREQ(Name(confirm.otherPoint), c.otherPoint);
    for (const char* who : {"g0", "g1"}) {
      if (units_[who]->map != nullptr) map_->RemoveObject(units_[who], Map::kNotPlaced, false);
    }
    ASSERT_NO_FATAL_FAILURE(PutAll({{"Ally", 0, 7}, {"Stranger", 6, 7}, {"Friend", 8, 7}}));
  }
}

TEST_F(SallyRulesTest, PointSwitchPrefersOccupiedPointsOfTheSelectedKind) {
  Stage* stage = world_->GetStage();
  struct Case {
    const char* what;
    std::vector<Placement> placed;
    CellPos cursor;
    uint8_t flags;
    const char* expected;
  } const cases[] = {
      {"from P0: the ordinary point of the other ordinal", {}, {1, 1}, 0, "P1"},
      {"from P0 in raid mode: the raid point", {}, {1, 1}, SortieHost::kRaidMode, "R1"},
      {"an occupied point outweighs the kind", {{"E1", 5, 4}}, {1, 1}, 0, "R1"},
      {"no point under the cursor: the nearest of the kind", {}, {2, 5}, 0, "P1"},
      {"the nearest raid point", {}, {6, 0}, SortieHost::kRaidMode, "R0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(PutAll(c.placed));
    map_->SetCursorCell(c.cursor);
    const SallyRules rules(points_, Point("P0"), 0, c.flags);
    EXPECT_STREQ(Name(rules.SwitchPoint(map_, stage)), c.expected);
    ASSERT_NO_FATAL_FAILURE(PutAll({{"E1", 3, 7}}));
  }
  map_->SetCursorCell({2, 5});
  EXPECT_EQ(SallyRules(points_, Point("P0"), 0, 0).SwitchPoint(map_, nullptr), nullptr)
      << "the nearest needs the stage";

  struct Ordinal {
    const char* current;
    uint8_t flags;
    int ordinal;
    const char* expected;
  } const ordinals[] = {
      {"P0", 0, 1, "P1"},
      {"P0", 0, 0, "none"},  // already there
      {"P0", SortieHost::kRaidMode, 0, "R0"},
      {"R1", SortieHost::kRaidMode, 1, "none"},
      {"P0", 0, 2, "none"},
  };
  for (const Ordinal& c : ordinals) {
    SCOPED_TRACE(std::string(c.current) + " ordinal " + std::to_string(c.ordinal));
    EXPECT_STREQ(Name(SallyRules(points_, Point(c.current), 0, c.flags).SelectPointByOrdinal(c.ordinal)),
                 c.expected);
  }
}

}  // namespace
}  // namespace TMap
