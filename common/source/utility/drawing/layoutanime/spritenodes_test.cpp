#include "common/source/utility/drawing/layoutanime/spritenodes.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/source/system/drawing/texturecache.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/testsupport/findnode.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "engine/layer/view.h"
#include "engine/scenegraph/scene.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/layoutsample/zipwriter.h"

namespace {

namespace Pb = LayoutAnimakerPb;
using LayoutAnime::Color4;
using LayoutAnime::LayAniObject;
using LayoutAnime::LayoutNodeController;
using LayoutAnime::LayoutNodeSprite;
using LayoutAnime::NodeRenderContext;
using LayoutTest::Add;
using LayoutTest::Base;
using LayoutTest::Corner;
using LayoutTest::Near;
using LayoutTest::Node;
using LayoutTest::SetSize;
using LayoutTest::SetVec2;

// A sprite showing (u, v, tw, th) of `texture` at (x, y), w x h large, with
// nearest filtering.
Pb::BaseItem* AddSprite(Pb::BaseItem* parent, const char* name, const char* texture, float x,
                        float y, float u, float v, float tw, float th, float w, float h) {
  Pb::BaseItem* sprite = Add(parent, Pb::Sprite, name);
  SetVec2(Base(sprite)->mutable_position(), x, y);
  Pb::TextureHolderItem* holder = sprite->mutable_texture_holder_item();
  holder->set_texture_name(texture);
  Pb::SpriteParameter* p = holder->mutable_sprite_parameter()->add_parameters();
  p->set_filter(Pb::FILTER_NEAREST);
  SetVec2(p->mutable_texture_origin(), u, v);
  SetSize(p->mutable_texture_size(), tw, th);
  SetSize(p->mutable_size(), w, h);
  return sprite;
}

// ---- Parameters and setters ----------------------------------------------------

TEST(SpriteNode, ParametersAreReadAtTheLocalTimeAndSettersWriteConstants) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root", 0, {100, 100});
  Pb::BaseItem* item = AddSprite(root, "icon", "quad", 0, 0, 4, 8, 16, 12, 40, 30);
  Pb::SpriteParameter* first =
      item->mutable_texture_holder_item()->mutable_sprite_parameter()->mutable_parameters(0);
  // An animated size without keys reads as twice its constant.
  first->mutable_size()->set_animated(true);
  first->mutable_flip_y()->set_constant(true);
  Pb::SpriteParameter* second =
      item->mutable_texture_holder_item()->mutable_sprite_parameter()->add_parameters();
  SetSize(second->mutable_size(), 10, 10);
  Pb::BaseItem* fading = AddSprite(root, "fading", "quad", 0, 0, 0, 0, 16, 16, 16, 16);
  Base(fading)->mutable_color()->set_single_color(false);
  auto layout = LayoutTest::Parse(message);
  LayoutNodeSprite* icon = Node<LayoutNodeSprite>(layout.get(), "icon");

  EXPECT_FLOAT_EQ(icon->GetSize().width, 80.0f);
  EXPECT_FLOAT_EQ(icon->GetTexturePosition().y, 8.0f);
  EXPECT_FLOAT_EQ(icon->GetTextureSize().width, 16.0f);
  EXPECT_TRUE(icon->IsFlipY());
  EXPECT_FALSE(icon->IsFlipX());
  // Setting the constant of an animated size shifts the whole animation.
  icon->SetSize(50.0f, 30.0f);
  EXPECT_FLOAT_EQ(icon->GetSize().width, 100.0f);
  icon->SetTexturePosition(1.0f, 2.0f);
  icon->SetTextureSize(3.0f, 4.0f);
  EXPECT_FLOAT_EQ(icon->GetTexturePosition().x, 1.0f);
  EXPECT_FLOAT_EQ(icon->GetTextureSize().height, 4.0f);

  icon->SetFlipX(true, false);
  layout->SetAnime(1, 0.0f, false, false, 1.0f, false);
  EXPECT_FALSE(icon->IsFlipX()) << "the other animation keeps its flip";
  EXPECT_FLOAT_EQ(icon->GetSize().width, 10.0f);
  icon->SetFlipX(true, true);
  EXPECT_TRUE(icon->IsFlipX());
  layout->SetAnime(0, 0.0f, false, false, 1.0f, false);
  EXPECT_TRUE(icon->IsFlipX());

