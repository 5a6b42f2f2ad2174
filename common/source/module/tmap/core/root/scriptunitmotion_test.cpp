// The stage script's unit appearance, removal and motion functions on the
// running sample map: what each removal asks of the removal task, the
// fastest forms during an event skip, moves by route and straight, a jump
// onto the map kept inside its bounds, and the form change.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/piece/komaplayer.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/changeunit.h"
#include "common/source/module/tmap/playerturn/motion/appearunit.h"
#include "common/source/module/tmap/playerturn/motion/disappearunit.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/tmap/playerturn/motion/unitlayeraction.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"

namespace TMap {
namespace {

constexpr const char* kNullHandle = "userdata: (nil)";

class UnitMotionScriptTest : public TMapTest::ScriptedMapTest {
 protected:
  std::string Eval(const std::string& expression) {
    const TMapTest::ChunkResult result = RunChunk("return tostring((" + expression + "))");
    return result.ok ? result.top.value_or("(none)") : "(error)";
  }
  template <typename T>
  std::vector<T*> Live() const {
    std::vector<T*> found;
    for (const auto* list : {&Map()->GetLiveTasks(), &Map()->GetNewTasks()})
      for (Task* task : *list)
        if (auto* typed = dynamic_cast<T*>(task);
            typed != nullptr && task->GetState() != Task::kEnded)
          found.push_back(typed);
    return found;
  }
  // The first unit on the map that is not a warship and has a regular
  // footprint (-1 when none).
  int32_t OrdinaryUnit(int32_t after = -1) const {
    for (int32_t id = after + 1; id < runner_->GetUnitCount(); ++id) {
      Script::UnitFacts facts;
      const Unit* unit = runner_->GetUnitObject(id);
      if (runner_->GetUnitFacts(id, &facts) && facts.mapState == Script::UnitFacts::kOnMap &&
          !facts.aboard && unit != nullptr && !unit->IsWarship() && unit->mount == nullptr &&
          unit->HasRegularFootprint())
        return id;
    }
    return -1;
  }
  uint8_t MapState(int32_t id) const {
    Script::UnitFacts facts;
    return runner_->GetUnitFacts(id, &facts) ? facts.mapState : 0xFF;
  }
  TMapTest::ChunkResult RunSkipping(const std::string& code) {
    Map()->SetFlags(RootTask::kFlagEventSkipRunning);
    const TMapTest::ChunkResult result = RunChunk(code);
    Map()->ClearFlags(RootTask::kFlagEventSkipRunning);
    return result;
  }
  // Ends the tasks of a kind a call started before they run.
  template <typename T>
  void Drop() {
    for (T* task : Live<T>()) task->End();
    Frame();
  }
};

TEST_F(UnitMotionScriptTest, EachRemovalAsksForItsKindAndOptions) {
  ASSERT_NO_FATAL_FAILURE(LoadScript("u = -1\n", "removals"));
  const int32_t id = OrdinaryUnit();
  ASSERT_GE(id, 0);
  ASSERT_TRUE(RunChunk("u = " + std::to_string(id)).ok);
  constexpr uint8_t kBase = DisappearUnit::kFlagNoDefeatForm | DisappearUnit::kFlagNoEscape;
  constexpr uint8_t kWithdraw = DisappearUnit::kFlagKeepPlacement;
  constexpr uint8_t kInBattle = DisappearUnit::kFlagInBattle;
  struct Case {
    const char* call;
    int32_t kind;
    uint8_t flags;
    int32_t value;
  };
  for (const Case& c : {
           Case{"Disappear(u, 2)", 2, kBase, -1},
           Case{"Disappear(u, 2, false, true)", 2, kBase | kInBattle, -1},
           Case{"Disappear(u, 1, true)", 1, kBase | kWithdraw | kInBattle, -1},
           Case{"DisappearWithEffectId(u, 77)", 3, kBase, 77},
           Case{"DisappearWithoutClearSKill(u, 1)", 1,
                kBase | kWithdraw | DisappearUnit::kFlagKeepAbilities, -1},
           Case{"KillUnit(u, true)", 3, kBase | kInBattle, -1},
           Case{"KillUnit(u, false)", 3, kBase, -1},
       }) {
    SCOPED_TRACE(c.call);
    ASSERT_TRUE(RunChunk(std::string("h = System.") + c.call).ok);
    const std::vector<DisappearUnit*> removals = Live<DisappearUnit>();
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0]->GetUnit(), runner_->GetUnitObject(id));
    EXPECT_EQ(removals[0]->GetKind(), c.kind);
    EXPECT_EQ(removals[0]->disappearFlags, c.flags);
    EXPECT_EQ(removals[0]->scriptValue, c.value);
    EXPECT_EQ(Eval("System.FindProcedure(h)"), "true");
    Drop<DisappearUnit>();
  }
  // No unit, no removal.
  EXPECT_EQ(Eval("System.KillUnit(-1, true)"), kNullHandle);
  EXPECT_TRUE(Live<DisappearUnit>().empty());
  // During a skip the unit is taken off at once, destroyed.
  ASSERT_TRUE(RunSkipping("h = System.KillUnit(u, true)").ok);
  ASSERT_EQ(Live<DisappearUnit>().size(), 1u);
  EXPECT_EQ(Live<DisappearUnit>()[0]->GetKind(), DisappearUnit::kKindAtOnce);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(h)") == "false"; }));
  EXPECT_EQ(MapState(id), Script::UnitFacts::kDestroyed);
  // A withdrawal at once keeps the unit for a later return.
  const int32_t other = OrdinaryUnit();
  ASSERT_GE(other, 0);
  ASSERT_TRUE(
      RunChunk("h = System.DisappearWithoutClearSKill(" + std::to_string(other) + ", 0)").ok);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(h)") == "false"; }));
  EXPECT_EQ(MapState(other), Script::UnitFacts::kWithdrawn);
}

