#include "engine/exs/animationset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/exs/exswriter.h"

namespace Exs {
namespace {

constexpr int kFps = 10;

Key FloatKey(int16_t frame, float value, Curve curve = Curve::Linear) {
  Key key;
  key.frame = frame;
  key.value = value;
  key.curve = static_cast<uint8_t>(curve);
  return key;
}

Key ColorKey(int16_t frame, uint8_t mode, ColorEntry color, Curve curve = Curve::Linear) {
  Key key;
  key.frame = frame;
  key.valueType = ValueType::Color;
  key.curve = static_cast<uint8_t>(curve);
  key.colorOp = 1;
  key.colorMode = mode;
  key.color = color;
  for (int c = 0; c < 4; ++c) {
    key.corners[c] = color;
    key.corners[c].r = static_cast<uint8_t>(color.r + c);
  }
  return key;
}

Key CellKey(int16_t cell, int16_t region) {
  Key key;
  key.valueType = ValueType::CellRef;
  key.cell = cell;
  key.region = region;
  return key;
}

TrackDescription Track(Attribute attribute, std::vector<Key> keys) {
  return {static_cast<uint8_t>(attribute), std::move(keys)};
}

// Shown from frame 0 on.
TrackDescription Shown() { return Track(Attribute::Hide, {FloatKey(0, 0, Curve::Step)}); }

// One sprite part with the given tracks in an 11-frame animation at 10
// frames per second, and one 64 x 32 cell.
FileDescription OnePart(std::vector<TrackDescription> tracks) {
  FileDescription f;
  f.cells = {{"cell", 1, 1, {{0, 0, 64, 32, 0, 0}}}};
  f.parts = {{"part", 0, -1, PartKind::Sprite}};
  f.animations = {{kFps, 11, 0, {{0, -1, std::move(tracks)}}}};
  return f;
}

class Loaded {
 public:
  explicit Loaded(const FileDescription& f) : block_(Encode(f)) {
    result = set.Load(block_.data(), block_.size());
  }
  // The state of part `k` of animation `n` at `frame`.
  const PartState& At(int frame, int k = 0, int n = 0) {
    set.Evaluate(n, static_cast<float>(frame) / kFps + 0.001f);
    return set.GetPartStates(n)[k];
  }
  AnimationSet set;
  int result = -1;

