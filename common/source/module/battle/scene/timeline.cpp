#include "common/source/module/battle/scene/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"

namespace Scene {
namespace {

using SceneEditorPb::PbMatrix4x4;
using SceneEditorPb::PbVec4F;

float Cubic(float c0, float c1, float c2, float c3, float d) {
  const float d2 = d * d;
  const float d3 = d2 * d;
  return ((c0 + c1 * d) + c2 * d2) + c3 * d3;
}

// The key in use at the time: the last key whose time is at or below the
// time's whole part, or the first key when there is none such. The keys
// are not empty.
template <class Keys>
const auto& KeyAt(const Keys& keys, float time) {
  const float whole = std::trunc(time);
  const auto after = std::upper_bound(keys.begin(), keys.end(), whole,
                                      [](float t, const auto& key) { return t < key.time(); });
  return after == keys.begin() ? *keys.begin() : *(after - 1);
}

float EvaluateScalar(
    const google::protobuf::RepeatedPtrField<SceneEditorPb::PbParameterFloat>& keys, float time) {
  if (keys.empty()) return 0.0f;
  if (keys.size() == 1) return keys[0].coefficients().x();
  const auto& key = KeyAt(keys, time);
  const PbVec4F& c = key.coefficients();
  return Cubic(c.x(), c.y(), c.z(), c.w(), time - key.time());
}

template <class Keys>
Vec3 EvaluateVector(const Keys& keys, float time) {
  if (keys.empty()) return {};
  const auto& key = KeyAt(keys, time);
  const PbMatrix4x4& m = key.coefficients();
  const float d = time - key.time();
  return {Cubic(m.row0().x(), m.row1().x(), m.row2().x(), m.row3().x(), d),
          Cubic(m.row0().y(), m.row1().y(), m.row2().y(), m.row3().y(), d),
          Cubic(m.row0().z(), m.row1().z(), m.row2().z(), m.row3().z(), d)};
}

}  // namespace

int32_t TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  // 2^31 is exact as a float; every float below it truncates into range.
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

bool Evaluate(const SceneEditorPb::PbTimelineBool& timeline, float time) {
  const auto& keys = timeline.keys();
  if (keys.empty()) return false;
  if (keys.size() == 1) return keys[0].value();
  return KeyAt(keys, time).value();
}

float Evaluate(const SceneEditorPb::PbTimelineFloat& timeline, float time) {
  return EvaluateScalar(timeline.keys(), time);
}

int32_t Evaluate(const SceneEditorPb::PbTimelineInt& timeline, float time) {
  return TruncateToInt(EvaluateScalar(timeline.keys(), time));
}

Vec2 Evaluate(const SceneEditorPb::PbTimelineVec2F& timeline, float time) {
  const Vec3 v = EvaluateVector(timeline.keys(), time);
  return {v.x, v.y};
}

Size Evaluate(const SceneEditorPb::PbTimelineSizeF& timeline, float time) {
  const Vec3 v = EvaluateVector(timeline.keys(), time);
  return {v.x, v.y};
}

Vec3 Evaluate(const SceneEditorPb::PbTimelineVec3F& timeline, float time) {
  return EvaluateVector(timeline.keys(), time);
}

Color3 Evaluate(const SceneEditorPb::PbTimelineColor3F& timeline, float time) {
  const Vec3 v = EvaluateVector(timeline.keys(), time);
  return {v.x, v.y, v.z};
}

Rgba Evaluate(const SceneEditorPb::ColorParam& color, float time) {
  const Color3 rgb = Evaluate(color.color(), time);
  return {rgb.r, rgb.g, rgb.b, Evaluate(color.alpha(), time)};
}

CornerColors Evaluate(const SceneEditorPb::VertexColorParam& colors, float time) {
  return {Evaluate(colors.top_left(), time), Evaluate(colors.top_right(), time),
          Evaluate(colors.bottom_left(), time), Evaluate(colors.bottom_right(), time)};
}

}  // namespace Scene
