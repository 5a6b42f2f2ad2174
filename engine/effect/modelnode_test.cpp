// Model nodes on a real OpenGL context, as the game runs them: the draw
// manager's frame advances the effect on the effect workers, the effect's
// build draws each model particle's copy of the attached model into the
// effect's layer (the default 3-D layer), and the layer's render shows
// it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/drawer/modeldrawer.h"
#include "engine/effect/effect.h"
#include "engine/effect/effectfactory.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "engine/scenegraph/scene.h"
#include "tools/effectwriter/effectwriter.h"
#include "tools/modelsample/samplemodel.h"

namespace dav::effect {
namespace {

namespace ew = EffectWriter;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

using Pixel = std::array<uint8_t, 4>;

class EffectModelNodeTest : public testing::DrawManagerWindowTest {
 protected:
  EffectModelNodeTest() : DrawManagerWindowTest(kWidth, kHeight, "effect model node") {}
  void SetUp() override {
    DrawManagerWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Initialize(nullptr, nullptr, nullptr, nullptr));
    effects_ = true;
    layer_ = DrawManager::Get3dLayers().defaultLayer;
    ASSERT_NE(layer_, nullptr);
  }
  // The effect system goes before the graphics.
  void TearDown() override {
    if (effects_) Finalize();
    DrawManagerWindowTest::TearDown();
  }

  // One engine frame in which `effect` (when given) is drawn into the
  // default 3-D layer; the pixel it shows in the middle.
  Pixel Frame(EffectDrawer* effect) {
    if (effect != nullptr) layer_->Draw(effect);
    DrawManager::Update(1.0f / 30.0f);
    DrawManager::Draw();
    gl::Finish();
    gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    gl::ReadBuffer(GL_BACK);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    Pixel pixel{};
    gl::ReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    DrawManager::EndFrame();
    return pixel;
  }

  bool effects_ = false;
  Layer* layer_ = nullptr;
};

// A model node of one long-lived particle at the effect's origin.
std::unique_ptr<EffectFactory> OneModelEffect(uint8_t depthSort) {
  ew::EffectStream s;
  s.records.push_back(ew::RootRecord{0, "", 0, depthSort});
  s.records.push_back(ew::OneParticleNode(NodeKind::kModel));
  const std::vector<uint8_t> bytes = ew::Encode(s);
  return EffectFactory::Create(bytes.data(), bytes.size());
}

// Without a model the node shows nothing; with the sample cube attached
// the particle shows a copy of it where the effect stands, lit; an effect
// drawn beside the view's middle shows it there instead; attaching the
// same model again keeps the copies (and hands them its pose), another
// model replaces them, and detaching empties them. In both build modes.
TEST_F(EffectModelNodeTest, TheParticleShowsACopyOfTheAttachedModel) {
  const Pixel background = Frame(nullptr);
  std::unique_ptr<ModelDrawer> cube = ModelSample::BuildCube();
  for (uint8_t depthSort : {0, 1}) {
    SCOPED_TRACE(depthSort);
    auto factory = OneModelEffect(depthSort);
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<EffectDrawer> effect = factory->CreateDrawer();
    // Where the sample cube stands in front of the default view.
    effect->SetPosition(0.0f, 50.0f, 0.0f);
    Root& root = effect->GetRoot();
    ASSERT_GE(root.ModelDrawerCount(), 1u);
    Frame(effect.get());
    EXPECT_EQ(Frame(effect.get()), background) << "no model attached";

    effect->AttachModel(cube.get());
    const ModelDrawer* copy = root.GetModelDrawer(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, cube.get());
    EXPECT_NE(copy->GetScene(), cube->GetScene()) << "a copy of the model";
    const Pixel shown = Frame(effect.get());
    EXPECT_NE(shown, background) << "the cube covers the middle of the view";
    EXPECT_GT(shown[0] + shown[1] + shown[2], 60) << "lit, not black";

    // The model follows the effect: moved far to the side, the middle is
    // empty again.
    effect->SetPosition(200.0f, 50.0f, 0.0f);
    EXPECT_EQ(Frame(effect.get()), background);
    effect->SetPosition(0.0f, 50.0f, 0.0f);

    cube->SetColor(1.0f, 1.0f, 1.0f, 0.5f);
    effect->AttachModel(cube.get());
    EXPECT_EQ(root.GetModelDrawer(0), copy) << "the same model: its pose only";
    EXPECT_EQ(copy->GetTemplate().GetMaterial().alpha, 0.5f);
    cube->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    effect->AttachModel(cube.get());
    EXPECT_NE(Frame(effect.get()), background);

    std::unique_ptr<ModelDrawer> other = ModelSample::BuildCube();
    effect->AttachModel(other.get());
    EXPECT_NE(root.GetModelDrawer(0), nullptr);
    EXPECT_NE(root.GetModelDrawer(0)->GetScene(), cube->GetScene());
    EXPECT_NE(Frame(effect.get()), background);

    const std::size_t slots = root.ModelDrawerCount();
    effect->AttachModel(nullptr);
    EXPECT_EQ(root.GetModelDrawer(0), nullptr) << "its place left empty";
    EXPECT_EQ(root.ModelDrawerCount(), slots);
    EXPECT_EQ(Frame(effect.get()), background);
    effect->AttachModel(cube.get());
    EXPECT_NE(Frame(effect.get()), background) << "attached again";
  }
}

}  // namespace
}  // namespace dav::effect
