// The EXS player wrapper (owned block and textures, draw modes, locators
// by name and variant) and the SSA drawers that hand their placement and
// settings to it, on a recording device.

#include "engine/exs/ssaplayerwrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/drawer/testsupport/drawerfixture.h"
#include "engine/drawer/testsupport/sizedtexture.h"
#include "engine/exs/exswriter.h"
#include "engine/exs/ssadrawer.h"
#include "engine/exs/ssasprite.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "engine/platform/window.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/rendernode.h"
#include "engine/scenegraph/scene.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"

namespace dav {
namespace {

using testing::SizedTexture;
using SsaPlayerWrapperTest = testing::DrawerSceneTest;

Exs::Key ShowKey(float hidden) {
  Exs::Key key;
  key.value = hidden;
  key.curve = static_cast<uint8_t>(Exs::Curve::Linear);
  return key;
}

// Animation 0: the locators Arm$0 and Arm$1, a hidden locator, a sprite.
// Animation 1: a plain locator Arm before Arm$0, and Tip.
std::vector<uint8_t> Block() {
  using Exs::PartKind;
  Exs::FileDescription f;
  f.cells = {{"cell", 0, 0, {{0, 0, 8, 8, 0, 0}}}};
  f.parts = {{"Arm$0", 0, -1, PartKind::Null},  {"Arm$1", 1, -1, PartKind::Null},
             {"Hidden", 2, -1, PartKind::Null}, {"body", 3, -1, PartKind::Sprite},
             {"Arm", 4, -1, PartKind::Null},    {"Tip", 5, -1, PartKind::Null}};
  const Exs::TrackDescription shown{13, {ShowKey(0)}};
  const Exs::TrackDescription hidden{13, {ShowKey(1)}};
  Exs::Key cell;
  cell.valueType = Exs::ValueType::CellRef;
  cell.cell = 0;
  cell.region = 0;
  const Exs::TrackDescription cellTrack{0, {cell}};
  f.animations = {
      {60,
       10,
       0,
       {{0, -1, {shown}}, {1, -1, {shown}}, {2, -1, {hidden}}, {3, -1, {shown, cellTrack}}}},
      {60, 10, 1, {{4, -1, {shown}}, {0, -1, {shown}}, {5, -1, {shown}}}},
  };
  return Exs::Encode(f);
}

// Variants publish their own node under the shared name; a name without a
// part of the current variant, a hidden part or an unknown name give null;
// a plain locator of the same name is overwritten by the published variant.
TEST_F(SsaPlayerWrapperTest, LocatorsAreFoundByNameAndVariant) {
  SsaPlayerWrapper player;
  ASSERT_EQ(player.SetData(Block()), Exs::kLoaded);
  player.SetAnimation(0);
  player.Update(0.0f);
  RenderNode* arm0 = player.GetLocator("Arm");
  ASSERT_NE(arm0, nullptr);
  EXPECT_EQ(player.GetLocator("Hidden"), nullptr) << "hidden part";
  EXPECT_EQ(player.GetLocator("Ar"), nullptr);
  EXPECT_EQ(player.GetLocator("Arm$0"), nullptr) << "found by the name without the variant";
  EXPECT_EQ(player.GetLocator(nullptr, 0), nullptr);

  player.SetAnimation(0);  // the current one: nothing happens
  EXPECT_EQ(player.GetLocator("Arm"), arm0);
  player.SetVariant(1);
  RenderNode* arm1 = player.GetLocator("Arm");
  ASSERT_NE(arm1, nullptr);
  EXPECT_NE(arm1, arm0);
  player.SetVariant(2);
  EXPECT_EQ(player.GetLocator("Arm"), nullptr) << "no Arm in variant 2";
  player.SetVariant(1);
  EXPECT_EQ(player.GetLocator("Arm"), arm1);

  player.SetVariant(0);
  player.SetAnimation(1);
  player.Update(0.0f);
  RenderNode* published = player.GetLocator("Arm");
  ASSERT_NE(published, nullptr);
  EXPECT_NE(player.GetLocator("Tip"), nullptr);
  player.SetVariant(1);
  EXPECT_EQ(player.GetLocator("Arm"), nullptr) << "the plain Arm was overwritten by Arm$0";
  player.SetVariant(0);
  EXPECT_EQ(player.GetLocator("Arm"), published);
}

// 3-D locators stand the part up by 1.571 radians about x; 2-D locators
// take the drawer's own placement back from the mirrored draw matrix and
// hang under the draw's parent.
TEST_F(SsaPlayerWrapperTest, LocatorsFollowTheLastDraw) {
  SsaPlayerWrapper player;
  ASSERT_EQ(player.SetData(Block()), Exs::kLoaded);
  player.SetAnimation(0);
  player.Update(0.0f);
  RenderNode* arm = player.GetLocator("Arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_NEAR(arm->orientation.x, std::sin(0.7855f), 1e-6f);
  EXPECT_NEAR(arm->orientation.w, std::cos(0.7855f), 1e-6f);

  SsaDrawer2d drawer;
  drawer.player = &player;
  drawer.SetPosition(100, 50);
  drawer.angle = 0.5f;
  drawer.scale = {2, 3};
  RenderNode* parent = scene_->GetRoot();
  RenderObject* placement = drawer.Draw(parent, scene_);
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(player.billboardLocators, 0);
  arm = player.GetLocator("Arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(arm->GetParent(), parent);
  EXPECT_NEAR(arm->position.x, placement->position.x, 1e-4f);
  EXPECT_NEAR(arm->position.y, placement->position.y, 1e-4f);
  EXPECT_NEAR(arm->orientation.z, placement->orientation.z, 1e-6f);
  EXPECT_NEAR(arm->orientation.w, placement->orientation.w, 1e-6f);
  EXPECT_NEAR(arm->scale.x, 2.0f, 1e-5f);
  EXPECT_NEAR(arm->scale.y, 3.0f, 1e-5f);
}

// A new block: the locators go and playback stops before the old block
// is freed; a damaged block leaves no data and an empty set. Textures are
// owned per cell, a replaced one deleted.
TEST_F(SsaPlayerWrapperTest, DataAndTexturesAreOwned) {
  int destroyed = 0;
  {
    SsaPlayerWrapper player;
    ASSERT_EQ(player.SetData(Block()), Exs::kLoaded);
    player.SetCellTexture(
        0, std::make_unique<Texture>(std::make_unique<SizedTexture>(8, 8, &destroyed)));
    auto second = std::make_unique<Texture>(std::make_unique<SizedTexture>(8, 8, &destroyed));
    Texture* kept = second.get();
    player.SetCellTexture(0, std::move(second));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(player.GetCellTexture(0), kept);
    EXPECT_EQ(player.GetAnimationSet()->GetCellTexture(0), kept);
    player.SetAnimation(1);
    player.Update(0.0f);
    ASSERT_NE(player.GetLocator("Tip"), nullptr);

    std::vector<uint8_t> damaged = Block();
    damaged.resize(damaged.size() / 2);
    EXPECT_NE(player.SetData(damaged), Exs::kLoaded);
    EXPECT_EQ(player.GetData(), nullptr);
    EXPECT_EQ(player.GetAnimationCount(), 0);
    EXPECT_EQ(player.GetLocator("Tip"), nullptr);
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(player.currentAnimation, -1);

    ASSERT_EQ(player.SetData(Block()), Exs::kLoaded);
    player.SetAnimation(1);  // the same index as before the damaged block
    player.Update(0.0f);
    EXPECT_NE(player.GetLocator("Tip"), nullptr);
  }
  EXPECT_EQ(destroyed, 2);
}

// Each drawer selects its draw mode and hands its template over: the
// straight colour (transparent black for alpha 0), the stencil and blend
// overrides and, through the 2-D drawer, a draw matrix whose mirroring the
// 2-D callback undoes. Without a player a drawer draws nothing.
TEST_F(SsaPlayerWrapperTest, DrawersHandTheirSettingsToThePlayer) {
  SsaPlayerWrapper player;
  ASSERT_EQ(player.SetData(Block()), Exs::kLoaded);
  player.SetCellTexture(0, std::make_unique<Texture>(std::make_unique<SizedTexture>(8, 8)));
  player.SetAnimation(0);
  player.Update(0.0f);
  RenderNode* parent = scene_->GetRoot();

  SsaDrawer2d none;
  const size_t before = scene_->renderList.size();
  EXPECT_EQ(none.Draw(parent, scene_), nullptr);
  EXPECT_EQ(scene_->renderList.size(), before);

  SsaDrawer2d drawer;
  drawer.player = &player;
  drawer.SetColor(1, 0.5f, 0.5f, 0.5f);
  drawer.SetPosition(30, 40);
  drawer.angle = 0.25f;
  drawer.GetTemplate().priority = 7;
  RenderState& rs = drawer.GetTemplate().renderState;
  rs.m_stencil_test_enable = true;
  rs.m_stencil_test_func = 5;
  rs.m_stencil_test_ref = 3;
  RenderObject* placement = drawer.Draw(parent, scene_);
  ASSERT_NE(placement, nullptr);
  const Exs::DrawParams& p = player.drawParams;
  EXPECT_EQ(player.drawCallback, GetSsaDrawCallback(0));
  EXPECT_EQ((std::vector<float>(p.color, p.color + 4)), (std::vector<float>{1, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(p.sortPriority, 7);
  EXPECT_EQ(p.stencilOverride.enable, 1);
  EXPECT_EQ(p.stencilOverride.function, 5);
  EXPECT_EQ(p.stencilOverride.reference, 3);
  EXPECT_EQ(p.blendOverride.enable, 1) << "the drawer's blending is on by default";
  EXPECT_EQ(p.parentNode, parent);
  EXPECT_EQ(p.scene, scene_);
  Exs::PartState origin;
  origin.ResetAll();
  origin.Reset();
  const math::Matrix4x4 part = SsaPartMatrix(origin, p.matrix, true);
  const math::Matrix4x4 expected =
      math::Matrix4x4::Compose(placement->position, placement->orientation, placement->scale);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(part.m[i], expected.m[i], 1e-5f) << i;
  EXPECT_GT(scene_->renderList.size(), before) << "the body part was drawn";

  drawer.SetColor(1, 1, 1, 0);
  drawer.Draw(parent, scene_);
  EXPECT_EQ((std::vector<float>(p.color, p.color + 4)), (std::vector<float>{0, 0, 0, 0}));

  SsaDrawer3d flat;
  flat.player = &player;
  flat.Draw(parent, scene_);
  EXPECT_EQ(player.drawCallback, GetSsaDrawCallback(1));
  EXPECT_EQ(player.billboardLocators, 1);
  SsaDrawerBillboard billboard;
  billboard.player = &player;
  billboard.Draw(parent, scene_);
  EXPECT_EQ(player.drawCallback, GetSsaDrawCallback(2));
  EXPECT_EQ(player.billboardLocators, 1);
}

// Cell image paths from data stay below their folder: a name that is
// absolute, has a drive letter or a ".." component gives no path.
TEST(SsaCellImagePath, CellNamesCannotLeaveTheFolder) {
  const struct {
    const char* cell;
    bool reversed;
    const char* expected;
  } cases[] = {
      {"effect/spark", false, "data/exs/effect/spark.dds"},
      {"spark", true, "data/exs/spark_r.dds"},
      {"..spark..", false, "data/exs/..spark...dds"},
      {"../spark", false, ""},
      {"a/../../spark", false, ""},
      {"a\\..\\spark", false, ""},
      {"/etc/spark", false, ""},
      {"\\spark", false, ""},
      {"c:spark", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    native::testing::LogCapture log;
    EXPECT_EQ(SsaPlayerWrapper::CellImagePath("data/exs", c.cell, c.reversed), c.expected)
        << c.cell;
    if (*c.expected == '\0') {
      EXPECT_TRUE(log.Contains("## dav::SsaPlayerWrapper::CellImagePath - cell name")) << c.cell;
    }
  }
}

// Cell images load from a real folder through the DDS decoder on a real
// device: the "_r" image when asked for and present, else the plain one;
// a cell whose name leaves the folder gets none.
TEST(SsaCellImages, LoadFromTheFolderPreferringTheReversedImage) {
  auto window = std::make_unique<Window>(64, 64, "cell test");
  ASSERT_NE(window->GetHandle(), nullptr);
  if (!DrawManager::Initialize(window->GetHandle(), {64, 64})) {
    DrawManager::Finalize();
    GTEST_SKIP() << "no graphics device";
  }
  {
    filesystem::test::TempFolder folder;
    const auto dxt1 = [](uint32_t size) {
      const std::vector<uint8_t> blocks(size / 4 * size / 4 * 8, 0x55);
      const std::vector<uint8_t> file = testing::MakeDds("DXT1", size, size, 1, blocks);
      return std::string(file.begin(), file.end());
    };
    folder.WriteFile("a.dds", dxt1(8));
    folder.WriteFile("b.dds", dxt1(8));
    folder.WriteFile("b_r.dds", dxt1(16));
    folder.WriteFile("up.dds", dxt1(8));
    Exs::FileDescription f;
    f.cells = {{"a", 0, 0, {}}, {"b", 0, 0, {}}, {"../up", 0, 0, {}}, {"missing", 0, 0, {}}};
    f.parts = {{"body", 0, -1, Exs::PartKind::Sprite}};
    f.animations = {{60, 1, 0, {}}};
    SsaPlayerWrapper player;
    ASSERT_EQ(player.SetData(Exs::Encode(f)), Exs::kLoaded);
    native::testing::LogCapture log;
    EXPECT_EQ(player.LoadCellTextures(folder.Path(), true), 2);
    ASSERT_NE(player.GetCellTexture(0), nullptr);
    ASSERT_NE(player.GetCellTexture(1), nullptr);
    EXPECT_EQ(player.GetCellTexture(0)->Get()->GetWidth(), 8) << "no a_r.dds: the plain image";
    EXPECT_EQ(player.GetCellTexture(1)->Get()->GetWidth(), 16) << "b_r.dds";
    EXPECT_EQ(player.GetCellTexture(2), nullptr);
    EXPECT_EQ(player.GetCellTexture(3), nullptr);
    EXPECT_TRUE(log.Contains("\"../up\" leaves the folder"));
    EXPECT_EQ(player.LoadCellTextures(folder.Path(), false), 2);
    EXPECT_EQ(player.GetCellTexture(1)->Get()->GetWidth(), 8);
  }
  DrawManager::Finalize();
  window.reset();
  while (!native::PumpEvents()) {
  }
}

// On screen: a 2-D SSA drawer places the animation at its position, in
// its scale, on a real window (the part's 8 x 8 region centred on the
// animation's origin, the drawer scaling it by 2).
constexpr int kDrawerWidth = 320;
constexpr int kDrawerHeight = 180;

class SsaDrawerGlTest : public testing::DrawManagerWindowTest {
 protected:
  SsaDrawerGlTest() : DrawManagerWindowTest(kDrawerWidth, kDrawerHeight, "ssa drawer test") {}
};

TEST_F(SsaDrawerGlTest, TheAnimationAppearsAtTheDrawersPlacement) {
  {
    Exs::FileDescription f;
    f.cells = {{"c", 0, 0, {{0, 0, 8, 8, 0, 0}}}};  // pivot at the centre
    f.parts = {{"body", 0, -1, Exs::PartKind::Sprite}};
    Exs::Key cell;
    cell.valueType = Exs::ValueType::CellRef;
    cell.cell = 0;
    cell.region = 0;
    f.animations = {{60, 10, 0, {{0, -1, {{13, {ShowKey(0)}}, {0, {cell}}}}}}};
    SsaPlayerWrapper player;
    ASSERT_EQ(player.SetData(Exs::Encode(f)), Exs::kLoaded);
    const std::vector<uint8_t> white(8 * 8 * 4, 255);
    player.SetCellTexture(0,
                          std::make_unique<Texture>(Renderer::GetInstance()->CreateTexture(
                              0, 8, 8, white.data(), static_cast<uint32_t>(white.size()), 0, 0)));
    player.SetAnimation(0);
    player.Update(0.0f);
    SsaDrawer2d drawer;
    drawer.player = &player;
    drawer.SetPosition(100, 60);
    drawer.scale = {2, 2};
    DrawManager::Update(0.0f);
    DrawManager::Get2dLayer().layer->Draw(&drawer);
    DrawManager::Draw();
    gl::Finish();
    gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    gl::ReadBuffer(GL_BACK);
    const auto red = [&](int x, int y) {
      return dav::testing::ReadPixel(x, kDrawerHeight - 1 - y)[0];
    };
    EXPECT_EQ(red(100, 60), 255) << "the origin";
    EXPECT_EQ(red(93, 53), 255) << "inside the top-left corner";
    EXPECT_EQ(red(106, 66), 255) << "inside the bottom-right corner";
    EXPECT_EQ(red(89, 60), 0) << "left of the part";
    EXPECT_EQ(red(100, 71), 0) << "below the part";
    DrawManager::EndFrame();
  }
}

}  // namespace
}  // namespace dav
