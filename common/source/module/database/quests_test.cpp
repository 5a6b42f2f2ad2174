// Quest conditions in the top menu: open quests are evaluated against the
// campaign lists, achieved with their rewards waiting in the pending
// acquisitions, follow-up quests open for the next check, the achievement
// rules hear of it through the real (offline) platform client; and the
// rosters sort stably by their keys.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/questconditions.h"
#include "common/source/module/database/rostersort.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/system/network/statsandachievements.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"

namespace {

using namespace Briefing;
using GameStateTest::kCrew;
using GameStateTest::kPilot;
using GameStateTest::kShip;
using GameStateTest::kUnit;

constexpr size_t kQuestSize = 108;

// A quest record with its lists after the fixed part.
struct QuestSpec {
  uint16_t id;
  uint8_t kind;
  std::vector<Database::SpecId> list1;
  std::vector<uint16_t> rewards;
  std::vector<Database::SpecId> machineRewards;
  uint8_t items = 0;
  uint16_t afterQuest = 0;
  std::vector<int32_t> numbers;
};

std::string QuestTable(const std::vector<QuestSpec>& quests) {
  using DatabaseTest::Image;
  size_t extra = 0;
  for (const QuestSpec& q : quests)
    extra += 8 * q.list1.size() + 2 * q.rewards.size() + 8 * q.machineRewards.size() +
             4 * q.numbers.size() + 8;
  Image t =
      DatabaseTest::TableHeader(Database::kQuestList, 12 + kQuestSize * quests.size() + extra);
  t.S32(8, static_cast<int32_t>(quests.size()));
  size_t tail = 12 + kQuestSize * quests.size();
  for (size_t i = 0; i < quests.size(); ++i) {
    const QuestSpec& q = quests[i];
    const size_t at = 12 + kQuestSize * i;
    t.U8(at + 38, q.kind).U16(at + 92, q.id).U16(at + 102, q.afterQuest).U8(at + 105, q.items);
    // Each list: its offset (from the record) and count, then entries.
    auto list = [&](size_t field, size_t count, size_t size) {
      t.S32(at + field, static_cast<int32_t>(tail - at))
          .S32(at + field + 4, static_cast<int32_t>(count));
      const size_t start = tail;
      tail += count * size;
      return start;
    };
    size_t p = list(0, q.list1.size(), 8);
    for (const auto& id : q.list1) t.Id(p, id), p += 8;
    p = list(56, q.rewards.size(), 2);
    for (uint16_t r : q.rewards) t.U16(p, r), p += 2;
    p = list(64, q.machineRewards.size(), 8);
    for (const auto& id : q.machineRewards) t.Id(p, id), p += 8;
    p = list(28, q.numbers.size(), 4);
    for (int32_t n : q.numbers) t.S32(p, n), p += 4;
  }
  return t.Bytes();
}

class QuestsTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    folder_.Write(kSystemConstantsPath,
                  ScriptTest::CompileChunk("MS_ListMax = 20 WS_ListMax = 4 Chara_ListMax = 6"));
    ASSERT_TRUE(BriefingConstants());
    DatabaseTest::WriteResidentFiles(
        folder_, {{Database::kMachineSpecList, GameStateTest::Machines()},
                  {Database::kMachineConversionList, GameStateTest::Conversions()},
                  {Database::kCharacterSpecList, GameStateTest::Characters()},
                  {Database::kCharacterGrowthList, GameStateTest::Growth()},
                  {Database::kSaqList, GameStateTest::SkillAcquisition()},
                  {Database::kAbilitySpecList, GameStateTest::Abilities()},
                  {Database::kCalcTable, GameStateTest::Formulas()},
                  {Database::kQuestList, QuestTable({{100, 2, {kShip}, {12}, {kUnit}, 3, 0, {}},
                                                     {101, 3, {kCrew}, {}, {}, 0, 100, {}},
                                                     {102, 99, {}, {}, {}, 0, 0, {}},
                                                     {103, 11, {}, {}, {}, 0, 0, {}},
                                                     {5190, 99, {}, {}, {}, 0, 0, {1010}}})}});
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(native::client::Init());
    ASSERT_TRUE(Network::StatsAndAchievements::Create());
    allocateBriefingBuffers();
    resetBriefingBuffers();
  }
  void TearDown() override {
    resetBriefingBuffers();
    Network::StatsAndAchievements::Release();
    native::client::Shutdown();
    GameStateFixture::TearDown();
  }
  testsupport::TempDataHome home_;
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
  // A map kind never holds in the menu, an unlisted kind-99 id never.
  EXPECT_EQ(QuestStatusBuffer::GetStatus(103), 1);
  EXPECT_EQ(QuestStatusBuffer::GetStatus(102), 1);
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
  folder_.Write(kSystemConstantsPath, ScriptTest::CompileChunk("Capture_ListMax = 3"));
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
