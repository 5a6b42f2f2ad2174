#include "common/source/module/flow/roottask.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/placeholderscene.h"
#include "common/source/module/flow/savedata.h"
#include "common/source/module/telemetry/kpititleplay.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/sound/userbgm.h"

namespace {
bool g_firstBoot = true;
}  // namespace

bool RootTask::IsFirstBoot() { return g_firstBoot; }
void RootTask::ResetFirstBootForTest() { g_firstBoot = true; }

bool RootTask::CreateSceneTask(int scene, TaskCreateInfo* info) {
  *info = TaskCreateInfo();
  if (!Scene::IsValid(scene)) return false;
  const Scene::Factory factory = Scene::GetFactory(scene);
  BaseTaskHandler* task =
      factory ? factory() : new GameFlow::PlaceholderScene(static_cast<Scene::Id>(scene));
  *info = TaskCreateInfo(task, Scene::GetTaskName(scene), 0);
  return task != nullptr;
}

void RootTask::Start() {
  Scene::SetSceneResultCode(0);
  currentScene_ = Scene::kNone;
  if (g_firstBoot) {
    g_firstBoot = false;
    Game::SetSoftResetEnabled(false);
    nextScene_ = Scene::kBootCheck;
  } else {
    nextScene_ = Scene::kTitle;
  }
}

Scene::Id RootTask::ServePendingLoad() {
  GameFlags::Clear(false);
  SaveLoad::PendingSaveLoadRequest pending = SaveLoad::TakePendingSaveLoadRequest();
  // The stream reads a whole main-data buffer; a shorter image is read as
  // if it ended in zeros.
  SaveLoad::SaveBuffer image = std::move(pending.image);
  const size_t capacity = static_cast<size_t>(SaveLoad::CapacityOf(SaveLoad::kSaveTypeNone));
  if (pending.size < capacity) {
    SaveLoad::SaveBuffer full = SaveLoad::MakeSaveBuffer(capacity);
    std::memcpy(full.get(), image.get(), pending.size);
    image = std::move(full);
  }
  SaveLoad::SaveStream stream;
  stream.Begin(std::move(image), SaveLoad::kSaveTypeNone);
  const int32_t type = SaveLoad::LoadMainData(stream);

  Scene::Id next = Scene::kBootCheck;
  if (type == SaveLoad::kSaveTypeTopMenu || type == SaveLoad::kSaveTypeEndroll) {
    Kpi::SendTitlePlay(1);
    next = Scene::kTopMenu;
  } else if (type == SaveLoad::kSaveTypeMap) {
    Kpi::SendTitlePlay(1);
    next = Scene::kTacticalMap;
  }
  // A loaded campaign may lack music assignments its characters need.
  UserBgm::Refresh();
  stream.Free();
  return next;
}

void RootTask::Update(const TaskUpdateParam& /*param*/) {
  if (nextScene_ == Scene::kNone) {
    if (SaveLoad::HasPendingSaveLoadRequest()) {
      nextScene_ = ServePendingLoad();
    } else {
      nextScene_ = Scene::NextScene(currentScene_, Scene::GetSceneResultCode(),
                                    GameFlags::GetWord(GameFlags::kCompletionWord));
    }
  }
  TaskCreateInfo info;
  CreateSceneTask(nextScene_, &info);
  currentScene_ = nextScene_;
  nextScene_ = Scene::kNone;
  Scene::SetSceneResultCode(0);
  // A scene whose Start refuses to run is deleted by ReplaceSelf: the root
  // task stays, and its next update goes on as if the scene had ended
  // with result code 0.
  if (!info.task) return;
  if (!GetOwner()) {
    delete info.task;  // not in a tree: there is no place to put it
    return;
  }
  ReplaceSelf(info);
}
