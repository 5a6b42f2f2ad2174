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
  for (const Sound::Channel& ch : Sound::Channels())
    if (ch.kind == Sound::ChannelKind::kSe) names.emplace_back(ch.name);
  Sound::Specific::GetSe().StopAll();
  // Long enough for every stop fade to end and free its channel.
  Sound::Update(1.0f);
  return names;
}

}  // namespace SoundTest