  // Texture setters and the alpha they may set.
  dav::Texture texture;
  icon->SetTextureAlpha(&texture, -1.0f);
  EXPECT_EQ(icon->GetTexture(), &texture);
  EXPECT_FLOAT_EQ(icon->GetColor().a, 1.0f) << "a negative alpha keeps the node's";
  icon->SetTextureAlpha(nullptr, 0.0f);
  EXPECT_EQ(icon->GetTexture(), nullptr);
  EXPECT_FLOAT_EQ(icon->GetColor().a, 0.0f);
  Drawing::TextureCache::Entry iconEntry;
  iconEntry.fade = 0.25f;
  iconEntry.texture = &texture;
  icon->SetTextureRef(iconEntry, true);
  EXPECT_EQ(icon->GetTexture(), &texture);
  EXPECT_FLOAT_EQ(icon->GetColor().a, 0.25f);
  icon->SetTexture(nullptr, 1.0f, false);
  EXPECT_FLOAT_EQ(icon->GetColor().a, 0.25f);
  // Four corner colours all take the new alpha.
  LayoutNodeSprite* fade = Node<LayoutNodeSprite>(layout.get(), "fading");
  fade->SetTextureAlpha(&texture, 0.5f);
  for (int corner = 0; corner < 4; ++corner) EXPECT_FLOAT_EQ(fade->GetVertexColor(corner).a, 0.5f);

  // The data-less node answers zeros and keeps nothing.
  LayoutNodeSprite none(nullptr, nullptr);
  none.SetTexture(&texture, 1.0f, true);
  none.SetSize(5.0f, 5.0f);
  EXPECT_EQ(none.GetTexture(), nullptr);
  EXPECT_FLOAT_EQ(none.GetSize().width, 0.0f);
  NodeRenderContext context;
  EXPECT_EQ(none.Draw(&context, nullptr), nullptr);
}

