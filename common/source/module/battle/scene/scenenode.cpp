#include "common/source/module/battle/scene/scenenode.h"

#include <algorithm>
#include <limits>

#include "common/source/module/battle/scene/drawerstore.h"
#include "common/source/module/battle/scene/nodefactory.h"
#include "common/source/module/battle/scene/nodetime.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/sceneutil.h"
#include "common/source/module/battle/scene/triage.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/scenegraph/rendernode.h"

namespace Scene {
namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
// BaseNode.variation_mask bits beyond the motion kinds.
constexpr uint32_t kUnitLiftBit = 1u << 24;

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int Sign(float value) { return value > 0.0f ? 1 : value < 0.0f ? -1 : 0; }

}  // namespace

const SceneNodeOverride& SceneNodeOverride::Default() {
  static const SceneNodeOverride defaults;
  return defaults;
}

dav::RenderNode* INullParent::FindRenderNode(const std::string&) { return nullptr; }
dav::Camera* INullParent::FindCamera(const std::string&) { return nullptr; }
dav::Light* INullParent::FindLight(const std::string&) { return nullptr; }

bool IsKindCreated(int32_t kind, bool keepAllVariants) {
  switch (kind) {
    case 12:
    case 30:
    case 32:
    case 50:
      return false;
    case 49:
      return keepAllVariants;
    default:
      return true;
  }
}

bool IsKindCreatedLight(int32_t kind, bool keepAllVariants) {
  if ((kind >= 57 && kind <= 64) || kind == 31 || kind == 48 || kind == 75 || kind == 76 ||
      kind == 95 || kind == 109) {
    return false;
  }
  return IsKindCreated(kind, keepAllVariants);
}

SceneNodeContainer::SceneNodeContainer(SceneEditorPb::BaseNode& message, SceneManager* owner)
    : manager(owner), node(&message) {
  endFrame = int64_t{message.start_frame()} + message.frame_count();
  const bool subScene = owner != nullptr && owner->GetParentManager() != nullptr;
  const bool keepAll = owner != nullptr && owner->KeepsAllVariants();
  for (SceneEditorPb::BaseNode& child : *message.mutable_children()) {
    if (subScene) {
      const int32_t kind = child.type();
      const bool built = owner->IsFilterLimited() ? IsKindCreatedLight(kind, keepAll)
                                                  : IsKindCreated(kind, keepAll);
      if (!built) continue;
    }
    SceneNodeContainer* built = CreateNode(child, owner);
    if (built == nullptr) continue;
    built->parent = this;
    children.push_back(built);
  }
}

SceneNodeContainer::~SceneNodeContainer() {
  for (SceneNodeContainer* child : children) delete child;
}

bool SceneNodeContainer::IsActiveFrame(int frame) const { return IsActiveAt(*node, frame); }

bool SceneNodeContainer::IsVisible(SceneDrawParam&) {
  if (override_.visibleSet) return override_.visible;
  return EvalBool(node->visible(), static_cast<float>(GetLocalFrame()));
}

int SceneNodeContainer::GetContentFrame() const {
  return ClampToInt32(int64_t{GetLocalFrame()} + node->frame_offset());
}

int32_t SceneNodeContainer::GetKind() const { return node->type(); }
const std::string& SceneNodeContainer::GetName() const { return node->name(); }
int32_t SceneNodeContainer::GetStartFrame() const { return node->start_frame(); }
int32_t SceneNodeContainer::GetDuration() const { return node->frame_count(); }

int64_t SceneNodeContainer::GetAbsoluteStartFrame() const {
  int64_t sum = 0;
  for (const SceneNodeContainer* n = this; n != nullptr; n = n->parent) sum += n->GetStartFrame();
  return sum;
}

int SceneNodeContainer::ToLocalFrame(int64_t globalFrame) const {
  return ClampToInt32(globalFrame - GetAbsoluteStartFrame());
}

bool SceneNodeContainer::MatchesMotionKind() const {
  return ExistsInVariation(node->variation_mask(), GetSceneRecord().terrainFlags);
}

void SceneNodeContainer::PlayForever() {
  constexpr int64_t kLast = std::numeric_limits<int32_t>::max();
  node->set_frame_count(ClampToInt32(kLast - node->start_frame()));
  endFrame = kLast;
}

