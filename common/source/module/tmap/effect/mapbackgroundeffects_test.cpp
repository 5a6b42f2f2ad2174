// The map's background effects over the map's resource manager and real
// packages: when the ambient effects appear, where they stand and how they
// move; the placed effects' places; an event skip holding the ambient
// effects back; and packages that do not load counted as done, so the
// stage never waits for them.
#include "common/source/module/tmap/effect/mapbackgroundeffects.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/mapeffectfixture.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

constexpr float kGrid = 100.0f;
constexpr float kStep = 0.1f;

std::unique_ptr<MapOtherSettings> Ambient(uint8_t count, const char* effect, bool wanders,
                                          bool front) {
  auto record = std::make_unique<MapOtherSettings::DonpachiInfo>();
  record->value16 = count;
  record->name = effect;
  record->scaleX = 0.5f;
  record->scaleY = 2.0f;
  record->value18 = 30;
  record->value20 = 90;
  record->value23 = front ? 1 : 0;
  record->value24 = 100;  // a world unit a frame of 0.01 s
  record->value26 = 90;   // along world x
  record->value32 = wanders ? 1 : 0;
  return record;
}

std::unique_ptr<MapOtherSettings> Placed(const char* effect, const char* name, int16_t x, int16_t z,
                                         float height, uint16_t tenths, bool shown) {
  auto record = std::make_unique<MapOtherSettings::MapSSAInfo>();
  record->value10 = static_cast<uint16_t>(x);
  record->value12 = static_cast<uint16_t>(z);
  record->value16 = std::bit_cast<uint32_t>(height);
  record->value20 = tenths;
  record->text1 = effect;
  record->text2 = name;
  record->active = shown ? 1 : 0;
  return record;
}

