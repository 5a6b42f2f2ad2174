#include "engine/effect/effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/effect/effectdrawerbase.h"
#include "engine/effect/workerpool.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/scenegraph/camera.h"
#include "native/testsupport/threadcount.h"

namespace {

namespace fx = dav::effect;

bool IsChildManager(const dav::IChildManager* manager) {
  const auto& all = dav::DrawManager::GetChildManagers();
  return std::find(all.begin(), all.end(), manager) != all.end();
}

TEST(EffectRandom, StepShiftsCopyTheSignBit) {
  // From the standard initial state. The words soon have their top bit
  // set, where a sign-propagating shift departs from the unsigned
  // xorshift-128 sequence (whose first value is 3701687786).
  fx::XorShift128 r;
  const uint32_t expected[] = {597902826u, 458295558u,  1779455562u, 663552176u,
                               507026878u, 1924316742u, 1710756956u, 708776147u};
  for (uint32_t value : expected) EXPECT_EQ(r.Next(), value);
  EXPECT_EQ(r.s3, expected[7]);
  EXPECT_EQ(r.s2, expected[6]);
}

TEST(EffectRandom, SeedFromTheClockValue) {
  struct Case {
    uint32_t t, s0, s1, s2, s3;
  };
  const Case cases[] = {
      {0u, 0u, 1u, 1812433255u, 1900727105u},
      {1000u, 4252021384u, 88030964u, 2471520838u, 2423097755u},
      // The top bits of t are copied down by the shift.
      {0xC0000000u, 3556275867u, 1497086069u, 628218310u, 803201313u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    fx::XorShift128 r;
    r.Seed(c.t);
    EXPECT_EQ(r.s0, c.s0);
    EXPECT_EQ(r.s1, c.s1);
    EXPECT_EQ(r.s2, c.s2);
    EXPECT_EQ(r.s3, c.s3);
  }
}

// Every index of a batch runs exactly once, on the workers, and the pool
// is idle again afterwards; batches follow one another.
TEST(EffectWorkerPool, RunsEveryJobOnceOnTheWorkers) {
  static std::atomic<int> hits[2000];
  static std::mutex threadsLock;
  static std::set<std::thread::id> threads;
  static std::atomic<float> seen{0.0f};
  for (auto& h : hits) h = 0;
  threads.clear();

  fx::WorkerPool::Start();
  ASSERT_TRUE(fx::WorkerPool::IsRunning());
  EXPECT_EQ(fx::WorkerPool::IdleCount(), fx::WorkerPool::kThreadCount);
  fx::WorkerPool::WaitIdle();  // nothing published: returns at once

  auto job = [](int index, float argument) {
    hits[index].fetch_add(1);
    seen = argument;
    std::lock_guard<std::mutex> hold(threadsLock);
    threads.insert(std::this_thread::get_id());
  };
  for (int batch = 0; batch < 50; ++batch) {
    fx::WorkerPool::Dispatch(job, 2000, 0.25f * batch);
    fx::WorkerPool::WaitIdle();
    EXPECT_EQ(fx::WorkerPool::IdleCount(), fx::WorkerPool::kThreadCount);
  }
  fx::WorkerPool::Dispatch(job, 0, 9.0f);  // an empty batch publishes nothing
  fx::WorkerPool::WaitIdle();
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(hits[i].load(), 50) << i;
  EXPECT_EQ(seen.load(), 0.25f * 49);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  EXPECT_GE(threads.size(), 1u);
  EXPECT_LE(threads.size(), 3u);

  fx::WorkerPool::Stop();
  EXPECT_FALSE(fx::WorkerPool::IsRunning());
  EXPECT_EQ(native::testsupport::ThreadsLeft("3D effect worke"), 0);
  // A stopped pool can start again.
  fx::WorkerPool::Start();
  fx::WorkerPool::Dispatch(job, 3, 0.0f);
  fx::WorkerPool::WaitIdle();
  EXPECT_EQ(hits[2].load(), 51);
  fx::WorkerPool::Stop();
}

int g_played = 0;
int PlayHook(const char* name, float volume, uint8_t loop, const void* owner) {
  ++g_played;
  return static_cast<int>(std::string(name).size() + static_cast<int>(volume) + loop) +
         (owner != nullptr ? 100 : 0);
}
int g_volumeChannel = -1;
void VolumeHook(int channel, float, const void*) { g_volumeChannel = channel; }
int g_stopChannel = -1;
void StopHook(int channel, float, const void*) { g_stopChannel = channel; }

// The effect system's life: the manager is a child of the draw manager,
// three named workers run, the hooks are installed only as a set, and
// finalising joins the workers and restores the default hooks.
TEST(EffectSystem, InitializeAndFinalize) {
  g_played = 0;
  g_volumeChannel = g_stopChannel = -1;
  fx::Finalize();  // never initialised: only resets the hooks
  EXPECT_FALSE(fx::IsInitialized());
  EXPECT_EQ(fx::CallPlaySound("se001", 1.0f, 0, nullptr), -1);

  fx::SharedRandom() = fx::XorShift128{};
  fx::Initialize(PlayHook, nullptr, StopHook, nullptr);
  ASSERT_TRUE(fx::IsInitialized());
  fx::EffectManager::Impl* manager = fx::EffectManager::Get();
  EXPECT_TRUE(IsChildManager(manager));
  EXPECT_EQ(native::testsupport::CountThreads("3D effect worke"), 3);
  // The generator left the standard state when the system was created.
  EXPECT_NE(fx::SharedRandom().s1, fx::XorShift128{}.s1);
  // One hook missing: the defaults stay.
  EXPECT_EQ(fx::CallPlaySound("se001", 1.0f, 0, nullptr), -1);
  EXPECT_EQ(g_played, 0);

  // A second call keeps the same manager and now installs the set.
  fx::Initialize(PlayHook, VolumeHook, StopHook, nullptr);
  EXPECT_EQ(fx::EffectManager::Get(), manager);
  int owner = 0;
  EXPECT_EQ(fx::CallPlaySound("se001", 2.0f, 1, &owner), 108);
  fx::CallSetSoundVolume(7, 0.5f, &owner);
  fx::CallStopSound(9, -1.0f, &owner);
  EXPECT_EQ(g_volumeChannel, 7);
  EXPECT_EQ(g_stopChannel, 9);

  // Frames through the draw manager: an update takes the list lock, the
  // draw lets it go (another thread can take it only then); an update
  // without a draw does not take it twice.
  dav::DrawManager::Update(0.016f);
  dav::DrawManager::Update(0.016f);
  std::atomic<bool> taken{true};
  std::thread([&] { taken = fx::GetEffectListLock().TryEnter(); }).join();
  EXPECT_FALSE(taken);
  dav::DrawManager::Draw();
  std::thread([&] {
    taken = fx::GetEffectListLock().TryEnter();
    if (taken) fx::GetEffectListLock().Leave();
  }).join();
  EXPECT_TRUE(taken);

  fx::Finalize();
  EXPECT_FALSE(fx::IsInitialized());
  EXPECT_FALSE(IsChildManager(manager));
  EXPECT_EQ(native::testsupport::ThreadsLeft("3D effect worke"), 0);
  EXPECT_EQ(fx::CallPlaySound("se001", 1.0f, 0, &owner), -1);
  EXPECT_EQ(g_played, 1);
}

// A playing effect as the manager sees it: counts its steps and logs the
// main thread's calls.
class LoggingDrawer final : public fx::EffectDrawerBase {
 public:
  LoggingDrawer(std::string name, std::vector<std::string>* log, float time = 0.0f,
                bool finished = false)
      : name_(std::move(name)), log_(log), time_(time), finished_(finished) {}
  void TimeStep(float seconds) override {
    steps.fetch_add(1);
    lastSeconds = seconds;
    std::lock_guard<std::mutex> hold(threadsLock);
    threads.insert(std::this_thread::get_id());
  }
  float GetTime() const override { return time_; }
  bool IsRootFinished() const override { return finished_; }
  void ExpireSounds() override { log_->push_back(name_ + " expire"); }
  void PrepareFrame() override { log_->push_back(name_ + " prepare"); }
  void BuildFrame() override { log_->push_back(name_ + " build"); }

  std::atomic<int> steps{0};
  std::atomic<float> lastSeconds{0.0f};
  std::mutex threadsLock;
  std::set<std::thread::id> threads;

 private:
  std::string name_;
  std::vector<std::string>* log_;
  float time_;
  bool finished_;
};

void Register(fx::EffectDrawerBase* drawer) {
  dav::ScopedCriticalSection hold(fx::GetEffectListLock());
  fx::RegisterEffect(drawer);
}
void Unregister(fx::EffectDrawerBase* drawer) {
  dav::ScopedCriticalSection hold(fx::GetEffectListLock());
  fx::UnregisterEffect(drawer);
}

// One frame through the draw manager: every live effect is stepped once
// on a worker; at the render, timed sounds expire for the playing ones,
// then the drawn ones are prepared and built in drawing order.
TEST(EffectSystem, FrameStepsEveryLiveEffectAndBuildsTheDrawnOnes) {
  ASSERT_TRUE(fx::Initialize(nullptr, nullptr, nullptr, nullptr));
  std::vector<std::string> log;
  LoggingDrawer a("a", &log), hidden("hidden", &log, -1.0f), done("done", &log, 2.0f, true);
  std::vector<std::unique_ptr<LoggingDrawer>> many;
  for (int i = 0; i < 500; ++i)
    many.push_back(std::make_unique<LoggingDrawer>("m" + std::to_string(i), &log, -1.0f));
  Register(&a);
  Register(&hidden);
  Register(&a);
  Register(&done);
  Unregister(&a);  // the first occurrence; the order of the rest stays
  EXPECT_EQ(fx::GetRegisteredEffects(), (std::vector<fx::EffectDrawerBase*>{&hidden, &a, &done}));
  for (auto& m : many) Register(m.get());

  for (int frame = 1; frame <= 3; ++frame) {
    log.clear();
    dav::DrawManager::Update(0.25f * frame);
    fx::AddToDrawList(&a);
    fx::AddToDrawList(&hidden);
    fx::AddToDrawList(&done);
    fx::AddToDrawList(&a);
    dav::DrawManager::Draw();
    EXPECT_EQ(log, (std::vector<std::string>{"a expire", "done expire", "a prepare", "a prepare",
                                             "a build", "a build"}));
    EXPECT_TRUE(fx::GetDrawList().empty());
    EXPECT_EQ(a.steps.load(), frame);
    EXPECT_EQ(hidden.steps.load(), frame) << "hidden effects are simulated all the same";
    EXPECT_EQ(a.lastSeconds.load(), 0.25f * frame);
    for (auto& m : many) ASSERT_EQ(m->steps.load(), frame);
  }
  EXPECT_EQ(a.threads.count(std::this_thread::get_id()), 0u) << "stepped on the workers";

  for (auto& m : many) Unregister(m.get());
  Unregister(&a);
  Unregister(&hidden);
  Unregister(&done);
  EXPECT_TRUE(fx::GetRegisteredEffects().empty());
  // Nothing registered: a frame publishes nothing and draws nothing.
  log.clear();
  dav::DrawManager::Update(0.1f);
  EXPECT_EQ(fx::WorkerPool::IdleCount(), fx::WorkerPool::kThreadCount);
  dav::DrawManager::Draw();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(a.steps.load(), 3);
  // An effect deleted after its draw leaves the draw list with the
  // registry: the render does not prepare it.
  LoggingDrawer gone("gone", &log);
  Register(&gone);
  dav::DrawManager::Update(0.1f);
  fx::AddToDrawList(&gone);
  fx::AddToDrawList(&gone);
  Unregister(&gone);
  EXPECT_TRUE(fx::GetDrawList().empty());
  dav::DrawManager::Draw();
  EXPECT_TRUE(log.empty());
  fx::Finalize();
  // Without the effect system no render would empty the list.
  fx::AddToDrawList(&a);
  EXPECT_TRUE(fx::GetDrawList().empty());
}

// A worker that cannot be started fails initialisation at once (the
// idle wait would wait for it for ever); the ones that did start end.
TEST(EffectSystem, WorkerStartFailureFailsInitialisation) {
  for (int started : {0, 1, 2}) {
    SCOPED_TRACE(started);
    fx::WorkerPool::testing::FailThreadStartsAfter(started);
    EXPECT_FALSE(fx::Initialize(PlayHook, VolumeHook, StopHook, nullptr));
    fx::WorkerPool::testing::FailThreadStartsAfter(-1);
    EXPECT_FALSE(fx::IsInitialized());
    EXPECT_FALSE(fx::WorkerPool::IsRunning());
    EXPECT_EQ(native::testsupport::ThreadsLeft("3D effect worke"), 0);
    EXPECT_EQ(fx::CallPlaySound("x", 1.0f, 0, nullptr), -1) << "no hooks without the system";
    for (const dav::IChildManager* m : dav::DrawManager::GetChildManagers())
      EXPECT_EQ(dynamic_cast<const fx::EffectManager::Impl*>(m), nullptr);
  }
  ASSERT_TRUE(fx::Initialize(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(native::testsupport::CountThreads("3D effect worke"), 3);
  fx::Finalize();
}

int g_unguarded = 0;  // changed by the hooks without a lock of their own
int CountingPlay(const char*, float, uint8_t, const void*) { return ++g_unguarded; }
void CountingVolume(int, float, const void*) { ++g_unguarded; }
void CountingStop(int, float, const void*) { ++g_unguarded; }

class RandomAndStopDrawer final : public fx::EffectDrawerBase {
 public:
  void TimeStep(float) override {
    for (int i = 0; i < kDraws; ++i) {
      fx::NextSharedRandom();
      fx::CallStopSound(i, -1.0f, this);
    }
  }
  float GetTime() const override { return 0.0f; }
  bool IsRootFinished() const override { return false; }
  void ExpireSounds() override {}
  void PrepareFrame() override {}
  void BuildFrame() override {}
  static constexpr int kDraws = 2000;
};

// The stop hook (called from the update jobs) and the shared generator
// are used from the workers and the main thread at once: no call and no
// step is lost.
TEST(EffectSystem, WorkersShareTheHooksAndTheGeneratorSafely) {
  ASSERT_TRUE(fx::Initialize(CountingPlay, CountingVolume, CountingStop, nullptr));
  g_unguarded = 0;
  const fx::XorShift128 before = fx::SharedRandom();
  std::vector<std::unique_ptr<RandomAndStopDrawer>> drawers(12);
  for (auto& d : drawers) {
    d = std::make_unique<RandomAndStopDrawer>();
    Register(d.get());
  }
  constexpr int kMain = 3000;
  dav::DrawManager::Update(0.016f);
  for (int i = 0; i < kMain; ++i) {
    fx::NextSharedRandom();
    fx::CallPlaySound("se", 1.0f, 0, nullptr);
  }
  dav::DrawManager::Draw();
  const int total = kMain + 12 * RandomAndStopDrawer::kDraws;
  EXPECT_EQ(g_unguarded, total);
  fx::XorShift128 expected = before;
  for (int i = 0; i < total; ++i) expected.Next();
  EXPECT_EQ(fx::SharedRandom().s3, expected.s3);
  EXPECT_EQ(fx::SharedRandom().s0, expected.s0);
  for (auto& d : drawers) Unregister(d.get());
  fx::Finalize();
}

// The 2-D effect camera copies the 2-D layer's camera, projection and
// all, and stands half-way to its far plane.
TEST(EffectSystem, TwoDimensionalCameraCopiesTheLayerCamera) {
  ASSERT_TRUE(fx::Initialize(nullptr, nullptr, nullptr, nullptr));
  ASSERT_NE(fx::GetCamera2d(), nullptr);
  EXPECT_EQ(fx::GetCamera2d()->position, (dav::math::Vector3{0.0f, 0.0f, 5000.0f}))
      << "no 2-D layer: a default camera";
  fx::Finalize();
  EXPECT_EQ(fx::GetCamera2d(), nullptr);

  dav::Camera layerCamera;
  layerCamera.projection = dav::Camera::kOrthographic;
  layerCamera.farPlane = 300.0f;
  layerCamera.rect = {0.0f, 0.0f, 1280.0f, 720.0f};
  layerCamera.position = {5.0f, 6.0f, 7.0f};
  dav::Layer* layer = dav::Layer::Create();
  dav::View* view = dav::View::Create("2DSceneView");
  view->camera = &layerCamera;
  layer->SetView(view);
  dav::Layer* before = dav::DrawManager::Get2dLayer().layer;
  dav::DrawManager::Get2dLayer().layer = layer;
  ASSERT_TRUE(fx::Initialize(nullptr, nullptr, nullptr, nullptr));
  dav::Camera* camera = fx::GetCamera2d();
  ASSERT_NE(camera, nullptr);
  EXPECT_NE(camera, &layerCamera);
  EXPECT_EQ(camera->projection, dav::Camera::kOrthographic);
  EXPECT_EQ(camera->rect.right, 1280.0f);
  EXPECT_EQ(camera->position, (dav::math::Vector3{0.0f, 0.0f, 150.0f}));
  EXPECT_EQ(layerCamera.position, (dav::math::Vector3{5.0f, 6.0f, 7.0f})) << "the layer's stays";
  fx::Finalize();
  dav::DrawManager::Get2dLayer().layer = before;
  dav::Layer::Destroy(layer);
}

}  // namespace
