#include "common/source/module/tmap/core/task/simpletaskmanager.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/source/module/tmap/testsupport/taskregistryfixture.h"

namespace TMap {
namespace {

std::vector<std::string>& StmJournal() {
  static std::vector<std::string> journal;
  return journal;
}

// A child that records what its manager does with it.
class StmChild : public Task {
 public:
  explicit StmChild(std::string name) : Task(600, false), name_(std::move(name)) {}
  ~StmChild() override { StmJournal().push_back(name_ + ":deleted"); }
  void Initialize(const TaskParam&) override {
    StmJournal().push_back(name_ + ":init");
    if (endInInitialize) End();
  }
  void Update(const TaskParam& param) override {
    StmJournal().push_back(name_ + (param.buttons->triggered != 0 ? ":update+input" : ":update"));
  }
  void Draw(const TaskParam&) override { StmJournal().push_back(name_ + ":draw"); }
  void Terminate(const TaskParam& param) override {
    Task::Terminate(param);
    StmJournal().push_back(name_ +
                           (param.buttons->triggered != 0 ? ":terminate+input" : ":terminate"));
  }
  bool endInInitialize = false;

 private:
  std::string name_;
};

class StmWatcher : public Task::EventListener {
 public:
  bool OnTaskEnd(Task*) override { return false; }
  void OnTaskRemoved(Task*) override { StmJournal().push_back("watcher:removed"); }
};

class SimpleTaskManagerTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    StmJournal().clear();
    TaskRegistryFixture::SetUp();
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    StmJournal().clear();
  }
  // A manager of `names`, run by the registry with the focus.
  SimpleTaskManager* Start(float interval, std::vector<StmChild*>* children,
                           std::initializer_list<const char*> names) {
    auto* manager = new SimpleTaskManager(700, true, interval);
    for (const char* name : names) {
      auto* child = new StmChild(name);
      if (children != nullptr) children->push_back(child);
      manager->Add(child);
    }
    registry_.AddTask(manager, 10);
    return manager;
  }
  // One frame of `seconds`; the journal of that frame.
  std::vector<std::string> Frame(float seconds, uint32_t triggered = 0) {
    StmJournal().clear();
    RunRegistryFrame(seconds, triggered);
    return StmJournal();
  }
};

using Journal = std::vector<std::string>;

TEST_F(SimpleTaskManagerTest, StaggeredChildrenStartAtMultiplesOfTheInterval) {
  SimpleTaskManager* manager = Start(0.5f, nullptr, {"a", "b", "c"});
  EXPECT_EQ(Frame(0.0f, 0x80), (Journal{"a:init", "a:update+input"}))
      << "children get the manager's input";
  EXPECT_EQ(Frame(0.25f), (Journal{"a:update"}));
  EXPECT_EQ(Frame(0.25f), (Journal{"a:update", "b:init", "b:update"}));
  EXPECT_EQ(Frame(0.5f), (Journal{"a:update", "b:update", "c:init", "c:update"}));
  EXPECT_FLOAT_EQ(manager->GetStartTime(2), 1.0f);

  // A new child reschedules the group: every running child after the first
  // waits until its start time comes again.
  manager->Add(new StmChild("d"));
  EXPECT_EQ(Frame(0.25f), (Journal{"a:update"}));
  EXPECT_EQ(Frame(0.25f), (Journal{"a:update", "b:update"}));
  EXPECT_EQ(Frame(1.0f), (Journal{"a:update", "b:update", "c:update", "d:init", "d:update"}));

  // Drawing reaches the running children in schedule order.
  manager->GetScheduled(1)->Suspend();
  StmJournal().clear();
  registry_.DrawTasks(0);
  EXPECT_EQ(StmJournal(), (Journal{"a:draw", "c:draw", "d:draw"}));
  // A suspended child is resumed while the manager has the focus.
  EXPECT_EQ(Frame(0.1f), (Journal{"a:update", "c:update", "d:update"}));
  EXPECT_EQ(Frame(0.1f), (Journal{"a:update", "b:update", "c:update", "d:update"}));

  // Ending the manager terminates and deletes every child.
  manager->End();
  EXPECT_EQ(Frame(0.1f), (Journal{"a:terminate", "b:terminate", "c:terminate", "d:terminate",
                                  "a:deleted", "b:deleted", "c:deleted", "d:deleted"}));
}

