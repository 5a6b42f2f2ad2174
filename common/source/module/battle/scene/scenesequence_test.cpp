// Image sequence nodes of a played scene streaming their package's frames
// from a real data folder and drawing them into the real default layers.

#include "common/source/module/battle/scene/scenesequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/srapackage.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/window.h"
#include "tools/layoutsample/zipwriter.h"

namespace Scene {
namespace {

using testing::AddNode;
using testing::MakeRoot;
using testing::SetUpScene;

// A run-length 32-bit TGA of one colour.
std::string Tga(uint16_t width, uint16_t height) {
  std::string out(18, '\0');
  out[2] = 10;
  out[12] = static_cast<char>(width & 0xFF);
  out[13] = static_cast<char>(width >> 8);
  out[14] = static_cast<char>(height & 0xFF);
  out[15] = static_cast<char>(height >> 8);
  out[16] = 32;
  for (int left = width * height; left > 0; left -= 128) {
    const int run = left < 128 ? left : 128;
    out += static_cast<char>(0x80 | (run - 1));
    out += std::string("\x10\x20\x30\xFF", 4);
  }
  return out;
}

class SceneSequenceTest : public testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() { OpenDisplay(320, 180, "battle image sequences"); }
  static void TearDownTestSuite() { CloseDisplay(); }
  void SetUp() override {
    DrawSuiteTest::SetUp();
    if (IsSkipped()) return;
    // Frames 0 to 9 (keys 0 to 18), frame i at offset (i, 2 i), i + 1
    // pixels wide; frame 4 names its size and a scale of 50 %.
    LayoutSample::ZipWriter zip;
    for (int i = 0; i < 10; ++i) {
      const std::string name = i == 4 ? "4_4_8_6x5_50.tga"
                                      : std::to_string(i) + "_" + std::to_string(i) + "_" +
                                            std::to_string(2 * i) + ".tga";
      zip.Add(name, Tga(static_cast<uint16_t>(i + 1), 3));
    }
    folder_.Write("data/battle/sequence/burst.sra", zip.Finish());
    root_ = MakeRoot(scene_, 100);
  }
  SceneSra* Play(const std::string& file) {
    AddNode(root_, 25, "sequence")->mutable_file_holder()->set_file_path(file);
    played_ = SetUpScene(scene_);
    EXPECT_NE(played_, nullptr);
    if (played_ == nullptr) return nullptr;
    for (int i = 0; i < 2000 && !played_->manager->IsReady(); ++i) {
    }
    EXPECT_TRUE(played_->manager->IsReady());
    return dynamic_cast<SceneSra*>(played_->manager->FindNodeByName("sequence"));
  }
  // Plays on to the frame, drawing each one.
  void PlayTo(int frame) {
    while (played_->manager->GetCurrentFrame() < frame) {
      played_->manager->Advance(1.0f / 30);
      played_->manager->Draw();
    }
  }

  ScriptTest::DataFolder folder_;
  SceneEditorPb::SceneManager scene_;
  SceneEditorPb::BaseNode* root_ = nullptr;
  std::unique_ptr<testing::PlayedScene> played_;
};

// The frame of the local frame shows at its own size and offset, or at
// the size and scale its name gives; going back in time rewinds; past the
// last frame the last one stays.
TEST_F(SceneSequenceTest, TheFrameOfTheLocalFrameShowsWithItsPlacement) {
  SceneSra* sequence = Play("battle/sequence/burst/0000.tga");
  ASSERT_NE(sequence, nullptr);
  ASSERT_NE(sequence->GetPackage(), nullptr);
  EXPECT_EQ(sequence->GetPackage()->GetWantedKey(), 0) << "asked for at the set-up frame";

  PlayTo(2);
  ASSERT_NE(sequence->GetFrameTexture(), nullptr);
  EXPECT_NE(sequence->GetRenderNode(), nullptr);
  EXPECT_EQ(sequence->GetSprite().size, (dav::math::Vector2{3.0f, 3.0f})) << "frame 2's own size";
  EXPECT_EQ(sequence->GetSprite().pivot, (dav::math::Vector3{2.0f, 0.0f, 4.0f}));

  PlayTo(4);
  EXPECT_EQ(sequence->GetSprite().size, (dav::math::Vector2{6.0f, 5.0f})) << "frame 4 names it";
  EXPECT_FLOAT_EQ(sequence->GetSprite().scale.x, 0.5f);

  // Back to the start: the package rewinds and streams from key 0 again
  // (without the rewind it would fail and show nothing).
  played_->manager->Start();
  played_->manager->Advance(0.0f);
  ASSERT_NE(sequence->GetPackage(), nullptr);
  EXPECT_EQ(sequence->GetPackage()->GetWantedKey(), 0);
  PlayTo(2);
  ASSERT_NE(sequence->GetFrameTexture(), nullptr);
  EXPECT_LE(sequence->GetSprite().pivot.x, 2.0f) << "a frame of the start";

  PlayTo(20);
  ASSERT_NE(sequence->GetFrameTexture(), nullptr) << "the last frame stays";
  EXPECT_EQ(sequence->GetSprite().pivot, (dav::math::Vector3{9.0f, 0.0f, 18.0f}));
}

// A folder without a package: the node is ready at once and draws nothing.
TEST_F(SceneSequenceTest, AMissingPackageDrawsNothing) {
  SceneSra* sequence = Play("battle/sequence/none/0000.tga");
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->GetPackage(), nullptr);
  PlayTo(3);
  EXPECT_EQ(sequence->GetRenderNode(), nullptr);
}

}  // namespace
}  // namespace Scene
