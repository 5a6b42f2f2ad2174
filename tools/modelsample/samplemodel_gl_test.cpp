// The sample model on screen: drawn through the draw manager's default
// 3-D layer with the built-in lighting programs, it covers the middle of
// the view in its lit colour, and turning it changes what is seen.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "engine/layer/layer.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/scenegraph/scene.h"
#include "native/window.h"
#include "tools/modelsample/samplemodel.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

std::array<uint8_t, 4> CentrePixel() {
  dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
  dav::gl::ReadBuffer(GL_BACK);
  dav::gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  std::array<uint8_t, 4> pixel{};
  dav::gl::ReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

TEST(SampleModelOnScreen, TheCubeIsDrawnLitAndTurns) {
  auto window = std::make_unique<dav::Window>(kWidth, kHeight, "sample model");
  ASSERT_NE(window->GetHandle(), nullptr);
  window->Show();
  if (!dav::DrawManager::Initialize(window->GetHandle(),
                                    {static_cast<float>(kWidth), static_cast<float>(kHeight)})) {
    dav::DrawManager::Finalize();
    GTEST_SKIP() << "no graphics device";
  }
  dav::DrawManager::SetWindowSize({static_cast<float>(kWidth), static_cast<float>(kHeight)}, 1);
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  auto frame = [&](dav::ModelDrawer* drawer) {
    if (drawer) layer->Draw(drawer);
    dav::DrawManager::Update(0.0f);
    dav::DrawManager::Draw();
    dav::gl::Finish();
    const auto pixel = CentrePixel();
    dav::DrawManager::EndFrame();
    return pixel;
  };
  const auto empty = frame(nullptr);
  std::unique_ptr<dav::ModelDrawer> cube = ModelSample::BuildCube();
  cube->GetScene()->animate = true;
  const auto shown = frame(cube.get());
  EXPECT_NE(shown, empty) << "the cube covers the middle of the view";
  EXPECT_GT(shown[0] + shown[1] + shown[2], 60) << "lit, not black";

  // A turn of an eighth shows another side, lit differently.
  cube->GetScene()->FindNode("body")->animationTime = ModelSample::kTurnSeconds / 8;
  dav::Scene::UpdateAll(0.0f);
  const auto turned = frame(cube.get());
  EXPECT_NE(turned, shown);
  cube.reset();
  dav::DrawManager::Finalize();
  window.reset();
  while (!native::PumpEvents()) {
  }
}

}  // namespace
