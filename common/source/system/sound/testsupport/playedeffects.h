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
  // Long enough for every stop fade to end and free its channel.
  Sound::Update(1.0f);
  return names;
}

}  // namespace SoundTest
