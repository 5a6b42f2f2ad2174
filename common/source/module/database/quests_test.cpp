// Quest conditions in the top menu: open quests are evaluated against the
// campaign lists, achieved with their rewards waiting in the pending
// acquisitions, follow-up quests open for the next check, the achievement
// rules hear of it through the real (offline) platform client; and the
// rosters sort stably by their keys.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/questconditions.h"
#include "common/source/module/database/rostersort.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/questtable.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/system/network/statsandachievements.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"

namespace {

using namespace Briefing;
using GameStateTest::kCrew;
using GameStateTest::kPilot;
using GameStateTest::kShip;
using GameStateTest::kUnit;

using DatabaseTest::QuestSpec;
using DatabaseTest::QuestTable;

class QuestsTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    folder_.Write(kSystemConstantsPath, "MS_ListMax = 20 WS_ListMax = 4 Chara_ListMax = 6");
    ASSERT_TRUE(BriefingConstants());
    std::map<Database::Table, std::string> tables = GameStateTest::ResidentTables();
    tables[Database::kQuestList] = QuestTable(Quests());
    DatabaseTest::WriteResidentFiles(folder_, tables);
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(native::client::Init());
    ASSERT_TRUE(Network::StatsAndAchievements::Create());
    allocateBriefingBuffers();
    resetBriefingBuffers();
    // The war record lives beside the campaign block: a fresh campaign's
    // record for the test, the one found for whatever runs next.
    foundWarRecord_ = BriefingBuffer::GetUserWarRecord();
    BriefingBuffer::GetUserWarRecord().Init(true);
  }
  virtual std::vector<QuestSpec> Quests() const {
    return {{100, 2, {kShip}, {12}, {kUnit}, 3, 0, {}, {}, {}, 0},
            {101, 3, {kCrew}, {}, {}, 0, 100, {}, {}, {}, 0},
            {102, 99, {}, {}, {}, 0, 0, {}, {}, {}, 0},
            {103, 11, {}, {}, {}, 0, 0, {}, {}, {}, 0},
            {5190, 99, {}, {}, {}, 0, 0, {1010}, {}, {}, 0}};
  }
  void TearDown() override {
    BriefingBuffer::GetUserWarRecord() = foundWarRecord_;
    resetBriefingBuffers();
    Network::StatsAndAchievements::Release();
    native::client::Shutdown();
    GameStateFixture::TearDown();
  }
  testsupport::TempDataHome home_;
  BriefingBuffer::UserWarRecord foundWarRecord_;
};

