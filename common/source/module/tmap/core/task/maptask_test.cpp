#include "common/source/module/tmap/core/task/maptask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"

namespace TMap {
namespace {

// What the recording tasks saw, in order: "<name>:<event>".
std::vector<std::string>& MapTaskJournal() {
  static std::vector<std::string> journal;
  return journal;
}

class RecordingMapTask : public Task {
 public:
  RecordingMapTask(std::string name, uint16_t id, bool input)
      : Task(id, input), name_(std::move(name)) {}
  ~RecordingMapTask() override { MapTaskJournal().push_back(name_ + ":deleted"); }

  void Initialize(const TaskParam&) override {
    MapTaskJournal().push_back(name_ + ":init");
    if (endInInitialize) End();
  }
  void Update(const TaskParam& param) override {
    MapTaskJournal().push_back(name_ +
                               (param.buttons->triggered != 0 ? ":update+input" : ":update"));
    if (endInUpdate) End();
  }
  void Draw(const TaskParam& param) override {
    EXPECT_EQ(param.buttons, nullptr);
    MapTaskJournal().push_back(name_ + ":draw");
  }
  void Terminate(const TaskParam& param) override {
    Task::Terminate(param);
    ASSERT_NE(param.buttons, nullptr);
    EXPECT_EQ(param.buttons->triggered, 0u) << "terminate gets the blank input";
    MapTaskJournal().push_back(name_ + ":terminate");
  }

  bool endInInitialize = false;
  bool endInUpdate = false;

 private:
  std::string name_;
};

class RecordingMapListener : public Task::EventListener {
 public:
  explicit RecordingMapListener(bool detach) : detach_(detach) {}
  bool OnTaskEnd(Task* task) override {
    MapTaskJournal().push_back("listener:end " + std::to_string(task->GetTypeId()));
    return detach_;
  }
  void OnTaskRemoved(Task* task) override {
    MapTaskJournal().push_back("listener:removed " + std::to_string(task->GetTypeId()));
  }

 private:
  bool detach_;
};

class MapTaskRegistryTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    MapTaskJournal().clear();
    TaskRegistryFixture::SetUp();
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    MapTaskJournal().clear();
  }
  RecordingMapTask* Add(const char* name, uint16_t id, bool input, int32_t priority) {
    auto* task = new RecordingMapTask(name, id, input);
    registry_.AddTask(task, priority);
    return task;
  }
  // One frame as the root runs it: merge, then one pass.
  void Frame(uint32_t triggered = 0) { RunRegistryFrame(0.016f, triggered); }
  std::vector<int32_t> LivePriorities() const {
    std::vector<int32_t> out;
    for (const Task* task : registry_.GetLiveTasks()) out.push_back(task->GetPriority());
    return out;
  }
};

TEST_F(MapTaskRegistryTest, MergingPlacesLastTasksAfterTheLastNonNegativePriority) {
  const struct {
    const char* what;
    std::vector<int32_t> live;
    std::vector<int32_t> added;
    std::vector<int32_t> expected;
  } cases[] = {
      {"empty live list", {}, {Task::kPriorityLast, Task::kPriorityLast}, {1000, 999}},
      {"last non-negative 10",
       {50, 10, -100},
       {Task::kPriorityLast, Task::kPriorityLast},
       {50, 10, 9, 8, -100}},
      {"base 0 stays 0", {0}, {Task::kPriorityLast, Task::kPriorityLast}, {0, 0, 0}},
      {"only negative live", {-5}, {Task::kPriorityLast}, {1000, -5}},
      {"explicit priorities sort", {10}, {20, -3}, {20, 10, -3}},
  };
  for (const auto& c : cases) {
    registry_.DestroyTasks();
    for (int32_t p : c.live) Add("live", 1, false, p);
    Frame();
    for (int32_t p : c.added) Add("new", 2, false, p);
    Frame();
    EXPECT_EQ(LivePriorities(), c.expected) << c.what;
  }
}

TEST_F(MapTaskRegistryTest, FocusGoesToTheLastInputTaskAndComesBackWhenItEnds) {
  RecordingMapTask* first = Add("first", 1, true, Task::kPriorityLast);
  Add("quiet", 2, false, Task::kPriorityLast);
  Frame(1);
  EXPECT_EQ(registry_.GetFocusTask(), first);
  RecordingMapTask* second = Add("second", 3, true, Task::kPriorityLast);
  RecordingMapTask* always = Add("always", 4, false, -10);
  always->SetAlwaysInput(true);
  MapTaskJournal().clear();
  Frame(1);
  EXPECT_EQ(registry_.GetFocusTask(), second);
  EXPECT_FALSE(first->HasFocus());
  // Bit 2 gives the input only together with bit 0.
  EXPECT_EQ(MapTaskJournal(),
            (std::vector<std::string>{"first:update", "quiet:update", "second:init",
                                      "second:update+input", "always:init", "always:update"}));
  always->SetInputEnabled(true);  // now the last input task in the list: it takes the focus
  Frame(1);
  EXPECT_EQ(registry_.GetFocusTask(), always);
  always->End();
  second->Suspend();
  MapTaskJournal().clear();
  Frame(1);
  // The focus passes over the ended task to the suspended one, which resumes.
  EXPECT_EQ(registry_.GetFocusTask(), second);
  EXPECT_EQ(MapTaskJournal(),
            (std::vector<std::string>{"first:update", "quiet:update", "second:update+input",
                                      "always:terminate", "always:deleted"}));
}

