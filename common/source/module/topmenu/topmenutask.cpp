#include "common/source/module/topmenu/topmenutask.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/briefing/briefingtask/screenfade.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/groupdispatch/groupdispatchtask.h"
#include "common/source/module/groupdispatch/returndisplayer.h"
#include "common/source/module/tmap/core/resource/poweruplist.h"
#include "common/source/module/topmenu/screens_internal.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/core/assetreport.h"
#include "common/source/system/sound/menubgm.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace TopMenu {
namespace {

// The music slot by the number of series found before; slots 9 and 10 are
// exchanged.
constexpr int32_t kMusicSlots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11, 12, 13};
constexpr int32_t kNoSeriesMusicSlot = 13;
// Level argument of the stage-clear queries: any level.
using Screens::kAnyLevel;
constexpr int kManagementMenuSlot = 0;
constexpr int kGroupDispatchWord = 49;

}  // namespace

int32_t MusicSlotForIndex(int index) {
  if (index < 0) return kMusicSlots[0];
  if (index >= static_cast<int>(std::size(kMusicSlots))) return kNoSeriesMusicSlot;
  return kMusicSlots[index];
}

std::string SeriesCode(uint32_t key) { return Database::formatSeriesCode(key); }

std::string StageCode(int32_t stageId) {
  char text[32];
  std::snprintf(text, sizeof(text), "%03d_%03d", stageId / 1000, (stageId % 1000) / 10 * 10);
  std::string code = text;
  code.pop_back();
  return code;
}

void SetSpriteTexture(LayoutAnime::LayoutNodeSprite* sprite, LayoutAnime::LayoutTexture* textures,
                      const std::string& name, const std::string& dictionary) {
  if (sprite == nullptr || textures == nullptr) return;
  const auto [texture, alpha] = textures->GetTexture(name.c_str(), dictionary);
  if (texture == nullptr) {
    // The sprite shows nothing rather than the picture it had before; a
    // texture is only missing once no dictionary is still loading.
    if (!textures->IsLoading() &&
        AssetReport::Missing(AssetReport::Kind::kTexture, name, dictionary))
      native::Log("## TopMenu: texture %s is not in %s\n", name.c_str(),
                  dictionary.empty() ? "any dictionary" : dictionary.c_str());
    sprite->SetTexture(dav::TexturePtr(), 0.0f, false);
    return;
  }
  sprite->SetTexture(texture, alpha, true);
}

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

int WrapIndex(int index, int step, int count) {
  if (count <= 0) return 0;
  const int wrapped = (index + step) % count;
  return wrapped < 0 ? wrapped + count : wrapped;
}

std::vector<SeriesEntry> BuildSeriesEntries(uint32_t completionWord) {
  std::vector<SeriesEntry> series;
  const int32_t count = Database::GetStageCount();
  for (int32_t i = 0; i < count; ++i) {
    const Database::Stage stage = Database::GetStageByIndex(i);
    if (!stage) continue;
    const int32_t id = stage.GetId();
    if (id == kHiddenStageId) continue;
    if (id == kFinalStageId && completionWord == 0) continue;
    if (!Briefing::StageClearBuffer::IsOpened(id, kAnyLevel)) continue;
    const uint32_t key = static_cast<uint32_t>(stage.GetField4());
    auto found = std::find_if(series.begin(), series.end(),
                              [key](const SeriesEntry& e) { return e.seriesKey == key; });
    if (found == series.end()) {
      SeriesEntry entry;
      entry.seriesKey = key;
      entry.musicSlot = MusicSlotForIndex(static_cast<int>(series.size()));
      series.push_back(entry);
      found = series.end() - 1;
    }
    found->stageIds.push_back(id);
  }
  std::stable_sort(series.begin(), series.end(), [](const SeriesEntry& a, const SeriesEntry& b) {
    return a.seriesKey < b.seriesKey;
  });
  return series;
}

