#pragma once
// The root of every pass of the frame loop. It never draws: it switches
// scenes. Start picks the first scene (the boot check on the first start
// of the process, the title after every soft reset); Update creates the
// next scene's task and puts it in the root task's own place in the tree
// (BaseTaskHandler::ReplaceSelf). The root task waits out of the tree
// while the scene runs and comes back, and updates again, once the scene
// has ended. That update serves a pending main save first (types 2 and 4
// open the top menu, 3 resumes the tactical map, anything else the boot
// check); otherwise the next scene follows from the ended one and the
// scene result code.

#include "common/source/module/flow/scene.h"
#include "common/source/system/task/basetaskhandler.h"

class RootTask : public BaseTaskHandler {
 public:
  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override {}
  void End() override {}

  // Fills `info` with the scene's task (the registered factory's, or a
  // placeholder), user parameter 0 and the task name; false, with `info`
  // left empty, for a scene outside 1..15.
  static bool CreateSceneTask(int scene, TaskCreateInfo* info);

  // The scene created last (0 before the first) and the scene the next
  // update creates (0: decide it).
  Scene::Id GetCurrentScene() const { return currentScene_; }
  Scene::Id GetNextScene() const { return nextScene_; }

  // 1 at program start, cleared by the first Start.
  static bool IsFirstBoot();
  // Makes the next RootTask::Start behave as the first of the process.
  static void ResetFirstBootForTest();

 private:
  // Applies the pending main save and answers the scene it leads to.
  Scene::Id ServePendingLoad();

  Scene::Id currentScene_ = Scene::kNone;
  Scene::Id nextScene_ = Scene::kNone;
};
