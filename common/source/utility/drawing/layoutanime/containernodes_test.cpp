#include "common/source/utility/drawing/layoutanime/containernodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"
#include "common/source/utility/drawing/layoutanime/nodefactory.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"

namespace {

namespace Pb = LayoutAnimakerPb;
using LayoutAnime::Color4;
using LayoutAnime::LayAniObject;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeFolder;
using LayoutAnime::LayoutNodeLoop;
using LayoutAnime::NodeRenderContext;
using LayoutTest::Add;
using LayoutTest::Base;
using LayoutTest::SetVec2;

// What a leaf saw when it was drawn.
struct DrawRecord {
  std::string name;
  int row = -1;  // the enclosing loop's repetition
  float parentX = 0.0f;
  float parentY = 0.0f;
  float localFrame = 0.0f;
  NodeRenderContext context;
};

std::vector<DrawRecord>& Records() {
  static std::vector<DrawRecord> records;
  return records;
}

// A leaf that records its draws, put in the builder's Sprite row.
class RecordingLeaf : public LayoutAnime::LayoutNodePlain {
 public:
  RecordingLeaf(LayAniObject* layout, Pb::BaseItem* item, int32_t type)
      : LayoutNodePlain(layout, item, type) {}
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutAnime::LayoutTexture*) override {
    DrawRecord record;
    record.name = GetName();
    if (LayoutNodeLoop* loop = GetParent()->AsLoop()) record.row = loop->GetCurrentIndex();
    if (auto* folder = dynamic_cast<LayoutNodeFolder*>(GetParent())) {
      record.parentX = folder->GetDrawer().position.x;
      record.parentY = folder->GetDrawer().position.y;
    }
    record.localFrame = GetLocalFrame();
    record.context = *context;
    Records().push_back(record);
    return context->parent;
  }
};

class ContainerNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Records().clear();
    ASSERT_TRUE(LayoutAnime::ReplaceNodeClass(
        Pb::Sprite,
        {LayoutAnime::kNodeSprite,
         [](LayAniObject* layout, Pb::BaseItem* item, int32_t type) -> LayoutNodeBase* {
           return new RecordingLeaf(layout, item, type);
         }},
        &previous_));
    root_ = LayoutTest::Fill(message_.mutable_root(), Pb::Root, "root");
  }
  void TearDown() override {
    LayoutAnime::ReplaceNodeClass(Pb::Sprite, previous_);
    Language::SetCurrentLanguage(Language::kJapanese);
  }

  // A loop of `count` repetitions stepping by `step`, holding one leaf
  // "cell".
  Pb::BaseItem* AddLoop(const char* name, int count, float stepX, float stepY, int delay = 0) {
    Pb::BaseItem* loop = Add(root_, Pb::Loop, name);
    Pb::LoopParameter* p = loop->mutable_folder_item()
                               ->mutable_loop_item()
                               ->mutable_loop_parameter()
                               ->add_parameters();
    p->set_count(count);
    p->set_frame_delay(delay);
    SetVec2(p->mutable_interval(), stepX, stepY);
    Add(loop, Pb::Sprite, "cell");
    return loop;
  }

  // The names drawn by the next draw of the layout.
  std::vector<std::string> DrawnNames(LayAniObject* layout) {
    Records().clear();
    layout->Draw(nullptr, nullptr);
    std::vector<std::string> names;
    for (const DrawRecord& r : Records()) names.push_back(r.name);
    return names;
  }

  Pb::LayoutManager message_;
  Pb::BaseItem* root_ = nullptr;
  LayoutAnime::NodeClass previous_{};
};

TEST_F(ContainerNodesTest, LoopsDrawEveryRepetitionOneStepFurtherAfterTheirCallback) {
  SetVec2(Base(AddLoop("rows", 3, 0.0f, 40.0f))->mutable_position(), 10.0f, 20.0f);
  auto layout = LayoutTest::Parse(message_);
  LayoutNodeLoop* loop = layout->FindNode("rows")->AsLoop();
  ASSERT_NE(loop, nullptr);
  std::vector<int> called;
  loop->SetItemCallback(
      [&](LayoutNodeFolder* node) { called.push_back(node->AsLoop()->GetCurrentIndex()); });

  struct Case {
    float scaleY;
    std::vector<float> rows;
  };
  for (const Case& c : {Case{1.0f, {20.0f, 60.0f, 100.0f}}, Case{0.5f, {20.0f, 40.0f, 60.0f}}}) {
    SCOPED_TRACE(c.scaleY);
    loop->SetScale(1.0f, c.scaleY);
    called.clear();
    Records().clear();
    layout->Draw(nullptr, nullptr);
    ASSERT_EQ(Records().size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Records()[i].row, i);
      EXPECT_FLOAT_EQ(Records()[i].parentX, 10.0f);
      EXPECT_FLOAT_EQ(Records()[i].parentY, c.rows[i]);
    }
    EXPECT_EQ(called, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(loop->GetCurrentIndex(), 3) << "after the draw: the count drawn";
  }

  loop->SetLoopCount(0, false);
  called.clear();
  EXPECT_TRUE(DrawnNames(layout.get()).empty());
  EXPECT_TRUE(called.empty());
  EXPECT_EQ(loop->GetCurrentIndex(), 0);
}

