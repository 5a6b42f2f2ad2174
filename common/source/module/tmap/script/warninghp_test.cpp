// The warning's timing on a bare task registry (no map resources, so no
// text): three steps before the pulses, three pulses of 0.5 s whatever
// the frame length, a long frame counting as one pulse.

#include "common/source/module/tmap/script/warninghp.h"

#include <gtest/gtest.h>

#include "common/source/module/tmap/testsupport/taskregistryfixture.h"

namespace TMap {
namespace {

class WarningHpTest : public TMapTest::TaskRegistryFixture {};

TEST_F(WarningHpTest, ThreePulsesOfHalfASecondWhateverTheFrames) {
  const struct Case {
    float frame;
    int framesAlive;  // pulsing frames after which it is still alive
  } cases[] = {
      {0.01f, 149},  // 1.49 s
      {0.1f, 14},    // 1.4 s
      {1.6f, 2},     // each long frame is one pulse only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    auto* warning = new WarningHp(nullptr);
    EXPECT_EQ(warning->GetTypeId(), ScriptProcedure::kNoType);
    registry_.AddTask(warning, Task::kPriorityLast);
    // Without the script: straight to the sound, then the pulses.
    RunRegistryFrame(c.frame, 0);
    EXPECT_EQ(warning->GetStep(), WarningHp::kSoundStep);
    EXPECT_EQ(warning->GetText(), nullptr);
    RunRegistryFrame(c.frame, 0);
    ASSERT_EQ(warning->GetStep(), WarningHp::kPulse);
    for (int i = 0; i < c.framesAlive; ++i) {
      RunRegistryFrame(c.frame, 0);
      ASSERT_TRUE(registry_.IsTaskAlive(warning)) << i;
      EXPECT_GE(warning->GetAlpha(), 0.0f);
      EXPECT_LE(warning->GetAlpha(), 1.0f);
    }
    EXPECT_EQ(warning->GetPulses(), 2);
    RunRegistryFrame(c.frame, 0);
    if (c.frame < 0.5f) RunRegistryFrame(c.frame, 0);
    EXPECT_FALSE(registry_.IsTaskAlive(warning));
    registry_.DestroyTasks();
  }
}

// The opacity within a pulse: 0.5 at its ends, 1.0 at its middle.
TEST_F(WarningHpTest, TheOpacityRisesAndFallsWithinAPulse) {
  auto* warning = new WarningHp(nullptr);
  registry_.AddTask(warning, Task::kPriorityLast);
  RunRegistryFrame(0.0f, 0);
  RunRegistryFrame(0.0f, 0);
  ASSERT_EQ(warning->GetStep(), WarningHp::kPulse);
  const float expected[] = {0.5f, 0.75f, 1.0f, 0.75f, 0.5f};
  RunRegistryFrame(0.0f, 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(warning->GetAlpha(), expected[i]) << i;
    RunRegistryFrame(0.125f, 0);
  }
}

}  // namespace
}  // namespace TMap
