#include "engine/effect/texturesetting.h"

#include <gtest/gtest.h>

#include <vector>

namespace dav::effect {
namespace {

TextureLayer Layer(int32_t kind, int32_t interval, int32_t division) {
  TextureLayer layer;
  layer.m_texture_name = "fx.dds";
  layer.m_anim_kind = kind;
  layer.m_frame_interval = interval;
  layer.m_grid_division = division;
  return layer;
}

TextureSetting Prepared(std::vector<TextureLayer> layers, int32_t life = 30) {
  TextureSetting setting;
  setting.m_layer_count = static_cast<int32_t>(layers.size());
  setting.m_layers = std::move(layers);
  PrepareTextureSetting(setting, life);
  return setting;
}

TEST(TextureLayerTest, GridStepsByIntervalAndWraps) {
  const TextureSetting s = Prepared({Layer(1, 2, 4)});
  // age -> cell
  const int cells[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {10, 5}, {31, 15}, {32, 0}};
  for (const auto& [age, cell] : cells) {
    const UvRect r = EvaluateTextureSetting(s, age, 0).layers[0].current;
    EXPECT_FLOAT_EQ(r.u_min, 0.25f * static_cast<float>(cell % 4)) << age;
    EXPECT_FLOAT_EQ(r.v_min, 0.25f * static_cast<float>(cell / 4)) << age;
    EXPECT_FLOAT_EQ(r.u_max - r.u_min, 0.25f);
    EXPECT_FLOAT_EQ(r.v_max - r.v_min, 0.25f);
  }
  // Two columns, one row: both cells keep v at the top.
  const TextureSetting two = Prepared({Layer(1, 1, 1)});
  for (int age = 0; age < 2; ++age) {
    const UvRect r = EvaluateTextureSetting(two, age, 0).layers[0].current;
    EXPECT_FLOAT_EQ(r.u_min, 0.5f * static_cast<float>(age));
    EXPECT_FLOAT_EQ(r.v_min, 0.0f);
    EXPECT_FLOAT_EQ(r.v_max, 1.0f);
  }
}

TEST(TextureLayerTest, FrameListLoopsOrHoldsItsLastEntry) {
  TextureLayer layer = Layer(3, 1, 0);
  layer.m_frames = {{3, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f}, {2, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f}};
  layer.m_frame_loop = 1;
  const TextureSetting looping = Prepared({layer});
  layer.m_frame_loop = 0;
  const TextureSetting holding = Prepared({layer});
  const int loopEntry[] = {1, 1, 1, 2, 2, 1, 1};
  const int holdEntry[] = {1, 1, 1, 2, 2, 2, 2};
  for (int age = 0; age < 7; ++age) {
    for (const auto& [setting, entry] :
         {std::pair{&looping, loopEntry[age]}, std::pair{&holding, holdEntry[age]}}) {
      const LayerUv uv = EvaluateTextureSetting(*setting, age, 0).layers[0];
      EXPECT_FLOAT_EQ(uv.current.u_min, entry == 1 ? 0.0f : 0.5f) << age;
      EXPECT_FLOAT_EQ(uv.currentWeight, entry == 1 ? 1.0f : 0.25f) << age;
    }
  }
  // No frames: the whole texture.
  const LayerUv empty = EvaluateTextureSetting(Prepared({Layer(3, 1, 0)}), 5, 0).layers[0];
  EXPECT_FLOAT_EQ(empty.current.u_max, 1.0f);
  EXPECT_FLOAT_EQ(empty.current.v_max, 1.0f);
}

TEST(TextureLayerTest, CrossFadeRampsInOverTheLastFramesOfAStep) {
  TextureLayer layer = Layer(1, 4, 2);
  layer.m_cross_fade = 2;
  const TextureSetting s = Prepared({layer});
  const float next[] = {0.0f, 0.0f, 1.0f / 3.0f, 2.0f / 3.0f};
  for (int age = 0; age < 4; ++age) {
    const LayerUv uv = EvaluateTextureSetting(s, age, 0).layers[0];
    EXPECT_NEAR(uv.nextWeight, next[age], 1e-6f) << age;
    EXPECT_NEAR(uv.currentWeight, 1.0f - next[age], 1e-6f) << age;
    EXPECT_FLOAT_EQ(uv.next.u_min, 0.25f);  // the following cell
  }
}

TEST(TextureLayerTest, ScrollMissingLayersAndAZeroInterval) {
  TextureLayer scroll = Layer(2, 0, 0);
  scroll.m_scroll_u = 0.125f;
  scroll.m_scroll_v = -0.5f;
  const TextureSetting one = Prepared({scroll});
  const TextureUv uv = EvaluateTextureSetting(one, 4, 0);
  EXPECT_FLOAT_EQ(uv.layers[0].current.u_min, 0.5f);
  EXPECT_FLOAT_EQ(uv.layers[0].current.u_max, 1.5f);
  EXPECT_FLOAT_EQ(uv.layers[0].current.v_min, -2.0f);
  // The second layer is zero when the setting has only one.
  EXPECT_FLOAT_EQ(uv.layers[1].current.u_max, 0.0f);
  EXPECT_FLOAT_EQ(uv.layers[1].currentWeight, 0.0f);

  // An interval of 0 steps every frame instead of dividing by zero.
  TextureLayer zero = Layer(1, 0, 2);
  zero.m_cross_fade = 1;
  const TextureSetting z = Prepared({zero});
  EXPECT_FLOAT_EQ(EvaluateTextureSetting(z, 3, 0).layers[0].current.u_min, 0.75f);
}

TEST(TextureLayerTest, RandomStartUsesTheTableAndEqualityIgnoresFadeLength) {
  TextureLayer grid = Layer(1, 1, 4);
  grid.m_random_start = 1;
  const TextureSetting s = Prepared({grid}, 3);
  const TextureLayer& prepared = s.m_layers[0];
  EXPECT_EQ(prepared.randomTable.Size(), 8u);  // 2 x life 3 -> next power of two
  for (uint32_t key : {0u, 5u, 1000u}) {
    const uint32_t cell = prepared.randomTable.Lookup(2 + key) % 16;
    const UvRect r = EvaluateTextureSetting(s, 2, key).layers[0].current;
    EXPECT_FLOAT_EQ(r.u_min, 0.25f * static_cast<float>(cell % 4));
    EXPECT_FLOAT_EQ(r.v_min, 0.25f * static_cast<float>(cell / 4));
  }
  // One cell: no random start, no table.
  TextureLayer single = Layer(1, 1, 0);
  single.m_random_start = 1;
  EXPECT_EQ(Prepared({single}).m_layers[0].m_random_start, 0);

  TextureLayer a = Layer(1, 1, 4), b = Layer(1, 1, 4);
  a.m_cross_fade = 2;
  b.m_cross_fade = 5;
  EXPECT_TRUE(TextureSettingsEqual(Prepared({a}), Prepared({b})));
  b.m_cross_fade = 0;
  EXPECT_FALSE(TextureSettingsEqual(Prepared({a}), Prepared({b})));
}

}  // namespace
}  // namespace dav::effect
