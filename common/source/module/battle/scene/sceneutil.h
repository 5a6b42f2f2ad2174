#pragma once
// Small conversions scene nodes share when they hand values to the engine.

#include <cstdint>

#include "engine/math/quaternion.h"

namespace dav {
class Camera;
}

namespace Scene {

// Rotation of Euler angles in radians: qx * qy * qz, each the turn about
// its own axis (an exactly zero angle is the identity, so a node without
// rotation gets the exact identity).
dav::math::Quaternion EulerToQuaternion(float x, float y, float z);

// A node's stored blend mode (BaseNode.blend_mode) as the renderer's blend
// index: 1 -> 0 (off), 3..6 -> 2..5, anything else -> 1.
int ToRenderBlendMode(int32_t stored);

// The camera of the first 3-D layer's view, which scene effects face and
// the scene players point at their own cameras; null without that layer
// or view.
dav::Camera* FirstLayerCamera();

// A cut-in slot's general kind as the general cut-in's clip kind: 0 -> 1,
// 2 -> 3, 3 -> 4, 4 -> 5, 5 -> 6, anything else -> 2.
int32_t MapCutinEntryKind(uint32_t entryKind);
// A cross cut-in pair's layout code as its portrait base: 1 -> 200,
// 2 -> 300, anything else -> 100.
int32_t MapCrossCutinCode(uint32_t code);
// The lip-sync animation kind of a ".exs" suffix kind: 0 (name ends in x)
// -> 1, 1 (ends in y) -> 2, anything else -> 0.
int32_t MapExsSuffixKind(int32_t suffixKind);

}  // namespace Scene
