#include "common/source/module/battle/scene/scenevoice.h"

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scene/voicecode.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/sound/sound.h"
#include "native/log.h"

namespace Scene {

namespace {

SceneVoiceServices& Services() {
  static SceneVoiceServices services;
  return services;
}

// A spec id of kind U (bits 30-31 zero) is a pilot's unit; others are
// warships and their captains.
constexpr uint32_t kSpecKindShift = 30;

uint32_t ParseCharacter(const std::string& text) {
  Database::PackedSpecId id;
  return id.Parse(text.c_str()) ? id.value : 0;
}

uint32_t ParseLine(const std::string& text) {
  uint32_t code = 0;
  return Btl::VoiceCode::Parse(text.c_str(), &code) ? code : 0;
}

char LineLetter(uint32_t code) { return static_cast<char>((code >> 16) & 0xFF); }

// A scene where no one was hurt has no lines of being hit (E), and the
// lines of hitting (F) become the plain ones (S) of the same group.
uint32_t WithoutDamageLines(uint32_t code) {
  if (LineLetter(code) == 'E') return 0;
  if (LineLetter(code) == 'F') {
    const uint32_t first = ((code >> 8) & 0xFF) & 240u;
    return uint32_t{'S'} << 16 | first << 8 | (code & 0xFF);
  }
  return code;
}

const char* SizeLabel(int limit) { return limit == 0 ? "Small" : limit == 1 ? "Middle" : "Large"; }

}  // namespace

void SetSceneVoiceServices(const SceneVoiceServices& services) { Services() = services; }
const SceneVoiceServices& GetSceneVoiceServices() { return Services(); }

dav::RenderNode* SceneVoice::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  if (GetLocalFrame() >= 0 && !started) {
    Play(OverrideVolume());
    started = true;
  }
  return nullptr;
}

std::string SceneVoice::GetFileName() const {
  return node->file_holder().wave_holder().voice_node().voice_code() + ".at9";
}

int SceneVoice::GetSizeCode() const {
  switch (node->file_holder().wave_holder().voice_node().random_limit()) {
    case SceneEditorPb::RANDOM_LIMIT_SMALL:
      return 1;
    case SceneEditorPb::RANDOM_LIMIT_MIDDLE:
      return 4;
    case SceneEditorPb::RANDOM_LIMIT_LARGE:
      return 5;
  }
  return 0;
}

void SceneVoice::SetCharacterAndLine(const std::string& character, const std::string& line) {
  auto* voice = node->mutable_file_holder()->mutable_wave_holder()->mutable_voice_node();
  voice->set_voice_chara(character);
  voice->set_voice_code(line);
}

bool SceneVoice::Play(float volumeFactor) {
  if (channel >= 0) return false;
  const SceneEditorPb::VoiceNode& voice = node->file_holder().wave_holder().voice_node();
  const SceneRecord& record = GetSceneRecord();
  const int unit = GetUnitSlot();
  const SceneUnitEntry* entry = unit > 0 ? record.UnitAtSlot(unit) : nullptr;
  const uint32_t character = ParseCharacter(voice.voice_chara());
  uint32_t line = ParseLine(voice.voice_code());
  if (record.anyDamage == 0) line = WithoutDamageLines(line);
  const bool random =
      character != 0 && line != 0 && (((line >> 8) & 0xFF) == 0 || (line & 0xFF) == 0);
  const bool pilot = unit <= 0 || entry == nullptr || (entry->unitId >> kSpecKindShift) == 0;
  const uint32_t army = entry != nullptr ? entry->armyCode : 0;
  uint32_t result = line;
  if (random) {
    const SceneVoiceServices& services = Services();
    result = services.chooseLine != nullptr
                 ? services.chooseLine(record, unit, army, character, line, pilot, GetSizeCode())
                 : 0;
  }
  const std::string resultText = Btl::VoiceCode::ToString(result);
  native::Log(
      "Play Voice -- unit no %d, ch %d, is %s, source : %s, %s -> %s, random %s (<= %s) -> "
      "result voice : %s\n",
      unit, 1, pilot ? "pilot" : "captain", voice.voice_chara().c_str(), voice.voice_code().c_str(),
      resultText.c_str(), random ? "ON" : "OFF", SizeLabel(voice.random_limit()),
      resultText.c_str());
  if (result != 0 && character != 0) {
    Sound::Specific::Voice& player = Sound::Specific::GetVoice();
    player.PushParams();
    Sound::Specific::Base::Params& p = player.GetParams();
    p.playVolume = GetVolume() * volumeFactor;
    p.fadeTime = -1.0f;
    p.pause = false;
    p.loop = false;
    p.ownerTag = 0;
    p.ownerToken = static_cast<const SceneNodeContainer*>(this);
    const SceneVoiceServices& services = Services();
    const std::string speaker =
        services.speakerName != nullptr
            ? services.speakerName(army, entry != nullptr ? entry->requestIndex : 0, 0)
            : std::string();
    const bool refuseUsed = checksEnabled && record.voiceCast.IsFollower(unit) != 0;
    channel = player.playForBattle(static_cast<int>(army), 1, voice.voice_chara().c_str(),
                                   speaker.c_str(), resultText.c_str(), refuseUsed, checksEnabled,
                                   checksEnabled);
    player.PopParams();
  }
  played = true;
  return channel >= 0;
}

