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
#include "engine/effect/particle.h"
#include "engine/effect/root.h"
#include "engine/layer/layer.h"
#include "engine/scenegraph/renderobject.h"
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

// A pool reuses its slots in emission order: once every slot was emitted
// into, each emission takes the slot of the oldest birth, so the births
// are always the last pool-size emissions, and the slots no emission has
// reached read as unborn. A restart reuses the same slots and repeats the
// same births; a trail keeps joining its points in emission order.
TEST(Emitter, SlotsAreTakenInEmissionOrderAndReused) {
  std::shared_ptr<fx::StripeParameter> stripe = std::make_shared<fx::StripeParameter>();
  struct Case {
    const char* label;
    fx::NodeKind kind;
    std::shared_ptr<fx::KindParameter> block;
  };
  for (const Case& c : {Case{"particle", fx::NodeKind::kParticle, nullptr},
                        Case{"quad", fx::NodeKind::kQuad, nullptr},
                        Case{"stripe", fx::NodeKind::kStripe, stripe}}) {
    SCOPED_TRACE(c.label);
    fx::NodeCoreParameter core = Core(6, 1, 0, 1000);
    core.m_repeat_interval = 1;
    auto factory = Effect({Node(c.kind, core, c.block)}, 400);
    ASSERT_NE(factory, nullptr);
    fx::Root root(nullptr, factory->Definition().Root());
    ASSERT_EQ(root.Emitters().size(), 1u);
    const fx::AbstractEmitter& emitter = *root.Emitters()[0];
    const std::size_t pool = emitter.PoolSize();
    ASSERT_GE(pool, 2u);
    ASSERT_LT(pool, 40u);
    const int32_t last = static_cast<int32_t>(4 * pool);
    for (int pass = 0; pass < 2; ++pass) {
      root.AdvanceTo(0);  // the second pass: a restart
      for (int32_t frame = 1; frame <= last; ++frame) {
        root.AdvanceTo(frame);
        // One birth every frame from frame 0; the last `pool` of them kept.
        std::vector<int32_t> expected;
        for (int32_t b = std::max<int32_t>(0, frame + 1 - static_cast<int32_t>(pool)); b <= frame;
             ++b)
          expected.push_back(b);
        ASSERT_EQ(Births(emitter), expected) << "frame " << frame << " pass " << pass;
        if (c.kind == fx::NodeKind::kStripe) {
          root.PrepareFrame(nullptr);
          const std::vector<fx::Particle*>& alive = emitter.Alive();
          ASSERT_FALSE(alive.empty());
          for (std::size_t i = 1; i < alive.size(); ++i)
            EXPECT_LT(alive[i - 1]->m_birth_frame, alive[i]->m_birth_frame) << "joined in order";
        }
      }
    }
  }
}

