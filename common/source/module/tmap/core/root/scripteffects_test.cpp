// The stage script's effects on the running sample map: an effect of the
// script effect table (the phase banners' screen flash) created by
// handle, steered while it plays, stopped, and its handle gone after.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/script/multieffectaround.h"
#include "common/source/module/tmap/testsupport/scriptedmap.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

class EffectScriptTest : public TMapTest::ScriptedMapTest {
 protected:
  std::string Eval(const std::string& expression) {
    const TMapTest::ChunkResult result = RunChunk("return tostring((" + expression + "))");
    return result.ok ? result.top.value_or("(none)") : "(error)";
  }
  // The map's effect tasks of that package.
  const EffectPlayer* FindEffect(const std::string& name) const {
    for (const auto* list : {&Map()->GetNewTasks(), &Map()->GetLiveTasks()})
      for (Task* task : *list)
        if (auto* effect = dynamic_cast<const EffectPlayer*>(task);
            effect != nullptr && effect->GetName() == name && effect->GetState() != Task::kEnded)
          return effect;
    return nullptr;
  }
};

TEST_F(EffectScriptTest, AScriptCreatesSteersAndStopsAnEffectByHandle) {
  // Script effect 110 is the phase banners' screen flash.
  ASSERT_NO_FATAL_FAILURE(
      LoadScript("local fx = nil\n"
                 "function StartFx() fx = System.CreateSSA(110, false, true) end\n"
                 "function Fx() return fx end\n",
                 "effects"));
  ASSERT_TRUE(RunChunk("StartFx()").ok);
  const EffectPlayer* effect = FindEffect("tmap_phase_flash");
  ASSERT_NE(effect, nullptr);
  EXPECT_NE(effect->flags & EffectPlayer::kFlagSound, 0) << "with its sounds";
  EXPECT_EQ(effect->flags & EffectPlayer::kFlagStartPaused, 0);
  EXPECT_EQ(Eval("System.IsReadySSA(Fx())"), "false") << "not before its package is read";
  EXPECT_EQ(Eval("System.CurrentTimeSSA(Fx())"), "0");
  ASSERT_TRUE(RunUntil([&] { return Eval("System.IsReadySSA(Fx())") == "true"; }));
  EXPECT_EQ(Eval("System.IsPlayingSSA(Fx())"), "true");

  ASSERT_TRUE(RunChunk("System.LoopSSA(Fx(), true) System.SetColorSSA(Fx(), 1, 0.5, 0.25, 0.75) "
                       "System.PrioritySSA(Fx(), 51234) System.CanSkipSSA(Fx(), true) "
                       "System.FlipHorizontalSSA(Fx(), true) System.VisibleSSA(Fx(), false)")
                  .ok);
  EXPECT_EQ(effect->drawPriority, 51234);
  EXPECT_FLOAT_EQ(effect->colour[2], 0.25f);
  EXPECT_EQ(effect->flags & EffectPlayer::kFlagVisible, 0);
  ASSERT_NE(effect->GetEnginePlayer(), nullptr);
  EXPECT_TRUE(effect->GetEnginePlayer()->IsLoop());
  EXPECT_TRUE(effect->GetEnginePlayer()->IsStopOnInput());
  EXPECT_LT(effect->GetEnginePlayer()->GetScale().x, 0.0f) << "flipped";

  // Drawn just over a unit's piece; ids without a unit leave the priority.
  const auto* stage = dynamic_cast<const Stage*>(Map()->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  ASSERT_GE(stage->GetUnits().size(), 2u);
  const Unit* unit = stage->GetUnits()[1].get();
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(RunChunk("System.KomaPrioritySSA(Fx(), 1)").ok);
  EXPECT_EQ(effect->drawPriority, unit->GetDrawKey(nullptr) + 1);
  EXPECT_NE(effect->drawPriority, 51234);
  const std::string past = std::to_string(stage->GetUnits().size());
  ASSERT_TRUE(RunChunk("System.PrioritySSA(Fx(), 51234) System.KomaPrioritySSA(Fx(), -1) "
                       "System.KomaPrioritySSA(Fx(), " +
                       past + ")")
                  .ok);
  EXPECT_EQ(effect->drawPriority, 51234);

  // Scale, flips, pause and place; a move takes its time from where the
  // effect stands, one during an event skip lands within 0.01 s.
  ASSERT_TRUE(RunChunk("System.ScaleSSA(Fx(), 2.5) System.FlipVerticalSSA(Fx(), true) "
                       "System.PauseSSA(Fx(), true) System.PositionSSA(Fx(), 12, -7)")
                  .ok);
  const EffectPlayerBase* engine = effect->GetEnginePlayer();
  EXPECT_FLOAT_EQ(engine->GetScale().x, -2.5f) << "scaled, still flipped sideways";
  EXPECT_FLOAT_EQ(engine->GetScale().y, -2.5f) << "flipped upside down";
  EXPECT_TRUE(engine->IsPaused());
  const float pausedAt = effect->GetPlayTime();
  Frame();
  EXPECT_FLOAT_EQ(effect->GetPlayTime(), pausedAt) << "paused";
  EXPECT_FLOAT_EQ(engine->position.x, 12.0f);
  EXPECT_FLOAT_EQ(engine->position.y, 0.0f);
  EXPECT_FLOAT_EQ(engine->position.z, -7.0f);
  ASSERT_TRUE(RunChunk("System.MoveSSA(Fx(), 40, 20, 10)").ok);
  Frame();
  Frame();
  EXPECT_LT(engine->position.x, 20.0f) << "ten seconds to go";
  ASSERT_TRUE(RunSkipping("System.MoveSSA(Fx(), -30, 5, 10)").ok);
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(engine->position.x, -30.0f) << "the later move took over";
  EXPECT_FLOAT_EQ(engine->position.z, 5.0f);
  ASSERT_TRUE(RunChunk("System.MoveSSA(Fx(), 3, 4, 0)").ok);
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(engine->position.x, 3.0f) << "a move of no time lands at once";
  EXPECT_FLOAT_EQ(engine->position.z, 4.0f);
  ASSERT_TRUE(RunChunk("System.PauseSSA(Fx(), false)").ok);
  EXPECT_FALSE(engine->IsPaused());
  // Turned on the screen (the flash is a screen effect): a quarter turn.
  ASSERT_TRUE(RunChunk("System.AngleSSA(Fx(), 90)").ok);
  const auto* screen = dynamic_cast<const EffectPlayerScreen*>(engine);
  ASSERT_NE(screen, nullptr);
  EXPECT_NEAR(screen->GetRotation().z, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(screen->GetRotation().w, std::sqrt(0.5f), 1e-6f);
  // The animation index goes to the package (which has one animation
  // only: another number is reported and the first plays) and is kept.
  {
    native::testing::LogCapture log;
    ASSERT_TRUE(RunChunk("System.SetSSAIndex(Fx(), 9)").ok);
    EXPECT_TRUE(log.Contains("setSSAIndexに指定された値(9)が不正です。")) << log.Text();
    EXPECT_EQ(effect->ssaIndex, 9);
    EXPECT_EQ(engine->GetSsaIndex(), 0);
  }

  // Stopped: the handle goes with the task, and its queries give their
  // defaults.
  ASSERT_TRUE(RunChunk("System.StopSSA(Fx())").ok);
  ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(Fx())") == "false"; }));
  EXPECT_EQ(FindEffect("tmap_phase_flash"), nullptr);
  EXPECT_EQ(Eval("System.IsReadySSA(Fx())"), "true");
  EXPECT_EQ(Eval("System.IsPlayingSSA(Fx())"), "false");
  EXPECT_EQ(Eval("System.RemoveLoopPoint(Fx())"), "true");
  // An index given before the package is read is applied once it is.
  {
    native::testing::LogCapture log;
    ASSERT_TRUE(RunChunk("StartFx() System.SetSSAIndex(Fx(), 7)").ok);
    EXPECT_FALSE(log.Contains("setSSAIndexに指定された値(7)")) << "not read yet";
    ASSERT_TRUE(RunUntil([&] { return Eval("System.IsReadySSA(Fx())") == "true"; }));
    EXPECT_TRUE(log.Contains("setSSAIndexに指定された値(7)が不正です。")) << log.Text();
    ASSERT_TRUE(RunChunk("System.StopSSA(Fx())").ok);
    ASSERT_TRUE(RunUntil([&] { return Eval("System.FindProcedure(Fx())") == "false"; }));
  }
  // No unit: no effect; the map-weapon questions answer false.
  ASSERT_TRUE(RunChunk("System.CreateSSAonUnit(110, -1, false, false)").ok);
  EXPECT_EQ(FindEffect("tmap_phase_flash"), nullptr);
  EXPECT_EQ(Eval("System.IsUnitCenterEffect(0)"), "false");
  EXPECT_EQ(Eval("System.PlaySpecialMapWeaponVoice(0)"), "false");
}

// Copies of one effect scattered around a unit: all three are made
// paused, placed one after another, and the procedure ends with the last;
// none during an event skip or without a unit.
TEST_F(EffectScriptTest, AScriptScattersCopiesOfAnEffectAroundAUnit) {
  const auto copies = [&] {
    int n = 0;
    for (const auto* list : {&Map()->GetNewTasks(), &Map()->GetLiveTasks()})
      for (Task* task : *list)
        if (auto* effect = dynamic_cast<const EffectPlayer*>(task);
            effect != nullptr && effect->GetName() == "tmap_phase_flash" &&
            effect->GetState() != Task::kEnded)
          ++n;
    return n;
  };
  EXPECT_EQ(Eval("System.FindProcedure(System.MultiEffectAroundUnit(110, -1, 1, 3, 0.1))"),
            "false");
  ASSERT_TRUE(RunSkipping("skipped = System.MultiEffectAroundUnit(110, 0, 1, 3, 0.1)").ok);
  EXPECT_EQ(Eval("System.FindProcedure(skipped)"), "false");
  EXPECT_EQ(copies(), 0);

  // The spots are drawn in cells of the sample's grid.
  ResetMapConstants();
  ASSERT_TRUE(::LoadMapConstants());
  struct ConstantsReset {
    ~ConstantsReset() { ResetMapConstants(); }
  } constantsReset;
  const float grid = GetMapConstants().gridSize;
  ASSERT_GT(grid, 0.0f);
  ASSERT_TRUE(RunChunk("around = System.MultiEffectAroundUnit(110, 0, 1, 3, 0.1)").ok);
  const MultiEffectAroundUnit* procedure = nullptr;
  for (Task* task : Map()->GetNewTasks())
    if (auto* found = dynamic_cast<const MultiEffectAroundUnit*>(task)) procedure = found;
  ASSERT_NE(procedure, nullptr);
  EXPECT_EQ(copies(), 3);
  for (const EffectHandle& handle : procedure->GetEffects()) {
    ASSERT_NE(handle.Get(), nullptr);
    EXPECT_NE(handle.Get()->flags & EffectPlayer::kFlagStartPaused, 0) << "held until placed";
  }
  // Each copy plays from a spot within the radius (one cell) of unit 0,
  // at the script's scale and speed of 1, each spot drawn apart.
  const auto* stage = dynamic_cast<const Stage*>(Map()->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  const dav::math::Vector3 centre = stage->GetUnits()[0]->GetWorldPosition(true);
  std::vector<std::pair<float, float>> spots(3, {-1.0f, -1.0f});
  int placed = 0;
  ASSERT_TRUE(RunUntil([&] {
    if (Eval("System.FindProcedure(around)") == "false") return true;
    placed = std::max(placed, static_cast<int>(procedure->GetPlaced()));
    for (int i = 0; i < procedure->GetPlaced(); ++i) {
      const EffectPlayer* copy = procedure->GetEffects()[static_cast<size_t>(i)].Get();
      const EffectPlayerBase* engine = copy != nullptr ? copy->GetEnginePlayer() : nullptr;
      if (engine == nullptr || spots[static_cast<size_t>(i)].first >= 0.0f) continue;
      const float dx = engine->position.x - centre.x;
      const float dz = engine->position.z - centre.z;
      EXPECT_LE(std::fabs(dx), grid) << "copy " << i;
      EXPECT_LE(std::fabs(dz), grid) << "copy " << i;
      EXPECT_FLOAT_EQ(engine->GetScale().x, 1.0f);
      EXPECT_FLOAT_EQ(engine->speed, 1.0f);
      spots[static_cast<size_t>(i)] = {std::fabs(dx), std::fabs(dz)};
    }
    return false;
  }));
  EXPECT_EQ(placed, 3);
  for (const auto& spot : spots) EXPECT_GE(spot.first, 0.0f) << "every copy was seen placed";
  EXPECT_TRUE(spots[0] != spots[1] && spots[1] != spots[2]) << "random spots";
}

}  // namespace
}  // namespace TMap
