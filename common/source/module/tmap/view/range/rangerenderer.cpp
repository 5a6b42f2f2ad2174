#include "common/source/module/tmap/view/range/rangerenderer.h"

#include <algorithm>

#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/system/drawing/texture.h"
#include "engine/drawer/drawer3d.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"

namespace TMap {

namespace {

// The key packing of SortCells: x in the low 8 bits.
constexpr int32_t kRangeSortRowStride = 256;
constexpr int32_t kRangeSortColumnMask = 0xFF;
// The dark overlay's margins: runs within two rows of the view are drawn,
// and the overlay reaches 1.5 cells past the view's right edge.
constexpr float kRangeDarkRowMarginCells = 2.0f;
constexpr float kRangeDarkRightMarginCells = 1.5f;
constexpr float kRangeDarkOpacity = 0.5f;

}  // namespace

void SortCells(std::vector<CellPos>& cells) {
  if (cells.size() < 2) return;
  std::vector<int32_t> keys;
  keys.reserve(cells.size());
  for (const CellPos& c : cells) keys.push_back(c.x + kRangeSortRowStride * c.y);
  std::stable_sort(keys.begin(), keys.end());
  for (size_t i = 0; i < keys.size(); ++i) {
    cells[i].x = static_cast<int16_t>(keys[i] & kRangeSortColumnMask);
    cells[i].y = static_cast<int16_t>(keys[i] >> 8);
  }
}

RangeRenderer::RangeRenderer() : Task(kTypeId, false) {}
RangeRenderer::~RangeRenderer() = default;

void RangeRenderer::SetCells(const std::vector<CellPos>& cells) {
  if (cells.empty()) return;
  int16_t startX = cells.front().x;
  int16_t row = cells.front().y;
  int16_t expectedX = startX;
  int32_t count = 0;
  for (const CellPos& c : cells) {
    if (c.y != row || c.x != expectedX) {
      AddRun(startX, row, count);
      startX = c.x;
      row = c.y;
      count = 0;
    }
    expectedX = static_cast<int16_t>(c.x + 1);
    ++count;
  }
  if (count > 0) AddRun(startX, row, count);
}

void RangeRenderer::AddRun(int32_t x, int32_t y, int32_t count) {
  (void)x;
  (void)y;
  (void)count;
}

namespace RangeDraw {

void ToDefaultLayer(dav::DrawerBase* drawer) {
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (layer != nullptr) layer->Draw(drawer, nullptr);
}

dav::Texture* CommonTexture(const char* name) {
  const TaskRegistry* root = GetRoot();
  const Task* task = root != nullptr ? root->FindTask(TaskType::kResourceManager) : nullptr;
  const auto* resources = dynamic_cast<const ResourceManager*>(task);
  const Drawing::Texture* texture =
      resources != nullptr ? resources->GetCommonTexture(name) : nullptr;
  return texture != nullptr ? texture->texture : nullptr;
}

std::unique_ptr<dav::RectDrawer3d> MakeRunRect(int32_t x, int32_t y, int32_t count) {
  const float grid = GetMapConstants().gridSize;
  // Cell coordinates are 16-bit values, whatever the width they come in.
  const auto cx = static_cast<int16_t>(x);
  const auto cy = static_cast<int16_t>(y);
  auto rect = std::make_unique<dav::RectDrawer3d>();
  rect->SetPosition(cx * grid, 0.0f, cy * grid);
  rect->size = {static_cast<float>(count) * grid, grid};
  rect->SetColor(0.0f, 0.0f, 0.0f, 0.0f);
  return rect;
}

void SetStencil(dav::DrawerBase& drawer, uint8_t compare, uint32_t reference, uint32_t mask,
                uint8_t fail, uint8_t depthFail, uint8_t depthPass) {
  drawer.renderObject.renderState.m_stencil_test_enable = true;
  drawer.SetStencilFunc(compare, reference, mask);
  drawer.SetStencilOp(fail, depthFail, depthPass);
  drawer.MarkDirty();
}

void SetStoredColor(dav::DrawerBase& drawer, float r, float g, float b, float a) {
  dav::Material& material = drawer.renderObject.GetMaterial();
  const dav::ColorRGB ambient{r, g, b};
  if (material.ambient == ambient && material.alpha == a) return;
  material.ambient = ambient;
  material.alpha = a;
  drawer.MarkDirty();
}

}  // namespace RangeDraw

DarkRangeRenderer::DarkRangeRenderer(const std::vector<CellPos>& cells) {
  SetCells(cells);
  MakeOverlay();
}

DarkRangeRenderer::~DarkRangeRenderer() = default;

void DarkRangeRenderer::AddRun(int32_t x, int32_t y, int32_t count) {
  auto rect = RangeDraw::MakeRunRect(x, y, count);
  RangeDraw::SetStencil(*rect, Stencil::kAlways, kStencilMark, 0xFF, Stencil::kReplace,
                        Stencil::kReplace, Stencil::kReplace);
  runRects_.push_back(std::move(rect));
}

void DarkRangeRenderer::MakeOverlay() {
  overlay_ = std::make_unique<dav::RectDrawer3d>();
  RangeDraw::SetStencil(*overlay_, Stencil::kEqual, 0, 0xFF, Stencil::kKeep, Stencil::kKeep,
                        Stencil::kKeep);
}

void DarkRangeRenderer::Draw(const TaskParam& param) {
  (void)param;
  drawnRuns_ = 0;
  const CameraControl* camera = GetCameraControl();
  const GroundRect view = camera != nullptr ? camera->GetViewGroundRect() : GroundRect{};
  const float grid = GetMapConstants().gridSize;
  const float lowZ = view.minZ - kRangeDarkRowMarginCells * grid;
  const float highZ = view.maxZ + kRangeDarkRowMarginCells * grid;
  for (const auto& rect : runRects_) {
    if (rect->position.z <= lowZ || rect->position.z >= highZ) continue;
    rect->renderObject.priority = priority - 1;
    RangeDraw::ToDefaultLayer(rect.get());
    ++drawnRuns_;
  }
  overlay_->SetPosition(view.minX, 0.0f, view.minZ);
  const dav::math::Vector2 size{view.maxX - view.minX + kRangeDarkRightMarginCells * grid,
                                view.maxZ - view.minZ};
  if (overlay_->size.x != size.x || overlay_->size.y != size.y) {
    overlay_->size = size;
    overlay_->MarkDirty();
  }
  overlay_->SetColor(0.0f, 0.0f, 0.0f, kRangeDarkOpacity * alpha);
  overlay_->renderObject.priority = priority;
  RangeDraw::ToDefaultLayer(overlay_.get());
}

}  // namespace TMap