SceneResource* SceneNodeContainer::GetSceneResource() const {
  return manager != nullptr ? manager->GetSceneResource() : nullptr;
}

const SceneRecord& SceneNodeContainer::GetSceneRecord() const {
  static const SceneRecord empty;
  const SceneResource* resource = GetSceneResource();
  return resource != nullptr ? resource->GetSceneRecord() : empty;
}

SceneManager* SceneNodeContainer::GetTopManager() const {
  return manager != nullptr ? manager->GetTopManager() : nullptr;
}

int32_t SceneNodeContainer::GetUnitSlot() const { return node->unit_index(); }

const SceneUnitEntry* SceneNodeContainer::GetUnitData() const {
  return GetSceneRecord().UnitAtSlot(GetUnitSlot());
}

bool SceneNodeContainer::IsUnitAssigned() const {
  return manager != nullptr && manager->IsUnitAssigned();
}

bool SceneNodeContainer::IsSceneMirrored() const {
  const SceneRecord& record = GetSceneRecord();
  if (!IsUnitAssigned()) return record.isEnemySide != 0;
  if (manager->GetCutinSide()) return (record.cutins.specialMirror & 0xFFu) != 0;
  const int slot = manager->GetUnitIndex();
  // The cut-in slot is 0 or 1; any other value is no mirror.
  return slot >= 0 && slot < 2 && record.cutins.slots[slot].mirror != 0;
}

bool SceneNodeContainer::IsFlippedX() const {
  if (!CanFlip()) return false;
  const bool mirrored = IsSceneMirrored();
  bool flipped = EvalBool(node->flip_x(), static_cast<float>(GetLocalFrame())) != mirrored;
  if (mirrored && node->ignore_side_flip()) flipped = !flipped;
  return flipped;
}

void SceneNodeContainer::SetTiming(int32_t start, int32_t duration) {
  node->set_start_frame(start);
  node->set_frame_count(duration);
  endFrame = int64_t{start} + duration;
}

bool SceneNodeContainer::EvalBool(const SceneEditorPb::PbTimelineBool& t, float frame) const {
  return Evaluate(t, frame);
}
int32_t SceneNodeContainer::EvalInt(const SceneEditorPb::PbTimelineInt& t, float frame) const {
  return Evaluate(t, frame);
}
float SceneNodeContainer::EvalFloat(const SceneEditorPb::PbTimelineFloat& t, float frame) const {
  return Evaluate(t, frame);
}
Vec2 SceneNodeContainer::EvalVec2(const SceneEditorPb::PbTimelineVec2F& t, float frame) const {
  return Evaluate(t, frame);
}
Vec3 SceneNodeContainer::EvalVec3(const SceneEditorPb::PbTimelineVec3F& t, float frame) const {
  return Evaluate(t, frame);
}

Rgba SceneNodeContainer::EvalVertexColor(int corner) const {
  const CornerColors colors = Evaluate(node->vertex_color(), static_cast<float>(GetLocalFrame()));
  switch (corner) {
    case 0:
      return colors.topLeft;
    case 1:
      return colors.topRight;
    case 2:
      return colors.bottomLeft;
    case 3:
      return colors.bottomRight;
    default:
      return {};
  }
}

Vec3 SceneNodeContainer::EvalPosition3d(bool withBase) const {
  const Vec3 own = EvalVec3(node->position(), static_cast<float>(GetLocalFrame()));
  if (!withBase) return own;
  const Vec3& base = override_.position;
  return {base.x + own.x, base.y + own.y, base.z + own.z};
}

Vec3 SceneNodeContainer::EvalRotation3d(bool withBase) const {
  const float frame = static_cast<float>(GetLocalFrame());
  const Vec3 degrees = EvalVec3(node->rotation(), frame);
  const Vec3 factor = EvalVec3(node->rotation_factor(), frame);
  const Vec3 base = withBase ? override_.rotation : Vec3{};
  return {(base.x + degrees.x * kDegreesToRadians) * factor.x,
          (base.y + degrees.y * kDegreesToRadians) * factor.y,
          (base.z + degrees.z * kDegreesToRadians) * factor.z};
}

