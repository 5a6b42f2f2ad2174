#include "common/source/module/tmap/playerturn/skill/executeskill.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/source/module/database/abilityvalue.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/skill/executereturn.h"
#include "common/source/module/tmap/playerturn/skill/executesalvage.h"

namespace TMap {

namespace {
constexpr float kSequential = -1.0f;
constexpr float kTogether = 0.0f;
constexpr int32_t kMpIncreaseCap = 32767;
// The animation an effect's alternate set plays.
constexpr uint8_t kAlternateAnimation = 1;

ExecuteSkill::TensionDisplayFactory gTensionDisplayFactory = nullptr;

// A map effect by number in the running map's list, following `unit`.
EffectPlayer* MakeUnitEffect(uint32_t number, const Unit& unit, uint8_t animation) {
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(number) : std::string();
  auto* effect = new EffectPlayer(name, unit.cell.x, unit.cell.y, animation);
  effect->flags |= EffectPlayer::kFlagFollowUnit;
  return effect;
}

bool IsReturnCode(uint16_t code) {
  return code == ExecuteSkill::kCodeReturnA || code == ExecuteSkill::kCodeReturnB ||
         code == ExecuteSkill::kCodeReturnC;
}

// The pilot's tension level (0 without a member).
int PilotTensionLevel(const Unit& unit) {
  const Military::Member* member = unit.GetMember();
  return member != nullptr ? member->getPilotTensionLevel() : 0;
}
}  // namespace

void ExecuteSkill::SetTensionDisplayFactory(TensionDisplayFactory factory) {
  gTensionDisplayFactory = factory;
}

ExecuteSkill::ExecuteSkill(const Military::SkillRef& skill, Unit* user, Unit* target)
    : ExecuteSkill(skill, user,
                   target != nullptr ? std::vector<Unit*>{target} : std::vector<Unit*>{}) {}

ExecuteSkill::ExecuteSkill(const Military::SkillRef& skill, Unit* user, std::vector<Unit*> targets)
    : SimpleTaskManager(kTypeId, true, kSequential),
      skill_(skill),
      user_(user),
      targets_(std::move(targets)) {
  SetManagerFlags(kFlagEndWhenEmpty);
}

void ExecuteSkill::Initialize(const TaskParam& param) {
  SimpleTaskManager::Initialize(param);
  if (user_ == nullptr) {
    End();
    return;
  }
  const uint8_t kind = skill_.getTargetKind();
  Unit* focus = user_;
  if ((kind == 1 || kind == 5) && !targets_.empty()) focus = targets_.front();

  bool alternate = false;
  const uint16_t effectId = skill_.getEffectId(&alternate);
  const uint16_t code = skill_.getEffectCode();
  const bool targetEffects = effectId != 0 && !targets_.empty();
  const bool raisesMp = skill_.getMpIncrease() != 0 || code == kCodeTensionUp;

  Add(new MoveCursor(focus, -1.0f, true, false, false, 0.0f));
  Add(MakeUnitEffect(kActivationEffect, *focus, 0));
  // Once the activation effect is gone, the rest starts together. An MP
  // raise without target effects listens to the activation effect itself
  // (a child hears one listener).
  if (targetEffects || !raisesMp) ChangeIntervalAfterLast(kTogether);

  EffectPlayer* firstTargetEffect = nullptr;
  if (effectId != 0) {
    for (Unit* target : targets_) {
      EffectPlayer* effect = MakeUnitEffect(effectId, *target, alternate ? kAlternateAnimation : 0);
      effect->drawPriority = kEffectDrawPriority;
      if (firstTargetEffect == nullptr) firstTargetEffect = effect;
      Add(effect);
    }
  }

  if (skill_.getMpIncrease() != 0) {
    SetLastChildListener(&mpUp_);
    return;
  }
  if (code == kCodeTensionUp) {
    SetLastChildListener(&mpUpEx_);
  } else if (IsReturnCode(code)) {
    Add(new ExecuteReturn(firstTargetEffect, focus, this));
  } else if (code == kCodeSalvage) {
    EffectPlayer* salvage = MakeUnitEffect(kSalvageEffect, *focus, 1);
    salvage->drawPriority = kEffectDrawPriority;
    Add(salvage);
    Add(new ExecuteSalvage(user_, salvage, targets_));
  }
}

void ExecuteSkill::Update(const TaskParam& param) {
  SimpleTaskManager::Update(param);
  if (GetState() == kEnded && !applied_) ApplyResults();
}

void ExecuteSkill::ApplyResults() {
  applied_ = true;
  const bool recover = !skill_.grantsAbility() && skill_.isDescriptionKind(0);
  for (Unit* target : targets_) {
    if (target == nullptr) continue;
    if (!recover) {
      target->AddExtraAbility(skill_.getEffectCode());
      continue;
    }
    const int32_t hp = Database::ScaleByPercent(skill_.getHpRecovery(), target->GetMaxHp());
    if (hp != 0) target->SetHp(target->GetHp() + hp);
    const int32_t en = Database::ScaleByPercent(skill_.getEnRecovery(), target->GetMaxEn());
    if (en != 0) target->SetEn(target->GetEn() + en);
  }
  if (countUse && user_ != nullptr) {
    ++user_->skillUseCount;
    if (TaskRegistry* root = GetRoot()) {
      root->CountUse(skill_.getEffectCode(), user_->IsRaidGroupMember());
    }
  }
}

void ExecuteSkill::ShowTensionChange(Unit* unit, int previousLevel) {
  if (gTensionDisplayFactory == nullptr) return;
  // The interval is negative by now: the displays play one by one.
  Add(gTensionDisplayFactory(unit, previousLevel, false));
}

void ExecuteSkill::ExecuteMpUp::OnTaskRemoved(Task* task) {
  (void)task;
  owner_->SetInterval(kSequential);
  for (Unit* target : owner_->targets_) {
    const Military::Member* member = target != nullptr ? target->GetMember() : nullptr;
    if (member == nullptr) continue;
    const int32_t increase = std::min(
        Database::ScaleByPercent(owner_->skill_.getMpIncrease(), member->getPilotTensionMax()),
        kMpIncreaseCap);
    const int previous = member->getPilotTensionLevel();
    if (target->SetMp(target->GetMp() + increase) > previous) {
      owner_->ShowTensionChange(target, previous);
    }
  }
}

void ExecuteSkill::ExecuteMpUpEx::OnTaskRemoved(Task* task) {
  (void)task;
  owner_->SetInterval(kSequential);
  for (Unit* target : owner_->targets_) {
    if (target == nullptr) continue;
    const int level = PilotTensionLevel(*target);
    if (level >= kTopTensionLevelForRaise) continue;
    target->SetTensionLevel(level + 1);
    owner_->ShowTensionChange(target, level);
  }
}

}  // namespace TMap
