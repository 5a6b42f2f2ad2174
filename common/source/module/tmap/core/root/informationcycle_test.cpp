// The information cycle on the running sample map, as the player leafs
// through it: with the modifier held, each press of a shoulder button
// whose shortcut is the cycle closes the window on screen and opens the
// next (troops information, quests, stocked abilities, captured units,
// tutorials), the press on the tutorial list ends the cycle instead of
// going round, and letting go of the modifier hands the input to the
// window on screen.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "common/source/module/commonlayout/mapquestlist.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/module/tmap/window/menu/variouswindow.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"

namespace TMap {
namespace {

constexpr uint32_t kCycleModifier = 0x200;
constexpr uint32_t kCycleShoulder = 0x400;
constexpr size_t kCycleShoulderShortcut = 28;
// The tutorial box, which the tutorial list needs; the stage's first
// explanations are left out without it.
constexpr const char* kTutorialBox = CommonLayout::kTutorialDialogPath;

class InformationCycleMapTest : public TMapTest::RunningMapTest {
 protected:
  // The panels' layouts and the shared pieces they embed, as the game's
  // data holds them; without the tutorial box, so that no first-visit
  // explanation stops the walk.
  void SetUp() override {
    TMapTest::RunningMapTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LayoutSample::PutSampleData(data_.Folder().Root()));
    std::remove(data_.Folder().Absolute(kTutorialBox).c_str());
    // The resident panels the game loads at its start.
    ASSERT_TRUE(CommonDataManager::Initialize());
    commonData_ = true;
  }
  void TearDown() override {
    SystemBuffer::GetConfigParameter() = savedOptions_;
    TMapTest::RunningMapTest::TearDown();
    if (commonData_) CommonDataManager::Release();
  }
  VariousWindow* Cycle() const {
    for (Task* t : Map()->GetLiveTasks()) {
      auto* cycle = dynamic_cast<VariousWindow*>(t);
      if (cycle != nullptr && cycle->GetState() != Task::kEnded) return cycle;
    }
    return nullptr;
  }
  Task* Window(uint16_t type) const {
    Task* task = Map()->FindTask(type);
    return task != nullptr && task->GetState() != Task::kEnded ? task : nullptr;
  }
  // The shoulder button pressed and let go under the held modifier.
  void Switch() {
    PadFrame(kCycleShoulder, kCycleModifier | kCycleShoulder, 0);
    PadFrame(0, kCycleModifier, kCycleShoulder);
  }
  // Switches, the modifier held, until the cycle shows `step` (a window
  // still opening refuses to close), or with kEnded until it has ended;
  // false after a minute.
  static constexpr int kEnded = -1;
  bool SwitchTo(int step) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Cycle() != nullptr && Cycle()->step != step) {
      if (std::chrono::steady_clock::now() > until) return false;
      Switch();
    }
    return step == kEnded ? Cycle() == nullptr : Cycle() != nullptr;
  }

  // Frames with the modifier held until `done`; false after a minute.
  bool HeldUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      PadFrame(0, kCycleModifier, 0);
    }
    return true;
  }

  SystemBuffer::ConfigParameter savedOptions_ = SystemBuffer::GetConfigParameter();
  bool commonData_ = false;
};

TEST_F(InformationCycleMapTest, TheWindowsFollowInTurnAndTheModifierHandsOverTheInput) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  data_.Folder().Write(kTutorialBox, LayoutSample::BuildTutorialDialogPackage());
  SystemBuffer::GetConfigParameter().Set(kCycleShoulderShortcut,
                                         static_cast<uint8_t>(VariousWindow::kShortcut));
  Switch();
  ASSERT_NE(Cycle(), nullptr);
  EXPECT_EQ(Cycle()->step, VariousWindow::kTroops);
  Task* troops = Window(TroopsInformation::kTypeId);
  ASSERT_NE(troops, nullptr);
  EXPECT_FALSE(troops->IsInputEnabled());
  // Each window in turn, opened without input (the cycle keeps it), the
  // one before it closing.
  struct Step {
    int step;
    uint16_t window;
    uint16_t before;
  };
  const Step steps[] = {
      {VariousWindow::kQuests, QuestList::kTypeId, TroopsInformation::kTypeId},
      {VariousWindow::kAbilities, CharacterAbilityList::kTypeId, QuestList::kTypeId},
      {VariousWindow::kCaptures, CaptureList::kTypeId, CharacterAbilityList::kTypeId},
      {VariousWindow::kTutorials, Tutorial::kTypeId, CaptureList::kTypeId},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.step);
    ASSERT_TRUE(SwitchTo(s.step));
    Task* shown = Window(s.window);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->IsInputEnabled());
    EXPECT_TRUE(HeldUntil([&] { return Window(s.before) == nullptr; })) << "the previous one goes";
  }
  // From the tutorial list the next switch ends the cycle: nothing opens
  // again and the list closes.
  ASSERT_TRUE(SwitchTo(kEnded));
  EXPECT_EQ(Cycle(), nullptr);
  EXPECT_EQ(Window(TroopsInformation::kTypeId), nullptr);
  EXPECT_TRUE(HeldUntil([&] { return Window(Tutorial::kTypeId) == nullptr; }));
  PadFrame(0, 0, kCycleModifier);

  // Let go on the quest list: it takes the pad, and Cancel closes it.
  Switch();
  ASSERT_TRUE(SwitchTo(VariousWindow::kQuests));
  PadFrame(0, 0, kCycleModifier);
  EXPECT_EQ(Cycle(), nullptr);
  auto* quests = dynamic_cast<QuestList*>(Window(QuestList::kTypeId));
  ASSERT_NE(quests, nullptr);
  EXPECT_TRUE(quests->IsInputEnabled());
  // Confirm closes the list's first-visit explanation.
  ASSERT_TRUE(
      RunUntil([&] { return quests->GetPanel()->GetState() == CommonLayout::QuestListBase::kList; },
               Input::kConfirm));
  Frame(Input::kCancel);
  EXPECT_TRUE(RunUntil([&] { return Window(QuestList::kTypeId) == nullptr; }));
  EXPECT_TRUE(RunUntil(
      [&] { return Map()->GetFocusTask() == Map()->FindTask(TaskType::kFirstCommandOperation); }));
}

}  // namespace
}  // namespace TMap
