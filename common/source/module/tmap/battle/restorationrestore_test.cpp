// The stage-start snapshot taken from the player's pool and put back into
// the campaign: rosters, crews, captures, quests, gauges, stock, score.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/questtable.h"
#include "common/source/module/tmap/battle/restorationbuffer.h"

namespace TMap {
namespace {

using namespace Briefing;
using GameStateTest::kCommandEffect;
using GameStateTest::kCrew;
using GameStateTest::kPilot;
using GameStateTest::kShip;
using GameStateTest::kUnit;
using GameStateTest::kUnitLeader;

class RestorationRestoreTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    folder_.Write(kSystemConstantsPath,
                  "MS_ListMax = 8 WS_ListMax = 4 SFS_ListMax = 4 Chara_ListMax = 6 "
                  "OParts_ListMax = 6 Capture_ListMax = 3 StartCapital = 500");
    ASSERT_TRUE(BriefingConstants());
    allocateBriefingBuffers();
    resetBriefingBuffers();
  }
  void TearDown() override {
    resetBriefingBuffers();
    GameStateFixture::TearDown();
  }
  // A listed machine of the spec in the player's pool, with its member.
  Military::Member* ListedMember(const Database::SpecId& spec, bool warship) {
    const Database::MachineSpec s = Database::FindMachineSpec(spec);
    const int32_t slot = warship ? BBWarshipList::CreateAddList(s, -1, false)
                                 : BBUnitList::CreateAddList(s, -1, false);
    Military::Machine* machine =
        warship ? BBWarshipList::GetMachine(slot) : BBUnitList::GetMachine(slot);
    if (machine == nullptr) return nullptr;
    Military::Member* member = Pool(0)->allocMember();
    member->setMachine(machine, false, nullptr, false);
    return member;
  }
  static void Raise(Military::Machine& m, int level, int32_t points) {
    m.level = static_cast<int16_t>(level);
    m.experience = points / 10;
    SetMachineGetPoint(&m, points);
    m.setHp(points * 10);
    m.setEn(points);
    m.attackPoints = points + 1;
    m.defensePoints = points + 2;
    m.mobilityPoints = points + 3;
    for (int i = 0; i < 5; ++i) SetMachineGrowthPoint(i, &m, i + points / 10);
  }
};

TEST_F(RestorationRestoreTest, TheRestorePutsThePlayersMachinesAndCrewsBackAsTheStageBegan) {
  Military::Member* unit = ListedMember(kUnit, false);
  Military::Member* ship = ListedMember(kShip, true);
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(ship, nullptr);
  Military::Character* pilot = NewCharacter(kPilot);
  Military::Character* captain = NewCharacter(kCrew);
  Military::Character* crew = NewCharacter(kPilot);
  unit->setCharacter(pilot, 0, false);
  ship->setCharacter(captain, 0, false);
  ship->setCharacter(crew, 3, false);
  // Another pool's member is not the player's roster.
  Military::Member* stranger = NewMember(kUnit, kPilot, 1);
  Raise(*unit->getMachine(), 3, 40);
  Raise(*ship->getMachine(), 2, 20);
  pilot->setLevel(4, true);
  pilot->setExp(3);
  pilot->abilities[0] = kCommandEffect;
  pilot->abilities[2] = 1000;

  BriefingRestorationBuffer buffer;
  buffer.TakeStageStartSnapshot({stranger, ship, unit, nullptr}, 700, true);
  ASSERT_EQ(buffer.machines.size(), 2u);
  ASSERT_EQ(buffer.characters.size(), 3u);
  for (size_t i = 1; i < buffer.characters.size(); ++i)
    EXPECT_LT(buffer.characters[i - 1].characterIndex, buffer.characters[i].characterIndex);
  EXPECT_EQ(buffer.startScore, 700);
  EXPECT_TRUE(buffer.conditionFlag);
  const auto machines = buffer.machines;
  const auto characters = buffer.characters;

  // The stage changes every value it can.
  unit->getMachine()->setSpecPointer(Database::FindMachineSpec(kUnitLeader), true);
  Raise(*unit->getMachine(), 9, 90);
  Raise(*ship->getMachine(), 6, 60);
  pilot->setLevel(8, true);
  pilot->abilities[0] = 0;
  pilot->abilities[4] = 1000;
  captain->setLevel(7, true);
  crew->setExp(5);

  EXPECT_EQ(buffer.Restore(false), 700);
  EXPECT_TRUE(buffer.machines.empty());
  EXPECT_TRUE(buffer.characters.empty());
  EXPECT_EQ(buffer.startScore, 0);
  EXPECT_EQ(unit->getMachine()->getSpecId(), kUnit);
  EXPECT_EQ(unit->getMachine()->level, 3);
  EXPECT_EQ(pilot->level, 4);
  EXPECT_EQ(pilot->abilities[0], kCommandEffect);
  EXPECT_EQ(pilot->abilities[4], 0);
  // Taken again, the snapshot is the one of the stage's start.
  buffer.TakeStageStartSnapshot({ship, unit}, 0, false);
  EXPECT_EQ(buffer.machines, machines);
  EXPECT_EQ(buffer.characters, characters);
}

