#include "common/source/module/tmap/playerturn/skill/executeskill.h"
#include "common/source/module/flow/testsupport/screenframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/skill/executereturn.h"
#include "common/source/module/tmap/playerturn/skill/executesalvage.h"
#include "common/source/module/tmap/playerturn/testsupport/skillstage.h"
#include "common/source/module/tmap/testsupport/listbytes.h"

namespace TMap {
namespace {

constexpr float kFrame = 1.0f / 30.0f;
constexpr auto kSkillWaitLimit = std::chrono::seconds(60);
constexpr int32_t kTargetEffectPriority = 210000;

// Skills of the suite's own: 1xx aim at one unit (target kind 1), the
// others at the user's surroundings (kind 2); 2300 grants its code.
constexpr const char* kSkillPatch = R"(
# The suite's records stand in for the sample's own of these codes.
src['skills'] = [s for s in src['skills'] if s['code'] not in (510, 670, 720)]
src['skills'] += [
    {'code': 510, 'description': {'skill_target_kind': 2, 'skill_target_side': 1,
                                  'skill_effect': 10036}},
    {'code': 670, 'description': {'skill_target_kind': 1, 'skill_target_side': 1,
                                  'skill_effect': 10036}},
    {'code': 720, 'description': {'skill_target_kind': 2, 'skill_target_side': 2,
                                  'skill_effect': 10036, 'skill_effect_alternate': 1}},
    {'code': 2300, 'description': {'skill_target_kind': 2, 'skill_grants': 1}},
    {'code': 2301, 'description': {'skill_target_kind': 1, 'hp_recovery': -1005,
                                   'threshold': 50}},
    {'code': 2302, 'description': {'skill_target_kind': 2, 'tension_gain': 60}},
    {'code': 2303, 'description': {'skill_target_kind': 2, 'tension_gain': 1}},
]
)";

struct Shown {
  std::string label;
  int previousLevel;
};
std::vector<Shown> gShown;

// Stands for the tension display: it records its unit once it runs.
class RecordedDisplay final : public Task {
 public:
  RecordedDisplay(Unit* unit, int previousLevel)
      : Task(TaskType::kNone, false), unit_(unit), previous_(previousLevel) {}
  void Update(const TaskParam& param) override {
    (void)param;
    gShown.push_back({unit_->settings.label, previous_});
    End();
  }

 private:
  Unit* unit_;
  int previous_;
};
Task* MakeRecordedDisplay(Unit* unit, int previousLevel, bool alternative) {
  EXPECT_FALSE(alternative);
  return new RecordedDisplay(unit, previousLevel);
}

// The player's warship W at (2, 2) and its unit P at (4, 2), both with
// pilots; the opponent E at (7, 5) on a 10 x 8 plain.
class ExecuteSkillTest : public MoveTest::SkillStageTest {
 protected:
  static void SetUpTestSuite() { PrepareWorld(kSkillPatch); }

  void SetUp() override {
    SkillStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(
        ShowSkillStage({{0, true, false, MoveTest::kPlayerShip, 2, 2, "W", "G1300C00200"},
                        {0, false, true, MoveTest::kPlayerUnit, 4, 2, "P", "G1300C00300"},
                        {3, true, false, MoveTest::kEnemyUnit, 7, 5, "E"}}));
    p_ = world_->Labelled("P");
    e_ = world_->Labelled("E");
    ASSERT_NE(p_->GetMember(), nullptr);
    ASSERT_GT(p_->GetMember()->getPilotTensionMax(), 0);
    // The map's effect list names the skill's effects (their packages
    // are missing: they end at once, as the game's do when one fails).
    TMapTest::ListBytes list;
    list.Magic("TMEL").U32(3);
    list.U32(ExecuteSkill::kSalvageEffect).Text("salvage_flash");
    list.U32(ExecuteSkill::kActivationEffect).Text("skill_on");
    list.U32(10036).Text("skill_hit");
    list.U32(0);
    ASSERT_TRUE(effects_.ReadEffectList(list.Data(), list.Size()));
    SetMapEffectList(&effects_);
    allocateBriefingBuffers();
    Briefing::BBCaptureList::Clear();
    gShown.clear();
    ExecuteSkill::SetTensionDisplayFactory(&MakeRecordedDisplay);
  }
  void TearDown() override {
    ExecuteSkill::SetTensionDisplayFactory(nullptr);
    SetMapEffectList(nullptr);
    resetBriefingBuffers();
    MoveStageTest::TearDown();
  }

