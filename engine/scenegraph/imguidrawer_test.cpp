#include "engine/scenegraph/imguidrawer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/renderer/devicetexture.h"
#include "engine/renderer/shaderset.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/scene.h"
#include "engine/shaders/builtinshaders.h"

namespace dav {
namespace {

class ImguiDrawerTest : public testing::GlRendererTest {
 protected:
  void SetUp() override {
    GlRendererTest::SetUp();
    InstallBuiltinShaderFactories();
    CreateBuiltinShaders();
  }
  void TearDown() override {
    DeleteBuiltinShaders();
    GlRendererTest::TearDown();
  }
  std::unique_ptr<Texture> MakeTexture(uint32_t format) {
    const uint8_t pixels[4] = {255, 255, 255, 255};
    return std::make_unique<Texture>(
        renderer_->CreateTexture(format, 1, 1, pixels, format == 5 ? 1 : 4, 0, 0));
  }
};

// The layout, the geometry built from the caller's memory and the program
// picked for the texture.
TEST_F(ImguiDrawerTest, BuildsTheCommandAndPicksTheProgramByTexture) {
  const VertexLayout& layout = GetImguiVertexLayout();
  EXPECT_EQ(layout.stride, 20u);
  ASSERT_EQ(layout.count, 3u);
  EXPECT_EQ(layout.attributes[0].Word(), 0x00060002u);  // 2 floats at 0, semantic 0
  EXPECT_EQ(layout.attributes[1].Word(), 0x08060802u);  // 2 floats at 8, semantic 8
  EXPECT_EQ(layout.attributes[2].Word(), 0x06061001u);  // 1 word at 16, semantic 6

  auto atlas = MakeTexture(5);  // LUMINANCE_8
  auto image = MakeTexture(0);  // RGBA_8888
  Texture empty;                // no device texture
  std::vector<ImguiVertex> vertices(4);
  const std::vector<uint16_t> indices = {0, 1, 2, 2, 3, 0};
  ASSERT_NE(GetImguiShaderProgram(0), nullptr);
  ASSERT_NE(GetImguiShaderProgram(1), nullptr);
  ImguiDrawer drawer;
  Shader* vertexColor = GetVertexColorShaderProgram(drawer.GetTemplate());
  ASSERT_NE(vertexColor, nullptr);
  // In order: a command too small for a triangle keeps what the one
  // before built.
  struct Case {
    const char* what;
    Texture* texture;
    int32_t vertexCount, indexCount;
    bool geometry;
    uint32_t stride;  // of the geometry
    Shader* shader;
    uint8_t sourceFactor;
  } cases[] = {
      {"glyph atlas: alpha texture, premultiplied", atlas.get(), 4, 6, true, 20,
       GetImguiShaderProgram(1), 1},
      {"other texture: colour texture, straight alpha", image.get(), 4, 6, true, 20,
       GetImguiShaderProgram(0), 6},
      {"too few indices: the command before stays", atlas.get(), 4, 2, true, 20,
       GetImguiShaderProgram(0), 6},
      {"no texture: vertex colours, straight alpha", nullptr, 4, 6, true, 28, vertexColor, 6},
      {"too few vertices: the command before stays", atlas.get(), 2, 6, true, 28, vertexColor, 6},
      {"no device texture: vertex colours", &empty, 4, 6, true, 28, vertexColor, 6},
      {"an index past the vertices: nothing", atlas.get(), 3, 6, false, 0, nullptr, 6},
  };
  const RenderState& state = drawer.GetTemplate().renderState;
  EXPECT_FALSE(state.m_depth_test_enable);
  EXPECT_FALSE(state.m_depth_mask);
  EXPECT_FALSE(state.m_cull_face_enable);
  EXPECT_FALSE(state.m_alpha_test_enable);
  EXPECT_TRUE(state.m_blend_enable);
  EXPECT_EQ(drawer.textureBinding.minFilter, 1);
  EXPECT_EQ(drawer.textureBinding.magFilter, 1);
  EXPECT_EQ(drawer.textureBinding.wrapS, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drawer.SetVertices(vertices.data(), c.vertexCount);
    drawer.SetIndices(indices.data(), c.indexCount);
    drawer.SetTexture(c.texture);
    drawer.MarkDirty();
    drawer.Update();
    const RenderObject& object = drawer.GetTemplate();
    // The binding replaces the sampler of its usage: there is one.
    ASSERT_EQ(object.GetMaterial().samplers.size(), 1u);
    EXPECT_EQ(object.GetMaterial().samplers[0].texture, c.texture);
    EXPECT_EQ(object.GetMaterial().samplers[0].minFilter, 1);
    ASSERT_EQ(object.geometry != nullptr, c.geometry);
    if (c.geometry) {
      EXPECT_EQ(object.geometry->vertexCount, 4u);
      EXPECT_EQ(object.geometry->indexCount, 6u);
      EXPECT_EQ(object.geometry->indexSize, 2u);
      EXPECT_EQ(object.geometry->stride, c.stride);
      EXPECT_NE(object.geometry->vertexBuffer, nullptr);
    }
    EXPECT_EQ(object.shader, c.shader);
    EXPECT_EQ(object.renderState.m_blend_src_factor_rgb, c.sourceFactor);
  }
  drawer.SetPriority(5000);
  EXPECT_TRUE(drawer.IsDirty());
  EXPECT_EQ(drawer.GetTemplate().priority, 5000);
}

// A command like the one before (texture, memory and counts) does not
// build its geometry again; the colour correction never reaches the
// template (the debug UI's colours are drawn as they are).
TEST_F(ImguiDrawerTest, RepeatedCommandsReuseTheirGeometryAndIgnoreColourCorrection) {
  auto atlas = MakeTexture(5);
  std::vector<ImguiVertex> vertices(3);
  const std::vector<uint16_t> indices = {0, 1, 2};
  Scene* scene = new Scene("debug ui");
  ImguiDrawer drawer;
  drawer.colorCorrection.enable = true;
  drawer.colorCorrection.negative = true;
  drawer.SetVertices(vertices.data(), 3);
  drawer.SetIndices(indices.data(), 3);
  drawer.SetTexture(atlas.get());
  drawer.Draw(nullptr, scene);
  const Geometry* built = drawer.GetTemplate().geometry;
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(drawer.GetTemplate().m_color_matrix, nullptr);

  drawer.SetVertices(vertices.data(), 3);
  drawer.SetIndices(indices.data(), 3);
  drawer.SetTexture(atlas.get());
  EXPECT_FALSE(drawer.IsDirty());
  drawer.Draw(nullptr, scene);
  EXPECT_EQ(drawer.GetTemplate().geometry, built);
  ASSERT_EQ(scene->renderList.size(), 2u);
  EXPECT_EQ(scene->renderList[1]->geometry, built);

  drawer.SetIndices(indices.data() + 1, 2);
  drawer.Update();
  EXPECT_EQ(drawer.GetTemplate().geometry, built) << "two indices build nothing";
  Scene::DeleteLater(scene);
  Scene::UpdateAll(0.0f);
}

}  // namespace
}  // namespace dav
