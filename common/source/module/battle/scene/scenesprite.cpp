#include "common/source/module/battle/scene/scenesprite.h"

#include <algorithm>
#include <cstdio>

#include "common/source/module/battle/scene/drawerstore.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/rendernode.h"
#include "native/log.h"

namespace Scene {
namespace {

// The kinds a shadow takes its unit number from: models, 3-D and
// billboard animations, image sequences and action scenes.
bool GivesShadowUnit(int32_t kind) {
  return kind == 14 || kind == 21 || kind == 23 || kind == 25 || kind == 75 || kind == 76;
}

dav::RenderNode* DrawInto(SceneNodeContainer& node, const SceneDrawParam& param,
                          dav::DrawerBase& drawer, dav::RenderNode* parent) {
  dav::Layer* layer = node.GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(&drawer, parent);
}

dav::Camera* DefaultLayerCamera() {
  const dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (layer == nullptr || layer->view == nullptr) return nullptr;
  return layer->view->camera;
}

}  // namespace

void ApplySpriteFlip(const SceneNodeContainer& node, bool& flipU, dav::TextureSampler& sampler,
                     dav::DrawerBase& drawer) {
  const SceneEditorPb::BaseNode& message = node.GetMessage();
  bool flip = node.EvalBool(message.flip_x(), static_cast<float>(node.GetLocalFrame()));
  if (node.IsSceneMirrored() && message.ignore_side_flip()) flip = !flip;
  Store(flipU, flip, drawer);
  Store(sampler.minFilter, uint8_t{1}, drawer);
  Store(sampler.magFilter, uint8_t{1}, drawer);
  Store(sampler.wrapS, uint8_t{2}, drawer);
  Store(sampler.wrapT, uint8_t{2}, drawer);
}

// ---- Sprites -------------------------------------------------------------------------

void SceneSprite::ApplySprite(SceneDrawParam& param) {
  ApplyTransform3d(sprite_, param, false, false);
  ApplySpriteFlip(*this, sprite_.flipU, sprite_.textureBinding, sprite_);
  sprite_.SetTexture(GetTexture());
}

dav::RenderNode* SceneSprite::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  ApplySprite(param);
  return DrawInto(*this, param, sprite_, param.parentRenderNode);
}

dav::RenderNode* SceneSprite2d::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  ApplyTransform2d(sprite_, param, false);
  ApplySpriteFlip(*this, sprite_.flipU, sprite_.textureBinding, sprite_);
  sprite_.SetTexture(GetTexture());
  return DrawInto(*this, param, sprite_, param.parentRenderNode);
}

void SceneBillboard::Advance(float step) {
  (void)step;
  dav::Camera* camera = DefaultLayerCamera();
  if (camera != billboard_.camera) {
    billboard_.camera = camera;
    billboard_.MarkDirty();
  }
}

dav::RenderNode* SceneBillboard::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  ApplyTransform3d(billboard_, param, false, false);
  ApplySpriteFlip(*this, billboard_.flipU, billboard_.textureBinding, billboard_);
  billboard_.SetTexture(GetTexture());
  if (firstDraw_) {
    firstDraw_ = false;
    billboard_.MarkDirty();
  }
  return DrawInto(*this, param, billboard_, param.parentRenderNode);
}

// ---- Ground shadow -------------------------------------------------------------------

std::string SceneAutoShadow::GetFileName() const {
  const int32_t variation =
      node->file_holder().texture_holder().sprite_node().auto_shadow_node().variation();
  char name[32];
  std::snprintf(name, sizeof name, "shadow%02d", static_cast<int>(variation));
  return std::string(name).substr(0, 8) + ".dds";
}

std::string SceneAutoShadow::GetFilePath() const {
  return JoinDataPath(JoinDataPath("data/battle/texture", "shadow"), GetFileName());
}

void SceneAutoShadow::Prepare() {
  shadowScale_ = {1.0f, 1.0f, 1.0f};
  if (node->unit_index() < 1) {
    // The parent chain crosses into the scenes above: a sub-scene's root
    // hangs under its external node.
    for (SceneNodeContainer* p = parent; p != nullptr; p = p->GetParent()) {
      if (GivesShadowUnit(p->GetKind()) && p->GetMessage().unit_index() > 0) {
        node->set_unit_index(p->GetMessage().unit_index());
        break;
      }
    }
  }
  auto* shadow = node->mutable_file_holder()
                     ->mutable_texture_holder()
                     ->mutable_sprite_node()
                     ->mutable_auto_shadow_node();
  if (!shadow->fixed_variation() && node->unit_index() > 0) {
    if (const SceneUnitEntry* unit = GetUnitData()) {
      shadowScale_ = {unit->shadowScaleX, 1.0f, unit->shadowScaleZ};
      shadow->set_variation(unit->shadowVariation);
      native::Log(
          "Auto Shadow unit no %d, parent name %s, using table value / scale_x : %f, scale_z : "
          "%f, variation : %d\n",
          static_cast<int>(node->unit_index()), parent != nullptr ? parent->GetName().c_str() : "",
          static_cast<double>(unit->shadowScaleX), static_cast<double>(unit->shadowScaleZ),
          static_cast<int>(unit->shadowVariation));
    }
  }
  const SceneResource* resource = GetSceneResource();
  DeactivateUnless(shadow->variation() > 0 && resource != nullptr &&
                   resource->IsSelectedBackgroundFlagged());
}

