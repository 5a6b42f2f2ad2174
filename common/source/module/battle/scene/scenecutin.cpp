#include "common/source/module/battle/scene/scenecutin.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/source/module/battle/resourceloaders.h"
#include "common/source/module/battle/scene/nodefactory.h"
#include "common/source/module/battle/scene/nodeinterfaces.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/residenttables.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenepath.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/scenesprite.h"
#include "common/source/module/battle/scene/scenessa.h"
#include "common/source/module/battle/scene/sceneutil.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/voicekey.h"
#include "engine/drawer/sprite.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "native/log.h"

namespace Scene {
namespace {

int ClampFrame(int64_t frame) {
  return static_cast<int>(std::clamp<int64_t>(frame, INT_MIN, INT_MAX));
}

// A fixed-size text field of the record, which need not be terminated.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

std::string IdText(uint32_t id) { return id != 0 ? Database::PackedSpecId{id}.ToString() : ""; }

bool IsVoiceKind(int32_t kind) { return (kind >= 35 && kind <= 38) || (kind >= 40 && kind <= 43); }

// The first voice of the subtree, depth first, that can drive a face.
ILipSyncVoice* FindLipSyncVoice(SceneNodeContainer* top) {
  if (top == nullptr) return nullptr;
  SceneNodeContainer* found = top->FindInSubtree([](SceneNodeContainer* n) {
    return IsVoiceKind(n->GetKind()) && dynamic_cast<ILipSyncVoice*>(n) != nullptr;
  });
  return found != nullptr ? dynamic_cast<ILipSyncVoice*>(found) : nullptr;
}

// The first lip-synced face of the subtree, depth first.
SceneSsaBase* FindLipSyncFace(SceneNodeContainer* top) {
  if (top == nullptr) return nullptr;
  SceneNodeContainer* found = top->FindInSubtree([](SceneNodeContainer* n) {
    const int32_t kind = n->GetKind();
    if (kind != 21 && kind != 22 && kind != 23 && kind != 80) return false;
    const auto* face = dynamic_cast<const SceneSsaBase*>(n);
    return face != nullptr && face->IsLipSync();
  });
  return found != nullptr ? dynamic_cast<SceneSsaBase*>(found) : nullptr;
}

// The start frame of a node of a sub-scene on the sub-scene's own clock:
// the start frames of the node and its ancestors up to the sub-scene's
// root.
int64_t SubSceneStart(const SceneNodeContainer* node, const SceneManager* sub) {
  int64_t sum = 0;
  const SceneNodeContainer* root = sub->GetRoot();
  for (const SceneNodeContainer* n = node; n != nullptr; n = n->GetParent()) {
    sum += n->GetStartFrame();
    if (n == root) break;
  }
  return sum;
}

int SubSceneEnd(const SceneManager* sub) {
  return sub != nullptr && sub->GetRoot() != nullptr ? ClampFrame(sub->GetRoot()->GetEndFrame())
                                                     : 0;
}

int SubSceneStopIn(const SceneManager* sub) {
  if (sub == nullptr || sub->GetStopInTrigger() == nullptr) return 0;
  return ClampFrame(SubSceneStart(sub->GetStopInTrigger(), sub));
}

int SubSceneStopOut(const SceneManager* sub) {
  if (sub == nullptr) return 0;
  if (sub->GetStopOutTrigger() == nullptr) return SubSceneEnd(sub);
  return ClampFrame(SubSceneStart(sub->GetStopOutTrigger(), sub));
}

}  // namespace

// ---- Cut-in manager ---------------------------------------------------------------

SceneCutinManager::SceneCutinManager(SceneManager* ownerManager,
                                     SceneEditorPb::CutinManager* cutinTemplates)
    : owner(ownerManager), templates(cutinTemplates) {}

SceneCutinManager::~SceneCutinManager() { Clear(); }

void SceneCutinManager::Clear() {
  special = nullptr;
  active[0] = nullptr;
  active[1] = nullptr;
  delete specialNode;
  specialNode = nullptr;
  for (SlotNodes& s : slots) {
    delete s.chara;
    s.chara = nullptr;
    delete s.general;
    s.general = nullptr;
    delete s.cross;
    s.cross = nullptr;
  }
  messages.clear();
}

SceneNodeContainer* SceneCutinManager::CreateFromTemplate(const SceneEditorPb::BaseNode& source) {
  auto copy = std::make_unique<SceneEditorPb::BaseNode>(source);
  SceneNodeContainer* built = CreateNode(*copy, owner);
  if (built != nullptr) messages.push_back(std::move(copy));
  return built;
}

void SceneCutinManager::Discard(SceneNodeContainer* node) {
  // The message goes with the node: it was the last one kept.
  delete node;
  messages.pop_back();
}

std::string SceneCutinManager::DefaultCockpitBg() const {
  const SceneResource* resource = owner != nullptr ? owner->GetSceneResource() : nullptr;
  const SceneCockpitBgData* table = GetCockpitBgData();
  if (resource == nullptr || table == nullptr) return std::string();
  const SceneRecord& record = resource->GetSceneRecord();
  if (record.currentFile >= static_cast<uint32_t>(SceneRecord::kFileCount)) return std::string();
  const uint32_t view = record.files[record.currentFile].view;
  if (view >= static_cast<uint32_t>(SceneRecord::kBgCount)) return std::string();
  return table->Value(record.bgs[view].code);
}

void SceneCutinManager::Build() {
  Clear();
  if (owner == nullptr || templates == nullptr) return;
  const SceneResource* resource = owner->GetSceneResource();
  if (resource == nullptr) return;
  const SceneRecord& record = resource->GetSceneRecord();
  const CutinSet& set = record.cutins;
  auto orDefault = [this](const std::string& id) { return id.empty() ? DefaultCockpitBg() : id; };

  if (set.hasSpecial != 0) {
    SceneNodeContainer* built = CreateFromTemplate(templates->main_chara_cutin());
    if (auto* chara = dynamic_cast<SceneCharaCutin*>(built)) {
      specialNode = chara;
      chara->SetSpecial(true);
      chara->SetSlot(0);
      chara->SetCutinName(FieldText(set.special.name));
      chara->SetCharacterText(IdText(set.special.chara));
      chara->SetCockpitId(FieldText(set.special.cockpit));
      chara->SetCockpitBgId(orDefault(FieldText(set.special.cockpitBg)));
      chara->SetupTree(nullptr);
      special = chara;
    } else if (built != nullptr) {
      Discard(built);
    }
  }

  for (int s = 0; s < 2; ++s) {
    const CutinSlot& entry = set.slots[s];
    SlotNodes& nodes = slots[s];
    SceneExternal* made = nullptr;
    ICutin* cutin = nullptr;
    switch (entry.kind) {
      case 1: {
        SceneNodeContainer* built = CreateFromTemplate(templates->chara_cutin());
        auto* chara = dynamic_cast<SceneCharaCutin*>(built);
        if (chara == nullptr) {
          if (built != nullptr) Discard(built);
          break;
        }
        nodes.chara = chara;
        chara->SetSlot(s);
        chara->SetCutinName(FieldText(entry.chara.name));
        chara->SetCharacterText(IdText(entry.chara.chara));
        chara->SetCockpitId(FieldText(entry.chara.cockpit));
        chara->SetCockpitBgId(orDefault(FieldText(entry.chara.cockpitBg)));
        chara->SetExactStart(!(entry.chara.hasGeneralKind != 0 && entry.chara.generalKind == 2));
        made = chara;
        cutin = chara;
        break;
      }
      case 2: {
        SceneNodeContainer* built = CreateFromTemplate(templates->general_cutin());
        auto* general = dynamic_cast<SceneGeneralCutin*>(built);
        if (general == nullptr) {
          if (built != nullptr) Discard(built);
          break;
        }
        nodes.general = general;
        general->SetSlot(s);
        general->SetKind(MapCutinEntryKind(entry.generalKind));
        general->SetCharacterText(IdText(entry.generalChara));
        general->SetCockpitId(FieldText(entry.generalCockpit));
        general->SetCockpitBgId(orDefault(FieldText(entry.generalCockpitBg)));
        made = general;
        cutin = general;
        break;
      }
      case 3: {
        SceneNodeContainer* built = CreateFromTemplate(templates->cross_cutin());
        auto* cross = dynamic_cast<SceneCrossCutin*>(built);
        if (cross == nullptr) {
          if (built != nullptr) Discard(built);
          break;
        }
        nodes.cross = cross;
        native::Log("<CrossCutinContext>\n");
        cross->SetSlot(s);
        cross->SetPairABase(MapCrossCutinCode(entry.crossKindA));
        cross->SetPairBBase(MapCrossCutinCode(entry.crossKindB));
        for (int j = 0; j < SceneCrossCutinBase::kCharacters; ++j) {
          const CrossChara& c = entry.crossCharas[j];
          cross->SetCharacterPresent(j, c.present != 0);
          if (c.present != 0) {
            const std::string chara = IdText(c.chara);
            cross->SetCharacterText(j, chara);
            if (c.displayName != nullptr) {
              cross->SetDisplayName(j, c.displayName);
            } else if (!chara.empty()) {
              const Database::CharacterSpec spec = Database::FindCharacterSpecByText(chara.c_str());
              if (spec && spec.GetName() != nullptr) cross->SetDisplayName(j, spec.GetName());
            }
            cross->SetCockpitId(j, FieldText(c.cockpit));
            cross->SetCockpitBgId(j, orDefault(FieldText(c.cockpitBg)));
            cross->SetVoiceCharacter(j, IdText(c.voiceChara));
            cross->SetVoiceLine(j, Btl::VoiceCode::ToString(c.voice));
          }
          const SceneCrossCutinBase::Character& set = cross->GetCharacter(j);
          native::Log(
              "No %d, CharaId : %s, CockpitId : %s, CockpitBgId : %s, VoiceCharaId %s, VoiceId "
              "%s\n",
              j, set.chara.c_str(), set.cockpit.c_str(), set.cockpitBg.c_str(),
              set.voiceChara.c_str(), set.voice.c_str());
        }
        made = cross;
        cutin = cross;
        break;
      }
      default:
        break;
    }
    if (made == nullptr) continue;
    made->SetupTree(nullptr);
    active[s] = cutin;
  }
}

ICutin* SceneCutinManager::GetCutin(int slot) const {
  return slot == 0 || slot == 1 ? active[slot] : nullptr;
}

bool SceneCutinManager::IsShowing() const {
  for (const ICutin* cutin : {active[0], active[1], special}) {
    if (cutin != nullptr && cutin->IsStarted() && (cutin->IsInIntro() || cutin->IsHolding()))
      return true;
  }
  return false;
}

bool SceneCutinManager::IsReady() {
  bool ready = true;
  for (ICutin* cutin : {special, active[0], active[1]}) {
    if (cutin != nullptr) ready = cutin->IsReady() && ready;
  }
  return ready;
}

void SceneCutinManager::StartAll() {
  for (ICutin* cutin : {special, active[0], active[1]}) {
    if (cutin != nullptr) cutin->Start();
  }
}

void SceneCutinManager::SeekAll(int frame) {
  for (ICutin* cutin : {special, active[0], active[1]}) {
    if (cutin != nullptr) cutin->Seek(frame);
  }
}

std::vector<SceneManager*> SceneCutinManager::GetSubSceneManagers() const {
  std::vector<SceneManager*> out;
  auto add = [&out](const SceneNodeContainer* node) {
    if (node == nullptr) return;
    if (SceneManager* sub = node->GetSubSceneManager()) out.push_back(sub);
  };
  add(specialNode);
  for (const SlotNodes& s : slots) {
    add(s.chara);
    add(s.general);
    add(s.cross);
  }
  return out;
}

// ---- Triggers ------------------------------------------------------------------------

SceneCutinManager* SceneCutinTriggerBase::GetCutinManager() const {
  return manager != nullptr ? manager->GetCutinManager() : nullptr;
}

bool SceneCutinTriggerBase::IsActiveFrame(int frame) const {
  const ICutin* cutin = GetCutin();
  if (cutin == nullptr) return SceneNodeContainer::IsActiveFrame(frame);
  return int64_t{frame} >= -int64_t{cutin->GetStopInFrame()};
}

void SceneCutinTriggerBase::OnStart() {
  if (ICutin* cutin = GetCutin()) cutin->Start();
}

void SceneCutinTriggerBase::OnSeek(int globalFrame) {
  if (ICutin* cutin = GetCutin()) cutin->Seek(MapToCutinFrame(ToLocalFrame(globalFrame)));
}

int SceneCutinTriggerBase::MapToCutinFrame(int local) const {
  const ICutin* cutin = GetCutin();
  if (cutin == nullptr) return GetLocalFrame() < 0 ? 0 : GetDuration();
  if (local <= 0) return ClampFrame(std::max<int64_t>(0, int64_t{local} + cutin->GetStopInFrame()));
  return ClampFrame(
      std::min<int64_t>(cutin->GetEndFrame(), int64_t{local} + cutin->GetStopOutFrame()));
}

bool SceneCutinTriggerBase::IsInCutinWindow() const {
  const ICutin* cutin = GetCutin();
  if (cutin == nullptr) return false;
  const int64_t local = GetLocalFrame();
  if (local < -int64_t{cutin->GetStopInFrame()}) return false;
  return cutin->NeedsExactStart() ? local <= cutin->GetOutroLength()
                                  : local <= cutin->GetEndFrame();
}

float SceneCutinTriggerBase::GetDimAlpha(const ICutin* cutin) {
  if (cutin == nullptr || !cutin->IsLoaded()) return 0.0f;
  const int f = cutin->GetCurrentFrame();
  if (cutin->IsInIntro()) {
    return static_cast<float>(f) * kDimAlpha / static_cast<float>(cutin->GetStopInFrame());
  }
  if (!cutin->IsPastStopOut()) return kDimAlpha;
  const int length = cutin->GetOutroLength();
  // An outro of no length has nothing left to fade.
  if (length <= 0) return 0.0f;
  return static_cast<float>(length - (f - cutin->GetStopOutFrame())) * kDimAlpha /
         static_cast<float>(length);
}

dav::RenderNode* SceneCutinTriggerBase::DrawCutinOrPlain(SceneDrawParam& param,
                                                         const SceneNodeList& overrideNodes) {
  ICutin* cutin = GetCutin();
  if (cutin == nullptr || !IsInCutinWindow()) return Draw2d(param);
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer != nullptr && layer->scene != nullptr) {
    const float alpha = GetDimAlpha(cutin);
    dim.size = {kScreenWidth, kScreenHeight};
    dim.SetPosition(0.0f, 0.0f);
    dim.renderObject.priority = kDimPriority;
    for (float(&corner)[4] : dim.cornerColors.colors) {
      corner[0] = 0.0f;
      corner[1] = 0.0f;
      corner[2] = 0.0f;
      corner[3] = alpha;
    }
    dim.MarkDirty();
    layer->Draw(&dim);
  }
  return cutin->Draw(param, overrideNodes);
}

