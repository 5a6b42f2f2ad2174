#pragma once
// Test support for the level-up screens after a battle: the player's unit
// P (with a pilot) against an enemy E on a 10 x 8 plain, the input layer
// fed by the test's held buttons, and battles of P against E whose
// exchange gives P's participant the experience the test asks for. The
// test installs the part of the map's battle presentation it shows
// (nothing else of the battle is shown); TearDown takes it away again.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace TMapTest {

class LevelupBattleTest : public MoveTest::MoveStageTest {
 protected:
  static constexpr float kLevelupFrame = 1.0f / 60.0f;

  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ShowPlainStage({{0, true, false, MoveTest::kPlayerUnit, 3, 3, "P", "G1300C00200"},
                                {3, true, false, MoveTest::kEnemyUnit, 3, 4, "E"}}));
    UseHeldButtons();
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    TMap::SetBattlePresentation({});
    MoveStageTest::TearDown();
  }
  // The battle of P against E, P's participant gaining `experience`.
  TMap::BattleControlTask* StartBattle(int32_t experience) {
    Combat::BattleUnitStack stack;
    Combat::BattleStackEntry a;
    a.unit = world_->Labelled("P");
    Combat::BattleStackEntry t;
    t.unit = world_->Labelled("E");
    stack.attackers.push_back(a);
    stack.targets.push_back(t);
    auto resolver = std::make_unique<Combat::CombatResolver>(stack);
    resolver->GetParticipantAt(0)->experience = experience;
    auto* control = new TMap::BattleControlTask(std::move(resolver), true);
    registry_.AddTask(control, TMap::Task::kPriorityLast);
    return control;
  }
  // A frame in the game loop's order: the layouts, then the map's tasks.
  void LevelupFrame(uint32_t held = 0) {
    held_ = held;
    LayoutAnime::GetGlobalManager().UpdateNoInput(kLevelupFrame);
    RunInputFrame(kLevelupFrame);
  }
};

}  // namespace TMapTest