dav::RenderNode* SceneAutoShadow::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  if (GetTexture() == nullptr) return nullptr;
  ApplySprite(param);
  dav::math::Vector3 position;
  dav::math::Scale3 parentScale;
  dav::math::Quaternion parentRotation;
  if (dav::RenderNode* p = param.parentRenderNode) {
    p->RefreshWorldTransform();
    position = p->worldPosition;
    parentScale = p->worldScale;
    parentRotation = p->worldOrientation;
  }
  // Fades out as the parent rises to 100 units above the ground.
  const float frame = static_cast<float>(GetLocalFrame());
  const float height = std::clamp((100.0f - position.y) / 100.0f, 0.0f, 1.0f);
  const Color3 color = Evaluate(node->color(), frame);
  sprite_.SetColor(color.r, color.g, color.b, EvalFloat(node->alpha(), frame) * height);
  sprite_.SetPosition(position.x, 0.0f, position.z);
  Store(sprite_.scale,
        dav::math::Scale3{parentScale.x * shadowScale_.x * sprite_.scale.x,
                          parentScale.y * shadowScale_.y * sprite_.scale.y,
                          parentScale.z * shadowScale_.z * sprite_.scale.z},
        sprite_);
  dav::math::Vector3 forward =
      dav::math::Quaternion::Rotate(parentRotation, dav::math::Vector3{0.0f, 0.0f, -1.0f});
  forward.y = 0.0f;
  dav::math::Quaternion heading =
      dav::math::LookRotation(forward, dav::math::Vector3{0.0f, 1.0f, 0.0f});
  if (heading == dav::math::Quaternion{0.0f, 0.0f, 0.0f, 0.0f}) {
    heading = dav::math::Quaternion::Identity();
  }
  sprite_.SetRotation(dav::math::Quaternion::Multiply(heading, sprite_.rotation));
  Store(sprite_.pivot, dav::math::Vector3{sprite_.size.x * 0.5f, 0.0f, sprite_.size.y * 0.5f},
        sprite_);
  // Already in world space: at the layer's root.
  return DrawInto(*this, param, sprite_, nullptr);
}

// ---- Rectangles ----------------------------------------------------------------------

void SceneRectBase::UpdateRect(dav::math::Vector2& size, dav::CornerColors& corners,
                               dav::DrawerBase& drawer) {
  size_ = Evaluate(node->rect_base_node().size(), static_cast<float>(GetLocalFrame()));
  Store(size, dav::math::Vector2{size_.width, size_.height}, drawer);
  if (!node->use_vertex_color()) return;
  for (int corner = 0; corner < 4; ++corner) {
    const Rgba c = EvalVertexColor(corner).Premultiplied();
    float* slot = corners.colors[corner];
    if (slot[0] == c.r && slot[1] == c.g && slot[2] == c.b && slot[3] == c.a) continue;
    slot[0] = c.r;
    slot[1] = c.g;
    slot[2] = c.b;
    slot[3] = c.a;
    drawer.MarkDirty();
  }
}

SceneRect::SceneRect(SceneEditorPb::BaseNode& node, SceneManager* manager)
    : SceneRectBase(node, manager) {}

dav::RenderNode* SceneRect::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  ApplyTransform3d(rect_, param, false, true);
  UpdateRect(rect_.size, rect_.cornerColors, rect_);
  return DrawInto(*this, param, rect_, param.parentRenderNode);
}

SceneRect2d::SceneRect2d(SceneEditorPb::BaseNode& node, SceneManager* manager)
    : SceneRectBase(node, manager) {}

dav::RenderNode* SceneRect2d::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  ApplyTransform2d(rect_, param, true);
  UpdateRect(rect_.size, rect_.cornerColors, rect_);
  return DrawInto(*this, param, rect_, param.parentRenderNode);
}

SceneRect2dStyle::SceneRect2dStyle(SceneEditorPb::BaseNode& node, SceneManager* manager)
    : SceneRect(node, manager) {}

dav::RenderNode* SceneRect2dStyle::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  ApplyTransform3d(style_, param, false, true);
  UpdateRect(style_.size, style_.cornerColors, style_);
  if (const SceneResource* resource = GetSceneResource()) {
    dav::Camera* camera = resource->GetCurrentCamera();
    if (camera != nullptr && camera != style_.camera) {
      style_.camera = camera;
      style_.MarkDirty();
    }
  }
  const float distance =
      EvalFloat(node->rect_base_node().rect_node().rect_2d_style_node().camera_distance(),
                static_cast<float>(GetLocalFrame()));
  Store(style_.distance, distance, style_);
  return DrawInto(*this, param, style_, param.parentRenderNode);
}

// ---- Cockpit pictures ----------------------------------------------------------------

std::string SceneCockpit::GetFileName() const {
  const char* suffix = lipKind_ == 1 ? "_x" : lipKind_ == 2 ? "_y" : "";
  return cockpitId_ + suffix + ".dds";
}

std::string SceneCockpit::GetFilePath() const {
  return JoinDataPath(JoinDataPath("data/battle/cutin/tex_cp", cockpitId_), GetFileName());
}

std::string SceneCockpitBg::GetFileName() const { return backgroundId_ + ".dds"; }

std::string SceneCockpitBg::GetFilePath() const {
  return JoinDataPath("data/battle/cutin/tex_bg", GetFileName());
}

}  // namespace Scene