class MapBackgroundEffectsTest : public TMapTest::MapEffectFixture {
 protected:
  void SetUp() override {
    MapEffectFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A package whose animation is 40 frames (4 s) long.
    folder_.Write("data/effect/bg_spark.zip", TMapTest::MapEffectPackage(40, ""));
    folder_.Write("data/effect/bg_broken.zip", "not a package");
  }
  std::unique_ptr<Map> MakeMap(std::vector<std::unique_ptr<MapOtherSettings>> settings) {
    MapInfo info;
    info.width = 10;
    info.height = 8;
    info.cells.resize(80);
    info.otherSettings = std::move(settings);
    return std::make_unique<Map>(std::move(info));
  }
  // Frames of the registry with the managers stepped after it, until
  // `done`; half a minute at most.
  bool Step(Donpachi* ambient, MapSsaList* placed, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < until) {
      RunRegistryFrame(kStep, 0);
      const TaskParam frame{nullptr, nullptr, kStep, 0};
      if (ambient != nullptr) ambient->Update(frame);
      if (placed != nullptr) placed->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

// Each named definition starts its effects one after another from its own
// delay 0, the delays drawn from the manager's own sequence (seed 5489); a
// definition without a package spawns nothing. Once every effect plays
// they appear at their delays, silent and looping: a wandering one on a
// cell round the map (18 cells beyond its bounds at most) that drifts
// along its heading, in front or behind by its flag; hiding them hides
// every one.
TEST_F(MapBackgroundEffectsTest, AmbientEffectsAppearAtTheirDelaysAndWander) {
  std::vector<std::unique_ptr<MapOtherSettings>> settings;
  settings.push_back(Ambient(2, "bg_spark", true, false));
  settings.push_back(Ambient(3, "", true, false));
  settings.push_back(Ambient(1, "bg_spark", true, true));
  const std::unique_ptr<Map> map = MakeMap(std::move(settings));
  Donpachi ambient;
  ambient.Setup(map.get());
  ASSERT_EQ(ambient.GetEntries().size(), 3u);
  MersenneTwister expected;
  const float d1 = MersenneTwister::NextFloat(expected, 0.1f, 0.7f);
  const float d2 = MersenneTwister::NextFloat(expected, 0.1f, 0.7f);
  const float d3 = MersenneTwister::NextFloat(expected, 0.1f, 0.7f);
  const float starts[3] = {d1, d1 + d2, d3};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(ambient.GetEntries()[i].startTime, starts[i]) << i;
    EXPECT_EQ(ambient.GetEntries()[i].player->flags & EffectPlayer::kFlagSound, 0) << "silent";
  }
  EXPECT_FALSE(ambient.IsStarted());

  ASSERT_TRUE(Step(&ambient, nullptr, [&] { return ambient.GetState() == Donpachi::kRunning; }));
  EXPECT_TRUE(ambient.IsStarted());
  ASSERT_TRUE(Step(&ambient, nullptr, [&] { return ambient.GetTime() > d1 + kStep / 2; }));
  EXPECT_TRUE(ambient.GetEntries()[0].started);
  EXPECT_EQ(ambient.GetEntries()[1].started, ambient.GetTime() > d1 + d2);
  ASSERT_TRUE(Step(&ambient, nullptr, [&] { return ambient.GetTime() > d1 + d2 + kStep; }));
  for (const Donpachi::Entry& entry : ambient.GetEntries()) {
    ASSERT_TRUE(entry.started);
    const EffectPlayerBase* engine = entry.player->GetEnginePlayer();
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->IsPaused());
    EXPECT_TRUE(engine->IsLoop()) << "it keeps appearing";
    EXPECT_NE(entry.player->flags & EffectPlayer::kFlagVisible, 0);
    EXPECT_EQ(entry.player->drawPriority,
              entry.front ? Donpachi::kFrontPriority : Donpachi::kBackPriority);
    EXPECT_GE(engine->position.x, (0 - 18) * kGrid);
    EXPECT_LT(engine->position.x, (9 + 18 + 1) * kGrid + 1000.0f) << "within its drift";
    EXPECT_GE(engine->position.z, (0 - 18) * kGrid);
    EXPECT_LT(engine->position.z, (7 + 18 + 1) * kGrid);
    EXPECT_GE(engine->position.y, 30.0f);
    EXPECT_LE(engine->position.y, 90.0f);
  }
  // A frame moves a wanderer by speed x time along its heading (90
  // degrees: world x).
  const dav::math::Vector3 at = ambient.GetEntries()[0].player->GetEnginePlayer()->position;
  ambient.Update(TaskParam{nullptr, nullptr, 0.01f, 0});
  const dav::math::Vector3 moved = ambient.GetEntries()[0].player->GetEnginePlayer()->position;
  EXPECT_NEAR(moved.x - at.x, 1.0f, 1e-3f);
  EXPECT_NEAR(moved.z - at.z, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(moved.y, at.y);
  ambient.SetVisible(false);
  for (const Donpachi::Entry& entry : ambient.GetEntries())
    EXPECT_EQ(entry.player->flags & EffectPlayer::kFlagVisible, 0);
}

// Set up while an event skip runs, the ambient effects wait without
// holding the map: they spawn once the skip is over.
TEST_F(MapBackgroundEffectsTest, AnEventSkipHoldsTheAmbientEffectsBackUntilItEnds) {
  std::vector<std::unique_ptr<MapOtherSettings>> settings;
  settings.push_back(Ambient(2, "bg_spark", false, false));
  const std::unique_ptr<Map> map = MakeMap(std::move(settings));
  Donpachi ambient;
  registry_.SetFlags(0x0004);
  ambient.Setup(map.get());
  EXPECT_EQ(ambient.GetState(), Donpachi::kDeferred);
  EXPECT_TRUE(ambient.GetEntries().empty());
  EXPECT_TRUE(ambient.IsStarted()) << "nothing to wait for";
  for (int i = 0; i < 3; ++i) ambient.Update(TaskParam{nullptr, nullptr, kStep, 0});
  EXPECT_TRUE(ambient.GetEntries().empty());
  registry_.ClearFlags(0x0004);
  ambient.Update(TaskParam{nullptr, nullptr, kStep, 0});
  EXPECT_EQ(ambient.GetEntries().size(), 2u);
  ASSERT_TRUE(Step(&ambient, nullptr, [&] { return ambient.GetState() == Donpachi::kRunning; }));
}

// The placed effects stand where their records say (hundredths of a cell,
// the height, tenths of scale), play silent, and show as their records
// say; scripts move the first of a name and show or hide all of it, and
// the records keep what they did.
TEST_F(MapBackgroundEffectsTest, PlacedEffectsStandWhereTheirRecordsSay) {
  std::vector<std::unique_ptr<MapOtherSettings>> settings;
  settings.push_back(Placed("bg_spark", "beacon", 350, -150, 12.5f, 15, true));
  settings.push_back(Placed("bg_spark", "beacon", 100, 100, 0.0f, 10, false));
  settings.push_back(Placed("bg_spark", "other", 0, 0, 0.0f, 10, true));
  const std::unique_ptr<Map> map = MakeMap(std::move(settings));
  MapSsaList placed;
  placed.Setup(map.get());
  ASSERT_EQ(placed.GetEntries().size(), 3u);
  EXPECT_FALSE(placed.IsStarted());
  ASSERT_TRUE(Step(nullptr, &placed, [&] { return placed.IsStarted(); }));
  const EffectPlayer* first = placed.GetEntries()[0].player.Get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetEnginePlayer()->position, (dav::math::Vector3{350.0f, 12.5f, -150.0f}));
  EXPECT_FLOAT_EQ(first->GetEnginePlayer()->GetScale().x, 1.5f);
  EXPECT_FALSE(first->GetEnginePlayer()->IsPaused());
  EXPECT_EQ(first->drawPriority, MapSsaList::kPriority);
  EXPECT_EQ(first->flags & EffectPlayer::kFlagSound, 0) << "its sound cues stay silent";
  EXPECT_NE(first->flags & EffectPlayer::kFlagVisible, 0);
  EXPECT_EQ(placed.GetEntries()[1].player.Get()->flags & EffectPlayer::kFlagVisible, 0);