TEST_F(RestorationRestoreTest, QuestsGaugesAndCapturesComeBackOnlyWithAFullRestore) {
  struct Case {
    const char* name;
    bool full;
  };
  constexpr uint16_t kAchieved = 41, kUpdated = 42;
  const Database::SpecId captured = kShip;
  for (const Case c : {Case{"give-up before a turn", false}, Case{"retry", true}}) {
    SCOPED_TRACE(c.name);
    resetBriefingBuffers();
    QuestStatusBuffer::Open(kAchieved);
    QuestStatusBuffer::Open(kUpdated);
    ASSERT_TRUE(BBGetGaugePointList::SetPoint(kUnit, 30));
    ASSERT_TRUE(BBAbilityStockList::AddAbilityNum(kCommandEffect, 1));
    BriefingRestorationBuffer buffer;
    buffer.TakeStageStartSnapshot({}, 123456789, false);
    buffer.KeepCaptureList();
    // The stage: a quest achieved, another advanced, gauge points, an
    // ability into the stock and a capture.
    QuestStatusBuffer::SetStatus(kAchieved, 3);
    QuestStatusBuffer::SetStatus(kUpdated, 2);
    buffer.achievedQuests = {kAchieved};
    buffer.updatedQuests = {kUpdated};
    buffer.KeepGaugePoint(kUnit, BBGetGaugePointList::GetPoint(kUnit));
    ASSERT_TRUE(BBGetGaugePointList::SetPoint(kUnit, 90));
    buffer.CountAbilityStock(kCommandEffect);
    ASSERT_TRUE(BBAbilityStockList::AddAbilityNum(kCommandEffect, 1));
    ASSERT_EQ(BBCaptureList::AddListDirect(captured), 0);

    EXPECT_EQ(buffer.Restore(c.full), BriefingRestorationBuffer::kMaxScore);
    if (c.full) buffer.RestoreCaptureList();
    EXPECT_EQ(BBAbilityStockList::GetCount(kCommandEffect), 1);
    EXPECT_EQ(QuestStatusBuffer::GetStatus(kAchieved), c.full ? 1 : 3);
    EXPECT_EQ(QuestStatusBuffer::GetStatus(kUpdated), c.full ? 0 : 2);
    EXPECT_EQ(BBGetGaugePointList::GetPoint(kUnit), c.full ? 30 : 90);
    EXPECT_EQ(BBCaptureList::IsUsed(0), !c.full);
    EXPECT_EQ(buffer.achievedQuests.empty(), c.full);
    EXPECT_TRUE(buffer.abilityStock.empty());
  }
}

TEST_F(RestorationRestoreTest, TheQuestCheckNotesOnlyWhatARestoreMayUndo) {
  // Quest 1 is of a kind the check follows, 2 of one it leaves to the
  // campaign (91: stages cleared); 3 follows quest 1, 4 follows quest 2
  // and 5 a quest that does not exist; 99 does not exist.
  using DatabaseTest::QuestSpec;
  constexpr uint16_t kFollowed = 1, kCampaignKept = 2, kAfterFollowed = 3, kAfterKept = 4,
                     kAfterMissing = 5, kMissing = 99;
  std::map<Database::Table, std::string> tables = GameStateTest::ResidentTables();
  tables[Database::kQuestList] = DatabaseTest::QuestTable(
      {QuestSpec{.id = kFollowed, .kind = 1}, QuestSpec{.id = kCampaignKept, .kind = 91},
       QuestSpec{.id = kAfterFollowed, .kind = 91, .afterQuest = kFollowed},
       QuestSpec{.id = kAfterKept, .kind = 1, .afterQuest = kCampaignKept},
       QuestSpec{.id = kAfterMissing, .kind = 1, .afterQuest = kMissing}});
  Database::ReleaseResidentData();
  DatabaseTest::WriteResidentFiles(folder_, tables);
  ASSERT_TRUE(Database::loadResidentData());
  BriefingRestorationBuffer buffer;
  for (uint16_t id : {kFollowed, kCampaignKept, kMissing, kFollowed}) buffer.AddAchievedQuest(id);
  for (uint16_t id : {kAfterFollowed, kAfterKept, kAfterMissing, kMissing, kAfterFollowed})
    buffer.AddUpdatedQuest(id);
  // Each once: an opened quest by the kind of the quest that opened it.
  EXPECT_EQ(buffer.achievedQuests, std::vector<uint16_t>{kFollowed});
  EXPECT_EQ(buffer.updatedQuests, std::vector<uint16_t>{kAfterFollowed});
}

}  // namespace
}  // namespace TMap
