#include "common/source/module/tmap/script/blinkunit.h"

#include <cmath>

#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/system/sound/sound.h"

namespace TMap {

BlinkUnit::BlinkUnit(Unit* unit, float intervalSeconds, float durationSeconds)
    : ScriptProcedure(kNoType, false),
      unit_(unit),
      platform_(unit != nullptr ? unit->mount : nullptr),
      // NaN reads as no time at all.
      interval_(std::isnan(intervalSeconds) ? 0.0f : intervalSeconds),
      duration_(std::isnan(durationSeconds) ? 0.0f : durationSeconds) {}

void BlinkUnit::SetAlpha(float alpha) {
  if (unit_ != nullptr) unit_->SetPieceColor(1.0f, 1.0f, 1.0f, alpha);
  if (platform_ != nullptr) platform_->SetPieceColor(1.0f, 1.0f, 1.0f, alpha);
}

void BlinkUnit::Update(const TaskParam& param) {
  if (!started_) {
    started_ = true;
    Sound::Specific::GetSe().Play(kSound, nullptr);
    return;
  }
  if (last_) {
    SetAlpha(1.0f);
    End();
    return;
  }
  // The interval the time before this frame falls in: odd ones full, even
  // ones dim (an interval of no length stays in the first).
  const double intervals = interval_ > 0.0f ? std::floor(elapsed_ / interval_) : 0.0;
  const bool odd = std::fmod(intervals, 2.0) == 1.0;
  elapsed_ += param.deltaTime;
  SetAlpha(odd ? 1.0f : kDimAlpha);
  if (elapsed_ > duration_) last_ = true;
}

}  // namespace TMap
