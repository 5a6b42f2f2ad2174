#include "common/source/module/tmap/playerturn/command/scatterability.h"

#include <string>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/animatedarearenderer.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"

namespace TMap {

namespace {
constexpr uint32_t kScatterPointerConfirm = 0x1;
constexpr uint32_t kScatterPointerCancel = 0x2;

int32_t ScatterReach(const Unit* user, uint16_t abilityId) {
  return user != nullptr ? user->FindUnitAbility(abilityId).getEffectRange() : 0;
}
}  // namespace

ScatterAbility::ScatterAbility(Unit* user, uint16_t abilityId)
    : Task(TaskType::kNone, true),
      user_(user),
      abilityId_(abilityId),
      range_(user, ScatterReach(user, abilityId), kRangeBudget) {}

ScatterAbility::~ScatterAbility() = default;

Task* ScatterAbility::Make(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  return subject != nullptr ? new ScatterAbility(subject, static_cast<uint16_t>(data)) : nullptr;
}

void ScatterAbility::InstallCommandTask() {
  MapControllerOperation::SetCommandTaskFactory(UnitCommand::kScatter, &ScatterAbility::Make);
}

bool ScatterAbility::FindScatter(const Unit& unit, int32_t* cost) {
  const Military::OptionPart ability = unit.FindUnitAbility(kAbilityId);
  if (!ability.isActive()) return false;
  if (cost != nullptr) *cost = ability.getEnCost();
  return true;
}

void ScatterAbility::Confirm() {
  TaskRegistry* root = GetRoot();
  const int32_t cost = user_->FindUnitAbility(abilityId_).getEnCost();
  user_->SetEn(user_->en - cost);
  uint32_t effectId = 0;
  if (abilityId_ == kAbilityId) {
    user_->state |= kStateFieldSpread;
    effectId = kFieldEffect;
  }
  const EffectList* list = GetMapEffectList();
  const std::string name =
      list != nullptr && effectId != 0 ? list->GetEffectName(effectId) : std::string();
  auto* effect = new EffectPlayer(name, user_->cell.x, user_->cell.y);
  effect->SetTypeId(kEffectType);
  if (root != nullptr) {
    root->AddTask(effect, kPriorityLast);
  } else {
    delete effect;
  }
  FocusCameraOnCell(user_->cell, false, true);
  stage_ = kWaitEffect;
}

void ScatterAbility::Update(const TaskParam& param) {
  if (user_ == nullptr) {
    End();
    return;
  }
  TaskRegistry* root = GetRoot();
  switch (stage_) {
    case kRangeGrowing:
      if (!range_.Step()) return;
      rangeRenderer_ =
          std::make_unique<CommandRangeRenderer>(user_, range_.GetResults(), kRangeScale);
      stage_ = kConfirm;
      [[fallthrough]];
    case kConfirm: {
      rangeRenderer_->Update(param);
      MapControllerOperation::ScrollCamera(param, true, true);
      const Input::ButtonState* b = param.buttons;
      const Input::MouseState* m = param.mouse;
      const bool cancel = (b != nullptr && (b->triggered & Input::kCancel) != 0) ||
                          (m != nullptr && (m->released & kScatterPointerCancel) != 0);
      const bool confirm = (b != nullptr && (b->triggered & Input::kConfirm) != 0) ||
                           (m != nullptr && (m->released & kScatterPointerConfirm) != 0);
      if (cancel) {
        End();
        return;
      }
      if (confirm) Confirm();
      return;
    }
    case kWaitEffect: {
      const auto* effect = root != nullptr
                               ? dynamic_cast<const EffectPlayer*>(root->FindTask(kEffectType))
                               : nullptr;
      if (effect != nullptr) {
        if (!effect->IsPlaying()) return;
        const EffectPlayerBase* player = effect->GetEnginePlayer();
        delay_ = kDelayShare * (player != nullptr ? player->GetDuration() : 0.0f);
      }
      stage_ = kArea;
      [[fallthrough]];
    }
    case kArea:
    default:
      if (scatterRenderer_ == nullptr) {
        clock_ += param.deltaTime;
        if (clock_ >= delay_) {
          scatterRenderer_ = std::make_unique<ScatterEffectRenderer>(range_.GetResults());
          scatterRenderer_->SetAlpha(0.0f);
          clock_ = 0.0f;
        }
      } else {
        scatterRenderer_->Update(param);
        float value = 1.0f;
        if (clock_ < kFadeSeconds) {
          value = clock_ / kFadeSeconds;
        } else if (clock_ > kHoldUntil) {
          value = (kAreaSeconds - clock_) / kFadeSeconds;
          if (value < 0.0f) value = 0.0f;
          rangeRenderer_->SetAlpha(value);
        }
        scatterRenderer_->SetAlpha(value);
        clock_ += param.deltaTime;
        if (clock_ >= kAreaSeconds) {
          rangeRenderer_->Update(param);
          End();
          return;
        }
      }
      rangeRenderer_->Update(param);
      return;
  }
}

void ScatterAbility::Draw(const TaskParam& param) {
  if (rangeRenderer_ != nullptr) rangeRenderer_->Draw(param);
  if (scatterRenderer_ != nullptr) scatterRenderer_->Draw(param);
}

void ScatterAbility::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (scatterRenderer_ != nullptr) scatterRenderer_->Terminate(param);
  if (rangeRenderer_ != nullptr) rangeRenderer_->Terminate(param);
}

void ScatterAbility::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = abilityId_ == kAbilityId ? kHelpMessage : -1;
}

}  // namespace TMap
