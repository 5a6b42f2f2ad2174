// The drawer protocol on a recording device: templates, dirty flags,
// pooled frame objects, colour correction, 2-D transforms and the program
// choice of textured drawers.

#include "engine/drawer/drawerbase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/drawer/drawer2dbase.h"
#include "engine/drawer/testsupport/drawerfixture.h"
#include "engine/renderer/devicetexture.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using testing::VariantShaders;
using Slot = BuiltinShaderSlot;

// A 2-D drawer that counts its rebuilds and builds one triangle `width`
// wide drawn with the simple program, or nothing while `empty`.
class CountingDrawer final : public Drawer2dBase {
 public:
  void Update() override {
    ++updates;
    Drawer2dBase::Update();
    if (empty) return;
    const float positions[3][3] = {{0, 0, 0}, {0, -1, 0}, {width, 0, 0}};
    BuildGeometry(kPrimitiveTriangles, GetPositionVertexLayout(), positions, 3, indices, 3);
    renderObject.shader = GetSimpleShaderProgram(renderObject);
  }
  // A build the device must refuse: an index past the vertices.
  bool BuildBroken() {
    const float positions[3] = {0, 0, 0};
    const uint16_t indices[] = {0, 0, 5};
    return BuildGeometry(kPrimitiveTriangles, GetPositionVertexLayout(), positions, 1, indices, 3);
  }
  int updates = 0;
  bool empty = false;
  float width = 1;
  uint16_t indices[3] = {0, 1, 2};
};

class TexturedDrawer final : public TextureDrawerBase {};

using DrawerTest = testing::DrawerSceneTest;

