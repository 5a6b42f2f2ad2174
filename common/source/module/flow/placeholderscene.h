#pragma once
// The task a scene runs while its game mode is not part of the program:
// it announces itself once, then waits for the player. Confirm ends it
// with result code 0, Cancel with result code 1, so the scene switch can
// be walked through every scene (title, top menu and map lead on with 0
// and back to the title with 1). Standing in for the title it switches
// the soft reset on, as the title does. Meanwhile the bundled sample
// model turns on screen with the layout sample screen over it
// (SampleModelView and LayoutSampleScreen, children of the placeholder).
// The map's placeholder is also the running map the main save asks
// (PlaceholderMap).

#include "common/source/module/flow/scene.h"
#include "common/source/system/task/basetaskhandler.h"

namespace GameFlow {

class PlaceholderMap;

class PlaceholderScene final : public BaseTaskHandler {
 public:
  explicit PlaceholderScene(Scene::Id scene) : scene_(scene) {}

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override { DrawChildren(); }
  void End() override {
    KillAllChildren();
    map_ = nullptr;
  }

  Scene::Id GetScene() const { return scene_; }
  // The map's placeholder (scene 8 only; null otherwise).
  PlaceholderMap* GetMap() const { return map_; }

 private:
  Scene::Id scene_;
  PlaceholderMap* map_ = nullptr;
};

}  // namespace GameFlow
