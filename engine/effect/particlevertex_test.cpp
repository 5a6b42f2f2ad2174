#include "engine/effect/particlevertex.h"

#include <gtest/gtest.h>

namespace dav::effect {
namespace {

TEST(SpriteQuadTest, FacesTheCameraWithItsCellAndFadesOut) {
  NodeDefinition node;
  node.core.m_particle_life = 10;
  node.core.m_start_position = {5.0f, 0.0f, 0.0f};
  node.core.m_start_scale = {2.0f, 2.0f, 2.0f};
  node.core.m_color = {1.0f, 0.5f, 0.25f};
  node.core.m_alpha = 0.5f;
  TextureLayer grid;
  grid.m_anim_kind = 1;
  grid.m_frame_interval = 1;
  grid.m_grid_division = 3;  // two by two
  node.core.m_texture_setting.m_layers = {grid};
  PrepareTextureSetting(node.core.m_texture_setting, 10);
  EffectFrame frame;
  frame.mirror = -1.0f;
  Particle p(node, &frame, &frame);
  p.Spawn(0, 0, 3);
  for (int32_t f = 1; f <= 3; ++f) {
    p.SetTime(f);
    p.Update();
  }
  p.PrepareDraw();
  EffectVertex v[4];
  WriteSpriteQuad(p, node.core.m_texture_setting, v);
  // Mirrored to x = -5; half size 2 along the camera's axes (the mirror
  // swaps left and right).
  const float expected[4][2] = {{-3.0f, -2.0f}, {-7.0f, -2.0f}, {-3.0f, 2.0f}, {-7.0f, 2.0f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].position[0], expected[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].position[1], expected[i][1]) << i;
    EXPECT_FLOAT_EQ(v[i].color[1], 0.5f);
    EXPECT_FLOAT_EQ(v[i].color[3], 0.5f);
    EXPECT_FLOAT_EQ(v[i].uv[2][0], 1.0f);  // layer 1 current weight
    EXPECT_FLOAT_EQ(v[i].uv[5][0], 0.0f);  // no second layer
  }
  // Age 3: cell 3, the lower right of the two by two grid.
  EXPECT_FLOAT_EQ(v[0].uv[0][0], 0.5f);
  EXPECT_FLOAT_EQ(v[0].uv[0][1], 1.0f);
  EXPECT_FLOAT_EQ(v[3].uv[0][0], 1.0f);
  EXPECT_FLOAT_EQ(v[3].uv[0][1], 0.5f);

  frame.alpha = 0.0f;
  WriteSpriteQuad(p, node.core.m_texture_setting, v);
  for (const EffectVertex& z : v) {
    EXPECT_EQ(z.position[0], 0.0f);
    EXPECT_EQ(z.color[3], 0.0f);
  }
}

}  // namespace
}  // namespace dav::effect
