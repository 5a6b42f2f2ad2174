// 3-D drawers and the model drawer on a recording device.

#include "engine/drawer/drawer3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/drawer/modeldrawer.h"
#include "engine/drawer/testsupport/drawerfixture.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"

namespace dav {
namespace {

using testing::Indices16;
using testing::VariantShaders;
using testing::VertexFloats;
using Slot = BuiltinShaderSlot;
using Floats = std::vector<float>;

using Drawer3dTest = testing::DrawerSceneTest;

Slot ProgramOf(const RenderObject& object) {
  auto variant = VariantShaders::VariantOf(object.shader);
  return variant ? variant->slot : static_cast<Slot>(kBuiltinShaderCount);
}

// The pivot is scaled, then rotated, and lands on the position; setters
// mark the drawer dirty only on a change.
TEST_F(Drawer3dTest, PivotScaledThenRotatedLandsOnThePosition) {
  NullDrawer3d drawer;
  drawer.pivot = {1, 0, 0};
  drawer.SetScale(2);
  drawer.SetPosition(5, 6, 7);
  RenderObject* frame = drawer.Draw(nullptr, scene_);
  EXPECT_EQ(frame->position, (math::Vector3{3, 6, 7}));
  EXPECT_EQ(scene_->renderList.size(), 0u) << "a transform-only parent is never drawn";

  drawer.SetScale(2);
  drawer.SetPosition(5, 6, 7);
  drawer.SetRotation(math::Quaternion::Identity());
  EXPECT_FALSE(drawer.IsDirty());
  const math::Quaternion quarterY{0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};
  drawer.SetRotation(quarterY);
  EXPECT_TRUE(drawer.IsDirty());
  frame = drawer.Draw(nullptr, scene_);
  frame->RefreshWorldTransform();
  const math::Vector3 p = frame->worldMatrix.TransformPoint({1, 0, 0});
  EXPECT_NEAR(p.x, 5, 1e-5f);
  EXPECT_NEAR(p.y, 6, 1e-5f);
  EXPECT_NEAR(p.z, 7, 1e-5f);
}

// A sprite lies flat in its X-Z plane; without a texture it is
// position-only and simple, with one it takes the sprite layout, its UV
// rectangle (mirrored by the flips) and corner colours; the quad of a
// rectangle carries its corner colours.
TEST_F(Drawer3dTest, SpritesAndRectanglesBuildFlatQuads) {
  Sprite3d sprite;
  sprite.size = {4, 2};
  sprite.Draw(nullptr, scene_);
  const Geometry* g = sprite.GetTemplate().geometry;
  EXPECT_EQ(VertexFloats(g), (Floats{0, 0, 0, 0, 0, 2, 4, 0, 2, 4, 0, 0}));
  EXPECT_EQ(Indices16(g), (std::vector<uint16_t>{0, 1, 3, 3, 1, 2}));
  EXPECT_EQ(ProgramOf(sprite.GetTemplate()), Slot::kSimple);

  Sprite3d defaultSize;  // (-1, -1): negative extents, no clamping
  defaultSize.Draw(nullptr, scene_);
  EXPECT_EQ(VertexFloats(defaultSize.GetTemplate().geometry)[6], -1.0f);

  RectDrawer3d rect;
  rect.size = {3, 5};
  rect.cornerColors.colors[1][0] = 0.0f;
  rect.Draw(nullptr, scene_);
  const Floats v = VertexFloats(rect.GetTemplate().geometry);
  ASSERT_EQ(v.size(), 28u);
  EXPECT_EQ((Floats{v[7], v[8], v[9], v[10], v[11]}), (Floats{0, 0, 5, 0, 1}));
  EXPECT_EQ((Floats{v[14], v[16]}), (Floats{3, 5}));
  EXPECT_EQ(ProgramOf(rect.GetTemplate()), Slot::kVertexColor);
}

// A billboard stands centred above its origin; without a camera it keeps
// its rotation, with one it turns to face it (upright: about the vertical
// axis only) with its own rotation applied after the facing, and never
// inherits its parent's orientation.
TEST_F(Drawer3dTest, BillboardsFaceTheirCamera) {
  Billboard billboard;
  billboard.size = {2, 3};
  billboard.Draw(nullptr, scene_);
  EXPECT_EQ(VertexFloats(billboard.GetTemplate().geometry),
            (Floats{-1, 3, 0, -1, 0, 0, 1, 0, 0, 1, 3, 0}));
  EXPECT_EQ(billboard.rotation, math::Quaternion::Identity());
  EXPECT_FALSE(billboard.GetTemplate().inheritOrientation);

  Camera* camera = scene_->CreateCamera("eye");
  camera->SetPosition({10, 5, 0});
  billboard.camera = camera;
  billboard.facingMode = Billboard::kFaceFromCamera;
  billboard.SetPosition(0, 0, 0);
  RenderObject* frame = billboard.Draw(nullptr, scene_);
  frame->RefreshWorldTransform();
  // Facing along camera -> billboard (-x, horizontal): its -Z looks along
  // -x, so its +Z (the face) points back at the camera.
  const math::Vector3 face = math::Quaternion::Rotate(frame->orientation, {0, 0, 1});
  EXPECT_NEAR(face.x, 1.0f, 1e-5f);
  EXPECT_NEAR(face.y, 0.0f, 1e-5f);

  const math::Quaternion half{0, 0, 1, 0};  // half a turn about z
  billboard.SetRotation(half);
  EXPECT_EQ(billboard.ownRotation, half);
  frame = billboard.Draw(nullptr, scene_);
  EXPECT_EQ(frame->orientation,
            math::Quaternion::Multiply(math::LookRotation({-10, 0, 0}, {0, 1, 0}), half));
  EXPECT_FALSE(billboard.IsDirty());
  billboard.Draw(nullptr, scene_);
  EXPECT_FALSE(billboard.IsDirty()) << "an unchanged facing costs no rebuild";
}

// Screen-fitted quads take the camera's screen corners at their distance;
// without a camera they are plain flat quads.
TEST_F(Drawer3dTest, ScreenFittedQuadsCoverTheCameraView) {
  Camera* camera = scene_->CreateCamera("eye");
  camera->SetPosition({0, 0, 50});
  SrmRectDrawer3d rect;
  rect.size = {1, 1};
  rect.Draw(nullptr, scene_);
  EXPECT_EQ(VertexFloats(rect.GetTemplate().geometry)[9], 1.0f) << "flat without a camera";
  rect.camera = camera;
  rect.distance = 10;
  rect.MarkDirty();
  rect.Draw(nullptr, scene_);
  const Floats v = VertexFloats(rect.GetTemplate().geometry);
  const auto corners = camera->GetScreenQuadCorners(10);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ((Floats{v[i * 7], v[i * 7 + 1], v[i * 7 + 2]}),
              (Floats{corners[i].x, corners[i].y, corners[i].z}))
        << "corner " << i;
  }
  EXPECT_LT(v[0], 0.0f) << "corner 0 at the top left";
  EXPECT_GT(v[1], 0.0f);
  SrmSprite3d sprite;
  sprite.camera = camera;
  sprite.distance = 10;
  sprite.Draw(nullptr, scene_);
  EXPECT_EQ(VertexFloats(sprite.GetTemplate().geometry)[3], corners[1].x);
}

// A model scene of two lights and three meshes for the model drawer.
struct Model {
  Model() {
    scene = new Scene("model");
    Light* b = scene->CreateLight("b-light");
    Light* a = scene->CreateLight("a-light");
    lights = {a, b};
    for (int i = 0; i < 3; ++i) {
      auto* mesh = new RenderObject;
      scene->renderObjects.push_back(mesh);
      scene->GetRoot()->AddChild(mesh);
      meshes.push_back(mesh);
    }
    const float positions[3][3] = {};
    const uint16_t indices[] = {0, 1, 2};
    geometry.reset(new Geometry);
    geometry->Build(kPrimitiveTriangles, GetPositionVertexLayout(), positions, 3, indices, 3, 2);
    meshes[0]->geometry = meshes[1]->geometry = geometry.get();
    meshes[1]->material.alpha = 0.999f;
    meshes[0]->material.alpha = 1.0f;
    meshes[0]->renderState.m_blend_enable = true;
    meshes[0]->renderState.m_depth_mask = false;
  }
  Scene* scene;
  std::vector<Light*> lights;
  std::vector<RenderObject*> meshes;
  GeometryPtr geometry;
};

// One drawer draws the whole model: the root under its render object, the
// lights in name order, and only the meshes with geometry and a program;
// its template's settings reach every mesh, translucency decides each
// mesh's blending, and the lighting program falls back to vertex lighting
// when fragment lighting did not build.
TEST_F(Drawer3dTest, ModelDrawerDrawsItsSceneThroughOneRenderObject) {
  ModelDrawer empty;
  RenderObject* alone = empty.Draw(nullptr, scene_);
  EXPECT_EQ(alone->GetFirstChild(), nullptr);
  EXPECT_TRUE(scene_->renderList.empty());
  EXPECT_EQ(empty.Clone(), nullptr);

  Model model;
  ModelDrawer drawer;
  drawer.SetScene(model.scene);
  drawer.GetTemplate().priority = 7;
  drawer.GetTemplate().renderState.m_stencil_test_enable = true;
  FogParameter fog;
  fog.enable = true;
  drawer.GetTemplate().SetFogParameter(fog);
  drawer.SetPosition(0, 10, 0);
  RenderObject* drawn = drawer.Draw(nullptr, scene_);
  EXPECT_EQ(model.scene->GetRoot()->GetParent(), drawn);
  model.meshes[0]->RefreshWorldTransform();
  EXPECT_EQ(model.meshes[0]->worldPosition.y, 10.0f) << "the model follows the drawer";
  EXPECT_EQ(scene_->frameLights, model.lights) << "name order";
  EXPECT_EQ(scene_->renderList, (std::vector<RenderObject*>{model.meshes[0], model.meshes[1]}));

  for (RenderObject* mesh : model.meshes) {
    EXPECT_EQ(mesh->priority, 7);
    EXPECT_TRUE(mesh->renderState.m_stencil_test_enable);
    EXPECT_TRUE(mesh->GetFogParameter().enable);
    EXPECT_EQ(ProgramOf(*mesh), Slot::kFragmentLighting);
  }
  EXPECT_FALSE(model.meshes[0]->renderState.m_blend_enable) << "opaque, whatever the template";
  EXPECT_TRUE(model.meshes[0]->renderState.m_depth_mask);
  EXPECT_TRUE(model.meshes[1]->renderState.m_blend_enable) << "alpha 0.999";
  EXPECT_FALSE(model.meshes[1]->renderState.m_depth_mask);
  EXPECT_TRUE(drawer.IsDirty()) << "blending was written: one more update";
  drawer.Draw(nullptr, scene_);
  EXPECT_FALSE(drawer.IsDirty());

  shaders_.SetBroken(Slot::kFragmentLighting);
  drawer.MarkDirty();
  drawer.Draw(nullptr, scene_);
  EXPECT_EQ(ProgramOf(*model.meshes[0]), Slot::kVertexLighting);

  // A clone has its own scene with the template and corrections.
  ColorCorrectionParameter correction;
  correction.enable = true;
  correction.hue = 0.5f;
  drawer.SetColorCorrection(correction);
  std::unique_ptr<ModelDrawer> copy(drawer.Clone());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetScene(), nullptr);
  EXPECT_NE(copy->GetScene(), model.scene);
  EXPECT_EQ(copy->GetScene()->renderObjects.size(), 3u);
  EXPECT_EQ(copy->GetTemplate().priority, 7);
  EXPECT_EQ(copy->colorCorrection, correction);
  EXPECT_EQ(copy->position, math::Vector3{}) << "default placement";
  EndFrames(3);
}