Vec3 SceneNodeContainer::EvalScale3d(bool withBase) const {
  const Vec3 own = EvalVec3(node->scale(), static_cast<float>(GetLocalFrame()));
  if (!withBase) return own;
  const Vec3& base = override_.scale;
  Vec3 scale{base.x * own.x, base.y * own.y, base.z * own.z};
  if (override_.mirrorX) scale.x = -scale.x;
  return scale;
}

Vec2 SceneNodeContainer::EvalPosition2d(bool withBase) const {
  const Vec2 own = EvalVec2(node->position_2d(), static_cast<float>(GetLocalFrame()));
  if (!withBase) return own;
  return {override_.position.x + own.x, override_.position.y + own.y};
}

float SceneNodeContainer::EvalRotation2d(bool withBase) const {
  const float own =
      EvalFloat(node->rotation_2d(), static_cast<float>(GetLocalFrame())) * kDegreesToRadians;
  return withBase ? own + override_.rotation.x : own;
}

Vec2 SceneNodeContainer::EvalScale2d(bool withBase) const {
  const Vec2 own = EvalVec2(node->scale_2d(), static_cast<float>(GetLocalFrame()));
  if (!withBase) return own;
  return {override_.scale.x * own.x, override_.scale.y * own.y};
}

void SceneNodeContainer::ApplyDrawerParams(dav::DrawerBase& drawer, const SceneDrawParam& param,
                                           uint8_t cullFace) {
  const float frame = static_cast<float>(GetLocalFrame());
  dav::RenderObject& object = drawer.GetTemplate();
  dav::RenderState& state = object.renderState;
  Store(object.priority, param.priority, drawer);
  drawer.SetBlendMode(ToRenderBlendMode(node->blend_mode()));
  Store(state.m_depth_test_enable, EvalBool(node->depth_test(), frame), drawer);
  Store(state.m_depth_mask, node->draw_space() != SceneEditorPb::DRAW_SPACE_2D, drawer);
  const Color3 color = Evaluate(node->color(), frame);
  drawer.SetColor(color.r, color.g, color.b, EvalFloat(node->alpha(), frame));
  const bool writes = node->color_write();
  Store(state.m_color_mask_red, writes, drawer);
  Store(state.m_color_mask_green, writes, drawer);
  Store(state.m_color_mask_blue, writes, drawer);
  Store(state.m_color_mask_alpha, writes, drawer);
  Store(state.m_cull_face_enable, node->cull_enabled(), drawer);
  Store(state.m_cull_face, cullFace, drawer);
  Store(state.m_stencil_test_enable, node->stencil_test(), drawer);
  const uint8_t operation = static_cast<uint8_t>(node->stencil_operation() & 0xFF);
  drawer.SetStencilFunc(static_cast<uint8_t>(node->stencil_function() & 0xFF),
                        node->stencil_reference() & 0xFFu, 0xFFFFFFFFu);
  drawer.SetStencilOp(operation, operation, operation);
  Store(state.m_alpha_test_enable, EvalBool(node->alpha_test(), frame), drawer);
  Store(state.m_alpha_test_func, uint8_t{4}, drawer);
  Store(state.m_alpha_test_ref, 0.0f, drawer);
  Store(drawer.colorCorrection, param.blend, drawer);
}

void SceneNodeContainer::ApplyTransform2d(dav::Drawer2dBase& drawer, SceneDrawParam& param,
                                          bool withFlip) {
  ApplyDrawerParams(drawer, param, static_cast<uint8_t>(node->cull_face() & 0xFF));
  const float frame = static_cast<float>(GetLocalFrame());
  const Vec2 pivot = EvalVec2(node->pivot_2d(), frame);
  const Vec2 position = EvalPosition2d();
  Vec2 scale = EvalScale2d();
  if (withFlip) {
    const bool flipX = EvalBool(node->flip_x(), frame);
    if (flipX != (IsSceneMirrored() && node->ignore_side_flip())) scale.x = -scale.x;
    if (EvalBool(node->flip_y(), frame)) scale.y = -scale.y;
  }
  drawer.SetPivot(pivot.x, pivot.y);
  drawer.SetPosition(position.x + pivot.x, position.y + pivot.y);
  Store(drawer.angle, EvalRotation2d(), drawer);
  Store(drawer.scale, dav::math::Scale2{scale.x, scale.y}, drawer);
}

