#include "engine/effect/particle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/effect/forcefieldinstance.h"

namespace dav::effect {
namespace {

NodeDefinition Node(int32_t life) {
  NodeDefinition node;
  node.core.m_particle_life = life;
  node.core.m_position_mode = 1;
  node.core.m_scale_mode = 1;
  node.core.m_start_scale = {1.0f, 1.0f, 1.0f};
  node.core.m_alpha = 1.0f;
  return node;
}

// Updates a spawned particle frame by frame up to `last`.
void StepFrames(Particle& p, int32_t from, int32_t last) {
  for (int32_t f = from; f <= last; ++f) {
    p.SetTime(f);
    p.Update();
  }
}

TEST(ParticleTest, VisibleFromItsFirstVisibleAgeToItsLife) {
  const NodeDefinition node = Node(10);
  EffectFrame frame;
  Particle sprite(node, &frame, &frame);
  StripeParticle stripe(node, &frame, &frame);
  EXPECT_FALSE(sprite.IsActive());  // unborn
  for (Particle* p : {static_cast<Particle*>(&sprite), static_cast<Particle*>(&stripe)}) {
    p->Spawn(100, 0, 1);
    for (int32_t f : {99, 100, 101, 110, 111}) {
      p->SetTime(f);
      const bool expected = f >= 100 + p->FirstVisibleAge() && f <= 110;
      EXPECT_EQ(p->IsActive(), expected) << f;
    }
  }
}

TEST(ParticleTest, ChannelsIntegrateClampAndKeepUniformScale) {
  NodeDefinition node = Node(30);
  node.core.m_start_velocity = {1.0f, 0.0f, 0.0f};
  node.core.m_start_acceleration = {1.0f, 0.0f, 0.0f};
  node.core.m_start_scale = {1.0f, 5.0f, 7.0f};
  node.core.m_start_scale_velocity = {-0.4f, 3.0f, 3.0f};
  node.core.m_uniform_scale = 1;
  node.core.m_rotation_mode = 1;
  node.core.m_start_angular_velocity = {0.0f, 0.0f, 0.5f};
  auto band = std::make_unique<StripeParameter>();
  band->widthMode = 1;  // the band turns with the particle
  node.kind = std::move(band);
  EffectFrame frame;
  StripeParticle p(node, &frame, &frame);
  p.Spawn(0, 0, 1);
  StepFrames(p, 0, 0);  // age 0: nothing moves
  EXPECT_FLOAT_EQ(p.m_local_position.x, 0.0f);
  const float expected[] = {2.0f, 5.0f, 9.0f};
  for (int32_t age = 1; age <= 3; ++age) {
    StepFrames(p, age, age);
    EXPECT_FLOAT_EQ(p.m_local_position.x, expected[age - 1]) << age;
    EXPECT_FLOAT_EQ(p.m_world_position.x, expected[age - 1]) << age;
    EXPECT_FLOAT_EQ(p.m_rotation.z, 0.5f * static_cast<float>(age));
  }
  // The scale shrinks by 0.4 a frame and stops at 0; y and z follow x.
  StepFrames(p, 4, 6);
  EXPECT_EQ(p.m_scale, (math::Vector3{0.0f, 0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(p.m_world_movement.x, 7.0f);  // 27 - 20
}

TEST(ParticleTest, ASeedGivesTheSameLifeOffsetsAndShapePoint) {
  NodeDefinition node = Node(20);
  node.core.m_particle_life_random = 10;
  node.core.m_position_random = {1.0f, 2.0f, 3.0f};
  node.core.m_color_random = {0.5f, 0.5f, 0.5f};
  node.core.m_alpha_random = 0.25f;
  node.core.m_emit_shape = 2;
  node.core.m_emit_size = {4.0f, 4.0f, 4.0f};
  node.core.m_emit_angle_to = 1.0f;
  node.core.m_emit_angle2_to = 1.0f;
  EffectFrame frame;
  Particle a(node, &frame, &frame), b(node, &frame, &frame);
  a.Spawn(0, 0, 77);
  b.Spawn(5, 1, 12);
  b.Spawn(3, 0, 77);
  EXPECT_EQ(a.m_life, b.m_life);
  EXPECT_EQ(a.m_local_position, b.m_local_position);
  EXPECT_EQ(a.m_color_offset, b.m_color_offset);
  EXPECT_EQ(a.m_alpha_offset, b.m_alpha_offset);
  EXPECT_GE(a.m_life, 10);
  EXPECT_LE(a.m_life, 30);
  b.Spawn(3, 0, 78);
  EXPECT_NE(a.m_local_position, b.m_local_position);
}

// Lives at the ends of the 32-bit range (a hostile definition) stay at
// those ends instead of wrapping around.
TEST(ParticleTest, LivesAtTheRangeEndsStayThere) {
  struct Case {
    int32_t life, random;
  };
  const Case cases[] = {{INT32_MAX, 1000}, {INT32_MIN, 1000}, {INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) {
    NodeDefinition node = Node(c.life);
    node.core.m_particle_life_random = c.random;
    node.core.m_effective_life = c.life;
    EffectFrame frame;
    Particle sprite(node, &frame, &frame);
    NullParticle null(node, &frame, &frame);
    for (int32_t seed = 1; seed <= 64; ++seed) {
      for (Particle* p : {&sprite, static_cast<Particle*>(&null)}) {
        p->Spawn(0, 0, seed);
        const int64_t from = std::max<int64_t>(int64_t{c.life} - c.random, INT32_MIN);
        const int64_t to = std::min<int64_t>(int64_t{c.life} + c.random, INT32_MAX);
        EXPECT_GE(p->m_life, from) << c.life << " " << seed;
        EXPECT_LE(p->m_life, to) << c.life << " " << seed;
      }
    }
  }
}

TEST(ParticleTest, ShapePointsStayInTheirShapes) {
  struct Case {
    int32_t shape;
    float minRadius, maxRadius;  // of the point's horizontal distance (box: max |coord|)
  };
  const Case cases[] = {{1, 0.0f, 2.0f}, {2, 1.0f, 2.0f}, {3, 1.0f, 2.0f}, {4, 0.0f, 2.0f}};
  for (const Case& c : cases) {
    EmitShape shape;
    shape.shape = c.shape;
    shape.inner = 0.25f;
    shape.size = {2.0f, 2.0f, 2.0f};
    shape.angleTo = 1.0f;
    shape.angle2From = 0.5f;  // the sphere's lower half (the equator down)
    shape.angle2To = 1.0f;
    XorShift128 r;
    for (int i = 0; i < 200; ++i) {
      math::Vector3 p, d;
      DrawShapePoint(shape, r, p, d);
      const float radius = c.shape == 1   ? std::fmax(std::fabs(p.x), std::fabs(p.z))
                           : c.shape == 2 ? math::Length(p)
                                          : std::sqrt(p.x * p.x + p.z * p.z);
      EXPECT_GE(radius, c.minRadius - 1e-5f) << c.shape;
      EXPECT_LE(radius, c.maxRadius + 1e-5f) << c.shape;
      if (c.shape == 2) {
        EXPECT_LE(p.y, 1e-5f);
      }
      if (c.shape == 3 || c.shape == 4) {
        EXPECT_GE(p.y, 0.0f);
        EXPECT_LE(p.y, 2.0f);
      }
      if (c.shape == 1) {
        // The direction is the axis of the largest coordinate.
        const math::Vector3 a{std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)};
        const float largest = std::fmax(a.x, std::fmax(a.y, a.z));
        EXPECT_FLOAT_EQ(std::fabs(math::Dot(d, p)), largest);
      }
    }
  }
}

TEST(ParticleTest, ColourAlphaAndDrawPositionFollowTheParent) {
  NodeDefinition node = Node(10);
  node.core.m_color = {1.0f, 0.0f, 0.0f};
  node.core.m_color_inherit = 0.5f;
  node.core.m_alpha = 0.8f;
  node.core.m_start_position = {1.0f, 2.0f, 3.0f};
  EffectFrame frame;
  frame.alpha = 0.5f;
  frame.mirror = -1.0f;
  frame.position = {10.0f, 0.0f, 0.0f};
  frame.scale = {2.0f, 2.0f, 2.0f};
  Particle p(node, &frame, &frame);
  p.Spawn(0, 0, 1);
  StepFrames(p, 1, 1);
  p.PrepareDraw();
  EXPECT_EQ(p.GetParticleColor(), (math::Vector3{0.5f, 0.0f, 0.0f}));  // halfway to black
  EXPECT_FLOAT_EQ(p.GetParticleAlpha(), (0.8f + (1.0f - 0.8f) * 0.0f) * 0.5f);
  // Mirrored in x, scaled by 2, placed at x = 10.
  EXPECT_EQ(p.m_draw_position, (math::Vector3{8.0f, 4.0f, 6.0f}));
}

// Damaged numbers (a NaN in the file, or overflow) must not reach the
// drawing as a mirrored quad or an unordered depth key: the depth sorts
// need keys that compare.
TEST(ParticleTest, NotANumberGivesNoScaleAndAnOrderedDepth) {
  const float nan = std::nanf("");
  NodeDefinition node = Node(10);
  node.core.m_start_scale = {nan, 2.0f, nan};
  node.core.m_start_position = {1.0f, nan, 3.0f};
  EffectFrame frame;
  Particle p(node, &frame, &frame);
  p.Spawn(0, 0, 1);
  StepFrames(p, 1, 1);
  EXPECT_EQ(p.m_scale, (math::Vector3{0.0f, 2.0f, 0.0f}));
  p.PrepareDraw();
  p.ComputeDepth();
  EXPECT_FALSE(std::isnan(p.m_depth));
}

TEST(ParticleTest, QuadCornersFollowTheirOrientation) {
  NodeDefinition node = Node(10);
  auto quad = std::make_unique<QuadParameter>();
  quad->halfSize = {1.0f, 2.0f};
  quad->orientationMode = 4;  // +Y along the movement
  node.kind = std::move(quad);
  node.core.m_start_velocity = {1.0f, 0.0f, 0.0f};
  EffectFrame frame;
  QuadParticle p(node, &frame, &frame);
  p.Spawn(0, 0, 1);
  StepFrames(p, 1, 2);
  p.PrepareDraw();
  // Moving along +x: the quad's upper edge points along +x.
  const math::Vector3 up = p.CornerAt(2) - p.CornerAt(0);
  EXPECT_NEAR(up.x, 4.0f, 1e-5f);
  EXPECT_NEAR(up.y, 0.0f, 1e-5f);
  // Without movement the quad keeps its own orientation.
  node.core.m_start_velocity = {};
  QuadParticle still(node, &frame, &frame);
  still.Spawn(0, 0, 1);
  StepFrames(still, 1, 2);
  still.PrepareDraw();
  EXPECT_EQ(still.CornerAt(3) - still.CornerAt(0), (math::Vector3{2.0f, 4.0f, 0.0f}));
}

}  // namespace
}  // namespace dav::effect

namespace dav::effect {
namespace {

void ExpectNear(const math::Vector3& a, const math::Vector3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST(EffectMathTest, RotationsTurnTheirAxesOntoTheGivenDirections) {
  const math::Vector3 dirs[] = {{1, 0, 0}, {0, 0, -3}, {1, 2, 3}, {0, 1, 0}};
  for (const math::Vector3& d : dirs) {
    const math::Vector3 n = Normalized(d);
    ExpectNear(AlignYMatrix(d).Row(1), n, "AlignY: +Y along v");
    ExpectNear(AimMatrix(d).Row(2), n, "Aim: +Z along v");
    EXPECT_NEAR(AimMatrix(d).Row(0).y, 0.0f, 1e-6f) << "Aim keeps X level";
    const math::Vector3 b{0.0f, 0.5f, 1.0f};
    const Mat3 two = TwoAxisMatrix(d, b);
    ExpectNear(two.Row(1), n, "TwoAxis: +Y along a");
    EXPECT_GT(math::Dot(two.Row(0), b), -1e-6f) << "TwoAxis: +X toward b";
    EXPECT_NEAR(math::Dot(two.Row(0), n), 0.0f, 1e-5f);
  }
  // Straight down is the half turn; nothing to align is the identity.
  EXPECT_EQ(AlignYMatrix({0.0f, -2.0f, 0.0f}), Mat3::Diagonal({-1.0f, -1.0f, -1.0f}));
  EXPECT_EQ(AlignYMatrix({}), Mat3::Identity());
  EXPECT_EQ(TwoAxisMatrix({}, {1.0f, 0.0f, 0.0f}), Mat3::Identity());
  EXPECT_EQ(EulerMatrix({}), Mat3::Identity());
}

TEST(EffectMathTest, HermiteSegmentsJoinTheirPoints) {
  const math::Vector3 a{0, 0, 0}, b{1, 0, 0}, c{2, 1, 0}, d{3, 1, 0};
  const HermiteSegment first = HermiteSegment::FromThree(a, b, c);
  ExpectNear(first.At(0.0f), a, "start");
  ExpectNear(first.At(1.0f), b, "end");
  const HermiteSegment next = HermiteSegment::Continue(first, c, d);
  ExpectNear(next.At(0.0f), b, "continues where the first ended");
  ExpectNear(next.t0, first.t1, "with the same tangent");
  const HermiteSegment last = HermiteSegment::End(next, d);
  ExpectNear(last.At(1.0f), d, "ends on the last point");
  ExpectNear(last.t1, {}, "at rest");
}

TEST(StripeParticleTest, EdgesLieAcrossTheTrail) {
  NodeDefinition node = Node(10);
  auto stripe = std::make_unique<StripeParameter>();
  stripe->width = 0.5f;
  stripe->widthMode = 2;  // across the segment, away from the origin
  node.kind = std::move(stripe);
  node.core.m_start_position = {0.0f, 0.0f, 4.0f};
  node.core.m_start_velocity = {1.0f, 0.0f, 0.0f};
  node.core.m_rotation_mode = 1;
  node.core.m_start_angular_velocity = {0.0f, 0.0f, 0.5f};
  EffectFrame frame;
  StripeParticle p(node, &frame, &frame);
  p.Spawn(0, 0, 1);
  StepFrames(p, 0, 2);
  p.PrepareDraw();
  p.UpdateEdges({1.0f, 0.0f, 0.0f});
  // The band runs along x at z = 4: its width goes along +z (away from
  // the origin), 0.5 each way at scale 1.
  ExpectNear(p.m_edges[0] - p.m_draw_position, {0.0f, 0.0f, 0.5f}, "edge A");
  ExpectNear(p.m_edges[1] - p.m_draw_position, {0.0f, 0.0f, -0.5f}, "edge B");
  EXPECT_FLOAT_EQ(p.m_rotation.z, 0.0f);  // no turning outside width mode 1
}

}  // namespace
}  // namespace dav::effect

namespace dav::effect {
namespace {

struct FakeEmitter final : ChildEmitter {
  void Reset() override { ++resets; }
  void Start() override { ++starts; }
  bool HasActiveParticle() const override { return showing; }
  int resets = 0, starts = 0;
  bool showing = false;
};

TEST(NullParticleTest, ChildrenSimulateInItsFrame) {
  NodeDefinition parentNode = Node(30);
  parentNode.core.m_effective_life = 30;
  parentNode.core.m_start_velocity = {2.0f, 0.0f, 0.0f};
  parentNode.core.m_start_rotation = {0.0f, 0.0f, 1.5707964f};
  NodeDefinition childNode = Node(30);
  childNode.core.m_position_inherit = 1;
  childNode.core.m_rotation_inherit = 1;
  childNode.core.m_start_position = {1.0f, 0.0f, 0.0f};
  EffectFrame frame;
  NullParticle null(parentNode, &frame, &frame);
  Particle child(childNode, &null, &frame);
  null.Spawn(0, 0, 1);
  child.Spawn(1, 0, 1);
  for (int32_t f = 0; f <= 2; ++f) {
    null.SetTime(f);
    null.Update();
    child.SetTime(f);
    child.Update();
  }
  // The null is at x = 4, turned a quarter about z: the child's +x is +y.
  ExpectNear(null.GetSimPosition(), {4.0f, 0.0f, 0.0f}, "null");
  ExpectNear(child.m_world_position, {4.0f, 1.0f, 0.0f}, "child");
}

TEST(NullParticleTest, OutlivesItsLifeWhileChildrenShowUnlessFinite) {
  struct Case {
    int32_t finite;
    uint8_t endlessChild;
    bool showing, active;
  };
  const Case cases[] = {
      {0, 0, true, true}, {1, 0, true, false}, {0, 0, false, false}, {0, 1, false, true}};
  for (const Case& c : cases) {
    NodeDefinition node = Node(5);
    node.core.m_effective_life = 5;
    node.core.m_finite = c.finite;
    node.core.m_has_endless_child = c.endlessChild;
    EffectFrame frame;
    FakeEmitter child;
    NullParticle null(node, &frame, &frame);
    null.m_child_emitters = {&child};
    null.Spawn(10, 0, 1);
    EXPECT_EQ(child.resets, 1);
    EXPECT_EQ(child.starts, 1);
    child.showing = c.showing;
    null.SetTime(15);
    EXPECT_TRUE(null.IsActive());
    null.SetTime(16);
    EXPECT_EQ(null.IsActive(), c.active) << c.finite << " " << int{c.endlessChild} << c.showing;
    EXPECT_EQ(null.IsFinished(), !c.active);
    frame.finished = true;
    null.SetTime(12);
    EXPECT_FALSE(null.IsActive()) << "a finished parent ends it";
  }
}

}  // namespace
}  // namespace dav::effect

#include "engine/effect/workerpool.h"

namespace dav::effect {
namespace {

// Effects of particles under random wind, a goal and gravity: the
// simulation on the worker pool's threads (one job per effect) gives the
// same particles, bit for bit, as one thread: nothing in it is shared
// between effects.
struct PoolScene {
  static constexpr int kEffects = 8;
  static constexpr int kParticles = 64;
  PoolScene() {
    node = Node(40);
    node.core.m_velocity_random = {0.3f, 0.3f, 0.3f};
    node.core.m_emit_shape = 1;
    node.core.m_emit_size = {1.0f, 1.0f, 1.0f};
    auto wind = std::make_unique<WindField>();
    wind->direction = {1.0f, 0.0f, 0.0f};
    wind->strength = 0.01f;
    wind->strengthRandom = 0.02f;
    auto goal = std::make_unique<GoalField>();
    goal->shape = 2;
    goal->size = {1.0f, 1.0f, 1.0f};
    goal->angleTo = 1.0f;
    goal->angle2To = 1.0f;
    goal->startFraction = 0.25f;
    goal->endFraction = 0.9f;
    goal->goal = {0.0f, 5.0f, 0.0f};
    auto gravity = std::make_unique<GravityField>();
    gravity->strength = 0.01f;
    gravity->direction = {0.0f, -1.0f, 0.0f};
    node.fields.push_back(std::move(wind));
    node.fields.push_back(std::move(goal));
    node.fields.push_back(std::move(gravity));
    for (int e = 0; e < kEffects; ++e) {
      for (int i = 0; i < kParticles; ++i) {
        particles[e].push_back(std::make_unique<Particle>(node, &frame, &frame));
        particles[e].back()->Spawn(-(i % 20), 0, e * 1000 + i);
      }
    }
  }
  void Step(int e) {
    for (auto& p : particles[e]) {
      p->SetTime(frameNumber);
      p->Update();
    }
  }
  NodeDefinition node;
  EffectFrame frame;
  std::vector<std::unique_ptr<Particle>> particles[kEffects];
  int32_t frameNumber = 0;
};

PoolScene* g_poolScene = nullptr;

TEST(ParticlePoolTest, WorkerThreadsSimulateAsOneThreadDoes) {
  PoolScene serial, pooled;
  ASSERT_TRUE(WorkerPool::Start());
  g_poolScene = &pooled;
  for (int32_t f = 1; f <= 30; ++f) {
    serial.frameNumber = pooled.frameNumber = f;
    for (int e = 0; e < PoolScene::kEffects; ++e) serial.Step(e);
    WorkerPool::Dispatch([](int index, float) { g_poolScene->Step(index); }, PoolScene::kEffects,
                         0.0f);
    WorkerPool::WaitIdle();
  }
  WorkerPool::Stop();
  g_poolScene = nullptr;
  int active = 0;
  for (int e = 0; e < PoolScene::kEffects; ++e) {
    for (int i = 0; i < PoolScene::kParticles; ++i) {
      const Particle& a = *serial.particles[e][static_cast<std::size_t>(i)];
      const Particle& b = *pooled.particles[e][static_cast<std::size_t>(i)];
      EXPECT_EQ(a.m_world_position, b.m_world_position) << e << " " << i;
      active += a.IsActive() ? 1 : 0;
    }
  }
  EXPECT_GT(active, 0);
}

}  // namespace
}  // namespace dav::effect
