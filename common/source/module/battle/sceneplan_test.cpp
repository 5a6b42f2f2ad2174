#include "common/source/module/battle/sceneplan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/battle/scenecondition.h"
#include "common/source/module/battle/testsupport/tableimage.h"

namespace Btl {
namespace {

namespace F = SceneField;

constexpr uint32_t kUnitA = 130000100u;
constexpr uint32_t kPilot = 0x80000000u | 130000100u;

using Image = BattleTest::TableImage;

struct Rank {
  uint8_t priority;
  uint8_t subPriority;
  uint32_t useCount;
};

TEST(ScenePlanTest, ThePlanWithTheLowestPrioritySubPriorityAndUseCountIsChosenFirstInATie) {
  struct Case {
    const char* name;
    std::vector<Rank> ranks;
    int chosen;
  };
  const Case cases[] = {
      {"priority first", {{1, 0, 0}, {0, 9, 9}}, 1},
      {"sub-priority at equal priority", {{2, 3, 0}, {2, 1, 5}, {2, 2, 0}}, 1},
      {"use count at equal priorities", {{0, 0, 2}, {0, 0, 1}, {0, 0, 3}}, 1},
      {"full tie: the earliest", {{0, 0, 1}, {0, 0, 1}}, 0},
      {"a single plan", {{7, 7, 7}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> bytes;
    for (const Rank& rank : c.ranks) {
      std::vector<uint8_t> record(SceneConditionRecord::kSize, 0);
      record[F::kPriority] = rank.priority;
      record[F::kSubPriority] = rank.subPriority;
      for (int i = 0; i < 4; ++i)
        record[F::kUseCount + i] = static_cast<uint8_t>(rank.useCount >> (8 * i));
      bytes.push_back(std::move(record));
    }
    PlanList plans;
    for (auto& record : bytes) {
      auto plan = std::make_unique<ScenePlan>();
      plan->record = SceneConditionRecord(record.data(), record.size());
      plans.push_back(std::move(plan));
    }
    std::unique_ptr<ScenePlan> chosen = ScenePlanner::ChoosePlan(&plans);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->record.Bytes(), bytes[static_cast<size_t>(c.chosen)].data());
    EXPECT_EQ(plans.size(), c.ranks.size() - 1) << "the chosen plan leaves the list";
  }
  PlanList none;
  EXPECT_FALSE(ScenePlanner::ChoosePlan(&none));
}

TEST(ScenePlanTest, PlansCapTheirRequestsAtTen) {
  ScenePlan plan;
  for (int i = 0; i < 12; ++i) plan.AddRequest(i);
  EXPECT_EQ(plan.requestCount, 10);
  EXPECT_EQ(plan.requestIndices[9], 9);
}

// A weapon of animation type 12 (kinds 2, 6, 2, 6) whose scene keys are
// 12301, 0, 12400 and 12501; the table holds 12301, 12401, 12402 (same
// ranks) and 12501, all fitting.
class PlanForRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const uint32_t keys[] = {12301, 12401, 12402, 12501};
    animation_.Header<AnimationTable>(4);
    for (uint32_t key : keys) {
      const size_t at = animation_.Record(SceneConditionRecord::kSize);
      animation_.Set(at + F::kKey, key, 4);
      animation_.Set(at + F::kTargetHpMax, 100, 1);
    }
    animation_.Strings();
    ASSERT_TRUE(GetAnimationTable().SetData(animation_.Data(), animation_.bytes.size()));

    weapon_.assign(WeaponRecord::kSize, 0);
    weapon_[18] = 12;  // animation type
    const uint32_t sceneKeys[] = {12301, 0, 12400, 12501, 0};
    for (int k = 0; k < 5; ++k)
      for (int i = 0; i < 4; ++i)
        weapon_[20 + 4 * k + i] = static_cast<uint8_t>(sceneKeys[k] >> (8 * i));
    info_.assign(InfoRecord::kSize, 0);
    for (int side = 0; side < 2; ++side) {
      SceneRequest q;
      q.unitId = q.sceneUnitId = kUnitA;
      q.pilotId = kPilot;
      q.maxHp = q.hp = 100;
      q.infoRecord = InfoRecord(info_.data(), info_.size());
      slate_.requests[side].push_back(q);
    }
    slate_.requests[0][0].weaponRecord = WeaponRecord(weapon_.data(), weapon_.size());
  }
  void TearDown() override { GetAnimationTable().Clear(); }

