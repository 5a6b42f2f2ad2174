// The results of a stage the player's own group fought, on the running
// sample stage with the sample campaign (its opening event battle won, its
// main part played): the group deployed at the main part's sortie stands
// on the field for the results' quest check, and the machines of
// the player's that ended the stage destroyed leave the roster when the
// results fade out (a destroyed warship stays).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/questconditions.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/campaignenvironment.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stageclear.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/testsupport/samplecampaignmap.h"

namespace TMap {
namespace {

class StageClearRosterTest : public TMapTest::SampleCampaignMapTest {
 protected:
  void TearDown() override {
    GameState::SetEnvironment(nullptr);
    SampleCampaignMapTest::TearDown();
    CommonLayout::Backlog::ClearHeldEntries();
    Briefing::ClearPending();
    for (size_t i = 0; i < kWords.size(); ++i) GameFlags::SetWord(kWords[i], words_[i]);
  }
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  StageClear* Results() const {
    return dynamic_cast<StageClear*>(Map()->FindTask(StageClear::kTypeId));
  }
  // The campaign words the results set (the top menu's save offer, the
  // last cleared stage), given back at the end.
  static constexpr std::array<int, 2> kWords = {32, 50};
  std::array<uint32_t, 2> words_ = {GameFlags::GetWord(kWords[0]), GameFlags::GetWord(kWords[1])};
};

TEST_F(StageClearRosterTest, TheGroupOnTheFieldMeetsItsQuestAndItsLostMachinesLeaveTheRoster) {
  Military::Member* warshipMember = nullptr;
  PlayerSallyOperation* placement = nullptr;
  // The opening event battle is won first (it deploys nothing): the
  // stage's main part follows on the same map, and its sortie deploys the
  // group.
  ASSERT_NO_FATAL_FAILURE(PlaceFirstShipGroup(&warshipMember, &placement));
  const int32_t mainNumber = GetCurrentStageRecord().stageNumber;
  ASSERT_EQ(mainNumber % 10, 2);
  EXPECT_EQ(Results(), nullptr);
  auto* warship = dynamic_cast<Unit*>(warshipMember->unit);
  ASSERT_NE(warship, nullptr);
  Frame(Input::kStart);
  ASSERT_TRUE(RunUntil([&] {
    return TMapTest::IsPlayerPhaseUnderWay(*Map()) &&
           GetCurrentStageRecord().stageNumber == mainNumber && GetStage()->GetTurn() == 1;
  }));

  // The stage start marks the warship standing on the field, not the
  // units aboard it.
  constexpr uint32_t kOnField = UnitSetFinishedAction::kStateActed;
  EXPECT_NE(warship->state & kOnField, 0u);
  std::vector<Unit*> group;
  warship->CollectGroupUnits(&group);
  Unit* unit = nullptr;  // an ordinary machine
  Unit* kept = nullptr;  // another one, which survives
  Unit* platform = nullptr;
  for (Unit* u : group) {
    if (u == warship) continue;
    EXPECT_TRUE(u->IsAboard());
    EXPECT_EQ(u->state & kOnField, 0u)
        << Database::formatSpecId(u->GetMember()->getMachine()->getSpecId());
    const Military::Machine* machine = u->GetMember()->getMachine();
    if (machine->isSfs()) {
      platform = platform != nullptr ? platform : u;
    } else if (unit == nullptr) {
      unit = u;
    } else if (kept == nullptr) {
      kept = u;
    }
  }
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(platform, nullptr) << "the sample group carries a carrier platform";
  ASSERT_EQ(Army::indexOf(unit->GetForce()), 0);

  // The destroyed machine carries an option part, which goes with it.
  Military::Machine* lost = unit->GetMember()->getMachine();
  const int32_t partSlot =
      Briefing::BBOPartsList::CreateAddList(Database::FindAbilitySpec(100), -1);
  ASSERT_GE(partSlot, 0);
  Military::OptionPart* part = Briefing::BBOPartsList::GetOptionPart(partSlot);
  lost->fitOptionPart(part, 0);
  ASSERT_EQ(lost->getOptionPart(0), part);
  const Military::Machine* lostPlatform = platform->GetMember()->getMachine();
  const Military::Machine* ship = warshipMember->getMachine();
  const Military::Machine* keptMachine = kept->GetMember()->getMachine();
  const std::array<int32_t, 4> counts = {
      Briefing::BBUnitList::GetCount(), Briefing::BBSFSList::GetCount(),
      Briefing::BBWarshipList::GetCount(), Briefing::BBOPartsList::GetCount()};

  // The sample's quest for a clear with the Argo on the field; the quests
  // tell the map from the menus by the campaign's view of it. Before the
  // results nothing stands on the field for it.
  GameState::SetEnvironment(&GameFlow::GetCampaignEnvironment());
  constexpr uint16_t kFlagshipQuest = 8;
  constexpr int32_t kOpen = 1, kAchieved = 2;
  Briefing::QuestStatusBuffer::Open(kFlagshipQuest);
  ASSERT_EQ(Briefing::QuestStatusBuffer::GetStatus(kFlagshipQuest), kOpen);
  Quests::checkQuestConditions(nullptr, nullptr);
  EXPECT_EQ(Briefing::QuestStatusBuffer::GetStatus(kFlagshipQuest), kOpen);

  // The last battle leaves the unit, the platform and the warship at 0 HP
  // and every enemy destroyed: the stage is won.
  for (Unit* u : {unit, platform, warship}) u->hp = 0;
  ASSERT_NO_FATAL_FAILURE(WinTheBattle());
  ASSERT_TRUE(RunUntil([&] {
    const StageClear* results = Results();
    return results != nullptr && results->GetStep() == StageClear::kMvpPage;
  }));
  EXPECT_EQ(Briefing::QuestStatusBuffer::GetStatus(kFlagshipQuest), kAchieved);

  // Decide through the pages: nothing leaves the roster before the fade
  // out has ended.
  ASSERT_TRUE(
      RunUntil([&] { return Results() != nullptr && Results()->GetStep() == StageClear::kLeaving; },
               Input::kConfirm));
  EXPECT_EQ(Briefing::BBUnitList::GetCount(), counts[0]);
  EXPECT_EQ(Briefing::BBSFSList::GetCount(), counts[1]);
  RootTask* map = Map();
  ASSERT_TRUE(RunUntil([&] { return map->GetExitKind() == RootTask::kExitStageClear; }));
  EXPECT_EQ(Briefing::BBUnitList::GetCount(), counts[0] - 1);
  EXPECT_EQ(Briefing::BBSFSList::GetCount(), counts[1] - 1);
  EXPECT_EQ(Briefing::BBWarshipList::GetCount(), counts[2]) << "a destroyed warship stays";
  EXPECT_EQ(Briefing::BBOPartsList::GetCount(), counts[3] - 1);
  EXPECT_EQ(Briefing::BBUnitList::IndexOf(lost), Military::kNoIndex);
  EXPECT_EQ(Briefing::BBSFSList::IndexOf(lostPlatform), Military::kNoIndex);
  EXPECT_EQ(Briefing::BBOPartsList::IndexOf(part), Military::kNoIndex);
  EXPECT_NE(Briefing::BBWarshipList::IndexOf(ship), Military::kNoIndex);
  EXPECT_NE(Briefing::BBUnitList::IndexOf(keptMachine), Military::kNoIndex);
}

}  // namespace
}  // namespace TMap
