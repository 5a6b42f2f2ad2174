// Text drawers: the glyph quads, bounds and effect layers they build with
// real fonts on a recording device, and an outlined Japanese text on
// screen, read back from a real GL window.

#include "engine/drawer/textdrawer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/drawer/testsupport/drawerfixture.h"
#include "engine/font/fontcache.h"
#include "engine/font/testsupport/testfonts.h"
#include "engine/font/textlayout.h"
#include "engine/layer/layer.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "native/window.h"

namespace dav {
namespace {

using testing::VariantShaders;
using testing::VertexFloats;
using Floats = std::vector<float>;

constexpr int kStride = 9;  // floats of a sprite-layout vertex

class TextDrawerTest : public testing::DrawerSceneTest {
 protected:
  void SetUp() override {
    testing::DrawerSceneTest::SetUp();
    testing::ExpectTestFonts();
    FontCache::ClearRegistry();
    key_ = MakeFontCacheKey(testing::RegisterTestFont(testing::kDejaVuSansMono, 20));
  }
  void TearDown() override {
    FontCache::ClearRegistry();
    testing::DrawerSceneTest::TearDown();
  }
  // The text's vertex floats after a draw.
  Floats Vertices(TextDrawer& text) {
    text.Draw(nullptr, scene_);
    return VertexFloats(text.GetTemplate().geometry);
  }
  // The layout the drawer's quads come from.
  TextLayout Layout(const char* s) {
    TextLayout layout;
    LayoutTextUtf8({}, s, 0x20, key_, 0, "", layout);
    return layout;
  }
  uint32_t key_ = 0;
};

TEST_F(TextDrawerTest, EmptyTextBuildsNothingAndSetTextComparesFirst) {
  TextDrawer text;
  text.fontKey = key_;
  text.SetPosition(30, 40);
  EXPECT_EQ(text.Draw(nullptr, scene_)->geometry, nullptr);
  EXPECT_TRUE(text.runs[TextDrawer::kMain].empty());
  EXPECT_EQ((Floats{text.bounds[0], text.bounds[1], text.bounds[2], text.bounds[3]}),
            (Floats{30, 40, 30, 40}));
  EXPECT_TRUE(scene_->renderList.empty());

  text.wideText = u"wide";
  text.SetText("");
  EXPECT_TRUE(text.wideText.empty());
  EXPECT_FALSE(text.IsDirty()) << "the same (empty) text";
  text.SetText("A");
  EXPECT_TRUE(text.IsDirty());
  EXPECT_EQ(Vertices(text).size(), 4u * kStride);
  const auto variant = VariantShaders::VariantOf(text.GetTemplate().shader);
  ASSERT_TRUE(variant);
  EXPECT_EQ(variant->slot, BuiltinShaderSlot::kIndexedTexture);

  text.SetText("");
  text.wideText = u"AB";
  text.MarkDirty();
  EXPECT_EQ(Vertices(text).size(), 8u * kStride) << "the wide text when the text is empty";
}

// Glyph quads: x = ax + (glyph x + line offset) sx, y negated; each line
// aligned on its own; bounds from the text's size.
TEST_F(TextDrawerTest, AlignmentAndFittingPlaceTheGlyphs) {
  const TextLayout layout = Layout("ab\nabcd");
  ASSERT_EQ(layout.glyphs.size(), 6u);
  const float w0 = layout.lineWidths[0], w1 = layout.lineWidths[1];
  const float W = layout.width, H = layout.height;
  struct Case {
    const char* name;
    int32_t h, v, hFit, vFit;
    float box[2];
    float sx, sy;  // expected fit factors
    float ax, ay;  // expected box offsets
    float vo;      // expected vertical offset
    float lo[2];   // expected line offsets
  } cases[] = {
      {"top left", 0, 0, 0, 0, {200, 100}, 1, 1, 0, 0, 0, {0, 0}},
      {"centred", 1, 1, 0, 0, {200, 100}, 1, 1, 100, 50, -H / 2, {-w0 / 2, -w1 / 2}},
      {"bottom right", 2, 2, 0, 0, {200, 100}, 1, 1, 200, 100, -H, {-w0, -w1}},
      {"shrink keeps a narrow text", 0, 0, 1, 1, {200, 100}, 1, 1, 0, 0, 0, {0, 0}},
      {"shrink fits a wide text", 0, 0, 1, 1, {W / 2, H / 4}, 0.5f, 0.25f, 0, 0, 0, {0, 0}},
      {"scale stretches", 0, 0, 2, 2, {2 * W, 3 * H}, 2, 3, 0, 0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    TextDrawer text;
    text.fontKey = key_;
    text.SetText("ab\nabcd");
    text.SetPosition(10, 20);
    text.horizontalAlignment = c.h;
    text.verticalAlignment = c.v;
    text.horizontalFit = c.hFit;
    text.verticalFit = c.vFit;
    text.boxSize = {c.box[0], c.box[1]};
    const Floats v = Vertices(text);
    ASSERT_EQ(v.size(), 6u * 4 * kStride) << c.name;
    for (size_t i = 0; i < layout.glyphs.size(); ++i) {
      const TextLayout::PlacedGlyph& g = layout.glyphs[i];
      const float x = c.ax + (g.x + c.lo[g.line]) * c.sx;
      const float y = c.ay + (g.y + c.vo) * c.sy;
      const size_t at = i * 4 * kStride;
      EXPECT_FLOAT_EQ(v[at], x) << c.name << " glyph " << i;
      EXPECT_FLOAT_EQ(v[at + 1], -y) << c.name << " glyph " << i;
      EXPECT_FLOAT_EQ(v[at + 2 * kStride], x + (g.x1 - g.x0) * c.sx) << c.name;
      EXPECT_FLOAT_EQ(v[at + 7], g.x0 / layout.atlasWidth) << c.name;
      EXPECT_FLOAT_EQ(v[at + kStride + 8], g.y1 / layout.atlasHeight) << c.name;
    }
    const float left = 10 + (-(c.h == 1 ? W / 2 : c.h == 2 ? W : 0) * c.sx + c.ax);
    EXPECT_FLOAT_EQ(text.bounds[0], left) << c.name;
    EXPECT_FLOAT_EQ(text.bounds[2], left + W * c.sx) << c.name;
    EXPECT_FLOAT_EQ(text.bounds[1], 20 + c.vo * c.sy + c.ay) << c.name;
    EXPECT_FLOAT_EQ(text.bounds[3], 20 + c.vo * c.sy + c.ay + H * c.sy) << c.name;
  }
}

// Measuring: UpdateLayout stores the bounds Draw would, builds no
// geometry and leaves the drawer dirty for the next draw.
TEST_F(TextDrawerTest, UpdateLayoutMeasuresWithoutBuildingGeometry) {
  TextDrawer text;
  text.fontKey = key_;
  text.SetText("ab\nabcd");
  text.SetPosition(10, 20);
  text.horizontalAlignment = TextDrawer::kAlignCentre;
  text.horizontalFit = TextDrawer::kFitShrink;
  text.boxSize = {Layout("ab\nabcd").width / 2, 100};
  text.UpdateLayout();
  const Floats measured{text.bounds[0], text.bounds[1], text.bounds[2], text.bounds[3]};
  EXPECT_EQ(text.GetTemplate().geometry, nullptr);
  EXPECT_TRUE(text.IsDirty());
  EXPECT_FLOAT_EQ(measured[2] - measured[0], text.boxSize.width) << "shrunk to the box";
  text.Draw(nullptr, scene_);
  EXPECT_NE(text.GetTemplate().geometry, nullptr);
  EXPECT_EQ((Floats{text.bounds[0], text.bounds[1], text.bounds[2], text.bounds[3]}), measured);

  text.SetText("");
  text.UpdateLayout();
  EXPECT_EQ((Floats{text.bounds[0], text.bounds[1], text.bounds[2], text.bounds[3]}),
            (Floats{10, 20, 10, 20}));
}

TEST_F(TextDrawerTest, ShadowAndOutlineAreLayersBeneathTheText) {
  TextDrawer text;
  text.fontKey = key_;
  text.SetText("Ag");
  text.shadow = true;
  text.shadowColor[3] = 0.5f;
  text.Draw(nullptr, scene_);
  EXPECT_EQ(text.cacheKeys[TextDrawer::kShadow], key_) << "no flag, no outline: the main glyphs";
  EXPECT_EQ(VertexFloats(text.shadowObject.geometry), VertexFloats(text.GetTemplate().geometry));
  EXPECT_EQ(scene_->renderList.size(), 2u);

  // Turned a quarter clockwise on screen, the shadow offset (2, 2) points
  // to the lower left on screen: (-2, -2) in node space.
  text.angle = std::numbers::pi_v<float> / 2;
  text.outline = true;
  text.outlineWidth = 2;
  text.shadowCacheFlag = true;
  text.outlineColor[0] = 1;
  text.MarkDirty();
  scene_->renderList.clear();
  RenderObject* main = text.Draw(nullptr, scene_);
  EXPECT_EQ(text.cacheKeys[TextDrawer::kOutline], key_ | 2u << 16);
  EXPECT_EQ(text.cacheKeys[TextDrawer::kShadow], key_ | 2u << 16 | 1u << 24);
  const math::Vector3 offset = text.shadowObject.position - text.GetTemplate().position;
  EXPECT_NEAR(offset.x, -2.0f, 1e-5f);
  EXPECT_NEAR(offset.y, -2.0f, 1e-5f);
  EXPECT_EQ(text.outlineObject.position, text.GetTemplate().position);
  EXPECT_FLOAT_EQ(text.shadowObject.GetMaterial().alpha, 0.5f);
  EXPECT_EQ(text.outlineObject.GetMaterial().ambient.r, 1.0f);
  // The outlined glyphs are bigger cells of their own cache.
  const Floats mainV = VertexFloats(text.GetTemplate().geometry);
  const Floats outlineV = VertexFloats(text.outlineObject.geometry);
  ASSERT_EQ(outlineV.size(), mainV.size());
  EXPECT_GT(outlineV[2 * kStride] - outlineV[0], mainV[2 * kStride] - mainV[0]);
  ASSERT_EQ(scene_->renderList.size(), 3u);
  EXPECT_EQ(scene_->renderList[2], main) << "shadow, outline, then the text";
  EXPECT_EQ(scene_->renderList[0]->geometry, text.shadowObject.geometry);
  EXPECT_EQ(scene_->renderList[1]->geometry, text.outlineObject.geometry);
}

TEST_F(TextDrawerTest, MissingCharactersAndNewGlyphsInTheAtlas) {
  TextDrawer fallback;
  fallback.fontKey = key_;
  fallback.fallbackCharacter = '*';
  fallback.SetText(
      "a\xE3\x81\x82"
      "b");  // あ is not in the font
  TextDrawer star;
  star.fontKey = key_;
  star.SetText("a*b");
  EXPECT_EQ(Vertices(fallback), Vertices(star));

  // Another text adds glyphs to the atlas: the first rebuilds once.
  const Geometry* before = star.GetTemplate().geometry;
  star.Draw(nullptr, scene_);
  EXPECT_EQ(star.GetTemplate().geometry, before) << "nothing changed";
  TextDrawer other;
  other.fontKey = key_;
  other.SetText("XYZ");
  other.Draw(nullptr, scene_);
  star.Draw(nullptr, scene_);
  EXPECT_NE(star.GetTemplate().geometry, before);
  before = star.GetTemplate().geometry;
  star.Draw(nullptr, scene_);
  EXPECT_EQ(star.GetTemplate().geometry, before);
}

TEST_F(TextDrawerTest, GlyphsOnSeveralAtlasPagesDrawOneObjectPerPage) {
  TextDrawer text;
  text.fontKey = key_;
  text.SetText("a");
  text.Draw(nullptr, scene_);
  FontCache* cache = FontCache::GetByKey(key_);
  // Fill the first page: the next glyph starts page 1.
  uint32_t page = 0;
  int x = 0, y = 0;
  ASSERT_TRUE(cache->Place(FontCache::kAtlasSize - 8, FontCache::kAtlasSize - 8, &page, &x, &y));
  text.SetText("ab");
  scene_->renderList.clear();
  RenderObject* main = text.Draw(nullptr, scene_);
  const uint32_t last = static_cast<uint32_t>(cache->GetCurrentPage());
  ASSERT_GE(last, 1u);
  ASSERT_EQ(text.runs[TextDrawer::kMain].size(), 2u);
  EXPECT_EQ(text.runs[TextDrawer::kMain][1].page, last);
  ASSERT_EQ(scene_->renderList.size(), 2u);
  EXPECT_EQ(scene_->renderList[1], main);
  auto atlasOf = [](const RenderObject* o) {
    const TextureSampler* s = RenderObject::FindTextureBinding(o->GetMaterial(), 0);
    return s ? s->texture : nullptr;
  };
  EXPECT_EQ(atlasOf(main), cache->GetAtlas(0).get());
  EXPECT_EQ(atlasOf(scene_->renderList[0]), cache->GetAtlas(last).get());
  EXPECT_EQ(VertexFloats(scene_->renderList[0]->geometry).size(), 4u * kStride);
}

// Everything a draw of the text hands on: each drawn layer's vertices,
// the objects' transforms and colours, and the bounds.
Floats DrawnState(const TextDrawer& text) {
  Floats out(text.bounds, text.bounds + 4);
  for (const RenderObject* o : {&text.GetTemplate(), &text.shadowObject, &text.outlineObject}) {
    if ((o == &text.shadowObject && !text.shadow) || (o == &text.outlineObject && !text.outline)) {
      continue;
    }
    const Floats v = VertexFloats(o->geometry);
    out.push_back(static_cast<float>(v.size()));
    out.insert(out.end(), v.begin(), v.end());
    const Material& m = o->GetMaterial();
    out.insert(out.end(), {o->position.x, o->position.y, o->position.z, o->orientation.x,
                           o->orientation.y, o->orientation.z, o->orientation.w, o->scale.x,
                           o->scale.y, m.ambient.r, m.ambient.g, m.ambient.b, m.alpha});
  }
  return out;
}

// Multiplied colours with corner 1 turned magenta.
void RedCorner(CornerColors& c) {
  c.Reset(4);
  c.colors[1][1] = 0;
}

// A drawn text changed in one way and drawn again hands on exactly what a
// new text made that way draws; only changes to what the glyph quads are
// made of build them again (moves, turns, fades and tints reuse them).
TEST_F(TextDrawerTest, ARedrawnTextRebuildsItsQuadsOnlyWhenTheyChange) {
  const uint32_t otherKey =
      MakeFontCacheKey(testing::RegisterTestFont(testing::kDejaVuSansMono, 14));
  auto base = [&](TextDrawer& t) {
    t.fontKey = key_;
    t.SetText("Ab\ncd");
    t.SetPosition(10, 20);
    t.boxSize = {200, 80};
    t.shadow = true;
    t.outline = true;
    t.outlineWidth = 2;
  };
  struct Case {
    const char* name;
    bool rebuilds;
    void (*change)(TextDrawer&, uint32_t otherKey);
  } cases[] = {
      {"moved", false, [](TextDrawer& t, uint32_t) { t.SetPosition(50, 7); }},
      {"scaled", false,
       [](TextDrawer& t, uint32_t) {
         t.scale = {2, 0.5f};
       }},
      {"turned about a pivot", false,
       [](TextDrawer& t, uint32_t) {
         t.angle = 0.3f;
         t.SetPivot(5, 6);
       }},
      {"faded and tinted", false, [](TextDrawer& t, uint32_t) { t.SetColor(1, 0.5f, 0, 0.4f); }},
      {"effect colours and shadow offset", false,
       [](TextDrawer& t, uint32_t) {
         t.shadowColor[3] = 0.5f;
         t.outlineColor[0] = 1;
         t.shadowOffset[0] = 4;
       }},
      {"blending and stencil", false,
       [](TextDrawer& t, uint32_t) {
         t.SetBlendMode(2);
         t.SetStencilFunc(3, 7, 0xFF);
       }},
      {"text", true, [](TextDrawer& t, uint32_t) { t.SetText("Abc\nd"); }},
      {"wide text", true,
       [](TextDrawer& t, uint32_t) {
         t.SetText("");
         t.wideText = u"dcbA";
       }},
      {"font", true, [](TextDrawer& t, uint32_t key) { t.fontKey = key; }},
      {"box and alignment", true,
       [](TextDrawer& t, uint32_t) {
         t.boxSize = {300, 40};
         t.horizontalAlignment = TextDrawer::kAlignEnd;
       }},
      {"vertical alignment", true,
       [](TextDrawer& t, uint32_t) { t.verticalAlignment = TextDrawer::kAlignCentre; }},
      {"fitting", true,
       [](TextDrawer& t, uint32_t) {
         t.boxSize = {10, 10};
         t.horizontalFit = TextDrawer::kFitShrink;
         t.verticalFit = TextDrawer::kFitScale;
       }},
      {"letter and line spacing", true,
       [](TextDrawer& t, uint32_t) {
         t.letterSpacing = 3;
         t.lineSpacing = 5;
       }},
      {"fixed line height", true,
       [](TextDrawer& t, uint32_t) {
         t.fixedLineHeight = 1;
         t.lineHeight = 40;
       }},
      {"fallback character", true,
       [](TextDrawer& t, uint32_t) {
         t.SetText("A\xE3\x81\x82");
         t.fallbackCharacter = '*';
       }},
      {"outline width", true, [](TextDrawer& t, uint32_t) { t.outlineWidth = 4; }},
      {"soft shadow", true, [](TextDrawer& t, uint32_t) { t.shadowCacheFlag = true; }},
      {"no outline", true, [](TextDrawer& t, uint32_t) { t.outline = false; }},
      {"corner colours", true, [](TextDrawer& t, uint32_t) { RedCorner(t.cornerColors); }},
      {"shadow corner colours", true,
       [](TextDrawer& t, uint32_t) { RedCorner(t.shadowCornerColors); }},
      {"outline corner colours", true,
       [](TextDrawer& t, uint32_t) { RedCorner(t.outlineCornerColors); }},
  };
  for (const Case& c : cases) {
    TextDrawer text;
    base(text);
    text.Draw(nullptr, scene_);
    ASSERT_EQ(text.GetGeometryBuildCount(), 1u) << c.name;
    c.change(text, otherKey);
    text.MarkDirty();
    text.Draw(nullptr, scene_);
    EXPECT_EQ(text.GetGeometryBuildCount(), c.rebuilds ? 2u : 1u) << c.name;

    TextDrawer fresh;
    base(fresh);
    c.change(fresh, otherKey);
    fresh.Draw(nullptr, scene_);
    EXPECT_EQ(DrawnState(text), DrawnState(fresh)) << c.name;
    // Turning an effect back on builds its layer again.
    text.outline = true;
    text.MarkDirty();
    text.Draw(nullptr, scene_);
    EXPECT_FALSE(text.outlineObject.geometry == nullptr) << c.name;
  }
}

// A drawer that takes turns between texts (the repetitions of a list's
// row) builds each once and draws it again from its kept build, exactly
// as a new drawer would; the oldest kept builds make room, and a kept
// build whose glyphs moved in the atlas is built again.
TEST_F(TextDrawerTest, TextsThatComeBackReuseTheirBuildsUntilTheirGlyphsMove) {
  auto draw = [&](TextDrawer& t, const std::string& s) {
    t.fontKey = key_;
    t.shadow = true;
    t.outline = true;
    t.SetText(s);
    t.Draw(nullptr, scene_);
  };
  auto asNew = [&](const std::string& s) {
    TextDrawer fresh;
    draw(fresh, s);
    return DrawnState(fresh);
  };
  // As many texts as the drawer holds builds: its current and the kept.
  std::vector<std::string> texts;
  for (size_t i = 0; i <= TextDrawer::kKeptBuilds; ++i) texts.push_back(std::string(i + 1, 'a'));
  TextDrawer row;
  for (const std::string& s : texts) draw(row, s);
  const uint32_t builds = row.GetGeometryBuildCount();
  ASSERT_EQ(builds, texts.size());
  for (int round = 0; round < 2; ++round) {
    for (const std::string& s : texts) {
      draw(row, s);
      EXPECT_EQ(DrawnState(row), asNew(s)) << s.size() << " letters";
    }
  }
  EXPECT_EQ(row.GetGeometryBuildCount(), builds) << "every text drawn from its kept build";

  // One more text (of glyphs already in the atlas): the oldest kept build
  // (the first text's) makes room.
  draw(row, std::string(texts.size() + 1, 'a'));
  draw(row, texts[1]);
  EXPECT_EQ(row.GetGeometryBuildCount(), builds + 1);
  draw(row, texts[0]);
  EXPECT_EQ(row.GetGeometryBuildCount(), builds + 2);

  // New glyphs in the atlas: the kept builds are laid out again.
  TextDrawer other;
  draw(other, "XYZ");
  draw(row, texts[2]);
  EXPECT_EQ(row.GetGeometryBuildCount(), builds + 3);
  EXPECT_EQ(DrawnState(row), asNew(texts[2]));
}

// --- On screen --------------------------------------------------------------

constexpr int kWidth = 320;
constexpr int kHeight = 120;

class TextDrawerGlTest : public testing::DrawManagerWindowTest {
 protected:
  TextDrawerGlTest() : DrawManagerWindowTest(kWidth, kHeight, "text test") {}
};

TEST_F(TextDrawerGlTest, OutlinedJapaneseTextShowsItsOutlineAroundTheGlyphs) {
  testing::ExpectTestFonts();
  const uint32_t key = MakeFontCacheKey(testing::RegisterTestFont(testing::kNotoSansCjk, 64));
  constexpr int kOutline = 3;

  // White text, red outline; the pixels of one frame.
  auto render = [&](bool outline) {
    TextDrawer text;
    text.fontKey = key;
    text.SetText("日本語");
    text.SetPosition(20, 20);
    text.outline = outline;
    text.outlineWidth = kOutline;
    text.outlineColor[0] = 1;
    for (int frame = 0; frame < 2; ++frame) {  // the second frame draws the settled atlas
      DrawManager::Update(0.0f);
      DrawManager::Get2dLayer().layer->Draw(&text);
      DrawManager::Draw();
      gl::Finish();
      if (frame == 1) {
        std::vector<std::array<uint8_t, 4>> pixels;
        gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
        gl::ReadBuffer(GL_BACK);
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < kWidth; ++x) pixels.push_back(testing::ReadPixel(x, kHeight - 1 - y));
        }
        DrawManager::EndFrame();
        return pixels;
      }
      DrawManager::EndFrame();
    }
    return std::vector<std::array<uint8_t, 4>>();
  };
  auto isWhite = [](const std::array<uint8_t, 4>& p) {
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  };
  auto isRed = [](const std::array<uint8_t, 4>& p) { return p[0] > 200 && p[1] < 40 && p[2] < 40; };

