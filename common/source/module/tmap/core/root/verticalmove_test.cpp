// The move through a map's same-position link on the running sample map:
// the unit's command menu offers it, deciding it takes the unit to the
// corresponding cell of the stage's other map with the after-move menu,
// a cancelled menu takes it back, and a taken cell there refuses the move
// with the notice. The computer takes both kinds of link: the
// same-position link and the any-position move area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/com/action/comactions.h"
#include "common/source/module/tmap/com/action/complanning.h"
#include "common/source/module/tmap/com/comaction.h"
#include "common/source/module/tmap/com/plan/complanner.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/motion/mapmoveunit.h"
#include "common/source/module/tmap/playerturn/motion/verticalmoveunit.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"

namespace TMap {
namespace {

using SameCellLink = VerticalMoveUnit::Link;

class VerticalMoveTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
    first_ = GetStage()->GetMap(0);
    second_ = GetStage()->GetMap(1);
    ASSERT_NE(second_, nullptr);
    // The sample stage's opening battle keeps the second map's enemy group
    // off the map: it is stood on its cells there as the stage start
    // places units (in the air), so that the links have units on both maps
    // to move; whole, as a worn computer unit falls back instead.
    for (const auto& unit : GetStage()->GetUnits()) {
      if (unit->settings.mapIndex != 1 || unit->placement == Unit::kPlaced ||
          unit->settings.label.rfind("Enemy", 0) != 0)
        continue;
      ASSERT_TRUE(second_->PlaceObjectAt(unit.get(), unit->cell, false, 0, false, false))
          << unit->settings.label;
      SetUnitTerrainLayer(*unit, 1, false);
      unit->SetHp(unit->GetMaxHp());
    }
  }
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  Unit* Labelled(const std::string& label, const TMap::Map* map) const {
    for (const auto& unit : GetStage()->GetUnits()) {
      if (unit->settings.label == label && unit->map == map) return unit.get();
    }
    return nullptr;
  }
  // The map's link to the other map (the sample maps have one each).
  static SameCellLink* LinkOf(const TMap::Map* map) {
    std::vector<const MapOtherSettings*> records;
    map->CollectOtherSettings(MapOtherSettings::kSamePositionMove, &records);
    return records.empty()
               ? nullptr
               : const_cast<SameCellLink*>(static_cast<const SameCellLink*>(records[0]));
  }
  const CommandMenu* Menu() const {
    return dynamic_cast<const CommandMenu*>(Map()->FindTask(CommandMenu::kTypeId));
  }
  bool Alive(uint16_t type) const { return Map()->FindTask(type) != nullptr; }
  // Takes the opponents of `unit` off its map.
  void ClearOpponents(const Unit* unit) {
    for (const auto& other : GetStage()->GetUnits()) {
      if (other->map == unit->map && unit->IsOpponent(other.get())) {
        other->map->RemoveObject(other.get(), Unit::kNotPlaced, true);
      }
    }
  }
  // The computer's plan for the unit, and the kinds of its steps.
  std::vector<ComPlanStep> PlanFor(Unit* unit) {
    ComPlanner planner;
    planner.Start(unit);
    EXPECT_TRUE(RunUntil([&] { return planner.Update(); }));
    return planner.TakePlan();
  }
  static std::vector<ComPlanStep::Kind> KindsOf(const std::vector<ComPlanStep>& plan) {
    std::vector<ComPlanStep::Kind> kinds;
    for (const ComPlanStep& step : plan) kinds.push_back(step.kind);
    return kinds;
  }
  // Runs the actions one after another until none is left.
  void RunActions(ComActionQueue* queue) {
    ASSERT_TRUE(RunUntil([&] {
      EXPECT_FALSE(queue->Step()) << "no new plan";
      return queue->IsEmpty();
    }));
  }
  // Decide on the unit opens its menu; the pad goes down to the link's
  // command and decides it.
  void ChooseLink(const Unit* unit) {
    first_->SetCursorCell(unit->cell);
    ASSERT_TRUE(RunUntil([&] { return first_->IsCursorIdle(true); }));
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return Menu() != nullptr && Menu()->IsOpened(); }));
    bool offered = false;
    for (const CommandMenu::Item& item : Menu()->GetItems()) {
      offered = offered || (item.id == UnitCommand::kVerticalMove &&
                            item.data == reinterpret_cast<uintptr_t>(LinkOf(first_)));
    }
    ASSERT_TRUE(offered) << "the menu offers the link";
    for (size_t i = 0;
         i < Menu()->GetItemCount() && Menu()->GetCurrentCommand() != UnitCommand::kVerticalMove;
         ++i) {
      Frame(Input::kDown);
      Frame();
    }
    ASSERT_EQ(Menu()->GetCurrentCommand(), UnitCommand::kVerticalMove);
    Frame(Input::kConfirm);
  }

  TMap::Map* first_ = nullptr;
  TMap::Map* second_ = nullptr;
};