// ---- TopMenuTaskHandler -----------------------------------------------------------

TopMenuTask* TopMenuTaskHandler::Task() const { return static_cast<TopMenuTask*>(GetManager()); }

void TopMenuTaskHandler::BindReturnButton(const char* layout, const char* node,
                                          ClickCallback callback) {
  if (package_ == nullptr || layout == nullptr || node == nullptr || !callback) return;
  returnButton_ = nullptr;
  LayoutAnime::LayoutNodeBase* found = package_->FindNode(layout, node);
  if (found == nullptr) return;
  if (found->GetNodeType() == LayoutAnime::kNodeExternal) {
    auto* external = static_cast<LayoutAnime::LayoutNodeExternal*>(found);
    LayoutAnime::LayAniPackage* sub = external->GetPackage();
    if (sub == nullptr) sub = package_->FindSubPackage(external->GetExternalName());
    if (sub != nullptr) {
      returnButton_ = sub->GetNodeButton(external->GetExternalName(), "Button");
      if (sub->IsReady()) {
        sub->SetFollowsHost(false);
        sub->SetAnime(0, nullptr, 0.0f, false, true, 1.0f, false);
      }
    }
  } else if (found->GetNodeType() == LayoutAnime::kNodeButton) {
    returnButton_ = static_cast<LayoutAnime::LayoutNodeButton*>(found);
  }
  if (returnButton_ == nullptr) return;
  returnButton_->SetAutoState(true);
  returnButton_->SetClickCallback(std::move(callback));
  returnButton_->SetHitTestEnabled(false);
}

bool TopMenuTaskHandler::RunWait(BriefingTask::BriefingTaskParam& param) {
  if (wait_ && wait_(param)) return true;
  wait_ = nullptr;
  return false;
}

// ---- TopMenuTask --------------------------------------------------------------------

TopMenuTask::TopMenuTask() = default;

TopMenuTask::~TopMenuTask() {
  returnDisplayer_.reset();
  powerUps_.reset();
  LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
}

void TopMenuTask::Start() {
  const std::string path = std::string(kPackageFolder) + kPackageName + ".zip";
  LayoutAnime::GetGlobalManager().AddLayoutFile(path.c_str(), 1, nullptr, true);
  powerUps_ = std::make_unique<TMap::PowerUpList>();
  AddTask(new TopMenuSwitch, kScreenSwitch, true, -1);
  fade_ = std::make_unique<BriefingTask::ScreenFade>(kFadePriority);
  StartFade(false, 0.0f, false);
  auto* textures = new LayoutAnime::LayoutTexture(kTextureBudgetMiB);
  textures->AddTxd(kLogoDictionary, 128, true);
  textures->AddTxd(kSeriesDictionary, 128, true);
  SetLayoutTexture(textures);
  BuildSeriesList();
  returnDisplayer_ = std::make_unique<GroupDispatch::GroupDispatchReturnDisplayer>();
  returnDisplayer_->Initialize();
  returnDisplayer_->SetPriority(kReturnDisplayerPriority);
}

void TopMenuTask::Update(const TaskUpdateParam& param) {
  if (!ready_) {
    powerUps_->Load();
    returnDisplayer_->UpdateLoading(param.deltaTime);
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    const bool failed = manager.IsPackageFailed(kPackageName);
    if ((!manager.IsPackageReady(kPackageName) && !failed) || !powerUps_->IsLoaded() ||
        !returnDisplayer_->IsReady())
      return;
    if (failed) {
      // The screens find no package and end themselves; said once.
      native::Log("[TopMenu] %s%s.zip could not be loaded\n", kPackageFolder, kPackageName);
      manager.RemoveLayout(kPackageName, true);
    } else {
      package_ = manager.FindPackage(kPackageName);
      if (package_ != nullptr) package_->SetVisible(false, nullptr);
    }
    ready_ = true;
  }
  if (fade_ != nullptr) fade_->Update(param.deltaTime);
  if (LayoutAnime::LayoutTexture* textures = GetLayoutTexture()) textures->Update(param.deltaTime);
  BriefingTaskManager::Update(param);
}

