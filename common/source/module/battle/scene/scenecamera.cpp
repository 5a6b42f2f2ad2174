#include "common/source/module/battle/scene/scenecamera.h"

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/sceneutil.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"

namespace Scene {
namespace {

// Writes the place of a camera or bound node; what changed invalidates it
// and its subtree.
void Place(dav::RenderNode& target, const Vec3& position, const Vec3& rotation) {
  target.SetPosition(dav::math::Vector3{position.x, position.y, position.z});
  const dav::math::Quaternion orientation = EulerToQuaternion(rotation.x, rotation.y, rotation.z);
  if (!(target.orientation == orientation)) {
    target.orientation = orientation;
    dav::RenderNode::UpdateSubtree(&target, false);
  }
}

}  // namespace

dav::RenderNode* SceneComposition::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  return Draw3d(param, false);
}

dav::RenderNode* SceneComposition2d::Draw(SceneDrawParam& param,
                                          const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  return Draw2d(param);
}

// ---- Null nodes --------------------------------------------------------------

void SceneNull::Prepare() {
  anchor = parent;
  while (anchor != nullptr && anchor->GetKind() == SceneEditorPb::NODE_TYPE_NULL_NODE) {
    anchor = anchor->GetParent();
  }
  boundNode = nullptr;
  delegateToAnchor = false;
  if (anchor != nullptr) {
    delegateToAnchor = IsSsaKind(anchor->GetKind());
    boundNode = anchor->FindRenderNode(node->name());
  }
  isOffsetNull = node->name() == "offset_null";
  only1p = EndsWith(node->name(), "1p");
  only2p = EndsWith(node->name(), "2p");
  DeactivateUnless(boundNode != nullptr);
}

bool SceneNull::IsSleepingAttachPoint() const {
  return children.empty() && node->visible().keys_size() == 1 && node->visible().keys(0).value();
}

void SceneNull::Setup() {
  if (IsSleepingAttachPoint()) active = false;
}

void SceneNull::SetReferenced(bool value) {
  referenced = value;
  if (!active && IsSleepingAttachPoint()) active = true;
}

dav::RenderNode* SceneNull::FindRenderNode(const std::string& name) {
  if (delegateToAnchor) return anchor->FindRenderNode(name);
  return boundNode;
}

void SceneNull::Advance(float step) {
  (void)step;
  dav::RenderNode* bound = FindRenderNode(node->name());
  if (bound == nullptr) return;
  bool visible = EvalBool(node->visible(), static_cast<float>(GetLocalFrame()));
  const bool enemySide = GetSceneRecord().isEnemySide != 0;
  if (only1p) {
    visible = visible && !enemySide;
  } else if (only2p) {
    visible = visible && enemySide;
  }
  bound->visible = visible;
}

dav::RenderNode* SceneNull::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  dav::RenderNode* bound = FindRenderNode(node->name());
  if (bound == nullptr) return nullptr;
  if (delegateToAnchor) {
    const Vec3 anchorScale =
        anchor->EvalVec3(anchor->GetMessage().scale(), static_cast<float>(anchor->GetLocalFrame()));
    dav::math::Scale3 scale = bound->scale;
    scale.x /= anchorScale.x;
    scale.y /= anchorScale.y;
    scale.z /= anchorScale.z;
    if (!(scale == bound->scale)) {
      bound->scale = scale;
      dav::RenderNode::UpdateSubtree(bound, false);
    }
  }
  if (isOffsetNull) {
    float height = 0.0f;
    const SceneUnitEntry* unit = GetUnitData();
    if ((node->variation_mask() & (1u << 24)) != 0 && GetUnitSlot() >= 1 && unit != nullptr) {
      height = unit->yOffset;
    }
    bound->SetPosition(dav::math::Vector3{0.0f, height, 0.0f});
  }
  return bound;
}

void SceneNull::ApplyDrawParam(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  SceneComposition::ApplyDrawParam(param, overrideNodes);
  param.underNull = true;
}

SceneNullCamera::~SceneNullCamera() {
  if (SceneResource* resource = GetSceneResource()) {
    resource->UnregisterCamera(node->camera_id(), this);
  }
}

