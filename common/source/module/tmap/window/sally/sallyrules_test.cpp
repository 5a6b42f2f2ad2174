#include "common/source/module/tmap/window/sally/sallyrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/window/sally/testsupport/sortiestage.h"

namespace TMap {
namespace {

using SallyRulesTest = SortieStageTest;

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
      {"an allied warship in the footprint is not the player's", {{"Ally", 2, 1}}, "P0", 0, false},
      {"only the player's own warship in the footprint", {{"Friend", 2, 1}}, "P0", 0, true},
      {"out on a dispatch", {}, "P0", 2, false},
      {"a warship without pilot", {}, "P0", 3, false},
      {"no current point", {}, nullptr, 0, false},
      {"a group index beyond the four", {}, "P0", 4, false},
      {"the anchor cell has no terrain", {}, "T", 0, false},
      {"a raid group on a free raid point", {}, "R0", 1, true},
      {"a raid group pairs from an ordinary point", {}, "P1", 1, true},
      {"one free cell of the raid point is enough", {{"E1", 4, 1}}, "R0", 1, true},
      {"every cell of the raid point holds an enemy", {{"E1", 4, 1}, {"E2", 5, 1}}, "R0", 1, false},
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
    ASSERT_NO_FATAL_FAILURE(
        PutAll({{"Ally", 0, 7}, {"E1", 3, 7}, {"E2", 4, 7}, {"Stranger", 6, 7}, {"Friend", 8, 7}}));
  }
}

TEST_F(SallyRulesTest, GroupsPairWithPointsByKindAndOrdinal) {
  struct Case {
    const char* current;
    int group;
    const char* expected;
  } const cases[] = {
      {"P0", 0, "P0"},   {"R1", 0, "P1"},      {"P1", 1, "R1"},
      {"R0", 1, "R0"},   {"P0", 3, "none"},  // not valid
      {"P0", 4, "none"}, {nullptr, 0, "none"}, {"T", 1, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current != nullptr ? c.current : "no point") + " group " +
                 std::to_string(c.group));
    const SallyRules rules(points_, c.current != nullptr ? Point(c.current) : nullptr, 0, 0);
    EXPECT_STREQ(Name(rules.FindPairedPoint(c.group)), c.expected);
  }
  const SallyRules rules(points_, Point("P0"), 0, 0);
  EXPECT_EQ(rules.CollectPointsByOrdinal(1), (std::vector<SallyPoint*>{Point("P1"), Point("R1")}));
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
      {"a player-army unit of no group is not displaced",
       {{"Stranger", 4, 1}},
       "P0",
       0,
       nullptr,
       -1,
       "none"},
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
      {"a raid group moving from the other raid point",
       {{"g1", 5, 4}},
       "R0",
       1,
       "d00630",
       -1,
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
    EXPECT_STREQ(
        Name(SallyRules(points_, Point(c.current), 0, c.flags).SelectPointByOrdinal(c.ordinal)),
        c.expected);
  }
}

}  // namespace
}  // namespace TMap
