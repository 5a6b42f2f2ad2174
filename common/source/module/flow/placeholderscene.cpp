#include "common/source/module/flow/placeholderscene.h"

#include "common/source/module/flow/layoutsamplescreen.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/flow/sampleexsview.h"
#include "common/source/module/flow/samplemodelview.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/input/inputstate.h"
#include "native/log.h"

namespace GameFlow {

void PlaceholderScene::Start() {
  native::Log(">> [Scene] %d %s: not built yet; Confirm ends it with result 0, Cancel with 1\n",
              static_cast<int>(scene_), Scene::GetTaskName(scene_));
  if (scene_ == Scene::kTitle) Game::SetSoftResetEnabled(true);
  AddChild(TaskCreateInfo(new SampleModelView, "SampleModelView"), 0);
  AddChild(TaskCreateInfo(new LayoutSampleScreen, LayoutSampleScreen::kTaskName), 0);
  AddChild(TaskCreateInfo(new SampleExsView, "SampleExsView"), 0);
  if (scene_ == Scene::kTacticalMap) {
    auto* map = new PlaceholderMap;
    if (AddChild(TaskCreateInfo(map, PlaceholderMap::kTaskName), 0)) map_ = map;
  }
}

void PlaceholderScene::Update(const TaskUpdateParam& param) {
  // The map's log takes the buttons while it shows, also in the frame it
  // closes.
  const auto logShows = [] {
    const TMap::Backlog* log = TMap::Backlog::Find();
    return log != nullptr && log->IsShowing();
  };
  const bool logShown = logShows();
  UpdateChildren(param);
  if (logShown || logShows()) return;
  if (!param.buttons || GetEndState() != kRunning) return;
  if (param.buttons->IsTriggered(Input::kConfirm)) {
    Scene::SetSceneResultCode(Scene::kResultDefault);
    RequestEnd();
  } else if (param.buttons->IsTriggered(Input::kCancel)) {
    Scene::SetSceneResultCode(Scene::kResultTitle);
    RequestEnd();
  }
}

}  // namespace GameFlow