TEST_F(QuestsTest, AchievedQuestsPayTheirRewardsAndOpenTheirFollowUpForTheNextCheck) {
  // Quests without prerequisites start open; 101 waits for 100.
  EXPECT_EQ(QuestStatusBuffer::GetStatus(100), 1);
  EXPECT_EQ(QuestStatusBuffer::GetStatus(101), 0);
  ASSERT_TRUE(ProductListCharas::AddList(kCrew));  // 101's condition already holds

  std::vector<Database::Quest> achieved, opened;
  EXPECT_FALSE(Quests::checkQuestConditions(&achieved, &opened));  // no warship yet
  EXPECT_TRUE(achieved.empty());
  EXPECT_FALSE(Network::StatsAndAchievements::Entry(19).achieved);

  ASSERT_TRUE(ProductListWSs::AddList(kShip));
  EXPECT_TRUE(Quests::checkQuestConditions(&achieved, &opened));
  ASSERT_EQ(achieved.size(), 1u);
  EXPECT_EQ(achieved[0].GetId(), 100);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].GetId(), 101);
  EXPECT_EQ(QuestStatusBuffer::GetStatus(100), 2);
  EXPECT_EQ(QuestStatusBuffer::GetStatus(101), 1);  // opened, not yet evaluated
  // The platform client unlocked "a quest achieved".
  EXPECT_TRUE(Network::StatsAndAchievements::Entry(19).achieved);

  // Rewards wait with the quest as their source.
  PendingSource source{};
  uint16_t part = 0, items = 0;
  Database::SpecId machine;
  ASSERT_TRUE(GetPendingOptionPart(0, &source, &part));
  EXPECT_EQ(part, 12);
  EXPECT_EQ(source.kind, 2);
  EXPECT_EQ(source.parameter, 100);
  ASSERT_TRUE(GetPendingSpec(0, nullptr, &machine));
  EXPECT_EQ(machine, kUnit);
  ASSERT_TRUE(GetPendingItems(0, nullptr, &items));
  EXPECT_EQ(items, 3);

  // The top menu repeats while something is achieved.
  EXPECT_TRUE(Quests::checkQuestConditions(&achieved, &opened));
  ASSERT_EQ(achieved.size(), 1u);
  EXPECT_EQ(achieved[0].GetId(), 101);
  EXPECT_FALSE(Quests::checkQuestConditions(nullptr, nullptr));
  // The war record counts 2 of the 5 quests achieved and the warship
  // product.
  BriefingBuffer::UserWarRecord& war = BriefingBuffer::GetUserWarRecord();
  war.Recount();
  EXPECT_EQ(war.GetQuestsAchieved().base, 2);
  EXPECT_EQ(war.GetQuestRate(false), 40);
  EXPECT_EQ(war.GetQuestRate(true), 0);
  EXPECT_EQ(war.GetProducts().base, 1);
  EXPECT_EQ(war.GetCharactersForHire(true, false), 1);
  // A map kind never holds in the menu, an unlisted kind-99 id never.
  EXPECT_EQ(QuestStatusBuffer::GetStatus(103), 1);
  EXPECT_EQ(QuestStatusBuffer::GetStatus(102), 1);
}

// Quest 6530 counts two dispatches made after its baseline; quest 6531,
// of the same kind, counts every dispatch.
class DispatchQuestTest : public QuestsTest {
 protected:
  std::vector<QuestSpec> Quests() const override {
    return {{6530, 71, {}, {}, {}, 0, 0, {}, {}, {}, 2},
            {6531, 71, {}, {}, {}, 0, 0, {}, {}, {}, 2}};
  }
};

TEST_F(DispatchQuestTest, TheDispatchQuestCountsOnlyDispatchesAfterItsBaseline) {
  BriefingBuffer::UserWarRecord& war = BriefingBuffer::GetUserWarRecord();
  war.AddDispatchCount(5);
  ASSERT_LT(QuestStatusBuffer::GetFreeBuffer(9), 0);  // unset in a fresh campaign
  Quests::TakeDispatchQuestBaseline();
  EXPECT_EQ(QuestStatusBuffer::GetFreeBuffer(9), 5);

  std::vector<Database::Quest> achieved;
  EXPECT_TRUE(Quests::checkQuestConditions(&achieved, nullptr));
  ASSERT_EQ(achieved.size(), 1u);  // the other quest counts all five
  EXPECT_EQ(achieved[0].GetId(), 6531);

  war.AddDispatchCount(1);
  Quests::TakeDispatchQuestBaseline();  // a later visit keeps the baseline
  EXPECT_EQ(QuestStatusBuffer::GetFreeBuffer(9), 5);
  EXPECT_FALSE(Quests::checkQuestConditions(nullptr, nullptr));
  war.AddDispatchCount(1);
  EXPECT_TRUE(Quests::checkQuestConditions(&achieved, nullptr));
  ASSERT_EQ(achieved.size(), 1u);
  EXPECT_EQ(achieved[0].GetId(), 6530);
}

TEST_F(QuestsTest, TheDispatchBaselineIsLeftUnsetWithoutTheDispatchQuest) {
  BriefingBuffer::GetUserWarRecord().AddDispatchCount(3);
  Quests::TakeDispatchQuestBaseline();
  EXPECT_LT(QuestStatusBuffer::GetFreeBuffer(9), 0);
}

