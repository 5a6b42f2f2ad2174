// The basic 2-D drawers and the 3-D quads on screen: drawn into the 2-D
// and 3-D layers of the draw manager on a real window and GL device,
// checked by reading the window's pixels back.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/drawer/drawer3d.h"
#include "engine/drawer/fullscreenquad.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/drawer/splitsprite.h"
#include "engine/drawer/sprite.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/platform/window.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/camera.h"
#include "native/window.h"

namespace dav {
namespace {

using Pixel = std::array<uint8_t, 4>;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

// The draw manager on a shown window of the design size, so a design
// pixel is a window pixel.
class Basic2dDrawerGlTest : public testing::DrawManagerWindowTest {
 protected:
  Basic2dDrawerGlTest() : DrawManagerWindowTest(kWidth, kHeight, "drawer test") {}
  void TearDown() override {
    textures_.clear();
    DrawManagerWindowTest::TearDown();
  }

  // A texture of `width` x `height` RGBA pixels, rows from the top.
  Texture* MakeTexture(int width, int height, const uint8_t* rgba) {
    textures_.push_back(std::make_unique<Texture>(Renderer::GetInstance()->CreateTexture(
        0, width, height, rgba, static_cast<uint32_t>(width * height * 4), 0, 0)));
    return textures_.back().get();
  }

  Layer* Layer2d() { return DrawManager::Get2dLayer().layer; }

  // One frame; `inspect` runs after drawing, before the image is
  // presented.
  template <typename F>
  void Frame(F inspect) {
    DrawManager::Update(0.0f);
    DrawManager::Draw();
    gl::Finish();
    inspect();
    DrawManager::EndFrame();
  }