TEST_F(ContainerNodesTest, LaterRepetitionsRunBehindByTheRepetitionDelay) {
  AddLoop("rows", 3, 0.0f, 10.0f, 5);
  auto layout = LayoutTest::Parse(message_);
  layout->SetCurrentFrame(30.0f);
  layout->Draw(nullptr, nullptr);
  ASSERT_EQ(Records().size(), 3u);
  // Repetition 2 shows what repetition 0 showed 10 frames earlier.
  EXPECT_FLOAT_EQ(Records()[0].localFrame, 30.0f);
  EXPECT_FLOAT_EQ(Records()[1].localFrame, 25.0f);
  EXPECT_FLOAT_EQ(Records()[2].localFrame, 20.0f);
}

TEST_F(ContainerNodesTest, ACallbackMayChangeTheCountButNotStallTheFrame) {
  AddLoop("rows", 2, 0.0f, 10.0f);
  auto layout = LayoutTest::Parse(message_);
  LayoutNodeLoop* loop = layout->FindNode("rows")->AsLoop();
  loop->SetItemCallback([](LayoutNodeFolder* node) {
    LayoutNodeLoop* self = node->AsLoop();
    if (self->GetCurrentIndex() == 0) self->SetLoopCount(5, false);
  });
  EXPECT_EQ(DrawnNames(layout.get()).size(), 5u);

  // The count is bounded, and so are the repetitions of one draw.
  loop->SetItemCallback(nullptr);
  loop->SetLoopCount(100000, false);
  EXPECT_EQ(loop->GetLoopCount(), LayoutAnime::kMaxLoopCount);
  loop->SetItemCallback([](LayoutNodeFolder* node) { node->AsLoop()->SetCurrentIndex(0); });
  EXPECT_EQ(DrawnNames(layout.get()).size(), static_cast<size_t>(LayoutAnime::kMaxLoopCount));
}

TEST_F(ContainerNodesTest, ASwitchDrawsOnlyTheChildAtItsIndex) {
  Pb::BaseItem* choice = Add(root_, Pb::Switch, "choice");
  Pb::SwitchParameter* p = choice->mutable_folder_item()
                               ->mutable_switch_item()
                               ->mutable_switch_parameter()
                               ->add_parameters();
  p->mutable_index()->set_animated(true);
  LayoutTest::AddKey(p->mutable_index()->mutable_timeline(), 0.0f, 0.0f);
  LayoutTest::AddKey(p->mutable_index()->mutable_timeline(), 10.0f, 2.0f);
  for (const char* name : {"a", "b", "c"}) Add(choice, Pb::Sprite, name);
  auto layout = LayoutTest::Parse(message_);
  auto* node = static_cast<LayoutAnime::LayoutNodeSwitch*>(layout->FindNode("choice"));

  EXPECT_EQ(DrawnNames(layout.get()), std::vector<std::string>{"a"});
  layout->SetCurrentFrame(12.0f);
  EXPECT_EQ(node->GetSwitchIndex(), 2) << "the animated index";
  EXPECT_EQ(DrawnNames(layout.get()), std::vector<std::string>{"c"});
  // Where the index is not animated, the index set counts.
  node->GetItem()
      ->mutable_folder_item()
      ->mutable_switch_item()
      ->mutable_switch_parameter()
      ->mutable_parameters(0)
      ->mutable_index()
      ->set_animated(false);
  struct Case {
    int index;
    std::vector<std::string> drawn;
  };
  for (const Case& c : {Case{1, {"b"}}, Case{3, {}}, Case{-1, {}}}) {
    node->SetSwitchIndex(c.index, true);
    EXPECT_EQ(DrawnNames(layout.get()), c.drawn) << c.index;
  }
}

TEST_F(ContainerNodesTest, LanguageFoldersDrawForTheirLanguageOrForEveryOther) {
  struct Folder {
    const char* name;
    uint32_t language;
    bool invert;
  };
  const Folder folders[] = {{"every", 255, false}, {"not_english", 5, true}, {"korean", 4, false}};
  for (const Folder& f : folders) {
    Pb::BaseItem* folder = Add(root_, Pb::Language, f.name);
    folder->mutable_folder_item()->mutable_language_item()->set_language(f.language);
    folder->mutable_folder_item()->mutable_language_item()->set_exclude(f.invert);
    Add(folder, Pb::Sprite, (std::string(f.name) + "_text").c_str());
  }
  auto layout = LayoutTest::Parse(message_);
  for (int language = Language::kJapanese; language <= Language::kEnglish; ++language) {
    SCOPED_TRACE(language);
    Language::SetCurrentLanguage(language);
    std::vector<std::string> expected = {"every_text"};
    if (language != Language::kEnglish) expected.push_back("not_english_text");
    if (language == Language::kKorean) expected.push_back("korean_text");
    EXPECT_EQ(DrawnNames(layout.get()), expected);
  }
}

