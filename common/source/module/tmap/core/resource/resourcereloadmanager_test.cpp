#include "common/source/module/tmap/core/resource/resourcereloadmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/testsupport/taskregistryfixture.h"

namespace TMap {
namespace {

using Journal = std::vector<std::string>;

// A map task holding resources that come back `reloadFrames` frames after
// the reload request; it notes its calls and its frames.
class ReloadingTask final : public Task, public ResourceReloadManager::Reloader {
 public:
  ReloadingTask(Journal* journal, std::string name, int reloadFrames)
      : Task(TaskType::kNone, false),
        journal_(journal),
        name_(std::move(name)),
        reloadFrames_(reloadFrames) {}
  void Update(const TaskParam&) override { ++updates; }
  void Draw(const TaskParam&) override { ++draws; }
  void ReleaseResources() override { journal_->push_back(name_ + " release"); }
  void ReloadResources() override {
    journal_->push_back(name_ + " reload");
    left_ = reloadFrames_;
  }
  bool IsReloaded() override { return left_-- <= 0; }

  int updates = 0;
  int draws = 0;

 private:
  Journal* journal_;
  std::string name_;
  int reloadFrames_;
  int left_ = 0;
};

// The battle scene's side: each answer turns true when the test says so.
class BattleSide final : public ResourceReloadManager::StateObserver {
 public:
  explicit BattleSide(Journal* journal) : journal_(journal) {}
  void OnReloadTick() override { ++ticks; }
  void OnResourcesReleased() override { journal_->push_back("released"); }
  bool IsReadyToReload() override { return battleOver; }
  void OnResourcesReloaded() override { journal_->push_back("reloaded"); }
  bool IsReadyToResume() override { return resume; }
  bool IsFinished() override { return finished; }

  int ticks = 0;
  bool battleOver = false;
  bool resume = false;
  bool finished = false;