  std::vector<std::unique_ptr<Texture>> textures_;
};

// RGB of the window pixel at a design point (y down), each channel within
// one step of the expected colour.
::testing::AssertionResult PixelIs(int x, int y, int r, int g, int b) {
  gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  gl::ReadBuffer(GL_BACK);
  const Pixel p = testing::ReadPixel(x, kHeight - 1 - y);
  if (std::abs(p[0] - r) <= 1 && std::abs(p[1] - g) <= 1 && std::abs(p[2] - b) <= 1) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "pixel (" << x << ", " << y << ") is " << int{p[0]} << "," << int{p[1]} << ","
         << int{p[2]} << ", expected " << r << "," << g << "," << b;
}

// Every basic drawer at its place, over a full-screen clear.
TEST_F(Basic2dDrawerGlTest, DrawersAppearWhereTheyArePlaced) {
  const uint8_t quadrants[] = {255, 0, 0,   255, 0,   255, 0,   255,   // red, green
                               0,   0, 255, 255, 255, 255, 255, 255};  // blue, white
  Texture* texture = MakeTexture(2, 2, quadrants);
  const uint8_t white[] = {255, 255, 255, 255};
  Texture* whiteTexture = MakeTexture(1, 1, white);

  FullScreenClear clear;  // magenta background, drawn first
  clear.SetColor(1, 0, 1, 1);
  clear.GetTemplate().priority = -1;

  Sprite sprite;  // the 2 x 2 texture as 40 x 40 at (20, 20)
  sprite.SetTexture(texture);
  sprite.SetPosition(20, 20);
  sprite.scale = {20, 20};
  Sprite mirrored;  // the same, mirrored, at (80, 20)
  mirrored.SetTexture(texture);
  mirrored.SetPosition(80, 20);
  mirrored.scale = {20, 20};
  mirrored.flipU = true;

  RectDrawer rect;  // red, turned a quarter clockwise about its centre
  rect.size = {40, 20};
  rect.SetPosition(140, 40);
  rect.SetPivot(20, 10);
  rect.angle = 1.5707964f;
  for (auto& c : rect.cornerColors.colors) c[1] = c[2] = 0.0f;

  LineDrawer line;  // green along row 30
  line.start = {170, 30.5f};
  line.end = {230, 30.5f};
  line.SetColor(0, 1, 0, 1);

  PolygonDrawer polygon;  // a blue triangle in the top-left half of a square
  polygon.points = {{240, 20}, {300, 20}, {240, 80}};
  polygon.colors = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
  polygon.indices = {0, 1, 2};

  FullScreenQuad quad;  // a yellow patch round the centre
  quad.textureBinding.texture = whiteTexture;
  quad.halfSize[0] = quad.halfSize[1] = 0.05f;
  quad.cornerColors.Reset(4);
  for (auto& c : quad.cornerColors.colors) c[2] = 0.0f;

  for (DrawerBase* drawer : std::initializer_list<DrawerBase*>{&clear, &sprite, &mirrored, &rect,
                                                               &line, &polygon, &quad}) {
    Layer2d()->Draw(drawer);
  }
  Frame([] {
    EXPECT_TRUE(PixelIs(5, 170, 255, 0, 255)) << "the clear";
    EXPECT_TRUE(PixelIs(30, 30, 255, 0, 0)) << "sprite, top-left texel";
    EXPECT_TRUE(PixelIs(50, 30, 0, 255, 0));
    EXPECT_TRUE(PixelIs(30, 50, 0, 0, 255));
    EXPECT_TRUE(PixelIs(50, 50, 255, 255, 255));
    EXPECT_TRUE(PixelIs(62, 30, 255, 0, 255)) << "right of the sprite";
    EXPECT_TRUE(PixelIs(90, 30, 0, 255, 0)) << "mirrored sprite";
    EXPECT_TRUE(PixelIs(110, 30, 255, 0, 0));
    EXPECT_TRUE(PixelIs(140, 25, 255, 0, 0)) << "turned rectangle, now tall";
    EXPECT_TRUE(PixelIs(140, 55, 255, 0, 0));
    EXPECT_TRUE(PixelIs(125, 40, 255, 0, 255)) << "left of the turned rectangle";
    EXPECT_TRUE(PixelIs(200, 30, 0, 255, 0)) << "the line";
    EXPECT_TRUE(PixelIs(200, 26, 255, 0, 255)) << "above the line";
    EXPECT_TRUE(PixelIs(250, 30, 0, 0, 255)) << "inside the triangle";
    EXPECT_TRUE(PixelIs(290, 70, 255, 0, 255)) << "beyond its long edge";
    EXPECT_TRUE(PixelIs(160, 90, 255, 255, 0)) << "the full-screen quad";
    EXPECT_TRUE(PixelIs(160, 120, 255, 0, 255));
  });
}

// Sizes and UV rectangles come from the texture: a dirty sprite re-reads
// them when given a texture (even the one it has), a clean one given the
// same texture keeps them; flips and the transparency texture's own
// rectangle become the material's UV scale and offset.
TEST_F(Basic2dDrawerGlTest, SpriteTakesSizeAndUvFromItsTextures) {
  std::vector<uint8_t> pixels(128 * 64 * 4, 255);
  Texture* wide = MakeTexture(128, 64, pixels.data());
  Texture* mask = MakeTexture(32, 16, pixels.data());

  Sprite sprite;
  sprite.SetTexture(wide);
  EXPECT_EQ(sprite.corners[2], (math::Vector2{128, -64}));
  EXPECT_EQ(sprite.sourceRect, (math::Rect{0, 0, 128, 64}));
  sprite.SetSourceRect(0, 0, 64, 64);
  sprite.SetTexture(wide);  // dirty: back to the whole texture
  EXPECT_EQ(sprite.sourceRect, (math::Rect{0, 0, 128, 64}));

  sprite.SetSourceRect(0, 0, 64, 64);
  sprite.flipU = true;
  sprite.auxiliaryTextures.push_back({mask, kTextureUsageTransparent});
  sprite.alphaSourceRect = {8, 4, 16, 12};
  sprite.alphaFlipV = true;
  sprite.Draw(nullptr, Layer2d()->scene);
  EXPECT_FALSE(sprite.IsDirty());
  sprite.SetTexture(wide);  // clean: kept
  EXPECT_EQ(sprite.sourceRect, (math::Rect{0, 0, 64, 64}));

  const Material& m = sprite.GetTemplate().GetMaterial();
  EXPECT_EQ(m.uvOffset, (math::Vector2{0.5f, 0.0f}));
  EXPECT_EQ(m.uvScale, (math::Scale2{-0.5f, 1.0f}));
  EXPECT_EQ(m.uvOffset2, (math::Vector2{0.25f, 0.75f}));
  EXPECT_EQ(m.uvScale2, (math::Scale2{0.25f, -0.5f}));

  sprite.SetTexture(nullptr);  // size and rectangle stay
  EXPECT_EQ(sprite.corners[2], (math::Vector2{128, -64}));
  Frame([] {});
}

// Window pixel (x, y down) of a world point seen through the camera.
std::array<int, 2> ScreenPoint(Camera* camera, const math::Vector3& p) {
  camera->Refresh();
  const float* m = camera->viewProjection.m;
  const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
  const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
  const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
  return {static_cast<int>((x / w + 1.0f) * 0.5f * kWidth),
          static_cast<int>((1.0f - y / w) * 0.5f * kHeight)};
}

// 3-D quads in the default 3-D layer, seen through its camera: a
// screen-fitted rectangle far behind (drawn under the camera, whose space
// its corners are in), a billboard facing the camera, and a sprite and a
// rectangle lying in their X-Z planes, turned a quarter about x so that
// they hang down from their positions, facing the camera.
TEST_F(Basic2dDrawerGlTest, ThreeDimensionalQuadsAppearInThe3dLayer) {
  const uint8_t white[] = {255, 255, 255, 255};
  Texture* whiteTexture = MakeTexture(1, 1, white);
  Layer* layer = DrawManager::Get3dLayers().defaultLayer;
  Camera* camera = layer->view->camera;
  ASSERT_NE(camera, nullptr);
  const math::Quaternion hangDown{std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)};

