#include "common/source/module/title/titlemaintask.h"

#include <algorithm>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/title/bootlogo.h"
#include "common/source/module/title/title.h"
#include "common/source/system/core/appflags.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace Title {
namespace {

constexpr int32_t kFadeGroup = 0;

}  // namespace

TitleMainTask::TitleMainTask() : fadeRect_(std::make_unique<dav::RectDrawer>()) {}

TitleMainTask::~TitleMainTask() {
  delete ipo_;
  LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
}

void TitleMainTask::Start() {
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath, 1, nullptr, true);
  AddTask(new Title, kTitleScreenId, true, -1);
  ipo_ = new BriefingTask::BriefingIPOGroupManager;
  ipo_->CreateGroup(kFadeGroup, 0.0f);
  ipo_->AddInterpolation(kFadeGroup, BriefingTask::kCurveLinear, 0.0f, 1.0f, false);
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
  if (ipo_ != nullptr) ipo_->Update(param.deltaTime);
  if (LayoutAnime::LayoutTexture* textures = GetLayoutTexture()) textures->Update(param.deltaTime);
  BriefingTaskManager::Update(param);
}

float TitleMainTask::GetFadeAlpha() const {
  if (ipo_ == nullptr || ipo_->FindGroup(kFadeGroup) == nullptr) return 0.0f;
  return ipo_->CalcIPO(kFadeGroup, 0, 1.0f, 0.0f);
}

void TitleMainTask::Draw() {
  const float alpha = GetFadeAlpha();
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (alpha > 0.0f && layer != nullptr && layer->scene != nullptr) {
    const dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
    const float c = white_ ? 1.0f : 0.0f;
    fadeRect_->size = {screen.width, screen.height};
    fadeRect_->SetPosition(0.0f, 0.0f);
    fadeRect_->renderObject.priority = kFadePriority;
    for (float(&corner)[4] : fadeRect_->cornerColors.colors) {
      corner[0] = c;
      corner[1] = c;
      corner[2] = c;
      corner[3] = alpha;
    }
    fadeRect_->MarkDirty();
    layer->Draw(fadeRect_.get());
  }
  if (package_ != nullptr) package_->Draw();
  BriefingTaskManager::Draw();
}

void TitleMainTask::StartFade(bool fadeIn, float duration, bool white) {
  if (ipo_ == nullptr) return;
  white_ = white;
  ipo_->ResetInterpolation(kFadeGroup, 0, BriefingTask::kCurveLinear, 0.0f, duration, false);
  ipo_->StartIPO(kFadeGroup, 0.0f, !fadeIn);
}

bool TitleMainTask::IsFadeDone() const { return ipo_ != nullptr && ipo_->IsEnd(kFadeGroup); }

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