// A model drawn into a scene that is not rendered lends its meshes and
// lights for that frame only: the scene's lists do not grow from draw to
// draw, and a drawer deleted in the frame it drew leaves the scene nothing
// of its model once the model is deleted (the next update).
TEST_F(Drawer3dTest, AModelLeavesTheListsOfAnUnrenderedScene) {
  Model model;
  auto drawer = std::make_unique<ModelDrawer>();
  drawer->SetScene(model.scene);
  Scene::UpdateAll(0.0f);
  for (int frame = 0; frame < 3; ++frame) {
    drawer->Draw(nullptr, scene_);
    EXPECT_EQ(scene_->frameLights, model.lights) << frame;
    EXPECT_EQ(scene_->renderList, (std::vector<RenderObject*>{model.meshes[0], model.meshes[1]}))
        << frame;
    EndFrameRenderCore(false);
    EXPECT_TRUE(scene_->frameLights.empty()) << frame;
    EXPECT_TRUE(scene_->renderList.empty()) << frame;
  }
  drawer->Draw(nullptr, scene_);
  drawer.reset();
  Scene::UpdateAll(0.0f);
  EXPECT_TRUE(scene_->frameLights.empty());
  EXPECT_TRUE(scene_->renderList.empty());
  scene_->Render(&device_.renderer);
  EndFrameRenderCore(false);
}

}  // namespace
}  // namespace dav