TEST_F(VerticalMoveTest, TheUnitCrossesToTheSameCellOfTheOtherMapAndACancelTakesItBack) {
  Unit* member = Labelled("GuestMS", first_);
  ASSERT_NE(member, nullptr);
  // Its cell is free on the other map.
  const CellPos cell = member->cell;
  ASSERT_EQ(second_->GetCell(cell)->occupant, nullptr);
  ASSERT_NO_FATAL_FAILURE(ChooseLink(member));
  ASSERT_TRUE(RunUntil([&] { return member->map == second_; }));
  EXPECT_EQ(GetStage()->GetCurrentMap(), second_);
  EXPECT_EQ(member->cell, cell);
  EXPECT_EQ(second_->GetCell(cell)->occupant, member);
  EXPECT_FALSE(first_->ContainsObject(member));
  // The after-move menu opens on the new map; cancelling it takes the unit
  // back where it was.
  ASSERT_TRUE(RunUntil([&] { return Menu() != nullptr && Menu()->IsOpened(); }));
  ASSERT_TRUE(RunUntil([&] { return Menu() == nullptr; }, Input::kCancel));
  ASSERT_TRUE(RunUntil([&] { return !Alive(VerticalMoveUnit::kTypeId); }));
  EXPECT_EQ(GetStage()->GetCurrentMap(), first_);
  EXPECT_EQ(member->map, first_);
  EXPECT_EQ(member->cell, cell);
  EXPECT_FALSE(second_->ContainsObject(member));
}

// A computer unit whose nearest opponent stands on the other map takes
// its map's link there: the plan brings the cursor to it and moves it
// through the link (the map's quiet move), and it ends its action on the
// corresponding cell of the other map.
TEST_F(VerticalMoveTest, AComputerUnitGoesThroughTheLinkToOpponentsOnTheOtherMap) {
  Unit* enemy = Labelled("EnemyMaster", second_);
  ASSERT_NE(enemy, nullptr);
  // Its opponents on its own map are gone; it stands where the same cell
  // of the first map is free.
  ClearOpponents(enemy);
  const CellPos cell{3, 1};
  ASSERT_EQ(first_->GetCell(cell)->occupant, nullptr);
  ASSERT_TRUE(second_->PlaceObjectAt(enemy, cell, false, 0, false, false));
  std::vector<ComPlanStep> plan = PlanFor(enemy);
  ASSERT_EQ(KindsOf(plan), (std::vector<ComPlanStep::Kind>{ComPlanStep::Kind::kMoveCursor,
                                                           ComPlanStep::Kind::kVerticalMove,
                                                           ComPlanStep::Kind::kFinish}));
  EXPECT_EQ(plan[1].link, LinkOf(second_));
  EXPECT_EQ(plan[1].cell, cell);

  ComActionQueue queue;
  queue.Replace(MakeComActions(std::move(plan)));
  // The cell there is kept for it from the plan until it sets out.
  EXPECT_NE(first_->GetCell(cell)->reserved & 1u, 0u);
  ASSERT_NO_FATAL_FAILURE(RunActions(&queue));
  EXPECT_EQ(first_->GetCell(cell)->reserved & 1u, 0u);
  EXPECT_EQ(enemy->map, first_);
  EXPECT_EQ(enemy->cell, cell);
  EXPECT_EQ(first_->GetCell(cell)->occupant, enemy);
  EXPECT_FALSE(second_->ContainsObject(enemy));
  EXPECT_NE(enemy->state & Unit::kStateFinished, 0u) << "its action has ended";
  EXPECT_FALSE(Alive(VerticalMoveUnit::kTypeId));
}

