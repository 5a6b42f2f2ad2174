#include "common/source/utility/drawing/layoutanime/effecttextnode.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/testsupport/textscreenfixture.h"

namespace LayoutAnime {
namespace {

using LayoutTest::Screen;
namespace Pb = LayoutAnimakerPb;

Pb::EffectTextParameter* Effect(Pb::BaseItem* item) {
  return item->mutable_texture_holder_item()
      ->mutable_text_item()
      ->mutable_effect_text_item()
      ->mutable_effect_text_parameter()
      ->add_parameters();
}

class EffectTextTest : public LayoutTest::TextScreenTest {
 protected:
  // An effect text "AB" at (100, 80) with a green glow of the given width.
  Pb::EffectTextParameter* AddGlowText(const char* name, bool glow, int width) {
    AddText(Pb::EffectText, name, 100, 80, 200, 60)->set_text("AB");
    Pb::BaseItem* item = &root_->mutable_children()->at(root_->children_size() - 1);
    Pb::EffectTextParameter* e = Effect(item);
    e->set_glow(glow);
    e->set_glow_size(width);
    e->mutable_glow_alpha()->set_constant(1.0f);
    e->mutable_glow_color()->set_single_color(true);
    LayoutTest::SetColor(e->mutable_glow_color()->mutable_color_top_left(), 0, 1, 0, 1);
    return e;
  }
  LayoutNodeEffectText* Node(const char* name) {
    return AsNodeOfClass<LayoutNodeEffectText>(layout_->FindNode(name));
  }
  static bool White(const std::array<int, 3>& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
  static bool Green(const std::array<int, 3>& p) { return p[1] > 60 && p[0] < 40 && p[1] > p[2]; }
};

TEST_F(EffectTextTest, TheTextAndItsGlowAreRenderedOnceIntoTheRegistryAndDrawnGlowUnderText) {
  AddGlowText("glow", true, 4);
  Build();
  LayoutNodeEffectText* node = Node("glow");
  ASSERT_NE(node, nullptr);
  int white = 0, green = 0, greenAbove = 0;
  DrawFrame();
  DrawFrame([&] {
    white = Count(100, 80, 300, 140, [](auto p) { return White(p); });
    green = Count(90, 70, 310, 150, [](auto p) { return Green(p); });
    greenAbove = Count(0, 0, 400, 40, [](auto p) { return Green(p); });
  });
  EXPECT_GT(white, 100) << "the glyphs";
  EXPECT_GT(green, 100) << "the glow round them";
  EXPECT_EQ(greenAbove, 0) << "the glow stays near the text";
  EXPECT_EQ(node->GetRenderCount(), 1) << "an unchanged text is not rendered again";
  EXPECT_TRUE(textures_->HasDictionary(node->GetTextKey()));
  EXPECT_TRUE(textures_->HasDictionary(node->GetEffectKey()));
  EXPECT_NE(node->GetEffectKey().find("G_AB"), std::string::npos);

  // A changed text renders anew; changed back, it finds its textures.
  node->SetText("CD", false);
  DrawFrame();
  EXPECT_EQ(node->GetRenderCount(), 2);
  node->SetText("AB", false);
  DrawFrame();
  EXPECT_EQ(node->GetRenderCount(), 2);
  layout_.reset();
}

TEST_F(EffectTextTest, WithTheEffectOffOnlyTheTextTextureIsMadeAndDrawn) {
  AddGlowText("plain", false, 4);
  Build();
  LayoutNodeEffectText* node = Node("plain");
  int white = 0, green = 0;
  DrawFrame();
  DrawFrame([&] {
    white = Count(100, 80, 300, 140, [](auto p) { return White(p); });
    green = Count(90, 70, 310, 150, [](auto p) { return Green(p); });
  });
  EXPECT_GT(white, 100);
  EXPECT_EQ(green, 0);
  EXPECT_TRUE(textures_->HasDictionary(node->GetTextKey()));
  EXPECT_FALSE(textures_->HasDictionary(node->GetEffectKey()));
  EXPECT_EQ(node->GetEffectSprite().GetTemplate().GetMaterial().samplers.size(), 0u)
      << "the glow sprite never had a texture";
}

TEST_F(EffectTextTest, KeysNameTheDrawerStyleAndTextAndANegativeWidthCountsAsZero) {
  AddGlowText("a", true, 0);
  AddGlowText("b", true, 0);
  AddGlowText("negative", true, -5);
  Pb::EffectTextParameter* wide = AddGlowText("wide", true, 6);
  wide->set_glow_blend_mode(Pb::BLEND_ADD);
  Build();
  DrawFrame();  // the nodes take their texts
  NodeRenderContext context;
  const std::string a = Node("a")->MakeCacheKey(context, false);
  EXPECT_NE(a, Node("b")->MakeCacheKey(context, false)) << "each node its own drawer";
  EXPECT_EQ(Node("a")->GetStyleDigest(context), Node("b")->GetStyleDigest(context));
  EXPECT_EQ(Node("negative")->GetStyleDigest(context), Node("a")->GetStyleDigest(context));
  EXPECT_EQ(Node("negative")->GetEffectWidth(), 0);
  EXPECT_NE(Node("wide")->GetStyleDigest(context), Node("a")->GetStyleDigest(context));
  EXPECT_EQ(a.substr(a.size() - 2), "AB");
  NodeRenderContext tinted;
  tinted.corners[0] = {0.5f, 0.5f, 0.5f, 1.0f};
  EXPECT_NE(Node("a")->GetStyleDigest(tinted), Node("a")->GetStyleDigest(context));

  // Field 130 at 0 draws the glow with blend mode 1, at 3 with mode 2.
  const auto blendOf = [](int mode) {
    dav::Sprite sprite;
    sprite.SetBlendMode(mode);
    return sprite.GetTemplate().renderState;
  };
  dav::Sprite sprite;
  Node("a")->SetupSprite(&sprite, context, true);
  EXPECT_EQ(sprite.GetTemplate().renderState.m_blend_dst_factor_rgb,
            blendOf(1).m_blend_dst_factor_rgb);
  EXPECT_EQ(sprite.GetTemplate().renderState.m_blend_src_factor_rgb,
            blendOf(1).m_blend_src_factor_rgb);
  Node("wide")->SetupSprite(&sprite, context, true);
  EXPECT_EQ(sprite.GetTemplate().renderState.m_blend_dst_factor_rgb,
            blendOf(2).m_blend_dst_factor_rgb);

  // A screen recolours the glow: corner 0 of the current animation.
  Node("a")->SetEffectColor(1.0f, 0.0f, 0.0f, 0.5f);
  const Color4 c = Node("a")->GetEffectColor(3);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 0.0f);
  EXPECT_FLOAT_EQ(c.a, 0.5f);
  EXPECT_FLOAT_EQ(Node("a")->GetEffectStrength(), 1.0f);
}

TEST(EffectTextDataLessTest, ANodeWithoutItemAnswersDefaultsAndDrawsNothing) {
  LayoutNodeEffectText none(nullptr, nullptr);
  EXPECT_FALSE(none.IsEffectOn());
  EXPECT_EQ(none.GetEffectStrength(), 0.0f);
  EXPECT_EQ(none.GetEffectColor(2).a, 1.0f);
  NodeRenderContext context;
  EXPECT_EQ(none.Draw(&context, nullptr), nullptr);
}

}  // namespace
}  // namespace LayoutAnime