dav::RenderNode* SceneCutinTriggerBase::Draw(SceneDrawParam& param,
                                             const SceneNodeList& overrideNodes) {
  return DrawCutinOrPlain(param, overrideNodes);
}

void SceneCutinTriggerBase::Setup() { ownVoice = FindLipSyncVoice(this); }

bool SceneCutinTriggerBase::HasExactStartCutin() const {
  const ICutin* cutin = GetCutin();
  return cutin != nullptr && cutin->NeedsExactStart();
}

void SceneCutinTriggerBase::AdvanceHeld(int64_t globalFrame, float amount) {
  ICutin* cutin = GetCutin();
  if (cutin == nullptr || !IsActiveFrame(ToLocalFrame(globalFrame))) return;
  if (!cutin->IsStarted()) cutin->MarkStarted();
  if (cutin->IsInIntro()) {
    OnSeek(ClampFrame(globalFrame));
    cutin->Advance(0.0f);
  } else {
    cutin->Advance(amount);
  }
}

void SceneCutinTriggerBase::UpdateHold() {
  const ICutin* cutin = GetCutin();
  if (cutin == nullptr || !cutin->IsStarted() || !cutin->NeedsExactStart() || !cutin->IsHolding())
    return;
  if (manager != nullptr) manager->Pause();
}