// With the same-position link closed to it, a computer unit whose
// opponents stand on the other map walks into its map's any-position move
// area (the rectangle link) and enters the other map's area it names; an
// area there that cannot be found sends it back to the cell it left.
class RectangleLinkTest : public VerticalMoveTest {
 protected:
  using Area = MapOtherSettings::AnyPositionMoveInfo;
  static Area* AreaOf(const TMap::Map* map) {
    std::vector<const MapOtherSettings*> records;
    map->CollectOtherSettings(MapOtherSettings::kAnyPositionMove, &records);
    return records.empty() ? nullptr : const_cast<Area*>(static_cast<const Area*>(records[0]));
  }
  static bool Inside(const Area& area, CellPos cell) {
    return cell.x >= area.value16 && cell.y >= area.value17 &&
           cell.x < area.value16 + area.value18 && cell.y < area.value17 + area.value19;
  }
  // The second map's master, alone there with its own side, plans and
  // runs its turn: the cursor, the walk to a cell of the area, the link
  // from that cell, the end of its action.
  void PlanAndRun(Unit** out, CellPos* areaCell) {
    Unit* enemy = Labelled("EnemyMaster", second_);
    ASSERT_NE(enemy, nullptr);
    // Outside the area the link is not taken: the unit stays.
    const CellPos start = enemy->cell;
    const TMap::Map* shown = GetStage()->GetCurrentMap();
    ComActionQueue direct;
    ComPlan alone;
    alone.push_back(std::make_unique<ComVerticalMove>(enemy, AreaOf(second_), start));
    direct.Replace(std::move(alone));
    ASSERT_NO_FATAL_FAILURE(RunActions(&direct));
    EXPECT_EQ(enemy->map, second_);
    EXPECT_EQ(enemy->cell, start);
    EXPECT_EQ(GetStage()->GetCurrentMap(), shown);

    ClearOpponents(enemy);
    LinkOf(second_)->value16 = 7;  // a layer kind that lets nobody through
    const Area* area = AreaOf(second_);
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->targetMap, 0);
    ASSERT_FALSE(Inside(*area, enemy->cell)) << "it must walk there";
    std::vector<ComPlanStep> plan = PlanFor(enemy);
    ASSERT_EQ(KindsOf(plan), (std::vector<ComPlanStep::Kind>{
                                 ComPlanStep::Kind::kMoveCursor, ComPlanStep::Kind::kMove,
                                 ComPlanStep::Kind::kVerticalMove, ComPlanStep::Kind::kFinish}));
    EXPECT_TRUE(Inside(*area, plan[1].cell)) << plan[1].cell.x << "," << plan[1].cell.y;
    EXPECT_EQ(plan[2].link, area);
    EXPECT_EQ(plan[2].cell, plan[1].cell) << "taken from where the walk ends";
    *areaCell = plan[1].cell;
    *out = enemy;

    ComActionQueue queue;
    queue.Replace(MakeComActions(std::move(plan)));
    ASSERT_NO_FATAL_FAILURE(RunActions(&queue));
    EXPECT_NE(enemy->state & Unit::kStateFinished, 0u) << "its action has ended";
    EXPECT_EQ(Map()->FindTask(MapMoveUnit::kTypeId), nullptr);
  }
};

TEST_F(RectangleLinkTest, AComputerUnitWalksIntoTheAreaAndEntersTheNamedAreaThere) {
  Unit* enemy = nullptr;
  CellPos areaCell = CellPos::None();
  ASSERT_NO_FATAL_FAILURE(PlanAndRun(&enemy, &areaCell));
  const Area* destination = AreaOf(first_);
  ASSERT_NE(destination, nullptr);
  ASSERT_EQ(destination->text1, AreaOf(second_)->text2);
  EXPECT_EQ(enemy->map, first_);
  EXPECT_TRUE(Inside(*destination, enemy->cell)) << enemy->cell.x << "," << enemy->cell.y;
  EXPECT_EQ(first_->GetCell(enemy->cell)->occupant, enemy);
  EXPECT_FALSE(second_->ContainsObject(enemy));
  EXPECT_EQ(second_->GetCell(areaCell)->occupant, nullptr);
  EXPECT_EQ(GetStage()->GetCurrentMap(), first_);
}

TEST_F(RectangleLinkTest, AnEntryThatFindsNoPlaceThereTakesTheUnitBack) {
  // The other map's area goes by another name: nowhere to stand there.
  AreaOf(first_)->text1 = "elsewhere";
  Unit* enemy = nullptr;
  CellPos areaCell = CellPos::None();
  ASSERT_NO_FATAL_FAILURE(PlanAndRun(&enemy, &areaCell));
  EXPECT_EQ(enemy->map, second_);
  EXPECT_EQ(enemy->cell, areaCell);
  EXPECT_EQ(second_->GetCell(areaCell)->occupant, enemy);
  EXPECT_FALSE(first_->ContainsObject(enemy));
  EXPECT_EQ(GetStage()->GetCurrentMap(), second_) << "the stage shows its map again";
}

