#include "common/source/module/battle/scene/sceneutil.h"

#include <cmath>

#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"

namespace Scene {

namespace {

dav::math::Quaternion AxisTurn(float angle, int axis) {
  dav::math::Quaternion q;
  if (angle == 0.0f) return q;
  const float s = std::sin(angle * 0.5f);
  q.w = std::cos(angle * 0.5f);
  (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
  return q;
}

}  // namespace

dav::math::Quaternion EulerToQuaternion(float x, float y, float z) {
  using dav::math::Quaternion;
  Quaternion q = AxisTurn(x, 0);
  q = Quaternion::Multiply(q, AxisTurn(y, 1));
  return Quaternion::Multiply(q, AxisTurn(z, 2));
}

int ToRenderBlendMode(int32_t stored) {
  switch (stored) {
    case 1:
      return 0;
    case 3:
    case 4:
    case 5:
    case 6:
      return stored - 1;
    default:
      return 1;
  }
}

dav::Camera* FirstLayerCamera() {
  const dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  return layer != nullptr && layer->view != nullptr ? layer->view->camera : nullptr;
}

int32_t MapCutinEntryKind(uint32_t entryKind) {
  switch (entryKind) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 3:
      return 4;
    case 4:
      return 5;
    case 5:
      return 6;
    default:
      return 2;
  }
}

int32_t MapCrossCutinCode(uint32_t code) { return code == 1 ? 200 : code == 2 ? 300 : 100; }

int32_t MapExsSuffixKind(int32_t suffixKind) {
  return suffixKind == 0 ? 1 : suffixKind == 1 ? 2 : 0;
}

}  // namespace Scene
