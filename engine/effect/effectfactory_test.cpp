#include "engine/effect/effectfactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/effect/definition.h"
#include "engine/effect/effect.h"
#include "engine/effect/nodeinstance.h"
#include "engine/effect/root.h"
#include "engine/renderer/drawmanager.h"
#include "tools/effectwriter/effectwriter.h"
#include "tools/effectwriter/sampleeffects.h"

namespace {

namespace fx = dav::effect;
namespace ew = EffectWriter;

std::vector<uint8_t> RootOnly(uint32_t lifetime, const std::string& userData, uint32_t preroll) {
  ew::EffectStream s;
  s.records.push_back(ew::RootRecord{lifetime, userData, preroll, 0});
  return ew::Encode(s);
}

std::unique_ptr<fx::EffectFactory> Factory(const std::vector<uint8_t>& bytes) {
  return fx::EffectFactory::Create(bytes.data(), bytes.size());
}

// Every sample package's definition makes a factory with the package's
// texture names; damaged bytes make none.
TEST(EffectFactory, CreatesFromTheSamplePackagesAndRefusesDamagedBytes) {
  for (const ew::SampleEffect& sample : ew::BuildSampleEffects()) {
    SCOPED_TRACE(sample.path);
    auto factory = Factory(sample.definition);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->GetTextureNames(), sample.textureNames);
    const std::vector<uint8_t> cut(sample.definition.begin(),
                                   sample.definition.begin() + sample.definition.size() / 2);
    EXPECT_EQ(Factory(cut), nullptr);
  }
  EXPECT_EQ(fx::EffectFactory::Create(nullptr, 0), nullptr);
  const std::vector<uint8_t> bytes = RootOnly(0, "", 0);
  EXPECT_EQ(fx::EffectFactory::Create(bytes.data(), 0), nullptr);
}

// Every node a sample effect holds plays: over the effect's first frames
// each category of its node kinds has particles alive (a node placed
// where it gets no instance, such as the child of a drawing node, would
// leave its category empty).
TEST(EffectFactory, EveryNodeOfTheSampleEffectsPlays) {
  using Statistics = fx::EffectStatistics;
  for (const ew::SampleEffect& sample : ew::BuildSampleEffects()) {
    SCOPED_TRACE(sample.path);
    auto factory = Factory(sample.definition);
    ASSERT_NE(factory, nullptr);
    std::vector<Statistics::Category Statistics::*> wanted;
    for (const auto& node : factory->Definition().Nodes()) {
      switch (node->core.m_kind) {
        case fx::NodeKind::kNull:
          wanted.push_back(&Statistics::nulls);
          break;
        case fx::NodeKind::kQuad:
          wanted.push_back(&Statistics::quads);
          break;
        case fx::NodeKind::kStripe:
        case fx::NodeKind::kRibbon:
          wanted.push_back(&Statistics::stripes);
          break;
        case fx::NodeKind::kParticle:
        case fx::NodeKind::kModel:
          wanted.push_back(&Statistics::particles);
          break;
      }
    }
    ASSERT_FALSE(wanted.empty());
    fx::Root root(nullptr, factory->Definition().Root());
    Statistics seen;
    // And in some frame every render batch gets geometry written (in a
    // depth-sorted effect: every drawing node has particles to slice).
    const bool sorted = root.DepthSorted();
    std::vector<bool> written(sorted ? root.DrawInstances().size() : root.Batches().size(), false);
    for (int32_t frame = 1; frame <= 30; ++frame) {
      root.AdvanceTo(frame);
      Statistics now;
      root.CountAlive(now);
      for (auto category : wanted) (seen.*category).alive += (now.*category).alive;
      root.PrepareFrame(nullptr);
      for (std::size_t b = 0; b < written.size(); ++b) {
        std::vector<float> low, high;
        if (sorted) root.DrawInstances()[b]->GetDepthRange(low, high);
        if (sorted ? !low.empty() : root.Batches()[b]->IndicesWritten()) written[b] = true;
      }
    }
    for (auto category : wanted) EXPECT_GT((seen.*category).alive, 0u);
    EXPECT_EQ(written, std::vector<bool>(written.size(), true));
  }
}