 private:
  std::vector<uint8_t> block_;
};

TEST(ExsAnimationSet, LoadBuildsAlignedPartStatesAndRejectsBadBlocks) {
  FileDescription f = OnePart({Shown()});
  f.parts.push_back({"Box$S1F", 5, 0, PartKind::Null, 2, 0, 0x1234});
  // Animation 1 lists nothing; animation 2 must still be found at index 2.
  f.animations.push_back({kFps, 5, 41, {}});
  f.animations.push_back({kFps, 20, 42, {{1, -1, {}}, {0, -1, {}}, {7, -1, {}}}});
  Loaded a(f);
  ASSERT_EQ(a.result, kLoaded);
  AnimationSet& set = a.set;
  EXPECT_EQ(set.GetAnimationCount(), 3);
  EXPECT_EQ(set.GetPartCount(1), 0);
  EXPECT_NE(set.GetPartStates(1), nullptr) << "an empty animation keeps its slot";
  ASSERT_EQ(set.GetPartCount(2), 3);
  EXPECT_EQ(set.GetAnimationId(2), 42);
  EXPECT_FLOAT_EQ(set.GetAnimationLength(2), 2.0f);
  EXPECT_EQ(set.GetAnimationId(3), -1);
  EXPECT_EQ(set.GetAnimationLength(-1), 0.0f);
  EXPECT_EQ(set.GetPartStates(3), nullptr);

  const PartState* states = set.GetPartStates(2);
  EXPECT_STREQ(states[0].name, "Box$S1F");
  EXPECT_EQ(states[0].kind, static_cast<uint8_t>(PartKind::Null));
  EXPECT_EQ(states[0].blendOp, 2);
  EXPECT_EQ(states[0].stencilRole, static_cast<int>(StencilRole::Inside));
  EXPECT_EQ(states[0].stencilRef, 496);
  EXPECT_EQ(states[0].parent, nullptr) << "its parent comes after it";
  EXPECT_EQ(states[1].parent, nullptr);
  EXPECT_EQ(states[2].kind, kNoPart) << "part index 7 does not exist";
  EXPECT_EQ(states[2].name, nullptr);

  EXPECT_EQ(set.GetCellCount(), 1);
  EXPECT_STREQ(set.GetCellName(0), "cell");
  EXPECT_EQ(set.GetCellName(1), nullptr);
  EXPECT_FALSE(set.SetCellTexture(1, nullptr));
  EXPECT_FALSE(set.SetCellTexture(-1, nullptr));

  set.globalScale = 2;
  set.variant = 3;
  struct Case {
    uint32_t magic, version;
    int animations;
    int result;
  } cases[] = {{kMagic, 0x306FF, 1, kLoaded},
               {kMagic, 0x30700, 1, kBadVersion},
               {kMagic, 0x305FF, 1, kBadVersion},
               {0x45585321, 0x30601, 1, kBadMagic},
               {kMagic, 0x30601, 0, kNoData}};
  for (const Case& c : cases) {
    FileDescription g = OnePart({});
    g.magic = c.magic;
    g.version = c.version;
    g.animations.resize(static_cast<size_t>(c.animations));
    const std::vector<uint8_t> block = Encode(g);
    EXPECT_EQ(set.Load(block.data(), block.size()), c.result) << std::hex << c.version;
    EXPECT_EQ(set.GetAnimationCount(), c.result == kLoaded ? 1 : 0);
    EXPECT_EQ(set.globalScale, 1.0f) << "loading resets the settings";
    EXPECT_EQ(set.variant, 0);
  }
  EXPECT_EQ(set.Load(nullptr, 0), kNoData);
  set.Evaluate(0, 0.0f);  // nothing loaded: nothing happens
  EXPECT_EQ(set.GetCellCount(), 0);
}

TEST(ExsAnimationSet, FloatTracksFollowTheirCurves) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int frame;
    float expected;
  } cases[] = {
      {"linear", {FloatKey(0, 0), FloatKey(10, 10)}, 4, 4.0f},
      {"ease in", {FloatKey(0, 0, Curve::EaseIn), FloatKey(10, 10)}, 4, 1.6f},
      {"ease out", {FloatKey(0, 0, Curve::EaseOut), FloatKey(10, 10)}, 4, 6.4f},
      {"step holds the earlier value", {FloatKey(0, 3, Curve::Step), FloatKey(10, 10)}, 9, 3.0f},
      {"on a key", {FloatKey(0, 0), FloatKey(4, 7), FloatKey(10, 10)}, 4, 7.0f},
      {"before the first key", {FloatKey(5, 2), FloatKey(10, 10)}, 1, 2.0f},
      {"after the last key", {FloatKey(0, 0), FloatKey(5, 2)}, 9, 2.0f},
      {"unknown curve", {FloatKey(0, 5, static_cast<Curve>(6)), FloatKey(10, 10)}, 4, 0.0f},
  };
  Key hermite = FloatKey(0, 0, Curve::Hermite);
  hermite.curveParams[1] = 4;
  hermite.curveParams[3] = 12;
  // t = 0.5: 0.5 b + 0.125 (P1 - a) - 0.125 (P3 - b) with a 0, b 10.
  for (const Case& c : cases) {
    Loaded a(OnePart({Shown(), Track(Attribute::PositionX, c.keys)}));
    ASSERT_EQ(a.result, kLoaded);
    EXPECT_FLOAT_EQ(a.At(c.frame).position[0], c.expected) << c.name;
  }
  Loaded h(OnePart({Shown(), Track(Attribute::PositionX, {hermite, FloatKey(10, 10)})}));
  EXPECT_FLOAT_EQ(h.At(5).position[0], 5.0f + 0.5f - 0.25f);

