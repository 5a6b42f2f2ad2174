#include "common/source/utility/drawing/layoutanime/textnode.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/testsupport/findnode.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "engine/drawer/textdrawer.h"
#include "engine/font/fontcache.h"
#include "engine/font/testsupport/testfonts.h"

namespace {

namespace Pb = LayoutAnimakerPb;
using LayoutAnime::Color4;
using LayoutAnime::LayAniObject;
using LayoutAnime::LayoutNodeText;
using LayoutAnime::NodeRenderContext;
using LayoutTest::Add;
using LayoutTest::Base;
using LayoutTest::Corner;
using LayoutTest::Node;
using LayoutTest::SetSize;
using LayoutTest::SetVec2;

constexpr int kDecide = 12;
constexpr int kCancel = 13;

// A text record of every animation of `item` (added when missing).
Pb::TextParameter* Text(Pb::BaseItem* item, int animation = 0) {
  auto* list = item->mutable_texture_holder_item()->mutable_text_item()->mutable_text_parameter();
  while (list->parameters_size() <= animation) list->add_parameters();
  return list->mutable_parameters(animation);
}

// The text a draw hands to the drawer.
std::string Shown(LayoutNodeText* node) {
  NodeRenderContext context;
  node->UpdateDrawer(&context, nullptr, false);
  return static_cast<const LayoutNodeText*>(node)->GetDrawer()->text;
}

// The sample data folder, with the "messagestring" table (12 "決定", 13
// "キャンセル") loaded as start-up loads it and the common data that keeps
// it.
class TextNodeTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    WriteFile("data/language/japanese/messagestring.tbl",
              LanguageTest::BuildTable({{kDecide, "決定"}, {kCancel, "キャンセル"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Initialize();
  }
  void TearDown() override {
    layout_.reset();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    Language::UnloadTable("messagestring");
    PackageTest::TearDown();
  }

  Pb::LayoutManager message_;
  std::unique_ptr<LayAniObject> layout_;
};

TEST_F(TextNodeTest, AMessageIdWinsOverTheLiteralTextUntilItIsCleared) {
  Pb::BaseItem* root = LayoutTest::Fill(message_.mutable_root(), Pb::Root, "root", 0, {100, 100});
  Pb::BaseItem* label = Add(root, Pb::Text, "label", 0, {100, 100});
  Text(label, 0)->set_text_id(kDecide);
  Text(label, 0)->set_text("literal");
  Text(label, 1)->set_text_id(kCancel);
  Pb::BaseItem* unknown = Add(root, Pb::Text, "unknown");
  Text(unknown)->set_text_id(99);
  Text(unknown)->set_text("kept");
  layout_ = LayoutTest::Parse(message_);
  LayoutNodeText* text = Node<LayoutNodeText>(layout_.get(), "label");

  EXPECT_EQ(Shown(text), "決定");
  text->SetText("Start", false);
  EXPECT_EQ(Shown(text), "決定") << "the id of the animation stays";
  EXPECT_STREQ(text->GetText(), "Start");
  text->SetStringId(0, false);
  EXPECT_EQ(Shown(text), "Start");
  EXPECT_EQ(text->GetShownText(), "Start");
  layout_->SetAnime(1, 0.0f, false, false, 1.0f, false);
  EXPECT_EQ(Shown(text), "キャンセル") << "the other animation keeps its message";

  // ApplyText writes the literal: the given text, or the text shown.
  text->ApplyText(nullptr, false);
  EXPECT_STREQ(text->GetText(), "キャンセル");
  EXPECT_EQ(text->GetStringId(), kCancel);
  text->ApplyText("given", false);
  EXPECT_STREQ(text->GetText(), "given");

  // A text for every animation clears every id.
  text->SetText("Both", true);
  EXPECT_EQ(Shown(text), "Both");
  layout_->SetAnime(0, 0.0f, false, false, 1.0f, false);
  EXPECT_EQ(Shown(text), "Both");
  EXPECT_EQ(text->GetStringId(), 0);
  text->SetText(nullptr, false);
  EXPECT_EQ(Shown(text), "");

  // An id the table does not hold shows nothing; the literal stays.
  LayoutNodeText* missing = Node<LayoutNodeText>(layout_.get(), "unknown");
  EXPECT_EQ(Shown(missing), "");
  EXPECT_STREQ(missing->GetText(), "kept");

  // Without the table a message keeps what was shown and is not applied.
  text->SetStringId(kDecide, false);
  EXPECT_EQ(Shown(text), "決定");
  CommonDataManager::Release();
  text->SetStringId(kCancel, false);
  EXPECT_EQ(Shown(text), "決定");
  text->ApplyText(nullptr, false);
  EXPECT_STREQ(text->GetText(), "") << "nothing written";
}

TEST_F(TextNodeTest, TheDrawerGetsAreaSpacingFitsAlignmentsColoursShadowAndOutline) {
  Pb::BaseItem* root = LayoutTest::Fill(message_.mutable_root(), Pb::Root, "root");
  Pb::BaseItem* item = Add(root, Pb::Text, "caption");
  SetVec2(Base(item)->mutable_position(), 30.0f, 40.0f);
  const float corners[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
  LayoutTest::SetCornerColors(Base(item), corners);
  Pb::TextParameter* p = Text(item);
  p->set_font(Pb::FACE_SUB_MEDIUM);
  p->set_fit_x(Pb::FIT_SHRINK);
  p->set_fit_y(Pb::FIT_STRETCH);
  p->set_align_x(Pb::ALIGN_RIGHT);
  p->set_align_y(Pb::ALIGN_VMIDDLE);
  SetSize(p->mutable_box_size(), 200.0f, 40.0f);
  SetSize(p->mutable_spacing(), 2.0f, 4.0f);
  p->set_text("abc");
  p->set_shadow(true);
  p->mutable_shadow_offset()->set_x(3.0f);
  p->mutable_shadow_offset()->set_y(-1.0f);
  // One shadow colour: corner 0's, whatever the other corners hold.
  p->mutable_shadow_color()->set_single_color(true);
  LayoutTest::SetColor(p->mutable_shadow_color()->mutable_color_top_left(), 0, 0, 0, 0.5f);
  LayoutTest::SetColor(p->mutable_shadow_color()->mutable_color_bottom_right(), 1, 1, 1, 1);
  p->set_outline(true);
  p->set_outline_width(300);  // kept in 8 bits: 44
  LayoutTest::SetColor(p->mutable_outline_color()->mutable_color_top_left(), 1, 0, 0, 1);
  LayoutTest::SetColor(p->mutable_outline_color()->mutable_color_top_right(), 0, 1, 0, 1);
  layout_ = LayoutTest::Parse(message_);
  LayoutNodeText* text = Node<LayoutNodeText>(layout_.get(), "caption");

  NodeRenderContext context;
  context.corners[0] = {1.0f, 1.0f, 1.0f, 0.5f};
  text->UpdateDrawer(&context, nullptr, false);
  const dav::TextDrawer& d = *static_cast<const LayoutNodeText*>(text)->GetDrawer();
  EXPECT_EQ(d.fontKey, Language::GetMainFontId(Pb::FACE_SUB_MEDIUM));
  EXPECT_EQ(d.secondaryKey, Language::GetAlternateFontId(Pb::FACE_SUB_MEDIUM));
  EXPECT_EQ(d.position.x, 30.0f);
  EXPECT_EQ(d.boxSize.width, 200.0f);
  EXPECT_EQ(d.boxSize.height, 40.0f);
  EXPECT_EQ(d.letterSpacing, 2.0f);
  EXPECT_EQ(d.lineSpacing, 4.0f);
  EXPECT_EQ(d.horizontalFit, 1);
  EXPECT_EQ(d.verticalFit, 2);
  EXPECT_EQ(d.horizontalAlignment, 2);
  EXPECT_EQ(d.verticalAlignment, 1);
  // Four face corners (drawer order top-left, bottom-left, bottom-right,
  // top-right) times the context's, premultiplied; a white tint.
  EXPECT_FLOAT_EQ(d.GetTemplate().GetMaterial().alpha, 1.0f);
  EXPECT_EQ(Corner(d.cornerColors, 0), (std::array<float, 4>{0.5f, 0, 0, 0.5f}));
  EXPECT_EQ(Corner(d.cornerColors, 1), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(Corner(d.cornerColors, 2), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(Corner(d.cornerColors, 3), (std::array<float, 4>{0, 1, 0, 1}));
  // The single shadow colour tints, times the context's corner 0.
  EXPECT_TRUE(d.shadow);
  EXPECT_EQ(d.shadowOffset[0], 3.0f);
  EXPECT_EQ(d.shadowOffset[1], -1.0f);
  EXPECT_EQ((std::array<float, 4>{d.shadowColor[0], d.shadowColor[1], d.shadowColor[2],
                                  d.shadowColor[3]}),
            (std::array<float, 4>{0, 0, 0, 0.25f}));
  EXPECT_EQ(Corner(d.shadowCornerColors, 2), (std::array<float, 4>{1, 1, 1, 1}));
  // Outline corners, each times the context's corner 0 (the context uses
  // one colour).
  EXPECT_TRUE(d.outline);
  EXPECT_EQ(d.outlineWidth, 44);
  EXPECT_EQ(d.outlineColor[0], 1.0f);
  EXPECT_EQ(Corner(d.outlineCornerColors, 0), (std::array<float, 4>{0.5f, 0, 0, 0.5f}));
  EXPECT_EQ(Corner(d.outlineCornerColors, 3), (std::array<float, 4>{0, 0.5f, 0, 0.5f}));
  EXPECT_EQ(d.text, "abc");

  // Offscreen: at the origin, without the parent's alpha.
  text->UpdateDrawer(&context, nullptr, true);
  EXPECT_EQ(d.position.x, 30.0f) << "the transform is left as it was";
  EXPECT_EQ(Corner(d.cornerColors, 0), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(d.shadowColor[3], 0.5f);

  // Nothing changed since the last update: the drawer is not dirtied.
  text->GetDrawer()->dirty = false;
  text->UpdateDrawer(&context, nullptr, true);
  EXPECT_FALSE(d.IsDirty());

  // Getters of the same record.
  EXPECT_EQ(text->GetTextStyle(), Pb::FACE_SUB_MEDIUM);
  EXPECT_EQ(text->GetOutlineWidth(), 44);
  EXPECT_TRUE(text->IsShadowSingleColor());
  EXPECT_FALSE(text->IsOutlineSingleColor());
  EXPECT_EQ(text->GetShadowColor(3).a, 0.5f) << "corner 0's colour";
  EXPECT_EQ(text->GetOutlineColor(1).g, 1.0f);
  EXPECT_EQ(text->GetSpacing().height, 4.0f);
  // A new line spacing keeps the letter spacing and reaches the drawer.
  text->SetLineSpacing(40.0f, false);
  EXPECT_EQ(text->GetSpacing().width, 2.0f);
  EXPECT_EQ(text->GetSpacing().height, 40.0f);
  text->UpdateDrawer(&context, nullptr, true);
  EXPECT_EQ(d.letterSpacing, 2.0f);
  EXPECT_EQ(d.lineSpacing, 40.0f);
  text->SetTextAreaSize(80.0f, 20.0f, false);
  EXPECT_EQ(text->GetTextAreaSize().width, 80.0f);
  text->SetRenderParameters(true, 199, Pb::STENCIL_EQUAL, Pb::STENCIL_OP_KEEP);
  EXPECT_TRUE(text->GetStencilEnable());
  EXPECT_EQ(text->GetStencilRef(), 199u);
  EXPECT_EQ(text->GetStencilFunc(), Pb::STENCIL_EQUAL);
}

TEST(TextNode, TheDataLessNodeAnswersNeutralValues) {
  LayoutNodeText none(nullptr, nullptr);
  none.SetText("x", true);
  none.SetStringId(3, false);
  EXPECT_EQ(none.GetText(), nullptr);
  EXPECT_EQ(none.GetStringId(), 0);
  EXPECT_EQ(none.GetHorizontalAlignment(), 1);
  EXPECT_EQ(none.GetVerticalAlignment(), 1);
  EXPECT_EQ(none.GetShadowColor(2).a, 1.0f);
  EXPECT_FALSE(none.IsOutlineSingleColor());
  EXPECT_EQ(none.GetTextAreaSize().width, 0.0f);
  EXPECT_EQ(none.GetDrawer(), nullptr);
  NodeRenderContext context;
  EXPECT_EQ(none.Draw(&context, nullptr), nullptr);
}

// ---- On screen -------------------------------------------------------------------

// The language fonts of the sample data (the system's Noto Sans CJK and
// DejaVu Sans under the game's file names) set up for Japanese, on screen.
class TextNodeGlTest : public TextNodeTest {
 protected:
  void SetUp() override {
    TextNodeTest::SetUp();
    LanguageTest::LinkResidentTestFonts();
    if (!screen_.Open()) GTEST_SKIP() << "no graphics device";
    Language::SetupFonts(Language::kJapanese);
    root_ =
        LayoutTest::FillRootWithBackdrop(&message_, float(screen_.kWidth), float(screen_.kHeight));
  }
  void TearDown() override {
    layout_.reset();
    Language::ReleaseFonts();
    dav::FontCache::ClearRegistry();
    screen_.Close();
    TextNodeTest::TearDown();
  }

  // A text of style FACE_MAIN_LARGE at (x, y) in an area.
  Pb::TextParameter* AddText(const char* name, float x, float y, float width, float height) {
    Pb::BaseItem* item = Add(root_, Pb::Text, name);
    SetVec2(Base(item)->mutable_position(), x, y);
    Pb::TextParameter* p = Text(item);
    p->set_font(Pb::FACE_MAIN_LARGE);
    SetSize(p->mutable_box_size(), width, height);
    return p;
  }

  // Two frames (the second draws the settled glyph atlas); `inspect` reads
  // the second.
  template <typename Inspect>
  void Frames(Inspect inspect) {
    LayoutTest::Screen::Frame([this] { layout_->Draw(nullptr, nullptr); });
    LayoutTest::Screen::Frame([this] { layout_->Draw(nullptr, nullptr); }, inspect);
  }

  LayoutTest::Screen screen_;
  Pb::BaseItem* root_ = nullptr;
};

// A sliding name runs past its box; the box's base writes the name's
// stencil reference, so the name shows over the base only, wherever the
// slide has moved it. The same words without the stencil run on.
TEST_F(TextNodeGlTest, AStencilledTextShowsOnlyOverTheBaseThatWroteItsReference) {
  constexpr uint32_t kReference = 7;
  const auto stencil = [](Pb::BaseItem* item, Pb::StencilFunc function, Pb::StencilOp operation) {
    Pb::BaseParameter* record = Base(item);
    record->set_stencil_enabled(true);
    record->set_stencil_func(function);
    record->set_stencil_op(operation);
    record->set_stencil_ref(kReference);
  };
  Pb::BaseItem* base = Add(root_, Pb::FillRect, "base");
  SetVec2(Base(base)->mutable_position(), 40.0f, 20.0f);
  SetSize(base->mutable_primitive_item()
              ->mutable_fill_rect_item()
              ->mutable_fill_rect_parameter()
              ->add_parameters()
              ->mutable_size(),
          120.0f, 60.0f);
  LayoutTest::SetSingleColor(Base(base), 0.0f, 0.0f, 0.0f, 1.0f);
  stencil(base, Pb::STENCIL_ALWAYS, Pb::STENCIL_OP_REPLACE);
  for (const auto& [name, y] : {std::pair{"clipped", 20.0f}, std::pair{"free", 120.0f}}) {
    Pb::TextParameter* p = AddText(name, 40.0f, y, 120.0f, 60.0f);
    p->set_text("ABCDEFGHIJKLMNOP");
    p->set_fit_x(Pb::FIT_NONE);
    p->set_align_x(Pb::ALIGN_LEFT);
  }
  stencil(root_->mutable_children(root_->children_size() - 2), Pb::STENCIL_EQUAL,
          Pb::STENCIL_OP_KEEP);
  layout_ = LayoutTest::Parse(message_);
  ASSERT_NE(layout_, nullptr);
  LayoutNodeText* clipped = Node<LayoutNodeText>(layout_.get(), "clipped");
  ASSERT_TRUE(clipped->GetStencilEnable());

  // White glyph pixels of the rows [top, top + 60) left of, inside and
  // right of the box's columns [40, 160).
  const auto white = [](int top) {
    std::array<int, 3> counts{};
    for (int y = top; y < top + 60; ++y) {
      for (int x = 0; x < LayoutTest::Screen::kWidth; ++x) {
        const std::array<int, 3> p = LayoutTest::Screen::Pixel(x, y);
        if (p[0] > 160 && p[1] > 160 && p[2] > 160) ++counts[x < 40 ? 0 : x < 160 ? 1 : 2];
      }
    }
    return counts;
  };
  // At rest and slid left by 60 (as a marquee moves it).
  for (float shift : {0.0f, -60.0f}) {
    SCOPED_TRACE(shift);
    clipped->SetPosition(40.0f + shift, 20.0f, false);
    Node<LayoutNodeText>(layout_.get(), "free")->SetPosition(40.0f + shift, 120.0f, false);
    Frames([&] {
      const std::array<int, 3> inBox = white(20);
      const std::array<int, 3> free = white(120);
      EXPECT_GT(inBox[1], 100) << "the words show over the base";
      EXPECT_EQ(inBox[0], 0) << "nothing left of the box";
      EXPECT_EQ(inBox[2], 0) << "nothing right of the box";
      EXPECT_GT(free[2], 100) << "the free words run past the box";
      if (shift < 0.0f) {
        EXPECT_GT(free[0], 20) << "and slid left of it";
      }
    });
  }
}

TEST_F(TextNodeGlTest, TextsAreLaidOutOnScreenWithTheirLinesFitsAndAlignment) {
  // The decide message in white with a red outline.
  Pb::TextParameter* decide = AddText("decide", 20, 20, 200, 60);
  decide->set_text_id(kDecide);
  decide->set_outline(true);
  decide->set_outline_width(3);
  decide->mutable_outline_color()->set_single_color(true);
  LayoutTest::SetColor(decide->mutable_outline_color()->mutable_color_top_left(), 1, 0, 0, 1);
  AddText("lf", 0, 120, 100, 40)->set_text("A\nB");
  AddText("crlf", 0, 120, 100, 40)->set_text("A\r\nB");
  AddText("one", 0, 120, 100, 40)->set_text("A");
  AddText("long", 0, 120, 20, 40)->set_text("ABCDEFGH");
  Pb::TextParameter* shrink = AddText("shrink", 0, 120, 400, 40);
  shrink->set_text("AB");
  shrink->set_fit_x(Pb::FIT_SHRINK);
  Pb::TextParameter* stretch = AddText("stretch", 0, 120, 400, 40);
  stretch->set_text("AB");
  stretch->set_fit_x(Pb::FIT_STRETCH);
  Pb::TextParameter* centred = AddText("centred", 300, 200, 0, 0);
  centred->set_text("AB");
  centred->set_align_x(Pb::ALIGN_HMIDDLE);
  centred->set_align_y(Pb::ALIGN_VMIDDLE);
  layout_ = LayoutTest::Parse(message_);
  for (const char* hidden : {"lf", "crlf", "one", "long", "shrink", "stretch", "centred"}) {
    Node<LayoutNodeText>(layout_.get(), hidden)->SetVisible(false, true);
  }

  Frames([] {
    int white = 0, red = 0;
    for (int y = 20; y < 100; ++y) {
      for (int x = 20; x < 220; ++x) {
        const std::array<int, 3> p = LayoutTest::Screen::Pixel(x, y);
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++white;
        if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++red;
      }
    }
    EXPECT_GT(white, 300) << "two large kanji";
    EXPECT_GT(red, 100) << "outlined in red";
    EXPECT_TRUE(LayoutTest::Near(LayoutTest::Screen::Pixel(300, 20), 0, 0, 127)) << "beside them";
  });

  auto bounds = [this](const char* name) {
    return Node<LayoutNodeText>(layout_.get(), name)->GetTextBounds();
  };
  auto height = [](const dav::math::Rect& r) { return r.bottom - r.top; };
  auto width = [](const dav::math::Rect& r) { return r.right - r.left; };
  NodeRenderContext context;
  for (const char* name : {"lf", "crlf", "one", "long", "shrink", "stretch", "centred"}) {
    Node<LayoutNodeText>(layout_.get(), name)->UpdateDrawer(&context, nullptr, false);
  }
  EXPECT_GT(height(bounds("lf")), 1.5f * height(bounds("one"))) << "two lines";
  EXPECT_FLOAT_EQ(height(bounds("crlf")), height(bounds("lf"))) << "CR LF is one break";
  EXPECT_GT(width(bounds("long")), 20.0f) << "no wrapping: past the area";
  EXPECT_LT(width(bounds("shrink")), 200.0f) << "a narrow text keeps its size";
  EXPECT_FLOAT_EQ(width(bounds("stretch")), 400.0f) << "scaled to the area";
  const dav::math::Rect middle = bounds("centred");
  EXPECT_NEAR((middle.left + middle.right) / 2.0f, 300.0f, 0.5f);
  EXPECT_NEAR((middle.top + middle.bottom) / 2.0f, 200.0f, 0.5f);
}

}  // namespace
