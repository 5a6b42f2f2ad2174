// The stage script's computer-player settings on the running sample map:
// what each setter stores in a unit, with its slot checks and the route
// restarting from its first entry.

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/unit/comsettings.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"

namespace TMap {
namespace {

using ComSettingsScriptTest = TMapTest::ScriptedMapTest;

TEST_F(ComSettingsScriptTest, TheSettersStoreTheComputerPlayersSettingsOfAUnit) {
  Unit* unit = runner_->GetUnitObject(0);
  ASSERT_NE(unit, nullptr);
  const ComSettings& com = unit->com;
  const auto run = [&](const std::string& code) { ASSERT_TRUE(RunChunk(code).ok) << code; };

  // Targets: slot 1..3; the value only for kind 6.
  run("System.SetAttackTarget(0, 2, 6, 15) System.SetAttackTarget(0, 3, 6, 7)");
  run("System.SetAttackTarget(0, 3, 3, 99)");
  run("System.SetAttackTarget(0, 0, 6, 15) System.SetAttackTarget(0, 4, 6, 15)");
  run("System.SetAttackTarget(-1, 1, 6, 15)");
  EXPECT_EQ(com.attackKinds[0], 0);
  EXPECT_EQ(com.attackKinds[1], 6);
  EXPECT_EQ(com.attackNumbers[1], 15);
  EXPECT_EQ(com.attackKinds[2], 3);
  EXPECT_EQ(com.attackNumbers[2], 7) << "kept: kind 3 takes no value";
  run("System.SetNonAttackTarget(0, 1, 262, 5)");
  EXPECT_EQ(com.avoidKinds[0], 6) << "a byte: 262 is 6";
  EXPECT_EQ(com.avoidNumbers[0], 5);

  // The hold: its turns count again from the call.
  unit->com.stayCounter = 4;
  run("System.SetNoMoveSetting(0, true, 2, 3, 9)");
  EXPECT_TRUE(com.stay);
  EXPECT_EQ(com.stayCounter, 0);
  EXPECT_EQ(com.stayRelease, 2);
  EXPECT_EQ(com.stayTurns, 3);
  EXPECT_EQ(com.stayValue, 9);

  run("System.SetLoopSetting(0, true) System.SetLoopCountSetting(0, 2) "
      "System.SetFollowSetting(0, 1, 321)");
  EXPECT_TRUE(com.patrol);
  EXPECT_EQ(com.loopCountLimit, 2);
  EXPECT_EQ(com.followKind, 1);
  EXPECT_EQ(com.followNumber, 321);

  // The route ends before its first empty entry and restarts.
  run("System.SetMovePositionSetting(0, 1, 0, 3, 4) System.SetMovePositionSetting(0, 2, 0, 5, 6) "
      "System.SetMovePositionSetting(0, 3, 1, 7, 8)");
  EXPECT_EQ(com.loopCount, 3);
  EXPECT_EQ(com.loopX[2], 7);
  EXPECT_EQ(com.loopMaps[2], 1);
  unit->com.loopIndex = 5;
  unit->com.loopRounds = 1;
  run("System.SetMovePositionSetting(0, 2, 0, 0, 0)");
  EXPECT_EQ(com.loopCount, 1) << "a cleared middle entry cuts the route";
  EXPECT_EQ(com.loopIndex, 0);
  EXPECT_EQ(com.loopRounds, 0);
  unit->com.loopIndex = 2;
  run("System.SetMovePositionSetting(0, 10, 1, 1, 1)");
  EXPECT_EQ(com.loopIndex, 0) << "an out-of-range slot still restarts the route";
  EXPECT_EQ(com.loopCount, 1);
}

}  // namespace
}  // namespace TMap