// A follower whose goal is on the other map and that already stands in
// the area takes the link from where it stands, also when it plans as a
// warship does (setting flag bit 0) and so first looks for an attack from
// its cell.
TEST_F(RectangleLinkTest, AFollowerStandingInTheAreaTakesTheLinkFromItsCell) {
  Unit* enemy = Labelled("EnemyMaster", second_);
  Unit* leader = Labelled("GuestMS", first_);
  ASSERT_NE(enemy, nullptr);
  ASSERT_NE(leader, nullptr);
  ClearOpponents(enemy);
  LinkOf(second_)->value16 = 7;  // a layer kind that lets nobody through
  const Area* area = AreaOf(second_);
  ASSERT_NE(area, nullptr);
  const CellPos inside{3, 3};
  ASSERT_TRUE(Inside(*area, inside));
  ASSERT_EQ(second_->GetCell(inside)->occupant, nullptr);
  ASSERT_TRUE(second_->PlaceObjectAt(enemy, inside, false, 0, false, false));
  enemy->com.followKind = 4;
  enemy->com.followTarget = leader;
  enemy->settings.flags |= 1u;
  const std::vector<ComPlanStep> plan = PlanFor(enemy);
  ASSERT_EQ(KindsOf(plan), (std::vector<ComPlanStep::Kind>{ComPlanStep::Kind::kMoveCursor,
                                                           ComPlanStep::Kind::kVerticalMove,
                                                           ComPlanStep::Kind::kFinish}));
  EXPECT_EQ(plan[1].link, area);
  EXPECT_EQ(plan[1].cell, inside);
}

TEST_F(VerticalMoveTest, ATakenCellRefusesTheMoveAndTheLinkDecidesWhoMayGo) {
  Unit* ship = Labelled("GuestWS", first_);
  ASSERT_NE(ship, nullptr);
  SameCellLink* link = LinkOf(first_);
  ASSERT_NE(link, nullptr);
  // The other map's own warship stands on the same cell: offered (the
  // menu accepts any entry state up to 4) but refused on arrival.
  ASSERT_NE(second_->GetCellAt(ship->cell.x, ship->cell.y)->occupant, nullptr);
  const CellPos home = ship->cell;
  ASSERT_NO_FATAL_FAILURE(ChooseLink(ship));
  ASSERT_TRUE(RunUntil([&] { return Alive(TaskType::kCommonDialog); }));
  EXPECT_EQ(ship->map, first_);
  ASSERT_TRUE(RunUntil([&] { return !Alive(VerticalMoveUnit::kTypeId); }, Input::kConfirm));
  EXPECT_EQ(GetStage()->GetCurrentMap(), first_);
  EXPECT_EQ(ship->map, first_);
  EXPECT_EQ(ship->cell, home);

  // The link's layer kind against the unit's layer (the warship has
  // aptitude for the air and the ground).
  const uint8_t homeLayer = ship->terrainLayer;
  struct Case {
    uint8_t unitLayer;
    uint8_t layerKind;
    uint8_t limit;
    bool targetEnabled;
    bool accepted;
  } cases[] = {
      {2, 0, VerticalMoveUnit::kMenuEntryLimit, true, true},
      {2, 0, 0, true, false},                                  // the cell there is taken
      {1, 1, VerticalMoveUnit::kMenuEntryLimit, true, true},   // in the air
      {2, 1, VerticalMoveUnit::kMenuEntryLimit, true, false},  // for units in the air
      {2, 2, VerticalMoveUnit::kMenuEntryLimit, true, false},  // for units under water
      {1, 2, VerticalMoveUnit::kMenuEntryLimit, true, false},
      {2, 7, VerticalMoveUnit::kMenuEntryLimit, true, false},  // no such kind
      {2, 0, VerticalMoveUnit::kMenuEntryLimit, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.unitLayer) << " " << static_cast<int>(c.layerKind));
    ship->ChangeTerrainLayer(c.unitLayer, true);
    link->value16 = c.layerKind;
    second_->SetEnabled(c.targetEnabled);
    EXPECT_EQ(VerticalMoveUnit::CanMove(ship, link, c.limit), c.accepted);
  }
  ship->ChangeTerrainLayer(homeLayer, true);
  second_->SetEnabled(true);
  link->value16 = 0;
  EXPECT_FALSE(VerticalMoveUnit::CanMove(nullptr, link, 4));
  EXPECT_FALSE(VerticalMoveUnit::CanMove(ship, nullptr, 4));
  EXPECT_EQ(VerticalMoveUnit::Make(ship, nullptr, 0), nullptr);
}

}  // namespace
}  // namespace TMap