  SrmRectDrawer3d background;  // red, filling the view
  background.camera = camera;
  background.distance = 300;
  // Its node sits at the camera, so a depth sort would put it in front:
  // the sort key draws it first.
  background.GetTemplate().priority = -1;
  for (auto& c : background.cornerColors.colors) c[1] = c[2] = 0.0f;

  Billboard billboard;  // green, 30 wide and tall, standing on (-60, 35, 0)
  billboard.SetTexture(whiteTexture);
  billboard.size = {30, 30};
  billboard.SetPosition(-60, 35, 0);
  billboard.camera = camera;
  billboard.cornerColors.Reset(4);
  for (auto& c : billboard.cornerColors.colors) c[0] = c[2] = 0.0f;

  Sprite3d sprite;  // yellow, (-15..15, 35..65)
  sprite.SetTexture(whiteTexture);
  sprite.size = {30, 30};
  sprite.SetPosition(-15, 65, 0);
  sprite.SetRotation(hangDown);
  sprite.cornerColors.Reset(4);
  for (auto& c : sprite.cornerColors.colors) c[2] = 0.0f;

  RectDrawer3d rect;  // blue, (30..60, 35..65)
  rect.size = {30, 30};
  rect.SetPosition(30, 65, 0);
  rect.SetRotation(hangDown);
  for (auto& c : rect.cornerColors.colors) c[0] = c[1] = 0.0f;

