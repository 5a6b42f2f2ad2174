// A map effect told to stop on input ends in the frame that brings decide
// or a primary click; other input, or an effect not told, plays on.

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/mapresourcefixture.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"

namespace TMap {
namespace {

constexpr float kInputFrame = 0.1f;
constexpr uint32_t kDecide = 0x80;
constexpr uint32_t kCancel = 0x100;

class EffectStopOnInputTest : public TMapTest::MapResourceFixture {};

TEST_F(EffectStopOnInputTest, DecideOrAClickStopsAnEffectToldToStop) {
  // Two seconds of animation: it does not end by itself in these frames.
  folder_.Write("data/effect/fx_long.zip", TMapTest::MapEffectPackage(20, ""));
  const struct {
    const char* what;
    bool told;
    uint32_t buttons;
    uint32_t pointerReleased;
    bool stops;
  } cases[] = {
      {"decide", true, kDecide, 0, true},
      {"a primary click", true, 0, 0x1, true},
      {"cancel", true, kCancel, 0x2, false},
      {"decide, not told", false, kDecide, 0x1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* effect = new EffectPlayer("fx_long", 2, 3, 0);
    effect->SetInputEnabled(true);  // the input reaches the task with the focus
    effect->SetStopOnInput(c.told);
    registry_.AddTask(effect, 10);
    const EffectHandle handle = effect->GetHandle();
    ASSERT_TRUE(RunUntil([&] { return effect->IsPlaying(); }));
    ASSERT_NE(effect->GetEnginePlayer(), nullptr);
    EXPECT_EQ(effect->GetEnginePlayer()->IsStopOnInput(), c.told) << "the engine player is told";
    RunRegistryFrame(kInputFrame, 0);
    EXPECT_FALSE(handle.IsDone()) << "no input, no stop";
    mouse_.released = c.pointerReleased;
    RunRegistryFrame(kInputFrame, c.buttons);
    mouse_.released = 0;
    RunRegistryFrame(kInputFrame, 0);
    EXPECT_EQ(handle.IsDone(), c.stops);
    if (c.stops) {
      EXPECT_TRUE(handle.IsFinished()) << "stopped, not failed";
    }
    registry_.DestroyTasks({registry_.FindTask(TaskType::kResourceManager)});
  }
}

}  // namespace
}  // namespace TMap
