// The file-backed node bases: the paths they name and the texture a
// texture holder loads on set-up.

#include "common/source/module/battle/scene/scenefileholder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/window.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::MakeRoot;
using testing::SetUpScene;

// The holders are bases: the kinds that load files derive from them. These
// stand for such kinds, one that can flip and one that cannot.
class FlippingPicture : public SceneTextureHolder {
 public:
  using SceneTextureHolder::SceneTextureHolder;
  bool CanFlip() const override { return true; }
};
using FixedPicture = SceneTextureHolder;

SceneEditorPb::BaseNode FileNode(const std::string& path) {
  SceneEditorPb::BaseNode node;
  node.mutable_file_holder()->set_file_path(path);
  return node;
}

TEST(SceneFileHolderTest, HoldersNameTheirFileOrFolderBelowTheDataFolder) {
  struct Case {
    std::string path;
    std::string fileName, filePath;        // file holder
    std::string textureName, texturePath;  // texture holder
  };
  const std::vector<Case> cases = {
      {"battle/cutin/c1/pic.tga", "pic.tga", "data/battle/cutin/c1/pic.tga", "pic.dds",
       "data/battle/cutin/c1/pic.dds"},
      // Only the file name's extension is replaced.
      {"battle/v1.2/pic", "pic", "data/battle/v1.2/pic", "pic.dds", "data/battle/v1.2/pic.dds"},
      {"in\\win.tga", "win.tga", "data/in\\win.tga", "win.dds", "data/in\\win.dds"},
      // A leading slash stays: the join adds no separator and removes none.
      {"/abs/x.png", "x.png", "data//abs/x.png", "x.dds", "data//abs/x.dds"},
      {"", "", "data/", ".dds", "data/.dds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SceneEditorPb::BaseNode node = FileNode(c.path);
    SceneFileHolder file(node, nullptr);
    EXPECT_EQ(file.GetFileName(), c.fileName);
    EXPECT_EQ(file.GetFilePath(), c.filePath);
    SceneTextureHolder texture(node, nullptr);
    EXPECT_EQ(texture.GetFileName(), c.textureName);
    EXPECT_EQ(texture.GetFilePath(), c.texturePath);
    // Through the base, the most derived rule answers.
    EXPECT_EQ(static_cast<SceneFileHolder&>(texture).GetFilePath(), c.texturePath);
  }
  SceneEditorPb::BaseNode folderEnd = FileNode("battle/cutin/");
  EXPECT_EQ(SceneFileHolder(folderEnd, nullptr).GetFileName(), ".");

  SceneEditorPb::BaseNode folder;
  folder.mutable_directory_holder()->set_directory_path("battle/ssa/face");
  SceneDirectoryHolder directory(folder, nullptr);
  EXPECT_EQ(directory.GetFileName(), "face");
  EXPECT_EQ(directory.GetFilePath(), "data/battle/ssa/face");
  SceneEditorPb::BaseNode none;
  SceneDirectoryHolder empty(none, nullptr);
  EXPECT_EQ(empty.GetFileName(), "");
  EXPECT_EQ(empty.GetFilePath(), "data/");
}

class SceneTextureHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<dav::Window>(64, 64, "texture holders");
    ASSERT_NE(window_->GetHandle(), nullptr);
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {64.0f, 64.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
  }
  void TearDown() override {
    Btl::ResetResources();
    dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }
  static std::string Dds() {
    const std::vector<uint8_t> bytes =
        dav::testing::MakeDds("DXT1", 4, 4, 1, std::vector<uint8_t>(8));
    return std::string(bytes.begin(), bytes.end());
  }

  ScriptTest::DataFolder folder_;
  std::unique_ptr<dav::Window> window_;
};

TEST_F(SceneTextureHolderTest, SetUpLoadsTheDdsFileAndOnlyAFlippingClassTakesTheMirroredOne) {
  folder_.Write("data/battle/cutin/c1/pic.dds", Dds());
  folder_.Write("data/battle/cutin/c1/pic_r.dds", "not a picture");
  SceneEditorPb::SceneManager scene;
  MakeRoot(scene, 10);
  auto played = SetUpScene(scene);
  ASSERT_NE(played, nullptr);
  SceneEditorPb::BaseNode node = FileNode("battle/cutin/c1/pic.tga");
  AddKey(node.mutable_flip_x(), 0, true);

  FixedPicture fixed(node, played->manager.get());
  EXPECT_EQ(fixed.GetTexture(), nullptr) << "nothing before the set-up";
  fixed.Setup();
  EXPECT_NE(fixed.GetTexture(), nullptr) << "a class that cannot flip keeps the plain file";
  // A second set-up replaces the texture (the old one is deleted).
  fixed.Setup();
  EXPECT_NE(fixed.GetTexture(), nullptr);

  FlippingPicture flipped(node, played->manager.get());
  flipped.Setup();
  EXPECT_EQ(flipped.GetTexture(), nullptr) << "the mirrored file is taken and does not decode";

  SceneEditorPb::BaseNode missing = FileNode("battle/cutin/c1/none.tga");
  FixedPicture absent(missing, played->manager.get());
  absent.Setup();
  EXPECT_EQ(absent.GetTexture(), nullptr);
  // A path that climbs out of the data folder is refused, even to a file.
  folder_.Write("c1/pic.dds", Dds());
  SceneEditorPb::BaseNode outside = FileNode("../c1/pic.tga");
  FixedPicture refused(outside, played->manager.get());
  refused.Setup();
  EXPECT_EQ(refused.GetTexture(), nullptr);

  // A file gone by the next set-up leaves no texture from the last one.
  folder_.Write("data/battle/cutin/c1/pic.dds", "gone");
  Btl::ResetResources();
  fixed.Setup();
  EXPECT_EQ(fixed.GetTexture(), nullptr);
}

}  // namespace
}  // namespace Scene
