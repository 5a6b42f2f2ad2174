#include "engine/effect/heathazesphere.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/renderer/shaderset.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/scene.h"
#include "engine/shaders/builtinshaders.h"
#include "engine/shaders/uniformsetters.h"

namespace dav {
namespace {

uint8_t ReadStencil(int x, int y) {
  uint8_t value = 0;
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::ReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &value);
  return value;
}

class HeatHazeSphereTest : public testing::GlRendererTest {
 protected:
  void SetUp() override {
    GlRendererTest::SetUp();
    if (HasFatalFailure()) return;
    InstallUniformSetters();
    scene_ = new Scene("heat haze test");
    Scene::UpdateAll(0.0f);
  }
  void TearDown() override {
    renderer_->SetCamera(nullptr);
    Scene::DeleteLater(scene_);
    Scene::UpdateAll(0.0f);
    DeleteBuiltinShaders();
    for (uint32_t i = 0; i < kBuiltinShaderCount; ++i) {
      SetShaderFamilyFactory(static_cast<BuiltinShaderSlot>(i), nullptr);
    }
    SetUniformSetterTable(nullptr, 0);
    GlRendererTest::TearDown();
  }

  Scene* scene_ = nullptr;
};

// The sphere marks its screen area with 255 in the stencil buffer and
// leaves the colour as it was; before the built-in programs exist it is
// not queued and tries again at its next draw.
TEST_F(HeatHazeSphereTest, MarksItsAreaInTheStencilOnly) {
  HeatHazeSphere sphere;
  const RenderState& s = sphere.GetTemplate().renderState;
  EXPECT_TRUE(s.m_stencil_test_enable);
  EXPECT_EQ(s.m_stencil_test_func, 7);
  EXPECT_EQ(s.m_stencil_test_ref, HeatHazeSphere::kStencilMark);
  EXPECT_EQ(s.m_stencil_test_mask, 0xFFu);
  EXPECT_EQ(s.m_stencil_op_depth_pass, 2);
  EXPECT_FALSE(s.m_depth_mask);
  EXPECT_EQ(sphere.GetTemplate().GetMaterial().alpha, 0.0f);

  sphere.Draw(nullptr, scene_);
  EXPECT_TRUE(scene_->renderList.empty());
  EXPECT_TRUE(sphere.IsDirty());

  InstallBuiltinShaderFactories();
  CreateBuiltinShaders();
  Camera* camera = scene_->CreateCamera("camera");
  camera->aspect = static_cast<float>(kWidth) / kHeight;
  camera->SetPosition({0, 0, 10});
  renderer_->SetCamera(camera);
  // At distance 10 a radius of 2 covers about 11 pixels around the centre.
  sphere.SetRadius(2.0f);
  sphere.SetPosition({0, 0, 0});
  sphere.Draw(nullptr, scene_);
  EXPECT_FALSE(sphere.IsDirty());
  ASSERT_EQ(scene_->renderList.size(), 1u);

  // The stencil buffer of a render target with depth and stencil, as the
  // layers' views have.
  FrameBufferDescription description;
  description.width = kWidth;
  description.height = kHeight;
  description.colorCount = 1;
  description.depth = true;
  description.stencil = true;
  FrameBufferHolder target = renderer_->CreateFrameBuffer(description);
  ASSERT_NE(target, nullptr);
  renderer_->SetRenderTarget(&target, 0);
  const float clearColor[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  renderer_->SetClearColor(clearColor);
  renderer_->Clear(kClearColor | kClearDepth | kClearStencil);
  scene_->Render(renderer_);
  EXPECT_EQ(ReadStencil(kWidth / 2, kHeight / 2), HeatHazeSphere::kStencilMark);
  EXPECT_EQ(ReadStencil(kWidth / 2 + 8, kHeight / 2), HeatHazeSphere::kStencilMark);
  EXPECT_EQ(ReadStencil(kWidth / 2 + 14, kHeight / 2), 0);
  EXPECT_EQ(ReadStencil(2, 2), 0);
  const auto centre = testing::ReadPixel(kWidth / 2, kHeight / 2);
  EXPECT_NEAR(centre[0], 0.2f * 255.0f, 1.5f);
  EXPECT_NEAR(centre[1], 0.4f * 255.0f, 1.5f);
  EXPECT_NEAR(centre[2], 0.6f * 255.0f, 1.5f);
  renderer_->SetRenderTarget(nullptr, 0);
  EndFrameRenderCore(false);
}

// Effects on several threads appending to one layer's list: each append
// is whole, none is lost (and ThreadSanitizer sees no race).
TEST(EffectHeatHazeList, TheLockKeepsAppendsApart) {
  std::vector<int> list;
  constexpr int kThreads = 4;
  constexpr int kAppends = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&list, t] {
      for (int i = 0; i < kAppends; ++i) {
        const HeatHazeListLock lock;
        list.push_back(t);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kThreads * kAppends));
  std::vector<int> perThread(kThreads, 0);
  for (int t : list) ++perThread[static_cast<std::size_t>(t)];
  for (int count : perThread) EXPECT_EQ(count, kAppends);
}

}  // namespace
}  // namespace dav
