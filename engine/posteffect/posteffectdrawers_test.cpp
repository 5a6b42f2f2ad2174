// The post-effect drawers: what they hand their programs (geometry,
// material fields, states and program variants) on a recording device,
// and each pass over a known image on a real GL window.

#include "engine/posteffect/posteffectdrawers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/drawer/fullscreenquad.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/drawer/testsupport/drawerfixture.h"
#include "engine/drawer/testsupport/sizedtexture.h"
#include "engine/layer/layer.h"
#include "engine/layer/offscreenlayer.h"
#include "engine/platform/window.h"
#include "engine/posteffect/antialiasdrawers.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "native/window.h"

namespace dav {
namespace {

using testing::SizedTexture;
using testing::VariantShaders;
using testing::VertexFloats;
using Slot = BuiltinShaderSlot;
using PostEffectDrawerTest = testing::DrawerSceneTest;

std::optional<ShaderVariant> VariantOf(const DrawerBase& drawer) {
  return VariantShaders::VariantOf(drawer.GetTemplate().shader);
}

TEST(GaussianBlurWeights, AreNormalisedGaussianTaps) {
  const struct {
    float strength;
    float expected[4];
  } cases[] = {{0.2f, {0.9647f, 0.0177f, 0.0f, 0.0f}},
               {1.0f, {0.9647f, 0.0177f, 0.0f, 0.0f}},
               {10.0f, {0.3201f, 0.2145f, 0.0964f, 0.0290f}},
               {20.0f, {0.2305f, 0.1888f, 0.1265f, 0.0694f}}};
  for (const auto& c : cases) {
    float w[4];
    GaussianBlurWeights(c.strength, w);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], c.expected[i], 1e-4f) << c.strength << " " << i;
    EXPECT_NEAR(w[0] + 2 * (w[1] + w[2] + w[3]), 1.0f, 1e-6f);
  }
}

TEST_F(PostEffectDrawerTest, EachDrawerPicksItsProgramAndFullScreenState) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<DrawerBase>()> make;
    Slot slot;
    uint32_t fragment;
    bool stencilOff;
  } cases[] = {
      {"bright pass", [] { return std::make_unique<HighBrightnessFilterDrawer>(); },
       Slot::kHighBrightnessFilter, 0, false},
      {"blur", [] { return std::make_unique<GaussianBlurDrawer>(); }, Slot::kGaussianBlur, 0, true},
      {"blur filter shape 3",
       [] {
         auto d = std::make_unique<GaussianBlurFilterDrawer>();
         d->blurSettings.mode = 3;
         return d;
       },
       Slot::kGaussianBlurFilter, 3, true},
      {"whole-circle concentrated blur",
       [] {
         auto d = std::make_unique<ConcentratedBlurDrawer>();
         d->blurAngle = 6.2831855f;
         return d;
       },
       Slot::kConcentratedBlur, 0, true},
      {"sector concentrated blur",
       [] {
         auto d = std::make_unique<ConcentratedBlurDrawer>();
         d->blurAngle = 6.2831855f - 0.0001f;
         return d;
       },
       Slot::kConcentratedBlur, 1, true},
      {"vignetting mode 2",
       [] {
         auto d = std::make_unique<VignettingDrawer>();
         d->mode = 2;
         return d;
       },
       Slot::kVignetting, 2, false},
      {"wind blur 1", [] { return std::make_unique<WindBlur1Drawer>(); }, Slot::kWindBlur1, 0,
       false},
      {"wind blur 2", [] { return std::make_unique<WindBlur2Drawer>(); }, Slot::kWindBlur2, 0,
       false},
      {"overglow filter", [] { return std::make_unique<OverglowFilterDrawer>(); },
       Slot::kOverglowFilter, 0, false},
      {"heat haze", [] { return std::make_unique<HeatHazeDrawer>(); }, Slot::kHeatHaze, 0, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<DrawerBase> drawer = c.make();
    drawer->Draw(nullptr, scene_);
    const auto variant = VariantOf(*drawer);
    ASSERT_TRUE(variant) << c.name;
    EXPECT_EQ(variant->slot, c.slot) << c.name;
    EXPECT_EQ(variant->fragment, c.fragment) << c.name;
    const RenderState& s = drawer->GetTemplate().renderState;
    EXPECT_TRUE(s.m_cull_face_enable) << c.name;
    EXPECT_FALSE(s.m_depth_test_enable) << c.name;
    if (c.stencilOff) {
      EXPECT_FALSE(s.m_stencil_test_enable) << c.name;
    }
    ASSERT_NE(drawer->GetTemplate().geometry, nullptr) << c.name;
  }
}

