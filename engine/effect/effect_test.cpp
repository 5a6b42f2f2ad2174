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

#include "engine/effect/workerpool.h"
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

}  // namespace
