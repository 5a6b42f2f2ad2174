#include "common/source/module/tmap/playerturn/motion/changetension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/system/task/testsupport/frametime.h"

namespace TMap {
namespace {

using TaskTest::kFrame;
constexpr const char* kPilot = "G1300C00100";
constexpr const char* kEnemyPilot = "G1300C00200";

// A player unit with a pilot on a sample plain. The map's effect list
// names each effect a tension change can play "fx<number>" (no package
// of that name exists: each effect ends as failed at once), so a step
// tells which effect it is.
class ChangeTensionTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<std::vector<uint16_t>> cells(6,
                                                   std::vector<uint16_t>(12, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, MoveTest::kPlayerUnit, 3, 2, "P", kPilot},
                             {3, true, false, MoveTest::kEnemyUnit, 8, 2, "E", kEnemyPilot}}),
              nullptr);
    map_ = world_->GetMap();
    unit_ = world_->Labelled("P");
    ASSERT_NE(unit_, nullptr);
    ASSERT_NE(unit_->GetCharacter(0), nullptr);
    ASSERT_TRUE(map_->PlaceObjectAt(unit_, unit_->cell, false, 1, false, false));
    map_->SetCursorCell({0, 0});
    TMapTest::ListBytes list;
    const uint32_t numbers[] = {
        ChangeTension::kTopEffect,        ChangeTension::kUpEffect,
        ChangeTension::kDownEffect,       ChangeTension::kLeaveLowestEffect,
        ChangeTension::kLeaveHighEffect,  ChangeTension::kLeaveTopEffect,
        ChangeTension::kAwakeEffect,      ChangeTension::kAwakeEffectAlt,
        ChangeTension::kConversionEffect, ChangeTension::kConversionEffectAlt};
    list.Magic("TMEL").U32(static_cast<uint32_t>(std::size(numbers)));
    for (uint32_t n : numbers) list.U32(n).Text("fx" + std::to_string(n));
    list.U32(0);
    ASSERT_TRUE(effects_.ReadEffectList(list.Data(), list.Size()));
    SetMapEffectList(&effects_);
    for (int32_t id : {ChangeTension::kTensionTutorial, ChangeTension::kTopEndTutorial}) {
      seen_.push_back(Tutorials::IsSeen(id));
      Tutorials::SetSeen(id, false);
    }
  }
  void TearDown() override {
    registry_.DestroyTasks();
    SetMapEffectList(nullptr);
    TutorialQueue().clear();
    Tutorials::SetSeen(ChangeTension::kTensionTutorial, seen_.size() > 0 && seen_[0]);
    Tutorials::SetSeen(ChangeTension::kTopEndTutorial, seen_.size() > 1 && seen_[1]);
    MoveStageTest::TearDown();
  }

  // A step as the test names it.
  static std::string Describe(const Task* task, int32_t tutorial) {
    if (task == nullptr) return "tutorial " + std::to_string(tutorial);
    if (task->GetTypeId() == MoveCursor::kTypeId) return "cursor";
    if (task->GetTypeId() == TaskType::kTutorialDialog) return "dialog";
    if (const auto* effect = dynamic_cast<const EffectPlayer*>(task)) {
      std::string text = effect->GetName() + "/" + std::to_string(effect->GetTypeId());
      if (effect->GetEventListener() != nullptr) text += " heard";
      return text;
    }
    return "other " + std::to_string(task->GetTypeId());
  }

  // The pilot's level moves from `from` to `to`, then the change is shown:
  // its steps in the order they will run, the first (already added) first.
  std::vector<std::string> StartChange(int from, int to, ChangeTension** made) {
    return StartChangeOf(unit_, from, to, made);
  }
  // The top level is the highest level with the unit's top mark.
  static void SetLevel(Unit* unit, int level) {
    unit->SetTensionTop(false);
    unit->SetTensionLevel(std::min(level, 4));
    if (level == ChangeTension::kTopLevel) unit->SetTensionTop(true);
  }
  std::vector<std::string> StartChangeOf(Unit* unit, int from, int to, ChangeTension** made) {
    SetLevel(unit, from);
    SetLevel(unit, to);
    auto* change = new ChangeTension(unit, from, false);
    *made = change;
    registry_.AddTask(change, Task::kPriorityLast);
    RunStageFrame(Param());
    std::vector<std::string> steps;
    if (!registry_.HoldsTask(change)) {
      *made = nullptr;
      return steps;
    }
    for (const std::vector<Task*>* list : {&registry_.GetLiveTasks(), &registry_.GetNewTasks()}) {
      for (Task* task : *list) {
        if (task != change) steps.push_back(Describe(task, 0));
      }
    }
    const auto& rest = change->GetSequence();
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
      steps.push_back(Describe(it->task, it->tutorial));
    }
    return steps;
  }
  TaskParam Param() { return TaskParam{&buttons_, &mouse_, kFrame, 0}; }
  // Runs frames (ending each explanation dialog as it shows) until the
  // change is gone; false when it outlives five seconds of wall time.
  bool RunToEnd(std::vector<std::string>* dialogs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limit) {
      if (!registry_.HoldsTask(change_)) return true;
      if (Task* dialog = registry_.FindTask(TaskType::kTutorialDialog)) {
        dialogs->push_back(std::to_string(TutorialQueue().empty() ? 0 : TutorialQueue().back()));
        TutorialQueue().clear();
        dialog->End();
      }
      RunStageFrame(Param());
    }
    return false;
  }

  Unit* unit_ = nullptr;
  EffectList effects_;
  std::vector<bool> seen_;
  ChangeTension* change_ = nullptr;
};