TEST_F(UnitMotionScriptTest, UnitsMoveJumpOntoTheMapAndChangeForm) {
  ASSERT_NO_FATAL_FAILURE(LoadScript("u = -1\n", "motion"));
  const int32_t id = OrdinaryUnit();
  ASSERT_GE(id, 0);
  Unit* unit = runner_->GetUnitObject(id);
  ASSERT_TRUE(RunChunk("u = " + std::to_string(id)).ok);
  const CellPos start = unit->cell;
  const std::string at = std::to_string(start.x) + ", " + std::to_string(start.y);
  EXPECT_EQ(Eval("System.MoveUnit(u, " + at + ", 1)"), kNullHandle) << "already there";

  // A route at speed 0 runs at the fastest speed and arrives.
  int32_t x = 0, y = 0;
  ASSERT_TRUE(runner_->FindFreeCell(start.x + 2, start.y + 1, 3, &x, &y));
  const std::string target = std::to_string(x) + ", " + std::to_string(y);
  ASSERT_TRUE(RunChunk("h = System.MoveUnit(u, " + target + ", 0, true, true)").ok);
  std::vector<NormalMoveUnit*> moves = Live<NormalMoveUnit>();
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_FLOAT_EQ(moves[0]->GetSpeed(), 100.0f);
  EXPECT_EQ(moves[0]->GetDestination(),
            (CellPos{static_cast<int16_t>(x), static_cast<int16_t>(y)}));
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(h)") == "false"; }));
  EXPECT_EQ(unit->cell, (CellPos{static_cast<int16_t>(x), static_cast<int16_t>(y)}));
  // Straight when asked.
  ASSERT_TRUE(RunChunk("h = System.MoveUnit(u, " + at + ", 4, false, false, true)").ok);
  ASSERT_EQ(Live<StraightMoveUnit>().size(), 1u);
  EXPECT_TRUE(Live<NormalMoveUnit>().empty());
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(h)") == "false"; }));
  EXPECT_EQ(unit->cell, start);

  // Off the map at once, then back on by a jump to a cell beyond the
  // map's corner: it lands on the corner, facing the given way.
  ASSERT_TRUE(RunChunk("h = System.DisappearWithoutClearSKill(u, 0)").ok);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(h)") == "false"; }));
  ASSERT_EQ(MapState(id), Script::UnitFacts::kWithdrawn);
  const auto* stage = dynamic_cast<const Stage*>(Map()->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  const TMap::Map* first = stage->GetMap(0);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(RunChunk("h = System.AppearJump(u, 0, -50, 999, 1, 2)").ok);
  std::vector<AppearUnit*> appears = Live<AppearUnit>();
  ASSERT_EQ(appears.size(), 1u);
  EXPECT_EQ(appears[0]->GetTarget(), (CellPos{first->GetXMin(), first->GetYMax()}));
  EXPECT_NE(appears[0]->appearFlags & AppearUnit::kFlagCursorFirst, 0) << "style 2";
  EXPECT_EQ(unit->direction, 1);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(h)") == "false"; }));
  EXPECT_EQ(MapState(id), Script::UnitFacts::kOnMap);
  // During a skip an appearance has no effect.
  ASSERT_TRUE(RunSkipping("h = System.AppearWithEffectId(u, 2, 55)").ok);
  appears = Live<AppearUnit>();
  ASSERT_EQ(appears.size(), 1u);
  EXPECT_EQ(appears[0]->effectId, 55);
  EXPECT_EQ(appears[0]->appearFlags & AppearUnit::kFlagCursorFirst, 0);
  EXPECT_NE(appears[0]->appearFlags & AppearUnit::kFlagNoEffect, 0);
  Drop<AppearUnit>();
  // A plain appearance comes onto the unit's own cell in the script's
  // style.
  ASSERT_TRUE(RunChunk("h = System.Appear(u, 2)").ok);
  appears = Live<AppearUnit>();
  ASSERT_EQ(appears.size(), 1u);
  EXPECT_EQ(appears[0]->GetTarget(), unit->cell);
  EXPECT_NE(appears[0]->appearFlags & AppearUnit::kFlagCursorFirst, 0) << "style 2";
  EXPECT_EQ(Eval("System.FindProcedure(h)"), "true");
  Drop<AppearUnit>();
  EXPECT_EQ(Eval("System.Appear(-1, 2)"), kNullHandle);

  // The piece's own animation: a number loads that variant (repeating or
  // not), 0 goes back to the plain piece; no handle either way.
  EXPECT_EQ(Eval("System.SetKomaAnimation(u, 1, true)"), "nil");
  EXPECT_EQ(unit->pieceVariant, 1);
  EXPECT_NE(unit->drawFlags & Unit::kDrawRepeatVariant, 0);
  ASSERT_TRUE(RunChunk("System.SetKomaAnimation(u, 0, false)").ok);
  EXPECT_EQ(unit->pieceVariant, 0);
  EXPECT_EQ(unit->drawFlags & Unit::kDrawRepeatVariant, 0);
  EXPECT_EQ(unit->variantPiece, nullptr);

  // The form change: a task, or at once without a handle.
  ASSERT_TRUE(RunChunk("h = System.TransformMachine(u, false)").ok);
  EXPECT_EQ(Live<ChangeUnit>().size(), 1u);
  Drop<ChangeUnit>();
  EXPECT_EQ(Eval("System.TransformMachine(u, true)"), kNullHandle);
  EXPECT_TRUE(Live<ChangeUnit>().empty());
  // Layer actions are tasks; a unit without a piece animation has no loop
  // to leave.
  ASSERT_TRUE(RunChunk("h = System.FloatingEffect(u, true)").ok);
  EXPECT_EQ(Live<UnitActionFlotation>().size(), 1u);
  Drop<UnitActionFlotation>();
  ASSERT_TRUE(RunChunk("h = System.WaterEffect(u, false)").ok);
  EXPECT_EQ(Live<UnitActionSplashdown>().size(), 1u);
  Drop<UnitActionSplashdown>();
  EXPECT_EQ(Eval("System.FloatingEffect(-1, true)"), kNullHandle);
  EXPECT_EQ(Eval("System.RemoveLoopPointKomaAnimation(u)"), "true");
}

// A warship's piece turns to the script's direction (a half turn the one
// way round); the unit's own facing is the task's to change. Other units,
// the same direction and directions past 3 turn nothing.
TEST_F(UnitMotionScriptTest, AWarshipsPieceTurnsAroundAtTheScriptsWord) {
  int32_t ship = -1;
  for (int32_t id = 0; id < runner_->GetUnitCount() && ship < 0; ++id) {
    const Unit* unit = runner_->GetUnitObject(id);
    if (unit != nullptr && unit->IsWarship() && unit->mainPiece != nullptr && unit->IsPlaced())
      ship = id;
  }
  ASSERT_GE(ship, 0) << "the sample stage has a warship on the map";
  const int32_t plain = OrdinaryUnit();
  ASSERT_GE(plain, 0);
  const Unit* unit = runner_->GetUnitObject(ship);
  const int facing = unit->direction;
  for (const std::string& call :
       {"System.TurnAroundUnit(" + std::to_string(ship) + ", " + std::to_string(facing) + ")",
        "System.TurnAroundUnit(" + std::to_string(ship) + ", 4)",
        "System.TurnAroundUnit(" + std::to_string(plain) + ", " + std::to_string((facing + 2) % 4) +
            ")",
        std::string("System.TurnAroundUnit(-1, 1)")}) {
    ASSERT_TRUE(RunChunk(call).ok) << call;
    EXPECT_TRUE(Live<RotationKoma>().empty()) << call;
  }
  EXPECT_EQ(Eval("System.TurnAroundUnit(" + std::to_string(ship) + ", " +
                 std::to_string((facing + 2) % 4) + ")"),
            "nil")
      << "no handle";
  const std::vector<RotationKoma*> turns = Live<RotationKoma>();
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_FLOAT_EQ(turns[0]->GetAmplitude(), 90.0f);
  ASSERT_TRUE(RunUntil([&] { return Live<RotationKoma>().empty(); }));
  EXPECT_EQ(unit->direction, (facing + 2) % 4);
}

}  // namespace
}  // namespace TMap
