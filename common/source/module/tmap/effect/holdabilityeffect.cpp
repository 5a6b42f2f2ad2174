#include "common/source/module/tmap/effect/holdabilityeffect.h"

#include <algorithm>
#include <string>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"

namespace TMap {

namespace {

dav::math::Vector3 CellCentre(CellPos cell) {
  const float grid = GetMapConstants().gridSize;
  return {(static_cast<float>(cell.x) + 0.5f) * grid, 0.0f,
          (static_cast<float>(cell.y) + 0.5f) * grid};
}

// Still loading or playing: a player that failed has ended.
bool Alive(const EffectPlayer& effect) { return effect.GetState() != Task::kEnded; }

}  // namespace

HoldAbilityEffect::HoldAbilityEffect(CellPos target, const std::vector<CellPos>& sources)
    : Task(kTypeId, true), targetPosition_(CellCentre(target)), targetCell_(target) {
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(kFlightEffect) : std::string();
  for (const CellPos& source : sources) {
    auto effect = std::make_unique<EffectPlayer>(name, source.x, source.y, 0);
    effect->SetInputEnabled(false);
    effect->flags |= EffectPlayer::kFlagStartPaused;
    effect->priorityOverride = kEffectPriority;
    flights_.push_back({CellCentre(source), std::move(effect)});
  }
  if (!sources.empty()) FocusCameraOnCell(sources.front(), false, true);
}

HoldAbilityEffect::~HoldAbilityEffect() = default;

const EffectPlayer* HoldAbilityEffect::GetEffect(size_t index) const {
  return index < flights_.size() ? flights_[index].effect.get() : nullptr;
}

void HoldAbilityEffect::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = -2;
}

void HoldAbilityEffect::Initialize(const TaskParam& param) {
  if (flights_.empty()) {
    End();
    return;
  }
  for (Flight& flight : flights_) flight.effect->Initialize(param);
}

void HoldAbilityEffect::Update(const TaskParam& param) {
  for (Flight& flight : flights_) {
    if (Alive(*flight.effect)) flight.effect->Update(param);
  }
  switch (phase_) {
    case kLoading: {
      for (const Flight& flight : flights_) {
        if (Alive(*flight.effect) && !flight.effect->IsPlaying()) return;
      }
      for (Flight& flight : flights_) {
        if (!Alive(*flight.effect)) continue;
        flight.effect->SetPaused(false);
        if (const EffectPlayerBase* engine = flight.effect->GetEnginePlayer())
          holdSeconds_ = 2.0f * engine->GetDuration();
      }
      if (TaskRegistry* root = GetRoot())
        root->AddTask(new CameraAction(targetCell_, kFlightSeconds), kPriorityLast);
      phase_ = kFlying;
      return;
    }
    case kFlying: {
      elapsed_ += param.deltaTime;
      const float f = std::min(elapsed_, kFlightSeconds) / kFlightSeconds;
      for (Flight& flight : flights_) {
        if (!Alive(*flight.effect)) continue;
        flight.effect->SetPosition(flight.start + (targetPosition_ - flight.start) * f);
      }
      if (elapsed_ > kFlightSeconds) phase_ = kHolding;
      return;
    }
    case kHolding: {
      elapsed_ += param.deltaTime;
      const TaskRegistry* root = GetRoot();
      if (elapsed_ > holdSeconds_ &&
          (root == nullptr || root->FindTask(CameraAction::kTypeMove) == nullptr)) {
        End();
      }
      return;
    }
    default:
      return;
  }
}

void HoldAbilityEffect::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  for (Flight& flight : flights_) flight.effect->Terminate(param);
}

void HoldAbilityEffect::Draw(const TaskParam& param) {
  for (Flight& flight : flights_) {
    if (Alive(*flight.effect)) flight.effect->Draw(param);
  }
}

}  // namespace TMap
