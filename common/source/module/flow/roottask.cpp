#include "common/source/module/flow/roottask.h"

#include "common/source/module/flow/layoutsamplescreen.h"
#include "common/source/module/flow/samplemodelview.h"
#include "common/source/system/core/appflags.h"

namespace {
bool g_firstBoot = true;
int g_sceneResultCode = 0;
}  // namespace

namespace Scene {
int GetSceneResultCode() { return g_sceneResultCode; }
void SetSceneResultCode(int code) { g_sceneResultCode = code; }
}  // namespace Scene

void RootTask::Start() {
  Scene::SetSceneResultCode(0);
  if (g_firstBoot) {
    g_firstBoot = false;
    Game::SetSoftResetEnabled(false);
    nextScene_ = Scene::kBootCheck;
  } else {
    nextScene_ = Scene::kTitle;
  }
  // No game scene is built yet: the bundled sample model and the layout
  // sample screen show meanwhile.
  AddChild(TaskCreateInfo(new SampleModelView, "SampleModelView"), 0);
  AddChild(TaskCreateInfo(new LayoutSampleScreen, LayoutSampleScreen::kTaskName), 0);
}

void RootTask::Update(const TaskUpdateParam& param) { UpdateChildren(param); }

void RootTask::Draw() { DrawChildren(); }

void RootTask::End() { KillAllChildren(); }

void RootTask::ResetFirstBootForTest() { g_firstBoot = true; }