// Drawing links a pooled copy of the template under the parent, rings it
// for deletion and queues it only when it has geometry and a program; an
// unchanged drawer never rebuilds, and a setter given the value it has
// keeps it clean.
TEST_F(DrawerTest, FramesAreCopiesOfTheTemplateAndRebuildOnlyWhenChanged) {
  CountingDrawer drawer;
  drawer.SetPosition(10, 20);
  RenderObject* first = drawer.Draw(nullptr, scene_);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(drawer.updates, 1);
  EXPECT_FALSE(drawer.IsDirty());
  EXPECT_NE(first, &drawer.GetTemplate());
  EXPECT_EQ(first->GetParent(), scene_->GetRoot());
  EXPECT_EQ(first->geometry, drawer.GetTemplate().geometry) << "geometry shared, not copied";
  EXPECT_EQ(first->position, (math::Vector3{10, -20, 0}));
  EXPECT_EQ(scene_->releaseLists[0], std::vector<RenderObject*>{first});
  EXPECT_EQ(scene_->renderList, std::vector<RenderObject*>{first});

  // Unchanged values: no rebuild.
  drawer.SetPosition(10, 20);
  drawer.SetPivot(0, 0);
  drawer.SetColor(1, 1, 1, 1);
  drawer.SetBlendMode(1);
  drawer.SetStencilFunc(7, 0, 0xFFFFFFFF);
  drawer.SetStencilOp(0, 0, 0);
  EXPECT_FALSE(drawer.IsDirty());
  RenderObject* second = drawer.Draw(first, scene_);
  EXPECT_EQ(drawer.updates, 1);
  EXPECT_EQ(second->GetParent(), first) << "drawn under an earlier frame object";
  second->RefreshWorldTransform();
  EXPECT_EQ(second->worldPosition, (math::Vector3{20, -40, 0})) << "follows its parent";

  // Each real change marks the drawer once more.
  struct Change {
    const char* what;
    void (*apply)(CountingDrawer&);
  } changes[] = {
      {"position", [](CountingDrawer& d) { d.SetPosition(11, 20); }},
      {"pivot", [](CountingDrawer& d) { d.SetPivot(0, 1); }},
      {"colour", [](CountingDrawer& d) { d.SetColor(1, 0, 0, 1); }},
      {"blend mode", [](CountingDrawer& d) { d.SetBlendMode(2); }},
      {"stencil mask", [](CountingDrawer& d) { d.SetStencilFunc(7, 0, 0xFF); }},
      {"stencil pass operation", [](CountingDrawer& d) { d.SetStencilOp(0, 0, 2); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    const int before = drawer.updates;
    change.apply(drawer);
    EXPECT_TRUE(drawer.IsDirty());
    drawer.Draw(nullptr, scene_);
    EXPECT_EQ(drawer.updates, before + 1);
  }

  // A drawer without geometry is linked but never queued.
  CountingDrawer parentOnly;
  parentOnly.empty = true;
  scene_->renderList.clear();
  RenderObject* node = parentOnly.Draw(nullptr, scene_);
  EXPECT_EQ(node->GetParent(), scene_->GetRoot());
  EXPECT_TRUE(scene_->renderList.empty());
  EXPECT_EQ(drawer.Draw(nullptr, nullptr), nullptr) << "no scene, nothing made";
}

// A rebuild from new vertices replaces the template's geometry; frames
// that drew the old one keep it alive until the ring releases them. A
// build the device refuses leaves the template as it was.
TEST_F(DrawerTest, FramesHoldTheGeometryTheyDrewUntilReleased) {
  CountingDrawer drawer;
  RenderObject* frame = drawer.Draw(nullptr, scene_);
  std::weak_ptr<Geometry> old = drawer.GetTemplate().ownedGeometry;
  const int buffersBefore = device_.renderer.GetLiveBufferCount();
  drawer.width = 2;
  drawer.MarkDirty();
  drawer.Draw(nullptr, scene_);
  EXPECT_NE(drawer.GetTemplate().geometry, old.lock().get());
  EXPECT_EQ(frame->geometry, old.lock().get());
  EXPECT_EQ(device_.renderer.GetLiveBufferCount(), buffersBefore + 2);
  EndFrames(3);
  EXPECT_TRUE(old.expired()) << "released with the last frame that drew it";
  EXPECT_EQ(device_.renderer.GetLiveBufferCount(), buffersBefore);

  Geometry* current = drawer.GetTemplate().geometry;
  native::testing::LogCapture log;
  EXPECT_FALSE(drawer.BuildBroken());
  EXPECT_TRUE(log.Contains("## dav::Geometry::Build - index 5 at position 2 is beyond"));
  EXPECT_EQ(drawer.GetTemplate().geometry, current);
  EXPECT_EQ(drawer.GetTemplate().ownedGeometry.get(), current);
}

// A rebuild from the same vertices and indices on the same device keeps
// the geometry and makes no device buffers; any difference in them, in the
// primitive, a geometry put in from outside or another device builds anew.
TEST_F(DrawerTest, ARebuildFromTheSameDataKeepsItsGeometryOnTheSameDevice) {
  CountingDrawer drawer;
  drawer.Draw(nullptr, scene_);
  const int buffers = device_.renderer.GetLiveBufferCount();
  const auto rebuild = [&](CountingDrawer& d) {
    const Geometry* before = d.GetTemplate().geometry;
    d.MarkDirty();
    d.Draw(nullptr, scene_);
    return d.GetTemplate().geometry != before;
  };
  drawer.SetPosition(5, 5);
  EXPECT_FALSE(rebuild(drawer)) << "the transform alone changed";
  EXPECT_FALSE(rebuild(drawer));
  EXPECT_EQ(device_.renderer.GetLiveBufferCount(), buffers);

  EXPECT_TRUE(rebuild((drawer.width = 3, drawer))) << "a vertex";
  drawer.indices[2] = 0;
  EXPECT_TRUE(rebuild(drawer)) << "an index";
  EXPECT_FALSE(rebuild(drawer));
  EXPECT_EQ(VertexFloats(drawer.GetTemplate().geometry),
            (std::vector<float>{0, 0, 0, 0, -1, 0, 3, 0, 0}));

  // Built by another means in between: the next build does not take it
  // for its own.
  const float line[2][3] = {{0, 0, 0}, {1, 0, 0}};
  std::shared_ptr<Geometry> outside(new Geometry);
  ASSERT_TRUE(outside->Build(kPrimitiveLines, GetPositionVertexLayout(), line, 2, nullptr, 0, 0));
  drawer.GetTemplate().geometry = outside.get();
  drawer.GetTemplate().ownedGeometry = outside;
  EXPECT_TRUE(rebuild(drawer)) << "after a geometry put in from outside";
  EXPECT_EQ(drawer.GetTemplate().geometry->primitive, kPrimitiveTriangles);

  // A copy shares the geometry and knows what it was built from.
  CountingDrawer copy(drawer);
  EXPECT_EQ(copy.GetTemplate().geometry, drawer.GetTemplate().geometry);
  EXPECT_FALSE(rebuild(copy));

  // Device objects of one device are never drawn on another.
  {
    testing::ScopedRecordingRenderer other;
    EXPECT_TRUE(rebuild(drawer)) << "on a new device";
    EXPECT_EQ(other.renderer.GetLiveBufferCount(), 2);
    EXPECT_FALSE(rebuild(drawer));
    // The other device's buffers go before it does.
    EndFrames(3);
    drawer.GetTemplate().geometry = nullptr;
    drawer.GetTemplate().ownedGeometry.reset();
    EXPECT_EQ(other.renderer.GetLiveBufferCount(), 0);
  }
  EXPECT_TRUE(rebuild(drawer)) << "back on the first device";
}

// The drawer colour is kept premultiplied in the template's material in
// use (the shared one when set).
TEST_F(DrawerTest, ColourIsStoredPremultiplied) {
  CountingDrawer drawer;
  drawer.Draw(nullptr, scene_);
  drawer.SetColor(1, 0, 0, 0.5f);
  EXPECT_TRUE(drawer.IsDirty());
  EXPECT_EQ(drawer.GetTemplate().material.ambient, (ColorRGB{0.5f, 0, 0}));
  EXPECT_EQ(drawer.GetTemplate().material.alpha, 0.5f);
  Material shared;
  drawer.GetTemplate().sharedMaterial = &shared;
  drawer.SetColor(0.5f, 1, 1, 0.5f);
  EXPECT_EQ(shared.ambient, (ColorRGB{0.25f, 0.5f, 0.5f}));
  EXPECT_EQ(shared.alpha, 0.5f);
  EXPECT_EQ(drawer.GetTemplate().material.ambient, (ColorRGB{0.5f, 0, 0})) << "own one untouched";
  drawer.GetTemplate().sharedMaterial = nullptr;
}

// The correction lands in the template's colour matrix at the rebuild; an
// identity result allocates no block, and the frame objects carry the
// matrix.
TEST_F(DrawerTest, ColourCorrectionFoldsIntoTheColourMatrix) {
  CountingDrawer drawer;
  ColorCorrectionParameter& c = drawer.colorCorrection;
  c.brightness = 0.5f;
  c.negative = true;
  c.hue = 1.0f;
  drawer.Draw(nullptr, scene_);
  EXPECT_EQ(drawer.GetTemplate().m_color_matrix, nullptr) << "switched off";

  c = {};
  c.enable = true;
  drawer.MarkDirty();
  const Shader* plain = drawer.Draw(nullptr, scene_)->shader;
  EXPECT_EQ(drawer.GetTemplate().m_color_matrix, nullptr) << "neutral terms give the identity";

  c.contrast = 0.0f;  // every colour becomes mid-grey
  drawer.MarkDirty();
  RenderObject* frame = drawer.Draw(nullptr, scene_);
  ASSERT_NE(drawer.GetTemplate().m_color_matrix, nullptr);
  const math::Matrix4x4& m = frame->GetColorMatrix();
  for (int column = 0; column < 3; ++column) {
    const float grey =
        0.9f * m(0, column) + 0.1f * m(1, column) + 0.3f * m(2, column) + m(3, column);
    EXPECT_FLOAT_EQ(grey, 0.5f) << "column " << column;
  }
  EXPECT_NE(frame->shader, plain) << "the program is picked with the matrix in place";

  c.enable = false;
  drawer.MarkDirty();
  drawer.Draw(nullptr, scene_);
  ASSERT_NE(drawer.GetTemplate().m_color_matrix, nullptr) << "the block stays";
  EXPECT_TRUE(
      math::Matrix4x4::Equals(*drawer.GetTemplate().m_color_matrix, math::Matrix4x4::Identity()));
}

// The node transform of a 2-D drawer: its pivot lands on its position, y
// negated into node space, rotation and scale about the pivot.
TEST_F(DrawerTest, TwoDimensionalTransformPlacesThePivotOnThePosition) {
  constexpr float kQuarter = 1.5707964f;
  struct Case {
    const char* what;
    math::Vector3 position;
    math::Vector2 pivot;
    math::Scale2 scale;
    float angle;
    bool useRotation;
    math::Vector3 translation;
    math::Vector3 pivotLandsOn;  // where the pivot point goes in node space
  } cases[] = {
      {"plain", {100, 50, 0}, {10, 20}, {1, 1}, 0, false, {90, -30, 0}, {100, -50, 0}},
      {"scaled", {100, 50, 0}, {10, 20}, {2, 3}, 0, false, {80, 10, 0}, {100, -50, 0}},
      {"quarter turn clockwise", {0, 0, 0}, {10, 0}, {1, 1}, kQuarter, false, {0, 10, 0}, {}},
      {"3-D rotation keeps y", {5, 6, 7}, {1, 2}, {1, 1}, 0, true, {4, 8, 7}, {5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingDrawer drawer;
    drawer.position = c.position;
    drawer.pivot = c.pivot;
    drawer.scale = c.scale;
    drawer.angle = c.angle;
    drawer.useRotation = c.useRotation;
    RenderObject* frame = drawer.Draw(nullptr, scene_);
    EXPECT_NEAR(frame->position.x, c.translation.x, 1e-4f);
    EXPECT_NEAR(frame->position.y, c.translation.y, 1e-4f);
    EXPECT_NEAR(frame->position.z, c.translation.z, 1e-4f);
    frame->RefreshWorldTransform();
    const math::Vector3 p = frame->worldMatrix.TransformPoint({c.pivot.x, -c.pivot.y, 0});
    EXPECT_NEAR(p.x, c.pivotLandsOn.x, 1e-4f);
    EXPECT_NEAR(p.y, c.pivotLandsOn.y, 1e-4f);
  }
  // Clockwise on screen: a point right of the pivot goes below it (node y
  // down) after a quarter turn.
  CountingDrawer turned;
  turned.angle = kQuarter;
  RenderObject* frame = turned.Draw(nullptr, scene_);
  frame->RefreshWorldTransform();
  const math::Vector3 right = frame->worldMatrix.TransformPoint({1, 0, 0});
  EXPECT_NEAR(right.x, 0.0f, 1e-6f);
  EXPECT_NEAR(right.y, -1.0f, 1e-6f);
}

// The material step of textured drawers: which samplers are bound and
// which program is picked for the main texture, the palette and the
// auxiliary textures.
TEST_F(DrawerTest, TexturedDrawersBindTheirTexturesAndPickTheProgram) {
  Texture main, palette, mask, u, v, uv, other;
  using Aux = TextureDrawerBase::AuxiliaryTexture;
  struct Case {
    const char* what;
    Texture* texture;
    Texture* palette;
    std::vector<Aux> auxiliary;
    std::optional<Slot> program;  // nothing: the program stays as it was
    std::vector<std::pair<Texture*, uint8_t>> samplers;
  } cases[] = {
      {"no texture", nullptr, nullptr, {}, Slot::kSimple, {{nullptr, 0}}},
      {"texture", &main, nullptr, {}, Slot::kTexture, {{&main, 0}}},
      {"indexed", &main, &palette, {}, Slot::kIndexedTexture, {{&main, 0}, {&palette, 7}}},
      {"mask only among V and mask",
       &main,
       nullptr,
       {{&v, 10}, {&mask, 5}},
       Slot::kAlphaTexture,
       {{&main, 0}, {&mask, 5}}},
      {"interleaved chroma with mask",
       &main,
       nullptr,
       {{&mask, 5}, {&uv, 11}},
       Slot::kY_UV420P2,
       {{&main, 0}, {&uv, 11}, {&mask, 5}}},
      {"planar chroma",
       &main,
       nullptr,
       {{&v, 10}, {&u, 9}, {&other, 10}},
       Slot::kY_U_V420P3,
       {{&main, 0}, {&u, 9}, {&v, 10}}},
      {"no kind a program reads", &main, nullptr, {{&other, 1}}, std::nullopt, {{&main, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TexturedDrawer drawer;
    Shader earlier;
    drawer.GetTemplate().shader = &earlier;
    drawer.textureBinding.texture = c.texture;
    drawer.textureBinding.minFilter = 1;
    drawer.paletteTexture = c.palette;
    drawer.auxiliaryTextures = c.auxiliary;
    drawer.Draw(nullptr, scene_);
    const RenderObject& object = drawer.GetTemplate();
    if (c.program) {
      const auto variant = VariantShaders::VariantOf(object.shader);
      ASSERT_TRUE(variant.has_value());
      EXPECT_EQ(variant->slot, *c.program);
    } else {
      EXPECT_EQ(object.shader, &earlier);
    }
    const std::vector<TextureSampler>& samplers = object.GetMaterial().samplers;
    ASSERT_EQ(samplers.size(), c.samplers.size());
    for (size_t i = 0; i < samplers.size(); ++i) {
      EXPECT_EQ(samplers[i].texture, c.samplers[i].first) << i;
      EXPECT_EQ(samplers[i].usage, c.samplers[i].second) << i;
      EXPECT_EQ(samplers[i].minFilter, c.samplers[i].second == 7 ? 0 : 1)
          << "auxiliary samplers copy the main one's settings";
    }
    EXPECT_EQ(object.GetMaterial().palette, c.palette);
  }

  // Taking the texture away switches to the simple program at the next
  // rebuild and still binds the empty sampler.
  TexturedDrawer drawer;
  drawer.textureBinding.texture = &main;
  drawer.Draw(nullptr, scene_);
  drawer.textureBinding.texture = nullptr;
  drawer.MarkDirty();
  drawer.Draw(nullptr, scene_);
  EXPECT_EQ(VariantShaders::VariantOf(drawer.GetTemplate().shader)->slot, Slot::kSimple);
  ASSERT_EQ(drawer.GetTemplate().GetMaterial().samplers.size(), 1u);
  EXPECT_EQ(drawer.GetTemplate().GetMaterial().samplers[0].texture, nullptr);
}

}  // namespace
}  // namespace dav