TEST_F(PostEffectDrawerTest, BlurVerticesCarryWeightsAndSevenTaps) {
  Texture input(std::make_unique<SizedTexture>(64, 32));
  GaussianBlurDrawer blur;
  blur.textureBinding.texture = &input;
  blur.SetBlurSettings({true, 10.0f});
  const struct {
    int32_t direction;
    float dx, dy;
  } cases[] = {{0, 1.0f / 64, 0}, {1, 0, 1.0f / 32}, {2, 0, 0}};
  for (const auto& c : cases) {
    blur.direction = c.direction;
    blur.MarkDirty();
    blur.Draw(nullptr, scene_);
    const std::vector<float> v = VertexFloats(blur.GetTemplate().geometry);
    ASSERT_EQ(v.size(), 3u * 21);
    EXPECT_NEAR(v[3], 0.3201f, 1e-4f);
    EXPECT_NEAR(v[6], 0.0290f, 1e-4f);
    // Vertex 1 sits at texture (0, 0): taps at 0, +d, -d, +2d, -2d, +3d, -3d.
    const float* taps = &v[21 + 7];
    const float steps[7] = {0, 1, -1, 2, -2, 3, -3};
    for (int k = 0; k < 7; ++k) {
      EXPECT_FLOAT_EQ(taps[2 * k], steps[k] * c.dx) << c.direction << " tap " << k;
      EXPECT_FLOAT_EQ(taps[2 * k + 1], steps[k] * c.dy) << c.direction << " tap " << k;
    }
    const TextureSampler& s = blur.GetTemplate().GetMaterial().samplers[0];
    EXPECT_EQ(s.wrapS, 2);
    EXPECT_EQ(s.minFilter, 1);
  }
  blur.Draw(nullptr, scene_);
  blur.SetBlurSettings({true, 10.0f});
  EXPECT_FALSE(blur.IsDirty()) << "the same settings";
}

TEST_F(PostEffectDrawerTest, ParametersTravelInTheMaterial) {
  ConcentratedBlurDrawer radial;
  radial.amount = 0.5f;
  radial.strength[0] = 2;
  radial.strength[1] = 3;
  radial.startAngle = 3.14159265f;
  radial.blurAngle = 1.5707964f;
  radial.point[0] = 0.25f;
  radial.Draw(nullptr, scene_);
  const Material& r = radial.GetTemplate().GetMaterial();
  EXPECT_EQ(r.ambient, (ColorRGB{2, 3, 0}));
  EXPECT_EQ(r.uvScale, (math::Scale2{0.5f, 0}));
  EXPECT_NEAR(r.diffuse.r, 180.0f, 1e-3f) << "the program takes degrees";
  EXPECT_NEAR(r.diffuse.g, 90.0f, 1e-3f);
  EXPECT_EQ(r.uvOffset.x, 0.25f);
  EXPECT_EQ(r.samplers[0].wrapS, 1) << "mirrored repeat";
  EXPECT_FALSE(radial.GetTemplate().renderState.m_blend_enable);

  VignettingDrawer vignetting;
  const float point[2] = {0.4f, 0.6f}, radius[2] = {0.3f, 0.2f}, color[3] = {1, 0.5f, 0};
  vignetting.Draw(nullptr, scene_);
  vignetting.SetVignettingSettings(true, point, radius, color, 1, 0.25f);
  EXPECT_TRUE(vignetting.IsDirty());
  vignetting.Draw(nullptr, scene_);
  vignetting.SetVignettingSettings(true, point, radius, color, 1, 0.25f);
  EXPECT_FALSE(vignetting.IsDirty());
  const Material& v = vignetting.GetTemplate().GetMaterial();
  EXPECT_EQ(v.uvOffset, (math::Vector2{0.4f, 0.6f}));
  EXPECT_EQ(v.uvScale, (math::Scale2{0.3f, 0.2f}));
  EXPECT_EQ(v.ambient, (ColorRGB{1, 0.5f, 0}));
  EXPECT_EQ(v.diffuse.r, 0.25f);

  GaussianBlurFilterDrawer filter;
  filter.SetBlurSettings({true, 20, 1, {0.3f, 0.7f}, 0.2f, 0.05f, 0.7853982f});
  filter.Draw(nullptr, scene_);
  const Material& f = filter.GetTemplate().GetMaterial();
  EXPECT_EQ(f.uvOffset, (math::Vector2{0.3f, 0.7f}));
  EXPECT_FLOAT_EQ(f.ambient.r, 0.2f);
  EXPECT_FLOAT_EQ(f.ambient.g, 0.05f);
  EXPECT_NEAR(f.ambient.b, 1.0f, 1e-6f) << "tan of the angle";

  Texture input(std::make_unique<SizedTexture>(100, 50));
  WindBlur2Drawer wind;
  wind.textureBinding.texture = &input;
  wind.offset[0] = 10;
  wind.offset[1] = -5;
  wind.Draw(nullptr, scene_);
  const std::vector<float> w = VertexFloats(wind.GetTemplate().geometry);
  ASSERT_EQ(w.size(), 27u);
  EXPECT_FLOAT_EQ(w[9 + 3], 0.1f) << "vertex 1's u shifted by 10 / 100";
  EXPECT_FLOAT_EQ(w[9 + 4], -0.1f);
}

