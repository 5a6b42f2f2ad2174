// The post-effect chain of an off-screen layer on a real window and GL
// device: every pass changes the layer's image when its switches are on
// and leaves it untouched otherwise; the chain's layers, pools and target.

#include "engine/layer/posteffectchain.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/drawer/drawer3d.h"
#include "engine/drawer/drawerbase.h"
#include "engine/effect/heathazesphere.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/offscreenlayer.h"
#include "engine/layer/view.h"
#include "engine/platform/window.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/shaderset.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/geometry.h"
#include "native/window.h"

namespace dav {
namespace {

constexpr int kSize = 64;

// A filled triangle of the layer's area (y down) in one colour.
class TriangleProbe : public DrawerBase {
 public:
  TriangleProbe(std::vector<float> points, float r, float g, float b)
      : points_(std::move(points)), r_(r), g_(g), b_(b) {
    renderObject.renderState.m_cull_face_enable = false;
  }

  void Update() override {
    DrawerBase::Update();
    std::vector<SpriteVertex> vertices(points_.size() / 2);
    std::vector<uint16_t> indices;
    for (size_t i = 0; i < vertices.size(); ++i) {
      vertices[i] = {points_[2 * i], -points_[2 * i + 1], 0, r_, g_, b_, 1, 0, 0};
      indices.push_back(static_cast<uint16_t>(i));
    }
    auto* geometry = new Geometry(kPrimitiveTriangles, vertices, indices);
    renderObject.ownedGeometry.reset(geometry);
    renderObject.geometry = geometry;
    renderObject.shader = GetVertexColorShaderProgram(renderObject);
  }

 private:
  std::vector<float> points_;
  float r_, g_, b_;
};

// Every global switch set to `on`.
void SetGlobalSwitches(bool on) {
  DrawManager::SetBlurFilterEnabled(on);
  DrawManager::SetGlowEnabled(on);
  DrawManager::SetAfterimageEnabled(on);
  DrawManager::SetConcentratedBlurEnabled(on);
  DrawManager::SetHeatHazeEnabled(on);
}

class PostEffectChainTest : public testing::DrawManagerWindowTest {
 protected:
  PostEffectChainTest() : DrawManagerWindowTest(320, 180, "chain test") {}
  void TearDown() override {
    SetGlobalSwitches(true);
    DrawManagerWindowTest::TearDown();
  }

  // Two frames of an off-screen layer configured by `configure` before
  // each: a dark blue ground and a white slanted triangle that moves
  // between the frames (so that trails show). The RGBA texels of the
  // second frame's output.
  std::vector<uint8_t> Render(const std::function<void(Layer&)>& configure) {
    OffscreenLayer* offscreen = OffscreenLayer::Create(0, 0, kSize, kSize, false, false);
    TriangleProbe ground({0, 0, 0, kSize, kSize, 0, kSize, 0, 0, kSize, kSize, kSize}, 0.1f, 0.1f,
                         0.4f);
    HeatHazeSphere sphere;  // in front of the default 3-D camera
    sphere.SetPosition({0, 0, 0});
    sphere.SetRadius(80);
    std::vector<uint8_t> texels;
    for (int frame = 0; frame < 2; ++frame) {
      const float shift = frame * 6.0f;
      TriangleProbe triangle({8 + shift, 8, 40 + shift, 14, 14 + shift, 46}, 1, 1, 1);
      Layer& layer = *offscreen->GetLayer();
      layer.Draw(&ground);
      layer.Draw(&triangle);
      layer.heatHaze.drawers = {&sphere};
      configure(layer);
      offscreen->RequestDraw();
      DrawManager::Update(0.0f);
      DrawManager::Draw();
      gl::Finish();
      if (frame == 1) {
        DeviceTexture* texture = offscreen->GetTexture() ? offscreen->GetTexture()->Get() : nullptr;
        EXPECT_NE(texture, nullptr);
        if (texture) {
          const uint8_t* pixels = texture->GetPixels();
          for (int y = 0; y < kSize; ++y) {
            const uint8_t* row = pixels + static_cast<size_t>(y) * texture->GetRowBytes();
            texels.insert(texels.end(), row, row + kSize * 4);
          }
        }
      }
      DrawManager::EndFrame();
    }
    OffscreenLayer::Release(offscreen);
    return texels;
  }
};

// Texels differing by more than rounding.
int Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return -1;
  int changed = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    for (size_t k = 0; k < 4; ++k) {
      if (std::abs(a[i + k] - b[i + k]) > 2) {
        ++changed;
        break;
      }
    }
  }
  return changed;
}