float TopMenuTask::GetFadeAlpha() const { return fade_ != nullptr ? fade_->GetAlpha() : 0.0f; }

void TopMenuTask::Draw() {
  if (fade_ != nullptr) fade_->Draw();
  if (package_ != nullptr) package_->Draw();
  BriefingTaskManager::Draw();
}

void TopMenuTask::StartFade(bool fadeIn, float duration, bool white) {
  if (fade_ != nullptr) fade_->Start(fadeIn, duration, white);
}

bool TopMenuTask::IsFadeDone() const { return fade_ != nullptr && fade_->IsDone(); }

int TopMenuTask::SceneCodeForKind(int32_t kind) {
  switch (kind) {
    case kNextTitle:
      return Scene::kResultTitle;
    case kNextBriefingRoom:
      return Scene::kResultBriefingRoom;
    case kNextGroupDispatch:
      return Scene::kResultGroupDispatch;
    case kNextQuestList:
      return Scene::kResultQuestList;
    case kNextGallery:
      return Scene::kResultGallery;
    case kNextConfig:
      return Scene::kResultConfig;
    case kNextEditBgm:
      return Scene::kResultEditBgm;
    default:
      return Scene::kResultDefault;
  }
}

void TopMenuTask::SetNextScene(int32_t kind) {
  if (kind == kNextGroupDispatch) {
    BriefingTask::PlayBgm(kGroupDispatchMusic, -1.0f, 1);
    GameFlags::SetWord(kGroupDispatchWord, 0xFFFFFFFFu);
    // Entered from here the scene selects no group first.
    GroupDispatch::GroupDispatchStartGroup() = -1;
  } else if (kind == kNextGallery) {
    BriefingTask::PlayBgm(kGalleryMusic, -1.0f, 1);
  } else if (kind == kNextBriefingRoom) {
    // The management menu's music, the player's choice for it in the
    // music editor.
    Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
    bgm.PushParams();
    bgm.GetParams().fadeTime = -1.0f;
    bgm.GetParams().option = 1;
    Sound::PlayMenuBgm(kManagementMenuSlot);
    bgm.PopParams();
  }
  Scene::SetSceneResultCode(SceneCodeForKind(kind));
  RequestEnd();
}

void TopMenuTask::BuildSeriesList() {
  series_ = BuildSeriesEntries(GameFlags::GetWord(GameFlags::kCompletionWord));
}

bool TopMenuTask::FindSeriesOfStage(int32_t stageId, uint32_t* key) const {
  for (const SeriesEntry& entry : series_) {
    if (std::find(entry.stageIds.begin(), entry.stageIds.end(), stageId) != entry.stageIds.end()) {
      if (key != nullptr) *key = entry.seriesKey;
      return true;
    }
  }
  return false;
}

int TopMenuTask::FindSeriesIndex(uint32_t key) const {
  for (size_t i = 0; i < series_.size(); ++i)
    if (series_[i].seriesKey == key) return static_cast<int>(i);
  return -1;
}

void TopMenuTask::GetPowerUps(int32_t stageId, int32_t level,
                              std::vector<TMap::PowerUpRecord>* out) const {
  out->clear();
  if (powerUps_ == nullptr || !powerUps_->IsLoaded()) return;
  for (TMap::PowerUpRecord& record :
       powerUps_->Find(static_cast<uint32_t>(stageId), static_cast<uint32_t>(level))) {
    if (!record.specText.empty() && record.specValue == 0) out->push_back(std::move(record));
  }
}

void RegisterScenes() {
  Scene::SetFactory(Scene::kTopMenu, []() -> BaseTaskHandler* { return new TopMenuTask; });
}

}  // namespace TopMenu
