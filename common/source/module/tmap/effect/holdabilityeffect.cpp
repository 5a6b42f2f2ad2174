#include "common/source/module/tmap/effect/holdabilityeffect.h"

#include <algorithm>
#include <string>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"

namespace TMap {

HoldAbilityEffect::HoldAbilityEffect(CellPos target, const std::vector<CellPos>& sources)
    : Task(kTypeId, true), targetPosition_(target.ToWorld(true)), targetCell_(target) {
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(kEffectNumber) : std::string();
  for (const CellPos& source : sources) {
    Flight flight;
    flight.start = source.ToWorld(true);
    flight.player = std::make_unique<EffectPlayer>(name, source.x, source.y, 0);
    flight.player->flags = static_cast<uint8_t>(
        (flight.player->flags | EffectPlayer::kFlagStartPaused) & ~EffectPlayer::kFlagFollowUnit);
    flight.player->priorityOverride = kPriority;
    flights_.push_back(std::move(flight));
  }
  if (!sources.empty()) FocusCameraOnCell(sources.front(), false, true);
}

HoldAbilityEffect::~HoldAbilityEffect() = default;

void HoldAbilityEffect::Initialize(const TaskParam& param) {
  (void)param;
  if (flights_.empty()) End();
}

void HoldAbilityEffect::Update(const TaskParam& param) {
  for (Flight& flight : flights_) flight.player->Update(param);
  // A player that failed has said so; it is not waited for.
  std::erase_if(flights_, [](const Flight& f) { return f.player->GetHandle().IsDone(); });
  switch (phase_) {
    case kLoading: {
      if (flights_.empty()) {
        End();
        return;
      }
      for (const Flight& flight : flights_) {
        if (!flight.player->IsPlaying()) return;
      }
      for (Flight& flight : flights_) {
        flight.player->SetPaused(false);
        const EffectPlayerBase* engine = flight.player->GetEnginePlayer();
        holdSeconds_ = 2.0f * (engine != nullptr ? engine->GetDuration() : 0.0f);
      }
      if (TaskRegistry* root = GetRoot())
        root->AddTask(new CameraAction(targetCell_, kFlightSeconds), kPriorityLast);
      phase_ = kFlying;
      break;
    }
    case kFlying: {
      elapsed_ += param.deltaTime;
      const float f = std::min(elapsed_, kFlightSeconds);
      for (Flight& flight : flights_)
        flight.player->SetPosition(flight.start + (targetPosition_ - flight.start) * f);
      if (elapsed_ > kFlightSeconds) phase_ = kHolding;
      break;
    }
    case kHolding: {
      elapsed_ += param.deltaTime;
      const TaskRegistry* root = GetRoot();
      if (elapsed_ > holdSeconds_ &&
          (root == nullptr || root->FindTask(CameraAction::kTypeMove) == nullptr))
        End();
      break;
    }
    default:
      break;
  }
}

void HoldAbilityEffect::Draw(const TaskParam& param) {
  for (Flight& flight : flights_) flight.player->Draw(param);
}

void HoldAbilityEffect::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = -2;
}

}  // namespace TMap
