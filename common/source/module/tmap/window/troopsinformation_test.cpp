#include "common/source/module/tmap/window/troopsinformation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"

namespace TMap {
namespace {

// Five enemy groups of one unit each (a group without warship is led by
// its first member), in this order on the stage: a generic pilot, a named
// pilot of series 1400, and three named pilots of series 1300 whose
// placement sort values are 20, 10 and 20.
class TroopListTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    TroopsInformation::ClearAllUnitsList();
    ASSERT_TRUE(ShowPlainStage({
        {3, true, false, MoveTest::kEnemyUnit, 1, 1, "Generic", "G0880N09100"},
        {3, true, false, MoveTest::kEnemyUnit, 2, 1, "Named1400", "G1400C00100"},
        {3, true, false, MoveTest::kEnemyUnit, 3, 1, "Late", "G1300C00100"},
        {3, true, false, MoveTest::kEnemyUnit, 4, 1, "Early", "G1300C00100"},
        {3, true, false, MoveTest::kEnemyUnit, 5, 1, "Tie", "G1300C00100"},
    }));
    world_->GiveStageTo(registry_);
    registry_.MergeNewTasks();
    for (const char* label : {"Generic", "Named1400", "Late", "Early", "Tie"}) {
      ASSERT_NE(world_->Labelled(label), nullptr) << label;
      ASSERT_EQ(world_->Labelled(label)->placement, Unit::kPlaced) << label;
    }
    world_->Labelled("Late")->settings.value60 = 20;
    world_->Labelled("Early")->settings.value60 = 10;
    world_->Labelled("Tie")->settings.value60 = 20;
  }
  void TearDown() override {
    TroopsInformation::ClearAllUnitsList();
    MoveStageTest::TearDown();
  }
  static std::vector<std::string> Labels(const std::vector<TroopsInformation::Entry>& list) {
    std::vector<std::string> labels;
    for (const TroopsInformation::Entry& entry : list) {
      labels.push_back(entry.unit != nullptr ? entry.unit->settings.label : "(none)");
      EXPECT_EQ(entry.head, 1) << labels.back() << " heads its own group";
      EXPECT_EQ(entry.groupNumber, 0) << labels.back();
    }
    return labels;
  }
  Unit* U(const char* label) const { return world_->Labelled(label); }
};

// Named leads first; among them the smaller pilot spec id (series 1300
// before 1400); with the same pilot the smaller placement sort value, and
// equal values keep the order the units appear in.
TEST_F(TroopListTest, AnEnemyArmysGroupsGoByNamedLeadPilotAndPlacementOrder) {
  const std::vector<std::string> expected = {"Early", "Late", "Tie", "Named1400", "Generic"};
  EXPECT_EQ(Labels(TroopsInformation::BuildArmyList(3)), expected);
  EXPECT_TRUE(TroopsInformation::BuildArmyList(4).empty());
  EXPECT_TRUE(TroopsInformation::BuildArmyList(-1).empty()) << "no army, no table read";
  EXPECT_TRUE(TroopsInformation::BuildArmyList(6).empty());

  TroopsInformation::BuildAllUnitsList();
  EXPECT_EQ(Labels(TroopsInformation::AllUnitsList()), expected);
  // A unit that leaves the map leaves a window's list, not the stage's.
  U("Late")->placement = Unit::kNotPlaced;
  EXPECT_EQ(Labels(TroopsInformation::BuildArmyList(3)),
            (std::vector<std::string>{"Early", "Tie", "Named1400", "Generic"}));
  EXPECT_EQ(TroopsInformation::AllUnitsList().size(), 5u);
}

// The cursor's jumps: on in list order, wrapping both ways, past units
// that are not listable or aboard; from a unit the list no longer takes,
// the search starts after the first entry; with nothing to jump to it
// stops after one pass.
TEST_F(TroopListTest, TheNextUnitWrapsSkipsWhatIsNotOutAndStopsWhenNothingQualifies) {
  EXPECT_EQ(TroopsInformation::FindNextUnit(nullptr, true), nullptr) << "nothing listed yet";
  TroopsInformation::BuildAllUnitsList();
  const struct {
    const char* from;  // null: no unit on the cursor
    bool forward;
    const char* expected;
  } cases[] = {
      {nullptr, true, "Early"},   {nullptr, false, "Generic"}, {"Early", true, "Late"},
      {"Generic", true, "Early"}, {"Early", false, "Generic"}, {"Named1400", false, "Tie"},
  };
  for (const auto& c : cases) {
    Unit* from = c.from != nullptr ? U(c.from) : nullptr;
    EXPECT_EQ(TroopsInformation::FindNextUnit(from, c.forward), U(c.expected))
        << (c.from != nullptr ? c.from : "(none)") << (c.forward ? " forward" : " backward");
  }
  // Tie is off the map: from it the search starts at entry 0 and looks at
  // entry 1 first; going on from Late it is passed over.
  U("Tie")->placement = Unit::kNotPlaced;
  EXPECT_EQ(TroopsInformation::FindNextUnit(U("Tie"), true), U("Late"));
  EXPECT_EQ(TroopsInformation::FindNextUnit(U("Late"), true), U("Named1400"));
  // Aboard is never an answer.
  U("Named1400")->state |= Unit::kStateAboard;
  EXPECT_EQ(TroopsInformation::FindNextUnit(U("Late"), true), U("Generic"));
  U("Named1400")->state &= ~Unit::kStateAboard;
  // Nobody out: one pass, no answer.
  for (const char* label : {"Generic", "Named1400", "Late", "Early"})
    U(label)->placement = Unit::kNotPlaced;
  EXPECT_EQ(TroopsInformation::FindNextUnit(nullptr, true), nullptr);
  EXPECT_EQ(TroopsInformation::FindNextUnit(U("Early"), false), nullptr);
}

}  // namespace
}  // namespace TMap
