#pragma once
// Names that voice and sound-effect nodes of a battle scene turn into
// files or ids. Scene files come from packages, so a name becomes a file
// name only in the form the scene format gives it; anything else is
// refused and the node plays nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Scene {

// The voice file of a voice code, code + ".at9", when the code is exactly
// a letter and four digits.
std::optional<std::string> VoiceFileName(std::string_view voiceCode);

// The packed speaking character of a voice_chara text: exactly eleven
// characters, a letter, four digits, a kind letter (U, W, C or N) and five
// digits; 0 (no character) otherwise.
uint32_t VoiceCharacter(std::string_view text);

// The sound-effect file of a cue name, name + ".hqa", when the name is 1 to
// 64 letters, digits, '_', '-' or '.' and names no folder ("." or "..").
std::optional<std::string> SoundEffectFileName(std::string_view cueName);

}  // namespace Scene
