#include "common/source/module/tmap/core/root/autosavetask.h"

#include "common/source/module/flow/savetasks.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "native/log.h"

namespace TMap {

AutoSaveTask::AutoSaveTask() : Task(TaskType::kAutoSave, false) { SetAlwaysInput(true); }

AutoSaveTask::~AutoSaveTask() { Release(); }

void AutoSaveTask::Initialize(const TaskParam& param) {
  (void)param;
  softResetWas_ = Game::IsSoftResetEnabled();
  softResetTaken_ = true;
  Game::SetSoftResetEnabled(false);
  // The save never depends on its icon: without the icon package, or with
  // an icon another owner registered (and shows), the campaign is saved
  // all the same, only without this task's icon.
  SaveLoad::SaveIcon::Get()->Capture();
  save_ = std::make_unique<SaveLoad::MainDataSave>(kSaveSlot);
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if (layouts.FindPackage(kIconName) != nullptr) {
    state_ = 1;
    return;
  }
  TaskRegistry* root = GetRoot();
  auto* resources = root != nullptr
                        ? dynamic_cast<ResourceManager*>(root->FindTask(TaskType::kResourceManager))
                        : nullptr;
  size_t size = 0;
  const uint8_t* zip =
      resources != nullptr ? resources->LoadLayoutPackage(kIconName, &size) : nullptr;
  if (zip == nullptr) {
    native::Log(
        "[TMap::AutoSaveTask] the layout package %s cannot be had; the save shows no icon\n",
        kIconName);
    state_ = 1;
    return;
  }
  layouts.AddLayout(zip, size, kIconName);
  iconRegistered_ = true;
}

void AutoSaveTask::Update(const TaskParam& param) {
  if (save_ != nullptr) save_->Update(TaskUpdateParam{param.buttons, param.mouse, param.deltaTime});
  if (state_ == 0 && iconRegistered_) {
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    if (layouts.IsPackageReady(kIconName)) {
      LayoutAnime::LayAniPackage* icon = layouts.FindPackage(kIconName);
      icon->SetLoop(true, nullptr);
      icon->StartAnime(0, nullptr, 1.0f, false);
      if (LayoutAnime::LayoutNodeBase* node = icon->FindNode(nullptr, "Root")) {
        node->SetPriority(kIconPriority, true);
      }
      state_ = 1;
    } else if (layouts.IsPackageUnavailable(kIconName)) {
      state_ = 1;  // no icon to show
    }
  }
  // A slow icon holds nothing back: the save runs from the first frame.
  if (save_ == nullptr) {
    End();
    return;
  }
  // The main save shows no waiting dialog: a dialog is its error, which
  // the player answers.
  if (state_ != 2 && save_->GetDialog() != nullptr && !save_->IsFinished()) {
    SetInputEnabled(true);
    state_ = 2;
    return;
  }
  if (save_->IsFinished()) End();
}

void AutoSaveTask::Draw(const TaskParam& param) {
  (void)param;
  if (iconRegistered_) {
    LayoutAnime::LayAniPackage* icon = LayoutAnime::GetGlobalManager().FindPackage(kIconName);
    if (icon != nullptr && LayoutAnime::GetGlobalManager().IsPackageReady(kIconName)) icon->Draw();
  }
  if (save_ != nullptr) save_->Draw();
}

void AutoSaveTask::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (iconRegistered_) LayoutAnime::GetGlobalManager().RemoveLayout(kIconName, true);
  iconRegistered_ = false;
  save_.reset();
  SaveLoad::SaveIcon::Release();
  Release();
}

void AutoSaveTask::End() {
  Task::End();
  // A save ended from outside still runs on its worker until Terminate.
  if (save_ == nullptr || save_->IsFinished()) Release();
}

void AutoSaveTask::Release() {
  if (softResetTaken_) Game::SetSoftResetEnabled(softResetWas_);
  softResetTaken_ = false;
  running_.Release();
}

}  // namespace TMap
