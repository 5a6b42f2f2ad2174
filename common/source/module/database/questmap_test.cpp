// Quest conditions on the running map, against a battle the real combat
// resolver fought: the kind-22 counter rises once per battle however
// often the conditions are checked after it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/questconditions.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/questtable.h"
#include "common/source/module/database/testsupport/rulesfixture.h"

namespace {

using namespace RulesTest;
using Combat::BattleStackEntry;
using Combat::BattleUnitStack;
using Combat::CombatResolver;

class QuestMap : public Quests::MapContext {
 public:
  const CombatResolver* battle = nullptr;
  std::vector<uint16_t> logged;
  const CombatResolver* GetLastBattle() const override { return battle; }
  bool GetStage(int32_t* stageId, int32_t* turn) const override {
    *stageId = 1010;
    *turn = 3;
    return true;
  }
  bool IsResultsShown() const override { return false; }
  void CollectUnits(std::vector<Quests::MapUnitView>*) const override {}
  void RecordAchieved(uint16_t questId) override { logged.push_back(questId); }
};

class QuestMapTest : public RulesFixture {
 protected:
  void SetUp() override {
    RulesFixture::SetUp();
    auto tables = Tables();
    // 700: kind 22, two battles by kUnit against kUnit outside the
    // player's army; 701: kind 11, the same pair in one battle.
    tables[Database::kQuestList] =
        DatabaseTest::QuestTable({{700, 22, {}, {}, {}, 0, 0, {}, {kUnit}, {kUnit}, 2},
                                  {701, 11, {}, {}, {}, 0, 0, {1010}, {kUnit}, {kUnit}, 0}});
    DatabaseTest::WriteResidentFiles(folder_, tables);
    ASSERT_TRUE(Database::loadResidentData());
    resetBriefingBuffers();
    environment_.mapRunning = true;
    Quests::SetMapContext(&map_);
  }
  void TearDown() override {
    Quests::SetMapContext(nullptr);
    RulesFixture::TearDown();
  }
  std::unique_ptr<CombatResolver> Fight() {
    auto resolver = std::make_unique<CombatResolver>(Stack());
    resolver->Resolve(1, Combat::ResolveFlag::kNoCritical);
    return resolver;
  }
  // kUnit of army 2 against kUnit of army 3.
  BattleUnitStack Stack() {
    BattleUnitStack stack;
    for (uint8_t army : {2, 3}) {
      Military::Member* m = NewMember(kUnit, kCrew, army);
      units_.push_back(std::make_unique<FakeUnit>());
      m->setUnit(units_.back().get());
      units_.back()->maxHp = units_.back()->hp = m->getMachine()->getMaxHp();
      BattleStackEntry e;
      e.unit = units_.back().get();
      e.weapon = m->getMachine()->findWeapon(kRifle);
      (army == 2 ? stack.attackers : stack.targets).push_back(e);
    }
    return stack;
  }
  QuestMap map_;
  std::vector<std::unique_ptr<FakeUnit>> units_;
};

TEST_F(QuestMapTest, TheKind22CounterRisesOncePerBattle) {
  using Briefing::QuestStatusBuffer::GetFreeBuffer;
  auto first = Fight();
  ASSERT_GE(first->GetAttackRecordCount(), 1);
  map_.battle = first.get();
  // Kind 11 holds at once; kind 22 counts the battle.
  EXPECT_TRUE(Quests::checkQuestConditions(nullptr, nullptr));
  EXPECT_EQ(Briefing::QuestStatusBuffer::GetStatus(701), 2);
  EXPECT_EQ(map_.logged, std::vector<uint16_t>{701});
  EXPECT_EQ(GetFreeBuffer(1), 1);
  // Checking again after the same battle counts nothing more.
  Quests::checkQuestConditions(nullptr, nullptr);
  Quests::checkQuestConditions(nullptr, nullptr);
  EXPECT_EQ(GetFreeBuffer(1), 1);
  auto second = Fight();
  map_.battle = second.get();
  Quests::checkQuestConditions(nullptr, nullptr);
  EXPECT_EQ(GetFreeBuffer(1), 2);
  // No battle, no count.
  map_.battle = nullptr;
  Quests::checkQuestConditions(nullptr, nullptr);
  EXPECT_EQ(GetFreeBuffer(1), 2);
  // Off the map the map kinds never hold.
  environment_.mapRunning = false;
  map_.battle = second.get();
  Quests::checkQuestConditions(nullptr, nullptr);
  EXPECT_EQ(GetFreeBuffer(1), 2);
}

// Battles are told apart by their serial, not by where their resolver
// lives: two battles resolved in one storage count twice.
TEST_F(QuestMapTest, TwoBattlesResolvedInTheSameStorageCountTwice) {
  using Briefing::QuestStatusBuffer::GetFreeBuffer;
  std::optional<CombatResolver> storage;
  const CombatResolver* first = nullptr;
  for (int battle = 1; battle <= 2; ++battle) {
    storage.emplace(Stack());
    if (first == nullptr) first = &*storage;
    ASSERT_EQ(&*storage, first);
    storage->Resolve(1, Combat::ResolveFlag::kNoCritical);
    ASSERT_GE(storage->GetAttackRecordCount(), 1);
    map_.battle = &*storage;
    Quests::checkQuestConditions(nullptr, nullptr);
    Quests::checkQuestConditions(nullptr, nullptr);
    EXPECT_EQ(GetFreeBuffer(1), battle);
  }
  map_.battle = nullptr;
}

}  // namespace