  Key bezier = FloatKey(0, 0, Curve::Bezier);
  Loaded b(OnePart({Shown(), Track(Attribute::PositionX, {bezier, FloatKey(10, 1)})}));
  // u ends at 0.501953125 after the eight comparisons.
  const float u = 0.501953125f, v = 1 - u;
  EXPECT_FLOAT_EQ(b.At(5).position[0], 3 * v * u * u + u * u * u);
  EXPECT_NEAR(b.At(5).position[0], 0.5029f, 1e-4f);
  EXPECT_FLOAT_EQ(SolveBezier(0, 0, 0, 0, 0, 10, 0, 1, 0.5f), b.At(5).position[0]);
}

TEST(ExsAnimationSet, TimeIsClampedToTheAnimation) {
  FileDescription f =
      OnePart({Shown(), Track(Attribute::PositionX, {FloatKey(0, 0), FloatKey(10, 10)})});
  f.animations.push_back(f.animations[0]);
  f.animations[1].fps = 0;
  Loaded a(f);
  const struct {
    int animation;
    float seconds;
    float x;
  } cases[] = {
      {0, -1.0f, 0.0f}, {0, 100.0f, 10.0f}, {0, 0.45f, 4.0f}, {1, 0.7f, 0.0f}, {0, NAN, 0.0f}};
  for (const auto& c : cases) {
    a.set.Evaluate(c.animation, c.seconds);
    EXPECT_EQ(a.set.GetPartStates(c.animation)[0].position[0], c.x) << c.seconds;
  }
}

TEST(ExsAnimationSet, VisibilityNeedsAHideKeyAtOrBeforeTheFrame) {
  struct Case {
    const char* name;
    std::vector<TrackDescription> tracks;
    int16_t variant;
    std::vector<int> hiddenFrames, shownFrames;
  } cases[] = {
      {"no hide track", {}, -1, {0, 5, 10}, {}},
      {"first hide key at 10", {Track(Attribute::Hide, {FloatKey(10, 0)})}, -1, {0, 9}, {10}},
      {"interpolated hide value",
       {Track(Attribute::Hide, {FloatKey(0, 0), FloatKey(10, 1)})},
       -1,
       {1, 5, 10},
       {0}},
      {"other variant", {Shown()}, 3, {0, 5}, {}},
      {"every variant", {Shown()}, -1, {}, {0, 5}},
      {"selected variant", {Shown()}, 0, {}, {0, 5}},
  };
  for (const Case& c : cases) {
    FileDescription f = OnePart(c.tracks);
    f.animations[0].entries[0].variant = c.variant;
    Loaded a(f);
    for (int frame : c.hiddenFrames) EXPECT_EQ(a.At(frame).hidden, 1) << c.name << " " << frame;
    for (int frame : c.shownFrames) EXPECT_EQ(a.At(frame).hidden, 0) << c.name << " " << frame;
  }
}

TEST(ExsAnimationSet, ColorKeysMixPerCornerAndClamp) {
  const ColorEntry grey{100, 100, 100, 200, 0.25f};
  const ColorEntry light{250, 0, 0, 255, 0.5f};
  const ColorEntry full{255, 255, 255, 255, 3.0f};
  {
    Loaded a(
        OnePart({Shown(), Track(Attribute::Color, {ColorKey(0, 0, grey), ColorKey(10, 0, full)})}));
    const PartState& s = a.At(5);
    EXPECT_EQ(s.colorBlendOp, 1);
    for (int c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(s.cornerColors[c][0], 177.0f / 255.0f) << "one colour on every corner";
      EXPECT_FLOAT_EQ(s.cornerColors[c][3], 227.0f / 255.0f);
      EXPECT_FLOAT_EQ(s.cornerColors[c][4], 1.0f) << "the rate is clamped";
    }
  }
  {
    Loaded a(
        OnePart({Shown(), Track(Attribute::Color, {ColorKey(0, 0, grey), ColorKey(10, 1, grey)})}));
    const PartState& s = a.At(5);
    for (int c = 0; c < 4; ++c) {
      // The one-colour key gives 100 to every corner, the other 100 + c.
      EXPECT_FLOAT_EQ(s.cornerColors[c][0], std::trunc(100 + 0.5f * c) / 255.0f) << c;
    }
  }
  {
    Loaded a(OnePart({Shown(), Track(Attribute::Color, {ColorKey(0, 0, light, Curve::EaseOut),
                                                        ColorKey(10, 0, full)})}));
    for (int frame = 0; frame <= 10; ++frame) EXPECT_LE(a.At(frame).cornerColors[0][0], 1.0f);
  }
  {
    Loaded a(
        OnePart({Shown(), Track(Attribute::Color, {ColorKey(0, 0, light, static_cast<Curve>(6)),
                                                   ColorKey(10, 0, full)})}));
    EXPECT_FLOAT_EQ(a.At(5).cornerColors[2][0], 250.0f / 255.0f)
        << "unknown curve: the earlier colour";
  }
  {
    Loaded a(OnePart({Shown()}));
    const PartState& s = a.At(0);
    EXPECT_EQ(s.colorBlendOp, kNoColorBlendOp);
    EXPECT_EQ(s.cornerColors[3][3], 1.0f);
    EXPECT_EQ(s.cornerColors[3][4], 0.0f);
  }
}