  const auto plain = render(false);
  const auto outlined = render(true);
  int plainWhite = 0, white = 0, red = 0, strayRed = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto& p = outlined[static_cast<size_t>(y * kWidth + x)];
      if (isWhite(plain[static_cast<size_t>(y * kWidth + x)])) ++plainWhite;
      if (isWhite(p)) ++white;
      if (!isRed(p)) continue;
      ++red;
      // Every red pixel lies within the outline's reach of the glyphs.
      bool near = false;
      for (int dy = -kOutline - 1; dy <= kOutline + 1 && !near; ++dy) {
        for (int dx = -kOutline - 1; dx <= kOutline + 1 && !near; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight) continue;
          near = plain[static_cast<size_t>(ny * kWidth + nx)][0] > 64;
        }
      }
      if (!near) ++strayRed;
    }
  }
  for (const auto& p : plain) EXPECT_FALSE(isRed(p)) << "no outline without the flag";
  EXPECT_GT(plainWhite, 1000) << "three 64-pixel kanji";
  EXPECT_GT(white, plainWhite * 8 / 10) << "the text stays on top of its outline";
  EXPECT_GT(red, plainWhite / 2) << "an outline all round";
  EXPECT_EQ(strayRed, 0);
  // The text starts at its position.
  int leftmost = kWidth;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (isWhite(plain[static_cast<size_t>(y * kWidth + x)])) leftmost = std::min(leftmost, x);
    }
  }
  EXPECT_GE(leftmost, 20);
  EXPECT_LE(leftmost, 32);
}

