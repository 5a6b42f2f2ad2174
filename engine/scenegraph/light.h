#pragma once
// A light: a render node with its kind, colour and attenuation.

#include <cstdint>

#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/scenegraph/rendernode.h"

namespace dav {

class Light : public RenderNode {
 public:
  static constexpr int32_t kPoint = 0;
  static constexpr int32_t kSpot = 1;
  static constexpr int32_t kDirectional = 2;
  static constexpr int32_t kAmbient = 3;

  Light() = default;
  Light(const Light& other) = default;
  ~Light() override = default;

  int32_t type = kDirectional;
  math::Vector3 direction{0.0f, 0.0f, -1.0f};  // node space
  math::Vector3 upDirection{0.0f, 1.0f, 0.0f};
  ColorRGB color{1.0f, 1.0f, 1.0f};
  float intensity = 1.0f;
  float decayStart = 40.0f;
  float constantAttenuation = 1.0f;
  float linearAttenuation = 0.0f;
  float quadraticAttenuation = 0.0f;  // "m_quadratic_attenuation"
  bool useNearAttenuation = false;    // "m_use_near_attenuation"
  float nearAttenuationStart = 0.0f;
  float nearAttenuationEnd = 0.0f;
  bool useFarAttenuation = false;  // "m_use_far_attenuation"
  float farAttenuationStart = 0.0f;
  float farAttenuationEnd = 0.0f;
  float innerConeAngle = 0.0f;  // radians
  float outerConeAngle = 0.0f;
};

}  // namespace dav
