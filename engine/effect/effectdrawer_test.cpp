// Effect drawers on a real OpenGL context, driven as the game drives them:
// the drawer is drawn into a scene, the effect manager advances it on its
// worker threads and prepares and builds it at the start of the render,
// and the scene's render shows its particles.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/effect/effect.h"
#include "engine/effect/effectfactory.h"
#include "engine/effect/heathazesphere.h"
#include "engine/effect/nodeinstance.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/scene.h"
#include "engine/shaders/uniformsetters.h"
#include "tools/effectwriter/effectwriter.h"
#include "tools/effectwriter/sampleeffects.h"

namespace dav::effect {
namespace {

namespace ew = EffectWriter;

constexpr float kFrame = 1.0f / 30.0f;

class EffectDrawerTest : public testing::GlRendererTest {
 protected:
  void SetUp() override {
    GlRendererTest::SetUp();
    if (HasFatalFailure()) return;
    InstallUniformSetters();
    ASSERT_TRUE(Initialize(nullptr, nullptr, nullptr, nullptr));
    scene_ = new Scene("effect drawer test");
    Scene::UpdateAll(0.0f);
    camera_ = scene_->CreateCamera("camera");
    camera_->aspect = static_cast<float>(kWidth) / kHeight;
    camera_->SetPosition({0, 0, 10});
    renderer_->SetCamera(camera_);
    FrameBufferDescription description;
    description.width = kWidth;
    description.height = kHeight;
    description.colorCount = 1;
    description.depth = true;
    target_ = renderer_->CreateFrameBuffer(description);
    ASSERT_NE(target_, nullptr);
  }
  void TearDown() override {
    renderer_->SetRenderTarget(nullptr, 0);
    renderer_->SetCamera(nullptr);
    target_.reset();
    Scene::DeleteLater(scene_);
    Scene::UpdateAll(0.0f);
    Finalize();
    SetUniformSetterTable(nullptr, 0);
    GlRendererTest::TearDown();
  }

  // `frames` engine frames without drawing, then one in which `drawer` is
  // drawn and the scene rendered over black.
  void PlayAndRender(DrawerBase& drawer, int frames) {
    for (int f = 0; f < frames; ++f) {
      EffectManager::Get()->Update(kFrame);
      EffectManager::Get()->Draw();
    }
    drawer.Draw(nullptr, scene_);
    EffectManager::Get()->Update(kFrame);
    EffectManager::Get()->Draw();
    renderer_->SetRenderTarget(&target_, 0);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    renderer_->SetClearColor(black);
    renderer_->Clear(kClearColor | kClearDepth);
    scene_->Render(renderer_);
  }

  int LitPixels() {
    int lit = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const auto p = testing::ReadPixel(x, y);
        if (p[0] + p[1] + p[2] > 24) ++lit;
      }
    return lit;
  }