TEST_F(ContainerNodesTest, ContainersMultiplyTheirCornerColoursIntoWhatTheChildrenInherit) {
  LayoutTest::SetSingleColor(Base(root_), 1.0f, 1.0f, 1.0f, 1.0f);
  Pb::BaseItem* tinted = Add(root_, Pb::Folder, "tinted");
  LayoutTest::SetSingleColor(Base(tinted), 1.0f, 0.0f, 0.0f, 0.5f);
  Add(tinted, Pb::Sprite, "a");
  Pb::BaseItem* cornered = Add(root_, Pb::Folder, "cornered");
  const float corners[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
  LayoutTest::SetCornerColors(Base(cornered), corners);
  Pb::BaseItem* inner = Add(cornered, Pb::Folder, "inner");
  LayoutTest::SetSingleColor(Base(inner), 0.5f, 0.5f, 0.5f, 1.0f);
  Add(inner, Pb::Sprite, "b");
  auto layout = LayoutTest::Parse(message_);
  layout->Draw(nullptr, nullptr);
  ASSERT_EQ(Records().size(), 2u);

  const DrawRecord& a = Records()[0];
  EXPECT_EQ(a.context.singleColor, 1);
  for (const Color4& c : a.context.corners) {
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.a, 0.5f);
  }
  // Below a folder with corner colours the byte stays clear, also under a
  // descendant that uses one colour again.
  const DrawRecord& b = Records()[1];
  EXPECT_EQ(b.context.singleColor, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.context.corners[i].r, corners[i][0] * 0.5f) << i;
    EXPECT_EQ(b.context.corners[i].g, corners[i][1] * 0.5f) << i;
    EXPECT_EQ(b.context.corners[i].b, corners[i][2] * 0.5f) << i;
    EXPECT_EQ(b.context.corners[i].a, corners[i][3]) << i;
  }
}

TEST_F(ContainerNodesTest, AnExternalNodeWithoutItsPackageDrawsNothingBelowIt) {
  Pb::BaseItem* external = Add(root_, Pb::External, "embedded");
  external->mutable_file_item()->set_file_name("sample_embed");
  external->mutable_file_item()->mutable_external_item()->set_external_value(7);
  external->mutable_file_item()->mutable_external_item()->set_anime_index(1);
  Add(external, Pb::Sprite, "own_child");
  auto layout = LayoutTest::Parse(message_);
  auto* node = static_cast<LayoutAnime::LayoutNodeExternal*>(layout->FindNode("embedded"));
  int calls = 0;
  node->SetItemCallback([&](LayoutNodeFolder*) { ++calls; });
  EXPECT_TRUE(DrawnNames(layout.get()).empty());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(node->GetLayout(nullptr), nullptr);
  EXPECT_EQ(node->GetPackage(), nullptr);
  EXPECT_STREQ(node->GetExternalName(), "sample_embed");
  EXPECT_EQ(node->GetExternalValue(), 7);
  EXPECT_EQ(node->GetExternalAnimeIndex(), 1);
}

TEST(ContainerNodes, DataLessContainersAnswerZeroAndIgnoreSetters) {
  LayoutNodeLoop loop(nullptr, nullptr);
  loop.SetLoopCount(4, true);
  loop.SetCurrentIndex(2);
  loop.SetItemIntervalX(3);
  int calls = 0;
  loop.SetItemCallback([&](LayoutNodeFolder*) { ++calls; });
  loop.CallItemCallback();
  EXPECT_EQ(loop.GetLoopCount(), 0);
  EXPECT_EQ(loop.GetCurrentIndex(), 0);
  EXPECT_EQ(loop.GetItemInterval().x, 0.0f);
  EXPECT_EQ(calls, 0);
  LayoutAnime::LayoutNodeSwitch choice(nullptr, nullptr);
  choice.SetSwitchIndex(2, true);
  EXPECT_EQ(choice.GetSwitchIndex(), 0);
  LayoutAnime::LayoutNodeLanguage language(nullptr, nullptr);
  EXPECT_FALSE(language.IsShownForLanguage(Language::kJapanese));
  LayoutAnime::LayoutNodeExternal external(nullptr, nullptr);
  EXPECT_EQ(external.GetExternalName(), nullptr);
  EXPECT_EQ(external.GetLayout(nullptr), nullptr);
  EXPECT_EQ(external.AsLoop(), nullptr);
  EXPECT_EQ(loop.AsLoop(), &loop);
}

}  // namespace