// A looping node that emits with no interval is given the largest pool,
// though its one emission fills a single slot: that particle is born,
// shown and drawn, and every other slot stays unborn, however long the
// effect plays and across a restart.
TEST(Emitter, LoopWithoutIntervalShowsItsOneParticle) {
  fx::NodeCoreParameter core = Core(30, 1, 0, 1);
  core.m_loop = 1;
  core.m_finite = 0;
  auto factory = Effect({Node(fx::NodeKind::kQuad, core)}, 0);
  ASSERT_NE(factory, nullptr);
  fx::Root root(nullptr, factory->Definition().Root());
  ASSERT_EQ(root.Emitters().size(), 1u);
  const fx::AbstractEmitter& emitter = *root.Emitters()[0];
  ASSERT_EQ(emitter.PoolSize(), static_cast<std::size_t>(fx::kMaxPoolSize));
  for (int pass = 0; pass < 2; ++pass) {
    for (const int32_t frame : {0, 1, 15, 30, 200}) {
      root.AdvanceTo(frame);
      SCOPED_TRACE(testing::Message() << "frame " << frame << " pass " << pass);
      EXPECT_EQ(Births(emitter), std::vector<int32_t>{0});
      EXPECT_EQ(emitter.Alive().size(), frame >= 1 && frame <= 30 ? 1u : 0u);
      if (!emitter.Alive().empty()) {
        EXPECT_EQ(emitter.Alive().front(), &emitter.PoolParticle(0));
      }
    }
    root.AdvanceTo(0);  // a restart
  }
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

// Oriented quads take their corner colours across the diagonal: block 1
// at the lower-left corner, 2 upper-left, 3 lower-right, 4 upper-right;
// a single-colour quad is coloured by block 4 all over.
TEST(NodeInstance, QuadCornersTakeTheirColourBlocks) {
  const dav::math::Vector3 blocks[4] = {
      {0.1f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, {0.3f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.0f}};
  struct Case {
    uint8_t single;
    float expected[4];  // by corner point: lower-left, lower-right, upper-left, upper-right
  };
  const Case cases[] = {{0, {0.1f, 0.3f, 0.2f, 0.4f}}, {1, {0.4f, 0.4f, 0.4f, 0.4f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.single});
    auto quad = std::make_shared<fx::QuadParameter>();
    quad->singleColour = c.single;
    quad->halfSize = {1.0f, 2.0f};
    for (int b = 0; b < 4; ++b) quad->colours[b].colour = blocks[b];
    auto factory = Effect({Node(fx::NodeKind::kQuad, Core(50, 1, 0, 1), quad)}, 100);
    ASSERT_NE(factory, nullptr);
    fx::Root root(nullptr, factory->Definition().Root());
    root.AdvanceTo(2);
    root.PrepareFrame(nullptr);
    ASSERT_EQ(root.Emitters()[0]->Alive().size(), 1u);
    const auto& particle = static_cast<const fx::QuadParticle&>(*root.Emitters()[0]->Alive()[0]);
    const fx::EffectVertex* v = root.Batches()[0]->Vertices();
    for (int corner = 0; corner < 4; ++corner) {
      const dav::math::Vector3 at = particle.CornerAt(corner);
      const auto* vertex = std::find_if(v, v + 4, [&](const fx::EffectVertex& e) {
        return e.position[0] == at.x && e.position[1] == at.y && e.position[2] == at.z;
      });
      ASSERT_NE(vertex, v + 4) << "corner " << corner;
      EXPECT_FLOAT_EQ(vertex->color[0], c.expected[corner]) << "corner " << corner;
    }
  }
}

// The blend state of each effect blend mode; additive modes 2 keep the
// target's alpha, 4 and 5 add to it; an unknown mode draws as 4.
TEST(NodeInstance, BatchBlendStateByBlendMode) {
  struct Case {
    int32_t mode;
    uint8_t bytes[6];    // equations colour, alpha; factors src/dst colour, src/dst alpha
    uint8_t flagged[6];  // with the effect's render flag
  };
  const Case cases[] = {
      {1, {0, 0, 1, 7, 1, 7}, {0, 0, 1, 7, 1, 7}}, {2, {0, 0, 1, 1, 0, 1}, {0, 0, 1, 1, 1, 7}},
      {3, {2, 0, 6, 1, 1, 7}, {2, 0, 6, 1, 1, 7}}, {4, {0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 1}},
      {5, {0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 1}}, {6, {0, 0, 5, 0, 1, 7}, {0, 0, 5, 0, 1, 7}},
      {0, {0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 1}}, {9, {0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    fx::NodeCoreParameter p;
    p.m_blend_mode = c.mode;
    fx::RenderBatch batch(p);
    const dav::RenderState& s = batch.Object().renderState;
    const auto bytes = [&s] {
      return std::vector<uint8_t>{s.m_blend_equation_rgb,     s.m_blend_equation_alpha,
                                  s.m_blend_src_factor_rgb,   s.m_blend_dst_factor_rgb,
                                  s.m_blend_src_factor_alpha, s.m_blend_dst_factor_alpha};
    };
    EXPECT_TRUE(s.m_blend_enable);
    EXPECT_FALSE(s.m_depth_mask);
    EXPECT_EQ(bytes(), std::vector<uint8_t>(c.bytes, c.bytes + 6));
    batch.SetRenderFlag(true);
    EXPECT_TRUE(s.m_blend_enable);
    EXPECT_EQ(bytes(), std::vector<uint8_t>(c.flagged, c.flagged + 6));
    batch.SetRenderFlag(false);
    EXPECT_EQ(bytes(), std::vector<uint8_t>(c.bytes, c.bytes + 6));
  }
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

// Pool and alive counts by category, for each node kind: pools of pool
// size per feeding emitter (a ribbon's one per emitter), bytes by the
// kind's particle object, alive particles of the visible emitters (a
// ribbon's times its segments + 1); a null node's children count after
// it, fed by one emitter per pooled null particle.
TEST(NodeInstance, CountPoolAndCountAliveByCategory) {
  using Category = fx::EffectStatistics::Category;
  auto ribbon = std::make_shared<fx::RibbonParameter>();
  ribbon->width = 1.0f;
  ribbon->subdivision = 4;
  auto stripe = std::make_shared<fx::StripeParameter>();
  stripe->width = 1.0f;
  struct Case {
    const char* label;
    fx::NodeKind kind;
    std::shared_ptr<fx::KindParameter> block;
    Category fx::EffectStatistics::*category;
    std::size_t objectSize;
    bool keptPerEmitter;
    uint64_t aliveFactor;
  };
  const Case cases[] = {
      {"particle", fx::NodeKind::kParticle, nullptr, &fx::EffectStatistics::particles,
       sizeof(fx::Particle), false, 1},
      {"quad", fx::NodeKind::kQuad, nullptr, &fx::EffectStatistics::quads, sizeof(fx::QuadParticle),
       false, 1},
      {"stripe", fx::NodeKind::kStripe, stripe, &fx::EffectStatistics::stripes,
       sizeof(fx::StripeParticle), false, 1},
      {"ribbon", fx::NodeKind::kRibbon, ribbon, &fx::EffectStatistics::stripes,
       sizeof(fx::StripeParticle), true, 5},
      {"model", fx::NodeKind::kModel, nullptr, &fx::EffectStatistics::particles,
       sizeof(fx::ModelParticle), false, 1},
  };
  const auto same = [](const Category& a, const Category& b) {
    return a.kept == b.kept && a.bytes == b.bytes && a.alive == b.alive;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto factory = Effect({Node(c.kind, Core(50, 3, 0, 1), c.block)}, 100);
    ASSERT_NE(factory, nullptr);
    fx::Root root(nullptr, factory->Definition().Root());
    ASSERT_EQ(root.Emitters().size(), 1u);
    const uint64_t pool = root.Emitters()[0]->PoolSize();
    ASSERT_GE(pool, 3u);
    root.AdvanceTo(5);
    fx::EffectStatistics counted;
    root.CountPool(counted);
    root.CountAlive(counted);
    fx::EffectStatistics expected;
    const uint64_t kept = c.keptPerEmitter ? 1 : pool;
    expected.*c.category = {kept, kept * c.objectSize, 3 * c.aliveFactor};
    for (auto category : {&fx::EffectStatistics::nulls, &fx::EffectStatistics::particles,
                          &fx::EffectStatistics::quads, &fx::EffectStatistics::stripes}) {
      const Category& got = counted.*category;
      EXPECT_TRUE(same(got, expected.*category))
          << got.kept << " " << got.bytes << " " << got.alive;
    }
  }

  // One null particle carrying three sprites.
  std::vector<ew::NodeRecord> nodes{Node(fx::NodeKind::kNull, Core(50, 1, 0, 1)),
                                    Node(fx::NodeKind::kParticle, Core(50, 3, 0, 1))};
  nodes[1].parent = 1;
  auto factory = Effect(nodes, 100);
  ASSERT_NE(factory, nullptr);
  fx::Root root(nullptr, factory->Definition().Root());
  ASSERT_EQ(root.Emitters().size(), 1u);
  const uint64_t nullPool = root.Emitters()[0]->PoolSize();
  root.AdvanceTo(5);
  fx::EffectStatistics counted;
  root.CountPool(counted);
  root.CountAlive(counted);
  EXPECT_EQ(counted.nulls.kept, nullPool);
  EXPECT_EQ(counted.nulls.bytes, nullPool * sizeof(fx::NullParticle));
  EXPECT_EQ(counted.nulls.alive, 1u);
  ASSERT_GT(counted.particles.kept, 0u);
  EXPECT_EQ(counted.particles.kept % nullPool, 0u) << "one sprite pool per null particle";
  EXPECT_EQ(counted.particles.bytes, counted.particles.kept * sizeof(fx::Particle));
  EXPECT_EQ(counted.particles.alive, 3u);
  EXPECT_EQ(counted.quads.kept + counted.stripes.kept, 0u);
}

// The placement an effect stepped several frames at once reads at each
// sub-step: the way from the last placement to this one in equal parts;
// a single step (or none) reads the current placement.
TEST(Root, SubStepsInterpolateThePlacement) {
  auto factory = Effect({Node(fx::NodeKind::kNull, Core(50, 1, 0, 1))}, 100);
  ASSERT_NE(factory, nullptr);
  fx::Root root(nullptr, factory->Definition().Root());
  dav::RenderObject placement;
  placement.SetTransform({0.0f, 0.0f, 0.0f}, dav::math::Quaternion::Identity(), {1.0f, 1.0f, 1.0f});
  root.PrepareFrame(&placement);
  // A quarter turn about y, moved and doubled.
  const float h = 0.70710677f;
  placement.SetTransform({8.0f, 4.0f, 0.0f}, dav::math::Quaternion{0.0f, h, 0.0f, h},
                         {3.0f, 3.0f, 3.0f});
  root.PrepareFrame(&placement);
  struct Case {
    int32_t steps;
    uint8_t subStep;
    dav::math::Vector3 position;
    float scale;
    float r00, r02;  // rotation rows 0: x and z
  };
  // Halfway, the quaternion (0, h/2, 0, (1+h)/2) is not normalised.
  const float y = h / 2.0f, w = (1.0f + h) / 2.0f;
  const Case cases[] = {
      {4,
       0,
       {2.0f, 1.0f, 0.0f},
       1.5f,
       1.0f - 2.0f * (h / 4) * (h / 4),
       -2.0f * (0.75f + h / 4) * (h / 4)},
      {4, 1, {4.0f, 2.0f, 0.0f}, 2.0f, 1.0f - 2.0f * y * y, -2.0f * w * y},
      {4, 3, {8.0f, 4.0f, 0.0f}, 3.0f, 0.0f, -1.0f},
      {1, 0, {8.0f, 4.0f, 0.0f}, 3.0f, 0.0f, -1.0f},
  };
  int32_t frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.steps << " steps, sub-step " << int{c.subStep});
    frame += c.steps;
    root.AdvanceTo(frame);
    ASSERT_EQ(root.SubStepCount(), c.steps);
    const fx::EffectFrame& f = root.Frame();
    const dav::math::Vector3 p = f.GetPositionAt(c.subStep);
    EXPECT_NEAR(p.x, c.position.x, 1e-5f);
    EXPECT_NEAR(p.y, c.position.y, 1e-5f);
    EXPECT_NEAR(p.z, c.position.z, 1e-5f);
    EXPECT_NEAR(f.GetScaleAt(c.subStep).y, c.scale, 1e-5f);
    const fx::Mat3 r = f.GetRotationAt(c.subStep);
    EXPECT_NEAR(r.m[0], c.r00, 1e-5f);
    EXPECT_NEAR(r.m[2], c.r02, 1e-5f);
    // The sub-steps are read while the advance runs; the cues take them.
    root.TriggerSounds();
    EXPECT_EQ(root.SubStepCount(), 0);
    frame = root.CurrentFrame();
  }
}

// The attachment point in the effect's own space: through the placement
// back to the world point; a placement without volume takes the offset
// from its origin. The goal follows a new placement and a new point.
TEST(Root, LocalGoalMapsTheAttachmentPointIntoTheEffect) {
  auto factory = Effect({Node(fx::NodeKind::kNull, Core(50, 1, 0, 1))}, 100);
  ASSERT_NE(factory, nullptr);
  fx::Root root(nullptr, factory->Definition().Root());
  EXPECT_EQ(root.GetLocalGoal(), (dav::math::Vector3{}));
  const float h = 0.70710677f;
  struct Case {
    const char* label;
    dav::math::Vector3 position;
    dav::math::Quaternion turn;
    dav::math::Scale3 scale;
    dav::math::Vector3 point;
  };
  const Case cases[] = {
      {"moved", {10.0f, 0.0f, 0.0f}, {}, {1.0f, 1.0f, 1.0f}, {12.0f, 1.0f, 0.0f}},
      {"turned and scaled",
       {10.0f, 2.0f, -3.0f},
       {0.0f, h, 0.0f, h},
       {2.0f, 1.0f, 4.0f},
       {4.0f, 5.0f, 6.0f}},
      {"mirrored", {0.0f, 0.0f, 0.0f}, {h, 0.0f, 0.0f, h}, {-1.0f, 2.0f, 1.0f}, {1.0f, 2.0f, 3.0f}},
  };
  dav::RenderObject placement;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    placement.SetTransform(c.position, c.turn, c.scale);
    root.PrepareFrame(&placement);
    root.SetAttachmentPoint(c.point);
    const dav::math::Vector3 g = root.GetLocalGoal();
    const float* m = placement.worldMatrix.m;
    const dav::math::Vector3 back{g.x * m[0] + g.y * m[4] + g.z * m[8] + m[12],
                                  g.x * m[1] + g.y * m[5] + g.z * m[9] + m[13],
                                  g.x * m[2] + g.y * m[6] + g.z * m[10] + m[14]};
    EXPECT_NEAR(back.x, c.point.x, 1e-4f);
    EXPECT_NEAR(back.y, c.point.y, 1e-4f);
    EXPECT_NEAR(back.z, c.point.z, 1e-4f);
  }
  // A new placement with the same point moves the goal.
  placement.SetTransform({0.0f, 0.0f, 0.0f}, {}, {1.0f, 1.0f, 1.0f});
  root.PrepareFrame(&placement);
  EXPECT_EQ(root.GetLocalGoal(), (dav::math::Vector3{1.0f, 2.0f, 3.0f}));
  placement.SetTransform({1.0f, 1.0f, 1.0f}, {}, {0.0f, 0.0f, 0.0f});
  root.PrepareFrame(&placement);
  EXPECT_EQ(root.GetLocalGoal(), (dav::math::Vector3{0.0f, 1.0f, 2.0f}));
}

// The heat-haze marker queued into the layer encloses the particles'
// whole box, its corners included, at the scale the caller sets.
TEST(Root, HeatHazeSphereEnclosesTheParticlesBox) {
  auto factory = Effect({Node(fx::NodeKind::kNull, Core(50, 1, 0, 1))}, 100);
  ASSERT_NE(factory, nullptr);
  fx::Root root(nullptr, factory->Definition().Root());
  dav::NullLayer layer;
  root.SetLayer(&layer);
  root.SetHeatHaze(true);
  const dav::math::Vector3 low{-1.0f, 2.0f, 0.0f}, high{3.0f, 4.0f, 4.0f};
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    root.SetHeatHazeScale(scale);
    root.PrepareFrame(nullptr);
    root.ExtendBounds(low);
    root.ExtendBounds(high);
    layer.heatHaze.drawers.clear();
    root.Build();
    ASSERT_EQ(layer.heatHaze.drawers.size(), 1u);
    const dav::RenderObject& marker = root.Sphere().renderObject;
    EXPECT_EQ(marker.position, (dav::math::Vector3{1.0f, 3.0f, 2.0f}));
    const dav::math::Scale3& r = marker.scale;
    for (const float x : {low.x, high.x})
      for (const float y : {low.y, high.y})
        for (const float z : {low.z, high.z}) {
          const float dx = (x - 1.0f) / r.x, dy = (y - 3.0f) / r.y, dz = (z - 2.0f) / r.z;
          EXPECT_LE(dx * dx + dy * dy + dz * dz, 1.0f / (scale * scale));
        }
    // Per axis: a flat box gives a flat marker, not a ball.
    EXPECT_LT(r.y, r.x);
  }
  layer.heatHaze.drawers.clear();
}

// Each model particle slot takes a model drawer of the root; once the
// effect holds the most it may, further slots (here the rest of the
// first node's pool and the whole second node) stay empty: what is
// emitted into them is not born, and nothing else changes.
TEST(Emitter, ModelSlotsWithoutADrawerHoldNoParticle) {
  const int32_t count = static_cast<int32_t>(fx::kMaxModelDrawers) + 44;
  auto factory = Effect({Node(fx::NodeKind::kModel, Core(100, count, 0, 1)),
                         Node(fx::NodeKind::kModel, Core(100, 3, 0, 1))},
                        200);
  ASSERT_NE(factory, nullptr);
  fx::Root root(nullptr, factory->Definition().Root());
  ASSERT_EQ(root.Emitters().size(), 2u);
  EXPECT_EQ(root.ModelDrawerCount(), fx::kMaxModelDrawers);
  const fx::AbstractEmitter& first = *root.Emitters()[0];
  ASSERT_GE(first.PoolSize(), static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < first.PoolSize(); ++i) {
    const fx::Particle* slot = first.PoolSlot(i);
    if (i < fx::kMaxModelDrawers) {
      ASSERT_NE(slot, nullptr) << i;
      EXPECT_EQ(static_cast<const fx::ModelParticle*>(slot)->m_model_index,
                static_cast<int32_t>(i));
    } else {
      EXPECT_EQ(slot, nullptr) << i;
    }
  }
  root.AdvanceTo(5);
  EXPECT_EQ(first.Alive().size(), fx::kMaxModelDrawers);
  EXPECT_TRUE(root.Emitters()[1]->Alive().empty());
  EXPECT_EQ(root.Emitters()[1]->CycleCount(), 1);
  root.PrepareFrame(nullptr);
  root.Build();       // no owner: nothing is drawn, nothing breaks
  root.AdvanceTo(2);  // backwards: a restart empties the slots and emits again
  EXPECT_EQ(first.Alive().size(), fx::kMaxModelDrawers);
  EXPECT_EQ(first.CycleCount(), 1);
}

// Depth-sorted, a model node keeps its particles in depth order (the
// view's depth: z without a camera) and gives its depth range; otherwise
// it keeps no order of its own.
TEST(Root, DepthSortedModelNodeKeepsItsParticlesInDepthOrder) {
  for (uint8_t depthSort : {0, 1}) {
    SCOPED_TRACE(depthSort);
    fx::NodeCoreParameter core = Core(100, 6, 0, 1);
    core.m_position_random = {0.0f, 0.0f, 5.0f};
    auto factory = Effect({Node(fx::NodeKind::kModel, core)}, 200, depthSort);
    ASSERT_NE(factory, nullptr);
    fx::Root root(nullptr, factory->Definition().Root());
    root.AdvanceTo(3);
    root.PrepareFrame(nullptr);
    ASSERT_EQ(root.ModelInstances().size(), 1u);
    fx::ModelNodeInstance& instance = *root.ModelInstances()[0];
    std::vector<float> low, high;
    instance.GetDepthRange(low, high);
    if (depthSort == 0) {
      EXPECT_TRUE(instance.Sorted().empty());
      EXPECT_TRUE(low.empty() && high.empty());
      continue;
    }
    const std::vector<fx::Particle*>& sorted = instance.Sorted();
    ASSERT_EQ(sorted.size(), 6u);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      EXPECT_EQ(sorted[i]->m_depth, sorted[i]->m_draw_position.z);
      if (i > 0) {
        EXPECT_LE(sorted[i - 1]->m_depth, sorted[i]->m_depth);
      }
    }
    EXPECT_LT(sorted.front()->m_depth, sorted.back()->m_depth) << "spread in depth";
    EXPECT_EQ(low, std::vector<float>{sorted.front()->m_depth});
    EXPECT_EQ(high, std::vector<float>{sorted.back()->m_depth});
  }
}

}  // namespace

