#include "common/source/module/flow/samplemodelview.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/source/system/file/file.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/material.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"

namespace {

// The view loads the sample files the build wrote beside the program, and
// shows nothing where there are none.
TEST(SampleModelViewTest, LoadsTheBundledModelWhenItIsThere) {
  const std::filesystem::path start = std::filesystem::current_path();
  {
    SampleModelView view;
    view.Start();
    EXPECT_FALSE(view.HasModel()) << "no data folder here";
    EXPECT_EQ(view.GetImportedModel(), nullptr);
    view.Draw();
    view.End();
  }
  // Beside the program, with the file layer running as in the game.
  std::filesystem::current_path(start / ".." / "bin");
  Memory::Manager::Initialize();
  ASSERT_TRUE(MwCore::Initialize());
  File::Manager::Start();
  SampleModelView view;
  view.Start();
  File::Manager::Stop();
  MwCore::Finalize();
  Memory::Manager::Finalize();
  std::filesystem::current_path(start);
  ASSERT_TRUE(view.HasModel());

  // The COLLADA sample: the turning pyramid with its opaque material, its
  // light and camera under their nodes, turned Y-up.
  ASSERT_NE(view.GetImportedModel(), nullptr);
  const dav::Scene* imported = view.GetImportedModel()->GetScene();
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->GetName(), "pyramid-scene");
  EXPECT_TRUE(imported->animate);
  const dav::RenderNode* pyramid = imported->FindNode("pyramid");
  ASSERT_NE(pyramid, nullptr);
  ASSERT_EQ(imported->renderObjects.size(), 1u);
  const dav::RenderObject* body = imported->renderObjects[0];
  EXPECT_EQ(body->GetParent(), pyramid);
  ASSERT_NE(body->geometry, nullptr);
  EXPECT_EQ(body->geometry->indexCount, 18u);
  EXPECT_EQ(body->geometry->vertexCount, 16u) << "corners shared within a face are merged";
  ASSERT_NE(body->sharedMaterial, nullptr);
  EXPECT_EQ(body->sharedMaterial, imported->materials.at("stone-fx"));
  EXPECT_EQ(body->sharedMaterial->alpha, 1.0f) << "an opaque material";
  const dav::Light* glow = imported->FindLight("pyramid-glow");
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->GetParent(), imported->FindNode("lamp"));
  EXPECT_EQ(imported->FindNode("lamp")->position.y, 40.0f) << "document z is up";
  ASSERT_NE(imported->FindCamera("pyramid-view"), nullptr);
  ASSERT_EQ(imported->animationBounds.size(), 1u);
  EXPECT_EQ(imported->animationBounds[0].node, pyramid);

  view.Draw();  // no graphics: nothing to draw into
  view.End();
  dav::Scene::UpdateAll(0.0f);
}

}  // namespace
