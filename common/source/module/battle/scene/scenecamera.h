#pragma once
// The nodes that shape the 3-D view of a scene:
//  - compositions group their children under one transform (3-D, 2-D, and
//    the background composition, whose numbers steer background effects);
//  - null nodes bind to a named render node, camera or light of the model
//    above them, so children hang on model joints and the scene can look
//    through a camera animated inside a model;
//  - camera nodes own a camera built from their message;
//  - the camera manager picks, frame by frame, the numbered camera the
//    scene is seen through (the scene player hands it to the layers).
// Binding and registration run on the scene-loading thread; drawing, shake
// and the current camera on the main thread.

#include <memory>
#include <string>

#include "common/source/module/battle/scene/nodeinterfaces.h"
#include "common/source/module/battle/scene/scenenode.h"

namespace dav {
class Camera;
class Light;
class RenderNode;
}  // namespace dav

namespace Scene {

class SceneCompositionBase : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  void Advance(float step) override { (void)step; }
};

// Draws its built-in 3-D null drawer; the children hang under it.
class SceneComposition : public SceneCompositionBase {
 public:
  using SceneCompositionBase::SceneCompositionBase;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
};

class SceneComposition2d : public SceneCompositionBase {
 public:
  using SceneCompositionBase::SceneCompositionBase;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
};

// The composition at the top of a background scene.
class SceneBg : public SceneComposition {
 public:
  using SceneComposition::SceneComposition;
};

// Binds to the render node of its own name in its anchor (the nearest
// ancestor that is not a plain null), and shows, hides and places it.
class SceneNull : public SceneComposition {
 public:
  using SceneComposition::SceneComposition;

  dav::RenderNode* FindRenderNode(const std::string& name) override;
  // An effect following this null wakes an attach point that Setup put
  // to sleep.
  void SetReferenced(bool value) override;
  // The bound node's visibility: the timeline, and for names ending in
  // "1p" / "2p" only on that side of the scene.
  void Advance(float step) override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  void Prepare() override;
  // A childless null with a single true visibility key sleeps until an
  // effect names it.
  void Setup() override;
  void ApplyDrawParam(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

  SceneNodeContainer* GetAnchor() const { return anchor; }

 protected:
  bool IsSleepingAttachPoint() const;

  SceneNodeContainer* anchor = nullptr;
  bool isOffsetNull = false;
  bool delegateToAnchor = false;
  bool only1p = false;
  bool only2p = false;
  dav::RenderNode* boundNode = nullptr;
};

// Binds to the camera of its name in its anchor, sets its clip planes and
// places it with the scene's camera shake.
class SceneNullCamera : public SceneNull {
 public:
  using SceneNull::SceneNull;
  ~SceneNullCamera() override;

  dav::Camera* FindCamera(const std::string& name) override;
  void OnStart() override;
  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  void Prepare() override;
  void Setup() override {}

 private:
  dav::Camera* camera = nullptr;
  float shakeX = 0.0f;
  float shakeZ = 0.0f;
};

class SceneNullLight : public SceneNull {
 public:
  using SceneNull::SceneNull;

  dav::Light* FindLight(const std::string& name) override;
  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  void Prepare() override;
  void Setup() override {}

 private:
  dav::Light* light = nullptr;
};

// A camera of the scene itself, placed by the node's transform.
class SceneCamera : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  ~SceneCamera() override;

  dav::Camera* FindCamera(const std::string& name) override;
  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  // Builds the camera anew from the message and registers it under its
  // number.
  void Prepare() override;

 private:
  std::unique_ptr<dav::Camera> camera;
};

class SceneCameraManager : public SceneNodeContainer, public ISceneCameraManager {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  void Setup() override;
  // The camera of the node registered under the number the timeline gives
  // at the local frame; null without one.
  dav::Camera* GetCurrentCamera() override;
};

}  // namespace Scene
