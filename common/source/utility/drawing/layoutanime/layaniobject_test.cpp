#include "common/source/utility/drawing/layoutanime/layaniobject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/nodefactory.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"

namespace {

namespace Pb = LayoutAnimakerPb;
using LayoutAnime::kFrameSeconds;
using LayoutAnime::LayAniObject;
using LayoutAnime::LayoutNodeBase;

using LayoutTest::Add;
using LayoutTest::Fill;
using LayoutTest::Parse;

// A layout whose root spans `durations` frames, one animation each.
std::unique_ptr<LayAniObject> Timeline(std::vector<int> durations) {
  Pb::LayoutManager message;
  Fill(message.mutable_root(), Pb::Root, "root", 0, std::move(durations));
  return Parse(message);
}

constexpr float kSixtieth = 1.0f / 60.0f;

TEST(LayAniObjectTest, ForwardPlaybackAdvancesAboutOneFrameAnUpdateAndStopsAtTheEnd) {
  auto layout = Timeline({60});
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->GetEndFrame(), 60);
  float previous = -1.0f;
  int updates = 0;
  while (layout->IsPlaying() && updates < 200) {
    layout->Update(kSixtieth);
    ++updates;
    if (layout->IsPlaying()) {
      if (previous >= 0.0f) {
        EXPECT_NEAR(layout->GetCurrentFrame() - previous, 0.999f, 0.001f);
      }
      previous = layout->GetCurrentFrame();
    }
  }
  // The time passes 60 frames on the 62nd update (1/60 s is 0.999 frames).
  EXPECT_EQ(updates, 62);
  EXPECT_FLOAT_EQ(layout->GetCurrentFrame(), 60.0f);
  layout->Update(kSixtieth);
  EXPECT_FLOAT_EQ(layout->GetCurrentFrame(), 60.0f);
}

TEST(LayAniObjectTest, LoopingRestartsAtZeroAndDropsTheExcess) {
  auto layout = Timeline({10});
  layout->SetLoop(true);
  layout->SetTime(10.5f * kFrameSeconds);
  EXPECT_FLOAT_EQ(layout->GetCurrentFrame(), 0.0f);
  EXPECT_FLOAT_EQ(layout->GetTime(), 0.0f);
  EXPECT_TRUE(layout->IsPlaying());
  layout->Update(kSixtieth);
  EXPECT_FLOAT_EQ(layout->GetTime(), kSixtieth);
}

TEST(LayAniObjectTest, ReversePlaybackRunsFromTheEndDownToZeroAndStops) {
  auto layout = Timeline({30});
  layout->Start(0.0f, 1.0f, true);
  EXPECT_FLOAT_EQ(layout->GetCurrentFrame(), 30.0f);
  layout->SetTime(20.0f * kFrameSeconds);
  EXPECT_NEAR(layout->GetCurrentFrame(), 10.0f, 1e-4f);
  layout->SetTime(29.5f * kFrameSeconds);
  EXPECT_NEAR(layout->GetCurrentFrame(), 0.5f, 1e-4f);
  EXPECT_TRUE(layout->IsPlaying());
  layout->SetTime(31.0f * kFrameSeconds);
  EXPECT_FALSE(layout->IsPlaying());
  EXPECT_FLOAT_EQ(layout->GetCurrentFrame(), 0.0f);
  // A stopped reverse layout shows the time as it is.
  layout->SetTime(12.0f * kFrameSeconds);
  EXPECT_NEAR(layout->GetCurrentFrame(), 12.0f, 1e-4f);
}

TEST(LayAniObjectTest, ANegativeTimeKeepsTheCurrentFrame) {
  auto layout = Timeline({60});
  layout->SetTime(12.5f * kFrameSeconds);
  ASSERT_NEAR(layout->GetCurrentFrame(), 12.5f, 1e-4f);
  layout->SetTime(-1.0f);
  EXPECT_NEAR(layout->GetTime(), 12.5f * kFrameSeconds, 1e-7f);
  EXPECT_NEAR(layout->GetCurrentFrame(), 12.5f, 1e-4f);

  // Reversed: the time that shows the same frame counting down from the
  // end.
  layout->Start(0.0f, 1.0f, true);
  layout->SetTime(20.0f * kFrameSeconds);  // frame 40
  layout->SetTime(-1.0f);
  EXPECT_NEAR(layout->GetTime(), 20.0f * kFrameSeconds, 1e-6f);
  EXPECT_NEAR(layout->GetCurrentFrame(), 40.0f, 1e-3f);
}

