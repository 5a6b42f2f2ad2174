#pragma once
// Evaluation of the key-framed layout values (the PbTimelineParam...
// messages) at a node-local time in frames.
//
// A key holds the coefficients of a cubic c0 + c1*dt + c2*dt^2 + c3*dt^3
// that gives the value from the key's time until the next key, with
// dt = t - key time. The active key is chosen by whole frames (t truncated
// toward zero) while the cubic uses t itself, so a key at a fractional time
// takes over at the next whole frame. Among keys with equal times the last
// wins. Everything is computed in single precision.
//
// A time whose whole frame lies before the first key selects the first key
// and holds its value at its own time (dt = 0): the value before the first
// key is the first key's value, never a read outside the key list.
//
// Additive properties (a node's position, scale and rotation, a sprite's or
// rectangle's size) take `constant` plus the evaluated timeline while
// animated, so their keys hold offsets from the constant.

#include <google/protobuf/repeated_ptr_field.h>

#include <cmath>
#include <cstdint>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutmessages.h"

namespace LayoutAnime {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
};
struct Size2 {
  float width = 0.0f;
  float height = 0.0f;
};
struct Color3 {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};
struct Color4 {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};
struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

// Index of the active key for time t: the last key whose time is not above
// t truncated toward zero, found by binary search over keys sorted by time.
// 0 when t lies before the first key; -1 only for an empty list.
template <typename Key>
int FindActiveKey(const google::protobuf::RepeatedPtrField<Key>& keys, float t) {
  const int count = keys.size();
  if (count == 0) return -1;
  const float frame = std::trunc(t);
  // First key whose time is greater than the frame.
  int low = 0;
  int high = count;
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (keys.Get(mid).time() > frame) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low > 0 ? low - 1 : 0;
}

// The active key for time t and its dt (t minus the key's time; 0 when t
// lies before the first key). Returns the key's index, -1 for an empty list.
template <typename Key>
int SelectKey(const google::protobuf::RepeatedPtrField<Key>& keys, float t, float* dt) {
  const int index = FindActiveKey(keys, t);
  *dt = 0.0f;
  if (index < 0) return index;
  const float time = keys.Get(index).time();
  if (!(time > std::trunc(t))) *dt = t - time;
  return index;
}

// The cubic of one float key.
float EvaluateCubic(const LayoutAnimakerPb::PbVec4F& coefficients, float dt);
// row0 + row1*dt + row2*dt^2 + row3*dt^3, per column; an absent block is 0.
Vec4 EvaluateMatrix(const LayoutAnimakerPb::PbMatrix4x4& coefficients, float dt);

// The active key's matrix cubic of a vector timeline at t; all zero for an
// empty list.
Vec4 EvaluateMatrixKey(
    const google::protobuf::RepeatedPtrField<LayoutAnimakerPb::PbParameterVec2F>& keys, float t);
Vec4 EvaluateMatrixKey(
    const google::protobuf::RepeatedPtrField<LayoutAnimakerPb::PbParameterVec3F>& keys, float t);

// The value of a parameter at node-local time t: `constant` when not
// animated; with an empty timeline `constant` too, except for Vec2F, which
// yields (0, 0); otherwise the active key's value.
bool EvaluateBool(const LayoutAnimakerPb::PbTimelineParamBool& param, float t);
// The float cubic truncated toward zero; values beyond the int32 range
// saturate and NaN gives 0.
int32_t EvaluateInt(const LayoutAnimakerPb::PbTimelineParamInt& param, float t);
float EvaluateFloat(const LayoutAnimakerPb::PbTimelineParamFloat& param, float t);
Vec2 EvaluateVec2F(const LayoutAnimakerPb::PbTimelineParamVec2F& param, float t);
Size2 EvaluateSizeF(const LayoutAnimakerPb::PbTimelineParamSizeF& param, float t);
Color3 EvaluateColor3F(const LayoutAnimakerPb::PbTimelineParamColor3F& param, float t);

// Additive reads: `constant` when not animated, else `constant` plus the
// evaluation above (an animated Vec2F without keys therefore shows its
// constant, an animated Float or SizeF without keys twice its constant).
float EvaluateAdditiveFloat(const LayoutAnimakerPb::PbTimelineParamFloat& param, float t);
Vec2 EvaluateAdditiveVec2F(const LayoutAnimakerPb::PbTimelineParamVec2F& param, float t);
Size2 EvaluateAdditiveSizeF(const LayoutAnimakerPb::PbTimelineParamSizeF& param, float t);

// Run-time overrides: write `constant` and its presence (creating the value
// message on the parameter's arena when absent); `animated` and `timeline`
// stay as they are.
void SetConstantBool(LayoutAnimakerPb::PbTimelineParamBool* param, bool value);
void SetConstantInt(LayoutAnimakerPb::PbTimelineParamInt* param, int32_t value);
void SetConstantFloat(LayoutAnimakerPb::PbTimelineParamFloat* param, float value);
void SetConstantVec2F(LayoutAnimakerPb::PbTimelineParamVec2F* param, Vec2 value);
void SetConstantSizeF(LayoutAnimakerPb::PbTimelineParamSizeF* param, Size2 value);
void SetConstantColor3F(LayoutAnimakerPb::PbTimelineParamColor3F* param, Color3 value);

// A stored RGBA colour (alpha first on the wire) as a drawing colour: each
// component times 255, truncated toward zero, kept modulo 256, over 255.
Color4 ToDrawColor(const LayoutAnimakerPb::PbColor4F& color);

// Float to int32, truncating toward zero, saturating, NaN to 0.
int32_t TruncateToInt32(float value);

}  // namespace LayoutAnime