TEST_F(PostEffectDrawerTest, HeatHazeScrollsItsNoiseAndDrawsWhereTheStencilHolds255) {
  HeatHazeDrawer a, b;
  a.speed = 3;
  a.frame = 10;
  b.speed = 0;
  b.frame = 1000;
  a.Draw(nullptr, scene_);
  b.Draw(nullptr, scene_);
  EXPECT_FLOAT_EQ(a.GetTemplate().GetMaterial().uvOffset.y, 30.0f / 256);
  EXPECT_EQ(b.GetTemplate().GetMaterial().uvOffset.y, 0.0f) << "speed 0: static noise";
  EXPECT_EQ(a.GetTemplate().GetMaterial().uvScale, (math::Scale2{2, 1}));
  EXPECT_EQ(a.GetTemplate().geometry, b.GetTemplate().geometry) << "one shared triangle";
  const RenderState& s = a.GetTemplate().renderState;
  EXPECT_TRUE(s.m_stencil_test_enable);
  EXPECT_EQ(s.m_stencil_test_func, 5);
  EXPECT_EQ(s.m_stencil_test_ref, 255u);
  EXPECT_EQ(s.m_stencil_test_mask, 255u);
  EXPECT_EQ(a.sourceBinding.usage, 1);
  EXPECT_EQ(a.sourceBinding.wrapS, 1);
}

// --- On screen --------------------------------------------------------------

constexpr int kWidth = 64;
constexpr int kHeight = 32;
using Pixel = std::array<uint8_t, 4>;

class PostEffectDrawerGlTest : public testing::DrawManagerWindowTest {
 protected:
  PostEffectDrawerGlTest() : DrawManagerWindowTest(kWidth, kHeight, "post-effect test") {}
  void TearDown() override {
    textures_.clear();
    DrawManagerWindowTest::TearDown();
  }
  // An input image of the window's size from a function of the texel.
  Texture* MakeImage(const std::function<Pixel(int, int)>& texel) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Pixel p = texel(x, y);
        rgba.insert(rgba.end(), p.begin(), p.end());
      }
    }
    textures_.push_back(std::make_unique<Texture>(Renderer::GetInstance()->CreateTexture(
        0, kWidth, kHeight, rgba.data(), static_cast<uint32_t>(rgba.size()), 0, 0)));
    return textures_.back().get();
  }
  // One frame with the drawers drawn into the 2-D layer; the window's
  // pixels (y down).
  std::vector<Pixel> Frame(std::initializer_list<DrawerBase*> drawers) {
    DrawManager::Update(0.0f);
    for (DrawerBase* d : drawers) DrawManager::Get2dLayer().layer->Draw(d);
    DrawManager::Draw();
    gl::Finish();
    gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    gl::ReadBuffer(GL_BACK);
    std::vector<Pixel> pixels;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) pixels.push_back(testing::ReadPixel(x, kHeight - 1 - y));
    }
    DrawManager::EndFrame();
    return pixels;
  }
  static Pixel At(const std::vector<Pixel>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y * kWidth + x)];
  }

  std::vector<std::unique_ptr<Texture>> textures_;
};

