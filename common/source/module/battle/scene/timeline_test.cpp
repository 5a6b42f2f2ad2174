#include "common/source/module/battle/scene/timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"

namespace Scene {
namespace {

using SceneEditorPb::ColorParam;
using SceneEditorPb::PbMatrix4x4;
using SceneEditorPb::PbTimelineBool;
using SceneEditorPb::PbTimelineColor3F;
using SceneEditorPb::PbTimelineFloat;
using SceneEditorPb::PbTimelineInt;
using SceneEditorPb::PbTimelineSizeF;
using SceneEditorPb::PbTimelineVec2F;
using SceneEditorPb::PbTimelineVec3F;
using SceneEditorPb::VertexColorParam;

// Wire bytes, written the way the format's tag tables give them.
std::string Float(float value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);  // little-endian hosts only, as the game
  return std::string(bytes, 4);
}
std::string Sub(uint8_t tag, const std::string& body) {
  return std::string(1, static_cast<char>(tag)) + static_cast<char>(body.size()) + body;
}
// A field whose tag takes two bytes (numbers 16 and up).
std::string Sub2(const char* tag, const std::string& body) {
  return std::string(tag, 2) + static_cast<char>(body.size()) + body;
}
std::string Vec4(float x, float y, float z, float w) {
  return "\x0D" + Float(x) + "\x15" + Float(y) + "\x1D" + Float(z) + "\x25" + Float(w);
}
std::string FloatKey(float time, const std::string& coefficients) {
  return Sub(0x0A, "\x0D" + Float(time) + Sub(0x12, coefficients));
}

template <class T>
void AddFloatKey(T* timeline, float time, float c0, float c1 = 0, float c2 = 0, float c3 = 0) {
  auto* key = timeline->add_keys();
  key->set_time(time);
  key->mutable_coefficients()->set_x(c0);
  key->mutable_coefficients()->set_y(c1);
  key->mutable_coefficients()->set_z(c2);
  key->mutable_coefficients()->set_w(c3);
}

template <class T>
void AddVectorKey(T* timeline, float time, Vec3 row0, Vec3 row1 = {}) {
  auto* key = timeline->add_keys();
  key->set_time(time);
  PbMatrix4x4* m = key->mutable_coefficients();
  m->mutable_row0()->set_x(row0.x);
  m->mutable_row0()->set_y(row0.y);
  m->mutable_row0()->set_z(row0.z);
  m->mutable_row1()->set_x(row1.x);
  m->mutable_row1()->set_y(row1.y);
  m->mutable_row1()->set_z(row1.z);
}

TEST(TimelineTest, HandWrittenFloatKeysParseEvaluateAndWriteBackTheSameBytes) {
  // Keys at 0 {(0, 1, 0, 0)} (a line) and 10 {(10, 0, 0, 0)} (held).
  const std::string bytes = FloatKey(0.0f, Vec4(0, 1, 0, 0)) + FloatKey(10.0f, Vec4(10, 0, 0, 0));
  PbTimelineFloat timeline;
  ASSERT_TRUE(timeline.ParseFromString(bytes));
  struct Case {
    float frame;
    float value;
  };
  for (const Case& c : {Case{5, 5}, Case{9.5f, 9.5f}, Case{9.99f, 9.99f}, Case{10, 10},
                        Case{10.7f, 10}, Case{30, 10}}) {
    EXPECT_FLOAT_EQ(Evaluate(timeline, c.frame), c.value) << "frame " << c.frame;
  }
  EXPECT_EQ(timeline.SerializeAsString(), bytes);
}

TEST(TimelineTest, ScalarTimelinesWithOneKeyIgnoreTimeAndTheCurve) {
  PbTimelineFloat floats;
  AddFloatKey(&floats, 5, 2, 1);
  PbTimelineInt ints;
  AddFloatKey(&ints, 5, -1.7f, 100);
  PbTimelineBool bools;
  bools.add_keys()->set_time(5);
  bools.mutable_keys(0)->set_value(true);
  for (float frame : {0.0f, 5.0f, 100.0f}) {
    EXPECT_FLOAT_EQ(Evaluate(floats, frame), 2.0f);
    EXPECT_EQ(Evaluate(ints, frame), -1);
    EXPECT_TRUE(Evaluate(bools, frame));
  }
}

TEST(TimelineTest, VectorTimelinesRunTheirOneKeyAndTakeTheLastOfEqualTimes) {
  PbTimelineVec3F position;
  AddVectorKey(&position, 0, {1, 2, 3}, {1, 0, 0});
  EXPECT_EQ(Evaluate(position, 0), (Vec3{1, 2, 3}));
  EXPECT_EQ(Evaluate(position, 7.5f), (Vec3{8.5f, 2, 3}));

  PbTimelineColor3F color;
  AddVectorKey(&color, 0, {0.1f, 0.2f, 0.3f});
  AddVectorKey(&color, 4, {1, 1, 1});
  AddVectorKey(&color, 4, {0.5f, 0.25f, 0});
  EXPECT_EQ(Evaluate(color, 3.9f), (Color3{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(Evaluate(color, 4), (Color3{0.5f, 0.25f, 0}));

  PbTimelineSizeF size;
  AddVectorKey(&size, 0, {640, 360, 99});
  EXPECT_EQ(Evaluate(size, 3), (Size{640, 360}));
  PbTimelineVec2F offset;
  AddVectorKey(&offset, 2, {0, 0, 0}, {2, -1, 0});
  EXPECT_EQ(Evaluate(offset, 3.5f), (Vec2{3, -1.5f}));
  // A key without coefficients gives zeros over its segment.
  offset.add_keys()->set_time(10);
  EXPECT_EQ(Evaluate(offset, 12), (Vec2{}));
}

TEST(TimelineTest, BeforeTheFirstKeyTheFirstKeysSegmentIsUsed) {
  PbTimelineFloat floats;
  AddFloatKey(&floats, 5, 1, 1);
  AddFloatKey(&floats, 10, 50);
  EXPECT_FLOAT_EQ(Evaluate(floats, 2), -2.0f);
  EXPECT_FLOAT_EQ(Evaluate(floats, -3.5f), -7.5f);
  PbTimelineBool bools;
  bools.add_keys()->set_time(5);
  bools.add_keys()->set_time(8);
  bools.mutable_keys(0)->set_value(true);
  EXPECT_TRUE(Evaluate(bools, 0));
  PbTimelineVec3F one;
  AddVectorKey(&one, 5, {1, 0, 0}, {1, 0, 0});
  EXPECT_EQ(Evaluate(one, 0), (Vec3{-4, 0, 0}));
}

TEST(TimelineTest, BoolAndIntTimelinesStepAndTruncateTowardZero) {
  PbTimelineBool bools;
  bools.add_keys()->set_value(true);
  bools.add_keys()->set_time(5);
  EXPECT_TRUE(Evaluate(bools, 4));
  EXPECT_TRUE(Evaluate(bools, 4.99f));
  EXPECT_FALSE(Evaluate(bools, 5));

  PbTimelineInt ints;
  AddFloatKey(&ints, 0, 2.9f);
  AddFloatKey(&ints, 10, -1.7f);
  EXPECT_EQ(Evaluate(ints, 3), 2);
  EXPECT_EQ(Evaluate(ints, 10), -1);
}

TEST(TimelineTest, IntResultsOutsideTheIntRangeAreClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value;
    int32_t expected;
  };
  for (const Case& c :
       {Case{3e9f, std::numeric_limits<int32_t>::max()},
        Case{2147483648.0f, std::numeric_limits<int32_t>::max()},
        Case{-3e9f, std::numeric_limits<int32_t>::min()},
        Case{-2147483648.0f, std::numeric_limits<int32_t>::min()}, Case{2147483520.0f, 2147483520},
        Case{nan, 0},
        Case{std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()}}) {
    EXPECT_EQ(TruncateToInt(c.value), c.expected) << c.value;
  }
  // Through a timeline: a steep segment leaves the range at later frames.
  PbTimelineInt ints;
  AddFloatKey(&ints, 0, 0, 0, 0, 1e6f);
  AddFloatKey(&ints, 1000, 0);
  EXPECT_EQ(Evaluate(ints, 999), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Evaluate(ints, -999), std::numeric_limits<int32_t>::min());
}

TEST(TimelineTest, EmptyAndAbsentValuesAreZero) {
  EXPECT_FALSE(Evaluate(PbTimelineBool::default_instance(), 3));
  EXPECT_EQ(Evaluate(PbTimelineFloat::default_instance(), 3), 0.0f);
  EXPECT_EQ(Evaluate(PbTimelineInt::default_instance(), 3), 0);
  EXPECT_EQ(Evaluate(PbTimelineVec2F::default_instance(), 3), Vec2{});
  EXPECT_EQ(Evaluate(PbTimelineVec3F::default_instance(), 3), Vec3{});
  EXPECT_EQ(Evaluate(ColorParam::default_instance(), 3), Rgba{});
  const CornerColors corners = Evaluate(VertexColorParam::default_instance(), 3);
  EXPECT_EQ(corners.bottomRight, Rgba{});
}

TEST(TimelineTest, CornerColoursComeFromTheirOwnFieldsAndPremultiply) {
  // top_right (1200): colour (1, 0.5, 0.25) with alpha 0.5.
  const std::string color = Sub2("\xC2\x3E", FloatKey(0, Sub(0x0A, Vec4(1, 0.5f, 0.25f, 0))));
  const std::string alpha = Sub2("\xE2\x44", FloatKey(0, Vec4(0.5f, 0, 0, 0)));
  VertexColorParam colors;
  ASSERT_TRUE(colors.ParseFromString(Sub2("\x82\x4B", color + alpha)));
  const CornerColors corners = Evaluate(colors, 7);
  EXPECT_EQ(corners.topRight, (Rgba{1, 0.5f, 0.25f, 0.5f}));
  EXPECT_EQ(corners.topRight.Premultiplied(), (Rgba{0.5f, 0.25f, 0.125f, 0.5f}));
  EXPECT_EQ(corners.topLeft, Rgba{});
  EXPECT_EQ(corners.bottomLeft, Rgba{});
}

}  // namespace
}  // namespace Scene
