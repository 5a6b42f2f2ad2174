#include "common/source/module/tmap/core/root/battlehandover.h"

#include <gtest/gtest.h>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"

namespace TMap {
namespace {

// The task that needs the battle scene: it follows the word every frame.
class Owner final : public Task {
 public:
  Owner() : Task(6, false) {}
  void Update(const TaskParam&) override { handOver.Follow(); }
  BattleSceneHandOver handOver;
};

// A map task holding resources.
class Holder final : public Task, public ResourceReloadManager::Reloader {
 public:
  Holder() : Task(210, false) {}
  void Update(const TaskParam&) override {}
  void ReleaseResources() override { ++releases; }
  void ReloadResources() override {}
  bool IsReloaded() override { return true; }
  int releases = 0;
};

class BattleHandOverTest : public TMapTest::TaskRegistryFixture {
 protected:
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    Btl::SetHandOverState(Btl::kHandOverIdle);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) RunRegistryFrame(0.016f, 0);
  }
};

TEST_F(BattleHandOverTest, AMapWithNothingToReleaseAnswersTheLoaderItself) {
  auto* owner = new Owner;
  registry_.AddTask(owner, 10);
  Btl::SetHandOverState(Btl::kHandOverRelease);
  Frames(3);
  EXPECT_EQ(registry_.FindTask(TaskType::kResourceReloadManager), nullptr);
  EXPECT_EQ(owner->handOver.GetProgress(), BattleSceneHandOver::kAnswering);
  EXPECT_EQ(Btl::GetHandOverState(), Btl::kHandOverReleased);
  Btl::SetHandOverState(Btl::kHandOverReload);
  Frames(1);
  EXPECT_EQ(Btl::GetHandOverState(), Btl::kHandOverReloaded);
  Btl::SetHandOverState(Btl::kHandOverDone);
  Frames(1);
  EXPECT_EQ(owner->handOver.GetProgress(), BattleSceneHandOver::kResumed);
}

TEST_F(BattleHandOverTest, ABattleThatNeedsNothingOfTheMapLeavesItAlone) {
  auto* holder = new Holder;
  auto* owner = new Owner;
  registry_.AddTask(holder, 5);
  registry_.AddTask(owner, 10);
  Btl::SetHandOverState(Btl::kHandOverDone);
  Frames(2);
  EXPECT_EQ(owner->handOver.GetProgress(), BattleSceneHandOver::kSkipped);
  EXPECT_EQ(registry_.FindTask(TaskType::kResourceReloadManager), nullptr);
  EXPECT_EQ(holder->releases, 0);
}

TEST_F(BattleHandOverTest, AnOwnerThatEndsDuringTheBattleTakesTheReloadWithIt) {
  auto* holder = new Holder;
  auto* owner = new Owner;
  registry_.AddTask(holder, 5);
  registry_.AddTask(owner, 10);
  Btl::SetHandOverState(Btl::kHandOverRelease);
  Frames(3);
  ASSERT_EQ(Btl::GetHandOverState(), Btl::kHandOverReleased);
  EXPECT_EQ(holder->releases, 1);
  Task* reload = registry_.FindTask(TaskType::kResourceReloadManager);
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(registry_.GetExclusiveTask(), reload);
  // The owner goes (a retry clears the map's tasks) while the battle still
  // runs: the reload manager ends with it and calls nobody afterwards.
  registry_.DestroyTasks({reload, holder});
  Frames(2);
  EXPECT_EQ(registry_.FindTask(TaskType::kResourceReloadManager), nullptr);
  EXPECT_EQ(registry_.GetExclusiveTask(), nullptr);
  EXPECT_EQ(Btl::GetHandOverState(), Btl::kHandOverReleased);
}

}  // namespace
}  // namespace TMap
