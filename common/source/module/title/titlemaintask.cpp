#include "common/source/module/title/titlemaintask.h"

#include <algorithm>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/briefing/briefingtask/screenfade.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/title/bootlogo.h"
#include "common/source/module/title/title.h"
#include "common/source/system/core/appflags.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace Title {
namespace {}  // namespace

TitleMainTask::TitleMainTask() {
  if (dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer)
    savedPostEffect_ = layer->blurFilter.enable;
}

TitleMainTask::~TitleMainTask() {
  LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
  if (dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer)
    layer->blurFilter.enable = savedPostEffect_;
}

void TitleMainTask::Start() {
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath, 1, nullptr, true);
  AddTask(new Title, kTitleScreenId, true, -1);
  fade_ = std::make_unique<BriefingTask::ScreenFade>(kFadePriority);
  // Opaque black at once.
  StartFade(false, 0.0f, false);
  SetLayoutTexture(new LayoutAnime::LayoutTexture(kTextureBudgetMiB));
  Game::SetSoftResetEnabled(true);
}

void TitleMainTask::Update(const TaskUpdateParam& param) {
  if (!packageFound_) {
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    if (!manager.IsPackageReady(kPackageName)) {
      if (manager.IsPackageFailed(kPackageName)) {
        // The screen finds no package and ends itself; the black fade
        // stays. Said once.
        native::Log("[Title] %s could not be loaded\n", kPackagePath);
        manager.RemoveLayout(kPackageName, true);
        packageFound_ = true;
      }
      return;
    }
    package_ = manager.FindPackage(kPackageName);
    if (package_ != nullptr) package_->SetVisible(false, nullptr);
    packageFound_ = true;
  }
  if (fade_ != nullptr) fade_->Update(param.deltaTime);
  if (LayoutAnime::LayoutTexture* textures = GetLayoutTexture()) textures->Update(param.deltaTime);
  BriefingTaskManager::Update(param);
}

float TitleMainTask::GetFadeAlpha() const { return fade_ != nullptr ? fade_->GetAlpha() : 0.0f; }

void TitleMainTask::Draw() {
  if (fade_ != nullptr) fade_->Draw();
  if (package_ != nullptr) package_->Draw();
  BriefingTaskManager::Draw();
}

void TitleMainTask::StartFade(bool fadeIn, float duration, bool white) {
  if (fade_ != nullptr) fade_->Start(fadeIn, duration, white);
}

bool TitleMainTask::IsFadeDone() const { return fade_ != nullptr && fade_->IsDone(); }

void TitleMainTask::SetResult(int32_t kind) {
  if (kind == kResultTitleAgain) {
    Scene::SetSceneResultCode(Scene::kResultTitle);
  } else if (kind != kResultKeep) {
    Scene::SetSceneResultCode(Scene::kResultNewGame);
    BriefingTask::StopBgm(-1.0f);
  }
  RequestEnd();
}

void RegisterScenes() {
  Scene::SetFactory(Scene::kBootLogo, []() -> BaseTaskHandler* { return new BootLogo; });
  Scene::SetFactory(Scene::kTitle, []() -> BaseTaskHandler* { return new TitleMainTask; });
}

}  // namespace Title