TEST(SpriteNode, TheSpriteDrawerTakesColourBlendStencilAndSamplingFromNodeAndContext) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
  Pb::BaseItem* plain = AddSprite(root, "plain", "quad", 10, 20, 0, 0, 8, 8, 8, 8);
  LayoutTest::SetSingleColor(Base(plain), 0.5f, 1.0f, 1.0f, 0.5f);
  Base(plain)->mutable_priority()->set_constant(3);
  SetVec2(Base(plain)->mutable_pivot(), 4.0f, 2.0f);
  Pb::SpriteParameter* sampling =
      plain->mutable_texture_holder_item()->mutable_sprite_parameter()->mutable_parameters(0);
  sampling->set_filter(Pb::FILTER_LINEAR);
  sampling->set_wrap(Pb::WRAP_MIRRORED_REPEAT);
  Pb::BaseItem* cornered = AddSprite(root, "cornered", "quad", 0, 0, 0, 0, 8, 8, 8, 8);
  const float corners[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
  LayoutTest::SetCornerColors(Base(cornered), corners);
  Base(cornered)->set_blend_mode(Pb::BLEND_ADD);
  Base(cornered)->set_stencil_enabled(true);
  Base(cornered)->set_stencil_func(Pb::STENCIL_EQUAL);
  Base(cornered)->set_stencil_op(Pb::STENCIL_OP_REPLACE);
  Base(cornered)->set_stencil_ref(7);
  auto layout = LayoutTest::Parse(message);

  NodeRenderContext context;
  context.priority = 10;
  context.blendMode = 4;
  context.corners[0] = {1.0f, 0.5f, 1.0f, 1.0f};
  context.corners[3] = {1.0f, 1.0f, 1.0f, 0.5f};
  context.stencilOn = 1;
  context.stencilFunc = Pb::STENCIL_ALWAYS;
  context.stencilOp = Pb::STENCIL_OP_INCR;
  context.stencilRef = 2;
  const NodeRenderContext before = context;

  // One colour in a context of one colour: the drawer colour, white
  // corners; the container's stencil with the alpha test.
  dav::Sprite a;
  Node<LayoutNodeSprite>(layout.get(), "plain")->ApplyToSpriteDrawer(&a, context);
  EXPECT_EQ(a.renderObject.priority, 13);
  EXPECT_EQ(a.position.x, 14.0f);
  EXPECT_EQ(a.position.y, 22.0f);
  EXPECT_EQ(a.pivot.x, 4.0f);
  const dav::Material& material = a.renderObject.GetMaterial();
  EXPECT_FLOAT_EQ(material.ambient.r, 0.25f);  // 0.5 x 1 x alpha 0.5
  EXPECT_FLOAT_EQ(material.ambient.g, 0.25f);  // 1 x 0.5 x 0.5
  EXPECT_FLOAT_EQ(material.alpha, 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Corner(a, i), (std::array<float, 4>{1, 1, 1, 1}));
  const dav::RenderState& sa = a.renderObject.renderState;
  EXPECT_TRUE(sa.m_stencil_test_enable);
  EXPECT_EQ(sa.m_stencil_test_func, Pb::STENCIL_ALWAYS);
  EXPECT_EQ(sa.m_stencil_test_ref, 2u);
  EXPECT_EQ(sa.m_stencil_op_depth_pass, Pb::STENCIL_OP_INCR);
  EXPECT_TRUE(sa.m_alpha_test_enable);
  EXPECT_EQ(sa.m_alpha_test_func, 4);  // greater than 0
  EXPECT_EQ(sa.m_alpha_test_ref, 0.0f);
  EXPECT_EQ(a.textureBinding.minFilter, 1);
  EXPECT_EQ(a.textureBinding.magFilter, 1);
  EXPECT_EQ(a.textureBinding.wrapS, 1);
  EXPECT_EQ(a.textureBinding.wrapT, 1);
  EXPECT_EQ(a.renderObject.renderState.m_blend_dst_factor_rgb, 2) << "the context's multiply";

  // The same node under a container of four colours: the corners carry it.
  context.singleColor = 0;
  dav::Sprite b;
  Node<LayoutNodeSprite>(layout.get(), "plain")->ApplyToSpriteDrawer(&b, context);
  EXPECT_FLOAT_EQ(b.renderObject.GetMaterial().alpha, 1.0f);
  EXPECT_EQ(Corner(b, 0), (std::array<float, 4>{0.25f, 0.25f, 0.5f, 0.5f}));     // top-left
  EXPECT_EQ(Corner(b, 2), (std::array<float, 4>{0.125f, 0.25f, 0.25f, 0.25f}));  // bottom-right

  // Four corners (drawer corners run top-left, bottom-left, bottom-right,
  // top-right), its own blend mode and stencil.
  context.singleColor = 1;
  dav::Sprite c;
  Node<LayoutNodeSprite>(layout.get(), "cornered")->ApplyToSpriteDrawer(&c, context);
  EXPECT_EQ(Corner(c, 0), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(Corner(c, 1), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(Corner(c, 2), (std::array<float, 4>{0.25f, 0.25f, 0.25f, 0.25f}));
  EXPECT_EQ(Corner(c, 3), (std::array<float, 4>{0, 1, 0, 1}));
  EXPECT_EQ(c.renderObject.renderState.m_blend_dst_factor_rgb, 1) << "its own additive mode";
  EXPECT_EQ(c.renderObject.renderState.m_stencil_test_func, Pb::STENCIL_EQUAL);
  EXPECT_EQ(c.renderObject.renderState.m_stencil_test_ref, 7u);
  EXPECT_EQ(c.renderObject.renderState.m_stencil_op_fail, Pb::STENCIL_OP_REPLACE);
  EXPECT_EQ(c.textureBinding.minFilter, 0);

  // Without a stencil anywhere the alpha test goes off again.
  context.stencilOn = 0;
  Node<LayoutNodeSprite>(layout.get(), "plain")->ApplyToSpriteDrawer(&a, context);
  EXPECT_FALSE(a.renderObject.renderState.m_stencil_test_enable);
  EXPECT_FALSE(a.renderObject.renderState.m_alpha_test_enable);

  // A sprite is a leaf: the context is left as it was.
  context.stencilOn = before.stencilOn;
  EXPECT_EQ(context.priority, before.priority);
  EXPECT_EQ(context.blendMode, before.blendMode);
}

TEST(ControllerNode, ButtonMasksChooseTheGlyphKindAndNegativeIdsHide) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
  Add(root, Pb::Controller, "glyph")
      ->mutable_controller_item()
      ->set_button_id(Pb::CONTROLLER_BUTTON_5);
  auto layout = LayoutTest::Parse(message);
  LayoutNodeController* glyph = Node<LayoutNodeController>(layout.get(), "glyph");
  EXPECT_EQ(glyph->GetButtonId(), 5);
  struct Case {
    uint32_t mask;
    int kind;
  };
  const Case cases[] = {{0x1, 5},     {0x2, 4},    {0x4, 14},   {0x8, 17},    {0x10, 15},
                        {0x20, 16},   {0x40, 2},   {0x80, 0},   {0x100, 1},   {0x200, 3},
                        {0x400, 6},   {0x800, 10}, {0x1000, 7}, {0x2000, 11}, {0x4000, 8},
                        {0x8000, 12}, {0x3, 12},   {0, 12},     {0x10000, 12}};
  for (const Case& c : cases) {
    glyph->SetButtonMask(c.mask);
    EXPECT_EQ(glyph->GetButtonId(), c.kind) << c.mask;
  }
  EXPECT_EQ(glyph->GetItem()->controller_item().button_id(), 12);

  // A negative id hides the node (nothing is drawn, the parent comes back).
  glyph->SetButtonId(-1);
  EXPECT_EQ(glyph->GetButtonId(), -1);
  NodeRenderContext context;
  EXPECT_EQ(glyph->Draw(&context, nullptr), nullptr);
  EXPECT_TRUE(glyph->GetDrawer().IsDirty()) << "never set up";
  glyph->SetButtonId(3);
  EXPECT_EQ(glyph->GetItem()->controller_item().button_id(), 3);

  LayoutNodeController none(nullptr, nullptr);
  none.SetButtonId(2);
  EXPECT_EQ(none.GetButtonId(), -1);
}

// ---- On screen ---------------------------------------------------------------------

uint32_t Quadrants(int x, int y) {
  if (y < 8) return x < 8 ? 0xFF0000FFu : 0x00FF00FFu;
  return x < 8 ? 0x0000FFFFu : 0xFFFFFFFFu;
}
uint32_t LeftDark(int x, int) { return x < 8 ? 0x000000FFu : 0xFFFFFFFFu; }
uint32_t Yellow(int, int) { return 0xFFFF00FFu; }

// The screen with the file and decompression threads that read texture
// dictionaries, and one registry holding the dictionary "test": "quad"
// (16 x 16: red, green / blue, white quadrants) and "mask" (16 x 16, the
// left half black).
class SpriteNodesGlTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    if (!screen_.Open()) GTEST_SKIP() << "no graphics device";
    textures_ = std::make_unique<LayoutAnime::LayoutTexture>(0.0f);
    AddDictionary("test.txd", {{"quad", LayoutSample::RawTexture(16, 16, Quadrants)},
                               {"mask", LayoutSample::RawTexture(16, 16, LeftDark)}});
    root_ =
        LayoutTest::FillRootWithBackdrop(&message_, float(screen_.kWidth), float(screen_.kHeight));
  }
  void TearDown() override {
    layout_.reset();
    textures_.reset();
    screen_.Close();
    PackageTest::TearDown();
  }

  void AddDictionary(const char* name,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
    LayoutSample::ZipWriter zip;
    for (const auto& [entry, bytes] : entries) zip.Add(entry, bytes);
    const std::string image = zip.Finish();
    textures_->AddTxdData(reinterpret_cast<const uint8_t*>(image.data()), image.size(), name, true,
                          false, 16, 1.0f);
    textures_->Update(0.0f);
  }

  template <typename Inspect>
  void Frame(Inspect inspect) {
    LayoutTest::Screen::Frame([this] { layout_->Draw(textures_.get(), nullptr); }, inspect);
  }
  static std::array<int, 3> Pixel(int x, int y) { return LayoutTest::Screen::Pixel(x, y); }

  LayoutTest::Screen screen_;
  std::unique_ptr<LayoutAnime::LayoutTexture> textures_;
  Pb::LayoutManager message_;
  Pb::BaseItem* root_ = nullptr;
  std::unique_ptr<LayAniObject> layout_;
};

