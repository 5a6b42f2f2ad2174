#include "common/source/module/tmap/effect/piripirieffect.h"

#include <algorithm>
#include <utility>

#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"

namespace TMap {

PiriPiriEffect::PiriPiriEffect(Unit* unit, std::string effectName)
    : Task(TaskType::kNone, false), effectName_(std::move(effectName)), unit_(unit) {
  UpdateFootprint();
}

PiriPiriEffect::~PiriPiriEffect() {
  if (player_ != nullptr) {
    player_->Stop();
    player_->state = EffectPlayer::kStateFinished;
  }
}

void PiriPiriEffect::SetActive(bool on) {
  if (!on) {
    state_ = kOff;
    return;
  }
  if (player_ != nullptr) {
    // A player that failed or ended stays off: no second one is made.
    if (player_->IsPlaying()) state_ = kRunning;
    return;
  }
  player_ = std::make_unique<EffectPlayer>(effectName_, 0, 0, 0);
  player_->flags = static_cast<uint8_t>(player_->flags & ~EffectPlayer::kFlagFollowUnit);
  player_->priorityOverride = priority_;
  state_ = kLoading;
}

void PiriPiriEffect::SetDrawPriority(int32_t priority) {
  priority_ = priority;
  if (player_ != nullptr) {
    player_->priorityOverride = priority;
    player_->drawPriority = priority;
  }
}

void PiriPiriEffect::UpdateFootprint() {
  if (unit_ == nullptr) return;
  footprint_ = unit_->GetFootprint();
  unitCell_ = unit_->cell;
  unitDirection_ = unit_->direction;
  PickCell();
}

void PiriPiriEffect::PickCell() {
  const auto between = [](int a, int b) {
    return MersenneTwister::NextInt(GetSharedRandom(), std::min(a, b), std::max(a, b));
  };
  const int y =
      between(unitCell_.y + footprint_.lowCorner.y, unitCell_.y + footprint_.highCorner.y);
  const int x =
      between(unitCell_.x + footprint_.lowCorner.x, unitCell_.x + footprint_.highCorner.x);
  sparkPosition_ = CellPos{static_cast<int16_t>(x), static_cast<int16_t>(y)}.ToWorld(true);
}

void PiriPiriEffect::Update(const TaskParam& param) {
  if (player_ == nullptr) return;
  // A player that failed or ended is not run again: it has said so once.
  if (player_->state == EffectPlayer::kStateFinished ||
      player_->state == EffectPlayer::kStateFailed) {
    state_ = kOff;
    return;
  }
  player_->Update(param);
  const EffectPlayerBase* engine = player_->GetEnginePlayer();
  if (state_ == kLoading) {
    if (!player_->IsPlaying()) return;
    PickCell();
    lastTime_ = engine != nullptr ? engine->GetTime() : 0.0f;
    state_ = kRunning;
  }
  if (state_ != kRunning || engine == nullptr) return;
  const float now = engine->GetTime();
  // The animation started over: the sparks move to another cell.
  if (now < lastTime_) PickCell();
  dav::math::Vector3 at = sparkPosition_;
  if (unit_ != nullptr) {
    // Where the unit's piece is drawn: lifted for its layer, and moved
    // with the piece's own offsets.
    at = at + unit_->GetPieceOffset(unit_->terrainLayer) +
         dav::math::Vector3{unit_->cellOffset[0] + unit_->extraOffset[0], unit_->extraOffset[1],
                            unit_->cellOffset[1] + unit_->extraOffset[2]};
  }
  player_->SetPosition(at);
  lastTime_ = now;
}

void PiriPiriEffect::Draw(const TaskParam& param) {
  if (state_ == kRunning && player_ != nullptr) player_->Draw(param);
}

void PiriPiriEffect::Draw(int32_t key) {
  SetDrawPriority(key);
  Draw(TaskParam{});
}

void PiriPiriEffect::SetPosition(const dav::math::Vector3& position) {
  (void)position;
  if (unit_ != nullptr && (unit_->cell != unitCell_ || unit_->direction != unitDirection_)) {
    UpdateFootprint();
  }
}

void PiriPiriEffect::Stop(float fade) {
  (void)fade;
  state_ = kOff;
  if (player_ != nullptr) player_->Stop();
}

}  // namespace TMap