TEST(LayAniObjectTest, SetAnimeSelectsAnAnimationAndIgnoresIndexesOutsideThem) {
  auto layout = Timeline({60, 90, 30});
  ASSERT_EQ(layout->GetAnimeCount(), 3);
  EXPECT_EQ(layout->SetAnime(3, 0.0f, true, false, 1.0f, false), 0);
  EXPECT_EQ(layout->SetAnime(-1, 0.0f, true, false, 1.0f, false), 0);
  EXPECT_EQ(layout->GetEndFrame(), 60);

  EXPECT_EQ(layout->SetAnime(1, 10.0f * kFrameSeconds, true, true, 2.0f, false), 0);
  EXPECT_EQ(layout->GetAnimeIndex(), 1);
  EXPECT_EQ(layout->GetEndFrame(), 90);
  EXPECT_TRUE(layout->IsLooping());
  EXPECT_FLOAT_EQ(layout->GetSpeed(), 2.0f);
  EXPECT_NEAR(layout->GetCurrentFrame(), 10.0f, 1e-4f);
  layout->Update(kSixtieth);
  layout->Update(kSixtieth);
  EXPECT_NEAR(layout->GetTime(), 10.0f * kFrameSeconds + 4.0f * kSixtieth, 1e-6f);

  EXPECT_EQ(layout->SetAnime(2, 0.0f, false, false, 1.0f, false), 1);
  EXPECT_EQ(layout->GetEndFrame(), 30);
  EXPECT_FALSE(layout->IsPlaying());
}

TEST(LayAniObjectTest, AHiddenLayoutIsNotUpdated) {
  auto layout = Timeline({60});
  EXPECT_TRUE(layout->IsVisible());
  EXPECT_TRUE(layout->SetVisible(false));  // answers the visibility before
  EXPECT_FALSE(layout->IsVisible());
  layout->Update(kSixtieth);
  EXPECT_FLOAT_EQ(layout->GetTime(), 0.0f);
  layout->SetVisible(true);
  layout->Update(kSixtieth);
  EXPECT_FLOAT_EQ(layout->GetTime(), kSixtieth);

  // A layout without a root node has nothing to show.
  Pb::LayoutManager empty;
  auto rootless = Parse(empty);
  ASSERT_NE(rootless, nullptr);
  EXPECT_EQ(rootless->GetRoot(), nullptr);
  EXPECT_EQ(rootless->GetAnimeCount(), 0);
  EXPECT_FALSE(rootless->SetVisible(true));
  EXPECT_EQ(rootless->FindNode("root"), nullptr);
  rootless->Draw(nullptr, nullptr);
}

TEST(LayAniObjectTest, NodeSpansAddTheStartFramesOfTheirContainers) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = Fill(message.mutable_root(), Pb::Root, "root");
  Pb::BaseItem* folder = Add(root, Pb::Folder, "folder", 5);
  Add(folder, Pb::Sprite, "node", 10, {20});
  auto layout = Parse(message);
  LayoutNodeBase* node = layout->FindNode("node");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetStartFrame(), 15);
  struct Case {
    float frame;
    bool visible;
    float local;
  };
  for (const Case& c :
       {Case{14.0f, false, 0.0f}, Case{25.0f, true, 10.0f}, Case{40.0f, false, 20.0f}}) {
    layout->SetTime(c.frame * kFrameSeconds);
    EXPECT_EQ(node->IsVisible(), c.visible) << c.frame;
    EXPECT_NEAR(node->GetLocalFrame(), c.local, 1e-3f) << c.frame;
  }
}

TEST(LayAniObjectTest, FindNodeEntersContainersOnlyAndKindsWithoutANodeDropTheirSubtree) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = Fill(message.mutable_root(), Pb::Root, "root");
  Pb::BaseItem* folder = Add(root, Pb::Folder, "folder");
  Add(Add(folder, Pb::Sprite, "sprite"), Pb::Sprite, "inside_sprite");
  Add(Add(root, Pb::File, "file"), Pb::Sprite, "inside_file");
  Add(Add(root, Pb::External, "external"), Pb::Text, "external_child");
  Add(root, Pb::Text, "sprite");  // a later node of the same name
  auto layout = Parse(message);

  LayoutNodeBase* sprite = layout->FindNode("sprite");
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->GetNodeType(), LayoutAnime::kNodeSprite);  // depth first
  EXPECT_EQ(sprite->GetParent(), layout->FindNode("folder"));
  EXPECT_EQ(layout->FindNode("sprite"), sprite);
  EXPECT_NE(layout->FindNode("external_child"), nullptr);
  EXPECT_EQ(layout->FindNode("inside_sprite"), nullptr);
  EXPECT_EQ(layout->FindNode("file"), nullptr);
  EXPECT_EQ(layout->FindNode("inside_file"), nullptr);
  EXPECT_EQ(layout->FindNode(nullptr), nullptr);
  EXPECT_EQ(layout->GetRoot()->GetChildren().size(), 3u);
}