// Each pass over a real image: with its layer switch and (for the five
// gated passes) the global switch on, the image changes; with either off
// it is exactly the image without post effects.
TEST_F(PostEffectChainTest, EachPassChangesTheImageOnlyWithBothSwitchesOn) {
  SetGlobalSwitches(false);
  const std::vector<uint8_t> plain = Render([](Layer&) {});
  ASSERT_EQ(plain.size(), static_cast<size_t>(kSize * kSize * 4));
  EXPECT_EQ(plain[(30 * kSize + 20) * 4], 255) << "inside the triangle";
  EXPECT_EQ(plain[(60 * kSize + 60) * 4 + 2], 102) << "the ground";

  struct Case {
    const char* name;
    std::function<void(Layer&)> enable;
    void (*globalSwitch)(bool);  // null: the layer's switch alone
  };
  const Case cases[] = {
      {"glow",
       [](Layer& l) {
         l.glow.enable = true;
         l.glow.threshold = 0.5f;
       },
       DrawManager::SetGlowEnabled},
      {"motion blur", [](Layer& l) { l.afterimage.enable = true; },
       DrawManager::SetAfterimageEnabled},
      {"heat haze",
       [](Layer& l) {
         l.heatHaze.enable = true;
         l.heatHaze.strength = 0.05f;
         l.heatHaze.speed = 7;
       },
       DrawManager::SetHeatHazeEnabled},
      {"Gaussian blur", [](Layer& l) { l.blurFilter.enable = true; },
       DrawManager::SetBlurFilterEnabled},
      {"concentrated blur",
       [](Layer& l) {
         l.concentratedBlur.enable = true;
         l.concentratedBlur.amount = 50;
       },
       DrawManager::SetConcentratedBlurEnabled},
      {"vignetting", [](Layer& l) { l.vignetting.enable = true; }, nullptr},
      {"wind blur", [](Layer& l) { l.windBlur.enable = true; }, nullptr},
      {"mirror", [](Layer& l) { l.flip = true; }, nullptr},
      {"FXAA", [](Layer& l) { l.fxaa = true; }, nullptr},
      {"SMAA", [](Layer& l) { l.smaa = true; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.globalSwitch) c.globalSwitch(true);
    EXPECT_GT(Changed(Render(c.enable), plain), 0) << "both switches on";
    if (c.globalSwitch) {
      c.globalSwitch(false);
      EXPECT_EQ(Changed(Render(c.enable), plain), 0) << "global switch off";
      c.globalSwitch(true);
    }
    EXPECT_EQ(Changed(Render([](Layer&) {}), plain), 0) << "layer switch off";
    SetGlobalSwitches(false);
  }

  // Heat haze without a queued drawer does not run.
  DrawManager::SetHeatHazeEnabled(true);
  EXPECT_EQ(Changed(Render([](Layer& l) {
                      l.heatHaze.enable = true;
                      l.heatHaze.strength = 0.05f;
                      l.heatHaze.drawers.clear();
                    }),
                    plain),
            0);
}

// SMAA blends across the triangle's slanted edges and leaves the flat
// areas as they are; with FXAA also set it runs instead of FXAA.
TEST_F(PostEffectChainTest, SmaaSoftensEdgesAndKeepsFlatAreas) {
  SetGlobalSwitches(false);
  const std::vector<uint8_t> plain = Render([](Layer&) {});
  const std::vector<uint8_t> smaa = Render([](Layer& l) { l.smaa = true; });
  ASSERT_EQ(smaa.size(), plain.size());
  auto at = [](const std::vector<uint8_t>& t, int x, int y, int c) {
    return t[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4 +
             static_cast<size_t>(c)];
  };
  EXPECT_EQ(at(smaa, 20, 30, 0), 255) << "inside the triangle";
  EXPECT_EQ(at(smaa, 60, 60, 2), 102) << "the ground";
  EXPECT_EQ(at(smaa, 2, 60, 0), at(plain, 2, 60, 0)) << "far from any edge";
  // Along the edges some texels take a share of both sides.
  int blended = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int red = at(smaa, x, y, 0);
      if (red != at(plain, x, y, 0) && red > 40 && red < 230) ++blended;
    }
  }
  EXPECT_GT(blended, 10);
  EXPECT_EQ(Changed(Render([](Layer& l) {
                      l.smaa = true;
                      l.fxaa = true;
                    }),
                    smaa),
            0)
      << "SMAA runs instead of FXAA";
}