  Image animation_;
  std::vector<uint8_t> weapon_;
  std::vector<uint8_t> info_;
  Slate slate_;
};

TEST_F(PlanForRequestTest, AWeaponSequenceTakesItsKeysInOrderAndLessPlayedScenesWinTies) {
  PlanList plans = ScenePlanner::PlanForRequest(&slate_, 0, 0);
  ASSERT_EQ(plans.size(), 3u) << "the key 0 skips its step only";
  const std::pair<uint32_t, uint32_t> expected[] = {{2, 12301}, {2, 12401}, {6, 12501}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(plans[i]->kindCode, expected[i].first);
    EXPECT_EQ(plans[i]->record.Key(), expected[i].second);
    EXPECT_EQ(plans[i]->Leader(), 0);
  }
  EXPECT_EQ(plans[0]->targetIndex, -1);
  EXPECT_EQ(plans[2]->targetIndex, 0);
  EXPECT_EQ(slate_.requests[0][0].isDone, 1);
  EXPECT_EQ(slate_.requests[0][0].isTaken, 1);
  EXPECT_EQ(GetAnimationTable().Find(12401).UseCount(), 1u);
  EXPECT_EQ(GetAnimationTable().Find(12402).UseCount(), 0u);

  // Played once, 12401 gives way to 12402 of the same ranks.
  plans = ScenePlanner::PlanForRequest(&slate_, 0, 0);
  ASSERT_EQ(plans.size(), 3u);
  EXPECT_EQ(plans[1]->record.Key(), 12402u);

  // A record that stops fitting is not chosen.
  animation_.Set(AnimationTable::kHeaderSize + F::kStrikeSide, 2, 1);  // 12301: side 1 only
  plans = ScenePlanner::PlanForRequest(&slate_, 0, 0);
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[0]->record.Key(), 12401u);
}

TEST_F(PlanForRequestTest, NoWeaponRecordOrUnknownAnimationTypeGivesNoPlans) {
  weapon_[18] = 8;
  EXPECT_TRUE(ScenePlanner::PlanForRequest(&slate_, 0, 0).empty());
  slate_.requests[0][0].weaponRecord = WeaponRecord();
  EXPECT_TRUE(ScenePlanner::PlanForRequest(&slate_, 0, 0).empty());
  EXPECT_TRUE(ScenePlanner::PlanForRequest(&slate_, 0, 5).empty());
}

TEST(EvasionPlanTest, EntriesAreTriedFromTheThirdAndMustMeetTensionAndWeapon) {
  // Information of the target: entry 0 "evade_a" for any weapon, entry 1
  // "evade_b" against weapon 3, entry 2 "evade_c" from tension 4 (2 + 2).
  Image info;
  info.Header<InfomationTable>(1);
  const size_t at = info.Record(InfoRecord::kSize);
  info.Set(at, kUnitA, 4);
  for (int n = 0; n < 3; ++n) info.Set(at + 188 + 4 * static_cast<size_t>(n), 10u + n, 4);
  info.Set(at + 200 + 2, 3, 2);
  info.Set(at + 206 + 2, 2, 1);
  info.Strings({{10, "evade_a"}, {11, "evade_b"}, {12, "evade_c"}});
  ASSERT_TRUE(GetInfomationTable().SetData(info.Data(), info.bytes.size()));

  struct Case {
    const char* name;
    uint32_t targetTension;
    uint32_t attackerWeapon;
    int attackerHits;
    const char* scene;  // nullptr: no evasion plan
  };
  const Case cases[] = {
      {"tension 4 reaches the third entry", 4, 1, 0, "evade_c"},
      {"below the tension, the weapon of the second", 3, 3, 0, "evade_b"},
      {"neither: the first", 2, 1, 0, "evade_a"},
      {"an attack that hit is no evasion", 4, 3, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slate slate;
    for (int side = 0; side < 2; ++side) {
      SceneRequest q;
      q.unitId = kUnitA;
      q.infoRecord = GetInfomationTable().Find(kUnitA);
      slate.requests[side].assign(2, q);
    }
    slate.requests[1][0].tensionLevel = c.targetTension;
    slate.requests[0][1].weaponNo = c.attackerWeapon;
    slate.requests[0][1].hitCount = c.attackerHits;
    std::unique_ptr<ScenePlan> plan = ScenePlanner::MakeEvasionPlan({0, 1}, slate, 0);
    if (c.scene == nullptr) {
      EXPECT_FALSE(plan);
      continue;
    }
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->sceneName, c.scene);
    EXPECT_EQ(plan->kindCode, 7u);
    EXPECT_EQ(plan->targetIndex, 0);
    EXPECT_EQ(plan->requestCount, 2);
  }
  EXPECT_FALSE(ScenePlanner::MakeEvasionPlan({}, Slate(), 0));
  GetInfomationTable().Clear();
}

