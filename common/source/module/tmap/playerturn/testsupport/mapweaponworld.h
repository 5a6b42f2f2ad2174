#pragma once
// Fixture for the tests of map weapons' cells and targets: the world with
// the test's map weapons (mapweaponpatch.h), and a stage of the test's
// units on a 10 x 8 plain whose unit "P" (G1300U00100, which carries
// them) is the weapons' user.

#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/mapweaponpatch.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/playerturn/testsupport/shownstage.h"

namespace MoveTest {

class MapWeaponWorldTest : public MoveWorldTest {
 protected:
  static void SetUpTestSuite() { PrepareWorld(MapWeapons::kPatch); }

  // Builds the stage of `units` and finds its user "P".
  void BuildWithUser(const std::vector<MoveUnitRecord>& units) {
    ASSERT_NE(world_->Build(2, PlainCells(10, 8), units), nullptr);
    user_ = world_->Labelled("P");
    ASSERT_NE(user_, nullptr);
  }

  TMap::Unit* user_ = nullptr;
};

}  // namespace MoveTest
