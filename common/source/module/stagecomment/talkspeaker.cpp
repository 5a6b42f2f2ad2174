#include "common/source/module/stagecomment/talkspeaker.h"

#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"

namespace TMap {

TalkSpeaker SpeakerOfText(const char* text, const char* placeholderName,
                          const char* placeholderPicture) {
  TalkSpeaker speaker;
  if (text == nullptr || text[0] == '\0') return speaker;
  speaker.id = Database::ParseSpecId(text);
  const Database::CharacterSpec spec = Database::FindCharacterSpecByText(text);
  if (!spec) {
    speaker.name = placeholderName;
    speaker.picture = placeholderPicture;
    return speaker;
  }
  speaker.id = spec.GetId();
  speaker.name = spec.GetName() != nullptr ? spec.GetName() : "";
  const Database::SpecId picture = spec.GetPictureId();
  if (!picture.IsNone()) speaker.picture = Database::formatSpecId(picture);
  Briefing::AddCharacterProfile(speaker.id);
  return speaker;
}

}  // namespace TMap