  EXPECT_TRUE(placed.Position("beacon", {4, 6}));
  EXPECT_EQ(first->GetEnginePlayer()->position, (dav::math::Vector3{450.0f, 0.0f, 650.0f}));
  const auto& record =
      static_cast<const MapOtherSettings::MapSSAInfo&>(*map->GetInfo().otherSettings[0]);
  EXPECT_EQ(static_cast<int16_t>(record.value10), 450);
  EXPECT_EQ(static_cast<int16_t>(record.value12), 650);
  EXPECT_EQ(placed.GetEntries()[1].player.Get()->GetEnginePlayer()->position,
            (dav::math::Vector3{100.0f, 0.0f, 100.0f}))
      << "only the first of the name moves";
  EXPECT_TRUE(placed.SetShown("beacon", false));
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(placed.GetEntries()[i].player.Get()->flags & EffectPlayer::kFlagVisible, 0) << i;
    EXPECT_EQ(placed.GetEntries()[i].record->active, 0) << i;
  }
  EXPECT_NE(placed.GetEntries()[2].player.Get()->flags & EffectPlayer::kFlagVisible, 0);
  EXPECT_FALSE(placed.SetShown("nothing", true));
  EXPECT_FALSE(placed.Position("nothing", {1, 1}));

  // A new map ends the old map's effects.
  const EffectHandle old = placed.GetEntries()[0].player;
  placed.Setup(nullptr);
  ASSERT_TRUE(RunUntil([&] { return old.IsDone(); }));
  EXPECT_TRUE(placed.GetEntries().empty());
  EXPECT_TRUE(placed.IsStarted());
}

// Packages that do not load give the effect task's one line each and count
// as done: both managers report their effects under way, with the ones
// that loaded playing, so a map switch never waits for a missing effect.
TEST_F(MapBackgroundEffectsTest, EffectsThatDoNotLoadAreNotWaitedFor) {
  struct Case {
    const char* what;
    const char* ambientEffect;
    const char* placedEffect;
    size_t playing;  // effects of each manager still there
  } cases[] = {
      {"missing packages", "bg_missing", "bg_missing", 0},
      {"damaged packages", "bg_broken", "bg_broken", 0},
      {"one of two missing", "bg_missing", "bg_spark", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    native::testing::LogCapture log;
    std::vector<std::unique_ptr<MapOtherSettings>> settings;
    settings.push_back(Ambient(1, c.ambientEffect, false, false));
    settings.push_back(Ambient(1, c.placedEffect, false, false));
    settings.push_back(Placed(c.ambientEffect, "a", 0, 0, 0.0f, 10, true));
    settings.push_back(Placed(c.placedEffect, "b", 0, 0, 0.0f, 10, true));
    const std::unique_ptr<Map> map = MakeMap(std::move(settings));
    Donpachi ambient;
    MapSsaList placed;
    ambient.Setup(map.get());
    placed.Setup(map.get());
    ASSERT_TRUE(Step(&ambient, &placed, [&] { return ambient.IsStarted() && placed.IsStarted(); }));
    EXPECT_EQ(ambient.GetEntries().size(), c.playing);
    size_t live = 0;
    for (const MapSsaList::Entry& entry : placed.GetEntries())
      live += entry.player.Get() != nullptr;
    EXPECT_EQ(live, c.playing);
    const std::string text = log.Text();
    size_t lines = 0;
    for (size_t at = text.find("[TMapEffectPlayer]"); at != std::string::npos;
         at = text.find("[TMapEffectPlayer]", at + 1))
      ++lines;
    EXPECT_EQ(lines, 2 * (2 - c.playing)) << text;
    placed.Setup(nullptr);
    RunRegistryFrame(kStep, 0);
  }
}

}  // namespace
}  // namespace TMap