ICutin* SceneCutinTrigger::GetCutin() const {
  const SceneCutinManager* cutins = GetCutinManager();
  if (!enabled || cutins == nullptr) return nullptr;
  const auto& message = node->cutin_trigger_base_node().cutin_trigger_node();
  // A slot number outside the two slots is kept by the reader as an
  // unknown field (the message's only field) and names no cut-in.
  if (!message.has_cutin_slot() && !message.unknown_fields().empty()) return nullptr;
  return cutins->GetCutin(message.cutin_slot());
}

void SceneCutinTrigger::AfterSetup() {
  lipFromCutin = false;
  ICutin* cutin = GetCutin();
  SceneSsaBase* face = cutin != nullptr ? cutin->GetLipSyncTarget() : nullptr;
  if (face == nullptr) return;
  ILipSyncVoice* voice = cutin->GetOwnVoice();
  if (voice != nullptr) {
    lipFromCutin = true;
  } else {
    voice = ownVoice;
  }
  face->SetLipSyncVoice(voice);
}

dav::RenderNode* SceneCutinTrigger::Draw(SceneDrawParam& param,
                                         const SceneNodeList& overrideNodes) {
  dav::RenderNode* drawn = DrawCutinOrPlain(param, overrideNodes);
  return lipFromCutin ? nullptr : drawn;
}

