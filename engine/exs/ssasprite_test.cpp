// The quads EXS parts become: render states, geometry and programs read
// back from a recording device, and one animation on screen through the
// 2-D layer with its stencil roles, read back from a real GL window.

#include "engine/exs/ssasprite.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/drawer/testsupport/drawerfixture.h"
#include "engine/drawer/testsupport/sizedtexture.h"
#include "engine/exs/exswriter.h"
#include "engine/layer/layer.h"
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

using testing::SizedTexture;
using testing::VariantShaders;
using testing::VertexFloats;
using SsaSpriteTest = testing::DrawerSceneTest;

// A visible 16 x 8 sprite part at (10, 20) with its quad origin at (8, 8).
Exs::PartState Part(Texture* texture) {
  Exs::PartState s;
  s.ResetAll();
  s.Reset();
  s.kind = static_cast<uint8_t>(Exs::PartKind::Sprite);
  s.blendOp = 0;
  s.texture = texture;
  s.width = 16;
  s.height = 8;
  s.quadOrigin[0] = 8;
  s.quadOrigin[1] = 8;
  s.matrix(3, 0) = 10;
  s.matrix(3, 1) = 20;
  s.uvRect[2] = 64;
  s.uvRect[3] = 32;
  return s;
}

TEST_F(SsaSpriteTest, BlendOpsAndOverridesSetTheBlending) {
  Exs::PartState state = Part(nullptr);
  struct Case {
    const char* name;
    uint8_t blendOp;
    int32_t modeOverride;
    bool override;
    std::array<int, 8> expected;  // enable, eq rgb, src, dst, eq alpha, src, dst, depth write
  } cases[] = {
      {"normal", 0, 0, false, {1, 0, 1, 7, 0, 1, 7, 0}},
      {"multiply", 1, 0, false, {1, 0, 0, 2, 0, 0, 6, 0}},
      {"add", 2, 0, false, {1, 0, 1, 1, 0, 1, 7, 0}},
      {"subtract", 3, 0, false, {1, 2, 6, 1, 0, 1, 7, 0}},
      {"unknown op keeps the template's", 9, 0, false, {1, 0, 1, 7, 0, 1, 7, 0}},
      {"engine mode 2 for every part", 3, 2, false, {1, 0, 1, 1, 0, 1, 7, 0}},
      {"override bytes, enable kept", 3, 2, true, {1, 4, 3, 5, 3, 8, 9, 0}},
  };
  for (const Case& c : cases) {
    SsaSprite sprite;
    state.blendOp = c.blendOp;
    Exs::DrawParams params;
    params.blendModeOverride = c.modeOverride;
    params.blendOverride = {c.override, 4, 3, 3, 5, 8, 9};
    SsaSprite::ApplyPartState(state, params, &sprite);
    const RenderState& rs = sprite.GetTemplate().renderState;
    const std::array<int, 8> got = {rs.m_blend_enable,           rs.m_blend_equation_rgb,
                                    rs.m_blend_src_factor_rgb,   rs.m_blend_dst_factor_rgb,
                                    rs.m_blend_equation_alpha,   rs.m_blend_src_factor_alpha,
                                    rs.m_blend_dst_factor_alpha, rs.m_depth_mask};
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(SsaSpriteTest, StencilRolesAndTheOverrideSetTheStencilTest) {
  struct Case {
    const char* name;
    Exs::StencilRole role;
    bool override;
    std::array<uint32_t, 7> expected;  // enable, function, reference, mask, fail, depth-fail, pass
  } cases[] = {
      {"mask writes its reference", Exs::StencilRole::Mask, false, {1, 7, 16, 0xFF, 0, 0, 2}},
      {"inside draws where it is", Exs::StencilRole::Inside, false, {1, 5, 16, 0xFF, 0, 0, 0}},
      {"outside draws elsewhere", Exs::StencilRole::Outside, false, {1, 6, 16, 0xFF, 0, 0, 0}},
      {"no role", Exs::StencilRole::None, false, {0, 7, 0, 0xFFFFFFFFu, 0, 0, 0}},
      {"override wins", Exs::StencilRole::Mask, true, {1, 3, 99, 0x0F, 1, 4, 7}},
  };
  for (const Case& c : cases) {
    Exs::PartState state = Part(nullptr);
    state.stencilRole = static_cast<int32_t>(c.role);
    state.stencilRef = 16;
    Exs::DrawParams params;
    if (c.override) params.stencilOverride = {1, 3, 99, 0x0F, 1, 4, 7};
    SsaSprite sprite;
    SsaSprite::ApplyPartState(state, params, &sprite);
    const RenderState& rs = sprite.GetTemplate().renderState;
    const std::array<uint32_t, 7> got = {rs.m_stencil_test_enable,  rs.m_stencil_test_func,
                                         rs.m_stencil_test_ref,     rs.m_stencil_test_mask,
                                         rs.m_stencil_op_fail,      rs.m_stencil_op_depth_fail,
                                         rs.m_stencil_op_depth_pass};
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(SsaSpriteTest, PartStateBecomesAPlacedTexturedQuad) {
  Texture texture(std::make_unique<SizedTexture>(128, 64));
  Exs::PartState state = Part(&texture);
  state.alpha = 0.5f;
  state.drawRank = 3;
  state.flipH = 1;
  state.wrap = 2;
  state.filter = 1;
  state.colorBlendOp = 2;
  // Corner 2 (bottom-left) is half-transparent red with rate 0.75.
  const float red[5] = {1, 0, 0, 0.5f, 0.75f};
  std::copy(red, red + 5, state.cornerColors[2]);
  state.cornerOffsets[1][0] = 1;  // top-right corner one unit further right
  Exs::DrawParams params;
  params.sortPriority = 7;
  params.color[0] = 0.5f;
  params.alphaTestEnable = 0;
  params.fog.enable = true;
  params.overglow = 1;
  params.matrix(3, 0) = 100;  // screen space: 100 right, 50 down
  params.matrix(3, 1) = 50;
  params.parentNode = scene_->GetRoot();
  params.scene = scene_;
  DrawSsaPart2d(&state, &params, 0);

  ASSERT_EQ(scene_->renderList.size(), 1u);
  const RenderObject& object = *scene_->renderList[0];
  EXPECT_EQ(object.priority, 7);
  EXPECT_EQ(object.secondaryKey, 3);
  EXPECT_FLOAT_EQ(object.GetMaterial().ambient.r, 0.25f) << "premultiplied by 0.5";
  EXPECT_FLOAT_EQ(object.GetMaterial().alpha, 0.5f);
  EXPECT_FALSE(object.renderState.m_alpha_test_enable);
  EXPECT_EQ(object.renderState.m_alpha_test_func, 4);
  EXPECT_TRUE(object.GetFogParameter().enable);
  EXPECT_TRUE(object.GetOverglowParameter().enable);
  ASSERT_EQ(object.GetMaterial().samplers.size(), 1u);
  const TextureSampler& sampler = object.GetMaterial().samplers[0];
  EXPECT_EQ(sampler.texture, &texture);
  EXPECT_EQ(sampler.wrapS, 1) << "mirrored repeat";
  EXPECT_EQ(sampler.minFilter, 1);
  const auto variant = VariantShaders::VariantOf(object.shader);
  ASSERT_TRUE(variant);
  EXPECT_EQ(variant->slot, BuiltinShaderSlot::kSsa);
  EXPECT_EQ(variant->fragment % 4, 2u) << "the add colour op";

  // 11 floats a vertex: position, colour, uv, (rate, 0). The top-left
  // corner: (10, 20) - (8, -8) + (100, -50).
  const std::vector<float> v = VertexFloats(object.geometry);
  ASSERT_EQ(v.size(), 44u);
  EXPECT_EQ((std::vector<float>{v[0], v[1], v[2]}), (std::vector<float>{102, -22, 0}));
  EXPECT_EQ((std::vector<float>{v[11], v[12]}), (std::vector<float>{102, -30})) << "bottom-left";
  EXPECT_EQ((std::vector<float>{v[33], v[34]}), (std::vector<float>{119, -22})) << "top-right";
  EXPECT_EQ((std::vector<float>{v[14], v[15], v[17], v[20]}),
            (std::vector<float>{0.5f, 0, 0.5f, 0.75f}))
      << "vertex 1 shows corner 2, premultiplied, with its rate";
  EXPECT_EQ(v[7], 0.5f) << "flipped: u 0.5 at vertex 0";
  EXPECT_EQ(v[29], 0.0f) << "and 0 at vertex 2";
  EXPECT_EQ(v[30], 0.5f) << "v of the 32-texel rectangle";

  // A part of width 0 is still drawn, as a degenerate quad.
  state.width = 0;
  state.height = 0;
  DrawSsaPart2d(&state, &params, 0);
  EXPECT_EQ(scene_->renderList.size(), 2u);
}

TEST_F(SsaSpriteTest, BillboardQuadsTurnToFaceTheCameraInPlace) {
  Texture texture(std::make_unique<SizedTexture>(16, 16));
  Camera camera;
  camera.SetPosition({100, 0, 5});
  Exs::PartState state = Part(&texture);
  state.quadOrigin[0] = 8;
  state.quadOrigin[1] = 4;  // centred
  state.matrix(3, 0) = 0;
  state.matrix(3, 1) = 0;
  Exs::DrawParams params;
  params.matrix(3, 2) = 5;
  SsaSprite3d sprite;
  SetupSsaSprite3d(&sprite, state, params, false);
  sprite.camera = &camera;
  sprite.Draw(nullptr, scene_);
  const std::vector<float> v = VertexFloats(sprite.GetTemplate().geometry);
  ASSERT_EQ(v.size(), 44u);
  float centre[3] = {};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 3; ++i) centre[i] += v[11 * k + i] / 4;
    EXPECT_NEAR(v[11 * k], 0.0f, 1e-4f) << "the quad stands across the x axis";
  }
  EXPECT_NEAR(centre[0], 0.0f, 1e-4f);
  EXPECT_NEAR(centre[1], 0.0f, 1e-4f);
  EXPECT_NEAR(centre[2], 5.0f, 1e-4f) << "its place stays";
  // Its front (the x axis of the part crossed with its y axis) faces the
  // camera: (v3 - v0) x (v0 - v1) points along +x.
  const float right[3] = {v[33] - v[0], v[34] - v[1], v[35] - v[2]};
  const float up[3] = {v[0] - v[11], v[1] - v[12], v[2] - v[13]};
  EXPECT_GT(right[1] * up[2] - right[2] * up[1], 0.0f);
  EXPECT_FALSE(sprite.GetTemplate().inheritOrientation);

  EXPECT_EQ(GetSsaDrawCallback(0), &DrawSsaPart2d);
  EXPECT_EQ(GetSsaDrawCallback(1), &DrawSsaPart3d);
  EXPECT_EQ(GetSsaDrawCallback(2), &DrawSsaPartBillboard);
  EXPECT_EQ(GetSsaDrawCallback(-1), nullptr);
}

// --- On screen --------------------------------------------------------------

constexpr int kWidth = 320;
constexpr int kHeight = 180;

Exs::Key FloatKey(float value) {
  Exs::Key key;
  key.value = value;
  return key;
}

Exs::Key ColorKey(uint8_t r, uint8_t g, uint8_t b) {
  Exs::Key key;
  key.valueType = Exs::ValueType::Color;
  key.colorOp = 0;
  key.colorMode = 0;
  key.color = {r, g, b, 255, 1.0f};
  return key;
}

// A red 40 x 40 mask, then a green 100 x 100 part inside it and a blue
// 100 x 100 part outside it, all centred.
std::vector<uint8_t> MaskedBlock() {
  Exs::FileDescription f;
  f.cells = {{"white", 0, 0, {{0, 0, 4, 4, 0, 0}}}};
  f.parts = {{"mask$m01", 0, -1}, {"inside$s01", 1, -1}, {"outside$h01", 2, -1}};
  Exs::Key cell;
  cell.valueType = Exs::ValueType::CellRef;
  cell.cell = 0;
  cell.region = 0;
  auto entry = [&](int16_t part, float size, Exs::Key color) {
    return Exs::EntryDescription{part,
                                 -1,
                                 {{0, {cell}},
                                  {13, {FloatKey(0)}},
                                  {10, {FloatKey(part)}},
                                  {14, {color}},
                                  {20, {FloatKey(size)}},
                                  {21, {FloatKey(size)}}}};
  };
  f.animations = {{60,
                   1,
                   0,
                   {entry(0, 40, ColorKey(255, 0, 0)), entry(1, 100, ColorKey(0, 255, 0)),
                    entry(2, 100, ColorKey(0, 0, 255))}}};
  return Exs::Encode(f);
}

class SsaSpriteGlTest : public testing::DrawManagerWindowTest {
 protected:
  SsaSpriteGlTest() : DrawManagerWindowTest(kWidth, kHeight, "ssa test") {}
};

TEST_F(SsaSpriteGlTest, MaskedPartsDrawWhereTheirStencilRolesAllow) {
  {
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    Texture texture(Renderer::GetInstance()->CreateTexture(
        0, 4, 4, white.data(), static_cast<uint32_t>(white.size()), 0, 0));
    const std::vector<uint8_t> block = MaskedBlock();
    Exs::Player player;
    ASSERT_EQ(player.SetData(block.data(), block.size()), Exs::kLoaded);
    player.SetCellTexture(0, &texture);
    player.drawCallback = GetSsaDrawCallback(0);
    player.drawParams.matrix(3, 0) = 160;  // the design point (160, 90)
    player.drawParams.matrix(3, 1) = 90;
    player.SetAnimation(0);
    player.Update(1.0f / 60);

    DrawManager::Update(0.0f);
    player.Draw();
    DrawManager::Draw();
    gl::Finish();
    gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    gl::ReadBuffer(GL_BACK);
    auto pixel = [](int x, int y) { return testing::ReadPixel(x, kHeight - 1 - y); };
    const struct {
      int x, y;
      int r, g, b;
    } expected[] = {{160, 90, 0, 255, 0},  {175, 105, 0, 255, 0}, {185, 90, 0, 0, 255},
                    {160, 130, 0, 0, 255}, {200, 90, 0, 0, 255},  {220, 90, 0, 0, 0},
                    {160, 20, 0, 0, 0}};
    for (const auto& e : expected) {
      const auto p = pixel(e.x, e.y);
      EXPECT_LE(std::abs(p[0] - e.r) + std::abs(p[1] - e.g) + std::abs(p[2] - e.b), 3)
          << e.x << "," << e.y << " is " << int{p[0]} << "," << int{p[1]} << "," << int{p[2]};
    }
    DrawManager::EndFrame();
  }
}

}  // namespace
}  // namespace dav
