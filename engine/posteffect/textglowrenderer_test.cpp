// The text glow renderer on a real window and GL device with a real font:
// image bounds, the text and halo images, the blend and empty texts.

#include "engine/posteffect/textglowrenderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/drawer/textdrawer.h"
#include "engine/font/fontcache.h"
#include "engine/font/testsupport/testfonts.h"
#include "engine/layer/offscreenlayer.h"
#include "engine/platform/window.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "native/window.h"

namespace dav {
namespace {

class TextGlowRendererTest : public testing::DrawManagerWindowTest {
 protected:
  TextGlowRendererTest() : DrawManagerWindowTest(320, 180, "glow test") {}
  void SetUp() override {
    testing::ExpectTestFonts();
    DrawManagerWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FontCache::ClearRegistry();
  }
  void TearDown() override {
    FontCache::ClearRegistry();
    DrawManagerWindowTest::TearDown();
  }
  static uint32_t Font(int pixels) {
    return MakeFontCacheKey(testing::RegisterTestFont(testing::kDejaVuSans, pixels));
  }
  static void Frame() {
    DrawManager::Update(0.0f);
    DrawManager::Draw();
    gl::Finish();
    DrawManager::EndFrame();
  }
  // Renders twice (the second frame draws the settled glyph atlas).
  static void RenderFrames(TextGlowRenderer& renderer) {
    for (int i = 0; i < 2; ++i) {
      renderer.dirty = 1;
      renderer.Render();
      Frame();
    }
  }
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Image Read(const TexturePtr& texture) {
  Image image;
  DeviceTexture* device = texture ? texture->Get() : nullptr;
  if (!device) return image;
  image.width = device->GetWidth();
  image.height = device->GetHeight();
  const uint8_t* pixels = device->GetPixels();
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * device->GetRowBytes();
    image.rgba.insert(image.rgba.end(), row, row + image.width * 4);
  }
  return image;
}

// The image grows by the outline, the halo's reach (scaled by the font
// size over 18, at least 1; none with the glow off) and the shadow.
TEST_F(TextGlowRendererTest, BoundsGrowByOutlineHaloAndShadow) {
  struct Case {
    const char* name;
    int pixels;
    int32_t radius;
    bool outline, shadow;
    float scale, margin, growLeft, growTop;
  };
  const Case cases[] = {
      {"no halo", 18, -1, false, false, 1, 0, 0, 0},
      {"radius 0 keeps a margin of 3", 18, 0, false, false, 1, 3, 0, 0},
      {"36 pixels halve the halo resolution", 36, 2, false, false, 2, 10, 0, 0},
      {"outline and a shadow to the upper left", 18, 1, true, true, 1, 4 + 3, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextDrawer text;
    text.fontKey = Font(c.pixels);
    text.SetText("Glow");
    text.outline = c.outline;
    text.outlineWidth = 3;
    text.shadow = c.shadow;
    text.shadowOffset[0] = -3;
    text.shadowOffset[1] = -4;
    const TextGlowRenderer::Bounds b = TextGlowRenderer::ComputeBounds(&text, c.radius);
    const float width = text.bounds[2] - text.bounds[0];
    const float height = text.bounds[3] - text.bounds[1];
    ASSERT_GT(width, 1.0f);
    EXPECT_EQ(b.scale, c.scale);
    EXPECT_FLOAT_EQ(b.left, text.bounds[0] - c.margin - c.growLeft);
    EXPECT_FLOAT_EQ(b.top, text.bounds[1] - c.margin - c.growTop);
    EXPECT_FLOAT_EQ(b.right - b.left, width + 2 * c.margin + c.growLeft);
    EXPECT_FLOAT_EQ(b.bottom - b.top, height + 2 * c.margin + c.growTop);
  }

  TextDrawer empty;
  empty.fontKey = Font(18);
  EXPECT_EQ(TextGlowRenderer::ComputeBounds(&empty, 2).scale, 0.0f);
}

// The text image holds the glyphs; the halo spreads round them and is cut
// out under them (weighted by one minus the glyphs' alpha); a huge radius
// is capped; an empty text releases all.
TEST_F(TextGlowRendererTest, TextAndHaloImagesAfterTheNextDraw) {
  TextDrawer text;
  text.fontKey = Font(48);
  text.SetText("HI");
  TextGlowRenderer renderer;
  renderer.Init(&text);
  renderer.glowEnabled = 1;
  renderer.glowRadius = 2;
  RenderFrames(renderer);
  ASSERT_NE(renderer.glowLayer, nullptr);
  ASSERT_NE(renderer.fattenLayer, nullptr);
  float x = 0, y = 0;
  renderer.GetOrigin(&x, &y);
  EXPECT_EQ(x, renderer.origin[0]);
  EXPECT_FLOAT_EQ(x, text.bounds[0] - 5 * (48.0f / 18.0f)) << "(radius + 3) x 48/18";

  const Image glyphs = Read(renderer.TakeTextImage());
  const Image halo = Read(renderer.TakeGlowImage());
  EXPECT_EQ(renderer.textLayer, nullptr);
  EXPECT_EQ(renderer.glowLayer, nullptr);
  EXPECT_TRUE(renderer.dirty);
  ASSERT_GT(glyphs.width, 0);
  ASSERT_EQ(halo.width, glyphs.width);
  ASSERT_EQ(halo.height, glyphs.height);
  int solid = 0, haloAround = 0, haloUnder = 0;
  for (int j = 0; j < glyphs.height; ++j) {
    for (int i = 0; i < glyphs.width; ++i) {
      const uint8_t textAlpha = glyphs.At(i, j)[3];
      const uint8_t haloAlpha = halo.At(i, j)[3];
      if (textAlpha >= 224) ++solid;
      if (haloAlpha > 255 - textAlpha + 2) ++haloUnder;
      if (textAlpha == 0 && haloAlpha > 8) ++haloAround;
    }
  }
  EXPECT_GT(solid, 200) << "two 48-pixel capitals";
  EXPECT_GT(haloAround, solid / 2) << "the halo reaches past the glyphs";
  EXPECT_EQ(haloUnder, 0) << "the glyphs are cut out of the halo";
  EXPECT_EQ(Read(renderer.TakeGlowImage()).width, 0) << "taken once";

  renderer.glowRadius = 100000;
  renderer.GetOrigin(&x, &y);
  EXPECT_FLOAT_EQ(x, text.bounds[0] - (TextGlowRenderer::kMaxGlowRadius + 3) * (48.0f / 18.0f));

  text.SetText("");
  renderer.Render();
  EXPECT_EQ(renderer.alphaLayer, nullptr);
  EXPECT_EQ(renderer.blurLayerB, nullptr);
  EXPECT_EQ(renderer.TakeTextImage(), nullptr);
  Frame();
}

// With a second texture the taken image is the blend: where the glyphs
// are opaque it shows the second texture at factor 1.
TEST_F(TextGlowRendererTest, BlendTextureTintsTheGlyphs) {
  const uint8_t redTexel[4] = {255, 0, 0, 255};
  Texture tint(Renderer::GetInstance()->CreateTexture(0, 1, 1, redTexel, sizeof(redTexel), 0, 0));
  TextDrawer text;
  text.fontKey = Font(24);
  text.SetText("HI");
  TextGlowRenderer renderer;
  renderer.Init(&text);
  renderer.blendTexture = &tint;
  RenderFrames(renderer);
  EXPECT_EQ(renderer.glowLayer, nullptr) << "glow off";
  ASSERT_NE(renderer.blendLayer, nullptr);
  const Image image = Read(renderer.TakeTextImage());
  EXPECT_EQ(renderer.blendLayer, nullptr);
  EXPECT_NE(renderer.textLayer, nullptr) << "the plain text layer stays";
  int solid = 0, red = 0;
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    if (image.rgba[i + 3] != 255) continue;
    ++solid;
    if (image.rgba[i] > 250 && image.rgba[i + 1] < 5 && image.rgba[i + 2] < 5) ++red;
  }
  EXPECT_GT(solid, 50);
  EXPECT_EQ(red, solid);
}

}  // namespace
}  // namespace dav
