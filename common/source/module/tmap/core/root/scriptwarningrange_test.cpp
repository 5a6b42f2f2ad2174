// The stage script's low-HP warning and weapon-range display on the
// running sample map: the warning's text comes from the map's common
// scripts and pulses for its time; the range shows the area of a unit's
// map weapon until the script hides it; a unit fires its map weapon at
// the script's word, and the script's hook runs after the shot.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/com/action/comactions.h"
#include "common/source/module/tmap/core/root/mapweapontask.h"
#include "common/source/module/tmap/core/root/showweaponrange.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/texteffector.h"
#include "common/source/module/tmap/playerturn/select/mapweaponarea.h"
#include "common/source/module/tmap/playerturn/select/mapweapontargetarea.h"
#include "common/source/module/tmap/script/warninghp.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"

namespace TMap {
namespace {

class WarningRangeScriptTest : public TMapTest::ScriptedMapTest {
 protected:
  Stage* CurrentStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  template <class T>
  std::vector<T*> Find() const {
    std::vector<T*> found;
    for (const auto* list : {&Map()->GetNewTasks(), &Map()->GetLiveTasks()})
      for (Task* task : *list)
        if (auto* t = dynamic_cast<T*>(task); t != nullptr && t->GetState() != Task::kEnded)
          found.push_back(t);
    return found;
  }
  static bool HasMapWeapon(const Unit& unit) {
    for (int i = 1; i <= unit.CountUsableWeapons(); ++i)
      if (unit.GetUsableWeapon(i).isMapWeapon()) return true;
    return false;
  }
  // The first units on the map with and without a map weapon; -1 for none.
  void FindArmedAndPlain(int* armed, int* plain) const {
    const auto& units = CurrentStage()->GetUnits();
    *armed = *plain = -1;
    for (size_t id = 0; id < units.size(); ++id) {
      const Unit* unit = units[id].get();
      if (unit == nullptr || !unit->IsPlaced()) continue;
      int* slot = HasMapWeapon(*unit) ? armed : plain;
      if (*slot < 0) *slot = static_cast<int>(id);
    }
  }
};

// The warning marks the unit, reads the sample's "alert.luac" into its
// text and pulses three times of 0.5 s: alive with 1.4 s of the map's
// time gone, over before 1.7 s. Two on one unit run side by side; ids
// without a unit start nothing.
TEST_F(WarningRangeScriptTest, TheWarningShowsItsTextOverTheUnitForItsPulses) {
  Unit* unit = CurrentStage()->GetUnits().front().get();
  ASSERT_NE(unit, nullptr);
  const std::string past = std::to_string(CurrentStage()->GetUnits().size());
  EXPECT_EQ(Eval("System.FindProcedure(System.ShowWarningHp(-1)) or "
                 "System.FindProcedure(System.ShowWarningHp(" +
                 past + "))"),
            "false");
  ASSERT_TRUE(RunSkipping("skipped = System.ShowWarningHp(0)").ok);
  EXPECT_EQ(Eval("System.FindProcedure(skipped)"), "false") << "an event skip shows no warning";
  EXPECT_TRUE(Find<WarningHp>().empty());
  EXPECT_EQ(unit->state & Unit::kStateWarningHp, 0u);
  EXPECT_EQ(Eval("System.GetUnitFlag(0, 5)"), "false");

  ASSERT_TRUE(RunChunk("first = System.ShowWarningHp(0) second = System.ShowWarningHp(0)").ok);
  EXPECT_NE(unit->state & Unit::kStateWarningHp, 0u);
  EXPECT_EQ(Eval("System.GetUnitFlag(0, 5)"), "true");
  const std::vector<WarningHp*> warnings = Find<WarningHp>();
  ASSERT_EQ(warnings.size(), 2u);
  const WarningHp* warning = warnings.front();
  // Configure, render, sound: then the pulses.
  ASSERT_TRUE(RunUntil([&] { return warning->GetStep() == WarningHp::kPulse; }));
  ASSERT_NE(warning->GetText(), nullptr) << "the sample's alert.luac is read";
  // The map runs in Japanese.
  EXPECT_EQ(warning->GetText()->ResolveText(), "危険");

  float pulsed = 0.0f;
  float lowest = 2.0f;
  float highest = -1.0f;
  while (pulsed < 1.4f) {
    ASSERT_EQ(Eval("System.FindProcedure(first) and System.FindProcedure(second)"), "true")
        << pulsed;
    Frame();
    pulsed += kFrameSeconds;
    lowest = std::min(lowest, warning->GetAlpha());
    highest = std::max(highest, warning->GetAlpha());
  }
  EXPECT_GE(lowest, 0.5f);
  EXPECT_LE(highest, 1.0f);
  EXPECT_GT(highest, 0.95f) << "the opacity peaks within each pulse";
  EXPECT_EQ(warning->GetPulses(), 2);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(Eval("System.FindProcedure(first) or System.FindProcedure(second)"), "false");
  EXPECT_NE(unit->state & Unit::kStateWarningHp, 0u) << "the mark stays";
  unit->state &= ~Unit::kStateWarningHp;
}

// The range shows the cells of a unit's map weapon in its facing, the map
// darkened round them, until HideWeaponRange; a unit without a map weapon
// ends at once, an id without a unit on the map starts nothing.
TEST_F(WarningRangeScriptTest, TheRangeOfAUnitsMapWeaponShowsUntilHidden) {
  const auto& units = CurrentStage()->GetUnits();
  int armed = -1;
  int plain = -1;
  FindArmedAndPlain(&armed, &plain);
  ASSERT_GE(armed, 0) << "a sample unit on the map carries a map weapon";
  ASSERT_GE(plain, 0);
  const std::string past = std::to_string(units.size());
  EXPECT_EQ(Eval("System.FindProcedure(System.ShowWeaponRange(-1, false)) or "
                 "System.FindProcedure(System.ShowWeaponRange(" +
                 past + ", false))"),
            "false");
  ASSERT_TRUE(
      RunSkipping("skipped = System.ShowWeaponRange(" + std::to_string(armed) + ", true)").ok);
  EXPECT_EQ(Eval("System.FindProcedure(skipped)"), "false") << "an event skip shows no range";
  EXPECT_TRUE(Find<ShowWeaponRange>().empty());

  ASSERT_TRUE(RunChunk("none = System.ShowWeaponRange(" + std::to_string(plain) + ", false)").ok);
  EXPECT_EQ(Eval("System.FindProcedure(none)"), "true");
  Frame();
  EXPECT_EQ(Eval("System.FindProcedure(none)"), "false") << "no map weapon: ends at once";

  ASSERT_TRUE(RunChunk("range = System.ShowWeaponRange(" + std::to_string(armed) + ", true)").ok);
  ASSERT_TRUE(RunUntil([&] {
    const auto shown = Find<ShowWeaponRange>();
    return !shown.empty() && shown.front()->GetRenderer() != nullptr;
  }));
  const ShowWeaponRange* shown = Find<ShowWeaponRange>().front();
  EXPECT_TRUE(shown->GetFlag());
  ASSERT_NE(shown->GetArea(), nullptr);
  EXPECT_EQ(shown->GetArea()->user, units[static_cast<size_t>(armed)].get());
  const CommandRangeRenderer* renderer = shown->GetRenderer();
  ASSERT_FALSE(shown->GetArea()->GetCells().empty());
  EXPECT_EQ(renderer->GetCells().size(), shown->GetArea()->GetCells().size());
  EXPECT_NE(renderer->options & CommandRangeRenderer::kOptionDark, 0);
  EXPECT_FALSE(renderer->IsHidden());
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(Eval("System.FindProcedure(range)"), "true") << "it shows until hidden";
  EXPECT_GT(renderer->GetFade(), 0.0f) << "the display runs on the procedure's frames";

  ASSERT_TRUE(RunChunk("System.HideWeaponRange() System.HideWeaponRange()").ok);
  Frame();
  EXPECT_EQ(Eval("System.FindProcedure(range)"), "false");
  EXPECT_TRUE(Find<ShowWeaponRange>().empty());
}

// A unit without a map weapon, or without the EN for one, fires nothing
// and runs no hook; one with a map weapon (told to fire even without
// targets) fires it into its facing, the player unable to skip meanwhile;
// the hook runs after the shot and the procedure ends with it. A unit off
// the list gets no handle.
TEST_F(WarningRangeScriptTest, AUnitFiresItsMapWeaponAndTheHookRunsAfter) {
  int armed = -1;
  int plain = -1;
  FindArmedAndPlain(&armed, &plain);
  ASSERT_GE(armed, 0);
  ASSERT_GE(plain, 0);
  ASSERT_NO_FATAL_FAILURE(
      LoadScript("function BeforeEndWithoutBattleControl()\n"
                 "  hookRuns = (hookRuns or 0) + 1\n"
                 "end\n",
                 "hook"));
  EXPECT_EQ(Eval("System.FindProcedure(System.UseMapWeapon(-1, true))"), "false");

  ASSERT_TRUE(RunChunk("none = System.UseMapWeapon(" + std::to_string(plain) + ", true)").ok);
  EXPECT_FALSE(runner_->IsEventSkipEnabled());
  Frame();
  EXPECT_EQ(Eval("System.FindProcedure(none)"), "false") << "no map weapon: ends at once";
  Frame();
  EXPECT_EQ(Eval("hookRuns"), "nil");
  EXPECT_TRUE(runner_->IsEventSkipEnabled()) << "skipping is allowed again";

  // Without the EN its map weapons need the armed unit fires nothing
  // either.
  Unit* gunner = CurrentStage()->GetUnits()[static_cast<size_t>(armed)].get();
  const int32_t en = gunner->en;
  gunner->en = 0;
  ASSERT_TRUE(RunChunk("dry = System.UseMapWeapon(" + std::to_string(armed) + ", true)").ok);
  Frame();
  EXPECT_EQ(Eval("System.FindProcedure(dry)"), "false") << "no EN: ends at once";
  gunner->en = en;
  Frame();
  EXPECT_EQ(Eval("hookRuns"), "nil");

  ASSERT_TRUE(RunChunk("shot = System.UseMapWeapon(" + std::to_string(armed) + ", true)").ok);
  EXPECT_FALSE(runner_->IsEventSkipEnabled());
  const std::vector<MapWeaponTask*> tasks = Find<MapWeaponTask>();
  ASSERT_EQ(tasks.size(), 1u);
  const MapWeaponTask* task = tasks.front();
  ASSERT_TRUE(RunUntil([&] { return task->GetStep() == 1; }));
  EXPECT_GT(task->GetWeaponNumber(), 0);
  ASSERT_NE(task->GetAction(), nullptr);
  EXPECT_FALSE(task->GetAction()->GetFiredCells().empty()) << "the weapon was fired";
  EXPECT_TRUE(runner_->IsEventSkipEnabled());
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(shot)") == "false"; }));
  EXPECT_EQ(Eval("hookRuns"), "1");
}

// The hook after a script's map weapon asks whether a unit with the
// game-over mark was destroyed by it: the marked targets of its area, left
// with 1 HP, answer as the shot leaves them (true when one of them went
// from the map), and the question marks the raid groups' last units anew.
TEST_F(WarningRangeScriptTest, TheHookAfterAScriptsMapWeaponSeesTheMarkedUnitsItDestroyed) {
  int armed = -1;
  int plain = -1;
  FindArmedAndPlain(&armed, &plain);
  ASSERT_GE(armed, 0);
  Unit* gunner = CurrentStage()->GetUnits()[static_cast<size_t>(armed)].get();
  // The area the procedure aims: the first map weapon the unit may fire.
  Military::MachineWeapon weapon;
  for (int i = 1; i <= gunner->CountUsableWeapons() && !weapon; ++i) {
    if (gunner->GetUsableWeapon(i).isMapWeapon() &&
        gunner->GetListedWeaponUsability(i, nullptr, false, false) == 0)
      weapon = gunner->GetUsableWeapon(i);
  }
  ASSERT_TRUE(weapon);
  auto area = std::make_unique<MapWeaponTargetArea>(gunner, weapon, gunner->direction, false);
  // Another unit of the gunner's map is moved into its reach.
  for (const auto& other : CurrentStage()->GetUnits()) {
    if (!area->targets.empty()) break;
    if (other.get() == gunner || !other->IsPlaced() || other->map != gunner->map) continue;
    for (const CellPos cell : std::vector<CellPos>(area->cells)) {
      if (!gunner->map->MoveUnitTo(other.get(), cell.x, cell.y, true, 0, false)) continue;
      area = std::make_unique<MapWeaponTargetArea>(gunner, weapon, gunner->direction, false);
      if (!area->targets.empty()) break;
    }
  }
  ASSERT_FALSE(area->targets.empty()) << "a unit stands in the weapon's reach";
  for (Unit* target : area->targets) {
    target->hp = 1;
    target->settings.flags |= Setting1::kFlagGameOverMark;
  }
  ASSERT_NO_FATAL_FAILURE(
      LoadScript("function BeforeEndWithoutBattleControl()\n"
                 "  lost = System.IsDestroyGameOverUnitWithoutBattleControl()\n"
                 "end\n",
                 "hook"));
  ASSERT_TRUE(RunChunk("shot = System.UseMapWeapon(" + std::to_string(armed) + ", false)").ok);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(shot)") == "false"; }));
  bool destroyed = false;
  for (const Unit* target : area->targets) destroyed = destroyed || !target->IsPlaced();
  EXPECT_EQ(Eval("lost"), destroyed ? "true" : "false");
  EXPECT_TRUE(destroyed) << "a 1-HP target in the area went down";
}

// Fired from a running event that waits on it, the weapon lets the event
// go on once the shot is done, and the battle's and the weapon's hooks
// run after the event has finished, in that order (neither lost nor
// cutting the event off, nor waiting for the event that waits for them).
TEST_F(WarningRangeScriptTest, AnEventWaitingOnItsShotFinishesBeforeTheFollowUpHook) {
  int armed = -1;
  int plain = -1;
  FindArmedAndPlain(&armed, &plain);
  ASSERT_GE(armed, 0);
  const std::string code =
      "order = ''\n"
      "function AfterBattle() order = order .. 'battle ' end\n"
      "function BeforeEndWithoutBattleControl() order = order .. 'hook ' end\n"
      "function Fire()\n"
      "  local shot = System.UseMapWeapon(" +
      std::to_string(armed) +
      ", true)\n"
      "  while System.FindProcedure(shot) do coroutine.yield() end\n"
      "  order = order .. 'waited '\n"
      "  coroutine.yield()\n"
      "  order = order .. 'done '\n"
      "end\n";
  ASSERT_NO_FATAL_FAILURE(LoadScript(code.c_str(), "fire"));
  ASSERT_TRUE(runner_->StartHook("Fire"));
  ASSERT_TRUE(RunUntil([&] { return !Find<MapWeaponTask>().empty(); }));
  const MapWeaponTask* task = Find<MapWeaponTask>().front();
  ASSERT_TRUE(RunUntil([&] { return task->GetStep() != MapWeaponTask::kFiring; }));
  EXPECT_EQ(task->GetStep(), MapWeaponTask::kHookQueued);
  EXPECT_FALSE(task->GetAction()->GetFiredCells().empty()) << "the weapon was fired";
  ASSERT_TRUE(RunUntil([&] { return Find<MapWeaponTask>().empty(); }));
  EXPECT_EQ(Eval("order"), "waited done battle hook ");
  EXPECT_FALSE(runner_->IsHookRunning());
  EXPECT_TRUE(runner_->IsEventSkipEnabled());
}

}  // namespace
}  // namespace TMap
