#include "common/source/module/battle/scene/scenemodel.h"

#include <cmath>

#include "common/source/module/battle/resourceloaders.h"
#include "common/source/module/battle/scene/nodekind.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "engine/layer/layer.h"
#include "engine/math/quaternion.h"
#include "engine/scenegraph/scene.h"
#include "native/log.h"

namespace Scene {
namespace {

constexpr float kSecondsPerFrame = 1.0f / 30.0f;

// A model's animation library plays only while its scene animates; the
// model node sets the clock itself, so the scene's own clock stands.
bool HasAnimation(const dav::Scene* scene) {
  return scene != nullptr && scene->GetRoot() != nullptr && !scene->animationLibrary.empty();
}

dav::RimLightParameter RimBlock(const SceneEditorPb::ModelNode& model, const SceneNodeContainer& n,
                                float frame) {
  dav::RimLightParameter rim;
  rim.enable = model.rim_light_enable();
  rim.heightEnable = model.rim_light_height_enable();
  rim.height = n.EvalFloat(model.rim_light_height(), frame);
  rim.attenuation = n.EvalFloat(model.rim_light_attenuation(), frame);
  const Color3 color = Evaluate(model.rim_light_color(), frame);
  rim.color = {color.r, color.g, color.b};
  rim.intensity = n.EvalFloat(model.rim_light_strength(), frame);
  return rim;
}

dav::HemisphereLightParameter HemisphereBlock(const SceneEditorPb::ModelNode& model,
                                              const SceneNodeContainer& n, float frame) {
  dav::HemisphereLightParameter hemisphere;
  hemisphere.enable = model.hemisphere_light_enable();
  const Color3 sky = Evaluate(model.hemisphere_sky_color(), frame);
  hemisphere.skyColor = {sky.r, sky.g, sky.b};
  hemisphere.skyIntensity = n.EvalFloat(model.hemisphere_sky_strength(), frame);
  const Color3 ground = Evaluate(model.hemisphere_ground_color(), frame);
  hemisphere.groundColor = {ground.r, ground.g, ground.b};
  hemisphere.groundIntensity = n.EvalFloat(model.hemisphere_ground_strength(), frame);
  return hemisphere;
}

}  // namespace

SceneModel::~SceneModel() { attachName.clear(); }

dav::RenderNode* SceneModel::FindRenderNode(const std::string& name) {
  dav::Scene* scene = drawer.GetScene();
  return scene != nullptr ? scene->FindNode(name) : nullptr;
}

dav::Camera* SceneModel::FindCamera(const std::string& name) {
  dav::Scene* scene = drawer.GetScene();
  return scene != nullptr ? scene->FindCamera(name) : nullptr;
}

dav::Light* SceneModel::FindLight(const std::string& name) {
  dav::Scene* scene = drawer.GetScene();
  return scene != nullptr ? scene->FindLight(name) : nullptr;
}

void SceneModel::Setup() {
  const std::string path = GetFilePath();
  const std::string& animationFile = node->file_holder().model_node().animation_file();
  const std::string animationPath = JoinDataPath("data/", animationFile);
  int32_t result = 2;
  if (!LeavesDataFolder(node->file_holder().file_path())) {
    // A library outside the data folder is not read: the model stays still.
    const bool animationOutside = LeavesDataFolder(animationFile);
    result = Btl::LoadModelWithAnimation(&drawer, path,
                                         animationOutside ? std::string() : animationPath);
    if (result == 0 && animationOutside) result = 1;
  }
  native::Log("Load Model %s %s\n", path.c_str(),
              result == 0   ? "OK"
              : result == 1 ? "anime failed"
                            : "failed");
  dav::Scene* scene = drawer.GetScene();
  if (HasAnimation(scene)) {
    scene->animate = true;
    scene->GetRoot()->animationLoop = false;
    scene->GetRoot()->animationSpeed = 0.0f;
  }
  attachName = node->file_holder().model_node().pivot_joint();
  // A weapon model of a warship action scene hangs on the joint the action
  // scene names, with its stencil settings.
  const std::string& name = node->name();
  if (name.size() >= 2 && name.compare(0, 2, "w_") == 0) {
    for (SceneNodeContainer* p = parent; p != nullptr; p = p->GetParent()) {
      if (p->GetKind() != SceneEditorPb::NODE_TYPE_WS_ACTION_SCENE_NODE) continue;
      const SceneEditorPb::BaseNode& host = p->GetMessage();
      const auto* ws = static_cast<const SceneEditorPb::WSActionSceneNode*>(
          FindKindMessage(host, SceneEditorPb::NODE_TYPE_WS_ACTION_SCENE_NODE));
      attachName = ws != nullptr ? ws->w_model_joint() : std::string();
      // The function and operation are enums of eight values, so only the
      // reference can exceed the render state's byte.
      node->set_stencil_test(host.stencil_test());
      node->set_stencil_function(host.stencil_function());
      node->set_stencil_operation(host.stencil_operation());
      node->set_stencil_reference(host.stencil_reference() & 0xFFu);
      break;
    }
  }
  attachFound = scene != nullptr && scene->FindNode(attachName) != nullptr;
}

void SceneModel::Advance(float step) {
  (void)step;
  dav::Scene* scene = drawer.GetScene();
  if (!HasAnimation(scene)) return;
  dav::RenderNode* root = scene->GetRoot();
  root->animationLoop = node->loop();
  const float time = static_cast<float>(GetLocalFrame()) * kSecondsPerFrame;
  dav::RenderNode::SetAnimationTimeRecursive(root, time, false);
}

void SceneModel::UpdateDrawer(SceneDrawParam& param) {
  ApplyTransform3d(drawer, param, false, true);
  const float frame = static_cast<float>(GetLocalFrame());
  const SceneEditorPb::ModelNode& model = node->file_holder().model_node();
  if (drawer.renderObject.SetRimLightParameter(RimBlock(model, *this, frame))) drawer.MarkDirty();
  if (drawer.renderObject.SetHemisphereLightParameter(HemisphereBlock(model, *this, frame))) {
    drawer.MarkDirty();
  }
}

dav::RenderNode* SceneModel::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  UpdateDrawer(param);
  // A model is never alpha-tested, whatever the node's timeline says.
  if (drawer.renderObject.renderState.m_alpha_test_enable) {
    drawer.renderObject.renderState.m_alpha_test_enable = false;
    drawer.MarkDirty();
  }
  dav::Scene* scene = drawer.GetScene();
  if (attachFound && scene != nullptr) {
    if (const dav::RenderNode* attach = scene->FindNode(attachName)) {
      // The model turns so that the attach node's frame (Z up) becomes the
      // node's, then moves so that the attach node sits at the node's place.
      const float angle = 3.1415927f * -90.0f / 180.0f;
      const dav::math::Quaternion turn{std::sin(angle / 2), 0.0f, 0.0f, std::cos(angle / 2)};
      const dav::math::Quaternion rotation = dav::math::Quaternion::Multiply(
          dav::math::Quaternion::Multiply(drawer.rotation, attach->orientation), turn);
      const dav::math::Vector3 offset{drawer.position.x - attach->position.x,
                                      drawer.position.y - attach->position.y,
                                      drawer.position.z - attach->position.z};
      const dav::math::Vector3 p = dav::math::Quaternion::Rotate(rotation, offset);
      drawer.SetPosition(p.x, p.y, p.z);
      drawer.SetRotation(rotation);
    }
  }
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(&drawer, param.parentRenderNode);
}

dav::RenderNode* SceneAttachModel::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  UpdateDrawer(param);
  return nullptr;
}

}  // namespace Scene