  Scene* scene_ = nullptr;
  Camera* camera_ = nullptr;
  FrameBufferHolder target_;
};

// One red sprite particle of half-size 1 at the effect's origin: the
// drawer placed at x = 2 shows it right of the centre, and at half alpha
// the 3-D drawer fades it; the same through the depth slices of a
// depth-sorted effect.
TEST_F(EffectDrawerTest, DrawsItsParticlesWhereTheDrawerStandsAndFadesWithIt) {
  for (uint8_t depthSort : {0, 1}) {
    SCOPED_TRACE(depthSort);
    ew::EffectStream s;
    s.records.push_back(ew::RootRecord{0, "", 0, depthSort});
    ew::NodeRecord node = ew::OneParticleNode(NodeKind::kParticle);
    node.core.m_color = {1.0f, 0.0f, 0.0f};
    node.core.m_blend_mode = 1;
    s.records.push_back(node);
    const std::vector<uint8_t> bytes = ew::Encode(s);
    auto factory = EffectFactory::Create(bytes.data(), bytes.size());
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<EffectDrawer> drawer = factory->CreateDrawer();
    drawer->SetCamera(camera_);
    drawer->SetPosition(2.0f, 0.0f, 0.0f);

    // At distance 10 one unit is about 5.5 pixels: the square spans about
    // 5 to 16 pixels right of the centre.
    const int cx = kWidth / 2, cy = kHeight / 2;
    PlayAndRender(*drawer, 3);
    EXPECT_GT(drawer->GetCurrentFrame(), 2);
    const auto inside = testing::ReadPixel(cx + 11, cy);
    EXPECT_GT(inside[0], 240);
    EXPECT_LT(inside[1], 10);
    EXPECT_LT(testing::ReadPixel(cx, cy)[0], 10);
    EXPECT_LT(testing::ReadPixel(cx - 11, cy)[0], 10);
    EXPECT_LT(testing::ReadPixel(cx + 22, cy)[0], 10);

    drawer->SetColor(1.0f, 1.0f, 1.0f, 0.5f);
    PlayAndRender(*drawer, 0);
    EXPECT_NEAR(testing::ReadPixel(cx + 11, cy)[0], 128, 3);
    renderer_->SetRenderTarget(nullptr, 0);
  }
}

// A batch of more than 65,535 vertices: the transparent particles of the
// first node fill the first 65,600 vertices, and the red square of the
// second node behind them still shows where the drawer stands (16-bit
// indices would wrap round onto the transparent ones).
TEST_F(EffectDrawerTest, BatchesPastSixteenBitIndicesDrawTheirLastVertices) {
  ew::EffectStream s;
  s.records.push_back(ew::RootRecord{0, "", 0, 0});
  ew::NodeRecord filler = ew::OneParticleNode(NodeKind::kParticle);
  filler.core.m_emit_count = 16400;
  filler.core.m_alpha = 0.0f;
  filler.core.m_blend_mode = 1;
  s.records.push_back(filler);
  ew::NodeRecord square = ew::OneParticleNode(NodeKind::kParticle);
  square.core.m_color = {1.0f, 0.0f, 0.0f};
  square.core.m_blend_mode = 1;
  s.records.push_back(square);
  const std::vector<uint8_t> bytes = ew::Encode(s);
  auto factory = EffectFactory::Create(bytes.data(), bytes.size());
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<EffectDrawer> drawer = factory->CreateDrawer();
  ASSERT_EQ(drawer->GetRoot().Batches().size(), 1u) << "one batch for both nodes";
  EXPECT_EQ(drawer->GetRoot().Batches()[0]->VertexCount(), 4u * 16401u);
  drawer->SetCamera(camera_);
  drawer->SetPosition(2.0f, 0.0f, 0.0f);
  PlayAndRender(*drawer, 2);
  const int cx = kWidth / 2, cy = kHeight / 2;
  EXPECT_GT(testing::ReadPixel(cx + 11, cy)[0], 240);
  EXPECT_LT(testing::ReadPixel(cx - 11, cy)[0], 10);
  renderer_->SetRenderTarget(nullptr, 0);
}

// A depth-sorted effect draws each ribbon through its own geometry over
// its part of the batch, after the particle node's vertices: its indices
// count from its first vertex. A segment count below 1 draws one segment.
TEST_F(EffectDrawerTest, DepthSortedRibbonsDrawFromTheirOwnVerticesWithOneSegmentAtLeast) {
  struct Case {
    int32_t subdivision;
    int32_t segments;
  };
  for (const Case& c : {Case{8, 8}, Case{0, 1}, Case{-4, 1}}) {
    SCOPED_TRACE(c.subdivision);
    ew::EffectStream s;
    s.records.push_back(ew::RootRecord{0, "", 0, 1});
    ew::NodeRecord dot = ew::OneParticleNode(NodeKind::kParticle);
    dot.core.m_start_scale = {0.05f, 0.05f, 0.05f};
    dot.core.m_blend_mode = 1;
    dot.core.m_draw_order = 0.0f;
    s.records.push_back(dot);
    ew::NodeRecord head = ew::OneParticleNode(NodeKind::kNull);
    head.core.m_position_mode = 2;
    head.core.m_position_curve = ew::LinearCurve(3, {0, 0, 0}, {0.05f, 0.2f, 0.0f});
    s.records.push_back(head);
    ew::NodeRecord band = ew::OneParticleNode(NodeKind::kRibbon);
    band.core.m_particle_life = 15;
    band.core.m_finite = 1;
    band.core.m_emit_count = 30;
    band.core.m_emit_duration = 30;
    band.core.m_position_inherit = 1;
    band.core.m_blend_mode = 1;
    band.core.m_draw_order = 1.0f;
    auto ribbon = std::make_shared<RibbonParameter>();
    ribbon->startColour.colour = {0.0f, 1.0f, 0.0f};
    ribbon->endColour.colour = {0.0f, 1.0f, 0.0f};
    ribbon->width = 1.0f;
    ribbon->subdivision = c.subdivision;
    ribbon->parentTangentScale = 1.0f;
    ribbon->particleTangentScale = 0.5f;
    band.block = ribbon;
    band.parent = 2;
    s.records.push_back(band);
    const std::vector<uint8_t> bytes = ew::Encode(s);
    auto factory = EffectFactory::Create(bytes.data(), bytes.size());
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<EffectDrawer> drawer = factory->CreateDrawer();
    const Root& root = drawer->GetRoot();
    ASSERT_EQ(root.Batches().size(), 1u) << "the dot and the ribbon share a batch";
    ASSERT_EQ(root.DrawInstances().size(), 2u);
    const auto* instance = dynamic_cast<const RibbonNodeInstance*>(root.DrawInstances()[1]);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->Segments(), c.segments);
    drawer->SetCamera(camera_);
    drawer->SetPosition(0.0f, -2.0f, 0.0f);
    PlayAndRender(*drawer, 12);
    int green = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const auto p = testing::ReadPixel(x, y);
        if (p[1] > 100 && p[0] < 60) ++green;
      }
    EXPECT_GT(green, 20);
    renderer_->SetRenderTarget(nullptr, 0);
  }
}

