#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"

namespace {

namespace Pb = LayoutAnimakerPb;
using LayoutAnime::EvaluateAdditiveFloat;
using LayoutAnime::EvaluateAdditiveVec2F;
using LayoutAnime::EvaluateBool;
using LayoutAnime::EvaluateColor3F;
using LayoutAnime::EvaluateFloat;
using LayoutAnime::EvaluateInt;
using LayoutAnime::EvaluateSizeF;
using LayoutAnime::EvaluateVec2F;

void AddFloatKey(Pb::PbTimelineFloat* timeline, float time, float c0, float c1 = 0.0f,
                 float c2 = 0.0f, float c3 = 0.0f) {
  Pb::PbParameterFloat* key = timeline->add_keys();
  key->set_time(time);
  key->mutable_coefficients()->set_x(c0);
  key->mutable_coefficients()->set_y(c1);
  key->mutable_coefficients()->set_z(c2);
  key->mutable_coefficients()->set_w(c3);
}

// A key whose value is the constant (x, y) (row 0 only).
void AddVec2Key(Pb::PbTimelineVec2F* timeline, float time, float x, float y) {
  Pb::PbParameterVec2F* key = timeline->add_keys();
  key->set_time(time);
  key->mutable_coefficients()->mutable_row0()->set_x(x);
  key->mutable_coefficients()->mutable_row0()->set_y(y);
}

// Keys at 0 (value 100 + t), at 10 (value 200), at 10.5 (300 - dt) and two
// at 20 (400, then 500): selection by whole frames, dt from the exact time.
TEST(KeyFrames, TheActiveKeyIsTheLastAtOrBeforeTheWholeFrameAndDtUsesTheExactTime) {
  Pb::PbTimelineParamFloat param;
  param.set_animated(true);
  Pb::PbTimelineFloat* timeline = param.mutable_timeline();
  AddFloatKey(timeline, 0.0f, 100.0f, 1.0f);
  AddFloatKey(timeline, 10.0f, 200.0f);
  AddFloatKey(timeline, 10.5f, 300.0f, -1.0f);
  AddFloatKey(timeline, 20.0f, 400.0f);
  AddFloatKey(timeline, 20.0f, 500.0f);
  const struct {
    float t;
    float expected;
  } cases[] = {
      {0.0f, 100.0f},  {9.99f, 109.99f},  {10.0f, 200.0f}, {10.7f, 200.0f}, {10.99f, 200.0f},
      {11.0f, 299.5f}, {19.99f, 290.51f}, {20.0f, 500.0f}, {25.0f, 500.0f}, {1e9f, 500.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(EvaluateFloat(param, c.t), c.expected) << c.t;
  EXPECT_EQ(LayoutAnime::FindActiveKey(timeline->keys(), 10.7f), 1);
  EXPECT_EQ(LayoutAnime::FindActiveKey(timeline->keys(), 20.0f), 4);
}

TEST(KeyFrames, ATimeBeforeTheFirstKeyHoldsTheFirstKeysValueWithoutLeavingTheList) {
  Pb::PbTimelineParamFloat param;
  param.set_animated(true);
  AddFloatKey(param.mutable_timeline(), 5.0f, 7.0f, 2.0f);
  AddFloatKey(param.mutable_timeline(), 9.0f, 1.0f);
  EXPECT_EQ(LayoutAnime::FindActiveKey(param.timeline().keys(), 2.0f), 0);
  EXPECT_EQ(LayoutAnime::FindActiveKey(param.timeline().keys(), -3.0f), 0);
  EXPECT_FLOAT_EQ(EvaluateFloat(param, 2.0f), 7.0f);
  EXPECT_FLOAT_EQ(EvaluateFloat(param, -100.0f), 7.0f);
  EXPECT_FLOAT_EQ(EvaluateFloat(param, 6.0f), 9.0f);
  // Neither a NaN time nor an empty list reads outside the keys.
  EXPECT_EQ(
      LayoutAnime::FindActiveKey(param.timeline().keys(), std::numeric_limits<float>::quiet_NaN()),
      1);
  EXPECT_EQ(LayoutAnime::FindActiveKey(Pb::PbTimelineFloat().keys(), 3.0f), -1);
}

TEST(KeyFrames, ConstantAndEmptyTimelinesFollowTheKindRules) {
  // Not animated: the constant, whatever the keys say; animated without
  // keys: the constant, except Vec2F, which gives (0, 0).
  Pb::PbTimelineParamFloat f;
  f.set_constant(3.0f);
  AddFloatKey(f.mutable_timeline(), 0.0f, 99.0f);
  EXPECT_EQ(EvaluateFloat(f, 5.0f), 3.0f);
  f.set_animated(true);
  f.mutable_timeline()->clear_keys();
  EXPECT_EQ(EvaluateFloat(f, 5.0f), 3.0f);

  Pb::PbTimelineParamVec2F v;
  v.mutable_constant()->set_x(10.0f);
  v.mutable_constant()->set_y(20.0f);
  EXPECT_EQ(EvaluateVec2F(v, 1.0f).x, 10.0f);
  v.set_animated(true);
  EXPECT_EQ(EvaluateVec2F(v, 1.0f).x, 0.0f);
  EXPECT_EQ(EvaluateVec2F(v, 1.0f).y, 0.0f);

  Pb::PbTimelineParamSizeF s;
  s.set_animated(true);
  s.mutable_constant()->set_width(4.0f);
  EXPECT_EQ(EvaluateSizeF(s, 1.0f).width, 4.0f);

  Pb::PbTimelineParamColor3F c;
  c.set_animated(true);
  c.mutable_constant()->set_g(0.5f);
  EXPECT_EQ(EvaluateColor3F(c, 1.0f).g, 0.5f);

  Pb::PbTimelineParamInt i;
  i.set_animated(true);
  i.set_constant(-7);
  EXPECT_EQ(EvaluateInt(i, 1.0f), -7);

  Pb::PbTimelineParamBool b;
  b.set_animated(true);
  b.set_constant(true);
  EXPECT_TRUE(EvaluateBool(b, 1.0f));

  // Everything absent: 0, false, (0, 0), black.
  EXPECT_EQ(EvaluateFloat(Pb::PbTimelineParamFloat(), 1.0f), 0.0f);
  EXPECT_FALSE(EvaluateBool(Pb::PbTimelineParamBool(), 1.0f));
  EXPECT_EQ(EvaluateColor3F(Pb::PbTimelineParamColor3F(), 1.0f).r, 0.0f);
}

TEST(KeyFrames, IntBoolAndVectorKindsEvaluateTheirKeys) {
  Pb::PbTimelineParamInt i;
  i.set_animated(true);
  i.mutable_timeline()->add_keys()->set_time(0.0f);
  i.mutable_timeline()->mutable_keys(0)->mutable_coefficients()->set_x(2.0f);
  i.mutable_timeline()->mutable_keys(0)->mutable_coefficients()->set_y(1.0f);
  EXPECT_EQ(EvaluateInt(i, 0.9f), 2);
  EXPECT_EQ(EvaluateInt(i, 1.0f), 3);
  i.mutable_timeline()->mutable_keys(0)->mutable_coefficients()->set_x(-2.9f);
  i.mutable_timeline()->mutable_keys(0)->mutable_coefficients()->set_y(0.0f);
  EXPECT_EQ(EvaluateInt(i, 5.0f), -2);  // truncated toward zero
  // Hostile coefficients saturate instead of overflowing.
  i.mutable_timeline()->mutable_keys(0)->mutable_coefficients()->set_x(1e30f);
  EXPECT_EQ(EvaluateInt(i, 0.0f), std::numeric_limits<int32_t>::max());
  i.mutable_timeline()->mutable_keys(0)->mutable_coefficients()->set_x(-1e30f);
  EXPECT_EQ(EvaluateInt(i, 0.0f), std::numeric_limits<int32_t>::min());
  i.mutable_timeline()->mutable_keys(0)->mutable_coefficients()->set_x(
      std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(EvaluateInt(i, 0.0f), 0);

  Pb::PbTimelineParamBool b;
  b.set_animated(true);
  b.mutable_timeline()->add_keys()->set_value(true);
  b.mutable_timeline()->add_keys()->set_time(30.0f);
  EXPECT_TRUE(EvaluateBool(b, 29.99f));
  EXPECT_FALSE(EvaluateBool(b, 30.0f));

  // Vector keys: row k holds the dt^k coefficients, one column per component.
  Pb::PbTimelineParamColor3F c;
  c.set_animated(true);
  Pb::PbParameterVec3F* key = c.mutable_timeline()->add_keys();
  key->set_time(2.0f);
  Pb::PbMatrix4x4* m = key->mutable_coefficients();
  m->mutable_row0()->set_x(0.1f);
  m->mutable_row1()->set_y(0.1f);
  m->mutable_row2()->set_z(0.01f);
  m->mutable_row3()->set_x(0.001f);
  m->mutable_row0()->set_w(99.0f);                              // not a component of a colour
  const LayoutAnime::Color3 colour = EvaluateColor3F(c, 4.0f);  // dt = 2
  EXPECT_FLOAT_EQ(colour.r, 0.1f + 0.008f);
  EXPECT_FLOAT_EQ(colour.g, 0.2f);
  EXPECT_FLOAT_EQ(colour.b, 0.04f);

  // A key without coefficients gives 0 in every component.
  Pb::PbTimelineParamSizeF s;
  s.set_animated(true);
  s.mutable_constant()->set_width(5.0f);
  s.mutable_timeline()->add_keys()->set_time(0.0f);
  EXPECT_EQ(EvaluateSizeF(s, 3.0f).width, 0.0f);
}

TEST(KeyFrames, AdditiveReadsAddTheTimelineToTheConstant) {
  Pb::PbTimelineParamVec2F position;
  position.mutable_constant()->set_x(10.0f);
  position.mutable_constant()->set_y(20.0f);
  AddVec2Key(position.mutable_timeline(), 0.0f, 1.0f, 2.0f);
  EXPECT_EQ(EvaluateAdditiveVec2F(position, 5.0f).x, 10.0f);  // not animated
  position.set_animated(true);
  EXPECT_EQ(EvaluateAdditiveVec2F(position, 5.0f).x, 11.0f);
  EXPECT_EQ(EvaluateAdditiveVec2F(position, 5.0f).y, 22.0f);
  position.mutable_timeline()->clear_keys();
  EXPECT_EQ(EvaluateAdditiveVec2F(position, 5.0f).x, 10.0f);  // keys gone: the constant

  Pb::PbTimelineParamFloat rotation;
  rotation.set_constant(30.0f);
  rotation.set_animated(true);
  EXPECT_EQ(EvaluateAdditiveFloat(rotation, 0.0f), 60.0f);  // twice the constant without keys

  Pb::PbTimelineParamSizeF size;
  size.set_animated(true);
  size.mutable_constant()->set_height(8.0f);
  EXPECT_EQ(LayoutAnime::EvaluateAdditiveSizeF(size, 0.0f).height, 16.0f);
}

TEST(KeyFrames, OverridesWriteTheConstantAndKeepTheTimeline) {
  Pb::PbTimelineParamVec2F position;
  position.set_animated(true);
  AddVec2Key(position.mutable_timeline(), 0.0f, 1.0f, 1.0f);
  LayoutAnime::SetConstantVec2F(&position, {50.0f, 60.0f});
  EXPECT_TRUE(position.has_constant());
  EXPECT_TRUE(position.animated());
  EXPECT_EQ(position.timeline().keys_size(), 1);
  EXPECT_EQ(EvaluateAdditiveVec2F(position, 0.0f).x, 51.0f);

  Pb::PbTimelineParamBool visible;
  LayoutAnime::SetConstantBool(&visible, false);
  EXPECT_TRUE(visible.has_constant());
  Pb::PbTimelineParamColor3F colour;
  LayoutAnime::SetConstantColor3F(&colour, {1.0f, 0.5f, 0.25f});
  EXPECT_EQ(colour.constant().b(), 0.25f);
}

TEST(KeyFrames, StoredColoursBecomeQuantisedDrawingColours) {
  Pb::PbColor4F colour;
  colour.set_a(0.5f);
  colour.set_r(1.0f);
  const LayoutAnime::Color4 drawn = LayoutAnime::ToDrawColor(colour);
  EXPECT_EQ(drawn.r, 1.0f);
  EXPECT_EQ(drawn.g, 0.0f);
  EXPECT_EQ(drawn.a, 127.0f / 255.0f);
  // Out-of-range components wrap modulo 256 instead of overflowing.
  colour.set_r(2.0f);  // 510 % 256 = 254
  EXPECT_EQ(LayoutAnime::ToDrawColor(colour).r, 254.0f / 255.0f);
  colour.set_r(1.01f);  // 257 % 256 = 1
  EXPECT_EQ(LayoutAnime::ToDrawColor(colour).r, 1.0f / 255.0f);
  colour.set_r(-0.5f);  // -127 wraps to 129
  EXPECT_EQ(LayoutAnime::ToDrawColor(colour).r, 129.0f / 255.0f);
  // Beyond the int32 range the integer part still wraps (a multiple of
  // 256 gives 0) rather than saturating at 255.
  for (float huge : {1.0e8f, -1.0e8f, 1.0e30f, std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::quiet_NaN()}) {
    colour.set_r(huge);
    EXPECT_EQ(LayoutAnime::ToDrawColor(colour).r, 0.0f) << huge;
  }
}

}  // namespace
