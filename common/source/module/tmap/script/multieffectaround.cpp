#include "common/source/module/tmap/script/multieffectaround.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {

namespace {

// A spot this close to the reference point in both x and z is drawn again
// (up to ten draws in all).
constexpr int kSpotDraws = 10;
constexpr float kReference = std::numeric_limits<float>::min();

}  // namespace

MultiEffectAroundUnit::MultiEffectAroundUnit(Unit* unit, const std::string& name, int32_t radius,
                                             int32_t count, float interval, float scale,
                                             float playSpeed)
    : ScriptProcedure(kNoType, false),
      interval_(std::isfinite(interval) && interval > 0.0f ? interval : 0.0f),
      radius_(std::clamp<int32_t>(radius, 0, kMaxRadius)),
      scale_(scale),
      playSpeed_(playSpeed),
      unit_(unit) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || unit == nullptr) return;
  for (int32_t i = 0; i < std::min(count, kMaxCount); ++i) {
    auto* effect = new EffectPlayer(name, unit->cell.x, unit->cell.y);
    effect->flags |= EffectPlayer::kFlagStartPaused;
    effects_.push_back(effect->GetHandle());
    root->AddTask(effect, kPriorityLast);
  }
}

void MultiEffectAroundUnit::Place(EffectPlayer* effect) {
  const float grid = GetMapConstants().gridSize;
  const dav::math::Vector3 centre = unit_->GetWorldPosition(true);
  MersenneTwister& random = GetSharedRandom();
  dav::math::Vector3 spot = centre;
  if (radius_ < 1) {
    spot.x += MersenneTwister::NextFloat(random, -grid / 3.0f, grid / 3.0f);
    spot.z += MersenneTwister::NextFloat(random, -grid / 3.0f, grid / 3.0f);
  } else {
    const float reach = static_cast<float>(radius_) * grid;
    for (int draw = 0; draw < kSpotDraws; ++draw) {
      spot = centre;
      spot.x += MersenneTwister::NextFloat(random, -reach, reach);
      spot.z += MersenneTwister::NextFloat(random, -reach, reach);
      if (std::fabs(spot.x - kReference) > grid / 2.0f &&
          std::fabs(spot.z - kReference) > grid / 2.0f)
        break;
    }
  }
  effect->SetPosition(spot);
  effect->SetPaused(false);
}

void MultiEffectAroundUnit::Update(const TaskParam& param) {
  if (effects_.empty()) {
    End();
    return;
  }
  if (state_ == 0) {
    // A copy that failed to load never plays: the rest go on without it.
    for (const EffectHandle& handle : effects_) {
      const EffectPlayer* effect = handle.Get();
      if (effect != nullptr && !effect->IsPlaying()) return;
    }
    for (const EffectHandle& handle : effects_) {
      if (EffectPlayer* effect = handle.Get()) {
        effect->SetEngineScale(scale_);
        effect->SetEngineSpeed(playSpeed_);
      }
    }
    if (EffectPlayer* first = effects_[0].Get()) Place(first);
    nextIndex_ = 1;
    state_ = 1;
    return;
  }
  timer_ += param.deltaTime;
  const auto count = static_cast<int32_t>(effects_.size());
  if (nextIndex_ < count && timer_ > static_cast<float>(nextIndex_) * interval_) {
    if (EffectPlayer* effect = effects_[static_cast<size_t>(nextIndex_)].Get()) Place(effect);
    ++nextIndex_;
  }
  if (effects_.back().IsDone()) End();
}

void MultiEffectAroundUnit::Terminate(const TaskParam& param) {
  ScriptProcedure::Terminate(param);
  for (size_t i = static_cast<size_t>(std::max(nextIndex_, 0)); i < effects_.size(); ++i) {
    if (EffectPlayer* effect = effects_[i].Get()) effect->End();
  }
}

}  // namespace TMap