// The effect system builds the heat-haze sphere when it starts, on the
// thread of the render context: a marker made on a loader thread takes
// that one at its draw, as every other marker does.
TEST_F(EffectDrawerTest, HeatHazeMarkersShareTheSphereBuiltAtTheStart) {
  ASSERT_TRUE(HeatHazeSphere::HasSharedGeometry());
  std::unique_ptr<HeatHazeSphere> loaded;
  std::thread([&] { loaded = std::make_unique<HeatHazeSphere>(); }).join();
  EXPECT_EQ(loaded->GetTemplate().geometry, nullptr) << "nothing built on the loader thread";
  HeatHazeSphere local;
  loaded->Draw(nullptr, scene_);
  local.Draw(nullptr, scene_);
  EXPECT_NE(loaded->GetTemplate().geometry, nullptr);
  EXPECT_EQ(loaded->GetTemplate().geometry, local.GetTemplate().geometry);
  Finalize();
  EXPECT_FALSE(HeatHazeSphere::HasSharedGeometry());
  EXPECT_NE(loaded->GetTemplate().geometry, nullptr) << "a marker keeps what it took";
}

// The sample packages' effects emit, simulate and draw: sparks (sprite
// particles), the glow (quads of the older layout) and the trail (a
// ribbon behind a moving null node).
TEST_F(EffectDrawerTest, SampleEffectsDraw) {
  for (const ew::SampleEffect& sample : ew::BuildSampleEffects()) {
    SCOPED_TRACE(sample.path);
    auto factory = EffectFactory::Create(sample.definition.data(), sample.definition.size());
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<EffectDrawer> drawer = factory->CreateDrawer();
    drawer->SetCamera(camera_);
    drawer->SetPosition(0.0f, -2.0f, 0.0f);
    PlayAndRender(*drawer, 12);
    EXPECT_TRUE(drawer->IsPlaying());
    EXPECT_GT(LitPixels(), 20);
    renderer_->SetRenderTarget(nullptr, 0);
  }
}

}  // namespace
}  // namespace dav::effect