ICutin* SceneSpecialCutinTrigger::GetCutin() const {
  const SceneCutinManager* cutins = GetCutinManager();
  if (!enabled || cutins == nullptr) return nullptr;
  if (cutins->GetSpecial() != nullptr) return cutins->GetSpecial();
  if (node->cutin_trigger_base_node().special_cutin_trigger_node().play_first_slot())
    return cutins->GetCutin(0);
  return nullptr;
}

int SceneSpecialCutinTrigger::GetCutinKind() const {
  const SceneCutinManager* cutins = GetCutinManager();
  if (!enabled || cutins == nullptr) return 0;
  if (cutins->GetSpecial() != nullptr) return 1;
  return GetCutin() != nullptr ? 2 : 0;
}

void SceneSpecialCutinTrigger::AfterSetup() {
  const SceneCutinManager* cutins = GetCutinManager();
  if (!enabled || cutins == nullptr) return;
  ICutin* special = cutins->GetSpecial();
  ICutin* cutin = special != nullptr ? special : GetCutin();
  SceneSsaBase* face = cutin != nullptr ? cutin->GetLipSyncTarget() : nullptr;
  if (face == nullptr) return;
  face->SetLipSyncVoice(special != nullptr ? special->GetOwnVoice() : ownVoice);
}

dav::RenderNode* SceneSpecialCutinTrigger::Draw(SceneDrawParam& param,
                                                const SceneNodeList& overrideNodes) {
  dav::RenderNode* drawn = DrawCutinOrPlain(param, overrideNodes);
  const SceneCutinManager* cutins = GetCutinManager();
  const ICutin* specialCutin = cutins != nullptr ? cutins->GetSpecial() : nullptr;
  if (specialCutin == nullptr) return drawn;
  // With the special cut-in the children show only after it, and only
  // when the trigger asks for them.
  const auto& message = node->cutin_trigger_base_node().special_cutin_trigger_node();
  if (message.play_first_slot() && !message.hide_children_on_special() &&
      specialCutin->IsFinished())
    return drawn;
  return nullptr;
}