TEST(CombinationPlanTest, TheBestEnabledRecordWhosePartnersAreAllPresentOpensTheBattle) {
  constexpr uint32_t kUnitB = 130000200u;
  struct Row {
    uint32_t key;
    uint8_t enabled;
    uint8_t mode;
    uint8_t priority;
    uint32_t partnerUnit;
  };
  // 20001 is disabled, 20002 has an unknown mode, 20003 wants a partner
  // that is missing, 20004 and 20005 fit (20005 ranks better).
  const Row rows[] = {{20001, 0, 0, 0, kUnitB},
                      {20002, 1, 1, 0, kUnitB},
                      {20003, 1, 0, 0, kUnitA + 7},
                      {20004, 1, 2, 2, kUnitB},
                      {20005, 1, 0, 1, kUnitB}};
  Image animation;
  animation.Header<AnimationTable>(5);
  for (const Row& row : rows) {
    const size_t at = animation.Record(SceneConditionRecord::kSize);
    animation.Set(at + F::kKey, row.key, 4);
    animation.Set(at + F::kTargetHpMax, 100, 1);
    animation.Set(at + F::kComboEnabled, row.enabled, 1);
    animation.Set(at + F::kComboMode, row.mode, 1);
    animation.Set(at + F::kPriority, row.priority, 1);
    animation.Set(at + F::kPartners, row.partnerUnit, 4);
  }
  animation.Strings();
  ASSERT_TRUE(GetAnimationTable().SetData(animation.Data(), animation.bytes.size()));

  Slate slate;
  SceneRequest q;
  q.unitId = kUnitA;
  q.pilotId = kPilot;
  slate.requests[0] = {q, q, q};
  slate.requests[0][2].unitId = kUnitB;
  slate.requests[1] = {q};
  std::unique_ptr<ScenePlan> plan = ScenePlanner::PlanBattle(slate);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->record.Key(), 20005u);
  EXPECT_EQ(plan->kindCode, 1u);
  ASSERT_EQ(plan->requestCount, 2);
  EXPECT_EQ(plan->requestIndices[1], 2);
  EXPECT_EQ(GetAnimationTable().Find(20005).UseCount(), 1u);
  GetAnimationTable().Clear();
}

// Clears the battle tables a test loads from its own images, however the
// test ends.
struct TablesGuard {
  ~TablesGuard() {
    GetAnimationTable().Clear();
    GetInfomationTable().Clear();
  }
};

// "kind/leader" of every plan, lists separated by " | ".
std::string Layout(const std::vector<PlanList>& lists) {
  std::string out;
  for (const PlanList& list : lists) {
    if (!out.empty()) out += " |";
    for (const auto& plan : list)
      out += " " + std::to_string(plan->kindCode) + "/" + std::to_string(plan->Leader());
  }
  return out;
}