TEST(ExsAnimationSet, KeysOfAnotherValueTypeGiveNoValue) {
  Loaded a(OnePart({Shown(), Track(Attribute::PositionX, {FloatKey(0, 3), ColorKey(10, 0, {})}),
                    Track(Attribute::PositionY, {CellKey(0, 0)}),
                    Track(static_cast<Attribute>(22), {FloatKey(0, 1)})}));
  EXPECT_EQ(a.At(0).position[0], 3.0f) << "on the float key";
  EXPECT_EQ(a.At(5).position[0], 0.0f) << "between a float and a colour key";
  EXPECT_EQ(a.At(10).position[0], 0.0f) << "on the colour key";
  EXPECT_EQ(a.At(5).position[1], 0.0f);
}

TEST(ExsAnimationSet, CellsRegionsAndSizesPlaceTheQuad) {
  FileDescription f = OnePart({});
  f.cells[0].regions.push_back({8, 16, 40, 20, 0.5f, 0.5f});
  dav::Texture* texture = reinterpret_cast<dav::Texture*>(uintptr_t{0x1000});
  struct Case {
    const char* name;
    std::vector<TrackDescription> tracks;
    float uvRect[4];
    float size[2];
    float origin[2];
  } cases[] = {
      {"centred region",
       {Track(Attribute::Cell, {CellKey(0, 0)})},
       {0, 0, 128, 64},
       {64, 32},
       {32, 16}},
      {"pivot at the top-right",
       {Track(Attribute::Cell, {CellKey(0, 1)})},
       {16, 32, 80, 40},
       {40, 20},
       {40, 0}},
      {"flipped pivot",
       {Track(Attribute::Cell, {CellKey(0, 1)}), Track(Attribute::FlipH, {FloatKey(0, 1)})},
       {16, 32, 80, 40},
       {40, 20},
       {0, 0}},
      {"width track after the cell",
       {Track(Attribute::Cell, {CellKey(0, 0)}), Track(Attribute::Width, {FloatKey(0, 10)}),
        Track(Attribute::AnchorX, {FloatKey(0, 1)}),
        Track(Attribute::AnchorY, {FloatKey(0, 0.5f)})},
       {0, 0, 128, 64},
       {10, 32},
       {15, 0}},
      {"cell after the width track",
       {Track(Attribute::Width, {FloatKey(0, 10)}), Track(Attribute::Cell, {CellKey(0, 0)})},
       {0, 0, 128, 64},
       {64, 32},
       {32, 16}},
      {"missing region", {Track(Attribute::Cell, {CellKey(0, 2)})}, {0, 0, 0, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<TrackDescription> tracks = c.tracks;
    tracks.push_back(Shown());
    FileDescription g = f;
    g.animations[0].entries[0].tracks = tracks;
    Loaded a(g);
    a.set.uvScale = 2;
    ASSERT_TRUE(a.set.SetCellTexture(0, texture));
    const PartState& s = a.At(0);
    EXPECT_EQ(s.texture, texture) << c.name;
    EXPECT_EQ(s.wrap, 1) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.uvRect[i], c.uvRect[i]) << c.name << " " << i;
    EXPECT_EQ(s.width, c.size[0]) << c.name;
    EXPECT_EQ(s.height, c.size[1]) << c.name;
    EXPECT_EQ(s.quadOrigin[0], c.origin[0]) << c.name;
    EXPECT_EQ(s.quadOrigin[1], c.origin[1]) << c.name;
  }
  Loaded none(OnePart({Shown(), Track(Attribute::Cell, {CellKey(3, 0)})}));
  EXPECT_EQ(none.At(0).wrap, kNoCell) << "a cell index out of range";
  EXPECT_EQ(none.At(0).texture, nullptr);
}

TEST(ExsAnimationSet, PartMatricesChainThroughParentsAndInheritFlags) {
  FileDescription f;
  f.cells = {{"cell", 0, 0, {{0, 0, 64, 32, 0, 0}}}};
  f.parts = {
      {"root", 0, -1, PartKind::Sprite, 0, 1, kInheritAlpha},
      {"child", 1, 0, PartKind::Sprite, 0, 0, 0},
      {"locator", 2, -1, PartKind::Null, 0, 1, 0},
      {"orphan", 3, 2, PartKind::Sprite, 0, 1, kInheritAlpha | kInheritFlipH | kInheritHide}};
  const float quarter = static_cast<float>(M_PI / 2);
  f.animations = {
      {kFps,
       11,
       0,
       {{0,
         -1,
         {Shown(), Track(Attribute::Cell, {CellKey(0, 0)}),
          Track(Attribute::PositionX, {FloatKey(0, 10)}),
          Track(Attribute::PositionY, {FloatKey(0, 20)}),
          Track(Attribute::RotationZ, {FloatKey(0, quarter)}),
          Track(Attribute::ScaleX, {FloatKey(0, 2)}), Track(Attribute::Alpha, {FloatKey(0, 0.5f)}),
          Track(Attribute::FlipH, {FloatKey(0, 1)})}},
        {1,
         -1,
         {Shown(), Track(Attribute::ParentOffsetX, {FloatKey(0, 1)}),
          Track(Attribute::Alpha, {FloatKey(0, 0.5f)})}},
        {2, -1, {Track(Attribute::Hide, {FloatKey(0, 1)})}},
        {3,
         -1,
         {Shown(), Track(Attribute::ParentOffsetX, {FloatKey(0, 1)}),
          Track(Attribute::PositionX, {FloatKey(0, 3)})}}}}};
  Loaded a(f);
  a.set.globalScale = 0.5f;
  const PartState& root = a.At(0, 0);
  const PartState* states = a.set.GetPartStates(0);
  const PartState& child = states[1];
  const PartState& orphan = states[3];
  ASSERT_EQ(child.parent, &states[0]);
  EXPECT_EQ(child.inheritFlags, kInheritAlpha) << "explicit flags 0: the parent's";
  ASSERT_EQ(orphan.parent, &states[2]);

  // Root: S(2, 1) Rz(90) T(10, 20) S(0.5): x axis to (0, 1), y axis to (-0.5, 0).
  const dav::math::Vector3 x = root.matrix.TransformPoint({1, 0, 0});
  EXPECT_NEAR(x.x, 5.0f, 1e-5f);
  EXPECT_NEAR(x.y, 11.0f, 1e-5f);
  const dav::math::Vector3 y = root.matrix.TransformPoint({0, 1, 0});
  EXPECT_NEAR(y.x, 4.5f, 1e-5f);
  EXPECT_NEAR(y.y, 10.0f, 1e-5f);

  // The child sits one parent width (64) along the parent's x axis.
  EXPECT_EQ(child.position[0], 64.0f);
  const dav::math::Vector3 c = child.matrix.TransformPoint({0, 0, 0});
  EXPECT_NEAR(c.x, 5.0f, 1e-4f);
  EXPECT_NEAR(c.y, 10.0f + 64.0f, 1e-4f);
  EXPECT_FLOAT_EQ(child.alpha, 0.25f);
  EXPECT_EQ(child.flipH, 0) << "flips are not inherited without the flag";

  // A Null parent has no size: the offset does nothing, its hidden state
  // and flips pass on.
  EXPECT_EQ(orphan.position[0], 3.0f);
  EXPECT_EQ(orphan.hidden, 1);
  EXPECT_EQ(states[2].width, 0.0f);
  EXPECT_EQ(states[2].hidden, 1);

  a.set.flipAll = 1;
  EXPECT_EQ(a.At(0, 0).flipH, 0) << "flipAll inverts the part's own flip";
  EXPECT_EQ(a.set.GetPartStates(0)[1].flipH, 1);
}

TEST(ExsAnimationSet, DrawRanksOrderByPriorityThenId) {
  FileDescription f;
  f.parts = {{"a", 1, -1}, {"b", 7, -1}, {"c", 3, -1}, {"d", 0, -1}};
  f.animations = {{kFps,
                   1,
                   0,
                   {{0, -1, {Track(Attribute::Priority, {FloatKey(0, 2.9f)})}},
                    {1, -1, {Track(Attribute::Priority, {FloatKey(0, 1)})}},
                    {2, -1, {Track(Attribute::Priority, {FloatKey(0, 1)})}},
                    {3, -1, {Track(Attribute::Priority, {FloatKey(0, -1.5f)})}}}}};
  Loaded a(f);
  a.At(0);
  const PartState* s = a.set.GetPartStates(0);
  EXPECT_EQ(s[0].priority, 2) << "truncated";
  EXPECT_EQ(s[3].priority, -1);
  const int expected[] = {3, 2, 1, 0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(s[k].drawRank, expected[k]) << s[k].name;
}

// Entries equal in priority and id (one part listed twice) keep their
// entry order, whatever lies between them.
TEST(ExsAnimationSet, DrawRanksKeepTheEntryOrderOfEqualParts) {
  FileDescription f;
  f.parts = {{"a", 5, -1}, {"b", 9, -1}, {"c", 1, -1}};
  auto at = [](float priority) { return Track(Attribute::Priority, {FloatKey(0, priority)}); };
  f.animations = {
      {kFps, 1, 0, {{0, -1, {at(5)}}, {1, -1, {at(9)}}, {0, -1, {at(5)}}, {2, -1, {at(1)}}}}};
  Loaded a(f);
  a.At(0);
  const PartState* s = a.set.GetPartStates(0);
  const int expected[] = {1, 3, 2, 0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(s[k].drawRank, expected[k]) << k;
}

TEST(ExsAnimationSet, ReparentPartLinksByNameInEveryAnimation) {
  FileDescription f;
  f.parts = {{"body", 0, -1, PartKind::Sprite, 0, 1, kInheritAlpha},
             {"hand", 1, -1, PartKind::Sprite, 0, 0, 0}};
  const EntryDescription body{0, -1, {Shown(), Track(Attribute::Alpha, {FloatKey(0, 0.5f)})}};
  const EntryDescription hand{1, -1, {Shown()}};
  f.animations = {{kFps, 1, 0, {body, hand}}, {kFps, 1, 1, {body, hand}}, {kFps, 1, 2, {body}}};
  Loaded a(f);
  a.set.ReparentPart("hand", "nobody");
  EXPECT_EQ(a.set.GetPartStates(0)[1].parent, nullptr);
  a.set.ReparentPart("hand", "body");
  for (int n = 0; n < 2; ++n) {
    const PartState* s = a.set.GetPartStates(n);
    EXPECT_EQ(s[1].parent, &s[0]) << n;
    EXPECT_EQ(s[1].inheritFlags, kInheritAlpha) << n;
    EXPECT_FLOAT_EQ(a.At(0, 1, n).alpha, 0.5f) << n;
  }
  EXPECT_EQ(a.set.FindPartIndex("hand"), 1);
  EXPECT_EQ(a.set.FindPartIndex("Hand"), -1);
}

}  // namespace
}  // namespace Exs
