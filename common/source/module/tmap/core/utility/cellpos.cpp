#include "common/source/module/tmap/core/utility/cellpos.h"

#include "common/source/module/tmap/mapconstants.h"
#include "engine/layer/defaultlayers.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/camera.h"

namespace TMap {

dav::math::Vector3 CellPos::ToWorld(bool centre) const {
  const float grid = GetMapConstants().gridSize;
  const float half = centre ? grid * 0.5f : 0.0f;
  return {static_cast<float>(x) * grid + half, 0.0f, static_cast<float>(y) * grid + half};
}

dav::math::Vector2 CellPos::ToScreen(bool centre) const { return WorldToScreen(ToWorld(centre)); }

dav::math::Vector2 WorldToScreen(const dav::math::Vector3& world) {
  const dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  dav::Camera* camera = layer != nullptr && layer->view != nullptr ? layer->view->camera : nullptr;
  if (camera == nullptr) return {world.x, 0.0f};
  camera->Refresh();
  const dav::math::Matrix4x4& m = camera->viewProjection;
  // Row vector (x, y, z, 1) times the view-projection; w from column 3.
  const dav::math::Vector3 clip = m.TransformPoint(world);
  const float w = world.x * m(0, 3) + world.y * m(1, 3) + world.z * m(2, 3) + m(3, 3);
  if (!(w > 0.0f)) return {world.x, 0.0f};
  const dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
  return {(clip.x / w + 1.0f) * 0.5f * screen.width, (1.0f - clip.y / w) * 0.5f * screen.height};
}

}  // namespace TMap