namespace {

// With its sort flag an emitter hands its particles over back to front
// (ascending view depth; z without a camera) unless the whole effect is
// depth-sorted, which orders them across nodes instead.
TEST(Emitter, SortFlagOrdersTheAliveParticlesByDepth) {
  struct Case {
    uint8_t sortParticles, depthSort;
    bool ordered;
  };
  for (const Case& c : {Case{1, 0, true}, Case{0, 0, false}, Case{1, 1, false}}) {
    SCOPED_TRACE(testing::Message() << int{c.sortParticles} << int{c.depthSort});
    fx::NodeCoreParameter core = Core(100, 24, 0, 1);
    core.m_position_random = {0.0f, 0.0f, 5.0f};
    core.m_sort_particles = c.sortParticles;
    auto factory = Effect({Node(fx::NodeKind::kParticle, core)}, 200, c.depthSort);
    ASSERT_NE(factory, nullptr);
    fx::Root root(nullptr, factory->Definition().Root());
    root.AdvanceTo(3);
    root.PrepareFrame(nullptr);
    const std::vector<fx::Particle*>& alive = root.Emitters()[0]->Alive();
    ASSERT_EQ(alive.size(), 24u);
    const bool ordered = std::is_sorted(
        alive.begin(), alive.end(),
        [](const fx::Particle* a, const fx::Particle* b) { return a->m_depth < b->m_depth; });
    if (c.ordered) {
      EXPECT_TRUE(ordered);
      EXPECT_LT(alive.front()->m_depth, alive.back()->m_depth) << "spread in depth";
    } else {
      // Emission order, which 24 random depths keep only by chance.
      EXPECT_EQ(alive.front(), &root.Emitters()[0]->PoolParticle(0));
    }
  }
}

// A finite null particle that ends stops the emitters of its children:
// nothing is born, aged or shown after its life.
TEST(Emitter, AParentThatEndsStopsItsChildEmitters) {
  fx::NodeCoreParameter carrier = Core(10, 1, 0, 1);
  // One spark every three frames, ten times.
  fx::NodeCoreParameter sparks = Core(100, 1, 0, 10);
  sparks.m_repeat_interval = 3;
  ew::NodeRecord child = Node(fx::NodeKind::kParticle, sparks);
  child.parent = 1;
  auto factory = Effect({Node(fx::NodeKind::kNull, carrier), child}, 200);
  ASSERT_NE(factory, nullptr);
  fx::Root root(nullptr, factory->Definition().Root());
  ASSERT_EQ(root.DrawInstances().size(), 1u);
  ASSERT_EQ(root.DrawInstances()[0]->Emitters().size(), 1u);
  const fx::AbstractEmitter& emitter = *root.DrawInstances()[0]->Emitters()[0];
  root.AdvanceTo(8);
  EXPECT_EQ(Births(emitter), (std::vector<int32_t>{0, 3, 6}));
  EXPECT_EQ(emitter.Alive().size(), 3u);
  EXPECT_EQ(root.DrawInstances()[0]->VisibleEmitters().size(), 1u);
  root.AdvanceTo(30);
  // The cycle of frame 12 fell after the carrier's life (frames 1 to 10)
  // and is not caught up.
  EXPECT_EQ(Births(emitter), (std::vector<int32_t>{0, 3, 6, 9}));
  EXPECT_EQ(emitter.CycleCount(), 4);
  EXPECT_TRUE(emitter.Alive().empty());
  EXPECT_TRUE(root.DrawInstances()[0]->VisibleEmitters().empty());
}

}  // namespace
