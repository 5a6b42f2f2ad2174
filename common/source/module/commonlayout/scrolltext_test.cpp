#include "common/source/module/commonlayout/scrolltext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/scriptnode.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/font/fontcache.h"
#include "engine/font/testsupport/testfonts.h"

namespace CommonLayout {
namespace {

namespace Pb = LayoutAnimakerPb;

// The scroller with the text's measured width given directly (the text
// drawer's measuring has tests of its own).
class MeasuredScroll : public ScrollText {
 public:
  using ScrollText::ScrollText;
  void SetWidths(float text, float area, float margin) { Measure(text, area, margin); }
};

// A text node at (300, 40) with an area 40 high and alpha 0.8.
class ScrollTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Pb::BaseItem* root = LayoutTest::Fill(message_.mutable_root(), Pb::Root, "root");
    Pb::BaseItem* item = LayoutTest::Add(root, Pb::Text, "name");
    LayoutTest::SetVec2(LayoutTest::Base(item)->mutable_position(), 300.0f, 40.0f);
    LayoutTest::SetSingleColor(LayoutTest::Base(item), 1.0f, 1.0f, 1.0f, 0.8f);
    Pb::TextParameter* text = item->mutable_texture_holder_item()
                                  ->mutable_text_item()
                                  ->mutable_text_parameter()
                                  ->add_parameters();
    LayoutTest::SetSize(text->mutable_box_size(), 200.0f, 40.0f);
    text->set_text("a name too long for its box");
    layout_ = LayoutTest::Parse(message_);
    ASSERT_NE(layout_, nullptr);
    node_ = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(layout_->FindNode("name"));
    ASSERT_NE(node_, nullptr);
  }
  float X() const { return node_->GetPosition().x; }
  float Y() const { return node_->GetPosition().y; }
  float Alpha() const { return node_->GetColor().a; }

  Pb::LayoutManager message_;
  std::unique_ptr<LayoutAnime::LayAniObject> layout_;
  LayoutAnime::LayoutNodeText* node_ = nullptr;
};

TEST_F(ScrollTextTest, AnOverflowingTextWaitsSlidesWaitsFadesAndComesBack) {
  MeasuredScroll scroll(node_, 100.0f, false);
  scroll.SetWidths(250.0f, 200.0f, 0.0f);  // 50 too wide
  EXPECT_FLOAT_EQ(scroll.GetOverflow(), 50.0f);
  EXPECT_EQ(scroll.GetState(), ScrollText::kIdle);
  scroll.Reset();
  EXPECT_EQ(scroll.GetState(), ScrollText::kWaitStart);

  scroll.Update(1.0f);
  scroll.Update(1.0f);
  EXPECT_EQ(scroll.GetState(), ScrollText::kWaitStart);  // not yet past 2 s
  scroll.Update(0.01f);
  EXPECT_EQ(scroll.GetState(), ScrollText::kSliding);
  EXPECT_FLOAT_EQ(X(), 300.0f);
  scroll.Update(0.2f);
  EXPECT_FLOAT_EQ(X(), 280.0f);  // 100 units a second
  scroll.Update(0.2f);
  scroll.Update(0.2f);
  EXPECT_FLOAT_EQ(X(), 250.0f);  // stops exactly at the end
  EXPECT_EQ(scroll.GetState(), ScrollText::kWaitEnd);

  scroll.Update(2.01f);
  EXPECT_EQ(scroll.GetState(), ScrollText::kFadingOut);
  scroll.Update(0.05f);
  EXPECT_FLOAT_EQ(Alpha(), 0.4f);
  scroll.Update(0.06f);  // the accumulated time takes the rest at once
  EXPECT_FLOAT_EQ(Alpha(), 0.0f);
  EXPECT_EQ(scroll.GetState(), ScrollText::kReturning);
  EXPECT_FLOAT_EQ(X(), 300.0f);
  EXPECT_FLOAT_EQ(Y(), 80.0f);  // just below its box
  scroll.Update(0.05f);
  EXPECT_FLOAT_EQ(Y(), 60.0f);
  EXPECT_FLOAT_EQ(Alpha(), 0.4f);
  scroll.Update(0.06f);
  EXPECT_FLOAT_EQ(Y(), 40.0f);
  EXPECT_FLOAT_EQ(Alpha(), 0.8f);
  EXPECT_EQ(scroll.GetState(), ScrollText::kWaitStart);  // and over again
}