TEST(CompleteSideTest, ReactionsAndEvasionsFollowTheLastAttackOfTheirLists) {
  const TablesGuard guard;
  // The target's reaction key 30100 names one reaction record that shows
  // bullets of category 'a' (four either way); its evasion entry 0 fits
  // any weapon.
  Image animation;
  animation.Header<AnimationTable>(1);
  const size_t r = animation.Record(SceneConditionRecord::kSize);
  animation.Set(r + F::kKey, 30101, 4);
  animation.Set(r + F::kTargetHpMax, 100, 1);
  animation.Set(r + F::kBulletMode, 1, 1);
  animation.Set(r + F::kHitBullets, 9999, 2);
  animation.Set(r + F::kMissBullets, 9999, 2);
  for (size_t i = 0; i < 5; ++i) animation.Set(r + F::kBulletCategories + i, i == 0 ? 1 : 4, 1);
  animation.Strings();
  ASSERT_TRUE(GetAnimationTable().SetData(animation.Data(), animation.bytes.size()));
  Image info;
  info.Header<InfomationTable>(1);
  const size_t at = info.Record(InfoRecord::kSize);
  info.Set(at, kUnitA, 4);
  info.Set(at + 44, 30100, 4);
  info.Set(at + 188, 10, 4);
  info.Strings({{10, "evade"}});
  ASSERT_TRUE(GetInfomationTable().SetData(info.Data(), info.bytes.size()));
  std::vector<uint8_t> weapon(WeaponRecord::kSize, 0);
  weapon[4 + 3] = 0x08;  // effect code letter 'a'
  weapon[12] = 1;        // one bullet on a hit
  weapon[14] = 1;        // one on a miss

  struct Case {
    const char* name;
    int32_t hits;
    const char* layout;
    uint32_t uses;
  };
  // Leader 0's reaction (the main one) and leader 1's (which covers 2)
  // go after the last attack of the last list led by another request.
  const Case cases[] = {
      {"attacks that hit get reactions", 1, " 2/0 | 2/1 6/1 | 2/2 3/0 3/1", 2},
      {"attacks that all missed are evaded", 0, " 2/0 | 2/1 6/1 | 2/2 7/0 7/1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    animation.Set(r + F::kUseCount, 0, 4);  // no plays yet
    Slate slate;
    SceneRequest q;
    q.unitId = q.sceneUnitId = q.modelUnitId = kUnitA;
    q.pilotId = kPilot;
    q.maxHp = q.hp = 100;
    q.hitCount = c.hits;
    q.weaponRecord = WeaponRecord(weapon.data(), weapon.size());
    q.infoRecord = GetInfomationTable().Find(kUnitA);
    slate.requests[0].assign(3, q);
    slate.requests[1].assign(1, q);
    std::vector<PlanList> lists(3);
    auto add = [&](size_t list, uint32_t kind, int leader) {
      auto plan = std::make_unique<ScenePlan>();
      plan->kindCode = kind;
      plan->AddRequest(leader);
      lists[list].push_back(std::move(plan));
    };
    add(0, 2, 0);
    add(1, 2, 1);
    add(1, 6, 1);
    add(2, 2, 2);
    ScenePlanner::CompleteSide(&slate, 0, &lists);
    EXPECT_EQ(Layout(lists), c.layout);
    EXPECT_EQ(GetAnimationTable().Find(30101).UseCount(), c.uses);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slate.requests[0][static_cast<size_t>(i)].isTaken, 1);
    const ScenePlan& sub = *lists[2][2];
    EXPECT_EQ(sub.targetIndex, 0);
    ASSERT_EQ(sub.requestCount, c.hits != 0 ? 3 : 2);
    EXPECT_EQ(sub.requestIndices[c.hits != 0 ? 2 : 1], 2) << "request 2 joins leader 1's scene";
  }
}

TEST(GroupPlanTest, AGroupSceneNeedsItsMinimumOfSuitableMembers) {
  const TablesGuard guard;
  // 40001 (better ranked) wants 2 to 5 members of category 1; 40002 takes
  // 1 or 2.
  Image animation;
  animation.Header<AnimationTable>(2);
  const std::pair<uint32_t, uint8_t> rows[] = {{40001, 25}, {40002, 12}};
  for (const auto& [key, members] : rows) {
    const size_t r = animation.Record(SceneConditionRecord::kSize);
    animation.Set(r + F::kKey, key, 4);
    animation.Set(r + F::kTargetHpMax, 100, 1);
    animation.Set(r + F::kBgMask, 1, 2);
    animation.Set(r + F::kPriority, key == 40001 ? 0 : 1, 1);
    animation.Set(r + F::kUnitCategories + 1, members, 1);
  }
  animation.Strings();
  ASSERT_TRUE(GetAnimationTable().SetData(animation.Data(), animation.bytes.size()));
  std::vector<uint8_t> info(InfoRecord::kSize, 0);
  info[56] = 1;  // category 1 on plain terrain
  info[1404] = 0x40;
  info[1405] = 0x9C;  // scene key 40000: both records

  struct Case {
    const char* name;
    uint32_t thirdTerrain;  // 1 suits the records' mask, 2 does not
    uint32_t key;
    std::vector<int> requests;
  };
  const Case cases[] = {
      {"one suitable member", 2, 40002, {0, 1}},
      {"two suitable members", 1, 40001, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slate slate;
    slate.battleKind = 1;
    SceneRequest q;
    q.unitId = q.sceneUnitId = q.modelUnitId = kUnitA;
    q.pilotId = kPilot;
    q.maxHp = q.hp = 100;
    q.terrainFlags = 1;
    q.infoRecord = InfoRecord(info.data(), info.size());
    slate.requests[0].assign(3, q);
    slate.requests[0][2].terrainFlags = c.thirdTerrain;
    slate.requests[1].assign(1, q);
    PlanList plans = ScenePlanner::PlanGroupKind1(&slate);
    ASSERT_EQ(plans.size(), 1u) << "no second group scene once the first takes members";
    EXPECT_EQ(plans[0]->kindCode, 8u);
    EXPECT_EQ(plans[0]->record.Key(), c.key);
    EXPECT_EQ(std::vector<int>(plans[0]->requestIndices.begin(),
                               plans[0]->requestIndices.begin() + plans[0]->requestCount),
              c.requests);
  }
}

}  // namespace
}  // namespace Btl
