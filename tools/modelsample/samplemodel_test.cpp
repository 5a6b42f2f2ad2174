// The sample model files the build wrote load into a drawer and animate.

#include "tools/modelsample/samplemodel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/scenegraph/scene.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cube comes back with both meshes on one fog block, its camera and
// light; the library binds both animations, and the body turns a quarter
// in a quarter of the turn time.
TEST(SampleModel, TheBuiltFilesLoadAndTurn) {
  const std::vector<uint8_t> model = ReadFile(std::string("../bin/") + ModelSample::kModelPath);
  const std::vector<uint8_t> animations =
      ReadFile(std::string("../bin/") + ModelSample::kAnimationPath);
  ASSERT_FALSE(model.empty());
  ASSERT_FALSE(animations.empty());
  dav::ModelDrawer drawer;
  ASSERT_TRUE(dav::ReadModel(model.data(), model.size(), &drawer));
  dav::Scene* scene = drawer.GetScene();
  ASSERT_EQ(scene->renderObjects.size(), 2u);
  EXPECT_EQ(scene->renderObjects[0]->m_fog_parameter, scene->renderObjects[1]->m_fog_parameter);
  EXPECT_NE(scene->FindCamera("eye"), nullptr);
  EXPECT_NE(scene->FindLight("sun"), nullptr);

  dav::ApplyAnimationLibrary(&drawer,
                             dav::ReadAnimationLibrary(animations.data(), animations.size()));
  EXPECT_EQ(scene->animationBounds.size(), 2u);
  dav::RenderNode* body = scene->FindNode("body");
  scene->animate = true;
  body->animationTime = ModelSample::kTurnSeconds / 4;
  scene->Update(0.0f);
  // A quarter turn about y takes +x to -z.
  const dav::math::Vector3 x = dav::math::Quaternion::Rotate(body->orientation, {1, 0, 0});
  EXPECT_NEAR(x.x, 0.0f, 1e-5f);
  EXPECT_NEAR(x.z, -1.0f, 1e-5f);
  dav::Scene::UpdateAll(0.0f);
}

// Writing the sample files leaves no scene behind, live or queued: a
// queued pointer to a scene already gone would later delete another scene
// made at the same address.
TEST(SampleModel, WritingTheFilesLeavesNoSceneQueuedForDeletion) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string root = ::testing::TempDir() + "/samplemodel_" + info->name();
  ASSERT_TRUE(ModelSample::WriteSampleData(root));
  EXPECT_EQ(dav::Scene::GetPendingDeleteCount(), 0u);
  EXPECT_EQ(dav::Scene::GetPendingAddCount(), 0u);
  EXPECT_TRUE(dav::Scene::GetLiveScenes().empty());
  std::error_code error;
  std::filesystem::remove_all(root, error);
}

}  // namespace
