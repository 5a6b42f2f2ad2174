#include "common/source/module/tmap/playerturn/motion/maptimewait.h"

#include <gtest/gtest.h>

#include "common/source/module/tmap/testsupport/taskregistryfixture.h"

namespace TMap {
namespace {

// Notes the frame in which the watched pause ended.
class WaitEndWatch : public Task::EventListener {
 public:
  bool OnTaskEnd(Task*) override {
    if (endedAt < 0) endedAt = frame;
    return false;
  }
  void OnTaskRemoved(Task*) override {}
  int frame = 0;
  int endedAt = -1;
};

// A player's task that would take the input when nothing else does.
class WaitPlayerTask : public Task {
 public:
  WaitPlayerTask() : Task(601, true) {}
  void Update(const TaskParam&) override {}
};

class MapWaitTest : public TMapTest::TaskRegistryFixture {};

TEST_F(MapWaitTest, APauseEndsInTheFirstFrameItsTimeIsReachedOrAtOnceUnderAnEventSkip) {
  struct Case {
    const char* name;
    float seconds;
    float frameSeconds;
    bool eventSkip;
    int endFrame;  // 1 = the first update
  } const cases[] = {
      {"no time", 0.0f, 0.25f, false, 1},
      {"a negative time", -1.0f, 0.25f, false, 1},
      {"reached exactly", 0.5f, 0.25f, false, 2},
      {"passed between frames", 0.5f, 0.2f, false, 3},
      {"a long pause under an event skip", 100.0f, 0.25f, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry_.DestroyTasks();
    if (c.eventSkip) {
      registry_.SetFlags(TaskRegistry::kFlagEventSkipRunning);
    } else {
      registry_.ClearFlags(TaskRegistry::kFlagEventSkipRunning);
    }
    WaitEndWatch watch;
    auto* wait = new Wait(c.seconds);
    wait->SetEventListener(&watch);
    registry_.AddTask(wait, Task::kPriorityLast);
    for (watch.frame = 1; watch.frame <= 10 && watch.endedAt < 0; ++watch.frame) {
      RunRegistryFrame(c.frameSeconds, 0);
    }
    EXPECT_EQ(watch.endedAt, c.endFrame);
    registry_.DestroyTasks();
  }
  registry_.ClearFlags(TaskRegistry::kFlagEventSkipRunning);
}

TEST_F(MapWaitTest, APauseHoldsTheInputAndTheHelpLineUntilItEnds) {
  auto* player = new WaitPlayerTask;
  registry_.AddTask(player, 0);
  RunRegistryFrame(0.1f, 0);
  ASSERT_TRUE(player->HasFocus());
  auto* wait = new Wait(0.3f);
  registry_.AddTask(wait, Task::kPriorityLast);
  RunRegistryFrame(0.1f, 0);
  RunRegistryFrame(0.1f, 0);
  EXPECT_TRUE(wait->HasFocus());
  EXPECT_FALSE(player->HasFocus());
  int32_t help = 1234;
  int32_t hidden = 0;
  wait->GetInformationMessageId(&help, &hidden);
  EXPECT_EQ(help, Wait::kKeepHelpLine);
  for (int i = 0; i < 3; ++i) RunRegistryFrame(0.1f, 0);
  EXPECT_FALSE(registry_.IsTaskAlive(wait));
  EXPECT_TRUE(player->HasFocus());
}

}  // namespace
}  // namespace TMap