void SceneVoice::Stop() {
  if (OwnsChannel()) Sound::Specific::GetVoice().Stop(channel);
}

bool SceneVoice::IsPlaying() const {
  return OwnsChannel() && Sound::Specific::GetVoice().IsPlaying(channel);
}

bool SceneVoice::OwnsChannel() const {
  if (channel < 0 || channel >= Sound::kChannelCount) return false;
  const Sound::ChannelOwner& owner = Sound::Owners()[static_cast<size_t>(channel)];
  return owner.kind == Sound::ChannelKind::kVoice &&
         owner.token == static_cast<const SceneNodeContainer*>(this);
}

void SceneIdAssignVoice::Setup() {
  const int unit = GetUnitSlot();
  if (unit <= 0) native::Log("DataWarning !!! : 0 numbered IdAssignVoice exists\n");
  const SceneUnitEntry* entry = unit > 0 ? GetSceneRecord().UnitAtSlot(unit) : nullptr;
  const std::string character =
      entry != nullptr ? Database::PackedSpecId{entry->voiceIds[0]}.ToString() : std::string();
  SetCharacterAndLine(character, node->file_holder().wave_holder().voice_node().voice_code());
}

namespace {

// The scene unit's character and `line` into the voice, with the lines a
// free or result voice prints.
void AssignUnitVoice(SceneNodeContainer* voice, const char* kind, uint32_t line,
                     std::string* character, std::string* lineText) {
  const int unit = voice->GetUnitSlot();
  character->clear();
  lineText->clear();
  if (unit <= 0) {
    native::Log("DataWarning !!! : 0 numbered %s exists\n", kind);
    return;
  }
  const SceneUnitEntry* entry = voice->GetSceneRecord().UnitAtSlot(unit);
  if (entry != nullptr) *character = Database::PackedSpecId{entry->voiceIds[0]}.ToString();
  *lineText = Btl::VoiceCode::ToString(line);
}

}  // namespace

void SceneFreeVoice::Setup() {
  const SceneRecord& record = GetSceneRecord();
  const uint32_t file = record.currentFile < SceneRecord::kFileCount ? record.currentFile : 0;
  std::string character;
  std::string line;
  AssignUnitVoice(this, "FreeVoice", record.files[file].voice, &character, &line);
  SetCharacterAndLine(character, line);
  native::Log("Free Voice unit no %d uses : chara %s, voice %s\n", GetUnitSlot(), character.c_str(),
              line.c_str());
}

void SceneResultVoice::Setup() {
  std::string character;
  std::string line;
  AssignUnitVoice(this, "ResultVoice", GetSceneRecord().resultVoice, &character, &line);
  SetCharacterAndLine(character, line);
  native::Log("Result Voice unit no %d uses : chara %s, voice %s\n", GetUnitSlot(),
              character.c_str(), line.c_str());
}

}  // namespace Scene
