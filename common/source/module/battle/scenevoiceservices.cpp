#include "common/source/module/battle/scenevoiceservices.h"

#include <string>

#include "common/source/module/battle/scene/scenevoice.h"
#include "common/source/module/battle/scenerequest.h"
#include "common/source/module/battle/slate.h"
#include "common/source/module/battle/voiceselection.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/voicekey.h"

namespace Btl {

namespace {

uint32_t ChooseSceneLine(const Scene::SceneRecord& record, int unitNumber, uint32_t armyCode,
                         uint32_t character, uint32_t line, bool pilot, int sizeCode) {
  return ChooseVoiceLine(GetVoiceTable(), record.voiceCast, unitNumber, armyCode, character, line,
                         pilot ? 1 : 0, sizeCode);
}

std::string SpeakerName(uint32_t armyCode, int32_t requestIndex, int crewSlot) {
  if (requestIndex < 0 || crewSlot < 0 || crewSlot >= 6) return {};
  const Slate& slate = GetSlate();
  for (const std::vector<SceneRequest>& side : slate.requests) {
    if (static_cast<size_t>(requestIndex) >= side.size()) continue;
    const SceneRequest& q = side[static_cast<size_t>(requestIndex)];
    if (q.armyCode != armyCode) continue;
    const auto slot = static_cast<size_t>(crewSlot);
    if (const Military::Character* own = q.ownCharacters[slot]) {
      const char* name = own->getName();
      return name != nullptr ? name : "";
    }
    // The pilot stands in crew slot 0 when the crew list leaves it empty.
    const uint32_t id = q.crewIds[slot] != 0 || crewSlot != 0 ? q.crewIds[slot] : q.pilotId;
    const std::string text = Database::PackedSpecId{id}.ToString();
    const Database::CharacterSpec spec = Database::FindCharacterSpecByText(text.c_str());
    const char* name = spec ? spec.GetName() : nullptr;
    return name != nullptr ? name : "";
  }
  return {};
}

}  // namespace

void InstallSceneVoiceServices() {
  Scene::SceneVoiceServices services;
  services.chooseLine = ChooseSceneLine;
  services.speakerName = SpeakerName;
  Scene::SetSceneVoiceServices(services);
}

void RemoveSceneVoiceServices() { Scene::SetSceneVoiceServices({}); }

}  // namespace Btl