  void Frame() { RunStageFrame(TaskParam{&buttons_, &mouse_, kFrame, 0}); }
  // Runs the skill until the manager is gone.
  void Execute(ExecuteSkill* skill) {
    registry_.AddTask(skill, Task::kPriorityLast);
    testsupport::RunFramesUntil([&] { return !registry_.HoldsTask(skill); }, [this] { Frame(); },
                                kSkillWaitLimit);
    ASSERT_FALSE(registry_.HoldsTask(skill)) << "the skill ends once its children are gone";
  }
  int Level(const Unit* unit) const { return unit->GetMember()->getPilotTensionLevel(); }

  Unit* p_ = nullptr;
  Unit* e_ = nullptr;
  EffectList effects_;
};

// The children: the cursor to the focus unit, the activation effect on
// it, each target's effect, then the form's
// companions. Skills aimed at one unit centre on it, the others on the
// user.
TEST_F(ExecuteSkillTest, EachFormLinesUpItsEffectsAroundItsFocus) {
  struct Case {
    uint16_t code;
    std::vector<const char*> targets;
    const char* focus;
    bool targetEffects;  // the skill has a visual effect
    uint8_t targetAnimation;
    bool salvageEffect;
    uint16_t companion;
  };
  enum : uint16_t { kNone, kReturn, kSalvage };
  const Case cases[] = {
      {510, {"W", "P"}, "W", true, 0, false, kNone},
      {2302, {"W", "P"}, "W", false, 0, false, kNone},
      {670, {"P"}, "P", true, 0, false, kReturn},
      {720, {"E"}, "W", true, 1, true, kSalvage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<Unit*> targets;
    for (const char* label : c.targets) targets.push_back(world_->Labelled(label));
    // What the skill lines up as it starts (its first children end at
    // once here: the cursor has no camera to move).
    auto skill = std::make_unique<ExecuteSkill>(Skill(c.code), w_, targets);
    skill->Initialize(TaskParam{&buttons_, &mouse_, kFrame, 0});

    std::vector<Task*> children;
    for (size_t i = 0; i < skill->GetPendingCount(); ++i) children.push_back(skill->GetPending(i));
    const size_t targetEffects = c.targetEffects ? targets.size() : 0;
    const size_t expected =
        2 + targetEffects + (c.salvageEffect ? 1 : 0) + (c.companion != kNone ? 1 : 0);
    ASSERT_EQ(children.size(), expected);
    ASSERT_NE(dynamic_cast<MoveCursor*>(children[0]), nullptr);
    const auto* activation = dynamic_cast<EffectPlayer*>(children[1]);
    ASSERT_NE(activation, nullptr);
    EXPECT_EQ(activation->GetName(), "skill_on");
    const Unit* focus = world_->Labelled(c.focus);
    EXPECT_EQ(activation->cellX, focus->cell.x);
    EXPECT_EQ(activation->cellY, focus->cell.y);
    for (size_t i = 0; i < targetEffects; ++i) {
      const auto* effect = dynamic_cast<EffectPlayer*>(children[2 + i]);
      ASSERT_NE(effect, nullptr);
      EXPECT_EQ(effect->GetName(), "skill_hit");
      EXPECT_EQ(effect->cellX, targets[i]->cell.x);
      EXPECT_EQ(effect->drawPriority, kTargetEffectPriority);
      EXPECT_EQ(effect->ssaIndex, c.targetAnimation);
    }
    if (c.salvageEffect) {
      const auto* effect = dynamic_cast<EffectPlayer*>(children[2 + targetEffects]);
      ASSERT_NE(effect, nullptr);
      EXPECT_EQ(effect->GetName(), "salvage_flash");
      EXPECT_EQ(effect->cellX, focus->cell.x);
      EXPECT_EQ(effect->drawPriority, kTargetEffectPriority);
    }
    EXPECT_EQ(dynamic_cast<ExecuteSkill::ExecuteReturn*>(children.back()) != nullptr,
              c.companion == kReturn);
    EXPECT_EQ(dynamic_cast<ExecuteSkill::ExecuteSalvage*>(children.back()) != nullptr,
              c.companion == kSalvage);
    skill->Terminate(TaskParam{&buttons_, &mouse_, kFrame, 0});
  }
}

// Once everything has played: a recovery (a flat amount beyond 1,000 in
// magnitude) or a granted ability, and the use counted unless the
// selection cleared it.
TEST_F(ExecuteSkillTest, RecoveryOrGrantAndTheUseCount) {
  const int32_t maxHp = p_->GetMaxHp();
  const int32_t maxEn = p_->GetMaxEn();
  ASSERT_GT(maxHp, 10);
  p_->SetHp(maxHp / 2);
  p_->SetEn(0);
  auto* recovery = new ExecuteSkill(Skill(2301), w_, p_);
  Execute(recovery);
  EXPECT_EQ(p_->GetHp(), maxHp / 2 - 5) << "-1005 takes a flat 5";
  EXPECT_EQ(p_->GetEn(), maxEn / 2);
  EXPECT_EQ(w_->skillUseCount, 1);
  EXPECT_EQ(registry_.GetUseCount(2301, false), 1);

  auto* grant = new ExecuteSkill(Skill(2300), w_, std::vector<Unit*>{p_, e_});
  grant->countUse = false;
  Execute(grant);
  for (const Unit* u : {p_, e_}) {
    EXPECT_NE(std::find(u->extraAbilities.begin(), u->extraAbilities.end(), 2300),
              u->extraAbilities.end())
        << u->settings.label;
  }
  EXPECT_EQ(p_->GetHp(), maxHp / 2 - 5) << "a grant recovers nothing";
  EXPECT_EQ(w_->skillUseCount, 1) << "not counted";
  EXPECT_EQ(registry_.GetUseCount(2300, false), 0);
}

// MP raised by a share of the tension maximum shows each target whose
// level went up; the one-level raise stops at level 4. The displays run
// inside the skill, before it ends.
TEST_F(ExecuteSkillTest, TensionRaisesShowEachLevelGained) {
  const int32_t max = p_->GetMember()->getPilotTensionMax();

  p_->SetMp(0);
  const int before = Level(p_);
  Execute(new ExecuteSkill(Skill(2302), w_, p_));
  EXPECT_EQ(p_->GetMp(), std::min(max * 60 / 100, max));
  ASSERT_GT(Level(p_), before);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0].label, "P");
  EXPECT_EQ(gShown[0].previousLevel, before);