TEST_F(SimpleTaskManagerTest, ANegativeIntervalRunsChildrenOneAfterAnother) {
  std::vector<StmChild*> children;
  SimpleTaskManager* manager = Start(-1.0f, &children, {"a", "b", "c"});
  manager->SetManagerFlags(SimpleTaskManager::kFlagEndWhenEmpty);
  StmWatcher watcher;
  children[0]->SetEventListener(&watcher);
  children[1]->endInInitialize = true;
  EXPECT_EQ(Frame(0.1f), (Journal{"a:init", "a:update"}));
  EXPECT_EQ(Frame(5.0f), (Journal{"a:update"}));
  children[0]->End();
  // a is reaped with its listener told first and the buttons cleared; b
  // ends in its initialisation and is reaped in the same walk without an
  // update; c moves up and starts at once.
  EXPECT_EQ(Frame(0.1f, 0x80), (Journal{"watcher:removed", "a:terminate", "b:init", "b:terminate",
                                        "c:init", "c:update+input", "a:deleted", "b:deleted"}));
  children[2]->End();
  EXPECT_EQ(Frame(0.1f), (Journal{"c:terminate", "c:deleted"}));
  EXPECT_EQ(manager->GetState(), Task::kEnded) << "empty: it ended itself";
  Frame(0.1f);
  EXPECT_TRUE(registry_.GetLiveTasks().empty());

  // A manager that ends itself when empty and never had a child ends on
  // its first update.
  SimpleTaskManager* empty = Start(0.0f, nullptr, {});
  empty->SetManagerFlags(SimpleTaskManager::kFlagEndWhenEmpty);
  Frame(0.1f);
  EXPECT_EQ(empty->GetState(), Task::kEnded);
}

TEST_F(SimpleTaskManagerTest, AnIntervalChangeAfterTheLastChildReschedulesTheRestFromThatMoment) {
  auto* manager = new SimpleTaskManager(700, true, -1.0f);
  std::vector<StmChild*> children;
  for (const char* name : {"a", "b"}) {
    children.push_back(new StmChild(name));
    manager->Add(children.back());
  }
  EXPECT_TRUE(manager->ChangeIntervalAfterLast(0.5f));
  EXPECT_FALSE(manager->ChangeIntervalAfterLast(0.25f)) << "b already has a listener";
  StmWatcher watcher;
  EXPECT_FALSE(manager->SetLastChildListener(&watcher));
  for (const char* name : {"c", "d"}) manager->Add(new StmChild(name));
  EXPECT_TRUE(manager->SetLastChildListener(&watcher)) << "now d is the last";
  registry_.AddTask(manager, 10);

  EXPECT_EQ(Frame(0.1f), (Journal{"a:init", "a:update"}));
  children[0]->End();
  EXPECT_EQ(Frame(0.1f), (Journal{"a:terminate", "b:init", "b:update", "a:deleted"}));
  children[1]->End();
  // b's removal sets the interval 0.5 and reschedules the group from that
  // moment, b still counted: c starts half a second later, d a second.
  EXPECT_EQ(Frame(0.1f), (Journal{"b:terminate", "b:deleted"}));
  EXPECT_FLOAT_EQ(manager->GetInterval(), 0.5f);
  EXPECT_FLOAT_EQ(manager->GetStartTime(0), 0.5f);
  EXPECT_EQ(Frame(0.25f), (Journal{}));
  EXPECT_EQ(Frame(0.25f), (Journal{"c:init", "c:update"}));
  EXPECT_EQ(Frame(0.5f), (Journal{"c:update", "d:init", "d:update"}));

  // An infinite frame time is clamped.
  Frame(std::numeric_limits<float>::infinity());
  EXPECT_EQ(manager->GetClock(), std::numeric_limits<float>::max());
}

}  // namespace
}  // namespace TMap
