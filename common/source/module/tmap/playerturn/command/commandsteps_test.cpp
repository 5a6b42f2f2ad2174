#include "common/source/module/tmap/playerturn/command/commandsteps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"

namespace TMap {
namespace {

std::vector<std::string>& StepJournal() {
  static std::vector<std::string> journal;
  return journal;
}

// A long-lived task that runs until something ends it.
class StepProbe final : public Task {
 public:
  StepProbe(std::string name, uint16_t id) : Task(id, false), name_(std::move(name)) {}
  ~StepProbe() override { StepJournal().push_back(name_ + ":deleted"); }
  void Update(const TaskParam&) override {}
  void Terminate(const TaskParam& param) override {
    Task::Terminate(param);
    StepJournal().push_back(name_ + ":terminated");
  }

 private:
  std::string name_;
};

class CommandStepsTest : public TMapTest::TaskRegistryFixture {
 protected:
  static constexpr uint16_t kAreaId = 137;
  void SetUp() override {
    StepJournal().clear();
    TaskRegistryFixture::SetUp();
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    StepJournal().clear();
  }
  // A list that plays its steps strictly one after another.
  SimpleTaskManager* AddList(std::initializer_list<Task*> steps) {
    auto* list = new SimpleTaskManager(TaskType::kNone, false, -1.0f);
    list->SetManagerFlags(SimpleTaskManager::kFlagEndWhenEmpty);
    for (Task* step : steps) list->Add(step);
    registry_.AddTask(list, Task::kPriorityLast);
    return list;
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) RunRegistryFrame(0.016f, 0);
  }
};

TEST_F(CommandStepsTest, AStartedTaskOutlivesItsStepUntilTheEndStepOfItsId) {
  auto* area = new StepProbe("area", 900);
  auto* other = new StepProbe("other", 901);
  registry_.AddTask(other, Task::kPriorityLast);
  // The list runs on while the handed-over task lives: a wait step comes
  // between the start and the end.
  auto* pause = new StepProbe("pause", 902);
  SimpleTaskManager* list = AddList({new StartTask(area, kAreaId), pause, new EndTask(kAreaId)});
  Frames(4);
  ASSERT_TRUE(registry_.IsTaskAlive(area));
  EXPECT_EQ(area->GetTypeId(), kAreaId);
  EXPECT_EQ(registry_.FindTask(kAreaId), area);
  EXPECT_EQ(list->GetScheduled(0), pause);
  pause->End();
  Frames(4);
  EXPECT_FALSE(registry_.HoldsTask(list));
  EXPECT_EQ(registry_.FindTask(kAreaId), nullptr);
  EXPECT_TRUE(registry_.IsTaskAlive(other));
  EXPECT_EQ(StepJournal(), (std::vector<std::string>{"pause:terminated", "pause:deleted",
                                                     "area:terminated", "area:deleted"}));
}

TEST_F(CommandStepsTest, AnEndStepEndsTheFirstLiveTaskOfItsIdOrNothing) {
  struct Case {
    const char* name;
    std::vector<uint16_t> liveIds;
    // Which of the live tasks the step ends (-1: none).
    int ended;
  } cases[] = {
      {"no task of the id", {300, 301}, -1},
      {"one task of the id", {300, kAreaId}, 1},
      {"two tasks of the id", {kAreaId, 300, kAreaId}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Task*> live;
    for (uint16_t id : c.liveIds) {
      live.push_back(new StepProbe("live", id));
      registry_.AddTask(live.back(), Task::kPriorityLast);
    }
    Frames(1);
    Task* first = registry_.FindTask(kAreaId);
    SimpleTaskManager* list = AddList({new EndTask(kAreaId)});
    Frames(1);
    for (size_t i = 0; i < live.size(); ++i) {
      const bool alive = registry_.IsTaskAlive(live[i]);
      EXPECT_EQ(alive, static_cast<int>(i) != c.ended) << "task " << i;
      if (static_cast<int>(i) == c.ended) {
        EXPECT_EQ(live[i], first);
      }
    }
    Frames(2);
    EXPECT_FALSE(registry_.HoldsTask(list));
    registry_.DestroyTasks();
  }
}

TEST_F(CommandStepsTest, AListDestroyedBeforeItsStartStepRanDeletesTheHeldTask) {
  auto* area = new StepProbe("area", 900);
  auto* pause = new StepProbe("pause", 902);
  AddList({pause, new StartTask(area, kAreaId)});
  Frames(3);
  EXPECT_EQ(registry_.FindTask(kAreaId), nullptr);
  registry_.DestroyTasks();
  std::vector<std::string> held;
  for (const std::string& entry : StepJournal()) {
    if (entry.rfind("area:", 0) == 0) held.push_back(entry);
  }
  EXPECT_EQ(held, (std::vector<std::string>{"area:terminated", "area:deleted"}));
}

}  // namespace
}  // namespace TMap
