// The coordinate lists and the geometry the split sprites build, read back
// from a recording device.

#include "engine/drawer/splitsprite.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/drawer/testsupport/drawerfixture.h"
#include "engine/drawer/testsupport/sizedtexture.h"
#include "engine/renderer/devicetexture.h"

namespace dav {
namespace {

using testing::Indices16;
using testing::SizedTexture;
using testing::VertexFloats;
using Floats = std::vector<float>;

constexpr int kFloatsPerVertex = 9;  // x y z r g b a u v

class SplitSpriteTest : public testing::DrawerSceneTest {
 protected:
  // 64 x 32 texels; the source (8, 4)-(24, 20) is 16 x 16 and covers
  // u 0.125..0.375, v 0.125..0.625.
  Texture texture_{std::make_unique<SizedTexture>(64, 32)};
};

// Drawn at 100 x 50 from the source rectangle above.
void Place(SpriteSplitBase& sprite, Texture* texture) {
  sprite.textureBinding.texture = texture;
  sprite.size = {100, 50};
  sprite.sourceRect = {8, 4, 24, 20};
}

struct GridCase {
  const char* name;
  std::function<std::unique_ptr<detail::SpriteSplitFlippableBase>()> make;
  Floats x, y, u, v;
};

template <typename T>
std::unique_ptr<detail::SpriteSplitFlippableBase> Make(std::function<void(T&)> setup) {
  auto sprite = std::make_unique<T>();
  sprite->size = {100, 50};
  setup(*sprite);
  return sprite;
}

// Every grid class's four lists after an update, including flips,
// overrides used unchanged outside the drawer and drawers smaller than
// their source.
TEST_F(SplitSpriteTest, GridClassesCutTheirSourceAtTheirSplitLines) {
  const GridCase cases[] = {
      {"middle 3x3",
       [] { return Make<SpriteMiddleSplit3x3>([](auto& s) { s.splitX = 6, s.splitY = 5; }); },
       {0, 6, 90, 100},
       {0, 5, 39, 50},
       {0.125f, 0.21875f, 0.21875f, 0.375f},
       {0.125f, 0.28125f, 0.28125f, 0.625f}},
      {"middle 3x3 flipped: positions mirrored, texture unchanged",
       [] {
         return Make<SpriteMiddleSplit3x3>([](auto& s) {
           s.splitX = 6, s.splitY = 5;
           s.flipX = s.flipY = true;
         });
       },
       {100, 94, 10, 0},
       {50, 45, 11, 0},
       {0.125f, 0.21875f, 0.21875f, 0.375f},
       {0.125f, 0.28125f, 0.28125f, 0.625f}},
      {"middle 3x3 override",
       [] {
         return Make<SpriteMiddleSplit3x3>([](auto& s) {
           s.splitOverride = std::array<float, 4>{-5, 7, 120, 30};
         });
       },
       {0, -5, 120, 100},
       {0, 7, 30, 50},
       {0.125f, 0.125f, 0.125f, 0.375f},
       {0.125f, 0.125f, 0.125f, 0.625f}},
      {"mirrored 3x3 ignores flips",
       [] { return Make<SpriteMiddleSplit3x3Mirrored>([](auto& s) { s.flipX = true; }); },
       {0, 16, 84, 100},
       {0, 16, 34, 50},
       {0.125f, 0.375f, 0.375f, 0.125f},
       {0.125f, 0.625f, 0.625f, 0.125f}},
      {"mirrored 3x3 narrower than twice its source",
       [] { return Make<SpriteMiddleSplit3x3Mirrored>([](auto& s) {
              s.size = {20, 50};
            }); },
       {0, 4, 16, 20},
       {0, 16, 34, 50},
       {0.125f, 0.375f, 0.375f, 0.125f},
       {0.125f, 0.625f, 0.625f, 0.125f}},
      {"middle horizontal",
       [] { return Make<SpriteMiddleSplitHorizontal>([](auto& s) { s.splitPosition = 3; }); },
       {0, 3, 87, 100},
       {0, 50},
       {0.125f, 0.171875f, 0.171875f, 0.375f},
       {0.125f, 0.625f}},
      {"middle vertical flipped",
       [] {
         return Make<SpriteMiddleSplitVertical>([](auto& s) {
           s.splitPosition = 3;
           s.flipY = true;
         });
       },
       {0, 100},
       {50, 47, 13, 0},
       {0.125f, 0.375f},
       {0.125f, 0.21875f, 0.21875f, 0.625f}},
      {"middle vertical override",
       [] {
         return Make<SpriteMiddleSplitVertical>([](auto& s) {
           s.splitOverride = std::array<float, 2>{2, 60};
         });
       },
       {0, 100},
       {0, 2, 60, 50},
       {0.125f, 0.375f},
       {0.125f, 0.125f, 0.125f, 0.625f}},
      {"side horizontal as wide as its source",
       [] { return Make<SpriteSideSplitHorizontal>([](auto& s) {
              s.size = {16, 50};
            }); },
       {0, 16, 16},
       {0, 50},
       {0.125f, 0.375f, 0.375f},
       {0.125f, 0.625f}},
      {"side horizontal flipped with override",
       [] {
         return Make<SpriteSideSplitHorizontal>([](auto& s) {
           s.splitOverride = 10.0f;
           s.flipX = true;
         });
       },
       {100, 90, 0},
       {0, 50},
       {0.125f, 0.375f, 0.375f},
       {0.125f, 0.625f}},
      {"side horizontal mirrored",
       [] { return Make<SpriteSideSplitHorizontalMirrored>([](auto&) {}); },
       {0, 16, 84, 100},
       {0, 50},
       {0.125f, 0.375f, 0.375f, 0.125f},
       {0.125f, 0.625f}},
      {"side vertical",
       [] { return Make<SpriteSideSplitVertical>([](auto&) {}); },
       {0, 100},
       {0, 16, 50},
       {0.125f, 0.375f},
       {0.125f, 0.625f, 0.625f}},
      {"side vertical mirrored with override",
       [] {
         return Make<SpriteSideSplitVerticalMirrored>([](auto& s) { s.splitOverride = 5.0f; });
       },
       {0, 100},
       {0, 5, 45, 50},
       {0.125f, 0.375f},
       {0.125f, 0.625f, 0.625f, 0.125f}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto sprite = c.make();
    sprite->textureBinding.texture = &texture_;
    sprite->sourceRect = {8, 4, 24, 20};
    sprite->Draw(nullptr, scene_);
    Floats x, y, u, v;
    sprite->GetXCoordinates(x);
    sprite->GetYCoordinates(y);
    sprite->GetUCoordinates(u);
    sprite->GetVCoordinates(v);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(u, c.u);
    EXPECT_EQ(v, c.v);
    const Geometry* g = sprite->GetTemplate().geometry;
    ASSERT_NE(g, nullptr);
    const size_t cells = (x.size() - 1) * (y.size() - 1);
    EXPECT_EQ(VertexFloats(g).size(), cells * 4 * kFloatsPerVertex);
    EXPECT_EQ(Indices16(g).size(), cells * 6);
  }
}

// The bilinear mix of the four corner colours at drawer point (x, y).
float Expected(const CornerColors& colors, float x, float y, float w, float h, int k) {
  const auto& c = colors.colors;
  const float tx = x / w, ty = y / h;
  const float top = c[0][k] + (c[3][k] - c[0][k]) * tx;
  const float bottom = c[1][k] + (c[2][k] - c[1][k]) * tx;
  return top + (bottom - top) * ty;
}

// Cells are laid row by row, each two triangles over its four corners;
// the corner colours span the whole drawer whatever the split and the
// flips, and a drawer of no width gets colours, not NaN.
TEST_F(SplitSpriteTest, GridCellsCarryTheDrawersCornerColours) {
  for (bool flip : {false, true}) {
    SCOPED_TRACE(flip ? "flipped" : "not flipped");
    SpriteMiddleSplit3x3 sprite;
    Place(sprite, &texture_);
    sprite.splitX = 6;
    sprite.splitY = 5;
    sprite.flipX = sprite.flipY = flip;
    sprite.cornerColors.colors[0][0] = 1;  // red top-left
    sprite.cornerColors.colors[2][2] = 1;  // blue bottom-right
    sprite.cornerColors.colors[3][1] = 1;  // green top-right
    for (auto& c : sprite.cornerColors.colors) c[3] = 1;
    sprite.Draw(nullptr, scene_);
    const Floats f = VertexFloats(sprite.GetTemplate().geometry);
    ASSERT_EQ(f.size(), 36u * kFloatsPerVertex);
    const std::vector<uint16_t> indices = Indices16(sprite.GetTemplate().geometry);
    ASSERT_EQ(indices.size(), 54u);
    EXPECT_EQ((std::vector<uint16_t>(indices.begin() + 24, indices.begin() + 30)),
              (std::vector<uint16_t>{16, 17, 19, 19, 17, 18}))
        << "the fifth cell";
    // Cell 4 is the middle one: its top-left corner at (6, 5), mirrored
    // when flipped, showing the stretched texel.
    const float* middle = &f[16 * kFloatsPerVertex];
    EXPECT_EQ(middle[0], flip ? 94.0f : 6.0f);
    EXPECT_EQ(middle[1], flip ? -45.0f : -5.0f);
    EXPECT_EQ(middle[7], 0.21875f);
    for (size_t i = 0; i < 36; ++i) {
      const float* vertex = &f[i * kFloatsPerVertex];
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(vertex[3 + k], Expected(sprite.cornerColors, vertex[0], -vertex[1], 100, 50, k),
                    1e-5f)
            << "vertex " << i << " channel " << k;
      }
    }
  }

  SpriteSideSplitHorizontal empty;
  Place(empty, &texture_);
  empty.size = {0, 0};
  empty.splitOverride = 0.0f;
  empty.cornerColors.colors[0][1] = 0.5f;
  empty.Draw(nullptr, scene_);
  const Floats f = VertexFloats(empty.GetTemplate().geometry);
  ASSERT_EQ(f.size(), 8u * kFloatsPerVertex);
  for (float value : f) EXPECT_FALSE(std::isnan(value));
  EXPECT_EQ(f[4], 0.5f) << "the top-left colour";
}

// Without a texture, or a multi-split sprite with a single column, draws an
// opaque white W x H quad and ignores its corner colours.
TEST_F(SplitSpriteTest, SpritesWithoutAGridDrawAWhiteQuad) {
  const Floats white{0,   0,   0, 1, 1, 1, 1, 0, 0,  //
                     0,   -50, 0, 1, 1, 1, 1, 0, 1,  //
                     100, -50, 0, 1, 1, 1, 1, 1, 1,  //
                     100, 0,   0, 1, 1, 1, 1, 1, 0};
  SpriteMiddleSplit3x3 untextured;
  Place(untextured, nullptr);
  SpriteNumberSplit number;
  Place(number, nullptr);
  SpriteMultiSplit oneColumn;
  Place(oneColumn, &texture_);
  oneColumn.columns = {{0, 8}};
  oneColumn.rows = {{0, 4}, {50, 16}};
  for (SpriteSplitBase* sprite :
       std::initializer_list<SpriteSplitBase*>{&untextured, &number, &oneColumn}) {
    sprite->cornerColors.Reset(0);
    sprite->Draw(nullptr, scene_);
    EXPECT_EQ(VertexFloats(sprite->GetTemplate().geometry), white);
    EXPECT_EQ(Indices16(sprite->GetTemplate().geometry), (std::vector<uint16_t>{0, 1, 3, 3, 1, 2}));
  }
}

// A multi-split sprite takes its first texel from entry 0 and offsets
// from the later entries; flipping mirrors the positions over the last
// one.
TEST_F(SplitSpriteTest, MultiSplitPlacesEveryColumnAndRow) {
  for (bool flip : {false, true}) {
    SpriteMultiSplit sprite;
    Place(sprite, &texture_);
    sprite.columns = {{0, 8}, {10, 4}, {30, 12}};
    sprite.rows = {{0, 4}, {20, 16}};
    sprite.flipX = flip;
    sprite.Draw(nullptr, scene_);
    EXPECT_EQ(sprite.columnUs, (Floats{0.125f, 0.0625f, 0.1875f}));
    EXPECT_EQ(sprite.rowVs, (Floats{0.125f, 0.5f}));
    const Floats f = VertexFloats(sprite.GetTemplate().geometry);
    ASSERT_EQ(f.size(), 8u * kFloatsPerVertex);
    Floats xs, us, vs;
    for (size_t i = 0; i < 8; ++i) {
      xs.push_back(f[i * kFloatsPerVertex]);
      us.push_back(f[i * kFloatsPerVertex + 7]);
      vs.push_back(f[i * kFloatsPerVertex + 8]);
    }
    EXPECT_EQ(
        xs, flip ? (Floats{30, 30, 20, 20, 20, 20, 0, 0}) : (Floats{0, 0, 10, 10, 10, 10, 30, 30}));
    EXPECT_EQ(us, (Floats{0.125f, 0.125f, 0.1875f, 0.1875f, 0.1875f, 0.1875f, 0.3125f, 0.3125f}));
    EXPECT_EQ(vs, (Floats{0.125f, 0.625f, 0.625f, 0.125f, 0.125f, 0.625f, 0.625f, 0.125f}));
  }
}

// Digits, leading zeros, alignment and the sheet cell of every digit;
// values the digit sheet cannot show give digits of their magnitude and a
// sheet without a row length keeps one row.
TEST_F(SplitSpriteTest, NumberSplitDrawsDigitsFromTheSheet) {
  struct Case {
    int value, minDigits, alignment;
    std::vector<int> digits;
    float penStart;
  };
  const Case cases[] = {
      {7, 3, SpriteNumberSplit::kAlignLeft, {0, 0, 7}, 0},
      {0, 0, SpriteNumberSplit::kAlignLeft, {0}, 0},
      {705, 0, SpriteNumberSplit::kAlignRight, {7, 0, 5}, -56},
      {705, 2, SpriteNumberSplit::kAlignCenter, {7, 0, 5}, -28},
      {-42, 0, SpriteNumberSplit::kAlignLeft, {4, 2}, 0},
      {INT_MIN, 0, SpriteNumberSplit::kAlignLeft, {2, 1, 4, 7, 4, 8, 3, 6, 4, 8}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SpriteNumberSplit number;
    Place(number, &texture_);
    number.size = {20, 10};
    number.sourceRect = {0, 0, 8, 8};
    number.advance = 18;
    number.cellsPerRow = 5;
    number.cellPitch = {10, 12};
    number.value = c.value;
    number.minDigits = c.minDigits;
    number.alignment = c.alignment;
    number.Draw(nullptr, scene_);
    EXPECT_EQ(number.digits, c.digits);
    EXPECT_EQ(number.penStart, c.penStart);
    const Floats f = VertexFloats(number.GetTemplate().geometry);
    ASSERT_EQ(f.size(), c.digits.size() * 4 * kFloatsPerVertex);
    for (size_t i = 0; i < c.digits.size(); ++i) {
      const float* corner = &f[i * 4 * kFloatsPerVertex];
      const int d = c.digits[i];
      EXPECT_EQ(corner[0], c.penStart + 18.0f * static_cast<float>(i));
      EXPECT_EQ(corner[7], static_cast<float>(d % 5) * 10.0f / 64.0f) << "digit " << d;
      EXPECT_EQ(corner[8], static_cast<float>(d / 5) * 12.0f / 32.0f) << "digit " << d;
      const float* bottomRight = corner + 2 * kFloatsPerVertex;
      EXPECT_EQ(bottomRight[0], corner[0] + 20.0f);
      EXPECT_EQ(bottomRight[1], -10.0f);
      EXPECT_EQ(bottomRight[7], corner[7] + 0.125f);
      EXPECT_EQ(bottomRight[8], corner[8] + 0.25f);
    }
  }

  SpriteNumberSplit number;
  Place(number, &texture_);
  number.value = 9;
  number.cellsPerRow = 0;
  number.cellPitch = {10, 12};
  number.alignment = 7;  // unknown: keeps the previous pen start
  number.penStart = 3;
  number.Draw(nullptr, scene_);
  const Floats f = VertexFloats(number.GetTemplate().geometry);
  ASSERT_EQ(f.size(), 4u * kFloatsPerVertex);
  EXPECT_EQ(f[0], 3.0f);
  EXPECT_EQ(f[7], 0.125f + 9 * 10.0f / 64.0f);
  EXPECT_EQ(f[8], 0.125f) << "first row";
}

// The 3-D family lies in the X-Z plane: the middle split cuts at a
// fraction of the source with equal borders, the side split mirrors its
// positions with flipU, and without a texture each draws a white quad.
TEST_F(SplitSpriteTest, ThreeDimensionalSplitsLieInTheirXZPlane) {
  Texture wide(std::make_unique<SizedTexture>(64, 64));
  Sprite3dMiddleSplit3x3 middle;
  middle.SetTexture(&wide);
  middle.SetTextureRect(0, 0, 32, 16);
  middle.size = {100, 40};
  middle.splitU = middle.splitV = 0.5f;
  middle.flipU = true;  // ignored
  middle.Draw(nullptr, scene_);
  EXPECT_FALSE(middle.GetTemplate().renderState.m_cull_face_enable);
  Floats x, u;
  middle.GetXCoordinates(x);
  middle.GetUCoordinates(u);
  EXPECT_EQ(x, (Floats{0, 16, 84, 100}));
  EXPECT_EQ(u, (Floats{0, 0.25f, 0.25f, 0.5f}));
  Floats f = VertexFloats(middle.GetTemplate().geometry);
  ASSERT_EQ(f.size(), 36u * kFloatsPerVertex);
  const float* centre = &f[16 * kFloatsPerVertex];
  EXPECT_EQ((Floats{centre[0], centre[1], centre[2]}), (Floats{16, 0, 8}));

  Sprite3dSideSplitHorizontal side;
  side.SetTexture(&wide);
  side.SetTextureRect(0, 0, 32, 16);
  side.size = {100, 40};
  side.splitOverride = 10.0f;
  side.flipU = true;
  side.Draw(nullptr, scene_);
  x.clear();
  side.GetXCoordinates(x);
  EXPECT_EQ(x, (Floats{100, 90, 0}));
  Sprite3dSideSplitVertical vertical;
  vertical.SetTexture(&wide);
  vertical.SetTextureRect(0, 0, 32, 16);
  vertical.size = {100, 40};
  vertical.flipV = true;
  Floats y;
  vertical.GetYCoordinates(y);
  EXPECT_EQ(y, (Floats{40, 24, 0}));

  Sprite3dMiddleSplit3x3Mirrored untextured;
  untextured.size = {30, 20};
  untextured.Draw(nullptr, scene_);
  EXPECT_EQ(VertexFloats(untextured.GetTemplate().geometry),
            (Floats{0,  0, 0,  1, 1, 1, 1, 0, 0,  //
                    0,  0, 20, 1, 1, 1, 1, 0, 1,  //
                    30, 0, 20, 1, 1, 1, 1, 1, 1,  //
                    30, 0, 0,  1, 1, 1, 1, 1, 0}));
}

}  // namespace
}  // namespace dav