TEST(EffectFactory, HitFrameAndShocks) {
  auto factory = Factory(RootOnly(0, "hit=f6 shock=2@3-10e4", 0));
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->GetHitFrame(), 6);
  ASSERT_EQ(factory->GetShockCount(), 1);
  const fx::ShockEntry s = factory->GetShock(0);
  EXPECT_EQ((std::vector<int32_t>{s.level, s.duration, s.start, s.tail}),
            (std::vector<int32_t>{2, 7, 3, 4}));
  for (int32_t bad : {-1, 1, 2147483647}) {
    const fx::ShockEntry z = factory->GetShock(bad);
    EXPECT_EQ((std::vector<int32_t>{z.level, z.duration, z.start, z.tail}),
              (std::vector<int32_t>{0, 0, -1, 0}))
        << bad;
  }
  EXPECT_EQ(Factory(RootOnly(0, "", 0))->GetHitFrame(), -1);
}

// The effect clock on its own (no manager): frames, speed, pause, seek
// and loop, and the root's frame counter with its warm-up frames.
TEST(PlayingEffect, ClockAdvancesTheRoot) {
  auto factory = Factory(RootOnly(12, "", 5));
  ASSERT_NE(factory, nullptr);
  struct Step {
    const char* what;
    float speed;
    bool loop;
    int seek;  // -1: none
    float elapsed;
    int32_t frame, counter;
    bool playing;
  };
  const Step steps[] = {
      {"one frame", 1, false, -1, 1.0f / 30.0f, 1, 6, true},
      {"a long frame advances four at most", 1, false, -1, 0.5f, 5, 10, true},
      {"half speed still advances", 0.5f, false, -1, 0.1f, 6, 11, true},
      {"double speed", 2, false, -1, 0.075f, 11, 16, true},
      {"paused", 0, false, -1, 0.1f, 11, 16, true},
      {"a seek while paused still applies", 0, false, 31, 0.1f, 31, 17, false},
      {"a seek back restarts", 1, false, 3, 0.0f, 3, 8, true},
      {"seek to frame 31 reads back 31", 1, false, 31, 0.0f, 31, 17, false},
      {"a finished effect stays", 1, false, -1, 0.1f, 34, 17, false},
      {"seek back, then loop past the end", 1, true, 10, 0.0f, 10, 15, true},
      {"the end restarts at time 0", 1, true, -1, 0.1f, 0, 5, true},
  };
  auto effect = factory->CreatePlayingEffect();
  EXPECT_EQ(effect->GetEndFrame(), 12);
  EXPECT_EQ(effect->GetRoot().FrameCounter(), 5) << "the warm-up is stepped at the start";
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    effect->speed = s.speed;
    effect->loop = s.loop;
    if (s.seek >= 0) {
      effect->seekFrame = s.seek;
      effect->seekPending = true;
    }
    effect->AdvanceTime(s.elapsed);
    EXPECT_EQ(effect->GetCurrentFrame(), s.frame);
    EXPECT_EQ(effect->GetRoot().FrameCounter(), s.counter);
    EXPECT_EQ(effect->IsPlaying(), s.playing);
  }
}

// Frame f read back from its time f × (1/30) is f, not f - 1: a step
// right after a seek must not see an earlier frame and restart.
TEST(PlayingEffect, SeekFrameSurvivesTheTimeRoundTrip) {
  auto factory = Factory(RootOnly(0, "", 0));
  ASSERT_NE(factory, nullptr);
  for (int32_t frame : {31, 62, 123}) {
    SCOPED_TRACE(frame);
    auto effect = factory->CreatePlayingEffect();
    effect->seekFrame = frame;
    effect->seekPending = true;
    effect->AdvanceTime(0.0f);
    effect->AdvanceTime(0.0f);
    EXPECT_EQ(effect->GetCurrentFrame(), frame);
    EXPECT_EQ(effect->GetRoot().FrameCounter(), frame) << "restarted";
  }
}

struct SoundLog {
  std::mutex lock;
  std::vector<std::string> events;
  int nextChannel = 10;
};
SoundLog g_sounds;

int Play(const char* name, float volume, uint8_t loop, const void* owner) {
  std::lock_guard<std::mutex> hold(g_sounds.lock);
  const int channel = g_sounds.nextChannel++;
  g_sounds.events.push_back("play " + std::string(name) + " v" +
                            std::to_string(static_cast<int>(volume * 10)) + " l" +
                            std::to_string(loop) + " ch" + std::to_string(channel) +
                            (owner != nullptr ? "" : " no owner"));
  return channel;
}
void Volume(int, float, const void*) {}
void Stop(int channel, float fade, const void*) {
  std::lock_guard<std::mutex> hold(g_sounds.lock);
  g_sounds.events.push_back("stop ch" + std::to_string(channel) + " f" +
                            std::to_string(std::lround(fade * 30.0f)));
}
std::vector<std::string> TakeSounds() {
  std::lock_guard<std::mutex> hold(g_sounds.lock);
  return std::exchange(g_sounds.events, {});
}
// A fresh log: channels numbered from 10 again.
void ResetSounds() {
  TakeSounds();
  std::lock_guard<std::mutex> hold(g_sounds.lock);
  g_sounds.nextChannel = 10;
}

