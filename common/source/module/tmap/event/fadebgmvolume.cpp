#include "common/source/module/tmap/event/fadebgmvolume.h"

#include <algorithm>
#include <cmath>

#include "common/source/system/sound/sound.h"

namespace TMap {

FadeBgmVolume::FadeBgmVolume(float targetVolume, float seconds)
    : ScriptProcedure(kType, false),
      start_(Sound::Specific::GetBgm().GetVolume()),
      // NaN reads as silence rather than reaching the player.
      target_(std::isnan(targetVolume) ? 0.0f : std::clamp(targetVolume, 0.0f, 1.0f)),
      duration_(std::isnan(seconds) ? 0.0f : seconds) {}

void FadeBgmVolume::Update(const TaskParam& param) {
  if (GetState() == kEnded) return;
  elapsed_ += std::max(param.deltaTime, 0.0f);
  if (!(elapsed_ < duration_)) {
    Finish();
    return;
  }
  Sound::Specific::GetBgm().SetVolume(start_ + (target_ - start_) * (elapsed_ / duration_));
}

void FadeBgmVolume::Finish() {
  if (GetState() == kEnded) return;
  Sound::Specific::GetBgm().SetVolume(target_);
  elapsed_ = duration_;
  End();
}

}  // namespace TMap