// A marquee made while the node's opening slide still has it 60 to the
// left keeps the node's own place, not the slid one.
TEST_F(ScrollTextTest, AMarqueeMadeDuringAnOpeningSlideRestsAtTheNodesOwnPlace) {
  Pb::PbTimelineParamVec2F* position =
      LayoutTest::Base(message_.mutable_root()->mutable_children(0))->mutable_position();
  position->set_animated(true);
  LayoutTest::AddKey(position->mutable_timeline(), 0.0f, -60.0f, 0.0f, 2.0f, 0.0f);
  LayoutTest::AddKey(position->mutable_timeline(), 30.0f, 0.0f, 0.0f);
  layout_ = LayoutTest::Parse(message_);
  ASSERT_NE(layout_, nullptr);
  node_ = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(layout_->FindNode("name"));
  ASSERT_NE(node_, nullptr);
  ASSERT_FLOAT_EQ(X(), 240.0f);  // the slide has begun

  MeasuredScroll scroll(node_, 100.0f, false);
  EXPECT_FLOAT_EQ(scroll.GetRestX(), 300.0f);
  EXPECT_FLOAT_EQ(scroll.GetRestY(), 40.0f);
  scroll.SetWidths(250.0f, 200.0f, 0.0f);
  scroll.Reset();
  EXPECT_FLOAT_EQ(node_->GetRestingPosition().x, 300.0f);
  scroll.Update(2.01f);
  scroll.Update(0.2f);
  EXPECT_FLOAT_EQ(node_->GetRestingPosition().x, 280.0f);  // slides from there
}

TEST_F(ScrollTextTest, FittingTextsStayAndDoNotMoveOnlyCountsTime) {
  struct Case {
    float text, area, margin, overflow;
  } cases[] = {{150.0f, 200.0f, 10.0f, 0.0f},
               {200.0f, 200.0f, 0.0f, 0.0f},  // exactly as wide: no cycle
               {210.0f, 200.0f, 30.0f, 40.0f}};
  for (const Case& c : cases) {
    MeasuredScroll scroll(node_, 100.0f, false);
    scroll.SetWidths(c.text, c.area, c.margin);
    EXPECT_FLOAT_EQ(scroll.GetOverflow(), c.overflow) << c.text;
    scroll.Reset();
    EXPECT_EQ(scroll.GetState(), c.overflow > 0 ? ScrollText::kWaitStart : ScrollText::kIdle);
  }
  // A text that fits after scrolling a while stops the cycle where it is.
  MeasuredScroll scroll(node_, 100.0f, true);
  scroll.SetWidths(400.0f, 200.0f, 0.0f);
  scroll.Reset();
  for (int frame = 0; frame < 200; ++frame) scroll.Update(1.0f / 60.0f);  // 1.3 s of sliding
  EXPECT_EQ(scroll.GetState(), ScrollText::kSliding);
  EXPECT_FLOAT_EQ(X(), 300.0f);  // do-not-move: the node stays
  scroll.SetWidths(100.0f, 200.0f, 0.0f);
  EXPECT_EQ(scroll.GetState(), ScrollText::kIdle);
  scroll.Update(1.0f);
  EXPECT_EQ(scroll.GetState(), ScrollText::kIdle);

  // Without a node nothing moves and nothing fails.
  ScrollText none(nullptr, 100.0f, false);
  none.Setup(10.0f);
  none.Reset();
  none.Update(5.0f);
  EXPECT_EQ(none.GetState(), ScrollText::kIdle);
}

}  // namespace
}  // namespace CommonLayout