// Effects made by a factory live in the manager's registry: its workers
// advance them each frame, the render starts and expires their sounds,
// and a looping one restarts (cutting its sounds) at its end.
TEST(PlayingEffect, RunsOnTheManagersWorkers) {
  ASSERT_TRUE(fx::Initialize(Play, Volume, Stop, nullptr));
  ResetSounds();
  auto factory = Factory(RootOnly(10, "se=A@2-5e3 seloop=B@4", 0));
  ASSERT_NE(factory, nullptr);
  {
    auto once = factory->CreatePlayingEffect();
    auto looping = factory->CreatePlayingEffect();
    looping->loop = true;
    looping->SetVolume(0.5f);
    EXPECT_EQ(fx::GetRegisteredEffects(),
              (std::vector<fx::EffectDrawerBase*>{once.get(), looping.get()}));
    for (int frame = 1; frame <= 12; ++frame) {
      dav::DrawManager::Update(1.0f / 30.0f);
      fx::AddToDrawList(once.get());
      fx::AddToDrawList(looping.get());
      dav::DrawManager::Draw();
      SCOPED_TRACE(frame);
      EXPECT_EQ(once->GetCurrentFrame(), frame);
      EXPECT_EQ(looping->GetCurrentFrame(), frame % 10);
      EXPECT_EQ(once->IsPlaying(), frame < 10);
    }
    EXPECT_EQ(TakeSounds(), (std::vector<std::string>{
                                "play A v10 l0 ch10", "play A v5 l0 ch11",  // frame 2
                                "play B v10 l1 ch12", "play B v5 l1 ch13",  // frame 4
                                "stop ch10 f3", "stop ch11 f3",             // frame 5
                                "stop ch13 f-30",     // the loop's restart at 10 cuts B at once
                                "play A v5 l0 ch14",  // frame 2 again
                            }));
  }
  EXPECT_TRUE(fx::GetRegisteredEffects().empty());
  fx::Finalize();
}

// A renamed sound is this effect's own: the other effects of the factory
// and the ones made later still play the name of the definition.
TEST(PlayingEffect, RenamedSoundPlaysForThatEffectOnly) {
  ASSERT_TRUE(fx::Initialize(Play, Volume, Stop, nullptr));
  ResetSounds();
  auto factory = Factory(RootOnly(10, "se=A@1 se=C@1", 0));
  ASSERT_NE(factory, nullptr);
  {
    auto renamed = factory->CreatePlayingEffect();
    EXPECT_TRUE(renamed->RenameSound("A", "B"));
    EXPECT_FALSE(renamed->RenameSound("Z", "Y"));
    auto later = factory->CreatePlayingEffect();
    dav::DrawManager::Update(1.0f / 30.0f);
    fx::AddToDrawList(renamed.get());
    fx::AddToDrawList(later.get());
    dav::DrawManager::Draw();
    EXPECT_EQ(TakeSounds(), (std::vector<std::string>{"play B v10 l0 ch10", "play C v10 l0 ch11",
                                                      "play A v10 l0 ch12", "play C v10 l0 ch13"}));
  }
  fx::Finalize();
}

// Every sample package's effect plays on the workers to its end.
TEST(PlayingEffect, SampleEffectsPlayToTheirEnd) {
  ASSERT_TRUE(fx::Initialize(nullptr, nullptr, nullptr, nullptr));
  std::vector<std::unique_ptr<fx::EffectFactory>> factories;
  std::vector<std::unique_ptr<fx::PlayingEffect>> effects;
  for (const ew::SampleEffect& sample : ew::BuildSampleEffects()) {
    factories.push_back(Factory(sample.definition));
    ASSERT_NE(factories.back(), nullptr) << sample.path;
    effects.push_back(factories.back()->CreatePlayingEffect());
  }
  for (int frame = 1; frame <= 120; ++frame) {
    dav::DrawManager::Update(1.0f / 30.0f);
    for (auto& effect : effects) fx::AddToDrawList(effect.get());
    dav::DrawManager::Draw();
  }
  for (const auto& effect : effects) {
    SCOPED_TRACE(effect->GetEndFrame());
    EXPECT_EQ(effect->GetCurrentFrame(), 120);
    EXPECT_EQ(effect->IsPlaying(), effect->GetEndFrame() > 120);
  }
  effects.clear();
  fx::Finalize();
}

}  // namespace
