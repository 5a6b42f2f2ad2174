#include "common/source/module/battle/battleloader.h"

#include <utility>

#include "common/source/module/battle/battletables.h"
#include "common/source/module/battle/battletasks.h"
#include "common/source/module/battle/slate.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/sound/sound.h"
#include "engine/renderer/renderer.h"
#include "native/log.h"

namespace Btl {

namespace {

int32_t g_launchMode = kLaunchNone;
int32_t g_handOverState = kHandOverIdle;
bool g_mapWipeCovered = false;
bool g_mapRestored = false;
bool g_closingFinished = false;
uint8_t g_currentHudMode = 0;
LoaderHooks g_hooks;

uint8_t ReadOption(int index) { return g_hooks.readOption ? g_hooks.readOption(index) : 0; }

bool GetSpecular() {
  const dav::Renderer* renderer = dav::Renderer::GetInstance();
  return renderer != nullptr && renderer->IsSpecularEnabled();
}

void SetSpecular(bool on) {
  if (dav::Renderer* renderer = dav::Renderer::GetInstance()) renderer->SetSpecularEnabled(on);
}

uint32_t PackedMachineId(const Military::Member& member) {
  Database::PackedSpecId packed;
  packed.Parse(Database::formatSpecId(member.getMachineSpecId()).c_str());
  return packed.value;
}

}  // namespace

int32_t GetLaunchMode() { return g_launchMode; }
void SetLaunchMode(int32_t mode) { g_launchMode = mode; }
int32_t GetHandOverState() { return g_handOverState; }
void SetHandOverState(int32_t state) { g_handOverState = state; }
bool IsMapWipeCovered() { return g_mapWipeCovered; }
void SetMapWipeCovered(bool covered) { g_mapWipeCovered = covered; }
bool IsMapRestored() { return g_mapRestored; }
void SetMapRestored(bool restored) { g_mapRestored = restored; }
bool IsClosingFinished() { return g_closingFinished; }
void SetClosingFinished(bool finished) { g_closingFinished = finished; }
uint8_t GetCurrentHudMode() { return g_currentHudMode; }
void SetCurrentHudMode(uint8_t mode) { g_currentHudMode = mode; }
void SetLoaderHooks(LoaderHooks hooks) { g_hooks = std::move(hooks); }

bool CheckBattleUnits(const BattleData* data) {
  if (data == nullptr || data->resolver == nullptr) return true;
  const InfomationTable& table = GetInfomationTable();
  for (const auto* side : {&data->resolver->GetSideA(), &data->resolver->GetSideB()}) {
    for (const Combat::BattleParticipant& p : *side) {
      if (p.member == nullptr || p.member->getMachine() == nullptr) continue;
      if (p.member->getCharacter(0) == nullptr) return true;
      if (!table.Find(PackedMachineId(*p.member))) return true;
    }
  }
  return false;
}

bool Loader::FillPreset() {
  const intptr_t param = GetUserParam();
  switch (GetLaunchMode()) {
    case kLaunchFromMap: {
      const auto* data = reinterpret_cast<const BattleData*>(param);
      if (data == nullptr || !preset_.BuildFromMap(data)) return false;
      preset_.Put8(BattlePreset::kSimpleModeAt, ReadOption(kOptionSimpleBattle));
      return true;
    }
    case kLaunchBlock: {
      const auto* block = reinterpret_cast<const uint8_t*>(param);
      if (block == nullptr || !preset_.CopyFrom(block, BattlePreset::kSize)) return false;
      // The player's simple-battle option holds for a handed-over block too.
      if (ReadOption(kOptionSimpleBattle) != 0) preset_.Put8(BattlePreset::kSimpleModeAt, 1);
      return true;
    }
    case kLaunchPresetFile: {
      const auto* record = reinterpret_cast<const PresetRecord*>(param);
      if (record == nullptr) return false;
      preset_ = record->preset;
      preset_.Put8(BattlePreset::kHudModeAt, record->hudFlag != 0 ? 1 : 0);
      const bool simple = ReadOption(kOptionSimpleBattle) != 0 || record->simpleFlag != 0;
      preset_.Put8(BattlePreset::kSimpleModeAt, simple ? 1 : 0);
      preset_.Put8(BattlePreset::kPresetFlagsAt,
                   record->noResultFlag != 0 ? BattlePreset::kFlagNoResult : 0);
      preset_.Put32(BattlePreset::kStageNoAt,
                    static_cast<uint32_t>(g_hooks.stageNo ? g_hooks.stageNo() : 0));
      return true;
    }
    default:
      return false;
  }
}

void Loader::Start() {
  SetHandOverState(kHandOverIdle);
  SetMapWipeCovered(false);
  SetMapRestored(false);
  SetClosingFinished(false);
  preset_.Clear();
  step_ = 999;
  savedSpecular_ = GetSpecular();
  if (!AreBattleTablesLoaded()) {
    native::Log("[Btl::Loader] the battle tables are not loaded; no battle is shown\n");
    return;
  }
  GetVoiceTable().ResetUse();
  if (!FillPreset()) {
    native::Log("[Btl::Loader] nothing to show for launch mode %d\n",
                static_cast<int>(GetLaunchMode()));
    return;
  }
  preset_.ClampSlotValues();
  // The slate is the battle's plan of scenes; it refuses a block whose
  // first units have no battle information. Without a scene there is
  // nothing to show: the map is never asked to release anything.
  if (!BuildSlate(&preset_)) {
    native::Log("[Btl::Loader] no battle scene fits the battle; no battle is shown\n");
    return;
  }
  Sound::Specific::GetBgm().SetVolumeScale(preset_.U8(BattlePreset::kMuteBgmAt) != 0 ? 0.0f : 1.0f);
  Sound::Specific::GetVoice().SetVolumeScale(preset_.U8(BattlePreset::kMuteVoiceAt) != 0 ? 0.0f
                                                                                         : 1.0f);
  Sound::Specific::GetSe().SetVolumeScale(preset_.U8(BattlePreset::kMuteSeAt) != 0 ? 0.0f : 1.0f);
  Sound::Specific::GetSe().PushParams();
  soundPushed_ = true;
  const uint32_t bgm = preset_.U32(BattlePreset::kBgmIdAt);
  if (bgm != 0) Sound::Specific::GetBgm().Play(static_cast<int>(bgm));
  g_currentHudMode = preset_.U8(BattlePreset::kHudModeAt);
  step_ = 0;
}

bool Loader::AwaitState(int32_t state) {
  if (GetHandOverState() == state) {
    waitedFrames_ = 0;
    return true;
  }
  if (++waitedFrames_ < kAnswerFrames) return false;
  native::Log("[Btl::Loader] the map did not answer the hand-over (state %d); the battle goes on\n",
              static_cast<int>(GetHandOverState()));
  waitedFrames_ = 0;
  return true;
}

void Loader::Step() {
  const int32_t assets = GetAssetLoaderState();
  const bool fromMap = GetLaunchMode() == kLaunchFromMap || GetLaunchMode() == kLaunchPresetFile;
  switch (step_) {
    case 0:
      SetHandOverState(kHandOverIdle);
      if (assets != 0 && assets < 3) return;
      AddChild(TaskCreateInfo(new MapWipe, kMapWipeName), 9);
      step_ = 1;
      return;
    case 1:
      if (assets != 0 && assets < 4) return;
      AddChild(TaskCreateInfo(new Ui, kUiName), 8);
      step_ = 2;
      return;
    case 2:
      if (!((assets == 0 && GetMapWipeLoadState() != 1) || assets == 5)) return;
      AddChild(TaskCreateInfo(new BaseTask, kBaseTaskName), 7);
      step_ = 3;
      return;
    case 3:
      if (IsMapWipeCovered()) step_ = 10;
      return;
    case 10:
      SetHandOverState(fromMap ? kHandOverRelease : kHandOverReleased);
      step_ = 11;
      return;
    case 11:
      if (!AwaitState(kHandOverReleased)) return;
      if (GetHandOverState() != kHandOverReleased) {
        // The map never released anything: it has nothing to rebuild, and
        // the battle cannot be shown over it.
        RemoveChildByName(kBaseTaskName);
        step_ = 300;
        return;
      }
      savedSpecular_ = GetSpecular();
      SetSpecular(true);
      step_ = 100;
      return;
    case 100:
      if (FindChild(kBaseTaskName) != nullptr) return;
      SetSpecular(savedSpecular_);
      step_ = fromMap ? 200 : 300;
      return;
    case 200:
      SetHandOverState(kHandOverReload);
      step_ = 201;
      return;
    case 201:
      if (AwaitState(kHandOverReloaded)) step_ = 300;
      return;
    case 300:
      SetMapRestored(true);
      step_ = 301;
      return;
    case 301:
      if (FindChild(kUiName) == nullptr) step_ = 999;
      return;
    case 999:
      SetClosingFinished(true);
      SetHandOverState(kHandOverDone);
      step_ = 1000;
      RequestEnd();
      return;
    default:
      return;
  }
}

void Loader::Update(const TaskUpdateParam& param) {
  Step();
  UpdateChildren(param);
}

void Loader::End() {
  for (const char* name : {kUiName, kMapWipeName, kBaseTaskName}) {
    if (FindChild(name) != nullptr) RemoveChildByName(name);
  }
  if (preset_.U32(BattlePreset::kBgmIdAt) != 0) Sound::Specific::GetBgm().StopAll();
  Sound::Specific::GetSe().StopAll();
  if (soundPushed_) Sound::Specific::GetSe().PopParams();
  soundPushed_ = false;
  Sound::Specific::GetBgm().SetVolumeScale(1.0f);
  Sound::Specific::GetVoice().SetVolumeScale(1.0f);
  Sound::Specific::GetSe().SetVolumeScale(1.0f);
  SetLaunchMode(kLaunchNone);
  SetSpecular(savedSpecular_);
  GetSlate().Clear();
}

}  // namespace Btl
