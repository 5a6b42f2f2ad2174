#include "engine/effect/forcefieldinstance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/effect/particle.h"

namespace dav::effect {
namespace {

// A node whose particles live `life` frames, start at `start` and move
// with `velocity` per frame; fields are added by the tests.
struct FieldFixture : ::testing::Test {
  void Prepare(int32_t life, math::Vector3 start = {}, math::Vector3 velocity = {}) {
    node.core.m_particle_life = life;
    node.core.m_position_mode = 1;
    node.core.m_start_position = start;
    node.core.m_start_velocity = velocity;
    node.core.m_start_scale = {1.0f, 1.0f, 1.0f};
  }
  template <typename Field>
  Field& Add() {
    auto field = std::make_unique<Field>();
    Field& ref = *field;
    node.fields.push_back(std::move(field));
    return ref;
  }
  std::unique_ptr<Particle> Spawn(const std::vector<SharedGoalState*>* shared = nullptr) {
    auto p = std::make_unique<Particle>(node, &frame, &frame, shared);
    p->Spawn(0, 0, 5);
    return p;
  }
  static void Step(Particle& p, int32_t frame) {
    p.SetTime(frame);
    p.Update();
  }

  NodeDefinition node;
  EffectFrame frame;
};

using ForceFieldTest = FieldFixture;

TEST_F(ForceFieldTest, GravityFallsByTheSquareOfTheAge) {
  Prepare(20, {}, {1.0f, 0.0f, 0.0f});
  GravityField& g = Add<GravityField>();
  g.strength = 2.0f;
  g.direction = {0.0f, -1.0f, 0.0f};
  auto p = Spawn();
  for (int32_t age = 1; age <= 12; ++age) {
    Step(*p, age);
    EXPECT_FLOAT_EQ(p->m_world_position.y, -static_cast<float>(age * age)) << age;
    EXPECT_FLOAT_EQ(p->m_world_position.x, static_cast<float>(age));
  }
}

TEST_F(ForceFieldTest, WindBlowsOnlyInsideItsRegionAndTheParticleKeepsItsDrift) {
  Prepare(20);
  WindField& w = Add<WindField>();
  w.regionMode = 1;
  w.halfExtents = {1.0f, 1.0f, 1.0f};
  w.direction = {1.0f, 0.0f, 0.0f};
  w.strength = 0.5f;
  auto p = Spawn();
  // Inside: 0.5, then 1.5; outside (x 1.5): the speed it gathered stays.
  const float x[] = {0.5f, 1.5f, 2.5f, 3.5f};
  for (int32_t age = 1; age <= 4; ++age) {
    Step(*p, age);
    EXPECT_FLOAT_EQ(p->m_world_position.x, x[age - 1]) << age;
  }
}

TEST_F(ForceFieldTest, VortexCirclesAtItsRadius) {
  Prepare(40, {1.0f, 0.0f, 0.0f});
  VortexField& v = Add<VortexField>();
  v.axis = {0.0f, 1.0f, 0.0f};
  v.speed = 0.1f;
  auto p = Spawn();
  for (int32_t age = 1; age <= 31; ++age) Step(*p, age);
  EXPECT_NEAR(math::Length(p->m_world_position), 1.0f, 1e-4f);
  EXPECT_NEAR(std::atan2(-p->m_world_position.z, p->m_world_position.x), 3.1f, 1e-3f);
  EXPECT_NEAR(p->m_world_position.y, 0.0f, 1e-6f);
}

TEST_F(ForceFieldTest, RadialPullPutsTheParticleOnTheCentreAndZeroesItsScaleThere) {
  Prepare(20, {3.0f, 0.0f, 0.0f});
  RadialPowerField& r = Add<RadialPowerField>();
  r.power = -10.0f;
  auto p = Spawn();
  Step(*p, 1);
  EXPECT_EQ(p->m_world_position, (math::Vector3{0.0f, 0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(p->m_scale.x, 1.0f);
  Step(*p, 2);
  EXPECT_EQ(p->m_scale, (math::Vector3{0.0f, 0.0f, 0.0f}));
}

TEST_F(ForceFieldTest, DecelerationScalesTheLocalVelocity) {
  for (const auto& [rate, expected] : {std::pair{1.0f, 0.0f}, {0.0f, 2.0f}, {0.25f, 1.5f}}) {
    NodeDefinition fresh;
    node = std::move(fresh);
    Prepare(20, {}, {2.0f, 0.0f, 0.0f});
    Add<DecelerationField>().rate = rate;
    auto p = Spawn();
    Step(*p, 1);
    EXPECT_FLOAT_EQ(p->m_local_velocity.x, expected) << rate;
  }
}

TEST_F(ForceFieldTest, CollisionBoxKeepsInOnlyAtItsCorners) {
  Prepare(20);
  CollisionField& c = Add<CollisionField>();
  c.shape = 2;
  c.size = {1.0f, 1.0f, 1.0f};
  c.localMode = 1;
  auto p = Spawn();
  ForceFieldInstance& box = *p->m_field_instances[0];
  p->m_local_position = {0.5f, 0.5f, 0.5f};
  box.Apply(*p);  // records: starts inside
  struct Case {
    math::Vector3 position, velocityAfter, positionAfter;
  };
  const Case cases[] = {
      // One face crossed: no contact.
      {{1.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}, {1.5f, 0.5f, 0.5f}},
      // A corner: pushed back on z (ties go to the last axis), z velocity
      // taken away.
      {{1.5f, 1.5f, 1.5f}, {1.0f, 1.0f, 0.0f}, {1.5f, 1.5f, 1.0f}},
  };
  for (const Case& k : cases) {
    p->m_local_position = k.position;
    p->m_local_velocity = {1.0f, 1.0f, 1.0f};
    box.Apply(*p);
    EXPECT_EQ(p->m_local_velocity, k.velocityAfter);
    EXPECT_EQ(p->m_local_position, k.positionAfter);
  }
  // Within the faces: nothing.
  p->m_local_position = {0.2f, 0.2f, 0.2f};
  box.Apply(*p);
  EXPECT_EQ(p->m_local_position, (math::Vector3{0.2f, 0.2f, 0.2f}));
}

TEST_F(ForceFieldTest, GoalWaitsForItsStartAndArrivesAtItsEnd) {
  Prepare(10, {}, {0.0f, 1.0f, 0.0f});
  GoalField& g = Add<GoalField>();
  g.startFraction = 0.5f;
  g.endFraction = 1.0f;
  g.goal = {5.0f, 0.0f, 0.0f};
  auto p = Spawn();
  for (int32_t age = 1; age <= 4; ++age) {
    Step(*p, age);
    EXPECT_EQ(p->m_world_position, (math::Vector3{0.0f, static_cast<float>(age), 0.0f}));
  }
  for (int32_t age = 5; age <= 10; ++age) Step(*p, age);
  EXPECT_EQ(p->m_world_position, g.goal);

  // An empty steering range (start = end) places the particle at once.
  g.startFraction = 0.5f;
  g.endFraction = 0.5f;
  auto q = Spawn();
  for (int32_t age = 1; age <= 5; ++age) Step(*q, age);
  EXPECT_EQ(q->m_world_position, g.goal);
  EXPECT_TRUE(std::isfinite(q->m_world_movement.x));
}

TEST_F(ForceFieldTest, GoalOffsetsRepeatAcrossFieldsOfOneParticle) {
  Prepare(10);
  for (int i = 0; i < 2; ++i) {
    GoalField& g = Add<GoalField>();
    g.shape = 2;
    g.size = {1.0f, 1.0f, 1.0f};
    g.angleTo = 1.0f;
    g.angle2To = 1.0f;
    g.endFraction = 0.1f;
  }
  auto p = Spawn();
  p->SetTime(1);
  p->m_field_instances[0]->Apply(*p);
  const math::Vector3 first = p->m_world_position;
  p->m_field_instances[1]->Apply(*p);
  EXPECT_EQ(p->m_world_position, first);
  EXPECT_GT(math::Length(first), 0.0f);
}

TEST_F(ForceFieldTest, SharedAndWorldGoalsArriveAtTheirEndFrame) {
  Prepare(8);
  GoalField shared;
  shared.shared = 1;
  shared.endFraction = 1.0f;
  shared.goal = {0.0f, 3.0f, 0.0f};
  SharedGoalState state = CreateSharedGoalState(shared);
  std::vector<SharedGoalState*> states{&state};
  auto s = Spawn(&states);

  GoalField& world = Add<GoalField>();
  world.world = 1;
  world.endFraction = 1.0f;
  frame.SetAttachmentPoint({4.0f, 0.0f, 0.0f});
  auto w = Spawn();
  ASSERT_EQ(w->m_world_goal_instances.size(), 1u);

  float last = 0.0f;
  for (int32_t age = 1; age <= 8; ++age) {
    AdvanceSharedGoalState(state, age);
    Step(*s, age);
    Step(*w, age);
    // A straight share of the remaining way each frame.
    if (age < 7) {
      EXPECT_GT(w->m_world_position.x, last) << age;
      EXPECT_LT(w->m_world_position.x, 4.0f) << age;
    }
    last = w->m_world_position.x;
  }
  EXPECT_EQ(w->m_world_position, frame.GetLocalGoal());
  EXPECT_EQ(s->m_world_position, shared.goal);
}

}  // namespace
}  // namespace dav::effect