// The target follows the number of passes that will run (the image
// moves to the other full-size layer at each); pools are the exact
// fractions of the size, the 1/16 pool stays empty, and the spare layer
// has a stencil buffer for heat haze.
TEST_F(PostEffectChainTest, TargetAndPoolsFollowTheSettings) {
  Layer* layer = Layer::Create();
  PostEffectChain chain;
  chain.Setup(layer, {1920, 1080});
  EXPECT_EQ(chain.GetPoolSize(0).width, 960.0f);
  EXPECT_EQ(chain.GetPoolSize(0).height, 540.0f);
  EXPECT_EQ(chain.GetPoolSize(3).width, 120.0f);
  EXPECT_EQ(chain.GetPoolSize(3).height, 67.5f);
  EXPECT_EQ(chain.GetSpareLayer(), nullptr) << "made on first use";
  EXPECT_EQ(chain.PrepareTarget(), layer);

  SetGlobalSwitches(true);
  layer->vignetting.enable = true;
  Layer* spare = chain.PrepareTarget();
  ASSERT_NE(spare, nullptr);
  EXPECT_NE(spare, layer);
  ASSERT_NE(spare->view, nullptr);
  ASSERT_NE(spare->view->GetFrameBuffer(), nullptr);
  EXPECT_TRUE(spare->view->GetFrameBuffer()->GetDescription().stencil);
  layer->fxaa = true;
  EXPECT_EQ(chain.PrepareTarget(), layer) << "two passes";
  layer->smaa = true;
  EXPECT_EQ(chain.PrepareTarget(), layer) << "SMAA takes FXAA's place";
  layer->smaa = false;
  layer->heatHaze.enable = true;
  EXPECT_EQ(chain.PrepareTarget(), layer) << "heat haze without drawers";
  HeatHazeSphere sphere;
  layer->heatHaze.drawers = {&sphere};
  EXPECT_EQ(chain.PrepareTarget(), spare) << "heat haze with a drawer";
  DrawManager::SetHeatHazeEnabled(false);
  EXPECT_EQ(chain.PrepareTarget(), layer) << "heat haze switched off globally";

  chain.Finish();
  EXPECT_EQ(chain.GetIdleCount(0), 4u);
  EXPECT_EQ(chain.GetIdleCount(1), 2u);
  EXPECT_EQ(chain.GetIdleCount(2), 2u);
  EXPECT_EQ(chain.GetIdleCount(3), 0u);
  chain.Release();
  EXPECT_EQ(chain.GetOutputLayer(), nullptr);
  layer->heatHaze.drawers.clear();
  Layer::Destroy(layer);
}

// Effects append their spheres from worker threads while the chain reads
// and empties the list: both sides hold the list's lock, so the list is
// never seen half-changed (ThreadSanitizer sees no race) and the chain's
// draw leaves it empty.
TEST_F(PostEffectChainTest, TheHeatHazeListIsReadUnderItsLock) {
  Layer* layer = Layer::Create();
  PostEffectChain chain;
  chain.Setup(layer, {320, 180});
  SetGlobalSwitches(true);
  layer->heatHaze.enable = true;
  HeatHazeSphere sphere;
  constexpr int kAppends = 20000;
  std::atomic<bool> done{false};
  std::thread effects([&] {
    for (int i = 0; i < kAppends; ++i) {
      const HeatHazeListLock lock;
      layer->heatHaze.drawers.push_back(&sphere);
    }
    done.store(true, std::memory_order_release);
  });
  while (!done.load(std::memory_order_acquire)) chain.Draw(nullptr);
  effects.join();
  chain.Draw(nullptr);
  EXPECT_TRUE(layer->heatHaze.drawers.empty());
  chain.Release();
  Layer::Destroy(layer);
}

