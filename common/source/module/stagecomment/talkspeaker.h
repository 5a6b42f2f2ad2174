#pragma once
// The speaker a script names by a character spec id text, shared by the
// map's talk functions and the stage talk: the character's id, name and
// picture (its face set). A text that names no character speaks under the
// caller's placeholder name and picture; an empty or missing text is
// nobody (no id). A named character is added to the profiles the player
// has met. Main thread only.

#include <string>

#include "common/source/module/database/specid.h"

namespace TMap {

struct TalkSpeaker {
  Database::SpecId id;
  std::string picture;
  std::string name;
};

TalkSpeaker SpeakerOfText(const char* text, const char* placeholderName,
                          const char* placeholderPicture);

}  // namespace TMap
