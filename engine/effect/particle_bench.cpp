// Particle simulation throughput: 64 effects of 4 nodes with 512 live
// particles each, under gravity, wind and goal fields, advanced one frame
// per iteration either on one thread or on the effect worker pool's three
// (one job per effect, as the manager dispatches them); and the main
// thread's share of a frame, placing every particle, sorting each node's
// particles by depth and filling their vertices.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/effect/forcefield.h"
#include "engine/effect/particle.h"
#include "engine/effect/particlevertex.h"
#include "engine/effect/workerpool.h"

namespace dav::effect {
namespace {

constexpr int kEffects = 64;
constexpr int kNodes = 4;
constexpr int kParticles = 512;
constexpr int32_t kLife = 90;

struct ParticleScene {
  ParticleScene() {
    for (int n = 0; n < kNodes; ++n) {
      auto node = std::make_unique<NodeDefinition>();
      NodeCoreParameter& p = node->core;
      p.m_particle_life = kLife;
      p.m_position_mode = 1;
      p.m_start_velocity = {0.0f, 0.2f, 0.0f};
      p.m_velocity_random = {0.1f, 0.1f, 0.1f};
      p.m_scale_mode = 1;
      p.m_start_scale = {1.0f, 1.0f, 1.0f};
      p.m_rotation_mode = 1;
      p.m_start_angular_velocity = {0.0f, 0.0f, 0.05f};
      p.m_emit_shape = 2;
      p.m_emit_size = {2.0f, 2.0f, 2.0f};
      p.m_emit_angle_to = 1.0f;
      p.m_emit_angle2_to = 1.0f;
      p.m_alpha = 1.0f;
      auto gravity = std::make_unique<GravityField>();
      gravity->strength = 0.01f;
      gravity->direction = {0.0f, -1.0f, 0.0f};
      auto wind = std::make_unique<WindField>();
      wind->direction = {1.0f, 0.0f, 0.0f};
      wind->strength = 0.001f;
      wind->strengthRandom = 0.0005f;
      auto goal = std::make_unique<GoalField>();
      goal->startFraction = 0.5f;
      goal->endFraction = 1.0f;
      goal->goal = {0.0f, 10.0f, 0.0f};
      goal->shape = 2;
      goal->size = {1.0f, 1.0f, 1.0f};
      node->fields.push_back(std::move(gravity));
      node->fields.push_back(std::move(wind));
      node->fields.push_back(std::move(goal));
      nodes.push_back(std::move(node));
    }
    frames.resize(kEffects);
    particles.resize(kEffects * kNodes);
    for (int e = 0; e < kEffects; ++e) {
      for (int n = 0; n < kNodes; ++n) {
        auto& list = particles[static_cast<std::size_t>(e * kNodes + n)];
        for (int i = 0; i < kParticles; ++i) {
          list.push_back(std::make_unique<Particle>(*nodes[static_cast<std::size_t>(n)],
                                                    &frames[static_cast<std::size_t>(e)],
                                                    &frames[static_cast<std::size_t>(e)]));
          // Staggered births keep every age in play.
          list.back()->Spawn(-(i % kLife), 0, e * 100000 + n * 1000 + i);
        }
      }
    }
  }

  // One effect's frame: every particle told the time, respawned when its
  // life ended, and updated.
  void StepEffect(int e) {
    for (int n = 0; n < kNodes; ++n) {
      for (auto& p : particles[static_cast<std::size_t>(e * kNodes + n)]) {
        p->SetTime(frame);
        if (!p->IsActive() && p->m_age > p->m_life) {
          p->Spawn(frame - 1, 0, p->m_birth_frame + e);
          p->SetTime(frame);
        }
        p->Update();
      }
    }
  }

  std::vector<std::unique_ptr<NodeDefinition>> nodes;
  std::vector<EffectFrame> frames;
  std::vector<std::vector<std::unique_ptr<Particle>>> particles;
  int32_t frame = 1;
};

ParticleScene* g_scene = nullptr;

void Job(int index, float) { g_scene->StepEffect(index); }

void SetRate(benchmark::State& state) {
  const double perFrame = double{kEffects} * kNodes * kParticles;
  state.counters["particles_per_ms"] = benchmark::Counter(
      perFrame * static_cast<double>(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}

void BM_ParticleUpdate(benchmark::State& state) {
  ParticleScene scene;
  g_scene = &scene;
  const bool pool = state.range(0) > 1;
  if (pool && !WorkerPool::Start()) {
    state.SkipWithError("the worker threads could not be started");
    return;
  }
  for (auto _ : state) {
    if (pool) {
      WorkerPool::Dispatch(Job, kEffects, 0.0f);
      WorkerPool::WaitIdle();
    } else {
      for (int e = 0; e < kEffects; ++e) scene.StepEffect(e);
    }
    ++scene.frame;
  }
  if (pool) WorkerPool::Stop();
  g_scene = nullptr;
  SetRate(state);
}
BENCHMARK(BM_ParticleUpdate)
    ->Arg(1)
    ->Arg(WorkerPool::kThreadCount)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ParticleVertexFillAndSort(benchmark::State& state) {
  ParticleScene scene;
  for (int f = 0; f < kLife / 2; ++f, ++scene.frame)
    for (int e = 0; e < kEffects; ++e) scene.StepEffect(e);
  std::vector<Particle*> sorted;
  std::vector<EffectVertex> vertices(static_cast<std::size_t>(kParticles) * 4);
  for (auto _ : state) {
    for (auto& list : scene.particles) {
      sorted.clear();
      for (auto& p : list) {
        if (!p->IsActive()) continue;
        p->PrepareDraw();
        p->ComputeDepth();
        sorted.push_back(p.get());
      }
      std::sort(sorted.begin(), sorted.end(),
                [](const Particle* a, const Particle* b) { return a->m_depth < b->m_depth; });
      EffectVertex* out = vertices.data();
      for (const Particle* p : sorted) {
        WriteSpriteQuad(*p, p->m_parameter->m_texture_setting, out);
        out += 4;
      }
      benchmark::DoNotOptimize(vertices.data());
    }
  }
  SetRate(state);
}
BENCHMARK(BM_ParticleVertexFillAndSort)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dav::effect
