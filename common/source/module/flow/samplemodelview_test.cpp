#include "common/source/module/flow/samplemodelview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/source/module/flow/testsupport/sampledatafolder.h"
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
#include "engine/serialization/modelfile.h"
#include "native/testsupport/logcapture.h"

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
  ASSERT_TRUE(MwCore::Initialize(MwCore::AudioEngine::kLibraryOnly));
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

// A damaged or hostile model file in the data folder is reported once and
// skipped: the view goes on without it and still shows the COLLADA sample.
TEST(SampleModelViewTest, AHostileModelFileIsReportedOnceAndSkipped) {
  const std::vector<uint8_t> sample = testsupport::ReadBuiltSample(SampleModelView::kModelPath);
  const std::vector<uint8_t> document = testsupport::ReadBuiltSample(SampleModelView::kColladaPath);
  ASSERT_GT(sample.size(), 16u);
  ASSERT_FALSE(document.empty());
  // A chain of nodes each under the one before, far deeper than a model
  // has any use for: reading it by recursion overflowed the stack.
  std::vector<uint8_t> chain;
  {
    dav::ModelDrawer drawer;
    auto* scene = new dav::Scene("chain");
    dav::RenderNode* parent = scene->GetRoot();
    for (int i = 0; i < 5000; ++i) {
      auto* node = new dav::RenderNode;
      scene->nodes.emplace("n" + std::to_string(i), node);
      parent->AddChild(node);
      parent = node;
    }
    drawer.SetScene(scene);
    chain = dav::WriteModel(drawer);
  }
  dav::Scene::UpdateAll(0.0f);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"cut in half", std::vector<uint8_t>(sample.begin(), sample.begin() + sample.size() / 2)},
      {"a chain of 5,000 nodes", chain}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::SampleDataFolder folder;
    folder.Write(SampleModelView::kModelPath, c.file);
    folder.Write(SampleModelView::kColladaPath, document);
    SampleModelView view;
    std::vector<std::string> messages;
    ASSERT_TRUE(folder.Run([&] {
      native::testing::LogCapture log;
      view.Start();
      messages = log.Messages();
    }));
    EXPECT_FALSE(view.HasModel());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(SampleModelView::kModelPath), std::string::npos) << messages[0];
    EXPECT_NE(view.GetImportedModel(), nullptr) << "what the folder holds still shows";
    view.End();
    dav::Scene::UpdateAll(0.0f);
  }
}

}  // namespace