TEST_F(ChangeTensionTest, EachChangePlaysItsStepsInOrder) {
  struct Case {
    const char* what;
    int from;
    int to;
    int32_t direction;
    uint8_t flags;
    std::vector<std::string> steps;
    std::vector<std::string> dialogs;
  } cases[] = {
      {"a rise",
       2,
       3,
       ChangeTension::kUp,
       0,
       {"cursor", "fx10010/28 heard", "tutorial 600040"},
       {"600040"}},
      {"a rise from the lowest level",
       0,
       1,
       ChangeTension::kUp,
       0,
       {"cursor", "fx10010/28", "tutorial 600040", "fx10006/28 heard"},
       {"600040"}},
      {"the top level reached",
       4,
       5,
       ChangeTension::kUp,
       ChangeTension::kFlagTopReached,
       {"cursor", "fx10013/28 heard"},
       {}},
      {"a fall from the top",
       5,
       3,
       ChangeTension::kDown,
       0,
       {"cursor", "fx10009/28", "tutorial 600040", "fx10005/28 heard", "tutorial 600050"},
       {"600040", "600050"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> steps = StartChange(c.from, c.to, &change_);
    ASSERT_NE(change_, nullptr) << "level " << unit_->GetCharacter(0)->getTensionLevel()
                                << " placement " << int(unit_->placement);
    EXPECT_EQ(change_->GetDirection(), c.direction);
    EXPECT_EQ(change_->GetTensionFlags(), c.flags);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(change_->GetState(), Task::kSuspended) << "it waits for its step";
    std::vector<std::string> dialogs;
    ASSERT_TRUE(RunToEnd(&dialogs));
    EXPECT_EQ(dialogs, c.dialogs);
    EXPECT_EQ(map_->GetCursorCell(), unit_->cell) << "the cursor went to the unit";
    EXPECT_EQ(unit_->GetCharacter(0)->getTensionLevel(), c.to) << "the level stays the caller's";
    registry_.DestroyTasks();
    for (int32_t id : {ChangeTension::kTensionTutorial, ChangeTension::kTopEndTutorial})
      Tutorials::SetSeen(id, false);
    map_->SetCursorCell({0, 0});
  }
}

TEST_F(ChangeTensionTest, OtherArmiesGetNoExplanations) {
  Unit* enemy = world_->Labelled("E");
  ASSERT_NE(enemy, nullptr);
  ASSERT_NE(enemy->GetCharacter(0), nullptr);
  ASSERT_TRUE(map_->PlaceObjectAt(enemy, enemy->cell, false, 1, false, false));
  const std::vector<std::string> steps = StartChangeOf(enemy, 5, 2, &change_);
  EXPECT_EQ(steps, (std::vector<std::string>{"cursor", "fx10009/28", "fx10005/28 heard"}));
  std::vector<std::string> dialogs;
  ASSERT_TRUE(RunToEnd(&dialogs));
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(map_->GetCursorCell(), enemy->cell);
}

TEST_F(ChangeTensionTest, NoChangeOrAUnitOffTheMapShowsNothing) {
  struct Case {
    const char* what;
    int from;
    int to;
    bool placed;
  } cases[] = {{"the same level", 3, 3, true}, {"a unit off the map", 1, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.placed) map_->RemoveObject(unit_, 2, false);
    const std::vector<std::string> steps = StartChange(c.from, c.to, &change_);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(change_, nullptr) << "it ends in its first frame";
    EXPECT_EQ(map_->GetCursorCell(), (CellPos{0, 0}));
    registry_.DestroyTasks();
  }
}

TEST_F(ChangeTensionTest, AFormChangeOnTheMapPlaysFirst) {
  // A task of the form change's type holds the steps back while it lives.
  struct Holder final : Task {
    Holder() : Task(13, false) {}
    void Update(const TaskParam&) override {}
  };
  auto* holder = new Holder;
  registry_.AddTask(holder, Task::kPriorityLast);
  const std::vector<std::string> steps = StartChange(2, 3, &change_);
  EXPECT_EQ(steps, (std::vector<std::string>{"other 13", "cursor", "fx10010/28 heard",
                                             "tutorial 600040"}));
  EXPECT_EQ(registry_.FindTask(MoveCursor::kTypeId), nullptr);
  holder->End();
  RunStageFrame(Param());
  RunStageFrame(Param());
  EXPECT_NE(registry_.FindTask(MoveCursor::kTypeId), nullptr) << "the steps go on";
  registry_.DestroyTasks();
}

}  // namespace
}  // namespace TMap
