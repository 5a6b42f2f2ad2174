#pragma once
// Test support: which sound effects a test step played. Each call names
// the effect channels started since the previous call (or since the start)
// and stops them, so that the next call sees only what comes after.

#include <string>
#include <vector>

#include "common/source/system/sound/sound.h"

namespace SoundTest {

inline std::vector<std::string> TakePlayedEffects() {
  std::vector<std::string> names;
  for (int i = 0; i < Sound::kChannelCount; ++i)
    if (Sound::Owners()[i].kind == Sound::ChannelKind::kSe && !Sound::Channels()[i].IsStopping())
      names.emplace_back(Sound::Owners()[i].name);
  Sound::Specific::GetSe().StopAll();
  // A step long enough for every stop fade to end; a channel's owner is
  // freed a step after its player stopped, so a few steps until no effect
  // channel is owned any more.
  constexpr int kFreeingSteps = 4;
  for (int step = 0; step < kFreeingSteps; ++step) {
    Sound::Update(1.0f);
    bool owned = false;
    for (const Sound::ChannelOwner& owner : Sound::Owners())
      owned = owned || owner.kind == Sound::ChannelKind::kSe;
    if (!owned) break;
  }
  return names;
}

}  // namespace SoundTest