dav::Camera* SceneNullCamera::FindCamera(const std::string& name) {
  (void)name;
  return camera;
}

void SceneNullCamera::OnStart() {
  shakeX = 0.0f;
  shakeZ = 0.0f;
}

void SceneNullCamera::Prepare() {
  // The camera, not a render node, decides; a node the scene's motion kind
  // left out stays out.
  const bool playing = active;
  SceneNull::Prepare();
  camera = anchor != nullptr ? anchor->FindCamera(node->name()) : nullptr;
  active = playing && camera != nullptr;
  if (SceneResource* resource = GetSceneResource()) {
    resource->RegisterCamera(node->camera_id(), this);
  }
  if (camera != nullptr) {
    const auto& clip =
        node->composition_base_node().composition_node().null_node().null_camera_node();
    camera->nearPlane = clip.near_clip();
    camera->farPlane = clip.far_clip();
    camera->matricesDirty = true;
  }
}

dav::RenderNode* SceneNullCamera::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  if (camera == nullptr) return nullptr;
  const Vec3 position = EvalPosition3d();
  const Vec3 rotation = EvalRotation3d();
  float offsetX = 0.0f;
  float offsetZ = 0.0f;
  if (SceneResource* resource = GetSceneResource()) {
    const auto amplitude = static_cast<float>(resource->GetImpulseGenerator().GetOffset());
    if (amplitude != 0.0f) {
      const SceneManager* top = GetTopManager();
      if (top == nullptr || !top->IsPaused()) {
        shakeX = resource->RandomFloatBetween(-amplitude, amplitude);
        shakeZ = resource->RandomFloatBetween(-amplitude, amplitude);
      }
      offsetX = shakeX;
      offsetZ = shakeZ;
    }
  }
  Place(*camera, {position.x + offsetX, position.y, position.z + offsetZ}, rotation);
  return nullptr;
}

dav::Light* SceneNullLight::FindLight(const std::string& name) {
  (void)name;
  return light;
}

void SceneNullLight::Prepare() {
  // The light, not a render node, decides; a node the scene's motion kind
  // left out stays out.
  const bool playing = active;
  SceneNull::Prepare();
  light = anchor != nullptr ? anchor->FindLight(node->name()) : nullptr;
  active = playing && light != nullptr;
}

dav::RenderNode* SceneNullLight::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  return nullptr;
}

// ---- Scene cameras -------------------------------------------------------------

SceneCamera::~SceneCamera() {
  if (SceneResource* resource = GetSceneResource()) {
    resource->UnregisterCamera(node->camera_id(), this);
  }
}

dav::Camera* SceneCamera::FindCamera(const std::string& name) {
  (void)name;
  return camera.get();
}

void SceneCamera::Prepare() {
  camera = std::make_unique<dav::Camera>();
  const SceneEditorPb::CameraNode& settings = node->camera_node();
  camera->nearPlane = settings.near_clip();
  camera->farPlane = settings.far_clip();
  camera->fovY = settings.field_of_view() * 3.1415927f / 180.0f;
  camera->matricesDirty = true;
  if (SceneResource* resource = GetSceneResource()) {
    resource->RegisterCamera(node->camera_id(), this);
  }
}

dav::RenderNode* SceneCamera::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  if (camera != nullptr) Place(*camera, EvalPosition3d(), EvalRotation3d());
  return nullptr;
}

dav::RenderNode* SceneCameraManager::Draw(SceneDrawParam& param,
                                          const SceneNodeList& overrideNodes) {
  (void)param;
  (void)overrideNodes;
  return nullptr;
}

void SceneCameraManager::Setup() {
  if (SceneResource* resource = GetSceneResource()) resource->SetCameraManager(this);
}

dav::Camera* SceneCameraManager::GetCurrentCamera() {
  SceneResource* resource = GetSceneResource();
  if (resource == nullptr) return nullptr;
  const int32_t number =
      EvalInt(node->camera_manager_node().active_camera(), static_cast<float>(GetLocalFrame()));
  SceneNodeContainer* chosen = resource->FindCamera(number);
  return chosen != nullptr ? chosen->FindCamera(std::string()) : nullptr;
}

}  // namespace Scene