void SceneNodeContainer::ApplyTransform3d(dav::Drawer3dBase& drawer, SceneDrawParam& param,
                                          bool nullTurn, bool withFlip) {
  const float frame = static_cast<float>(GetLocalFrame());
  const Vec3 pivot = EvalVec3(node->pivot(), frame);
  Vec3 position = EvalPosition3d();
  position = {position.x + pivot.x, position.y + pivot.y, position.z + pivot.z};
  Vec3 rotation = EvalRotation3d();
  if (nullTurn && param.underNull) rotation.x += 3.1415927f * -90.0f / 180.0f;
  dav::RenderNode* parentNode = param.parentRenderNode;
  if (parentNode != nullptr) parentNode->RefreshWorldTransform();
  // Unit lift: the node rises by the unit's height along the world
  // vertical, whatever its parent's orientation.
  const SceneUnitEntry* unit = GetUnitData();
  if ((node->variation_mask() & kUnitLiftBit) != 0 && unit != nullptr && unit->yOffset != 0.0f) {
    dav::math::Quaternion inverse;
    if (parentNode != nullptr) {
      const dav::math::Quaternion& q = parentNode->worldOrientation;
      inverse = {-q.x, -q.y, -q.z, q.w};
    }
    const dav::math::Vector3 lift =
        dav::math::Quaternion::Rotate(inverse, dav::math::Vector3{0.0f, unit->yOffset, 0.0f});
    position = {position.x + lift.x, position.y + lift.y, position.z + lift.z};
  }
  Vec3 scale = EvalScale3d();
  if (withFlip) {
    const bool flipX = EvalBool(node->flip_x(), frame);
    if (flipX != (IsSceneMirrored() && node->ignore_side_flip())) scale.x = -scale.x;
    if (EvalBool(node->flip_y(), frame)) scale.y = -scale.y;
  }
  // A mirrored world turns the winding of faces: the culled face swaps.
  uint8_t cullFace = static_cast<uint8_t>(node->cull_face() & 0xFF);
  const dav::math::Scale3 parentScale =
      parentNode != nullptr ? parentNode->worldScale : dav::math::Scale3{};
  if (Sign(parentScale.x) * Sign(parentScale.y) * Sign(scale.x) * Sign(scale.y) < 0 &&
      cullFace < 2) {
    cullFace = static_cast<uint8_t>(1 - cullFace);
  }
  ApplyDrawerParams(drawer, param, cullFace);
  Store(drawer.pivot, dav::math::Vector3{pivot.x, pivot.y, pivot.z}, drawer);
  drawer.SetPosition(position.x, position.y, position.z);
  drawer.SetRotation(EulerToQuaternion(rotation.x, rotation.y, rotation.z));
  Store(drawer.scale, dav::math::Scale3{scale.x, scale.y, scale.z}, drawer);
}

dav::Layer* SceneNodeContainer::GetLayer(const SceneDrawParam& param) const {
  if (param.layerOverride != nullptr) return param.layerOverride;
  if (node->draw_space() == SceneEditorPb::DRAW_SPACE_2D) {
    return dav::DrawManager::Get2dLayer().layer;
  }
  const auto& layers = dav::DrawManager::Get3dLayers();
  return EvalInt(node->layer_3d(), static_cast<float>(GetLocalFrame())) == 1 ? layers.defaultLayer
                                                                             : layers.nearLayer;
}

dav::RenderNode* SceneNodeContainer::Draw2d(SceneDrawParam& param) {
  ApplyTransform2d(nullDrawer2d, param, true);
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(&nullDrawer2d, param.parentRenderNode);
}

dav::RenderNode* SceneNodeContainer::Draw3d(SceneDrawParam& param, bool nullTurn) {
  ApplyTransform3d(nullDrawer3d, param, nullTurn, true);
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(&nullDrawer3d, param.parentRenderNode);
}

void SceneNodeContainer::SetupChildren(const int* kindFilter) {
  for (SceneNodeContainer* child : GetChildList()) child->SetupTree(kindFilter);
}