// ---- Single cut-ins ----------------------------------------------------------------

void SceneSingleCutinBase::OnStart() {
  ClearStarted();
  SceneOffscreen2d::OnStart();
}

void SceneSingleCutinBase::DecorateSprite(dav::Sprite& sprite) {
  int32_t& priority = sprite.GetTemplate().priority;
  priority = ClampFrame(int64_t{priority} + kPriorityRaise);
  sprite.MarkDirty();
  const bool mirrored = IsMirrored();
  if (sprite.flipU != mirrored) {
    sprite.flipU = mirrored;
    sprite.MarkDirty();
  }
}

std::string SceneSingleCutinBase::GetFileName() const { return SceneExternal::GetFileName(); }

bool SceneSingleCutinBase::IsMirrored() const {
  const CutinSet& set = GetSceneRecord().cutins;
  if (isSpecial) return (set.specialMirror & 0xFFu) != 0;
  return slot >= 0 && slot < 2 && set.slots[slot].mirror != 0;
}

SceneSsaBase* SceneSingleCutinBase::GetLipSyncTarget() {
  return subScene != nullptr ? FindLipSyncFace(subScene->GetRoot()) : nullptr;
}

ILipSyncVoice* SceneSingleCutinBase::GetOwnVoice() {
  return subScene != nullptr ? FindLipSyncVoice(subScene->GetRoot()) : nullptr;
}

int SceneSingleCutinBase::GetEndFrame() const { return SubSceneEnd(subScene.get()); }
int SceneSingleCutinBase::GetStopInFrame() const { return SubSceneStopIn(subScene.get()); }
int SceneSingleCutinBase::GetStopOutFrame() const { return SubSceneStopOut(subScene.get()); }
int SceneSingleCutinBase::GetCurrentFrame() const {
  return subScene != nullptr ? subScene->GetCurrentFrame() : 0;
}

