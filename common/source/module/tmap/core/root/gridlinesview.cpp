#include "common/source/module/tmap/core/root/gridlinesview.h"

#include "common/source/module/tmap/core/data/mapglobals.h"

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/background.h"
#include "engine/drawer/drawer3d.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace TMap {

GridLinesView::GridLinesView() : Task(TaskType::kNone, false) {}

GridLinesView::~GridLinesView() = default;

dav::RectDrawer3d* GridLinesView::Next(size_t index) {
  if (drawers_.size() <= index) drawers_.resize(index + 1);
  if (drawers_[index] == nullptr) drawers_[index] = std::make_unique<dav::RectDrawer3d>();
  return drawers_[index].get();
}

void GridLinesView::Draw(const TaskParam& param) {
  (void)param;
  drawn_ = 0;
  auto* root = dynamic_cast<RootTask*>(GetRoot());
  const Map* map = root != nullptr ? root->GetCurrentMap() : nullptr;
  // A map with a background model stands on it.
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage != nullptr && stage->GetBackground()->GetModel() != nullptr) return;
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (map == nullptr || layer == nullptr || layer->scene == nullptr) return;
  if (map->GetXMax() < map->GetXMin() || map->GetYMax() < map->GetYMin()) return;
  const float grid = GetMapConstants().gridSize;
  if (!(grid > 0.0f)) return;
  const float x0 = map->GetXMin() * grid;
  const float z0 = map->GetYMin() * grid;
  const float x1 = (map->GetXMax() + 1) * grid;
  const float z1 = (map->GetYMax() + 1) * grid;
  const float opacity = GetObjectOpacity();
  const auto place = [&](float x, float z, float w, float h, int32_t priority, float r, float g,
                         float b, float a) {
    dav::RectDrawer3d* quad = Next(drawn_++);
    if (quad->size.x != w || quad->size.y != h) {
      quad->size = {w, h};
      quad->MarkDirty();
    }
    if (quad->renderObject.priority != priority) {
      quad->renderObject.priority = priority;
      quad->MarkDirty();
    }
    quad->SetPosition(x, 0.0f, z);
    quad->SetBlendMode(1);
    quad->SetColor(r, g, b, a * opacity);
    layer->Draw(quad);
  };
  place(x0, z0, x1 - x0, z1 - z0, kPriorityGround, 0.16f, 0.30f, 0.20f, 1.0f);
}

}  // namespace TMap
