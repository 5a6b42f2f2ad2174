// The sample stage's background effects on the running map: its second
// map's ambient sparks and placed "beacon" play once the map is switched
// to, the stage script moves, hides and shows them, and a package that
// cannot load does not hold the switch.
#include <gtest/gtest.h>

#include <string>

#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/effect/mapbackgroundeffects.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"

namespace TMap {
namespace {

Stage* StageOf(const RootTask* root) {
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

bool Shown(const EffectPlayer* player) {
  return player != nullptr && (player->flags & EffectPlayer::kFlagVisible) != 0;
}

using MapBackgroundEffectsPlayTest = TMapTest::ScriptedMapTest;

// The sample stage's second map carries them: the switch there brings
// them up (the first map has none).
TEST_F(MapBackgroundEffectsPlayTest, TheSampleMapsEffectsPlayAndTheScriptMovesThem) {
  Stage* stage = StageOf(Map());
  ASSERT_NE(stage, nullptr);
  Donpachi& ambient = stage->GetAmbientEffects();
  MapSsaList& placed = stage->GetPlacedEffects();
  EXPECT_TRUE(ambient.GetEntries().empty());
  EXPECT_TRUE(placed.GetEntries().empty());
  stage->SwitchMap(1);
  ASSERT_TRUE(RunUntil([&] {
    return !stage->IsSwitchPending() && stage->GetBackground()->GetState() == Background::kShown;
  }));
  // Two definitions of three and two sparks, all appearing within a few
  // seconds.
  ASSERT_EQ(ambient.GetEntries().size(), 5u);
  ASSERT_TRUE(RunUntil([&] {
    for (const Donpachi::Entry& entry : ambient.GetEntries())
      if (!entry.started) return false;
    return true;
  }));
  for (const Donpachi::Entry& entry : ambient.GetEntries()) {
    EXPECT_TRUE(entry.player->IsPlaying());
    EXPECT_TRUE(Shown(entry.player.get()));
    EXPECT_EQ(entry.player->drawPriority,
              entry.front ? Donpachi::kFrontPriority : Donpachi::kBackPriority);
  }
  // The beacon stands 3.5 cells along x and 4.5 along z, 10 units up, at
  // one and a half times its size.
  ASSERT_EQ(placed.GetEntries().size(), 1u);
  ASSERT_TRUE(placed.IsStarted());
  const EffectPlayer* beacon = placed.GetEntries()[0].player.Get();
  ASSERT_NE(beacon, nullptr);
  const float grid = GetMapConstants().gridSize;
  EXPECT_EQ(beacon->GetEnginePlayer()->position,
            (dav::math::Vector3{3.5f * grid, 10.0f, 4.5f * grid}));
  EXPECT_FLOAT_EQ(beacon->GetEnginePlayer()->GetScale().x, 1.5f);
  EXPECT_TRUE(Shown(beacon));

  ASSERT_TRUE(RunChunk("System.PositionMapSSA('beacon', 2, 3)").ok);
  EXPECT_EQ(beacon->GetEnginePlayer()->position,
            (dav::math::Vector3{2.5f * grid, 0.0f, 3.5f * grid}));
  ASSERT_TRUE(RunChunk("System.VisibleMapSSA('beacon', false)").ok);
  EXPECT_FALSE(Shown(beacon));
  ASSERT_TRUE(RunChunk("System.SetVisibleDonpachi(false)").ok);
  EXPECT_FALSE(ambient.IsVisible());
  for (const Donpachi::Entry& entry : ambient.GetEntries()) EXPECT_FALSE(Shown(entry.player.get()));
  ASSERT_TRUE(RunChunk("System.VisibleMapSSA('beacon', true) System.SetVisibleDonpachi(true)").ok);
  EXPECT_TRUE(Shown(beacon));
  for (const Donpachi::Entry& entry : ambient.GetEntries()) EXPECT_TRUE(Shown(entry.player.get()));
}

using MapBackgroundEffectsMissingTest = TMapTest::RunningMapTest;

// The package all the sample's background effects play is damaged: each
// effect says so once, and the switch to the map that carries them still
// completes with its background shown.
TEST_F(MapBackgroundEffectsMissingTest, ADamagedPackageDoesNotHoldTheMapSwitch) {
  data_.Folder().Write("data/effect/tmap_sortie_marker.zip", "not a package");
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  Stage* stage = StageOf(Map());
  ASSERT_NE(stage, nullptr);
  stage->SwitchMap(1);
  ASSERT_TRUE(RunUntil([&] {
    return !stage->IsSwitchPending() && stage->GetBackground()->GetState() == Background::kShown;
  }));
  EXPECT_EQ(stage->GetCurrentMapIndex(), 1);
  EXPECT_TRUE(stage->GetAmbientEffects().GetEntries().empty());
  ASSERT_EQ(stage->GetPlacedEffects().GetEntries().size(), 1u);
  EXPECT_EQ(stage->GetPlacedEffects().GetEntries()[0].player.Get(), nullptr);
  EXPECT_TRUE(stage->GetPlacedEffects().GetEntries()[0].player.IsFailed());
}

}  // namespace
}  // namespace TMap
