#include "common/source/module/battle/scene/scenevoice.h"

#include <algorithm>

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

// A battle line on the voice player's slot 1, owned by `node`, at that
// volume; the channel or -1.
int PlayBattleLine(const SceneNodeContainer* node, float volume, uint32_t army,
                   const char* character, const std::string& speaker, const char* line,
                   bool refuseUsed, bool checks) {
  Sound::Specific::Voice& player = Sound::Specific::GetVoice();
  player.PushParams();
  Sound::Specific::Base::Params& p = player.GetParams();
  p.playVolume = volume;
  p.fadeTime = -1.0f;
  p.pause = false;
  p.loop = false;
  p.ownerTag = 0;
  p.ownerToken = node;
  const int channel = player.playForBattle(static_cast<int>(army), 1, character, speaker.c_str(),
                                           line, refuseUsed, checks, checks);
  player.PopParams();
  return channel;
}

bool OwnsVoiceChannel(int channel, const SceneNodeContainer* node) {
  if (channel < 0 || channel >= Sound::kChannelCount) return false;
  const Sound::ChannelOwner& owner = Sound::Owners()[static_cast<size_t>(channel)];
  return owner.kind == Sound::ChannelKind::kVoice && owner.token == node;
}

// The channel plays for someone else now.
bool IsTakenByAnother(int channel) {
  if (channel < 0 || channel >= Sound::kChannelCount) return false;
  return Sound::Owners()[static_cast<size_t>(channel)].kind != Sound::ChannelKind::kNone;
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
    const SceneVoiceServices& services = Services();
    const std::string speaker =
        services.speakerName != nullptr
            ? services.speakerName(army, entry != nullptr ? entry->requestIndex : 0, 0)
            : std::string();
    const bool refuseUsed = checksEnabled && record.voiceCast.IsFollower(unit) != 0;
    channel = PlayBattleLine(this, GetVolume() * volumeFactor, army, voice.voice_chara().c_str(),
                             speaker, resultText.c_str(), refuseUsed, checksEnabled);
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

bool SceneVoice::OwnsChannel() const { return OwnsVoiceChannel(channel, this); }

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

void SceneCrossCutinVoice::Setup() {
  const SceneEditorPb::VoiceNode& voice = node->file_holder().wave_holder().voice_node();
  const SceneVoiceServices& services = Services();
  const float seconds = services.lineSeconds != nullptr
                            ? services.lineSeconds(voice.voice_chara(), voice.voice_code())
                            : 0.0f;
  // Frames of the line, truncated; two seconds when the table lacks it. A
  // length too long for a frame count is bounded.
  constexpr float kLongest = 1.0e8f;
  const int32_t frames =
      seconds > 0.0f ? static_cast<int32_t>(std::min(seconds, kLongest) * 30.0f) : 60;
  node->set_frame_count(frames);
  endFrame = int64_t{node->start_frame()} + frames;
}

bool SceneCrossCutinVoice::Play(float volumeFactor) {
  if (channel >= 0) return false;
  const SceneEditorPb::VoiceNode& voice = node->file_holder().wave_holder().voice_node();
  if (ParseCharacter(voice.voice_chara()) == 0 || ParseLine(voice.voice_code()) == 0) return false;
  Sound::Specific::Voice& player = Sound::Specific::GetVoice();
  player.PushParams();
  Sound::Specific::Base::Params& p = player.GetParams();
  p.playVolume = GetVolume() * volumeFactor;
  p.fadeTime = -1.0f;
  p.pause = false;
  p.loop = false;
  p.ownerTag = 0;
  p.ownerToken = static_cast<const SceneNodeContainer*>(this);
  channel = player.PlayBattleVoiceWithText(displayName.c_str(), voice.voice_chara().c_str(),
                                           voice.voice_code().c_str());
  player.PopParams();
  played = true;
  return channel >= 0;
}

// ---- Relays and combinations ----

void SceneRelayVoiceBase::OnStart() {
  SceneWaveHolder::OnStart();
  current = 0;
  wait = 0.0f;
}

void SceneRelayVoiceBase::Setup() {
  lines.clear();
  BuildLines(lines);
}

bool SceneRelayVoiceBase::Window(float* start, float* end) const {
  constexpr float kFrameSeconds = 1.0f / 30.0f;
  *start = static_cast<float>(
               node->file_holder().wave_holder().relay_voice_base_node().first_line_frame()) *
           kFrameSeconds;
  *end = static_cast<float>(GetDuration()) * kFrameSeconds;
  return *start <= *end;
}

float SceneRelayVoiceBase::Gap() const {
  return node->file_holder().wave_holder().relay_voice_base_node().line_gap();
}

void SceneRelayVoiceBase::Advance(float step) {
  if (GetLocalFrame() < 0 || current >= lines.size()) return;
  // A channel the pool has given to another sound before the gap began
  // stops the sequence. The pool frees a channel's record in the step its
  // line ends, so a freed channel is a line that ended: the gap runs.
  if (!(wait > 0.0f) && !OwnsChannel() && IsTakenByAnother(channel)) return;
  if (!played || Sound::Specific::GetVoice().IsPlaying(channel)) return;
  if (wait >= Gap()) {
    played = false;
    channel = -1;
    ++current;
    wait = 0.0f;
  } else {
    wait += step;
  }
}

dav::RenderNode* SceneRelayVoiceBase::Draw(SceneDrawParam& param,
                                           const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  if (GetLocalFrame() >= 0 && current < lines.size() && !played) Play(OverrideVolume());
  return nullptr;
}

bool SceneRelayVoiceBase::Play(float volumeFactor) {
  if (channel >= 0 || current >= lines.size()) return false;
  const SceneVoiceLine& l = lines[current];
  const std::string character = Database::PackedSpecId{l.character}.ToString();
  const std::string line = Btl::VoiceCode::ToString(l.line);
  const int unit = GetUnitSlot();
  native::Log(
      "Play Relay Voice -- unit no %d, ch %d, current crew index %d, source : %s, %s, random not "
      "support -> result voice : %s\n",
      unit, 1, static_cast<int>(current), character.c_str(), line.c_str(), line.c_str());
  if (l.character != 0 && l.line != 0) {
    const SceneRecord& record = GetSceneRecord();
    const SceneUnitEntry* speakerEntry = record.UnitAtSlot(l.unitNumber);
    const SceneVoiceServices& services = Services();
    const std::string speaker =
        speakerEntry != nullptr && speakerEntry->unitId != 0 && services.speakerName != nullptr
            ? services.speakerName(speakerEntry->armyCode, speakerEntry->requestIndex, l.crewIndex)
            : std::string();
    const SceneUnitEntry* own = record.UnitAtSlot(unit);
    const bool refuseUsed = checksEnabled && record.voiceCast.IsFollower(unit) != 0;
    channel = PlayBattleLine(this, GetVolume() * volumeFactor, own != nullptr ? own->armyCode : 0,
                             character.c_str(), speaker, line.c_str(), refuseUsed, checksEnabled);
  }
  played = channel >= 0;
  if (!played) {
    native::Log("Play relay voice failed... trying next chara at next frame\n");
    ++current;
  }
  return played;
}

void SceneRelayVoiceBase::Stop() {
  if (OwnsChannel()) Sound::Specific::GetVoice().Stop(channel);
}

bool SceneRelayVoiceBase::IsPlaying() const {
  return OwnsChannel() && Sound::Specific::GetVoice().IsPlaying(channel);
}

bool SceneRelayVoiceBase::OwnsChannel() const { return OwnsVoiceChannel(channel, this); }

int SceneRelayVoice::GetLipSyncChannel() const {
  const bool kindOne =
      node->file_holder().wave_holder().relay_voice_base_node().relay_voice_node().relay_kind() ==
      SceneEditorPb::RELAY_KIND_1;
  return kindOne ? SceneRelayVoiceBase::GetLipSyncChannel() : -1;
}

int SceneRelayVoice::GetRelayMask() const {
  switch (
      node->file_holder().wave_holder().relay_voice_base_node().relay_voice_node().relay_kind()) {
    case SceneEditorPb::RELAY_KIND_1:
      return 2;
    case SceneEditorPb::RELAY_KIND_2:
      return 4;
    case SceneEditorPb::RELAY_KIND_3:
      return 8;
    case SceneEditorPb::RELAY_KIND_4:
      return 16;
    default:
      return 1;
  }
}

void SceneRelayVoice::BuildLines(std::vector<SceneVoiceLine>& out) {
  const int unit = GetUnitSlot();
  if (unit <= 0) {
    native::Log("DataWarning !!! : 0 numbered RelayVoice exists\n");
    return;
  }
  float start = 0.0f;
  float end = 0.0f;
  const SceneRecord& record = GetSceneRecord();
  const SceneUnitEntry* entry = record.UnitAtSlot(unit);
  const SceneVoiceServices& services = Services();
  if (!Window(&start, &end) || entry == nullptr || services.chooseRelay == nullptr) return;
  out = services.chooseRelay(record, unit, entry->armyCode, &entry->voiceIds[1], start, end, Gap(),
                             GetRelayMask(), record.situationBits);
}

void SceneCombinationVoice::BuildLines(std::vector<SceneVoiceLine>& out) {
  const SceneEditorPb::CombinationVoiceNode& data =
      node->file_holder().wave_holder().relay_voice_base_node().combination_voice_node();
  const int32_t first = data.first_unit();
  const int32_t last = data.last_unit();
  if (first <= 0 || last <= 0 || last < first) return;
  float start = 0.0f;
  float end = 0.0f;
  if (!Window(&start, &end)) return;
  const SceneRecord& record = GetSceneRecord();
  std::vector<std::pair<int32_t, uint32_t>> speakers;
  for (int32_t u = first; u <= last && u <= SceneRecord::kUnitCount; ++u) {
    const SceneUnitEntry* entry = record.UnitAtSlot(u);
    if (entry != nullptr && entry->unitId != 0) speakers.emplace_back(u, entry->voiceIds[0]);
  }
  // The node speaks for the first unit: its army and flags.
  node->set_unit_index(first);
  const SceneVoiceServices& services = Services();
  if (services.chooseCombination == nullptr) return;
  out = services.chooseCombination(record, speakers, start, end, Gap(),
                                   static_cast<uint32_t>(data.line_letter()));
}

}  // namespace Scene