void SceneSingleCutinBase::OnSubSceneLoaded() {
  if (subScene == nullptr) return;
  // The sub-scene's nodes read the cut-in's side and slot (its mirror).
  subScene->SetUnit(isSpecial, slot);
  // The pictures are named now, before the sub-scene's set-up loads them.
  if (auto* cockpit = dynamic_cast<SceneCockpit*>(subScene->GetCockpit())) {
    cockpit->SetCockpitId(cockpitId);
    cockpit->SetLipKind(lipKind);
  }
  if (auto* background = dynamic_cast<SceneCockpitBg*>(subScene->GetCockpitBg())) {
    background->SetCockpitId(cockpitBgId);
  }
}

std::string SceneCharaCutin::GetFileName() const { return GetBaseName() + ".asp"; }

std::string SceneCharaCutin::GetFilePath() const {
  return MakeCharaCutinScenePath(cutinName, characterText);
}

void SceneCharaCutin::OnSubSceneLoaded() {
  if (subScene == nullptr) return;
  subScene->SetUnit(isSpecial, slot);
  lipKind =
      MapExsSuffixKind(Btl::GetExsSuffixKind(MakeCharaCutinLipPath(cutinName, characterText)));
  SceneSingleCutinBase::OnSubSceneLoaded();
}

std::string SceneGeneralCutin::GetFileName() const { return GetCutinSceneName(kind) + ".asp"; }

std::string SceneGeneralCutin::GetFilePath() const {
  // A kind outside the clip table names no file and loads nothing.
  if (GetCutinSceneName(kind).empty()) return std::string();
  return MakeCutinScenePath(kind);
}

void SceneGeneralCutin::OnSubSceneLoaded() {
  if (subScene == nullptr) return;
  subScene->SetUnit(false, slot);
  if (auto* face = dynamic_cast<SceneGeneralCharaSsa*>(subScene->GetGeneralCharaSsa())) {
    face->SetSituation(kind);
    face->SetCharaName(characterText);
    lipKind = MapExsSuffixKind(Btl::GetExsSuffixKind(face->GetFilePath()));
  }
  SceneSingleCutinBase::OnSubSceneLoaded();
}

// ---- Cross cut-ins -------------------------------------------------------------------

void SceneCrossCutinBase::SetCharacterPresent(int index, bool value) {
  if (index >= 0 && index < kCharacters) characters[index].present = value;
}
void SceneCrossCutinBase::SetCharacterText(int index, const std::string& value) {
  if (index >= 0 && index < kCharacters) characters[index].chara = value;
}
void SceneCrossCutinBase::SetCockpitId(int index, const std::string& value) {
  if (index >= 0 && index < kCharacters) characters[index].cockpit = value;
}
void SceneCrossCutinBase::SetCockpitBgId(int index, const std::string& value) {
  if (index >= 0 && index < kCharacters) characters[index].cockpitBg = value;
}
void SceneCrossCutinBase::SetVoiceCharacter(int index, const std::string& value) {
  if (index >= 0 && index < kCharacters) characters[index].voiceChara = value;
}
void SceneCrossCutinBase::SetVoiceLine(int index, const std::string& value) {
  if (index >= 0 && index < kCharacters) characters[index].voice = value;
}
void SceneCrossCutinBase::SetDisplayName(int index, const std::string& value) {
  if (index >= 0 && index < kCharacters) characters[index].displayName = value;
}

void SceneCrossCutinBase::OnStart() {
  ClearStarted();
  SceneExternal::OnStart();
}

std::string SceneCrossCutinBase::GetFileName() const { return MakeCrossCutinSystemName(); }
std::string SceneCrossCutinBase::GetFilePath() const { return MakeCrossCutinSystemPath(); }

int SceneCrossCutinBase::GetEndFrame() const { return SubSceneEnd(subScene.get()); }

int SceneCrossCutinBase::GetStopInFrame() const {
  if (subScene == nullptr || subScene->GetGeneralCutins().empty()) return 0;
  const auto* first = dynamic_cast<const ICutin*>(subScene->GetGeneralCutins().front());
  return first != nullptr ? first->GetStopInFrame() : 0;
}

int SceneCrossCutinBase::GetCurrentFrame() const {
  return subScene != nullptr ? subScene->GetCurrentFrame() : 0;
}

