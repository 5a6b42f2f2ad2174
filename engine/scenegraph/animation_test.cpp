#include "engine/scenegraph/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/material.h"
#include "engine/scenegraph/rendernode.h"
#include "engine/scenegraph/scene.h"

namespace dav {
namespace {

std::unique_ptr<AnimationChannel> Channel(int32_t kind, const std::vector<float>& keys,
                                          const std::vector<float>& flat) {
  auto channel = std::make_unique<AnimationChannel>();
  channel->kind = kind;
  channel->source = std::make_unique<AnimationSource>();
  EXPECT_TRUE(channel->source->Build(keys, flat));
  return channel;
}

// A matrix channel from the identity at 0 s to a translation of (2, 0, 0)
// at 1 s.
std::unique_ptr<AnimationChannel> Slide() {
  std::vector<float> flat(32, 0.0f);
  for (int k = 0; k < 2; ++k) {
    for (int d = 0; d < 4; ++d) flat[k * 16 + d * 5] = 1.0f;
  }
  flat[16 + 12] = 2.0f;
  return Channel(kAnimationTransform, {0, 1}, flat);
}

// Wrapping, clamping, linear interpolation and the degenerate spans.
TEST(AnimationTest, SourcesEvaluateLinearlyWithinTheirKeys) {
  struct Case {
    const char* what;
    std::vector<float> keys, values;
    float t;
    bool loop;
    float expected;
  } cases[] = {
      {"loop past the end", {0, 1}, {0, 10}, 1.25f, true, 2.5f},
      {"loop before the start", {0, 1}, {0, 10}, -0.25f, true, 7.5f},
      {"clamped past the end", {0, 1}, {0, 10}, 3.0f, false, 10.0f},
      {"clamped before the start", {0, 1}, {0, 10}, -3.0f, false, 0.0f},
      {"between keys", {0, 1, 3}, {0, 10, 30}, 2.0f, false, 20.0f},
      {"equal neighbouring keys give the later value",
       {0, 1, 1, 2},
       {0, 5, 7, 9},
       1.0f,
       false,
       9.0f - 2.0f},
      {"one key, looping", {0.5f}, {3}, 4.0f, true, 3.0f},
      {"two keys at one time, looping", {1, 1}, {3, 4}, 4.0f, true, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnimationSource source;
    ASSERT_TRUE(source.Build(c.keys, c.values));
    float out = -1.0f;
    source.Evaluate(c.t, c.loop, &out, 1);
    EXPECT_FLOAT_EQ(out, c.expected);
  }

  // A component whose values are all equal keeps one value.
  AnimationSource source;
  ASSERT_TRUE(source.Build({0, 1, 2}, {4, 1, 4, 2, 4, 3}));
  EXPECT_EQ(source.componentCount, 2u);
  EXPECT_EQ(source.values[0].animated, 0);
  EXPECT_EQ(source.values[0].values, std::vector<float>{4});
  EXPECT_EQ(source.values[1].animated, 1);
  EXPECT_FALSE(source.allConstant);
  // Only as many floats as the target holds are written.
  float out[2] = {-1, -1};
  source.Evaluate(1.5f, false, out, 1);
  EXPECT_EQ(out[0], 4.0f);
  EXPECT_EQ(out[1], -1.0f);

  EXPECT_FALSE(source.Build({0, 1}, {1, 2, 3})) << "values no multiple of the keys";
  EXPECT_FALSE(source.Build({}, {}));
  source.keyTimes = {0, 1};
  source.componentCount = 1;
  source.values.assign(1, {});
  source.values[0].animated = 1;
  source.values[0].values = {1};
  EXPECT_FALSE(source.IsValid()) << "an animated component with a value missing";
}

// Nodes take the transform channel (decomposed), cameras also the field
// of view; other kinds are declined.
TEST(AnimationTest, ChannelsDriveNodeTransformsAndCameraFieldOfView) {
  RenderNode node;
  const auto slide = Slide();
  EXPECT_TRUE(node.ApplyAnimationChannel(0.5f, false, *slide));
  EXPECT_FLOAT_EQ(node.position.x, 1.0f);
  EXPECT_EQ(node.scale, math::Scale3::One());
  EXPECT_EQ(node.orientation, math::Quaternion::Identity());

  const auto fov = Channel(kAnimationFieldOfView, {0, 1}, {1.0f, 2.0f});
  EXPECT_FALSE(node.ApplyAnimationChannel(0.5f, false, *fov));
  EXPECT_FLOAT_EQ(node.position.x, 1.0f);

  Camera camera;
  camera.aspect = 2.0f;
  camera.matricesDirty = false;
  EXPECT_TRUE(camera.ApplyAnimationChannel(0.5f, false, *fov));
  EXPECT_FLOAT_EQ(camera.fovY, 2.0f * std::atan(std::tan(0.75f) / 2.0f));
  EXPECT_TRUE(camera.matricesDirty);
  EXPECT_TRUE(camera.ApplyAnimationChannel(1.0f, false, *slide));
  EXPECT_FLOAT_EQ(camera.position.x, 2.0f);
}

// Material kinds write their components; node kinds and unknown kinds
// change nothing.
TEST(AnimationTest, MaterialChannelsWriteTheirProperties) {
  Animation animation;
  animation.AddChannel(Channel(kAnimationAmbient, {0, 1}, {0, 0, 0, 1, 0.5f, 0.25f}));
  animation.AddChannel(Channel(kAnimationAlpha, {0, 1}, {1, 0}));
  animation.AddChannel(Channel(kAnimationUvOffsetV, {0}, {0.125f}));
  animation.AddChannel(Channel(kAnimationUvOffset2U, {0}, {0.75f}));
  animation.AddChannel(Channel(9, {0}, {5}));
  animation.AddChannel(Channel(kAnimationFieldOfView, {0}, {5}));
  animation.AddChannel(Slide());
  Material material;
  const Material before = material;
  animation.ApplyToMaterial(&material, 0.5f, false);
  EXPECT_EQ(material.ambient, (ColorRGB{0.5f, 0.25f, 0.125f}));
  EXPECT_FLOAT_EQ(material.alpha, 0.5f);
  EXPECT_EQ(material.uvOffset, (math::Vector2{0.0f, 0.125f}));
  EXPECT_EQ(material.uvOffset2, (math::Vector2{0.75f, 0.0f}));
  EXPECT_EQ(material.diffuse, before.diffuse);
  EXPECT_EQ(material.uvScale, before.uvScale);
}

// A scene with animation enabled applies its bounds at each target's
// clock before the clocks advance: a node moves through Scene::Update
// alone.
TEST(AnimationTest, SceneUpdateAppliesTheBoundAnimations) {
  auto* scene = new Scene("animated");
  auto* node = new RenderNode;
  scene->nodes.emplace("mover", node);
  scene->GetRoot()->AddChild(node);
  auto* material = new Material;
  scene->materials.emplace("glow", material);
  auto move = std::make_shared<Animation>();
  move->AddChannel(Slide());
  auto fade = std::make_shared<Animation>();
  fade->AddChannel(Channel(kAnimationAlpha, {0, 1}, {1, 0}));
  scene->animationLibrary.emplace("mover", move);
  scene->animationLibrary.emplace("glow", fade);
  scene->RebuildAnimationBounds();
  Scene::UpdateAll(0.0f);  // registered: live from now on

  scene->Update(0.5f);
  EXPECT_EQ(node->position.x, 0.0f) << "animation disabled";
  scene->animate = true;
  node->animationLoop = false;
  scene->Update(0.25f);  // applied at 0 s, then the clock goes to 0.25 s
  EXPECT_FLOAT_EQ(node->position.x, 0.0f);
  scene->Update(0.5f);
  EXPECT_FLOAT_EQ(node->position.x, 0.5f);
  scene->Update(2.0f);
  EXPECT_FLOAT_EQ(node->position.x, 1.5f);
  scene->Update(0.0f);
  EXPECT_FLOAT_EQ(node->position.x, 2.0f) << "held at the last key without looping";

  material->animationTime = 0.75f;
  scene->Update(0.0f);
  EXPECT_FLOAT_EQ(material->alpha, 0.25f) << "at the material's own clock";
  Scene::DeleteLater(scene);
  Scene::UpdateAll(0.0f);
}

}  // namespace
}  // namespace dav
