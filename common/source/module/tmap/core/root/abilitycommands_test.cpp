// The scatter and irradiation commands on the running sample stage: the
// guest warship (scatter field 120, EN irradiation 720) and its team
// member beside it (an EN receiver, ability 730), chosen from the unit's
// command menu with the pad.

#include <gtest/gtest.h>

#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/irradiateability.h"
#include "common/source/module/tmap/playerturn/command/scatterability.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "tools/modelsample/sampleexs.h"

namespace TMap {
namespace {

class AbilityCommandsTest : public TMapTest::RunningMapTest {
 protected:
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  Unit* Labelled(const std::string& label) const {
    for (const auto& unit : GetStage()->GetUnits()) {
      if (unit->settings.label == label && unit->map == GetStage()->GetMap(0)) return unit.get();
    }
    return nullptr;
  }
  template <typename T>
  T* FindLive() const {
    for (Task* task : Map()->GetLiveTasks()) {
      if (auto* found = dynamic_cast<T*>(task);
          found != nullptr && task->GetState() != Task::kEnded)
        return found;
    }
    return nullptr;
  }
  const CommandMenu* Menu() const {
    return dynamic_cast<const CommandMenu*>(Map()->FindTask(CommandMenu::kTypeId));
  }
  // Decide on the unit's cell opens its menu; the pad goes down to the
  // command and decides it.
  void Choose(const Unit* unit, uint16_t command) {
    TMap::Map* map = Map()->GetCurrentMap();
    map->SetCursorCell(unit->cell);
    ASSERT_TRUE(RunUntil([&] { return map->IsCursorIdle(true); }));
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return Menu() != nullptr && Menu()->IsOpened(); }));
    for (size_t i = 0; i < Menu()->GetItemCount() && Menu()->GetCurrentCommand() != command; ++i) {
      Frame(Input::kDown);
      Frame();
    }
    ASSERT_EQ(Menu()->GetCurrentCommand(), command);
    Frame(Input::kConfirm);
    ASSERT_TRUE(RunUntil([&] { return Menu() == nullptr; }));
  }
};

TEST_F(AbilityCommandsTest, TheWarshipScattersItsFieldThenIrradiatesItsTeamMember) {
  // The effects' package, as the game's data holds it.
  data_.Folder().Write(
      ModelSample::kRecoveryEffectPath,
      ModelSample::BuildSampleEffectPackage(ModelSample::kRecoveryEffectAnimations));
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  Unit* ship = Labelled("GuestWS");
  Unit* member = Labelled("GuestMS");
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(member, nullptr);
  ASSERT_EQ(IrradiateAbility::CollectReceivers(ship), std::vector<Unit*>{member});

  // Scatter: the range shows, decide pays 10 EN and spreads the field.
  const int32_t shipEn = ship->en;
  ASSERT_GE(shipEn, 10);
  ASSERT_NO_FATAL_FAILURE(Choose(ship, UnitCommand::kScatter));
  ScatterAbility* scatter = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    scatter = FindLive<ScatterAbility>();
    return scatter != nullptr && scatter->GetRangeRenderer() != nullptr;
  }));
  Frame(Input::kConfirm);
  EXPECT_EQ(ship->en, shipEn - 10);
  EXPECT_NE(ship->state & ScatterAbility::kStateFieldSpread, 0u);
  // The ability effect plays, then the area, and the command ends.
  ASSERT_TRUE(RunUntil([&] { return scatter->GetScatterRenderer() != nullptr; }));
  EXPECT_GT(scatter->GetDelay(), 0.0f) << "the area waits for the ability effect";
  ASSERT_TRUE(RunUntil([&] { return FindLive<ScatterAbility>() == nullptr; }));
  EXPECT_EQ(ship->state & Unit::kStateFinished, 0u) << "the scatter does not end the action";

  // Irradiation: the receiver is picked with the shoulder button and
  // decide; its EN fills by half its maximum at once, then the beam,
  // effect and bar play and the warship's action ends.
  member->SetEn(10);
  const int32_t expected = std::min(10 + member->GetMaxEn() / 2, member->GetMaxEn());
  ASSERT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*Map()); }));
  ASSERT_NO_FATAL_FAILURE(Choose(ship, UnitCommand::kIrradiate));
  SelectSupportUnit* pick = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    pick = dynamic_cast<SelectSupportUnit*>(Map()->FindTask(SelectSupportUnit::kTypeId));
    return pick != nullptr && pick->HasFocus();
  }));
  EXPECT_EQ(pick->GetCandidates(), std::vector<Unit*>{member});
  PadFrame(Input::kRight1, Input::kRight1, 0);
  PadFrame(0, 0, Input::kRight1);
  TMap::Map* map = Map()->GetCurrentMap();
  ASSERT_TRUE(RunUntil([&] { return map->IsCursorIdle(true) && pick->GetPicked() == member; }));
  Frame(Input::kConfirm);
  EXPECT_EQ(member->en, expected);
  ASSERT_TRUE(RunUntil([&] { return FindLive<IrradiateAbility>() == nullptr; }));
  EXPECT_EQ(member->en, expected);
  EXPECT_NE(ship->state & Unit::kStateFinished, 0u) << "the action ended";
  EXPECT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*Map()); }));
}

}  // namespace
}  // namespace TMap