TEST_F(MapTaskRegistryTest, LookupsFindTheFirstLiveTaskOfAnIdAndSkipEndedOnes) {
  RecordingMapTask* low = Add("low", 7, false, 5);
  RecordingMapTask* high = Add("high", 7, false, 50);
  Frame();
  RecordingMapTask* pending = Add("pending", 8, false, 500);
  EXPECT_EQ(registry_.FindTask(7), high) << "earlier in the live list";
  EXPECT_EQ(registry_.FindTask(8), pending) << "the new list when no live task has the id";
  EXPECT_EQ(registry_.FindTask(9), nullptr);
  EXPECT_TRUE(registry_.ExistsAnyTask({9, 8}));
  EXPECT_FALSE(registry_.ExistsAnyTask({9, 10}));
  registry_.EndTask(7);
  EXPECT_EQ(registry_.FindTask(7), low);
  EXPECT_FALSE(registry_.IsTaskAlive(high));
  registry_.SuspendTasks({7, 8});
  EXPECT_EQ(low->GetState(), Task::kSuspended);
  EXPECT_EQ(pending->GetState(), Task::kSuspended);
  registry_.ResumeTask(7);
  EXPECT_EQ(low->GetState(), Task::kResumed);
  registry_.AddTask(low, 1);  // already alive: ignored
  registry_.AddTask(nullptr, 1);
  EXPECT_EQ(registry_.GetNewTasks().size(), 1u);
}

// A pointer to a task already reaped and deleted may still be asked about
// (owners and waiters do); an ended task not yet reaped cannot be added a
// second time.
TEST_F(MapTaskRegistryTest, QuestionsAboutReapedTasksReadNothingOfThem) {
  RecordingMapTask* gone = Add("gone", 7, false, 5);
  Frame();
  gone->End();
  registry_.AddTask(gone, 5);
  EXPECT_TRUE(registry_.HoldsTask(gone));
  EXPECT_FALSE(registry_.IsTaskAlive(gone));
  MapTaskJournal().clear();
  Frame();
  EXPECT_EQ(MapTaskJournal(), (std::vector<std::string>{"gone:terminate", "gone:deleted"}));
  EXPECT_FALSE(registry_.HoldsTask(gone));
  EXPECT_FALSE(registry_.IsTaskAlive(gone));
}

// Releasing ends what the registry holds (it reaps and deletes it once,
// ended before or not) and terminates and deletes anything else at once.
TEST_F(MapTaskRegistryTest, ReleasingEndsHeldTasksAndDeletesOthersOnce) {
  const std::vector<std::string> reaped = {"t:terminate", "t:deleted"};
  const struct {
    const char* what;
    bool add;
    bool merge;
    bool endFirst;
    std::vector<std::string> atRelease;
    std::vector<std::string> afterFrame;
  } cases[] = {
      {"never added", false, false, false, reaped, {}},
      {"never added, ended", false, false, true, reaped, {}},
      {"waiting in the new list", true, false, false, {}, reaped},
      {"live", true, true, false, {}, reaped},
      {"ended, not yet reaped", true, true, true, {}, reaped},
  };
  for (const auto& c : cases) {
    auto* task = new RecordingMapTask("t", 7, false);
    if (c.add) registry_.AddTask(task, 5);
    if (c.merge) Frame();
    if (c.endFirst) task->End();
    MapTaskJournal().clear();
    ReleaseTask(task);
    EXPECT_EQ(task, nullptr) << c.what;
    EXPECT_EQ(MapTaskJournal(), c.atRelease) << c.what;
    MapTaskJournal().clear();
    Frame();
    EXPECT_EQ(MapTaskJournal(), c.afterFrame) << c.what;
  }
  RecordingMapTask* none = nullptr;
  ReleaseTask(none);
  EXPECT_EQ(none, nullptr);
}