// The window after one frame that draws `text`, read back whole.
std::vector<uint8_t> DrawFrame(TextDrawer& text) {
  DrawManager::Update(0.0f);
  DrawManager::Get2dLayer().layer->Draw(&text);
  DrawManager::Draw();
  gl::Finish();
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  gl::ReadBuffer(GL_BACK);
  gl::ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  DrawManager::EndFrame();
  return pixels;
}

// A text moved and faded reuses its glyph quads and shows exactly what a
// newly built text shows there; a change of its corner colours or its
// text shows at once, as a newly built text would show it.
TEST_F(TextDrawerGlTest, AMovedTextLooksAsIfBuiltAgainAndItsChangesShow) {
  testing::ExpectTestFonts();
  const uint32_t key = MakeFontCacheKey(testing::RegisterTestFont(testing::kDejaVuSans, 40));
  struct Look {
    const char* text;
    float x, alpha;
    bool redCorner;
  };
  auto apply = [&](TextDrawer& t, const Look& look) {
    t.fontKey = key;
    t.SetText(look.text);
    t.SetPosition(look.x, 30);
    t.SetColor(1, 1, 1, look.alpha);
    t.shadow = true;
    t.outline = true;
    t.outlineColor[2] = 1;
    t.cornerColors.Reset(4);
    if (look.redCorner) {
      t.cornerColors.colors[2][1] = 0;
      t.cornerColors.colors[2][2] = 0;
    }
    t.MarkDirty();
  };
  TextDrawer text;
  apply(text, {"Tavis", 10, 1, false});
  DrawFrame(text);  // the glyphs enter the atlas
  std::vector<uint8_t> last = DrawFrame(text);
  const Look looks[] = {
      {"Tavis", 60, 0.6f, false}, {"Tavis", 60, 0.6f, true}, {"sTiva", 60, 0.6f, true}};
  for (const Look& look : looks) {
    apply(text, look);
    const std::vector<uint8_t> shown = DrawFrame(text);
    EXPECT_NE(shown, last) << look.text << " at " << look.x;
    TextDrawer fresh;
    apply(fresh, look);
    EXPECT_EQ(shown, DrawFrame(fresh)) << look.text << " at " << look.x;
    last = shown;
  }
  EXPECT_EQ(text.GetGeometryBuildCount(), 3u) << "built first, then for the colours and the text";
}

}  // namespace
}  // namespace dav