// The overglow trail of the default 3-D layer (the layer with an overglow
// mask): an object whose overglow is on gets the filter colour added on
// screen while the layer's overglow is on; with it off the screen is the
// object as drawn.
TEST_F(PostEffectChainTest, OverglowAddsItsColourToGlowingObjects) {
  Layer* layer = DrawManager::Get3dLayers().defaultLayer;
  ASSERT_NE(layer, nullptr);
  Camera* camera = layer->view->camera;
  SrmRectDrawer3d wall;  // grey, filling the view, glowing
  wall.camera = camera;
  wall.distance = 300;
  for (auto& c : wall.cornerColors.colors) c[0] = c[1] = c[2] = 0.25f;
  wall.GetTemplate().SetOverglowParameter({true});
  const auto centre = [&](bool overglow) {
    layer->overglowFilter.enable = overglow;
    layer->overglowFilter.tint[0] = 1;  // red
    layer->overglowFilter.tint[1] = layer->overglowFilter.tint[2] = 0;
    std::array<uint8_t, 4> pixel{};
    for (int frame = 0; frame < 2; ++frame) {
      layer->Draw(&wall, camera);
      DrawManager::Update(0.0f);
      DrawManager::Draw();
      gl::Finish();
      gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
      gl::ReadBuffer(GL_BACK);
      pixel = testing::ReadPixel(160, 90);
      DrawManager::EndFrame();
    }
    return pixel;
  };
  const auto plain = centre(false);
  EXPECT_NEAR(plain[0], 64, 2);
  EXPECT_NEAR(plain[1], 64, 2);
  const auto glowing = centre(true);
  EXPECT_GT(glowing[0], plain[0] + 50) << "red added";
  EXPECT_NEAR(glowing[1], plain[1], 2);
  layer->overglowRestart = true;
  EXPECT_EQ(centre(false), plain) << "switched off again";
}

// Blur levels: the first level whose limit the strength exceeds (strictly),
// blended with the one before; wind-blur copies fade by their weight.
TEST(PostEffectLevels, StrengthsPickLevelsAndWeightsPickCopies) {
  const float glow[3] = {100, 50, 0};
  const struct {
    float strength;
    int start, previous;
    float weight;
  } levels[] = {
      {100, 1, 0, 0},  // exactly 100: not above the first limit
      {150, 0, 0, 1}, {75, 1, 0, 0.5f}, {20, 2, 1, 0.6f}, {0, 0, 0, 1}, {-5, 0, 0, 1},
  };
  for (const auto& c : levels) {
    const BlurLevelChoice choice = ChooseBlurLevels(glow, c.strength);
    EXPECT_EQ(choice.start, c.start) << c.strength;
    EXPECT_EQ(choice.previous, c.previous) << c.strength;
    EXPECT_FLOAT_EQ(choice.weight, c.weight) << c.strength;
  }

  EXPECT_EQ(WindBlurCopyWeights(0.5f), (std::vector<float>{0.5f, 0.25f, 0.125f}));
  EXPECT_EQ(WindBlurCopyWeights(0.05f), (std::vector<float>{0.05f}));
  const std::vector<float> full = WindBlurCopyWeights(1.0f);
  EXPECT_EQ(full.size(), 100u);
  EXPECT_EQ(full.back(), 1.0f);
  EXPECT_EQ(WindBlurCopyWeights(3.0f).size(), 100u) << "clamped to 1";
  EXPECT_EQ(WindBlurCopyWeights(std::nanf("")), (std::vector<float>{0.0f}));
}

}  // namespace
}  // namespace dav
