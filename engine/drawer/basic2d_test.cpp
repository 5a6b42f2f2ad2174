// The geometry, programs and states the basic 2-D drawers build, read
// back from a recording device.

#include <gtest/gtest.h>

#include <vector>

#include "engine/drawer/fullscreenquad.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/drawer/sprite.h"
#include "engine/drawer/testsupport/drawerfixture.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::Indices16;
using testing::VariantShaders;
using testing::VertexFloats;
using Slot = BuiltinShaderSlot;
using Floats = std::vector<float>;
using Indices = std::vector<uint16_t>;

using Basic2dDrawerTest = testing::DrawerSceneTest;

Slot ProgramOf(const DrawerBase& drawer) {
  auto variant = VariantShaders::VariantOf(drawer.GetTemplate().shader);
  return variant ? variant->slot : static_cast<Slot>(kBuiltinShaderCount);
}

// A sprite never given a size is a unit quad extending left of its
// position; its corner colours and unit texture coordinates go into the
// sprite layout.
TEST_F(Basic2dDrawerTest, SpriteBuildsItsQuadFromCornersAndCornerColours) {
  Sprite sprite;
  sprite.cornerColors.colors[2][0] = 0.5f;
  sprite.cornerColors.colors[2][3] = 0.25f;
  sprite.Draw(nullptr, scene_);
  const Geometry* g = sprite.GetTemplate().geometry;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->stride, 36u);
  EXPECT_EQ(g->primitive, kPrimitiveTriangles);
  EXPECT_EQ(VertexFloats(g), (Floats{0,  0,  0, 0,    0, 0, 0,     0, 0,  //
                                     0,  -1, 0, 0,    0, 0, 0,     0, 1,  //
                                     -1, -1, 0, 0.5f, 0, 0, 0.25f, 1, 1,  //
                                     -1, 0,  0, 0,    0, 0, 0,     1, 0}));
  EXPECT_EQ(Indices16(g), (Indices{0, 1, 3, 3, 1, 2}));
  EXPECT_EQ(ProgramOf(sprite), Slot::kSimple) << "no texture";

  sprite.SetSize(64, 32);
  sprite.SetSourceRect(10, 20, 0, 0);
  EXPECT_EQ(sprite.sourceRect, (math::Rect{0, 0, 10, 20})) << "ordered";
  sprite.Draw(nullptr, scene_);
  const Floats v = VertexFloats(sprite.GetTemplate().geometry);
  EXPECT_EQ((Floats{v[18], v[19]}), (Floats{64, -32}));
  sprite.SetSize(64, 32);
  sprite.SetSourceRect(0, 0, 10, 20);
  EXPECT_FALSE(sprite.IsDirty());
}

// Rectangles: corner colours as plain vertex colours, filled as two
// triangles or outlined as four segments; the default size draws a 1 x 1
// rectangle left of and above the position.
TEST_F(Basic2dDrawerTest, RectanglesAreFilledOrOutlined) {
  RectDrawer rect;
  EXPECT_EQ(rect.cornerColors.mode, 1);
  rect.Draw(nullptr, scene_);
  const Geometry* g = rect.GetTemplate().geometry;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->stride, 28u);
  EXPECT_EQ(VertexFloats(g), (Floats{0,  0, 0, 1, 1, 1, 1,  //
                                     0,  1, 0, 1, 1, 1, 1,  //
                                     -1, 1, 0, 1, 1, 1, 1,  //
                                     -1, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(Indices16(g), (Indices{0, 1, 3, 3, 1, 2}));
  EXPECT_EQ(ProgramOf(rect), Slot::kVertexColor);

  rect.size = {30, 20};
  rect.filled = false;
  rect.cornerColors.colors[3][1] = 0.0f;
  rect.MarkDirty();
  rect.Draw(nullptr, scene_);
  g = rect.GetTemplate().geometry;
  EXPECT_EQ(g->primitive, kPrimitiveLines);
  EXPECT_EQ(Indices16(g), (Indices{0, 1, 1, 2, 2, 3, 3, 0}));
  const Floats v = VertexFloats(g);
  // Corner 2's position, corner 3's position and green.
  EXPECT_EQ((Floats{v[14], v[15], v[21], v[22], v[25]}), (Floats{30, -20, 30, 0, 0}));
}

// A line is one segment in the position layout, y negated, drawn with the
// line program in the drawer colour.
TEST_F(Basic2dDrawerTest, LineIsOneSegment) {
  LineDrawer line;
  line.start = {10, 20};
  line.end = {-5, 40};
  line.Draw(nullptr, scene_);
  const Geometry* g = line.GetTemplate().geometry;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->primitive, kPrimitiveLines);
  EXPECT_EQ(g->stride, 12u);
  EXPECT_EQ(VertexFloats(g), (Floats{10, -20, 0, -5, -40, 0}));
  EXPECT_EQ(Indices16(g), (Indices{0, 1}));
  EXPECT_EQ(ProgramOf(line), Slot::kLine);
}

// Polygons: colours premultiplied per point, the drawer colour for points
// without one, extra colours ignored; too short lists or a bad index keep
// the previous mesh.
TEST_F(Basic2dDrawerTest, PolygonsKeepTheirLastValidMesh) {
  PolygonDrawer polygon;
  polygon.Draw(nullptr, scene_);
  EXPECT_EQ(polygon.GetTemplate().geometry, nullptr) << "nothing to build yet";
  EXPECT_EQ(polygon.GetTemplate().shader, nullptr);

  polygon.SetColor(0, 1, 0, 0.5f);
  polygon.points = {{0, 0}, {10, 0}, {0, 10}};
  polygon.colors = {{1, 0, 0, 0.5f}};
  polygon.indices = {0, 1, 2};
  polygon.Draw(nullptr, scene_);
  const Geometry* valid = polygon.GetTemplate().geometry;
  ASSERT_NE(valid, nullptr);
  EXPECT_EQ(VertexFloats(valid), (Floats{0,  0,   0, 0.5f, 0,    0, 0.5f,  //
                                         10, 0,   0, 0,    0.5f, 0, 0.5f,  //
                                         0,  -10, 0, 0,    0.5f, 0, 0.5f}));
  EXPECT_EQ(ProgramOf(polygon), Slot::kVertexColor);

  polygon.colors = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 1, 1}};
  polygon.MarkDirty();
  polygon.Draw(nullptr, scene_);
  EXPECT_EQ(polygon.GetTemplate().geometry->vertexCount, 3u) << "the fourth colour is ignored";

  native::testing::LogCapture log;
  struct Case {
    const char* what;
    std::vector<math::Vector2> points;
    Indices indices;
  } shortOrBad[] = {
      {"two indices", {{0, 0}, {1, 0}, {0, 1}}, {0, 1}},
      {"no points", {}, {0, 1, 2}},
      {"index past the points", {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 3}},
  };
  const Geometry* kept = polygon.GetTemplate().geometry;
  for (const Case& c : shortOrBad) {
    SCOPED_TRACE(c.what);
    polygon.points = c.points;
    polygon.indices = c.indices;
    polygon.MarkDirty();
    polygon.Draw(nullptr, scene_);
    EXPECT_EQ(polygon.GetTemplate().geometry, kept);
  }
  EXPECT_TRUE(log.Contains("index 3 at position 2 is beyond the 3 vertices"));
}

