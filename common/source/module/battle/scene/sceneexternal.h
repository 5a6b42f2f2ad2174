#pragma once
// Nodes that play another scene file inside their scene.
//
// SceneExternal loads the file as a sub-scene (a whole scene manager with
// its own tree) when it is set up, hands it the parent's scene resource and
// unit, hangs the sub-scene's root under itself (so local frames and
// ancestor searches continue into the parent scene) and forwards start,
// seek, advance, draw and readiness to it. SceneWeakExternal also carries
// nodes of its own that nodes of the sub-scene adopt by name. The action
// scenes pick the unit's own scene file from the scene record.
//
// Sub-scene loading is bounded: a chain of sub-scenes deeper than
// kMaxSubSceneDepth, or a file that one of its own ancestors already plays,
// is refused with one line, and the node stays empty (ready, drawing
// nothing).

#include <memory>
#include <string>

#include "common/source/module/battle/scene/scenefileholder.h"

namespace dav {
class OffscreenLayer;
class Sprite;
class Sprite3d;
}  // namespace dav

namespace Scene {

class SceneManager;

class SceneExternal : public SceneFileHolder {
 public:
  // Scenes inside scenes: the top scene is depth 0.
  static constexpr int kMaxSubSceneDepth = 8;

  using SceneFileHolder::SceneFileHolder;
  ~SceneExternal() override;

  void OnStart() override;
  void OnSeek(int globalFrame) override;
  void Advance(float step) override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  void Setup() override;
  bool IsReady() override;
  SceneManager* GetSubSceneManager() const override { return subScene.get(); }

 protected:
  // Called once the sub-scene exists, before its set-up.
  virtual void OnSubSceneLoaded() {}
  // Seeks the sub-scene to a frame of its own clock. For a node reached
  // outside the tree's seek (a cut-in, seeked by its trigger), whose local
  // frame no seek has set.
  void SeekSubScene(int frame);

  std::unique_ptr<SceneManager> subScene;
};

class SceneWeakExternal : public SceneExternal {
 public:
  // Builds the carried nodes (WeakExternalNode.injected_nodes) with this
  // node's manager; kinds that build nothing are dropped.
  SceneWeakExternal(SceneEditorPb::BaseNode& node, SceneManager* manager);
  ~SceneWeakExternal() override;

  // Releases the carried nodes, then loads the sub-scene, which claims
  // them again.
  void Setup() override;

  const SceneNodeList& GetCarriedNodes() const { return carried; }

 protected:
  void OnSubSceneLoaded() override;

 private:
  SceneNodeList carried;
};

// The battle background the scene shows: the scene resource's background
// sub-scene for the background the record's file in use views
// ("data/battle/bg/scene/<code>.asp"). The sub-scene belongs to the
// battle's preloaded scenes, not to the node: a background already set up
// (preloaded by the map, or shown by an earlier scene) is not set up again
// but re-parented to this scene and re-seeked to its own frame at the
// node's first advance, so it plays on without a jump.
class SceneBgExternal : public SceneExternal {
 public:
  using SceneExternal::SceneExternal;
  // The background this node took, when the store still keeps it and it is
  // still attached to this scene, is let go (parent manager and resource
  // cleared): it outlives the scene in the store.
  ~SceneBgExternal() override;

  // The selected background's code text with ".asp"; "" without one.
  std::string GetFileName() const override;
  std::string GetFilePath() const override;
  SceneManager* GetSubSceneManager() const override;
  void Setup() override;
  void Advance(float step) override;

 private:
  bool resyncPending = false;
  // The background the set-up took (owned by the preloaded scenes).
  SceneManager* shown = nullptr;
};

// The size an off-screen node's layer is made at, and the layer once made;
// it is released (deferred by the draw manager) with its node.
struct OffscreenTarget {
  OffscreenTarget() = default;
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;
  ~OffscreenTarget();

  bool sized = false;
  float width = 0.0f;
  float height = 0.0f;
  dav::OffscreenLayer* layer = nullptr;
};

// An external scene drawn into an off-screen layer of its own, whose image
// is then shown as a sprite with the node's transform. The layer's size is
// chosen at the node's first set-up (the default 2-D or first 3-D layer's
// view, 1280 x 720 without one) and kept for the node's life. The layer
// itself is made at the first draw: set-up runs on the loading thread,
// and a frame buffer belongs to the context it was made in, so only the
// main thread may make one that the main thread renders into.
class SceneOffscreenExternal : public SceneExternal {
 public:
  using SceneExternal::SceneExternal;

  dav::OffscreenLayer* GetOffscreenLayer() const { return target.layer; }
  float GetLayerWidth() const { return target.width; }
  float GetLayerHeight() const { return target.height; }

 protected:
  OffscreenTarget target;
};

class SceneOffscreen2d : public SceneOffscreenExternal {
 public:
  using SceneOffscreenExternal::SceneOffscreenExternal;

  // The external set-up; the first one also chooses the layer's size.
  void Setup() override;
  // The sub-scene into the layer, then the layer's image as a 2-D sprite
  // in the node's layer; the sprite's render node.
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

 protected:
  // Called with the sprite before it is submitted; changes nothing here.
  virtual void DecorateSprite(dav::Sprite& sprite) { (void)sprite; }
};

class SceneOffscreen3d : public SceneOffscreenExternal {
 public:
  using SceneOffscreenExternal::SceneOffscreenExternal;

  void Setup() override;
  // As the 2-D node, with a 3-D sprite.
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

 protected:
  virtual void DecorateSprite(dav::Sprite3d& sprite) { (void)sprite; }
};

// The unit's action scene: the record's unit entry of BaseNode.unit_index
// names the unit folder and, through the scene code, which of the unit's
// scene files plays. The resolved unit name and code are written back into
// the node's message.
class SceneActionScene : public SceneWeakExternal {
 public:
  using SceneWeakExternal::SceneWeakExternal;

  bool CanFlip() const override { return true; }
  void Setup() override;
  std::string GetFileName() const override;
  std::string GetFilePath() const override;

  virtual const char* GetTypeFolder() const = 0;
  virtual const std::string& GetUnitName() const = 0;
  virtual const std::string& GetSceneCode() const = 0;
  virtual void SetUnitName(const std::string& value) = 0;
  virtual void SetSceneCode(const std::string& value) = 0;
};

class SceneMsActionScene : public SceneActionScene {
 public:
  using SceneActionScene::SceneActionScene;
  const char* GetTypeFolder() const override { return "ms"; }
  const std::string& GetUnitName() const override;
  const std::string& GetSceneCode() const override;
  void SetUnitName(const std::string& value) override;
  void SetSceneCode(const std::string& value) override;
};

class SceneWsActionScene : public SceneActionScene {
 public:
  using SceneActionScene::SceneActionScene;
  const char* GetTypeFolder() const override { return "ws"; }
  const std::string& GetUnitName() const override;
  const std::string& GetSceneCode() const override;
  void SetUnitName(const std::string& value) override;
  void SetSceneCode(const std::string& value) override;
};

}  // namespace Scene