  gShown.clear();
  p_->SetMp(1);
  const int flat = Level(p_);
  Execute(new ExecuteSkill(Skill(2303), w_, p_));
  ASSERT_EQ(Level(p_), flat) << "1 % crosses no level";
  EXPECT_TRUE(gShown.empty());

  gShown.clear();
  p_->SetTensionLevel(2);
  w_->SetTensionLevel(4);
  ASSERT_EQ(Level(p_), 2);
  ASSERT_EQ(Level(w_), 4);
  Execute(new ExecuteSkill(Skill(510), w_, std::vector<Unit*>{w_, p_}));
  EXPECT_EQ(Level(p_), 3);
  EXPECT_EQ(Level(w_), 4) << "already at the top of the one-level raise";
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0].label, "P");
  EXPECT_EQ(gShown[0].previousLevel, 2);
}

// The return and salvage forms finish through the skill: the target goes
// aboard its warship with its action ended; the salvaged opponent goes
// into the capture list and off the map.
TEST_F(ExecuteSkillTest, ReturnAndSalvageFinishThroughTheSkill) {
  Execute(new ExecuteSkill(Skill(670), w_, p_));
  EXPECT_TRUE(p_->IsAboard());
  EXPECT_NE(p_->state & Unit::kStateFinished, 0u);

  const Database::SpecId product =
      Database::FindMachineSpec(e_->GetUnitRecord()->getSpecId()).GetId();
  Execute(new ExecuteSkill(Skill(720), w_, e_));
  EXPECT_EQ(e_->map, nullptr);
  EXPECT_EQ(Briefing::BBCaptureList::GetEntry(0), product);
  EXPECT_FALSE(Briefing::BBCaptureList::IsUsed(1));
}

}  // namespace
}  // namespace TMap
