#include "common/source/module/battle/modelloader.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/drawer/modeldrawer.h"
#include "engine/scenegraph/animation.h"
#include "engine/scenegraph/rendernode.h"
#include "engine/scenegraph/scene.h"
#include "engine/serialization/modelfile.h"
#include "native/testsupport/logcapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A model file of an empty scene of that name.
Bytes ModelFile(const char* sceneName) {
  dav::ModelDrawer drawer;
  drawer.SetScene(new dav::Scene(sceneName));
  return dav::WriteModel(drawer);
}

Bytes ColladaFile(const char* tool) {
  return Text(std::string("<?xml version=\"1.0\"?><COLLADA "
                          "xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
                          "version=\"1.4.1\"><asset><contributor><authoring_tool>") +
              tool +
              "</authoring_tool></contributor></asset><library_visual_scenes>"
              "<visual_scene id=\"imported\"><node id=\"body\"/></visual_scene>"
              "</library_visual_scenes><scene><instance_visual_scene url=\"#imported\"/>"
              "</scene></COLLADA>");
}

// The drawer's scene is replaced only by a complete new one.
TEST(BtlModelLoader, ModelsLoadByTheirExtensionAndFailuresKeepTheScene) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool loaded;
    const char* sceneName;  // after the load
    const char* message;
  } cases[] = {
      {"data/model/unit.pmdl", ModelFile("from file"), true, "from file", nullptr},
      {"data/model/UNIT.DAE", ColladaFile("modeller"), true, "imported", nullptr},
      {".daa", ColladaFile("modeller"), true, "imported", nullptr},
      {"unit.dae", ColladaFile("FBX COLLADA exporter"), false, "before",
       "## Btl::LoadModel - \"unit.dae\" gave no scene\n"},
      {"unit.obj", ModelFile("from file"), false, "before",
       "## Btl::LoadModel - \"unit.obj\" is not a model file\n"},
      {"models.dae/unit", ColladaFile("modeller"), false, "before",
       "## Btl::LoadModel - \"models.dae/unit\" is not a model file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::LogCapture log;
    dav::ModelDrawer drawer;
    drawer.SetScene(new dav::Scene("before"));
    EXPECT_EQ(Btl::LoadModel(&drawer, c.name, c.bytes.data(), c.bytes.size(), false), c.loaded);
    ASSERT_NE(drawer.GetScene(), nullptr);
    EXPECT_EQ(drawer.GetScene()->GetName(), c.sceneName);
    if (c.message != nullptr) {
      EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
  }
  // A model file cut short is caught inside the loader: it fails with one
  // line, and the scene stays.
  Bytes damaged = ModelFile("from file");
  damaged.resize(damaged.size() / 2);
  dav::ModelDrawer drawer;
  drawer.SetScene(new dav::Scene("before"));
  native::testing::LogCapture log;
  EXPECT_FALSE(Btl::LoadModel(&drawer, "unit.pmdl", damaged.data(), damaged.size(), false));
  EXPECT_EQ(drawer.GetScene()->GetName(), "before");
  EXPECT_TRUE(log.Contains("## Btl::LoadModel - \"unit.pmdl\" is damaged (")) << log.Text();
  dav::Scene::UpdateAll(0.0f);
}

TEST(BtlModelLoader, AnimationLibrariesReplaceTheSceneLibrary) {
  dav::AnimationLibrary library;
  library["body"] = std::make_shared<dav::Animation>();
  const Bytes file = dav::WriteAnimationLibrary(library);

  dav::ModelDrawer drawer;
  const Bytes model = ColladaFile("modeller");
  ASSERT_TRUE(Btl::LoadModel(&drawer, "unit.dae", model.data(), model.size(), false));
  drawer.dirty = false;
  EXPECT_TRUE(Btl::LoadAnimationLibrary(&drawer, "unit.PANM", file.data(), file.size()));
  EXPECT_TRUE(drawer.IsDirty());
  ASSERT_EQ(drawer.GetScene()->animationLibrary.count("body"), 1u);
  ASSERT_EQ(drawer.GetScene()->animationBounds.size(), 1u);
  EXPECT_EQ(drawer.GetScene()->animationBounds[0].node, drawer.GetScene()->FindNode("body"));

  native::testing::LogCapture log;
  EXPECT_FALSE(Btl::LoadAnimationLibrary(&drawer, "unit.anm", file.data(), file.size()));
  dav::ModelDrawer empty;
  EXPECT_FALSE(Btl::LoadAnimationLibrary(&empty, "unit.panm", file.data(), file.size()));
  Bytes damaged = file;
  damaged.resize(damaged.size() - 3);
  EXPECT_FALSE(Btl::LoadAnimationLibrary(&drawer, "unit.panm", damaged.data(), damaged.size()));
  EXPECT_EQ(drawer.GetScene()->animationLibrary.count("body"), 1u) << "the library stays";
  EXPECT_EQ(log.Text().substr(0, 152),
            "## Btl::LoadAnimationLibrary - \"unit.anm\" is not an animation library file\n"
            "## Btl::LoadAnimationLibrary - the model drawer has no scene for \"unit.panm\"\n");
  EXPECT_TRUE(log.Contains("## Btl::LoadAnimationLibrary - \"unit.panm\" is damaged ("))
      << log.Text();
  dav::Scene::UpdateAll(0.0f);
}

}  // namespace
