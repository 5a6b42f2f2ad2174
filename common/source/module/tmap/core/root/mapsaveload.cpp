#include "common/source/module/tmap/core/root/mapsaveload.h"

#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/task/autosavestate.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/task/basetaskhandler.h"

namespace TMap {

MapSaveLoad::MapSaveLoad(int32_t screenMode, bool fromMap)
    : Task(kType, true), fromMap_(fromMap), screenMode_(screenMode) {}

MapSaveLoad::~MapSaveLoad() = default;

Fade* MapSaveLoad::OwnFade() const {
  TaskRegistry* root = GetRoot();
  return root != nullptr && fade_ != nullptr && root->IsTaskAlive(fade_) ? fade_ : nullptr;
}

void MapSaveLoad::Initialize(const TaskParam& param) {
  (void)param;
  if (IsAutoSaveRunning()) {
    step_ = kDone;
    End();
    return;
  }
  step_ = kCapture;
}

void MapSaveLoad::Update(const TaskParam& param) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  switch (step_) {
    case kCapture: {
      SaveLoad::SaveIcon::Get()->Capture();
      auto* fade = new Fade(Fade::kFadeOutHoldIn, kFadeSeconds, true);
      fade->priority = kFadePriority;
      fade->listener = this;
      fade->SetInputEnabled(false);
      root->AddTask(fade, kPriorityLast);
      fade_ = fade;
      fadeOutDone_ = false;
      screen_ = std::make_unique<SaveLoad::SaveLoadLayout>(true, screenMode_, fromMap_);
      screen_->priority = kScreenPriority;
      step_ = kWaitFadeOut;
      break;
    }
    case kWaitFadeOut:
      // A fade taken away before its end leaves nothing to wait for.
      if (OwnFade() != nullptr && !fadeOutDone_) break;
      // The screen covers the map: only it is updated and drawn.
      root->SetExclusiveTask(this);
      root->SetFullScreenTask(this);
      step_ = kScreen;
      break;
    case kScreen: {
      screen_->Update(TaskUpdateParam{param.buttons, param.mouse, param.deltaTime});
      if (screen_->GetState() != SaveLoad::SaveLoadLayout::kFinished) break;
      if (SaveLoad::HasPendingSaveLoadRequest() ||
          Scene::GetSceneResultCode() == Scene::kResultTitle) {
        if (auto* map = dynamic_cast<RootTask*>(root)) map->EndScene(RootTask::kExitLoaded);
        step_ = kLeaving;
        break;
      }
      root->SetExclusiveTask(nullptr);
      root->SetFullScreenTask(nullptr);
      if (Fade* fade = OwnFade()) {
        fade->ReleaseHold();
        step_ = kFadingIn;
      } else {
        step_ = kLeaving;
      }
      break;
    }
    case kFadingIn:
    case kDone:
      break;
    default:
      End();
      step_ = kDone;
      break;
  }
}

void MapSaveLoad::Draw(const TaskParam& param) {
  (void)param;
  if (step_ >= kScreen && screen_ != nullptr) screen_->Draw();
}

void MapSaveLoad::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  // The fade outlives this task only when the map ends around both.
  TaskRegistry* root = GetRoot();
  if (root != nullptr && fade_ != nullptr && root->HoldsTask(fade_) && fade_->listener == this) {
    fade_->listener = nullptr;
  }
  fade_ = nullptr;
  if (root != nullptr && root->GetExclusiveTask() == this) root->SetExclusiveTask(nullptr);
  if (root != nullptr && root->GetFullScreenTask() == this) root->SetFullScreenTask(nullptr);
  screen_.reset();
  SaveLoad::SaveIcon::Release();
}

void MapSaveLoad::OnFadeInEnd(Fade* fade) {
  (void)fade;
  step_ = kLeaving;
}

void MapSaveLoad::OnFadeOutEnd(Fade* fade) {
  (void)fade;
  fadeOutDone_ = true;
}

}  // namespace TMap
