#include "common/source/module/tmap/core/utility/mapdraw.h"

#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace TMap {

void DrawRect(int32_t priority, float x, float y, float width, float height,
              const RectColor& color) {
  // A degenerate rectangle draws nothing visible; a negative one would
  // turn its triangles round and be culled or drawn mirrored.
  if (!(width > 0.0f) || !(height > 0.0f)) return;
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer == nullptr || layer->scene == nullptr) return;
  // The layer takes a pooled copy of the drawer's template for this frame
  // (its geometry shared), so the drawer itself need not outlive the call.
  dav::RectDrawer rect;
  rect.SetPosition(x, y);
  rect.size = {width, height};
  rect.GetTemplate().priority = priority;
  for (float(&corner)[4] : rect.cornerColors.colors) {
    corner[0] = color.r * color.a;
    corner[1] = color.g * color.a;
    corner[2] = color.b * color.a;
    corner[3] = color.a;
  }
  rect.MarkDirty();
  layer->Draw(&rect);
}

void DrawFullScreenRect(int32_t priority, const RectColor& color) {
  const dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
  DrawRect(priority, 0.0f, 0.0f, screen.width, screen.height, color);
}

}  // namespace TMap