namespace CommonLayout {
namespace {

// Real texts measured with the game's fonts on a screen.
// A script scroller whose text width is given directly.
class MeasuredScript : public ScrollScriptString {
 public:
  using ScrollScriptString::ScrollScriptString;
  void SetWidths(float text, float area, float margin) { Measure(text, area, margin); }
};

// A script-text node at (300, 40) with an area 200 x 40.
std::unique_ptr<LayoutAnime::LayAniObject> ScriptLayout(const char* text) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
  Pb::BaseItem* item = LayoutTest::Add(root, Pb::Script, "script");
  LayoutTest::SetVec2(LayoutTest::Base(item)->mutable_position(), 300.0f, 40.0f);
  Pb::TextParameter* p = item->mutable_texture_holder_item()
                             ->mutable_text_item()
                             ->mutable_text_parameter()
                             ->add_parameters();
  p->set_font(Pb::FACE_MAIN_LARGE);
  LayoutTest::SetSize(p->mutable_box_size(), 200.0f, 40.0f);
  p->set_text(text);
  return LayoutTest::Parse(message);
}

TEST(ScrollScriptStringTest, TheContentsSlideByTheOverflowWhileTheNodeStaysInPlace) {
  for (const bool doNotMove : {false, true}) {
    SCOPED_TRACE(doNotMove);
    std::unique_ptr<LayoutAnime::LayAniObject> layout = ScriptLayout("text");
    ASSERT_NE(layout, nullptr);
    auto* node =
        LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeScript>(layout->FindNode("script"));
    ASSERT_NE(node, nullptr);
    const float shown = doNotMove ? 0.0f : 1.0f;
    MeasuredScript scroll(node, 100.0f, doNotMove);
    scroll.SetWidths(250.0f, 200.0f, 0.0f);
    node->SetOffset({7.0f, 3.0f});
    scroll.Reset();
    EXPECT_EQ(scroll.GetState(), ScrollText::kWaitStart);
    EXPECT_FLOAT_EQ(node->GetOffset().x, 0.0f);
    EXPECT_FLOAT_EQ(node->GetOffset().y, 0.0f);
    scroll.Update(1.0f);
    scroll.Update(1.0f);
    EXPECT_EQ(scroll.GetState(), ScrollText::kWaitStart);
    // The frame that ends the wait already slides.
    scroll.Update(0.01f);
    EXPECT_EQ(scroll.GetState(), ScrollText::kSliding);
    EXPECT_FLOAT_EQ(node->GetOffset().x, -1.0f * shown);
    scroll.Update(0.2f);
    EXPECT_FLOAT_EQ(node->GetOffset().x, -21.0f * shown);
    scroll.Update(0.2f);
    scroll.Update(0.2f);
    EXPECT_EQ(scroll.GetState(), ScrollText::kWaitEnd);
    EXPECT_FLOAT_EQ(node->GetOffset().x, -50.0f * shown) << "stops exactly at the end";
    EXPECT_FLOAT_EQ(node->GetOffset().y, 0.0f);
    EXPECT_FLOAT_EQ(node->GetPosition().x, 300.0f);
    EXPECT_FLOAT_EQ(node->GetPosition().y, 40.0f);
    // End wait, fade-out and return count time, then the cycle starts
    // over from the beginning.
    scroll.Update(2.01f);
    EXPECT_EQ(scroll.GetState(), ScrollText::kFadingOut);
    scroll.Update(0.11f);
    EXPECT_EQ(scroll.GetState(), ScrollText::kReturning);
    EXPECT_FLOAT_EQ(node->GetOffset().x, -50.0f * shown);
    scroll.Update(0.11f);
    EXPECT_EQ(scroll.GetState(), ScrollText::kWaitStart);
    EXPECT_FLOAT_EQ(node->GetOffset().x, 0.0f);
    EXPECT_FLOAT_EQ(scroll.GetOffset(), 0.0f);
  }
  // Without a node the states still run.
  MeasuredScript none(nullptr, 100.0f, false);
  none.SetWidths(250.0f, 200.0f, 0.0f);
  none.Reset();
  none.Update(2.0f);
  none.Update(0.01f);
  EXPECT_EQ(none.GetState(), ScrollText::kSliding);
  EXPECT_FLOAT_EQ(none.GetOffset(), 1.0f);
}

class ScrollTextFontTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    LanguageTest::LinkResidentTestFonts();
    if (!screen_.Open()) GTEST_SKIP() << "no graphics device";
    Language::SetupFonts(Language::kJapanese);
  }
  void TearDown() override {
    layout_.reset();
    Language::ReleaseFonts();
    dav::FontCache::ClearRegistry();
    screen_.Close();
    PackageTest::TearDown();
  }
  // A text without fitting in an area 200 wide.
  LayoutAnime::LayoutNodeText* Build(const char* text) {
    Pb::LayoutManager message;
    Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
    Pb::BaseItem* item = LayoutTest::Add(root, Pb::Text, "name");
    Pb::TextParameter* p = item->mutable_texture_holder_item()
                               ->mutable_text_item()
                               ->mutable_text_parameter()
                               ->add_parameters();
    p->set_font(Pb::FACE_MAIN_LARGE);
    p->set_fit_x(Pb::FIT_NONE);
    LayoutTest::SetSize(p->mutable_box_size(), 200.0f, 40.0f);
    p->set_text(text);
    layout_ = LayoutTest::Parse(message);
    return LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(layout_->FindNode("name"));
  }

  LayoutTest::Screen screen_;
  std::unique_ptr<LayoutAnime::LayAniObject> layout_;
};

