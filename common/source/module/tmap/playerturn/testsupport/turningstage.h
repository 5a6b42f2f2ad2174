#pragma once
// Fixture for the tests of turning a unit in place: the world with the
// test's map weapons (its large warship G1300W00300, two cells wide facing
// up or down and two high facing left or right, can turn), a stage of the
// test's units on a 10 x 8 plain with the warship "W" facing up, and the
// pad held by the test.

#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/mapweaponpatch.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/system/input/input.h"

namespace MoveTest {

class TurningStageTest : public MoveStageTest {
 protected:
  static void SetUpTestSuite() { PrepareWorld(MapWeapons::kPatch); }

  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    MoveStageTest::TearDown();
  }
  // Shows the stage of `units` (the warship "W" among them) and turns the
  // warship up; the pad is the test's from here.
  void ShowTurningStage(const std::vector<MoveUnitRecord>& units) {
    ASSERT_TRUE(ShowPlainStage(units));
    ship_ = world_->Labelled("W");
    ASSERT_NE(ship_, nullptr);
    ship_->SetDirection(0, true);
    UseHeldButtons();
  }

  // The warship W at (2, 2) with an enemy at (2, 3), so it cannot face
  // right, and a one-cell player unit P at (6, 6) that cannot turn.
  void ShowBlockedWarshipStage() {
    ASSERT_NO_FATAL_FAILURE(ShowTurningStage({{0, true, false, "G1300W00300", 2, 2, "W"},
                                              {0, true, false, kPlayerUnit, 6, 6, "P"},
                                              {3, true, false, kEnemyUnit, 2, 3, "Block"}}));
  }

  TMap::Unit* ship_ = nullptr;
};

}  // namespace MoveTest