 private:
  Journal* journal_;
};

class ReloadManagerTest : public TMapTest::TaskRegistryFixture {
 protected:
  void Frame() {
    RunRegistryFrame(1.0f / 60.0f, 0);
    registry_.DrawTasks(0);
  }
  // Whether the task is still in the live list (a reaped task is deleted:
  // only its address is compared).
  bool Listed(const Task* task) const {
    for (const Task* t : registry_.GetLiveTasks())
      if (t == task) return true;
    return false;
  }
};

TEST_F(ReloadManagerTest, TheMapReleasesForTheBattleAndComesBackBeforeItResumes) {
  Journal journal;
  auto* first = new ReloadingTask(&journal, "first", 0);
  auto* second = new ReloadingTask(&journal, "second", 2);
  registry_.AddTask(first, 10);
  registry_.AddTask(second, 5);
  Frame();
  ASSERT_EQ(first->updates, 1);
  BattleSide battle(&journal);
  auto* manager = new ResourceReloadManager(&battle);
  registry_.AddTask(manager, Task::kPriorityLast);
  Frame();  // initialised (exclusive from now on) and step 0
  EXPECT_EQ(registry_.GetExclusiveTask(), manager);
  EXPECT_EQ(registry_.GetFullScreenTask(), manager);
  EXPECT_EQ(journal, (Journal{"first release", "second release"}));
  const int updatesBefore = first->updates;
  const int drawsBefore = first->draws;
  Frame();  // step 1
  EXPECT_EQ(journal.back(), "released");
  for (int i = 0; i < 3; ++i) Frame();  // the battle runs
  EXPECT_EQ(manager->GetStep(), 2);
  battle.battleOver = true;
  Frame();  // reload requested; the second is not back yet
  EXPECT_EQ(journal, (Journal{"first release", "second release", "released", "first reload",
                              "second reload"}));
  EXPECT_EQ(manager->GetStep(), 3);
  Frame();
  Frame();
  EXPECT_EQ(manager->GetStep(), 4);
  EXPECT_EQ(journal.back(), "reloaded");
  // Until the observer lets it resume, nothing of the map runs or draws.
  EXPECT_EQ(first->updates, updatesBefore);
  EXPECT_EQ(second->updates, first->updates);
  EXPECT_EQ(first->draws, drawsBefore);
  battle.resume = true;
  Frame();  // step 4: the map updates again, still undrawn
  EXPECT_EQ(registry_.GetExclusiveTask(), nullptr);
  Frame();  // step 5 then 6
  EXPECT_GT(first->updates, updatesBefore);
  EXPECT_EQ(registry_.GetFullScreenTask(), nullptr);
  EXPECT_TRUE(Listed(manager));
  battle.finished = true;
  Frame();  // ends, reaped by the next pass
  Frame();
  EXPECT_FALSE(Listed(manager));
  EXPECT_GT(first->draws, drawsBefore);
  EXPECT_GT(battle.ticks, 8);
}

// Reloaders that are back at once let the manager tell the observer in the
// frame of the reload request; the map updates again from the frame after
// the observer lets it resume, and is drawn again no earlier.
TEST_F(ReloadManagerTest, ResourcesBackAtOnceAreReportedInTheFrameOfTheRequest) {
  Journal journal;
  auto* only = new ReloadingTask(&journal, "only", 0);
  registry_.AddTask(only, 1);
  BattleSide battle(&journal);
  battle.battleOver = true;
  auto* manager = new ResourceReloadManager(&battle);
  registry_.AddTask(manager, Task::kPriorityLast);
  Frame();  // step 0
  Frame();  // step 1
  ASSERT_EQ(manager->GetStep(), 2);
  Frame();  // step 2 and on with 3
  EXPECT_EQ(journal, (Journal{"only release", "released", "only reload", "reloaded"}));
  EXPECT_EQ(manager->GetStep(), 4);
  const int updates = only->updates;
  const int draws = only->draws;
  battle.resume = true;
  Frame();  // step 4: the manager was the last to run in this frame
  EXPECT_EQ(manager->GetStep(), 5);
  EXPECT_EQ(only->updates, updates);
  EXPECT_EQ(only->draws, draws) << "the map stays hidden until the next frame";
  EXPECT_EQ(registry_.GetFullScreenTask(), manager);
  Frame();  // step 5 then 6: updated and drawn again
  EXPECT_EQ(only->updates, updates + 1);
  EXPECT_EQ(only->draws, draws + 1);
  EXPECT_EQ(manager->GetStep(), 6);
  battle.finished = true;
  Frame();
  Frame();
  EXPECT_FALSE(Listed(manager));
  EXPECT_EQ(journal.size(), 4u) << "nothing is released or reloaded twice";
}

TEST_F(ReloadManagerTest, WithoutReloadersItEndsAtOnceAndHoldsNoPlace) {
  Journal journal;
  BattleSide battle(&journal);
  auto* manager = new ResourceReloadManager(&battle);
  registry_.AddTask(manager, Task::kPriorityLast);
  Frame();
  EXPECT_FALSE(Listed(manager));
  EXPECT_EQ(registry_.GetExclusiveTask(), nullptr);
  EXPECT_EQ(registry_.GetFullScreenTask(), nullptr);
  EXPECT_EQ(battle.ticks, 0);
  EXPECT_TRUE(journal.empty());
  int32_t id = 0, hide = 0;
  ResourceReloadManager(&battle).GetInformationMessageId(&id, &hide);
  EXPECT_EQ(id, -3);
}

// A reloader whose task ends during the hand-over is left alone from then
// on (its task is deleted).
TEST_F(ReloadManagerTest, AReloaderReapedDuringTheHandOverIsSkipped) {
  Journal journal;
  auto* staying = new ReloadingTask(&journal, "staying", 0);
  auto* leaving = new ReloadingTask(&journal, "leaving", 0);
  registry_.AddTask(staying, 2);
  registry_.AddTask(leaving, 1);
  BattleSide battle(&journal);
  registry_.AddTask(new ResourceReloadManager(&battle), Task::kPriorityLast);
  Frame();
  Frame();
  leaving->End();
  registry_.SetExclusiveTask(nullptr);  // one pass of the whole map reaps it
  Frame();
  ASSERT_FALSE(Listed(leaving));
  battle.battleOver = true;
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(journal, (Journal{"staying release", "leaving release", "released", "staying reload",
                              "reloaded"}));
}

// A manager ended early (its map ends) gives back the places it held.
TEST_F(ReloadManagerTest, AnEndedManagerGivesBackTheExclusivePlaces) {
  Journal journal;
  registry_.AddTask(new ReloadingTask(&journal, "only", 0), 1);
  BattleSide battle(&journal);
  auto* manager = new ResourceReloadManager(&battle);
  registry_.AddTask(manager, Task::kPriorityLast);
  Frame();
  Frame();
  ASSERT_EQ(registry_.GetExclusiveTask(), manager);
  manager->End();
  Frame();
  EXPECT_FALSE(Listed(manager));
  EXPECT_EQ(registry_.GetExclusiveTask(), nullptr);
  EXPECT_EQ(registry_.GetFullScreenTask(), nullptr);
}

}  // namespace
}  // namespace TMap