::testing::AssertionResult Near(const Pixel& p, int r, int g, int b, int tolerance = 3) {
  if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
      std::abs(p[2] - b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << int{p[0]} << "," << int{p[1]} << "," << int{p[2]}
                                       << " is not " << r << "," << g << "," << b;
}

TEST_F(PostEffectDrawerGlTest, BrightPassBlurAndVignettingChangeTheImage) {
  // Left half white, right half dark grey; a one-texel bright column at 40.
  Texture* image = MakeImage([](int x, int) -> Pixel {
    if (x == 40) return {255, 255, 255, 255};
    return x < kWidth / 2 ? Pixel{255, 255, 255, 255} : Pixel{60, 60, 60, 255};
  });

  HighBrightnessFilterDrawer bright;
  bright.textureBinding.texture = image;
  bright.threshold = 0.5f;
  std::vector<Pixel> p = Frame({&bright});
  EXPECT_TRUE(Near(At(p, 10, 16), 255, 255, 255));
  EXPECT_TRUE(Near(At(p, 50, 16), 0, 0, 0)) << "below the threshold: black";
  EXPECT_TRUE(Near(At(p, 40, 16), 255, 255, 255));

  GaussianBlurDrawer blur;
  blur.textureBinding.texture = image;
  blur.SetBlurSettings({true, 10.0f});
  p = Frame({&blur});
  const float w[4] = {0.3201f, 0.2145f, 0.0964f, 0.0290f};
  // Around the column the grey gets (255 - 60) x the tap weight.
  EXPECT_NEAR(At(p, 40, 16)[0], 60 + 195 * w[0], 3);
  EXPECT_NEAR(At(p, 41, 16)[0], 60 + 195 * w[1], 3);
  EXPECT_NEAR(At(p, 43, 16)[0], 60 + 195 * w[3], 3);
  EXPECT_NEAR(At(p, 45, 16)[0], 60, 1) << "beyond the seven taps";

  blur.direction = 2;  // no offset: every tap the same texel
  blur.MarkDirty();
  p = Frame({&blur});
  EXPECT_NEAR(At(p, 40, 16)[0], 255, 2);
  EXPECT_NEAR(At(p, 41, 16)[0], 60, 2);

  VignettingDrawer vignetting;
  vignetting.textureBinding.texture = image;
  vignetting.textureBinding.minFilter = vignetting.textureBinding.magFilter = 1;
  vignetting.color[0] = 1;  // towards red
  vignetting.smoothness = 0;
  vignetting.radius[0] = 0.3f;
  vignetting.radius[1] = 0.3f;
  p = Frame({&vignetting});
  EXPECT_TRUE(Near(At(p, 0, 0), 255, 0, 0)) << "the corner lies outside the ellipse";
  EXPECT_TRUE(Near(At(p, 20, 16), 255, 255, 255)) << "inside: unchanged";
  EXPECT_TRUE(Near(At(p, 50, 16), 60, 60, 60));
}

TEST_F(PostEffectDrawerGlTest, HeatHazeDistortsOnlyWhereTheStencilWasWritten) {
  // Vertical stripes, four texels wide: any horizontal shift shows.
  Texture* image = MakeImage([](int x, int) -> Pixel {
    return (x / 4) % 2 ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 255, 255};
  });
  // The shape: a rectangle over the left half that writes 255 into the
  // stencil buffer and no colour.
  RectDrawer shape;
  shape.size = {kWidth / 2.0f, static_cast<float>(kHeight)};
  RenderState& s = shape.GetTemplate().renderState;
  s.m_stencil_test_enable = true;
  s.m_stencil_test_func = 7;
  s.m_stencil_test_ref = 255;
  s.m_stencil_op_depth_pass = 2;
  s.m_color_mask_red = s.m_color_mask_green = s.m_color_mask_blue = s.m_color_mask_alpha = false;
  shape.GetTemplate().priority = -1;

  HeatHazeDrawer haze;
  haze.strength = 0.4f;
  TextureSampler source = haze.sourceBinding;
  source.texture = image;
  source.minFilter = source.magFilter = 0;
  haze.GetTemplate().GetMaterial().samplers.push_back(source);

  FullScreenQuad copy;  // the undistorted image underneath
  copy.textureBinding.texture = image;
  copy.GetTemplate().priority = -2;
  const std::vector<Pixel> plain = Frame({&copy});
  const std::vector<Pixel> hazy = Frame({&copy, &shape, &haze});
  int changedLeft = 0, changedRight = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (At(plain, x, y) == At(hazy, x, y)) continue;
      (x < kWidth / 2 ? changedLeft : changedRight)++;
    }
  }
  EXPECT_GT(changedLeft, kWidth * kHeight / 20) << "the haze distorts where it was shaped";
  EXPECT_EQ(changedRight, 0) << "and nowhere else";
}