// A transform-only parent: linked, never drawn, and what is drawn under
// it follows its transform.
TEST_F(Basic2dDrawerTest, NullDrawerIsATransformOnlyParent) {
  NullDrawer2d group;
  group.SetPosition(100, 50);
  RectDrawer child;
  child.SetPosition(10, 10);
  RenderObject* parent = group.Draw(nullptr, scene_);
  RenderObject* drawn = child.Draw(parent, scene_);
  EXPECT_EQ(scene_->renderList, std::vector<RenderObject*>{drawn});
  drawn->RefreshWorldTransform();
  EXPECT_EQ(drawn->worldPosition, (math::Vector3{110, -60, 0}));
  parent->visible = false;
  EXPECT_FALSE(drawn->IsVisibleInHierarchy());
}

// Full-screen quad: clip-space corners of the half size, u mirrored by
// flipU, culling on and no depth test, and the transparency mode of the
// program from the mask texture.
TEST_F(Basic2dDrawerTest, FullScreenQuadCoversItsHalfSize) {
  Texture image, mask;
  FullScreenQuad quad;
  quad.textureBinding.texture = &image;
  quad.halfSize[0] = 0.5f;
  quad.flipU = true;
  quad.Draw(nullptr, scene_);
  const RenderObject& t = quad.GetTemplate();
  EXPECT_EQ(VertexFloats(t.geometry), (Floats{-0.5f, 1,  0, 0, 0, 0, 0, 1, 0,  //
                                              -0.5f, -1, 0, 0, 0, 0, 0, 1, 1,  //
                                              0.5f,  -1, 0, 0, 0, 0, 0, 0, 1,  //
                                              0.5f,  1,  0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Indices16(t.geometry), (Indices{0, 1, 2, 0, 2, 3}));
  EXPECT_TRUE(t.renderState.m_cull_face_enable);
  EXPECT_FALSE(t.renderState.m_depth_test_enable);
  struct Case {
    bool withMask, inverted;
    uint32_t mode;
  } cases[] = {{false, true, 0}, {true, false, 1}, {true, true, 2}};
  for (const Case& c : cases) {
    quad.auxiliaryTextures.clear();
    if (c.withMask) quad.auxiliaryTextures.push_back({&mask, kTextureUsageTransparent});
    quad.invertAlphaTexture = c.inverted;
    quad.MarkDirty();
    quad.Draw(nullptr, scene_);
    EXPECT_EQ(VariantShaders::VariantOf(t.shader),
              SelectFullScreenQuadShader(t, quad.cornerColors, c.mode))
        << "mode " << c.mode;
  }
}

// The clear: its quad at the depth, built at once by SetDepth and only on
// a change; blending off, depth writes on, no depth test, transparent
// black; the clear program.
TEST_F(Basic2dDrawerTest, FullScreenClearWritesColourAndDepth) {
  FullScreenClear clear;
  const RenderObject& t = clear.GetTemplate();
  EXPECT_EQ(clear.GetDepth(), 1.0f);
  ASSERT_NE(t.geometry, nullptr);
  EXPECT_EQ(VertexFloats(t.geometry), (Floats{-1, 1, 1, -1, -1, 1, 1, -1, 1, 1, 1, 1}));
  EXPECT_FALSE(t.renderState.m_blend_enable);
  EXPECT_TRUE(t.renderState.m_depth_mask);
  EXPECT_FALSE(t.renderState.m_depth_test_enable);
  EXPECT_EQ(t.GetMaterial().ambient, (ColorRGB{0, 0, 0}));
  EXPECT_EQ(t.GetMaterial().alpha, 0.0f);

  const Geometry* built = t.geometry;
  clear.SetDepth(1.0f);
  EXPECT_EQ(t.geometry, built) << "same depth, nothing built";
  clear.SetDepth(0.25f);
  EXPECT_NE(t.geometry, built);
  EXPECT_EQ(VertexFloats(t.geometry)[2], 0.25f);
  clear.Draw(nullptr, scene_);
  EXPECT_EQ(ProgramOf(clear), Slot::kClear);
  EXPECT_EQ(scene_->renderList.size(), 1u);
}

}  // namespace
}  // namespace dav
