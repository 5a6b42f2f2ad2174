#include "common/source/module/battle/scene/scenescreeneffect.h"

#include <cmath>

#include "common/source/module/battle/scene/drawerstore.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/residenttables.h"
#include "common/source/module/battle/scene/scenetables.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/renderer/deviceframebuffer.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/camera.h"
#include "native/log.h"

namespace Scene {
namespace {

void Place(dav::Drawer2dBase& drawer, Vec2 pivot, Vec2 position) {
  drawer.SetPivot(pivot.x, pivot.y);
  drawer.SetPosition(position.x, position.y);
}

void SetSize(dav::RectDrawer& rect, float width, float height) {
  Store(rect.size, dav::math::Vector2{width, height}, rect);
}

}  // namespace

Vec2 ScreenSize2d() {
  const dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer == nullptr || layer->view == nullptr) return {0.0f, 0.0f};
  const dav::DeviceFrameBuffer* target = layer->view->GetFrameBuffer();
  if (target == nullptr) return {1280.0f, 720.0f};
  return {target->GetDescription().width, target->GetDescription().height};
}

dav::RenderNode* SceneFade::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  ApplyTransform2d(rect_, param, true);
  const Vec2 screen = ScreenSize2d();
  const float frame = static_cast<float>(GetLocalFrame());
  const Vec2 pivot = EvalVec2(node->pivot_2d(), frame);
  const Vec2 position = EvalPosition2d();
  SetSize(rect_, screen.x, screen.y);
  Place(rect_, {screen.x / 2, screen.y / 2},
        {position.x + pivot.x + screen.x / 2, position.y + pivot.y + screen.y / 2});
  if (node->use_vertex_color()) {
    dav::CornerColors corners = rect_.cornerColors;
    for (int i = 0; i < 4; ++i) {
      const Rgba c = EvalVertexColor(i);
      corners.colors[i][0] = c.r * c.a;
      corners.colors[i][1] = c.g * c.a;
      corners.colors[i][2] = c.b * c.a;
      corners.colors[i][3] = c.a;
    }
    Store(rect_.cornerColors, corners, rect_);
  }
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(&rect_, param.parentRenderNode);
}

dav::RenderNode* SceneLetterBox::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  const Vec2 screen = ScreenSize2d();
  const float w = screen.x;
  const float h = screen.y;
  const float diagonal = std::sqrt(w * w + h * h);
  const float frame = static_cast<float>(GetLocalFrame());
  Store(frame_.GetTemplate().priority, param.priority, frame_);
  const Vec2 position = EvalPosition2d();
  Place(frame_, {w / 2, h / 2}, {w / 2 + position.x, h / 2 + position.y});
  Store(frame_.angle, EvalRotation2d(), frame_);
  dav::RenderNode* framed = layer->Draw(&frame_, param.parentRenderNode);
  const SceneEditorPb::LetterBoxNode& box = node->screen_effect_node().letter_box_node();
  const Vec2 scale = EvalScale2d();
  const float top = EvalFloat(box.top_bar_height(), frame);
  const float bottom = EvalFloat(box.bottom_bar_height(), frame);
  const auto bar = [&](Vec2 at, Vec2 pivot, float height) {
    ApplyDrawerParams(bar_, param, static_cast<uint8_t>(node->cull_face() & 0xFF));
    Store(bar_.scale, dav::math::Scale2{scale.x, scale.y}, bar_);
    Place(bar_, pivot, at);
    SetSize(bar_, 2 * diagonal, height);
    layer->Draw(&bar_, framed);
  };
  bar({w / 2, 0.0f}, {diagonal, diagonal / 2}, diagonal / 2 + top);
  bar({w / 2, h}, {diagonal, bottom}, bottom + diagonal / 2);
  return framed;
}

void SceneFilter::Setup() {
  set_ = nullptr;
  const SceneFilterData* table = GetFilterData();
  if (table == nullptr) return;
  const uint32_t id = node->filter_node().filter_number();
  set_ = table->Find(id);
  if (set_ != nullptr) native::Log("filter_%03u loaded.\n", id);
}

dav::RenderNode* SceneFilter::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  if (set_ == nullptr) return nullptr;
  const dav::Layer* first = dav::DrawManager::Get3dLayers().defaultLayer;
  dav::Camera* camera = first != nullptr && first->view != nullptr ? first->view->camera : nullptr;
  float pitch = 0.0f;
  if (camera != nullptr) {
    camera->RefreshWorldTransform();
    const dav::math::Vector3 forward =
        dav::math::Quaternion::Rotate(camera->worldOrientation, camera->lookDirection);
    pitch = ViewPitch(forward.x, forward.y, forward.z);
  }
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr) return nullptr;
  const FilterBlend blend = set_->Blend(pitch);
  for (size_t k = 0; k < 4; ++k) {
    for (size_t c = 0; c < 4; ++c) layer->cornerColors.colors[k][c] = blend.vertices[k][c];
  }
  layer->cornerColors.mode = blend.colorMode;
  return nullptr;
}

}  // namespace Scene