TEST_F(PostEffectDrawerGlTest, WindBlurAndOverglowFilter) {
  Texture* image = MakeImage([](int x, int) -> Pixel {
    return x == 20 ? Pixel{200, 200, 200, 255} : Pixel{0, 0, 0, 255};
  });
  WindBlur2Drawer wind;
  wind.textureBinding.texture = image;
  wind.offset[0] = -5;  // the image moves 5 texels right
  wind.SetColor(1, 0.5f, 1, 1);
  std::vector<Pixel> p = Frame({&wind});
  EXPECT_TRUE(Near(At(p, 25, 10), 200, 100, 200)) << "shifted and tinted";
  EXPECT_TRUE(Near(At(p, 20, 10), 0, 0, 0));

  // Overglow: the colour is added where the mask is opaque (left half).
  Texture* grey = MakeImage([](int, int) -> Pixel { return {100, 100, 100, 255}; });
  Texture* mask = MakeImage([](int x, int) -> Pixel {
    return x < kWidth / 2 ? Pixel{0, 0, 0, 255} : Pixel{0, 0, 0, 0};
  });
  OverglowFilterDrawer overglow;
  overglow.textureBinding.texture = grey;
  overglow.auxiliaryTextures.push_back({mask, kTextureUsageTransparent});
  overglow.SetColor(0.5f, 0, 0, 1);
  p = Frame({&overglow});
  EXPECT_TRUE(Near(At(p, 10, 10), 100 + 128, 100, 100, 4));
  EXPECT_TRUE(Near(At(p, 50, 10), 100, 100, 100));
}

// The three SMAA passes over an aliased edge (white above a staircase of
// slope 1/2, black below), each into an off-screen layer of the screen's
// size: edges are found only along the staircase, and the final image
// blends the steps while flat areas keep their colour.
TEST_F(PostEffectDrawerGlTest, SmaaBlendsTheStepsOfAnAliasedEdge) {
  Texture* image = MakeImage([](int x, int y) -> Pixel {
    return 2 * y < x ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, 255};
  });
  OffscreenLayer* edges = OffscreenLayer::Create(0, 0, kWidth, kHeight, false, false);
  OffscreenLayer* weights = OffscreenLayer::Create(0, 0, kWidth, kHeight, false, false);
  OffscreenLayer* result = OffscreenLayer::Create(0, 0, kWidth, kHeight, false, false);
  SmaaDrawer detect;
  detect.textureBinding.texture = image;
  edges->GetLayer()->Draw(&detect);
  edges->RequestDraw();
  SmaaDrawer weigh;
  weigh.pass = SmaaDrawer::kBlendingWeights;
  weigh.edges = edges->GetTexture();
  weights->GetLayer()->Draw(&weigh);
  weights->RequestDraw();
  SmaaDrawer blend;
  blend.pass = SmaaDrawer::kNeighborhoodBlending;
  blend.textureBinding.texture = image;
  blend.weights = weights->GetTexture();
  result->GetLayer()->Draw(&blend);
  result->RequestDraw();
  ASSERT_NE(weigh.edges, nullptr);
  ASSERT_NE(blend.weights, nullptr);
  Frame({});

  const auto texel = [](OffscreenLayer* layer, int x, int y) {
    DeviceTexture* t = layer->GetTexture()->Get();
    const uint8_t* p = t->GetPixels() + static_cast<size_t>(y) * t->GetRowBytes() + x * 4;
    return Pixel{p[0], p[1], p[2], p[3]};
  };
  int edgeTexels = 0, blended = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Pixel e = texel(edges, x, y);
      const bool nearEdge = std::abs(2 * y - x) <= 3;
      if (e[0] != 0 || e[1] != 0) {
        ++edgeTexels;
        EXPECT_TRUE(nearEdge) << "edge at " << x << "," << y;
      }
      const Pixel r = texel(result, x, y);
      if (r[0] > 10 && r[0] < 245) {
        ++blended;
        EXPECT_TRUE(nearEdge) << "blended at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(edgeTexels, 0);
  EXPECT_GT(blended, 0);
  EXPECT_EQ(texel(result, 60, 2)[0], 255) << "white area";
  EXPECT_EQ(texel(result, 2, 28)[0], 0) << "black area";
  OffscreenLayer::Release(edges);
  OffscreenLayer::Release(weights);
  OffscreenLayer::Release(result);
}

}  // namespace
}  // namespace dav