TEST(LayAniObjectTest, OnlyButtonsScriptsEffectsAndExternalsAreUpdatedEachFrame) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = Fill(message.mutable_root(), Pb::Root, "root");
  Pb::BaseItem* folder = Add(root, Pb::Folder, "folder");
  Pb::BaseItem* button = Add(folder, Pb::Button, "button");
  Add(Add(button, Pb::ButtonState, "state"), Pb::Script, "script_in_button");
  Add(Add(root, Pb::Sprite, "sprite"), Pb::Script, "script_in_sprite");
  Add(root, Pb::ToggleButton, "toggle");
  Add(root, Pb::Ssa, "effect");
  Add(Add(root, Pb::External, "external"), Pb::Button, "button_in_external");
  Add(root, Pb::Text, "text");
  auto layout = Parse(message);
  std::vector<std::string> names;
  for (LayoutNodeBase* node : layout->GetUpdatedNodes()) names.push_back(node->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"button", "script_in_button", "toggle", "effect",
                                             "external"}));
}

TEST(LayAniObjectTest, InputEnableRecordsAChange) {
  auto layout = Timeline({60});
  EXPECT_TRUE(layout->IsInputEnabled());
  layout->SetInputEnable(true, false);
  EXPECT_FALSE(layout->IsInputChanged());
  layout->SetInputEnable(false, false);
  EXPECT_TRUE(layout->IsInputChanged());
  EXPECT_FALSE(layout->IsInputEnabled());
  layout->Draw(nullptr, nullptr);
  EXPECT_FALSE(layout->IsInputChanged());
}

// A leaf class that records its draws, put in the builder's Sprite row.
std::vector<std::string>& Drawn() {
  static std::vector<std::string> drawn;
  return drawn;
}

class RecordingNode : public LayoutAnime::LayoutNodePlain {
 public:
  RecordingNode(LayAniObject* layout, Pb::BaseItem* item, int32_t type)
      : LayoutNodePlain(layout, item, type) {}
  dav::RenderNode* Draw(LayoutAnime::NodeRenderContext* context,
                        LayoutAnime::LayoutTexture*) override {
    Drawn().push_back(std::string(GetName()) + "@" + std::to_string(GetStartOffset()));
    return context->parent;
  }
};

class DrawTraversalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Drawn().clear();
    ASSERT_TRUE(LayoutAnime::ReplaceNodeClass(
        Pb::Sprite,
        {LayoutAnime::kNodeSprite,
         [](LayAniObject* layout, Pb::BaseItem* item, int32_t type) -> LayoutNodeBase* {
           return new RecordingNode(layout, item, type);
         }},
        &previous_));
  }
  void TearDown() override { LayoutAnime::ReplaceNodeClass(Pb::Sprite, previous_); }
  LayoutAnime::NodeClass previous_{};
};

TEST_F(DrawTraversalTest, VisibleNodesAreDrawnInTreeOrderWithTheirContainersStart) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = Fill(message.mutable_root(), Pb::Root, "root");
  Pb::BaseItem* shown = Add(root, Pb::Folder, "shown", 4);
  Add(shown, Pb::Sprite, "a");
  Add(shown, Pb::Sprite, "hidden_leaf", 0, {100}, false);
  Add(shown, Pb::Sprite, "b");
  Add(Add(root, Pb::Folder, "hidden", 0, {100}, false), Pb::Sprite, "c");
  Pb::BaseItem* loop = Add(root, Pb::Loop, "loop", 2);
  loop->mutable_folder_item()
      ->mutable_loop_item()
      ->mutable_loop_parameter()
      ->add_parameters()
      ->set_count(1);
  Add(loop, Pb::Sprite, "d");
  Add(Add(root, Pb::External, "unattached"), Pb::Sprite, "e");
  Add(root, Pb::Sprite, "late", 50);
  auto layout = Parse(message);

  layout->SetTime(10.0f * kFrameSeconds);
  layout->Draw(nullptr, nullptr);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"a@4", "b@4", "d@2"}));
  Drawn().clear();
  layout->SetTime(60.0f * kFrameSeconds);
  layout->Draw(nullptr, nullptr);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"a@4", "b@4", "d@2", "late@0"}));
}

}  // namespace