  layer->Draw(&background, camera);
  for (DrawerBase* drawer : std::initializer_list<DrawerBase*>{&billboard, &sprite, &rect}) {
    layer->Draw(drawer);
  }
  Frame([&] {
    const auto at = [&](float x, float y) { return ScreenPoint(camera, {x, y, 0}); };
    const auto b = at(-60, 50);
    EXPECT_TRUE(PixelIs(b[0], b[1], 0, 255, 0)) << "billboard";
    const auto s = at(0, 50);
    EXPECT_TRUE(PixelIs(s[0], s[1], 255, 255, 0)) << "sprite";
    const auto r = at(45, 50);
    EXPECT_TRUE(PixelIs(r[0], r[1], 0, 0, 255)) << "rectangle";
    const auto gap = at(-30, 50);
    EXPECT_TRUE(PixelIs(gap[0], gap[1], 255, 0, 0)) << "the screen-fitted quad behind";
    EXPECT_TRUE(PixelIs(3, 3, 255, 0, 0));
    EXPECT_TRUE(PixelIs(kWidth - 3, kHeight - 3, 255, 0, 0));
  });
}

// Split sprites stretch only their middle: an 8 x 8 frame texture (a red
// ring two texels wide round green) drawn at twice 60 x 16 keeps its red
// borders four pixels wide, where a plain sprite would stretch them
// sevenfold; in the 3-D layer a side split keeps its left part 1:1 and
// stretches only its last texel column.
TEST_F(Basic2dDrawerGlTest, SplitSpritesKeepTheirBordersIn2dAnd3dLayers) {
  std::vector<uint8_t> frame(8 * 8 * 4, 255);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool border = x < 2 || x >= 6 || y < 2 || y >= 6;
      uint8_t* p = &frame[(y * 8 + x) * 4];
      p[0] = border ? 255 : 0;
      p[1] = border ? 0 : 255;
      p[2] = 0;
    }
  }
  Texture* frameTexture = MakeTexture(8, 8, frame.data());
  SpriteMiddleSplit3x3 nine;
  nine.textureBinding.texture = frameTexture;
  nine.size = {60, 16};
  nine.sourceRect = {0, 0, 8, 8};
  nine.splitX = nine.splitY = 4;
  nine.SetPosition(20, 100);
  nine.scale = {2, 2};
  Layer2d()->Draw(&nine);

  // 16 x 1 texels: twelve red, four blue.
  std::vector<uint8_t> strip(16 * 4, 255);
  for (int x = 0; x < 16; ++x) {
    strip[x * 4 + 0] = x < 12 ? 255 : 0;
    strip[x * 4 + 1] = 0;
    strip[x * 4 + 2] = x < 12 ? 0 : 255;
  }
  Texture* stripTexture = MakeTexture(16, 1, strip.data());
  Layer* layer = DrawManager::Get3dLayers().defaultLayer;
  Camera* camera = layer->view->camera;
  ASSERT_NE(camera, nullptr);
  Sprite3dSideSplitHorizontal side;  // (-30..30, 35..65), hanging down
  side.SetTexture(stripTexture);
  side.size = {60, 30};
  side.SetPosition(-30, 65, 0);
  side.SetRotation({std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)});
  layer->Draw(&side);

  Frame([&] {
    EXPECT_TRUE(PixelIs(21, 116, 255, 0, 0)) << "left border";
    EXPECT_TRUE(PixelIs(25, 116, 0, 255, 0)) << "inside, right of the border";
    EXPECT_TRUE(PixelIs(80, 116, 0, 255, 0)) << "stretched middle";
    EXPECT_TRUE(PixelIs(135, 116, 0, 255, 0)) << "inside, left of the border";
    EXPECT_TRUE(PixelIs(138, 116, 255, 0, 0)) << "right border";
    EXPECT_TRUE(PixelIs(80, 101, 255, 0, 0)) << "top border";
    EXPECT_TRUE(PixelIs(80, 106, 0, 255, 0));
    EXPECT_TRUE(PixelIs(80, 130, 255, 0, 0)) << "bottom border";
    const auto at = [&](float x) { return ScreenPoint(camera, {x, 50, 0}); };
    const auto left = at(-24);
    EXPECT_TRUE(PixelIs(left[0], left[1], 255, 0, 0)) << "3-D, red part drawn 1:1";
    const auto stretched = at(10);
    EXPECT_TRUE(PixelIs(stretched[0], stretched[1], 0, 0, 255)) << "3-D, last column stretched";
  });
}

}  // namespace
}  // namespace dav
