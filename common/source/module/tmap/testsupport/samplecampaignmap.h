#pragma once
// The running sample stage with the sample new game's campaign: the
// player's first groups, one with a warship, as the new game builds them.
// TearDown empties the pool again and puts the campaign block and the
// system constants back as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/newgame.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/input/playersallyoperation.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/sally/playersally.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMapTest {

class SampleCampaignMapTest : public RunningMapTest {
 protected:
  void TearDown() override {
    RunningMapTest::TearDown();
    if (Military::Buffers* pool = Military::Buffers::get(0)) pool->clear();
    if (!block_.empty()) std::copy(block_.begin(), block_.end(), Briefing::GetBlock());
    if (constantsLoaded_) Briefing::ResetConstants();
  }
  // The sample new game's campaign, as the new game builds it.
  void ApplySampleNewGame() {
    std::ifstream file(data_.Folder().Absolute(NewGame::kParameterPath), std::ios::binary);
    const std::string chunk((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    ASSERT_FALSE(chunk.empty());
    // The list sizes of the sample's system constants, and the campaign
    // block (made once per process, as the start-up makes it), emptied as
    // the new game empties them.
    ASSERT_TRUE(::BriefingConstants());
    constantsLoaded_ = true;
    allocateBriefingBuffers();
    ASSERT_NE(Briefing::GetBlock(), nullptr);
    block_.assign(Briefing::GetBlock(), Briefing::GetBlock() + Briefing::GetBlockSize());
    Military::Buffers::get(0)->clear();
    resetBriefingBuffers();
    NewGame::NewGameParams params;
    ASSERT_TRUE(
        params.SetNewGameParameter(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()));
  }
  // The running sample stage's opening event battle, from the map's start
  // to its main part: the opening read, the stage start taken without a
  // sortie (an opening event deploys nothing), the first phase entered,
  // then the battle that destroys every enemy ends as the battle control
  // ends one (the enemies' HP spent, then the stage script's after-battle
  // hook), which wins the event battle: the stage goes on with its main
  // part. Call as ASSERT_NO_FATAL_FAILURE(WinOpeningBattle()).
  void WinOpeningBattle() {
    ASSERT_TRUE(RunUntil([&] { return IsPlayerPhaseUnderWay(*Map()); }));
    ASSERT_EQ(TMap::GetCurrentStageRecord().stageNumber % 10, 1) << "not the opening event";
    ASSERT_EQ(Map()->FindTask(TMap::PlayerSallyOperation::kTypeId), nullptr)
        << "the opening event deployed the player's groups";
    ASSERT_NO_FATAL_FAILURE(WinTheBattle());
    ASSERT_TRUE(RunUntil([] { return TMap::GetCurrentStageRecord().stageNumber % 10 == 2; }));
  }
  // The last battle destroyed every enemy: their HP spent, then the hook
  // the battle control runs after a battle.
  void WinTheBattle() {
    const auto* stage = dynamic_cast<const TMap::Stage*>(Map()->FindTask(TMap::TaskType::kStage));
    ASSERT_NE(stage, nullptr);
    for (const auto& u : stage->GetUnits()) {
      const uint8_t army = Army::indexOf(u->GetForce());
      if (army >= 3 && army <= 5) u->hp = 0;
    }
    auto* runner = dynamic_cast<TMap::StageScriptRunner*>(
        Map()->FindTask(TMap::TaskType::kEventScriptExecuter));
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !runner->IsHookRunning(); }));
    ASSERT_TRUE(runner->StartHook("AfterBattle"));
  }
  // The running stage has begun its first phase (its stage start has run
  // "StartPhase"): a sortie is over by then.
  bool StageStarted() const {
    const auto* runner = dynamic_cast<const TMap::StageScriptRunner*>(
        Map()->FindTask(TMap::TaskType::kEventScriptExecuter));
    return runner != nullptr && runner->IsStageStarted();
  }
  // The sample stage's main part running its sortie (after its opening
  // event battle, won) with the sample campaign's first deployable warship
  // group placed by the sortie screen (Confirm keeps the facing); its
  // warship member and the placement operation, or a fatal failure. Call
  // as ASSERT_NO_FATAL_FAILURE(PlaceFirstShipGroup(...)).
  void PlaceFirstShipGroup(Military::Member** warshipMember,
                           TMap::PlayerSallyOperation** placement) {
    using TMap::PlayerSallyOperation;
    data_.Folder().Write(LayoutSample::kPlayerSallyPackagePath,
                         LayoutSample::BuildPlayerSallyPackage());
    TMap::SetStageSortieEnabled(true);
    ASSERT_NO_FATAL_FAILURE(ApplySampleNewGame());
    uint16_t group = PlayerSallyOperation::kNoGroup;
    for (uint16_t g = 0; g < PlayerSallyOperation::kGroupCount; ++g) {
      const Military::Group* record = Military::Buffers::get(0)->getGroup(g);
      if (group == PlayerSallyOperation::kNoGroup && record != nullptr && !record->isRaid() &&
          record->isPlayerDeployable())
        group = g;
    }
    ASSERT_NE(group, PlayerSallyOperation::kNoGroup);
    *warshipMember = Military::Buffers::get(0)->getGroup(group)->getWarship();
    StartRoot();
    for (int i = 0; i < 12 && Map() == nullptr; ++i) {
      Frame(Input::kConfirm);
      Frame();
    }
    ASSERT_NE(Map(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WinOpeningBattle());
    ASSERT_NO_FATAL_FAILURE(PlaceGroup(group, placement));
  }
  // The running map's next sortie screen places the campaign's group
  // `group` (Confirm keeps the facing); its placement operation.
  void PlaceGroup(uint16_t group, TMap::PlayerSallyOperation** placement) {
    using TMap::PlayerSallyOperation;
    PlayerSallyOperation* op = nullptr;
    TMap::PlayerSally* screen = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      op = dynamic_cast<PlayerSallyOperation*>(Map()->FindTask(PlayerSallyOperation::kTypeId));
      screen = dynamic_cast<TMap::PlayerSally*>(Map()->FindTask(TMap::PlayerSally::kTypeId));
      ReadStageTalk(*Map());
      return op != nullptr && op->GetStep() == PlayerSallyOperation::kStepFree &&
             screen != nullptr && screen->state == TMap::PlayerSally::kStateInput;
    }));
    screen->groupIndex = group;
    screen->End();
    ASSERT_TRUE(RunUntil([&] { return (op->GetSallyFlags() & TMap::SortieHost::kPlaced) != 0; },
                         Input::kConfirm));
    ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(TMap::CommandMenu::kTypeId) == nullptr; }));
    *placement = op;
  }

 private:
  std::vector<uint8_t> block_;
  bool constantsLoaded_ = false;
};

}  // namespace TMapTest
