#pragma once
// Model nodes: a 3-D model of the scene's data (a ".pmdl" model by the
// battle's path rules) with an optional animation library, animated from
// the node's local frame, lit by a rim light and a hemisphere light whose
// values are timelines of the node, and optionally aligned on a named
// attach node inside the model.
//
// SceneModel draws its model; SceneAttachModel keeps its drawer's
// transform and light blocks up to date without submitting it, for an
// effect node above it that renders with that drawer.
//
// Loading (Setup) runs on the scene-loading thread; Advance and Draw on the
// main thread.

#include <string>

#include "common/source/module/battle/scene/scenefileholder.h"
#include "engine/drawer/modeldrawer.h"

namespace Scene {

class SceneModel : public SceneFileHolder {
 public:
  using SceneFileHolder::SceneFileHolder;
  // The drawer hands its model scene to deferred deletion: the frame being
  // drawn may still use it.
  ~SceneModel() override;

  // The node, camera or light of that name in the model's scene; null
  // without a loaded model.
  dav::RenderNode* FindRenderNode(const std::string& name) override;
  dav::Camera* FindCamera(const std::string& name) override;
  dav::Light* FindLight(const std::string& name) override;

  // The animation clock of the model follows the node's local frame (1/30
  // s a frame); its loop flag follows BaseNode.loop.
  void Advance(float step) override;
  // Transform (never alpha-tested), light blocks, attach alignment, then
  // the drawer into the node's layer.
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  // Loads the model and its animation library; prints one line with the
  // result.
  void Setup() override;

  dav::ModelDrawer& GetDrawer() { return drawer; }
  const std::string& GetAttachName() const { return attachName; }
  bool IsAttachFound() const { return attachFound; }

 protected:
  // Transform and the two light blocks; true alpha test is left as the
  // transform set it.
  void UpdateDrawer(SceneDrawParam& param);

  dav::ModelDrawer drawer;
  std::string attachName;
  bool attachFound = false;
};

class SceneAttachModel : public SceneModel {
 public:
  using SceneModel::SceneModel;
  // Updates the drawer like a model but submits nothing, so neither the
  // model nor the node's children are drawn by the scene tree.
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
};

}  // namespace Scene
