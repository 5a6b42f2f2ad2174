// Sprite animation nodes of a played scene: EXS packages of a real data
// folder played in step with the scene and drawn into the default layers.

#include "common/source/module/battle/scene/scenessa.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"
#include "common/source/module/battle/scene/testsupport/scenebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/exs/exswriter.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/window.h"
#include "tools/layoutsample/zipwriter.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddNode;
using testing::MakeRoot;
using testing::SetUpScene;

TEST(SsaLoopFrameTest, ALoopRepeatsItsRangeForItsLengthThenRunsOn) {
  const struct {
    int32_t f;
    bool loop;
    int32_t start, end, count, shown;
  } cases[] = {
      {9, true, 10, 20, 30, 9},
      {10, true, 10, 20, 30, 10},
      {19, true, 10, 20, 30, 19},
      {20, true, 10, 20, 30, 10},
      {39, true, 10, 20, 30, 19},
      {40, true, 10, 20, 30, 10},
      {50, true, 10, 20, 30, 20},
      {25, false, 10, 20, 30, 25},
      // An empty range holds the frame while looping, then skips the loop.
      {15, true, 10, 10, 30, 15},
      {45, true, 10, 10, 30, 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SsaLoopFrame(c.f, c.loop, c.start, c.end, c.count), c.shown) << c.f;
  }
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Animation 5 of two frames showing the cell "face" on its part "body".
std::string FaceFile() {
  Exs::FileDescription file;
  file.cells.push_back({"face", 0, 0, {Exs::Region{0, 0, 4, 4, 0, 0}}});
  file.parts.push_back({"body", 0});
  Exs::TrackDescription track;
  track.attribute = static_cast<uint8_t>(Exs::Attribute::Cell);
  for (int16_t frame = 0; frame < 2; ++frame) {
    Exs::Key key;
    key.frame = frame;
    key.valueType = Exs::ValueType::CellRef;
    key.cell = 0;
    key.region = 0;
    track.keys.push_back(key);
  }
  Exs::AnimationDescription animation;
  animation.id = 5;
  animation.frameCount = 2;
  animation.entries.push_back({0, -1, {track}});
  file.animations = {animation};
  return Text(Exs::Encode(file));
}

class SceneSsaTest : public testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() { OpenDisplay(320, 180, "battle sprite animations"); }
  static void TearDownTestSuite() { CloseDisplay(); }
  void SetUp() override {
    DrawSuiteTest::SetUp();
    if (IsSkipped()) return;
    LayoutSample::ZipWriter zip;
    zip.Add("face_y.exs", FaceFile());
    zip.Add("face.dds", Text(dav::testing::MakeDds("DXT1", 4, 4, 1, std::vector<uint8_t>(8))));
    const std::string package = zip.Finish();
    folder_.Write("data/battle/cutin/face_lip.zip", package);
    folder_.Write("data/battle/anim/spin.zip", package);
    root_ = MakeRoot(scene_, 100);
  }
  SceneEditorPb::BaseNode* Add(int kind, const std::string& name, const std::string& folder) {
    SceneEditorPb::BaseNode* n = AddNode(root_, kind, name);
    auto* holder = n->mutable_directory_holder();
    holder->set_directory_path(folder);
    AddKey(holder->mutable_ssa_base_node()->mutable_animation_id(), 0, 5);
    AddKey(n->mutable_alpha(), 0, 1.0f);
    if (kind == 22) n->set_draw_space(SceneEditorPb::DRAW_SPACE_2D);
    return n;
  }
  void Play(int frames) {
    played_ = SetUpScene(scene_);
    ASSERT_NE(played_, nullptr);
    for (int i = 0; i < frames; ++i) {
      played_->manager->Advance(1.0f / 30);
      played_->manager->Draw();
    }
  }
  SceneSsaBase* Node(const char* name) {
    return dynamic_cast<SceneSsaBase*>(played_->manager->FindNodeByName(name));
  }

  ScriptTest::DataFolder folder_;
  SceneEditorPb::SceneManager scene_;
  SceneEditorPb::BaseNode* root_ = nullptr;
  std::unique_ptr<testing::PlayedScene> played_;
};

// Each drawing form plays the animation of its id at the content frame;
// the mouth pattern follows the pattern timeline; a face package ("_lip")
// is marked for lip-sync; a missing package draws nothing.
TEST_F(SceneSsaTest, AnimationsPlayInEachFormAndAMissingPackageDrawsNothing) {
  SceneEditorPb::BaseNode* face = Add(22, "face", "battle/cutin/face_lip");
  AddKey(face->mutable_directory_holder()->mutable_ssa_base_node()->mutable_pattern_set(), 0, 2);
  SceneEditorPb::BaseNode* spin = Add(21, "spin", "battle/anim/spin");
  spin->set_frame_offset(1);
  Add(23, "board", "battle/anim/spin");
  // In a mobile-unit action scene the 3-D animation takes its stencil; the
  // billboard does not.
  SceneEditorPb::BaseNode* action = AddNode(root_, 75, "action");
  action->set_stencil_test(true);
  action->set_stencil_reference(0x1A7);
  root_ = action;
  Add(21, "inner", "battle/anim/spin");
  Add(23, "inner board", "battle/anim/spin");
  root_ = scene_.mutable_root();
  Add(22, "missing", "battle/anim/none");
  Play(2);

  SceneSsaBase* faceNode = Node("face");
  ASSERT_NE(faceNode, nullptr);
  ASSERT_NE(faceNode->GetPlayer(), nullptr);
  EXPECT_TRUE(faceNode->IsLipSync());
  EXPECT_EQ(faceNode->GetPlayer()->GetVariant(), 2);
  EXPECT_NE(faceNode->GetRenderNode(), nullptr);
  SceneSsaBase* spinNode = Node("spin");
  ASSERT_NE(spinNode, nullptr);
  ASSERT_NE(spinNode->GetPlayer(), nullptr);
  EXPECT_FALSE(spinNode->IsLipSync());
  EXPECT_FLOAT_EQ(spinNode->GetPlayer()->time, 2.0f / 30) << "local frame 1 plus the offset";
  EXPECT_NE(spinNode->GetRenderNode(), nullptr);
  ASSERT_NE(Node("board"), nullptr);
  EXPECT_NE(Node("board")->GetRenderNode(), nullptr);
  ASSERT_NE(Node("inner"), nullptr);
  EXPECT_TRUE(Node("inner")->GetMessage().stencil_test());
  EXPECT_EQ(Node("inner")->GetMessage().stencil_reference(), 0xA7u);
  ASSERT_NE(Node("inner board"), nullptr);
  EXPECT_FALSE(Node("inner board")->GetMessage().stencil_test());
  ASSERT_NE(Node("missing"), nullptr);
  EXPECT_EQ(Node("missing")->GetPlayer(), nullptr);
  EXPECT_EQ(Node("missing")->GetRenderNode(), nullptr);
}

}  // namespace
}  // namespace Scene
