#include "engine/scenegraph/renderobject.h"

#include <gtest/gtest.h>

#include "engine/scenegraph/scene.h"
#include "engine/scenegraph/testsupport/recordingrenderer.h"

namespace dav {
namespace {

// Every field of the render state reaches the device before the draw;
// the draw takes the geometry's buffers, with the index buffer only for a
// geometry with an index size.
TEST(RenderObjectTest, DrawingAppliesTheRenderStateAndTheGeometry) {
  testing::RecordingRenderer renderer;
  const float vertices[4][3] = {};
  const uint8_t indices[] = {0, 1, 2, 3, 2, 1};
  GeometryPtr indexed(new Geometry);
  ASSERT_TRUE(indexed->Build(kPrimitiveTriangles, GetPositionVertexLayout(), vertices, 4, indices,
                             6, 1, &renderer));
  GeometryPtr plain(new Geometry);
  ASSERT_TRUE(plain->Build(kPrimitiveLines, GetPositionVertexLayout(), vertices, 4, nullptr, 0, 0,
                           &renderer));

  RenderObject object;
  RenderState& s = object.renderState;
  s.m_color_mask_green = false;
  s.m_depth_test_enable = false;
  s.m_depth_mask = false;
  s.m_stencil_test_enable = true;
  s.m_alpha_test_enable = true;
  s.m_alpha_test_ref = 0.25f;
  s.m_alpha_test_func = 4;
  s.m_stencil_test_func = 5;
  s.m_stencil_op_fail = 1;
  s.m_stencil_op_depth_fail = 3;
  s.m_stencil_mask = 0x0F;
  s.m_stencil_test_ref = 200;
  s.m_stencil_test_mask = 0xF0;
  s.m_stencil_op_depth_pass = 2;
  s.m_cull_face_enable = false;
  s.m_cull_face = 1;
  s.m_front_face = 1;
  s.m_blend_equation_rgb = 4;
  s.m_blend_equation_alpha = 3;
  s.m_blend_src_factor_rgb = 2;
  s.m_blend_dst_factor_rgb = 9;
  s.m_blend_src_factor_alpha = 10;
  s.m_blend_dst_factor_alpha = 8;
  s.m_front_polygon_mode = 1;
  s.m_back_polygon_mode = 2;
  s.m_line_stipple_enable = true;
  s.m_line_stipple_pattern = 0x1234;
  s.m_line_width = 3.0f;
  s.m_line_stipple_factor = 5;
  object.SetOverglowParameter({true});

  object.geometry = indexed.get();
  DrawRenderObject(&object, &renderer);
  object.geometry = plain.get();
  DrawRenderObject(&object, &renderer);
  object.geometry = nullptr;
  DrawRenderObject(&object, &renderer);
  ASSERT_EQ(renderer.draws.size(), 3u);

  const testing::RecordedState& r = renderer.draws[0].state;
  EXPECT_TRUE(r.colorMask[0] && !r.colorMask[1] && r.colorMask[2] && r.colorMask[3]);
  EXPECT_TRUE(r.alphaTest);
  EXPECT_EQ(r.alphaFunc, 4u);
  EXPECT_EQ(r.alphaRef, 0.25f);
  EXPECT_FALSE(r.depthTest);
  EXPECT_FALSE(r.depthWrite);
  EXPECT_TRUE(r.stencilTest);
  EXPECT_EQ(r.stencilWriteMask, 0x0Fu);
  EXPECT_EQ(r.stencilFunc, 5u);
  EXPECT_EQ(r.stencilRef, 200u);
  EXPECT_EQ(r.stencilMask, 0xF0u);
  EXPECT_EQ(r.stencilOp[0], 1u);
  EXPECT_EQ(r.stencilOp[1], 3u);
  EXPECT_EQ(r.stencilOp[2], 2u);
  EXPECT_FALSE(r.cull);
  EXPECT_EQ(r.cullFace, 1u);
  EXPECT_EQ(r.frontFace, 1u);
  for (uint32_t target : {0u, 2u, 3u}) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(r.blend[target]);
    EXPECT_EQ(r.blendEquation[target][0], 4u);
    EXPECT_EQ(r.blendEquation[target][1], 3u);
    EXPECT_EQ(r.blendFunc[target][0], 2u);
    EXPECT_EQ(r.blendFunc[target][1], 9u);
    EXPECT_EQ(r.blendFunc[target][2], 10u);
    EXPECT_EQ(r.blendFunc[target][3], 8u);
  }
  // The glowing object's alpha reaches the overglow target with its own
  // equation and factors one, one.
  EXPECT_EQ(r.blendEquation[1][1], 3u);
  EXPECT_EQ(r.blendFunc[1][2], 1u);
  EXPECT_EQ(r.blendFunc[1][3], 1u);
  EXPECT_EQ(r.frontPolygonMode, 1u);
  EXPECT_EQ(r.backPolygonMode, 2u);
  EXPECT_EQ(r.lineWidth, 3.0f);
  EXPECT_TRUE(r.lineStipple);
  EXPECT_EQ(r.lineStippleFactor, 5u);
  EXPECT_EQ(r.lineStipplePattern, 0x1234);

