#pragma once
// Nodes that act on the whole picture: the fade (a full-screen rectangle
// in the node's colour, optionally with per-corner colours), the letter
// box (two bars, top and bottom, of animated height, turning with the
// node) and the colour filter (the layer's four filter colours from the
// resident filter table, blended by the elevation of the scene camera).

#include "common/source/module/battle/scene/scenenode.h"
#include "engine/drawer/primitivedrawers.h"

namespace Scene {

struct SceneFilterSet;

// The width and height of the 2-D default layer's target: the frame
// buffer's size, 1280 x 720 for a view on the window, 0 x 0 without a
// layer or view.
Vec2 ScreenSize2d();

class SceneScreenEffect : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  void Advance(float step) override { (void)step; }
};

// Covers the screen from the node's 2-D position; its colour and alpha
// are the node's common draw state.
class SceneFade final : public SceneScreenEffect {
 public:
  using SceneScreenEffect::SceneScreenEffect;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  const dav::RectDrawer& GetRect() const { return rect_; }

 private:
  dav::RectDrawer rect_;
};

// Each bar is twice the screen diagonal wide and reaches half a diagonal
// beyond its screen edge, so a turned letter box still covers the
// corners; a height of 0 leaves the bar wholly off the screen.
class SceneLetterBox final : public SceneScreenEffect {
 public:
  using SceneScreenEffect::SceneScreenEffect;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

 private:
  dav::NullDrawer2d frame_;
  dav::RectDrawer bar_;
};

// Writes the target layer's colour filter every frame it is drawn (a
// later filter of the same frame overwrites it); nothing without its set
// in the resident table.
class SceneFilter final : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  void Setup() override;
  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  const SceneFilterSet* GetSet() const { return set_; }

 private:
  const SceneFilterSet* set_ = nullptr;
};

}  // namespace Scene
