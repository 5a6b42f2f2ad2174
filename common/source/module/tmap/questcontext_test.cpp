// The map's quest context: while it lives the quest check reads the map
// through it (its units, the battle the real combat resolver fought, the
// stage and turn, the results screen), asks the stage's real Lua script,
// and has the message log record each quest achieved on the map.

#include "common/source/module/tmap/questcontext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/questtable.h"
#include "common/source/module/database/testsupport/rulesfixture.h"
#include "common/source/module/tmap/eventscriptexecuter.h"

namespace {

using namespace RulesTest;
using Briefing::QuestStatusBuffer::GetStatus;
using Combat::BattleStackEntry;
using Combat::BattleUnitStack;
using Combat::CombatResolver;
using GameStateTest::FakeMap;

constexpr uint32_t kOnField = 0x80000000u;

class QuestContextTest : public RulesFixture {
 protected:
  void SetUp() override {
    RulesFixture::SetUp();
    auto tables = Tables();
    using DatabaseTest::QuestSpec;
    tables[Database::kQuestList] = DatabaseTest::QuestTable({
        // 800: the stage script says so.
        {800, 20, {}, {}, {}, 0, 0, {}, {}, {}, 0},
        // 801: kUnit fought two battles on stage 1010, outside the
        // player's army.
        {801, 14, {}, {}, {}, 0, 0, {1010}, {kUnit}, {}, 2},
        // 802: a player's kUnit is on the field of the results screen.
        {802, 24, {}, {}, {}, 0, 0, {}, {kUnit}, {}, 0},
        // 803: the last battle on stage 2020 had kUnit against kUnit.
        {803, 11, {}, {}, {}, 0, 0, {2020}, {kUnit}, {kUnit}, 0},
    });
    DatabaseTest::WriteResidentFiles(folder_, tables);
    ASSERT_TRUE(Database::loadResidentData());
    resetBriefingBuffers();
    environment_.mapRunning = true;
  }

  // A unit of the member placed on the map.
  FakeUnit* Place(Military::Member* member) {
    units_.push_back(std::make_unique<FakeUnit>());
    FakeUnit* unit = units_.back().get();
    member->setUnit(unit);
    unit->maxHp = unit->hp = member->getMachine()->getMaxHp();
    map_.Place(unit, static_cast<int>(units_.size()), 0);
    return unit;
  }
  // One round of kUnit (army 2) against kUnit (army 3).
  std::unique_ptr<CombatResolver> Fight() {
    BattleUnitStack stack;
    for (uint8_t army : {2, 3}) {
      Military::Member* m = NewMember(kUnit, kCrew, army);
      BattleStackEntry e;
      e.unit = Place(m);
      e.weapon = m->getMachine()->findWeapon(kRifle);
      (army == 2 ? stack.attackers : stack.targets).push_back(e);
    }
    auto resolver = std::make_unique<CombatResolver>(stack);
    resolver->Resolve(1, Combat::ResolveFlag::kNoCritical);
    return resolver;
  }

  FakeMap map_;
  std::vector<std::unique_ptr<FakeUnit>> units_;
};

TEST_F(QuestContextTest, TheQuestCheckReadsTheRunningMapThroughItsContext) {
  using Log = std::vector<std::pair<uint16_t, int>>;
  const auto battle = Fight();
  ASSERT_GE(battle->GetAttackRecordCount(), 1);
  FakeUnit* attacker = units_.front().get();
  attacker->battles = 2;
  FakeUnit* own = Place(NewMember(kUnit, kCrew, 0));

  auto context = std::make_unique<TMap::QuestContext>(&map_);
  Log log;
  context->SetAchievedLog([&log](uint16_t id, int kind) { log.emplace_back(id, kind); });

  // No stage task, no battle, no results screen, no script: nothing holds.
  EXPECT_FALSE(Quests::checkQuestConditions(nullptr, nullptr));

  // The battle on stage 1010: the unit's battle counter is read.
  context->SetBattle(battle.get());
  context->SetStage(1010, 3);
  EXPECT_TRUE(Quests::checkQuestConditions(nullptr, nullptr));
  EXPECT_EQ(log, (Log{{801, 1}}));

  // The player's unit counts once the results screen is up and the unit
  // is on the field.
  context->SetResultsShown(true);
  EXPECT_FALSE(Quests::checkQuestConditions(nullptr, nullptr));
  own->flags = kOnField;
  EXPECT_TRUE(Quests::checkQuestConditions(nullptr, nullptr));
  EXPECT_EQ(GetStatus(802), 2);

  // The stage script answers for 800.
  {
    TMap::EventScriptExecuter executer;
    const char* script = "function CheckQuest(id) return id == 800 end";
    std::string error;
    ASSERT_TRUE(executer.Load(script, std::strlen(script), "stage", &error)) << error;
    EXPECT_TRUE(Quests::checkQuestConditions(nullptr, nullptr));
  }
  EXPECT_EQ(log, (Log{{801, 1}, {802, 1}, {800, 1}}));
  EXPECT_EQ(GetStatus(803), 1);  // the stage does not match

  // Gone with its map: no battle, no stage.
  context.reset();
  EXPECT_FALSE(Quests::checkQuestConditions(nullptr, nullptr));
  EXPECT_EQ(GetStatus(803), 1);

  // The next stage's context, without a message log.
  TMap::QuestContext next(&map_);
  next.SetBattle(battle.get());
  next.SetStage(2020, 1);
  EXPECT_TRUE(Quests::checkQuestConditions(nullptr, nullptr));
  EXPECT_EQ(GetStatus(803), 2);
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(QuestContextTest, UnitsReportTheirForceAndQuestValues) {
  FakeUnit* own = Place(NewMember(kUnit, kCrew, 0));
  own->deployed = 1;
  own->flags = kOnField | 0x2;
  own->state = 0x4;  // the combat statuses are another word
  own->getGauge = 253;
  own->battles = 4;
  FakeUnit* enemy = Place(NewMember(kUnit, kCrew, 3));
  FakeUnit* loose = units_.emplace_back(std::make_unique<FakeUnit>()).get();
  map_.Place(loose, 9, 9);

  TMap::QuestContext context(&map_);
  std::vector<Quests::MapUnitView> views;
  context.CollectUnits(&views);
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0].member, own->member);
  EXPECT_EQ(views[0].force, 0);
  EXPECT_EQ(views[0].deployed, 1);
  EXPECT_EQ(views[0].stateWord, kOnField | 0x2);
  EXPECT_EQ(views[0].getGauge, 253);
  EXPECT_EQ(views[0].battleCounter, 4);
  EXPECT_EQ(views[1].member, enemy->member);
  EXPECT_EQ(views[1].force, 3);
  EXPECT_EQ(views[1].getGauge, 255);
  // A unit without a member is of no force.
  EXPECT_EQ(views[2].member, nullptr);
  EXPECT_NE(views[2].force, 0);

  // Without a map, no units; without a stage task, no stage.
  TMap::QuestContext empty(nullptr);
  views.clear();
  empty.CollectUnits(&views);
  EXPECT_TRUE(views.empty());
  int32_t stage = -1, turn = -1;
  EXPECT_FALSE(empty.GetStage(&stage, &turn));
  empty.SetStage(1010, 7);
  ASSERT_TRUE(empty.GetStage(&stage, &turn));
  EXPECT_EQ(stage, 1010);
  EXPECT_EQ(turn, 7);
  empty.ClearStage();
  EXPECT_FALSE(empty.GetStage(&stage, &turn));
}

}  // namespace
