#pragma once
// Surface parameters of a render object and the optional parameter
// blocks (fog, rim light, hemisphere light, overglow) that render objects
// share through reference-counted pointers.

#include <cstdint>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/renderer/texturesampler.h"

namespace dav {

class Texture;

struct Material {
  ColorRGB ambient{0.1f, 0.1f, 0.1f};
  ColorRGB diffuse{0.8f, 0.8f, 0.8f};
  ColorRGB specular{1.0f, 1.0f, 1.0f};
  ColorRGB emission{0.0f, 0.0f, 0.0f};
  float shininess = 0.0f;
  // The fourth component of the ambient colour handed to shaders.
  float alpha = 0.0f;
  std::vector<TextureSampler> samplers;
  // Palette of an indexed texture; its width is the colour count the
  // shaders read. Not owned, never stored.
  Texture* palette = nullptr;
  math::Scale2 uvScale;
  math::Scale2 uvScale2;  // "m_uv_scale2"
  math::Vector2 uvOffset;
  math::Vector2 uvOffset2;  // "m_uv_offset2"
  // Written each frame from the owning render object's clock.
  float animationTime = 0.0f;  // "m_animation_time"
  bool animationLoop = true;   // "m_animation_loop"
};

struct FogParameter {
  bool enable = false;
  // 0 linear, 1 exponential, 2 exponential squared, 3 linear through the
  // middle point.
  uint8_t mode = 2;
  // Distances from `position` instead of from the camera.
  bool ignoreCamera = false;
  float density = 0.005f;
  float start = 0.0f;
  float middle = 5000.0f;
  float end = 10000.0f;
  float startDensity = 0.0f;
  float middleDensity = 0.5f;
  float endDensity = 1.0f;
  ColorRGB color{1.0f, 1.0f, 1.0f};  // the far colour
  ColorRGB middleColor{1.0f, 1.0f, 1.0f};
  ColorRGB startColor{1.0f, 1.0f, 1.0f};
  math::Vector3 position;

  friend bool operator==(const FogParameter&, const FogParameter&) = default;
};

struct RimLightParameter {
  bool enable = false;
  bool heightEnable = false;  // "height_set"
  float height = 0.0f;
  float attenuation = 5.0f;
  ColorRGB color{1.0f, 1.0f, 1.0f};
  float intensity = 1.0f;  // the colour's fourth component

  friend bool operator==(const RimLightParameter&, const RimLightParameter&) = default;
};

struct HemisphereLightParameter {
  bool enable = false;
  ColorRGB skyColor{0.0f, 0.0f, 0.0f};
  float skyIntensity = 1.0f;
  ColorRGB groundColor{0.0f, 0.0f, 0.0f};
  float groundIntensity = 1.0f;

  friend bool operator==(const HemisphereLightParameter&,
                         const HemisphereLightParameter&) = default;
};

// While enabled, the object's alpha blends into the second colour target
// with its own alpha equation; otherwise that target's alpha is lowered by
// the object's alpha.
struct OverglowParameter {
  bool enable = false;

  friend bool operator==(const OverglowParameter&, const OverglowParameter&) = default;
};

}  // namespace dav
