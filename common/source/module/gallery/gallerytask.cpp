#include "common/source/module/gallery/gallerytask.h"

#include <string>
#include <utility>

#include "common/source/module/briefing/briefingtask/screenfade.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/module/telemetry/kpisendpoints.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "native/log.h"

namespace Gallery {

// ---- GalleryTask ---------------------------------------------------------------------

GalleryTask::GalleryTask() = default;

GalleryTask::~GalleryTask() {
  if (tablesStarted_) {
    Database::ReleaseGalleryMovieList();
    Database::ReleaseSeriesProfileList();
  }
  LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
}

void GalleryTask::Start() {
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath, 1, nullptr, true);
  AddTask(new GalleryBG, kScreenBG, false, -1);
  AddTask(new GalleryBelt, kScreenBelt, false, -1);
  AddTask(new GalleryMenu, kScreenMenu, true, -1);
  // Covered black from the first frame until everything has loaded.
  fade_ = std::make_unique<BriefingTask::ScreenFade>(kFadePriority);
  fade_->Start(false, 0.0f, false);
  auto* textures = new LayoutAnime::LayoutTexture(kTextureBudgetMiB);
  SetLayoutTexture(textures);
  const std::string dictionary = LayoutAnime::GetLocalizedLayoutPath(kTexturePath);
  textures->AddTxdFile(dictionary.c_str(), false, true, 0, 0.0f);
  Database::StartLoadSeriesProfileList();
  Database::StartLoadGalleryMovieList();
  tablesStarted_ = true;
  Kpi::SendGameModeStart(kKpiMode);
}

void GalleryTask::Update(const TaskUpdateParam& param) {
  if (GetEndState() != kRunning) return;
  LayoutAnime::LayoutTexture* textures = GetLayoutTexture();
  if (!loaded_) {
    if (textures == nullptr || fade_ == nullptr) {
      RequestEnd();
      return;
    }
    textures->Update(param.deltaTime);
    // Both polls run every frame: each table's read goes on by itself.
    const bool series = Database::PollSeriesProfileList();
    const bool movies = Database::PollGalleryMovieList();
    LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kPackageName);
    if (package == nullptr || package->IsFailed()) {
      // Nothing of the gallery can show without its package: back to the
      // top menu rather than a black screen that never clears.
      native::Log("## Gallery::GalleryTask::Update - %s could not be loaded\n", kPackagePath);
      Close();
      return;
    }
    if (!package->IsReady() || !textures->IsReady() || !series || !movies) return;
    loaded_ = true;
    package_ = package;
    package_->SetVisible(false, nullptr);
    fade_->Start(true, 0.5f, false);
  } else {
    fade_->Update(param.deltaTime);
    if (textures != nullptr) textures->Update(param.deltaTime);
  }
  BriefingTaskManager::Update(param);
}

void GalleryTask::Draw() {
  if (fade_ != nullptr && fade_->GetAlpha() > 0.01f) fade_->Draw();
  if (package_ != nullptr) package_->Draw();
  BriefingTaskManager::Draw();
}

void GalleryTask::FadeScreen(bool fadeIn, float duration, bool white) {
  if (fade_ != nullptr) fade_->Start(fadeIn, duration, white);
}

bool GalleryTask::IsFadeEnd() const { return fade_ == nullptr || fade_->IsDone(); }

float GalleryTask::GetFadeAlpha() const { return fade_ != nullptr ? fade_->GetAlpha() : 0.0f; }

void GalleryTask::Close() {
  Kpi::SendGameModeEnd(kKpiMode);
  Scene::SetSceneResultCode(Scene::kResultDefault);
  RequestEnd();
}

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

std::string Text(const char* text) { return text != nullptr ? text : ""; }

void RegisterScenes() {
  Scene::SetFactory(Scene::kGallery, []() -> BaseTaskHandler* { return new GalleryTask; });
}

// ---- GalleryTaskHandler --------------------------------------------------------------

GalleryTask* GalleryTaskHandler::Task() const { return static_cast<GalleryTask*>(GetManager()); }

void GalleryTaskHandler::Start() {
  package_ = Task() != nullptr ? Task()->GetPackage() : nullptr;
  if (package_ == nullptr) SetTaskEmergency(kSelf, -1);
}

void GalleryTaskHandler::BindButton(const char* layout, const char* node, ClickCallback callback) {
  if (package_ == nullptr) return;
  LayoutAnime::LayoutNodeButton* button =
      package_->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(layout, node);
  if (button == nullptr) return;
  returnButton_ = button;
  button->SetAutoState(true);
  button->SetClickCallback(std::move(callback));
}

void GalleryTaskHandler::ShowInformation(int32_t id) {
  CommonLayout::InformationMessage* line = GetInformationPanel();
  if (line == nullptr) return;
  using Line = CommonLayout::InformationMessage;
  if (id >= 0) {
    line->SetMessageId(id > Line::kMessageBase ? id - Line::kMessageBase : id);
    return;
  }
  line->SetMessageId(Line::kClear);
  if (id < Line::kKeep) line->SetMessageId(Line::kHide);
}

CommonLayout::InformationMessage* GalleryTaskHandler::GetInformationPanel() const {
  auto* bg = GetManager() != nullptr ? dynamic_cast<GalleryBG*>(GetTask(kScreenBG)) : nullptr;
  return bg != nullptr ? bg->GetInformation() : nullptr;
}

void GalleryTaskHandler::PlayBeltAnime(int index, bool play, bool reverse) {
  if (package_ == nullptr) return;
  package_->SetAnime(index, GalleryBelt::kLayoutName, play ? 0.0f : 1.0f, play, false, 1.0f,
                     reverse);
}

bool GalleryTaskHandler::IsBeltPlaying() const {
  return package_ != nullptr && package_->IsAnimePlaying(GalleryBelt::kLayoutName);
}

bool GalleryTaskHandler::RunSequence(int32_t* state, BriefingTask::BriefingTaskParam* param) {
  if (*state != kStateSequence) return false;
  if (!sequence_) {
    *state = kStateInput;
    return true;
  }
  if (param == nullptr || !sequence_(*param)) sequence_ = nullptr;
  return true;
}

}  // namespace Gallery
