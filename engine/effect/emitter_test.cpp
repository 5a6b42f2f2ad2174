// Emitters and node instances of a playing effect, without a renderer:
// when particles are born, how a restart starts them over, the quad and
// trail index strips the instances write, and the depth slices of a
// depth-sorted build.

#include "engine/effect/emitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "engine/effect/effectfactory.h"
#include "engine/effect/nodeinstance.h"
#include "engine/effect/root.h"
#include "tools/effectwriter/effectwriter.h"

namespace {

namespace fx = dav::effect;
namespace ew = EffectWriter;

fx::NodeCoreParameter Core(int32_t life, int32_t count, int32_t duration, int32_t repeats) {
  fx::NodeCoreParameter p;
  p.m_particle_life = life;
  p.m_finite = 1;
  p.m_emit_count = count;
  p.m_emit_duration = duration;
  p.m_repeat_count = repeats;
  p.m_start_scale = {1.0f, 1.0f, 1.0f};
  p.m_color = {1.0f, 1.0f, 1.0f};
  p.m_alpha = 1.0f;
  return p;
}

// A definition of the given top-level nodes (each a child of the root).
std::unique_ptr<fx::EffectFactory> Effect(std::vector<ew::NodeRecord> nodes, uint32_t lifetime,
                                          uint8_t depthSort = 0) {
  ew::EffectStream s;
  s.records.push_back(ew::RootRecord{lifetime, "", 0, depthSort});
  for (ew::NodeRecord& node : nodes) s.records.push_back(node);
  const std::vector<uint8_t> bytes = ew::Encode(s);
  return fx::EffectFactory::Create(bytes.data(), bytes.size());
}

ew::NodeRecord Node(fx::NodeKind kind, const fx::NodeCoreParameter& core,
                    std::shared_ptr<fx::KindParameter> block = nullptr) {
  ew::NodeRecord node;
  node.kind = kind;
  node.core = core;
  node.block = std::move(block);
  return node;
}

std::vector<int32_t> Births(const fx::AbstractEmitter& emitter) {
  std::vector<int32_t> births;
  for (std::size_t i = 0; i < emitter.PoolSize(); ++i) {
    const int32_t b = emitter.PoolParticle(i).m_birth_frame;
    if (b != fx::kEndless) births.push_back(b);
  }
  std::sort(births.begin(), births.end());
  return births;
}

// Even emission: a cycle's births are spread over its duration from the
// start frame; the next cycle follows after the repeat interval and the
// duration, and the repeat count ends emission. A restart starts over.
TEST(Emitter, EvenEmissionCyclesAndRestart) {
  fx::NodeCoreParameter core = Core(100, 4, 8, 2);
  core.m_start_delay = 5;
  core.m_repeat_interval = 10;
  auto factory = Effect({Node(fx::NodeKind::kParticle, core)}, 200);
  ASSERT_NE(factory, nullptr);
  fx::Root root(nullptr, factory->Definition().Root());
  ASSERT_EQ(root.Emitters().size(), 1u);
  const fx::AbstractEmitter& emitter = *root.Emitters()[0];
  ASSERT_GE(emitter.PoolSize(), 8u);
  EXPECT_EQ(emitter.StartFrame(), 5);

  root.AdvanceTo(4);
  EXPECT_TRUE(Births(emitter).empty());
  root.AdvanceTo(5);
  EXPECT_EQ(Births(emitter), (std::vector<int32_t>{5, 7, 9, 11}));
  EXPECT_EQ(emitter.NextEmissionFrame(), 23);
  // Born particles show from age 1.
  root.AdvanceTo(6);
  EXPECT_EQ(emitter.Alive().size(), 1u);
  root.AdvanceTo(60);
  EXPECT_EQ(Births(emitter), (std::vector<int32_t>{5, 7, 9, 11, 23, 25, 27, 29}));
  EXPECT_EQ(emitter.CycleCount(), 2);
  EXPECT_EQ(emitter.Alive().size(), 8u);

  root.AdvanceTo(3);  // backwards: a restart
  EXPECT_TRUE(Births(emitter).empty());
  EXPECT_TRUE(emitter.Alive().empty());
  EXPECT_EQ(emitter.CycleCount(), 0);
}

// Table emission births at the frame plus each entry's offset, and the
// next cycle waits for the last offset; edge cases of counts.
TEST(Emitter, EmissionTableAndEmptyCycles) {
  struct Case {
    const char* name;
    std::vector<fx::EmissionEntry> table;
    int32_t count, repeats;
    uint8_t loop;
    std::vector<int32_t> births;
    int32_t next, cycles;
  };
  const Case cases[] = {
      {"two entries", {{0.0f, 3}, {4.0f, 2}}, 0, 1, 0, {10, 10, 10, 14, 14}, 14, 1},
      // The next emission frame stays at the start: one cycle of two.
      {"last offset 0", {{0.0f, 3}}, 0, 2, 0, {10, 10, 10}, 10, 1},
      {"no count", {}, 0, 3, 0, {}, 10 + 3 * 4, 3},
      {"no repeat", {}, 2, 0, 0, {}, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx::NodeCoreParameter core = Core(100, c.count, 4, c.repeats);
    core.m_start_delay = 10;
    core.m_loop = c.loop;
    core.m_use_emission_table = c.table.empty() ? 0 : 1;
    core.m_emission_table = c.table;
    auto factory = Effect({Node(fx::NodeKind::kParticle, core)}, 200);
    ASSERT_NE(factory, nullptr);
    fx::Root root(nullptr, factory->Definition().Root());
    root.AdvanceTo(100);
    const fx::AbstractEmitter& emitter = *root.Emitters()[0];
    EXPECT_EQ(Births(emitter), c.births);
    EXPECT_EQ(emitter.NextEmissionFrame(), c.next);
    EXPECT_EQ(emitter.CycleCount(), c.cycles);
  }
}

TEST(NodeInstance, QuadIndexStrip) {
  struct Case {
    uint32_t first, count;
    std::vector<uint32_t> indices;
  };
  const Case cases[] = {
      {0, 3, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 8, 9, 10, 11, 11}},
      {8, 2, {8, 8, 9, 10, 11, 11, 12, 12, 13, 14, 15, 15}},
      {4, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> out(32, 99u);
    out.resize(fx::WriteQuadStrip(c.first, c.count, out.data()));
    EXPECT_EQ(out, c.indices) << c.first << " " << c.count;
  }
}

// A drawn frame of a particle node and a stripe node sharing no batch:
// the particles' quads from vertex 0, and a trail of three points whose
// subdivision word 3 puts two pairs into each segment (the second on the
// next point), its indices numbered from its slice.
TEST(NodeInstance, FrameWritesQuadsAndTrailPairs) {
  fx::NodeCoreParameter sprites = Core(50, 3, 0, 1);
  sprites.m_blend_mode = 1;
  fx::NodeCoreParameter points = Core(50, 3, 3, 1);
  points.m_blend_mode = 2;
  points.m_position_mode = 1;
  points.m_start_velocity = {0.1f, 0.0f, 0.0f};
  auto stripe = std::make_shared<fx::StripeParameter>();
  stripe->width = 1.0f;
  stripe->subdivision = 3;
  stripe->startColour.colour = {1.0f, 0.0f, 0.0f};
  stripe->endColour.colour = {0.0f, 0.0f, 1.0f};
  auto factory = Effect(
      {Node(fx::NodeKind::kParticle, sprites), Node(fx::NodeKind::kStripe, points, stripe)}, 100);
  ASSERT_NE(factory, nullptr);
  fx::Root root(nullptr, factory->Definition().Root());
  ASSERT_EQ(root.Batches().size(), 2u);
  root.AdvanceTo(5);
  root.PrepareFrame(nullptr);

  fx::RenderBatch& quads = *root.Batches()[0];
  EXPECT_TRUE(quads.IndicesWritten());
  const std::vector<uint32_t> quadIndices(quads.Indices(), quads.Indices() + 17);
  EXPECT_EQ(quadIndices,
            (std::vector<uint32_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 8, 9, 10, 11, 11}));
  EXPECT_GT(quads.Vertices()[0].color[3], 0.0f);

  // 1 + 2 x (2 + 1) pairs: 14 vertices, their indices and one trailing.
  fx::RenderBatch& trail = *root.Batches()[1];
  ASSERT_TRUE(trail.IndicesWritten());
  std::vector<uint32_t> expected;
  for (uint32_t v = 0; v < 14; ++v) expected.push_back(v);
  expected.push_back(13);
  EXPECT_EQ(std::vector<uint32_t>(trail.Indices(), trail.Indices() + 15), expected);
  // Colour runs from the start to the end colour along the trail; the
  // second interpolated pair of a segment lies on the segment's end point.
  const fx::EffectVertex* v = trail.Vertices();
  EXPECT_FLOAT_EQ(v[0].color[0], 1.0f);
  EXPECT_FLOAT_EQ(v[13].color[2], 1.0f);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v[4].position[k], v[6].position[k]);
}

// Depth slices: overlapping ranges are cut into 19 slices where two or
// more overlap; a single range is not cut.
TEST(Root, DepthSliceBounds) {
  const float max = std::numeric_limits<float>::max();
  std::vector<float> expected{-max, 0.0f};
  const float d = 5.0f / 19.0f;
  for (int m = 1; m <= 18; ++m) expected.push_back(0.0f + static_cast<float>(m) * d);
  expected.insert(expected.end(), {5.0f, 10.0f, 15.0f, max});
  EXPECT_EQ(fx::DepthSliceBounds({0.0f, 5.0f}, {10.0f, 15.0f}), expected);
  EXPECT_EQ(fx::DepthSliceBounds({0.0f}, {10.0f}), (std::vector<float>{-max, 0.0f, 10.0f, max}));
  EXPECT_EQ(fx::DepthSliceBounds({}, {}), (std::vector<float>{-max, max}));
}

}  // namespace