void SceneNodeContainer::SetupTree(const int* kindFilter) {
  SceneManager* top = GetTopManager();
  if (top != nullptr && top->IsAbortRequested()) return;
  const SceneNodeContainer* root =
      manager != nullptr ? static_cast<const SceneNodeContainer*>(manager->GetRoot()) : nullptr;
  if (root != nullptr && root->GetEndFrame() < GetAbsoluteStartFrame()) return;
  active = true;
  if (manager != nullptr && !manager->KeepsAllVariants()) active = MatchesMotionKind();
  Prepare();
  if (!active) return;
  drawChildren = children;
  hasAdopted = false;
  if (manager != nullptr) {
    for (SceneNodeContainer* link : manager->GetNullParentLinks()) {
      // A node that names no adopter is adopted by none, not by the first
      // node without a name (the root has none).
      const std::string& adopter = link->node->null_parent_name();
      if (link->adopted || adopter.empty() || adopter != node->name()) continue;
      link->adopted = true;
      link->parent = this;
      hasAdopted = true;
      drawChildren.push_back(link);
    }
    // A sub-scene's nodes share the light group of the node that hosts it.
    if (manager->GetParentManager() != nullptr && root != nullptr && root->parent != nullptr) {
      node->set_light_group(root->parent->node->light_group());
    }
  }
  const int* childFilter = kindFilter;
  if (kindFilter == nullptr || *kindFilter == GetKind()) {
    Setup();
    float lift = 0.0f;
    for (const SceneNodeContainer* n = this; n != nullptr; n = n->parent) {
      if ((n->node->variation_mask() & kUnitLiftBit) == 0 || n->GetUnitSlot() <= 0) continue;
      if (const SceneUnitEntry* unit = n->GetUnitData()) lift += unit->yOffset;
    }
    unitYOffset = lift;
    childFilter = nullptr;
  }
  SetupChildren(childFilter);
}

void SceneNodeContainer::AdvanceTree(int64_t frame, int64_t accumulatedStart, float step) {
  if (!active) return;
  if (manager != nullptr && manager->KeepsAllVariants() && !MatchesMotionKind()) return;
  accumulatedStart += GetStartFrame();
  localFrame = ClampToInt32(frame - accumulatedStart);
  Advance(step);
  for (SceneNodeContainer* child : GetChildList())
    child->AdvanceTree(frame, accumulatedStart, step);
}

void SceneNodeContainer::SeekTree(int globalFrame) { SeekSubtree(globalFrame, 0); }

void SceneNodeContainer::SeekSubtree(int globalFrame, int64_t accumulatedStart) {
  // As the advance counts them: the starts of this scene's ancestors only,
  // so a sub-scene seeked to a frame stands where advancing to it would
  // have put it.
  accumulatedStart += GetStartFrame();
  localFrame = ClampToInt32(globalFrame - accumulatedStart);
  OnSeek(globalFrame);
  for (SceneNodeContainer* child : GetChildList())
    child->SeekSubtree(globalFrame, accumulatedStart);
}

void SceneNodeContainer::ApplyDrawParam(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  parentRenderNode = param.parentRenderNode;
  override_ = SceneNodeOverride::Default();
  for (const SceneNodeContainer* triage : overrideNodes) {
    if (!triage->IsActiveNow() || !TriageReaches(*triage->node, *node, triage->manager == manager))
      continue;
    triage->ApplyTriageIfVisible(override_);
  }
  const float frame = static_cast<float>(GetLocalFrame());
  param.priority = ClampToInt32(int64_t{param.priority} + EvalInt(node->draw_priority(), frame));
  if (override_.blendSet) {
    param.blend = override_.blend;
  } else if (node->color_correction_override()) {
    blend.enable = node->color_correction_enabled();
    blend.monochrome = node->grayscale();
    blend.negative = node->invert();
    blend.brightness = EvalFloat(node->brightness(), frame);
    blend.contrast = EvalFloat(node->contrast(), frame);
    blend.hue = EvalFloat(node->hue(), frame);
    const Vec3 scale = EvalVec3(node->color_scale(), frame);
    blend.color = {scale.x, scale.y, scale.z};
    param.blend = blend;
  }
  if (override_.materialSet) {
    param.material = override_.material;
  } else if (node->fog_override()) {
    material.enabled = node->fog_enabled();
    material.mode = node->fog_mode();
    material.ignoreCamera = node->fog_ignore_camera();
    material.density = EvalFloat(node->fog_density(), frame);
    material.start = EvalFloat(node->fog_start(), frame);
    material.middle = EvalFloat(node->fog_middle(), frame);
    material.end = EvalFloat(node->fog_end(), frame);
    material.startDensity = EvalFloat(node->fog_start_density(), frame);
    material.middleDensity = EvalFloat(node->fog_middle_density(), frame);
    material.endDensity = EvalFloat(node->fog_end_density(), frame);
    material.startColor = Evaluate(node->fog_start_color(), frame);
    material.middleColor = Evaluate(node->fog_middle_color(), frame);
    material.color = Evaluate(node->fog_color(), frame);
    material.position = EvalVec3(node->fog_position(), frame);
    param.material = material;
  }
}

