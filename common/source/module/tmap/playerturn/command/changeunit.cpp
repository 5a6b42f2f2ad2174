#include "common/source/module/tmap/playerturn/command/changeunit.h"

#include <string>

#include "common/source/module/database/machinespec.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"

namespace TMap {

namespace {
struct ChangeEffect {
  uint32_t number = 0;        // 0: none
  int32_t drawPriority = -1;  // -1: the effect's own
};
struct ChangeEffects {
  ChangeEffect main;
  ChangeEffect second;
};

// The effects of each kind of change.
ChangeEffects EffectsOfKind(int32_t kind) {
  switch (kind) {
    case 5:
      return {{40045, -1}, {10028, 150199}};
    case 6:
      return {{40044, 202001}, {}};
    case 16:
    case 17:
    case 18:
      return {{10028, -1}, {}};
    case 19:
      return {{40024, -1}, {}};
    default:
      return {};
  }
}

std::unique_ptr<EffectPlayer> MakeChangeEffect(const ChangeEffect& e, const Unit& unit) {
  if (e.number == 0) return nullptr;
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(e.number) : std::string();
  auto effect = std::make_unique<EffectPlayer>(name, unit.cell.x, unit.cell.y);
  effect->priorityOverride = e.drawPriority;
  return effect;
}
}  // namespace

ChangeUnit::ChangeUnit(Unit* unit, int32_t kind) : Task(kTypeId, true), unit_(unit), kind_(kind) {}

ChangeUnit::~ChangeUnit() = default;

Task* ChangeUnit::Make(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  return subject != nullptr ? new ChangeUnit(subject, static_cast<int32_t>(data)) : nullptr;
}

void ChangeUnit::InstallCommandTasks() {
  MapControllerOperation::SetCommandTaskFactory(UnitCommand::kTransform, &ChangeUnit::Make);
  MapControllerOperation::SetCommandTaskFactory(UnitCommand::kPilotForm, &ChangeUnit::Make);
}

void ChangeUnit::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  if (unit_ == nullptr) {
    End();
    return;
  }
  const auto kind = static_cast<uint8_t>(kind_);
  if (unit_->IsAboard()) {
    unit_->ChangeForm(kind, true);
    End();
    return;
  }
  if (ResourceManager* manager = FindResourceManager(GetRoot())) {
    const Database::MachineSpec target = unit_->GetFormChangeTarget(kind, 0);
    piecePackage_ = manager->LoadKomaPkd(target ? target.GetId() : Database::SpecId(), false);
  }
  MakeEffects();
}

void ChangeUnit::MakeEffects() {
  const ChangeEffects effects = EffectsOfKind(kind_);
  mainEffect_ = MakeChangeEffect(effects.main, *unit_);
  secondEffect_ = MakeChangeEffect(effects.second, *unit_);
}

bool ChangeUnit::IsRunning(const EffectPlayer* effect) {
  return effect != nullptr && effect->GetState() != kEnded;
}

bool ChangeUnit::IsStarting(const EffectPlayer* effect) {
  return IsRunning(effect) && !effect->IsPlaying();
}

void ChangeUnit::Update(const TaskParam& param) {
  if (GetState() == kEnded) return;
  for (EffectPlayer* effect : {mainEffect_.get(), secondEffect_.get()}) {
    if (IsRunning(effect)) effect->Update(param);
  }
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  switch (phase_) {
    case kWaitLoad: {
      // Each effect plays its first frame, then holds still until the fade.
      for (EffectPlayer* effect : {mainEffect_.get(), secondEffect_.get()}) {
        if (IsStarting(effect)) return;
        if (IsRunning(effect)) effect->SetPaused(true);
      }
      if (piecePackage_ != nullptr && piecePackage_->GetState() < ResourceLoader::kReady) return;
      phase_ = kStartFade;
      [[fallthrough]];
    }
    case kStartFade:
      if (held_) return;
      if (kind_ == kKindHold) {
        root->StartTiming(kTimingHold, 0.0f, kHoldSeconds, this, false, true);
        phase_ = kFadeIn;
      } else {
        root->StartTiming(kTimingFadeOut, 0.0f, kFadeOutSeconds, this, false, true);
        phase_ = kFadedOut;
      }
      return;
    case kFadedOut:
      if (!unit_->IsReady() || root->IsTimingActive(kTimingFadeOut, this)) return;
      root->StartTiming(kTimingFadeIn, kFadeInDelay, kFadeInSeconds, this, false, true);
      phase_ = kFadeIn;
      [[fallthrough]];
    case kFadeIn:
      for (EffectPlayer* effect : {mainEffect_.get(), secondEffect_.get()}) {
        if (IsRunning(effect)) effect->SetPaused(false);
      }
      if (IsRunning(mainEffect_.get()) || IsRunning(secondEffect_.get()) ||
          root->IsTimingActive(kTimingFadeIn, this) || root->IsTimingActive(kTimingHold, this)) {
        return;
      }
      End();
      return;
    default:
      return;
  }
}

void ChangeUnit::Draw(const TaskParam& param) {
  for (EffectPlayer* effect : {mainEffect_.get(), secondEffect_.get()}) {
    if (IsRunning(effect)) effect->Draw(param);
  }
}

void ChangeUnit::OnTiming(TimingParameter* timing) {
  if (timing == nullptr || unit_ == nullptr) return;
  const int32_t id = timing->key.id;
  if (id == kTimingFadeOut) unit_->SetPieceColor(1.0f, 1.0f, 1.0f, 1.0f - timing->progress);
  if (id == kTimingFadeIn) unit_->SetPieceColor(1.0f, 1.0f, 1.0f, timing->progress);
  if ((id == kTimingFadeOut || id == kTimingHold) && timing->IsFinished()) {
    unit_->ChangeForm(static_cast<uint8_t>(kind_), true);
  }
}

void ChangeUnit::SetHeld(bool held) {
  held_ = held;
  for (EffectPlayer* effect : {mainEffect_.get(), secondEffect_.get()}) {
    if (IsRunning(effect)) effect->SetPaused(held);
  }
}

void ChangeUnit::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  for (EffectPlayer* effect : {mainEffect_.get(), secondEffect_.get()}) {
    if (effect != nullptr) effect->Terminate(param);
  }
  if (unit_ != nullptr) unit_->SetPieceColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void ChangeUnit::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -2;
}

}  // namespace TMap
