#include "common/source/module/flow/roottask.h"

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
}

void RootTask::Update(const TaskUpdateParam& /*param*/) {}

void RootTask::ResetFirstBootForTest() { g_firstBoot = true; }
