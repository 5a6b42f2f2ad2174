#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"

#include <limits>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

namespace {

// c0 + c1*dt + c2*dt^2 + c3*dt^3 in the order the powers are written, each
// product rounded on its own (no contraction).
float Cubic(float c0, float c1, float c2, float c3, float dt) {
  const float dt2 = dt * dt;
  const float dt3 = dt2 * dt;
  return c0 + c1 * dt + c2 * dt2 + c3 * dt3;
}

template <typename Key>
Vec4 MatrixKey(const google::protobuf::RepeatedPtrField<Key>& keys, float t) {
  float dt = 0.0f;
  const int index = SelectKey(keys, t, &dt);
  if (index < 0) return {};
  return EvaluateMatrix(keys.Get(index).coefficients(), dt);
}

// The evaluated value of a float-keyed timeline (Int and Float kinds).
float FloatKey(const google::protobuf::RepeatedPtrField<Pb::PbParameterFloat>& keys, float t) {
  float dt = 0.0f;
  const int index = SelectKey(keys, t, &dt);
  return EvaluateCubic(keys.Get(index).coefficients(), dt);
}

}  // namespace

float EvaluateCubic(const Pb::PbVec4F& c, float dt) {
  return Cubic(c.x(), c.y(), c.z(), c.w(), dt);
}

Vec4 EvaluateMatrix(const Pb::PbMatrix4x4& m, float dt) {
  const Pb::PbVec4F& r0 = m.row0();
  const Pb::PbVec4F& r1 = m.row1();
  const Pb::PbVec4F& r2 = m.row2();
  const Pb::PbVec4F& r3 = m.row3();
  return {Cubic(r0.x(), r1.x(), r2.x(), r3.x(), dt), Cubic(r0.y(), r1.y(), r2.y(), r3.y(), dt),
          Cubic(r0.z(), r1.z(), r2.z(), r3.z(), dt), Cubic(r0.w(), r1.w(), r2.w(), r3.w(), dt)};
}

Vec4 EvaluateMatrixKey(const google::protobuf::RepeatedPtrField<Pb::PbParameterVec2F>& keys,
                       float t) {
  return MatrixKey(keys, t);
}

Vec4 EvaluateMatrixKey(const google::protobuf::RepeatedPtrField<Pb::PbParameterVec3F>& keys,
                       float t) {
  return MatrixKey(keys, t);
}

int32_t TruncateToInt32(float value) {
  if (!(value == value)) return 0;
  // 2^31 is exact in single precision; every float below it truncates into
  // the int32 range.
  constexpr float kLimit = 2147483648.0f;
  if (value >= kLimit) return std::numeric_limits<int32_t>::max();
  if (value < -kLimit) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

bool EvaluateBool(const Pb::PbTimelineParamBool& param, float t) {
  const auto& keys = param.timeline().keys();
  if (!param.animated() || keys.empty()) return param.constant();
  float dt = 0.0f;
  return keys.Get(SelectKey(keys, t, &dt)).value();
}

int32_t EvaluateInt(const Pb::PbTimelineParamInt& param, float t) {
  const auto& keys = param.timeline().keys();
  if (!param.animated() || keys.empty()) return param.constant();
  return TruncateToInt32(FloatKey(keys, t));
}

float EvaluateFloat(const Pb::PbTimelineParamFloat& param, float t) {
  const auto& keys = param.timeline().keys();
  if (!param.animated() || keys.empty()) return param.constant();
  return FloatKey(keys, t);
}

Vec2 EvaluateVec2F(const Pb::PbTimelineParamVec2F& param, float t) {
  if (!param.animated()) return {param.constant().x(), param.constant().y()};
  const Vec4 v = MatrixKey(param.timeline().keys(), t);  // (0, 0) without keys
  return {v.x, v.y};
}

Size2 EvaluateSizeF(const Pb::PbTimelineParamSizeF& param, float t) {
  const auto& keys = param.timeline().keys();
  if (!param.animated() || keys.empty()) {
    return {param.constant().width(), param.constant().height()};
  }
  const Vec4 v = MatrixKey(keys, t);
  return {v.x, v.y};
}

Color3 EvaluateColor3F(const Pb::PbTimelineParamColor3F& param, float t) {
  const auto& keys = param.timeline().keys();
  if (!param.animated() || keys.empty()) {
    return {param.constant().r(), param.constant().g(), param.constant().b()};
  }
  const Vec4 v = MatrixKey(keys, t);
  return {v.x, v.y, v.z};
}

float EvaluateAdditiveFloat(const Pb::PbTimelineParamFloat& param, float t) {
  if (!param.animated()) return param.constant();
  return param.constant() + EvaluateFloat(param, t);
}

Vec2 EvaluateAdditiveVec2F(const Pb::PbTimelineParamVec2F& param, float t) {
  const Vec2 base{param.constant().x(), param.constant().y()};
  if (!param.animated()) return base;
  const Vec2 offset = EvaluateVec2F(param, t);
  return {base.x + offset.x, base.y + offset.y};
}

Size2 EvaluateAdditiveSizeF(const Pb::PbTimelineParamSizeF& param, float t) {
  const Size2 base{param.constant().width(), param.constant().height()};
  if (!param.animated()) return base;
  const Size2 offset = EvaluateSizeF(param, t);
  return {base.width + offset.width, base.height + offset.height};
}

void SetConstantBool(Pb::PbTimelineParamBool* param, bool value) { param->set_constant(value); }

void SetConstantInt(Pb::PbTimelineParamInt* param, int32_t value) { param->set_constant(value); }

void SetConstantFloat(Pb::PbTimelineParamFloat* param, float value) { param->set_constant(value); }

void SetConstantVec2F(Pb::PbTimelineParamVec2F* param, Vec2 value) {
  Pb::PbVec2F* constant = param->mutable_constant();
  constant->set_x(value.x);
  constant->set_y(value.y);
}

void SetConstantSizeF(Pb::PbTimelineParamSizeF* param, Size2 value) {
  Pb::PbSizeF* constant = param->mutable_constant();
  constant->set_width(value.width);
  constant->set_height(value.height);
}

void SetConstantColor3F(Pb::PbTimelineParamColor3F* param, Color3 value) {
  Pb::PbColor3F* constant = param->mutable_constant();
  constant->set_r(value.r);
  constant->set_g(value.g);
  constant->set_b(value.b);
}

namespace {

// One colour component quantised to a multiple of 1/255: the integer
// part of component x 255 modulo 256. The integer part is taken in 64 bits
// so that values beyond the int32 range still wrap instead of saturating;
// a float of magnitude 2^31 or more is a multiple of 256, and so is any
// value beyond the int64 range (NaN counts as 0).
float Quantise(float component) {
  constexpr float kLevels = 255.0f;
  constexpr float kInt64Limit = 9223372036854775808.0f;  // 2^63, exact
  const float scaled = component * kLevels;
  if (!(std::fabs(scaled) < kInt64Limit)) return 0.0f;
  const int64_t level = static_cast<int64_t>(scaled);
  return static_cast<float>(static_cast<uint64_t>(level) & 0xFFu) / kLevels;
}

}  // namespace

Color4 ToDrawColor(const Pb::PbColor4F& color) {
  return {Quantise(color.r()), Quantise(color.g()), Quantise(color.b()), Quantise(color.a())};
}

}  // namespace LayoutAnime