TEST_F(ScrollTextFontTest, SetupScrollsOnlyATextWiderThanItsArea) {
  {
    ScrollText scroll(Build("short"), 100.0f, false);
    scroll.Setup(10.0f);
    EXPECT_EQ(scroll.GetOverflow(), 0.0f);
    scroll.Reset();
    EXPECT_EQ(scroll.GetState(), ScrollText::kIdle);
  }
  ScrollText scroll(Build("a name far too long to be shown in its box at once"), 100.0f, false);
  scroll.Setup(10.0f);
  EXPECT_GT(scroll.GetOverflow(), 110.0f);
  scroll.Reset();
  EXPECT_EQ(scroll.GetState(), ScrollText::kWaitStart);
}

TEST_F(ScrollTextFontTest, SetupWithTextMeasuresTheGivenTextAsSetupMeasuresTheNodes) {
  const char* longText = "a name far too long to be shown in its box at once";
  ScrollText fromNode(Build(longText), 100.0f, false);
  fromNode.Setup(10.0f);
  ScrollText given(Build("short"), 100.0f, false);
  given.SetupWithText(10.0f, longText);
  EXPECT_GT(given.GetOverflow(), 110.0f);
  EXPECT_FLOAT_EQ(given.GetOverflow(), fromNode.GetOverflow());
  // A fitting text stops the cycle again.
  given.Reset();
  EXPECT_EQ(given.GetState(), ScrollText::kWaitStart);
  given.SetupWithText(10.0f, "short");
  EXPECT_EQ(given.GetOverflow(), 0.0f);
  EXPECT_EQ(given.GetState(), ScrollText::kIdle);
  ScrollText none(nullptr, 100.0f, false);
  none.SetupWithText(10.0f, longText);
  EXPECT_EQ(none.GetOverflow(), 0.0f);
}

TEST_F(ScrollTextFontTest, AScriptScrollerMeasuresTheLaidOutTextAgainstItsArea) {
  const char* longText = "a message far too long to be shown in its box at once";
  std::unique_ptr<LayoutAnime::LayAniObject> layout = ScriptLayout("short");
  auto* node =
      LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeScript>(layout->FindNode("script"));
  ASSERT_NE(node, nullptr);
  EXPECT_FLOAT_EQ(node->GetTextAreaSize().width, 200.0f);
  ScrollScriptString scroll(node, 100.0f, false);
  scroll.Setup(10.0f);
  EXPECT_EQ(scroll.GetOverflow(), 0.0f);
  scroll.Reset();
  EXPECT_EQ(scroll.GetState(), ScrollText::kIdle);

  const float shortWidth = node->GetTextWidth();
  EXPECT_GT(shortWidth, 0.0f);
  node->ApplyText(longText);
  EXPECT_STREQ(node->GetText(), longText);
  const float longWidth = node->GetTextWidth();
  EXPECT_GT(longWidth, 200.0f);
  scroll.Setup(10.0f);
  EXPECT_FLOAT_EQ(scroll.GetOverflow(), longWidth - 200.0f + 10.0f);
  scroll.Reset();
  EXPECT_EQ(scroll.GetState(), ScrollText::kWaitStart);
  // A fitting text stops the cycle again.
  node->ApplyText("short");
  scroll.Setup(10.0f);
  EXPECT_EQ(scroll.GetOverflow(), 0.0f);
  EXPECT_EQ(scroll.GetState(), ScrollText::kIdle);
}

TEST_F(ScrollTextFontTest, ALoopScrollerFillsItsTextToTheAreaAndDoublesIt) {
  for (const char* text : {"short", ""}) {
    SCOPED_TRACE(text);
    LayoutAnime::LayoutNodeText* node = Build(text);
    ScrollScriptStringLoop loop(node, 100.0f, false);
    loop.Setup(10.0f);
    const std::string shown = node->GetText();
    const std::string half = shown.substr(0, shown.size() / 2);
    EXPECT_EQ(half + half, shown);
    EXPECT_EQ(half.rfind(text, 0), 0u);
    EXPECT_GT(half.size(), std::string(text).size()) << "filled with full-width spaces";
    EXPECT_EQ(half.find_first_not_of("\u3000", std::string(text).size()), std::string::npos);
    // One copy covers the 200-wide area: the cycle slides by its width.
    EXPECT_GE(loop.GetOverflow(), 200.0f);
    EXPECT_LT(loop.GetOverflow(), 260.0f);
    EXPECT_EQ(loop.GetState(), ScrollText::kIdle);
    loop.Reset();
    EXPECT_EQ(loop.GetState(), ScrollText::kWaitStart);
  }
}

}  // namespace
}  // namespace CommonLayout