void SceneNodeContainer::DrawTree(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  renderNode = nullptr;
  parentRenderNode = nullptr;
  if (!active || !IsActiveFrame(GetLocalFrame())) return;
  if (manager != nullptr && manager->KeepsAllVariants() && !MatchesMotionKind()) return;
  ApplyDrawParam(param, overrideNodes);
  if (!IsVisible(param)) return;
  renderNode = Draw(param, overrideNodes);
  if (renderNode == nullptr) return;
  const float frame = static_cast<float>(GetLocalFrame());
  const bool inheritOrientation = EvalBool(node->inherit_orientation(), frame);
  const bool inheritScale = EvalBool(node->inherit_scale(), frame);
  if (renderNode->inheritOrientation != inheritOrientation ||
      renderNode->inheritScale != inheritScale) {
    renderNode->inheritOrientation = inheritOrientation;
    renderNode->inheritScale = inheritScale;
    renderNode->worldDirty = true;
    renderNode->Invalidate();
  }
  param.parentRenderNode = renderNode;
  for (SceneNodeContainer* child : GetChildList()) {
    child->childParam = param;
    child->DrawTree(child->childParam, overrideNodes);
  }
}

void SceneNodeContainer::VisitStart() {
  OnStart();
  for (SceneNodeContainer* child : GetChildList()) child->VisitStart();
}

void SceneNodeContainer::VisitAfterSetup() {
  AfterSetup();
  for (SceneNodeContainer* child : GetChildList()) child->VisitAfterSetup();
}

void SceneNodeContainer::VisitAfterAdvance() {
  if (!active) return;
  AfterAdvance();
  for (SceneNodeContainer* child : GetChildList()) child->VisitAfterAdvance();
}

void SceneNodeContainer::VisitAfterDraw() {
  if (!active) return;
  AfterDraw();
  for (SceneNodeContainer* child : GetChildList()) child->VisitAfterDraw();
}

bool SceneNodeContainer::VisitIsReady() {
  bool ready = IsReady();
  for (SceneNodeContainer* child : GetChildList()) ready = child->VisitIsReady() && ready;
  return ready;
}

void SceneNodeContainer::CollectNodes(SceneNodeList& out) {
  out.push_back(this);
  if (IsExternalKind(GetKind())) {
    if (SceneManager* sub = GetSubSceneManager()) {
      if (SceneNodeContainer* subRoot = static_cast<SceneNodeContainer*>(sub->GetRoot())) {
        subRoot->CollectNodes(out);
      }
      return;
    }
  }
  for (SceneNodeContainer* child : GetChildList()) child->CollectNodes(out);
}

SceneNodeContainer* SceneNodeContainer::FindInSubtree(
    const std::function<bool(SceneNodeContainer*)>& predicate) {
  SceneNodeList nodes;
  CollectNodes(nodes);
  for (SceneNodeContainer* n : nodes) {
    if (predicate(n)) return n;
  }
  return nullptr;
}

SceneNodeContainer* SceneNodeContainer::FindAncestor(
    const std::function<bool(SceneNodeContainer*)>& predicate) {
  for (SceneNodeContainer* n = parent; n != nullptr; n = n->parent) {
    if (predicate(n)) return n;
  }
  return nullptr;
}

dav::RenderNode* ScenePlainNode::Draw(SceneDrawParam& param, const SceneNodeList&) {
  if (node->draw_space() == SceneEditorPb::DRAW_SPACE_2D) return Draw2d(param);
  return Draw3d(param, false);
}

}  // namespace Scene