  const DrawCall& first = renderer.draws[0].call;
  EXPECT_EQ(first.object, &object);
  EXPECT_EQ(first.primitive, kPrimitiveTriangles);
  EXPECT_EQ(first.vertexBuffer, indexed->vertexBuffer.get());
  EXPECT_EQ(first.indexBuffer, indexed->indexBuffer.get());
  EXPECT_EQ(first.indexCount, 6u);
  EXPECT_EQ(first.indexSize, 1u);
  EXPECT_EQ(first.layout, &indexed->layout);
  const DrawCall& second = renderer.draws[1].call;
  EXPECT_EQ(second.primitive, kPrimitiveLines);
  EXPECT_EQ(second.vertexCount, 4u);
  EXPECT_EQ(second.indexBuffer, nullptr);                   // drawn in vertex order
  EXPECT_EQ(renderer.draws[2].call.vertexBuffer, nullptr);  // nothing to draw
}

// Copies share the optional blocks: a later change through a setter of
// either shows in both. Objects without a block read the one default
// block, built once.
TEST(RenderObjectTest, CopiesShareTheirParameterBlocks) {
  RenderObject original;
  RimLightParameter rim;
  rim.enable = true;
  original.SetRimLightParameter(rim);
  HemisphereLightParameter sky;
  sky.skyIntensity = 2.0f;
  original.SetHemisphereLightParameter(sky);
  RenderObject copy(original);
  EXPECT_EQ(copy.GetParent(), nullptr);
  EXPECT_EQ(copy.m_rim_light_parameter, original.m_rim_light_parameter);
  rim.attenuation = 9.0f;
  copy.SetRimLightParameter(rim);
  EXPECT_EQ(original.GetRimLightParameter().attenuation, 9.0f);
  EXPECT_EQ(original.GetHemisphereLightParameter().skyIntensity, 2.0f);

  RenderObject a, b;
  EXPECT_EQ(&a.GetFogParameter(), &b.GetFogParameter());
  EXPECT_EQ(&a.GetRimLightParameter(), &RenderObject::DefaultRimLightParameter());
  EXPECT_EQ(a.GetFogParameter().mode, 2);
  EXPECT_FLOAT_EQ(a.GetFogParameter().density, 0.005f);
  EXPECT_EQ(&a.GetColorMatrix(), &math::Matrix4x4::Identity());
  EXPECT_EQ(a.GetMaterial().alpha, 0.0f);
  EXPECT_EQ(a.GetMaterial().ambient, (ColorRGB{0.1f, 0.1f, 0.1f}));
  EXPECT_FALSE(a.SetColorMatrix(math::Matrix4x4::Identity()));
  EXPECT_EQ(a.m_color_matrix, nullptr);
}

}  // namespace
}  // namespace dav
