#pragma once
// Evaluation of the animated values of battle scene nodes.
//
// A timeline is a list of keys in ascending time (frames, as floats). The
// key used at time t is the last one whose time is at or below t truncated
// toward zero (among equal times the last in the list); its segment is the
// cubic ((c0 + c1*d) + c2*d^2) + c3*d^3 in 32-bit floats, d = t - key time
// from the untruncated t. Nothing clamps or holds after the last key: the
// last segment keeps being evaluated. An empty (or absent) timeline gives
// zero, false or the zero vector.
//
// Scalar timelines (bool, float, int) with exactly one key give that key's
// value (c0) at every time. Before the first key of any other timeline the
// first key's segment is used, with a negative d: data starts its timelines
// at or before the frames it is played at, and this keeps any other time
// safe.
//
// Int timelines evaluate like float ones; the result is truncated toward
// zero and clamped to the 32-bit range first (NaN gives 0).

#include <cstdint>

namespace SceneEditorPb {
class PbTimelineBool;
class PbTimelineFloat;
class PbTimelineInt;
class PbTimelineVec2F;
class PbTimelineSizeF;
class PbTimelineVec3F;
class PbTimelineColor3F;
class ColorParam;
class VertexColorParam;
}  // namespace SceneEditorPb

namespace Scene {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const Vec2&) const = default;
};

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  bool operator==(const Vec3&) const = default;
};

struct Size {
  float width = 0.0f;
  float height = 0.0f;
  bool operator==(const Size&) const = default;
};

struct Color3 {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  bool operator==(const Color3&) const = default;
};

struct Rgba {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
  bool operator==(const Rgba&) const = default;
  // (r*a, g*a, b*a, a), as quads take their corner colours.
  Rgba Premultiplied() const { return {r * a, g * a, b * a, a}; }
};

struct CornerColors {
  Rgba topLeft;
  Rgba topRight;
  Rgba bottomLeft;
  Rgba bottomRight;
};

bool Evaluate(const SceneEditorPb::PbTimelineBool& timeline, float time);
float Evaluate(const SceneEditorPb::PbTimelineFloat& timeline, float time);
int32_t Evaluate(const SceneEditorPb::PbTimelineInt& timeline, float time);
Vec2 Evaluate(const SceneEditorPb::PbTimelineVec2F& timeline, float time);
Size Evaluate(const SceneEditorPb::PbTimelineSizeF& timeline, float time);
Vec3 Evaluate(const SceneEditorPb::PbTimelineVec3F& timeline, float time);
Color3 Evaluate(const SceneEditorPb::PbTimelineColor3F& timeline, float time);
// (color.r, color.g, color.b, alpha); without keys transparent black.
Rgba Evaluate(const SceneEditorPb::ColorParam& color, float time);
CornerColors Evaluate(const SceneEditorPb::VertexColorParam& colors, float time);

// A float result as an int value: truncated toward zero, clamped to the
// 32-bit signed range, NaN as 0.
int32_t TruncateToInt(float value);

}  // namespace Scene
