// The held-ability effect over the map's resource manager, a camera and
// real effect packages: the flights from their sources to the target, the
// camera's travel, the end after the hold, and the effects that cannot
// load not waited for.
#include "common/source/module/tmap/effect/holdabilityeffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/module/tmap/testsupport/mapeffectfixture.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

class HoldAbilityEffectTest : public TMapTest::MapEffectFixture {
 protected:
  void SetUp() override {
    MapEffectFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // An effect of 5 frames (0.5 s).
    folder_.Write("data/effect/hold_fly.zip", TMapTest::MapEffectPackage(5, ""));
  }
  void UseEffect(const char* name) {
    TMapTest::ListBytes effects;
    effects.Magic("TMEL").U32(1).U32(HoldAbilityEffect::kEffectNumber).Text(name).U32(0);
    UseEffectList(&effects, nullptr);
  }
};

// With one source the camera looks at it at once, then travels to the
// target in a second while the effect flies there; the task ends once
// twice the effect's length has passed and the camera's move is over.
TEST_F(HoldAbilityEffectTest, TheEffectFliesToTheTargetWhileTheCameraFollows) {
  ASSERT_NO_FATAL_FAILURE(UseEffect("hold_fly"));
  const CellPos source{10, 12};
  const CellPos target{20, 16};
  FocusCameraOnCell(target, false, true);
  const dav::math::Vector3 atTarget = camera_->GetStoredPosition();
  auto* task = new HoldAbilityEffect(target, {source});
  FocusCameraOnCell(source, false, true);
  const dav::math::Vector3 atSource = camera_->GetStoredPosition();
  ASSERT_NE(atSource, atTarget);
  registry_.AddTask(task, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return task->GetPhase() == HoldAbilityEffect::kFlying; }));
  EXPECT_EQ(camera_->GetStoredPosition(), atSource) << "the camera looks at the source first";
  ASSERT_EQ(task->GetFlights().size(), 1u);
  EXPECT_FLOAT_EQ(task->GetHoldSeconds(), 1.0f) << "twice the half-second effect";
  const EffectPlayer* flight = task->GetFlights()[0].player.get();
  EXPECT_FALSE(flight->GetEnginePlayer()->IsPaused());
  // Half-way through the flight the effect stands half-way.
  for (int i = 0; i < 5; ++i) RunRegistryFrame(0.1f, 0);
  const dav::math::Vector3 from = source.ToWorld(true);
  const dav::math::Vector3 to = target.ToWorld(true);
  const dav::math::Vector3 at = flight->GetEnginePlayer()->position;
  EXPECT_NEAR(at.x, from.x + (to.x - from.x) * 0.5f, 1.0f);
  EXPECT_NEAR(at.z, from.z + (to.z - from.z) * 0.5f, 1.0f);
  ASSERT_TRUE(RunUntil([&] { return !registry_.IsTaskAlive(task); }));
  const dav::math::Vector3 end = camera_->GetStoredPosition();
  EXPECT_NEAR(end.x, atTarget.x, 0.5f) << "the camera has reached the target";
  EXPECT_NEAR(end.z, atTarget.z, 0.5f);
}

// Nothing to fly ends the task at once; effects that cannot load are not
// waited for (one line each).
TEST_F(HoldAbilityEffectTest, NoSourcesOrEffectsThatDoNotLoadEndTheTask) {
  struct Case {
    const char* what;
    const char* effect;
    size_t sources;
    size_t lines;
  } cases[] = {
      {"no sources", "hold_fly", 0, 0},
      {"a missing package", "hold_missing", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(UseEffect(c.effect));
    native::testing::LogCapture log;
    std::vector<CellPos> sources(c.sources, CellPos{3, 3});
    auto* task = new HoldAbilityEffect({5, 5}, sources);
    registry_.AddTask(task, Task::kPriorityLast);
    ASSERT_TRUE(RunUntil([&] { return !registry_.IsTaskAlive(task); }));
    const std::string text = log.Text();
    size_t lines = 0;
    for (size_t p = text.find("[TMapEffectPlayer]"); p != std::string::npos;
         p = text.find("[TMapEffectPlayer]", p + 1))
      ++lines;
    EXPECT_EQ(lines, c.lines) << text;
  }
}

}  // namespace
}  // namespace TMap
