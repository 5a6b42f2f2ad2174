#pragma once
// The root of every pass of the frame loop: picks the first scene (the
// boot check on the first start of the process, the title after every
// soft reset) and switches between scenes.

#include "common/source/module/flow/scene.h"
#include "common/source/system/task/basetaskhandler.h"

class RootTask : public BaseTaskHandler {
 public:
  void Start() override;
  // The scene switcher. Scenes plug in here as the game modes are built;
  // while none is registered the root task shows the sample model
  // (SampleModelView) and over it the layout sample screen
  // (LayoutSampleScreen), children added by Start.
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  // Ends and deletes the children.
  void End() override;

  Scene::Id GetNextScene() const { return nextScene_; }

  // Makes the next RootTask::Start behave as the first of the process.
  static void ResetFirstBootForTest();

 private:
  Scene::Id nextScene_ = Scene::kNone;
};