void SceneCrossCutinBase::OnSubSceneLoaded() {
  if (subScene == nullptr) return;
  const SceneNodeList& portraits = subScene->GetGeneralCutins();
  const SceneNodeList& voices = subScene->GetCrossCutinVoices();
  for (int j = 0; j < kCharacters; ++j) {
    const size_t at = static_cast<size_t>(j);
    auto* portrait =
        at < portraits.size() ? dynamic_cast<SceneGeneralCutin*>(portraits[at]) : nullptr;
    SceneNodeContainer* voice = at < voices.size() ? voices[at] : nullptr;
    const Character& c = characters[j];
    if (portrait != nullptr) {
      portrait->SetSlot(slot);
      portrait->SetKind(c.present ? (j < 2 ? pairABase + j + 1 : pairBBase + j - 1) : 0);
      portrait->SetCharacterText(c.present ? c.chara : std::string());
      portrait->SetCockpitId(c.present ? c.cockpit : std::string());
      portrait->SetCockpitBgId(c.present ? c.cockpitBg : std::string());
    }
    if (voice != nullptr) {
      // The voice reads its speaker and line from its own message.
      auto* message = voice->MutableMessage()
                          ->mutable_file_holder()
                          ->mutable_wave_holder()
                          ->mutable_voice_node();
      message->set_voice_chara(c.present ? c.voiceChara : std::string());
      message->set_voice_code(c.present ? c.voice : std::string());
    }
  }
}

void SceneCrossCutinBase::Setup() {
  SceneExternal::Setup();
  if (GetTopManager() != nullptr && GetTopManager()->IsAbortRequested()) return;
  Retime();
}

void SceneCrossCutinBase::Retime() {
  if (subScene == nullptr || subScene->GetRoot() == nullptr) return;
  const SceneNodeList& portraits = subScene->GetGeneralCutins();
  const SceneNodeList& voices = subScene->GetCrossCutinVoices();
  std::vector<SceneNodeContainer*> c;
  std::vector<SceneNodeContainer*> w;
  for (int j = 0; j < kCharacters; ++j) {
    const size_t at = static_cast<size_t>(j);
    if (at >= portraits.size() || at >= voices.size()) return;
    if (portraits[at] == nullptr || voices[at] == nullptr) return;
    if (!characters[j].present) continue;
    c.push_back(portraits[at]);
    w.push_back(voices[at]);
  }
  const size_t n = c.size();
  if (n == 0) return;
  // Each portrait's face speaks with its character's voice.
  for (size_t k = 0; k < n; ++k) {
    SceneManager* portraitScene = c[k]->GetSubSceneManager();
    if (portraitScene == nullptr) continue;
    auto* face = dynamic_cast<SceneSsaBase*>(portraitScene->GetGeneralCharaSsa());
    auto* voice = dynamic_cast<ILipSyncVoice*>(w[k]);
    if (face != nullptr && voice != nullptr) face->SetLipSyncVoice(voice);
  }
  auto endOf = [](const SceneNodeContainer* x) {
    return int64_t{x->GetStartFrame()} + x->GetDuration();
  };
  auto clamp32 = [](int64_t v) { return ClampFrame(v); };
  // Each voice starts where the one before it ends, after its own lead-in.
  for (size_t k = 1; k < n; ++k) {
    const int32_t start = clamp32(endOf(w[k - 1]) + w[k]->GetStartFrame());
    w[k]->SetTiming(start, w[k]->GetDuration());
  }
  const int64_t tail = subScene->GetRoot()->GetEndFrame();
  const size_t m = n - 1;
  const size_t h = m / 2;
  for (size_t k = 0; k < n; ++k) {
    if (k < m) {
      const int32_t start = clamp32(endOf(w[k]) - c[k + 1]->GetStartFrame());
      c[k + 1]->SetTiming(start, c[k + 1]->GetDuration());
    }
    // With three or four characters the first pair leaves when the third
    // voice starts; the rest stay until the last voice ends.
    const int64_t leave = k / 2 < h ? int64_t{w[2]->GetStartFrame()} : endOf(w[m]) + tail;
    c[k]->SetTiming(c[k]->GetStartFrame(), clamp32(leave - c[k]->GetStartFrame()));
  }
  SceneNodeContainer* root = subScene->GetRoot();
  const int64_t last = endOf(c[m]);
  root->SetTiming(root->GetStartFrame(), clamp32(last - root->GetStartFrame()));
}

}  // namespace Scene