TEST_F(SpriteNodesGlTest, SpritesShowTheirSourceRectanglesFlippedTintedAndMasked) {
  AddSprite(root_, "whole", "quad", 10, 10, 0, 0, 16, 16, 32, 32);
  AddSprite(root_, "part", "quad", 60, 10, 8, 0, 8, 8, 24, 24);
  Pb::BaseItem* flipped = AddSprite(root_, "flipped", "quad", 100, 10, 0, 0, 16, 16, 32, 32);
  Pb::SpriteParameter* flips =
      flipped->mutable_texture_holder_item()->mutable_sprite_parameter()->mutable_parameters(0);
  flips->mutable_flip_x()->set_constant(true);
  flips->mutable_flip_y()->set_constant(true);
  LayoutTest::SetSingleColor(Base(AddSprite(root_, "tinted", "quad", 150, 10, 8, 8, 8, 8, 20, 20)),
                             1.0f, 0.5f, 0.0f, 1.0f);
  const float corners[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  LayoutTest::SetCornerColors(
      Base(AddSprite(root_, "cornered", "quad", 180, 10, 8, 8, 8, 8, 40, 40)), corners);
  Pb::BaseItem* masked = AddSprite(root_, "masked", "quad", 230, 10, 0, 0, 16, 16, 32, 32);
  Pb::SpriteItem* second = masked->mutable_texture_holder_item()->mutable_sprite_item();
  second->set_second_texture_name("mask");
  SetSize(second->mutable_sub_texture_parameter()->add_parameters()->mutable_texture_size(), 16,
          16);
  layout_ = LayoutTest::Parse(message_);

  Frame([] {
    struct Probe {
      const char* what;
      int x, y;
      uint32_t rgba;
      int tolerance;
    };
    const Probe probes[] = {
        {"top-left quadrant", 15, 15, 0xFF0000FF, 2},
        {"top-right quadrant", 35, 15, 0x00FF00FF, 2},
        {"bottom-left quadrant", 15, 35, 0x0000FFFF, 2},
        {"bottom-right quadrant", 35, 35, 0xFFFFFFFF, 2},
        {"beyond the sprite's size", 45, 15, 0x00007FFF, 2},
        {"the green quadrant alone", 62, 12, 0x00FF00FF, 2},
        {"the green quadrant alone, far corner", 82, 32, 0x00FF00FF, 2},
        {"flipped both ways: white top-left", 105, 15, 0xFFFFFFFF, 2},
        {"flipped both ways: blue top-right", 127, 15, 0x0000FFFF, 2},
        {"flipped both ways: red bottom-right", 127, 37, 0xFF0000FF, 2},
        {"white tinted orange", 160, 20, 0xFF7F00FF, 2},
        {"white under a red corner", 181, 11, 0xFF0000FF, 40},
        {"white under a blue corner", 181, 48, 0x0000FFFF, 40},
        {"white under a green corner", 218, 11, 0x00FF00FF, 40},
        {"masked out by the second texture", 235, 15, 0x00007FFF, 2},
        {"kept by the second texture", 255, 15, 0x00FF00FF, 2},
    };
    for (const Probe& p : probes) EXPECT_TRUE(Near(Pixel(p.x, p.y), p.rgba, p.tolerance)) << p.what;
  });
}

TEST_F(SpriteNodesGlTest, ScreensSwapTexturesAndAShownTextureOutlivesItsDictionary) {
  AddSprite(root_, "icon", "quad", 10, 10, 0, 0, 16, 16, 32, 32);
  AddSprite(root_, "late", "yellow", 60, 10, 0, 0, 8, 8, 16, 16);
  layout_ = LayoutTest::Parse(message_);
  LayoutNodeSprite* icon = Node<LayoutNodeSprite>(layout_.get(), "icon");
  LayoutNodeSprite* late = Node<LayoutNodeSprite>(layout_.get(), "late");
  Frame([] { EXPECT_TRUE(Near(Pixel(15, 15), 0xFF0000FF)); });
  EXPECT_EQ(late->GetTexture(), nullptr) << "no dictionary holds it yet";

  // A texture that turns up later is found by the next draw.
  AddDictionary("late.txd", {{"yellow", LayoutSample::RawTexture(8, 8, Yellow)}});
  Frame([] { EXPECT_TRUE(Near(Pixel(65, 15), 0xFFFF00FF)); });
  ASSERT_NE(late->GetTexture(), nullptr);

  // A screen's texture replaces the file's until it is set to none.
  icon->SetTexture(late->GetTexture(), 1.0f, false);
  Frame([] { EXPECT_TRUE(Near(Pixel(15, 15), 0xFFFF00FF)); });
  icon->SetTexture(nullptr, 1.0f, false);
  Frame([] { EXPECT_TRUE(Near(Pixel(15, 15), 0xFF0000FF)); });

  // The registry drops the dictionary; the sprite still holds its texture.
  const int live = Drawing::Texture::GetLiveCount();
  textures_->RemoveDictionary("test");
  EXPECT_EQ(Drawing::Texture::GetLiveCount(), live - 1) << "the unused mask went";
  Frame([] { EXPECT_TRUE(Near(Pixel(35, 35), 0xFFFFFFFF)); });
  layout_.reset();
  EXPECT_EQ(Drawing::Texture::GetLiveCount(), live - 2) << "the quad went with the sprite";
}

// The status, character and profile screens show a picture of their own
// registry by plain pointer (GetTexture): the sprite keeps it shown when
// the registry removes the picture's dictionary, or evicts it by its
// budget, while the sprite still shows it.
TEST_F(SpriteNodesGlTest, APictureGivenByPlainPointerOutlivesItsDictionary) {
  AddSprite(root_, "picture", "quad", 10, 10, 0, 0, 8, 8, 32, 32);
  layout_ = LayoutTest::Parse(message_);
  LayoutNodeSprite* picture = Node<LayoutNodeSprite>(layout_.get(), "picture");
  struct Case {
    const char* what;
    float budgetMiB;  // 0: none
  } cases[] = {{"dictionary removed", 0.0f}, {"dictionary evicted by the budget", 0.0001f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayoutAnime::LayoutTexture screenTextures(c.budgetMiB);
    LayoutSample::ZipWriter zip;
    zip.Add("portrait", LayoutSample::RawTexture(8, 8, Yellow));
    const std::string image = zip.Finish();
    screenTextures.AddTxdData(reinterpret_cast<const uint8_t*>(image.data()), image.size(),
                              "portrait.txd", true, false, 1, 1.0f);
    screenTextures.Update(0.0f);
    const auto [texture, fade] = screenTextures.GetTexture("portrait");
    ASSERT_NE(texture, nullptr);
    picture->SetTexture(texture, fade, false);
    if (c.budgetMiB == 0.0f) {
      screenTextures.RemoveDictionary("portrait");
    } else {
      for (int update = 0; update < 4 && screenTextures.HasDictionary("portrait"); ++update) {
        screenTextures.Update(1.0f);
      }
    }
    ASSERT_FALSE(screenTextures.HasDictionary("portrait"));
    Frame([] { EXPECT_TRUE(Near(Pixel(15, 15), 0xFFFF00FF)); });
    picture->SetTexture(nullptr, 1.0f, false);
    Frame([] { EXPECT_TRUE(Near(Pixel(15, 15), 0xFF0000FF)) << "the file's texture again"; });
  }
}

}  // namespace

namespace {

// Every window pixel of the frame rendered, row by row.
std::vector<uint8_t> WindowPixels() {
  std::vector<uint8_t> pixels(size_t{LayoutTest::Screen::kWidth} * LayoutTest::Screen::kHeight * 4);
  dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  dav::gl::ReadBuffer(GL_BACK);
  dav::gl::ReadPixels(0, 0, LayoutTest::Screen::kWidth, LayoutTest::Screen::kHeight, GL_RGBA,
                      GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

}  // namespace

// Sprites faded out entirely are not drawn where that cannot change a
// pixel (blending that keeps the target, no stencil), and the frame is
// the same as with every sprite drawn; a faded sprite that still changes
// pixels (multiply blending darkens the target) or writes the stencil is
// drawn.
TEST_F(SpriteNodesGlTest, SpritesFadedOutAreLeftOutWhereThatKeepsThePicture) {
  AddSprite(root_, "shown", "quad", 10, 10, 0, 0, 16, 16, 32, 32);
  LayoutTest::SetSingleColor(Base(AddSprite(root_, "faded", "quad", 0, 0, 0, 0, 16, 16,
                                            float(screen_.kWidth), float(screen_.kHeight))),
                             1.0f, 1.0f, 1.0f, 0.0f);
  const float clear[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 0}};
  Pb::BaseItem* added = AddSprite(root_, "faded corners", "quad", 60, 10, 0, 0, 16, 16, 64, 64);
  LayoutTest::SetCornerColors(Base(added), clear);
  Base(added)->set_blend_mode(Pb::BLEND_ADD);
  Pb::BaseItem* subtracted = AddSprite(root_, "faded, subtracting", "quad", 0, 0, 0, 0, 16, 16,
                                       float(screen_.kWidth), float(screen_.kHeight));
  LayoutTest::SetSingleColor(Base(subtracted), 1.0f, 1.0f, 1.0f, 0.0f);
  Base(subtracted)->set_blend_mode(Pb::BLEND_SUBTRACT);
  Pb::BaseItem* multiplied =
      AddSprite(root_, "faded, multiplying", "quad", 150, 10, 0, 0, 16, 16, 40, 40);
  LayoutTest::SetSingleColor(Base(multiplied), 1.0f, 1.0f, 1.0f, 0.0f);
  Base(multiplied)->set_blend_mode(Pb::BLEND_MULTIPLY);
  Pb::BaseItem* stencilled =
      AddSprite(root_, "faded, writing the stencil", "quad", 200, 10, 0, 0, 16, 16, 40, 40);
  LayoutTest::SetSingleColor(Base(stencilled), 1.0f, 1.0f, 1.0f, 0.0f);
  Base(stencilled)->set_stencil_enabled(true);
  Base(stencilled)->set_stencil_func(Pb::STENCIL_ALWAYS);
  Base(stencilled)->set_stencil_op(Pb::STENCIL_OP_REPLACE);
  layout_ = LayoutTest::Parse(message_);

  struct Run {
    size_t drawn = 0;
    std::vector<uint8_t> pixels;
  };
  auto render = [this](bool skip) {
    dav::View::SetSkipUnchanged(skip);
    Run run;
    dav::Scene* scene = dav::DrawManager::Get2dLayer().layer->scene;
    LayoutTest::Screen::Frame(
        [&] {
          layout_->Draw(textures_.get(), nullptr);
          run.drawn = scene->renderList.size();
        },
        [&] { run.pixels = WindowPixels(); });
    return run;
  };
  const Run full = render(false);
  const Run saved = render(true);
  const Run fullAgain = render(false);
  dav::View::SetSkipUnchanged(true);
  EXPECT_EQ(saved.drawn + 3, full.drawn) << "the three faded sprites that keep the picture";
  EXPECT_EQ(fullAgain.drawn, full.drawn);
  EXPECT_TRUE(saved.pixels == full.pixels);
  EXPECT_TRUE(fullAgain.pixels == full.pixels);
  // The multiplying sprite, drawn, blackens its square; the shown one is there.
  Frame([] {
    EXPECT_TRUE(Near(Pixel(170, 30), 0x000000FF, 2));
    EXPECT_TRUE(Near(Pixel(15, 15), 0xFF0000FF, 2));
    EXPECT_TRUE(Near(Pixel(100, 100), 0x00007FFF, 2));
  });
}