TEST_F(MapTaskRegistryTest, StatesDecideWhatRunsAndEndedTasksAreReapedListenerFirst) {
  RecordingMapListener keeps(false);
  RecordingMapListener detaches(true);
  RecordingMapTask* quitter = Add("quitter", 21, false, 30);
  quitter->endInInitialize = true;
  quitter->SetEventListener(&keeps);
  RecordingMapTask* worker = Add("worker", 22, false, 20);
  worker->SetEventListener(&detaches);
  RecordingMapTask* sleeper = Add("sleeper", 23, false, 10);
  Frame();
  registry_.DrawTasks(0);
  // A task that ends in Initialize is reaped at once, before any update;
  // a listener that answers false stays and hears of the removal.
  EXPECT_EQ(MapTaskJournal(),
            (std::vector<std::string>{"quitter:init", "listener:end 21", "listener:removed 21",
                                      "quitter:terminate", "worker:init", "worker:update",
                                      "sleeper:init", "sleeper:update", "quitter:deleted",
                                      "worker:draw", "sleeper:draw"}));
  sleeper->Suspend();
  sleeper->Suspend();
  worker->endInUpdate = true;
  MapTaskJournal().clear();
  Frame();
  registry_.DrawTasks(0);
  worker->End();  // already ended: the listener is not told again
  EXPECT_EQ(MapTaskJournal(), (std::vector<std::string>{"worker:update", "listener:end 22"}));
  MapTaskJournal().clear();
  Frame();
  // The detached listener hears nothing of the removal.
  EXPECT_EQ(MapTaskJournal(), (std::vector<std::string>{"worker:terminate", "worker:deleted"}));
  sleeper->Resume();
  sleeper->Resume();
  EXPECT_EQ(sleeper->GetState(), Task::kResumed);
  MapTaskJournal().clear();
  Frame();
  EXPECT_EQ(sleeper->GetState(), Task::kRunning);
  sleeper->Resume();
  EXPECT_EQ(sleeper->GetState(), Task::kRunning) << "resume leaves a running task alone";
  sleeper->End();
  sleeper->Suspend();
  EXPECT_EQ(sleeper->GetState(), Task::kEnded) << "suspend leaves an ended task ended";
}

TEST_F(MapTaskRegistryTest, AnExclusiveTaskRunsAloneWhileAFullScreenTaskDrawsAlone) {
  RecordingMapTask* back = Add("back", 31, true, 20);
  RecordingMapTask* modal = Add("modal", 32, true, 10);
  Frame();
  registry_.SetExclusiveTask(back);
  MapTaskJournal().clear();
  Frame(1);
  registry_.DrawTasks(0);
  EXPECT_EQ(MapTaskJournal(),
            (std::vector<std::string>{"back:update+input", "back:draw", "modal:draw"}));
  registry_.SetFullScreenTask(modal);
  back->End();
  MapTaskJournal().clear();
  Frame(1);
  registry_.DrawTasks(0);
  // Reaping the exclusive task clears it; the focus is chosen again.
  EXPECT_EQ(registry_.GetExclusiveTask(), nullptr);
  EXPECT_EQ(MapTaskJournal(),
            (std::vector<std::string>{"back:terminate", "back:deleted", "modal:draw"}));
  Frame(1);
  EXPECT_EQ(registry_.GetFocusTask(), modal);
  modal->End();
  Frame();
  EXPECT_EQ(registry_.GetFullScreenTask(), nullptr);
  EXPECT_TRUE(registry_.GetLiveTasks().empty());
}

// A task that animates itself: it hears its own timings by id.
class TimedMapTask : public Task, public TimingManager::Listener {
 public:
  TimedMapTask() : Task(500, false) {}
  void Update(const TaskParam&) override {}
  void OnTiming(TimingParameter* timing) override {
    heard.push_back(std::to_string(timing->key.id) + "=" +
                    std::to_string(static_cast<TimingParameterFloat*>(timing)->GetValue()));
  }
  std::vector<std::string> heard;
};

TEST_F(MapTaskRegistryTest, TimingsReachTheirListenerByIdAndEndWithTheirTask) {
  auto* a = new TimedMapTask;
  auto* b = new TimedMapTask;
  registry_.AddTask(a, 10);
  registry_.AddTask(b, 9);
  TimingParameterFloat* fade = registry_.CreateTimingFloat(1, 0.0f, 0.032f, a, false, false);
  ASSERT_NE(fade, nullptr);
  fade->to = 2.0f;
  ASSERT_NE(registry_.CreateTimingFloat(1, 0.0f, 1.0f, b, true, false), nullptr)
      << "the same id under another listener is another timing";
  EXPECT_EQ(registry_.CreateTimingFloat(1, 0.0f, 1.0f, a, false, false), nullptr);
  EXPECT_EQ(registry_.CreateTimingVector3(2, 0.0f, 0.0f, a, false, false), nullptr);
  ASSERT_NE(registry_.CreateTimingColor4(3, 0.0f, 1.0f, a, true, false), nullptr);
  const int32_t ids[] = {2, 3};
  EXPECT_TRUE(registry_.IsAnyTimingActive(a, ids));
  registry_.StopTiming(3, a);
  EXPECT_FALSE(registry_.IsAnyTimingActive(a, ids));
  EXPECT_EQ(registry_.GetTiming(1, a), fade);

  Frame();
  Frame();
  EXPECT_EQ(a->heard, (std::vector<std::string>{"1=1.000000", "1=2.000000"}));
  EXPECT_FALSE(registry_.IsTimingActive(1, a)) << "finished";
  EXPECT_TRUE(registry_.IsTimingActive(1, b));
  const size_t heardByB = b->heard.size();
  EXPECT_EQ(heardByB, 2u);

  // b ends: its reaping cancels its looping timing before b is deleted.
  b->End();
  Frame();
  Frame();
  EXPECT_EQ(registry_.GetTiming(1, b), nullptr);
  EXPECT_EQ(registry_.GetTimingManager().GetActiveCount(), 0u);
}

}  // namespace
}  // namespace TMap
