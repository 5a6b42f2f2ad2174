#include "common/source/module/battle/scenevoiceservices.h"

#include <string>
#include <utility>
#include <vector>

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

std::vector<Scene::SceneVoiceLine> ToSceneLines(const std::vector<RelayEntry>& entries) {
  std::vector<Scene::SceneVoiceLine> lines;
  lines.reserve(entries.size());
  for (const RelayEntry& e : entries) {
    lines.push_back(Scene::SceneVoiceLine{e.voiceId, e.unitNumber, e.crewIndex, e.line.code});
  }
  return lines;
}

std::vector<Scene::SceneVoiceLine> ChooseSceneRelay(const Scene::SceneRecord& record,
                                                    int unitNumber, uint32_t armyCode,
                                                    const uint32_t crewVoiceIds[6], float start,
                                                    float end, float gap, int mask,
                                                    uint32_t situationBits) {
  return ToSceneLines(ChooseRelayVoice(GetVoiceTable(), record.voiceCast, unitNumber, armyCode,
                                       crewVoiceIds, start, end, gap, mask, situationBits));
}

std::vector<Scene::SceneVoiceLine> ChooseSceneCombination(
    const Scene::SceneRecord& record, const std::vector<std::pair<int32_t, uint32_t>>& speakers,
    float start, float end, float gap, uint32_t situationBit) {
  std::vector<CombinationSpeaker> pairs;
  pairs.reserve(speakers.size());
  for (const auto& [unit, voice] : speakers) pairs.push_back(CombinationSpeaker{unit, voice});
  return ToSceneLines(ChooseCombinationVoice(GetVoiceTable(), record.voiceCast, pairs, start, end,
                                             gap, situationBit));
}

}  // namespace

void InstallSceneVoiceServices() {
  Scene::SceneVoiceServices services;
  services.chooseLine = ChooseSceneLine;
  services.speakerName = SpeakerName;
  services.chooseRelay = ChooseSceneRelay;
  services.chooseCombination = ChooseSceneCombination;
  services.lineSeconds = [](const std::string& character, const std::string& line) {
    return GetVoiceTable().GetLength(character.c_str(), line.c_str());
  };
  Scene::SetSceneVoiceServices(services);
}

void RemoveSceneVoiceServices() { Scene::SetSceneVoiceServices({}); }

}  // namespace Btl
