// A unit's blink on the map's task registry: the alpha of the unit and of
// the platform it rides, frame by frame, and its end.

#include "common/source/module/tmap/script/blinkunit.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"

namespace TMap {
namespace {

class BlinkUnitTest : public TMapTest::TaskRegistryFixture {};

// Frames of 0.125 s: the first plays the sound and leaves the colour; each
// later one shows the interval the time before it falls in (even dim, odd
// full); past the duration one more frame restores the colour and ends.
TEST_F(BlinkUnitTest, ThePiecesBlinkByIntervalAndGetTheirColourBack) {
  const struct {
    float interval;
    float duration;
    std::vector<float> alphas;
  } cases[] = {
      {0.25f, 0.5f, {1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.5f, 1.0f}},
      {0.25f, 0.0f, {1.0f, 0.5f, 1.0f}},
      {0.0f, 0.25f, {1.0f, 0.5f, 0.5f, 0.5f, 1.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interval << " " << c.duration);
    Unit platform;
    Unit unit;
    unit.mount = &platform;
    platform.rider = &unit;
    auto* blink = new BlinkUnit(&unit, c.interval, c.duration);
    int32_t help = -1;
    blink->GetInformationMessageId(&help, nullptr);
    EXPECT_EQ(help, -3) << "a procedure hides the help line";
    EXPECT_EQ(blink->GetTypeId(), ScriptProcedure::kNoType);
    registry_.AddTask(blink, Task::kPriorityLast);
    for (size_t frame = 0; frame < c.alphas.size(); ++frame) {
      ASSERT_TRUE(registry_.IsTaskAlive(blink)) << frame;
      RunRegistryFrame(0.125f, 0);
      EXPECT_FLOAT_EQ(unit.pieceColor[3], c.alphas[frame]) << frame;
      EXPECT_FLOAT_EQ(platform.pieceColor[3], c.alphas[frame]) << frame;
      EXPECT_FLOAT_EQ(unit.pieceColor[0], 1.0f);
    }
    RunRegistryFrame(0.125f, 0);
    EXPECT_FALSE(registry_.IsTaskAlive(blink));
    registry_.DestroyTasks();
  }
  // Without a unit the blink keeps its time and ends all the same.
  auto* lone = new BlinkUnit(nullptr, 0.1f, 0.1f);
  registry_.AddTask(lone, Task::kPriorityLast);
  for (int frame = 0; frame < 4; ++frame) RunRegistryFrame(0.125f, 0);
  EXPECT_FALSE(registry_.IsTaskAlive(lone));
}

}  // namespace
}  // namespace TMap