TEST_F(QuestsTest, StageQuestsNeedTheirStagesClearedAtTheHigherLevels) {
  StageClearBuffer::AddStage(1010);
  StageClearBuffer::SetClear(1010, 0);
  EXPECT_FALSE(Quests::checkQuestConditions(nullptr, nullptr));
  EXPECT_EQ(QuestStatusBuffer::GetStatus(5190), 1);
  StageClearBuffer::SetClear(1010, 2);
  EXPECT_TRUE(Quests::checkQuestConditions(nullptr, nullptr));
  EXPECT_EQ(QuestStatusBuffer::GetStatus(5190), 2);
}

TEST_F(QuestsTest, AnOptionPartEnteredForProductionUnlocksItsAchievementUnlessQuiet) {
  EXPECT_TRUE(AddOptionPartProduct(40, true));
  EXPECT_FALSE(Network::StatsAndAchievements::Entry(25).achieved);
  EXPECT_TRUE(AddOptionPartProduct(41, false));
  EXPECT_TRUE(Network::StatsAndAchievements::Entry(25).achieved);
}

TEST_F(QuestsTest, RostersSortStablyWithUsedEntriesFirst) {
  // Units of levels 5, 9, 5, 9 in slots 1, 3, 6, 8 (free entries between).
  const int32_t slots[] = {1, 3, 6, 8};
  const int16_t levels[] = {5, 9, 5, 9};
  uint16_t index[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(BBUnitList::CreateAddList(Database::FindMachineSpec(kUnit), slots[i], false),
              slots[i]);
    BBUnitList::GetMachine(slots[i])->level = levels[i];
    BBUnitList::SetUnitGetPoint(BBUnitList::GetMachine(slots[i]), 100 + i);
    index[i] = BBUnitList::GetMachine(slots[i])->getIndex();
  }
  // Level is a larger-first key under ascending; equal levels keep their
  // order; the entries' points travel with them.
  const uint32_t byLevel[] = {102210};
  SortUnitList(byLevel, true);
  const uint16_t expected[] = {index[1], index[3], index[0], index[2]};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(BBUnitList::GetMachine(i), nullptr) << i;
    EXPECT_EQ(BBUnitList::GetMachine(i)->getIndex(), expected[i]) << i;
  }
  EXPECT_EQ(BBUnitList::GetUnitGetPoint(BBUnitList::GetMachine(0)), 101);
  for (int i = 4; i < 20; ++i) EXPECT_FALSE(BBUnitList::IsUsed(i)) << i;
  SortUnitList(byLevel, false);
  EXPECT_EQ(BBUnitList::GetMachine(0)->getIndex(), index[0]);
  EXPECT_EQ(BBUnitList::GetMachine(1)->getIndex(), index[2]);

  // Characters by Shot under ascending: the highest first.
  ASSERT_EQ(BBCharaList::CreateAddList(Database::FindCharacterSpec(kPilot), 2, false), 2);
  ASSERT_EQ(BBCharaList::CreateAddList(Database::FindCharacterSpec(kCrew), 4, false), 4);
  BBCharaList::GetCharacter(4)->training[0] = 30;
  const uint32_t byShot[] = {100790};
  SortCharaList(byShot, true);
  EXPECT_EQ(BBCharaList::GetCharacter(0)->getSpecId(), kCrew);
  EXPECT_EQ(BBCharaList::GetCharacter(1)->getSpecId(), kPilot);

  // Captures by "new": new entries first in either direction.
  folder_.Write(kSystemConstantsPath, "Capture_ListMax = 3");
  ASSERT_TRUE(BriefingConstants());
  ASSERT_EQ(BBCaptureList::AddList(kUnit), 0);
  ASSERT_EQ(BBCaptureList::AddList(Database::SpecId{0, 77}), 1);
  BBCaptureList::SetNew(0, 0);
  const uint32_t byNew[] = {101000};
  for (bool ascending : {true, false}) {
    SortCaptureList(byNew, ascending);
    EXPECT_EQ(BBCaptureList::GetEntry(0), (Database::SpecId{0, 77})) << ascending;
  }
}

}  // namespace
