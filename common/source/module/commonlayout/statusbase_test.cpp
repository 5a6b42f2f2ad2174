#include "common/source/module/commonlayout/statusbase.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/source/module/commonlayout/detailcharacterstatus.h"
#include "common/source/module/commonlayout/detailrightwindow.h"
#include "common/source/module/commonlayout/testsupport/statusfixture.h"
#include "common/source/system/task/testsupport/frametime.h"

namespace CommonLayout {
namespace {

using GameStateTest::FakeMap;
using GameStateTest::FakeUnit;
using GameStateTest::kPilot;
using StatusTest::Names;

using Input::kCancel;
using Input::kConfirm;
using Input::kLeft;
using Input::kRight;
using TaskTest::kFrame;
constexpr uint32_t kDevelopKey = 0x40;

// A map unit that keeps a machine spec for development and records
// leaving and rejoining its map.
struct StoringUnit : FakeUnit {
  Database::SpecId stored;
  int detached = 0;
  const GameState::Map* rejoined = nullptr;
  Database::SpecId GetStoredSpecId() const override { return stored; }
  void DetachFromMap() override {
    ++detached;
    map = nullptr;
  }
  void AttachToMap(const GameState::Map* m) override {
    rejoined = m;
    map = m;
  }
};

// A development panel that ends on its first update, choosing nothing.
struct ClosingPanel : StatusPanel {
  bool Update(const Input::ButtonState&, const Input::MouseState&, float) override { return false; }
  void Draw() override {}
};

class StatusBaseTest : public StatusTest::StatusFixture {
 protected:
  void TearDown() override {
    StatusBase::SetDevelopPanelFactory(nullptr);
    screen_.reset();
    StatusFixture::TearDown();
  }

  static void Press(StatusBase& screen, uint32_t pressed, uint32_t repeat = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = repeat;
    Input::MouseState mouse{};
    screen.Update(buttons, mouse, kFrame);
  }
  // Frames until the screen takes input (or ends).
  static void Settle(StatusBase& screen) {
    for (int frame = 0; frame < 120; ++frame) {
      if (screen.GetState() == StatusBase::kEnded) return;
      if (screen.GetState() == StatusBase::kInput && screen.GetActiveWindow() != nullptr &&
          (screen.GetActiveWindow()->GetState() == DetailStatus::kShown))
        return;
      Press(screen, 0);
    }
  }
  StatusBase& OpenOn(Military::Machine* machine, Military::Character* character, bool onCharacter,
                     StatusBaseMode mode = StatusBaseMode::kList) {
    screen_ = std::make_unique<StatusBase>();
    screen_->Open(machine, character, nullptr, 10, onCharacter, mode);
    return *screen_;
  }

  std::unique_ptr<StatusBase> screen_;
};

TEST_F(StatusBaseTest, AMachineWithItsPilotOpensOnTheMachineWithTheFocusLeft) {
  Military::Member* member = NewMember(StatusTest::kUnit, kPilot);
  StatusBase& screen = OpenOn(member->getMachine(), member->getPilot(), false);
  ASSERT_NE(screen.GetMachineWindow(), nullptr);
  EXPECT_TRUE(screen.IsCrewAvailable());
  EXPECT_FALSE(screen.IsFocusRight());
  ASSERT_EQ(screen.GetHistory().size(), 1u);
  EXPECT_EQ(screen.GetHistory()[0].GetMachine(), member->getMachine());
  Sounds();
  Settle(screen);
  EXPECT_EQ(screen.GetState(), StatusBase::kInput);
  EXPECT_EQ(Sounds(), Names{"sa00110.hqa"});
  EXPECT_EQ(screen.GetActiveWindow(), screen.GetMachineWindow());
  EXPECT_EQ(screen.GetMachineWindow()->GetCursor(), 0);
  EXPECT_EQ(screen.GetCharacterWindow()->GetState(), DetailStatus::kHidden);
}

TEST_F(StatusBaseTest, ACharacterWithoutAMachineStartsOnItWithTheRightWindowFocused) {
  Military::Character* character = NewCharacter(kPilot);
  StatusBase& screen = OpenOn(nullptr, character, true);
  EXPECT_EQ(screen.GetMachineWindow(), nullptr);
  EXPECT_FALSE(screen.IsCrewAvailable());
  EXPECT_TRUE(screen.IsFocusRight());
  ASSERT_EQ(screen.GetHistory().size(), 1u);
  EXPECT_EQ(screen.GetHistory()[0].GetCharacter(), character);
  Settle(screen);
  EXPECT_EQ(screen.GetActiveWindow(), screen.GetRightWindow());
  EXPECT_EQ(screen.GetRightWindow()->GetShownCharacter(), character);
  EXPECT_EQ(screen.GetCharacterWindow()->GetCharacter(), character);
}

TEST_F(StatusBaseTest, AMissingLayoutEndsTheScreenAtOnce) {
  LayoutAnime::GetGlobalManager().ResetTextureCache();  // no resident layouts at all
  Military::Member* member = NewMember(StatusTest::kUnit, kPilot);
  StatusBase& screen = OpenOn(member->getMachine(), member->getPilot(), false);
  Press(screen, 0);
  EXPECT_EQ(screen.GetState(), StatusBase::kEnded);
}

TEST_F(StatusBaseTest, DecidingWalksToThePilotAndBackWithoutGrowingTheHistory) {
  Military::Member* member = NewMember(StatusTest::kUnit, kPilot);
  Military::Machine* machine = member->getMachine();
  StatusBase& screen = OpenOn(machine, member->getPilot(), false);
  Settle(screen);
  Press(screen, kConfirm);  // the pilot chip under the cursor
  EXPECT_EQ(screen.GetState(), StatusBase::kClosingWindows);
  ASSERT_EQ(screen.GetHistory().size(), 2u);
  EXPECT_EQ(screen.GetHistory()[1].GetCharacter(), member->getPilot());
  Settle(screen);
  EXPECT_EQ(screen.GetState(), StatusBase::kInput);
  EXPECT_EQ(screen.GetCharacterWindow()->GetCharacter(), member->getPilot());
  EXPECT_EQ(screen.GetActiveWindow(), screen.GetCharacterWindow());

  Press(screen, kConfirm);  // the machine chip: the record one step back
  ASSERT_EQ(screen.GetHistory().size(), 1u);
  EXPECT_EQ(screen.GetHistory()[0].GetMachine(), machine);
  Settle(screen);
  EXPECT_EQ(screen.GetActiveWindow(), screen.GetMachineWindow());
  EXPECT_EQ(screen.GetRightWindow()->GetShownMachine(), machine);
}

TEST_F(StatusBaseTest, CancelOnTheOnlyRecordFadesOutAndEnds) {
  Military::Member* member = NewMember(StatusTest::kUnit, kPilot);
  StatusBase& screen = OpenOn(member->getMachine(), member->getPilot(), false);
  Settle(screen);
  Sounds();
  Press(screen, kCancel);
  EXPECT_EQ(Sounds(), Names{"sa00040.hqa"});
  EXPECT_TRUE(screen.GetHistory().empty());
  int frames = 0;
  while (screen.GetState() != StatusBase::kFadingOut && frames++ < 60) Press(screen, 0);
  ASSERT_EQ(screen.GetState(), StatusBase::kFadingOut);
  for (int i = 0; i < 6; ++i) Press(screen, 0);  // 0.1 s
  EXPECT_EQ(screen.GetState(), StatusBase::kFadingOut);
  Press(screen, 0);
  Press(screen, 0);
  EXPECT_EQ(screen.GetState(), StatusBase::kEnded);
}

TEST_F(StatusBaseTest, LeftAndRightMoveTheFocusBetweenTheMachineAndTheRightWindow) {
  Military::Member* member = NewMember(StatusTest::kUnit, kPilot);
  StatusBase& screen = OpenOn(member->getMachine(), member->getPilot(), false);
  Settle(screen);
  Press(screen, 0, kRight);  // past the machine's only page
  EXPECT_TRUE(screen.IsFocusRight());
  EXPECT_EQ(screen.GetActiveWindow(), screen.GetRightWindow());
  EXPECT_EQ(screen.GetRightWindow()->GetFlags() & DetailRightWindow::kCursorShown,
            DetailRightWindow::kCursorShown);
  Press(screen, 0, kLeft);  // the pilot may be shown: back to the left
  EXPECT_FALSE(screen.IsFocusRight());
  EXPECT_EQ(screen.GetActiveWindow(), screen.GetMachineWindow());
  // Inside a list of the right window the focus cannot leave it.
  ASSERT_TRUE(screen.SetFocus(true));
  Press(screen, 0, 0x10);  // down to the option parts tab
  EXPECT_EQ(screen.GetRightWindow()->GetTab(), DetailRightWindow::kOptionParts);
  Press(screen, kConfirm);  // into its three rows
  ASSERT_TRUE(screen.GetRightWindow()->HasListFocus());
  EXPECT_FALSE(screen.SetFocus(false));
  EXPECT_EQ(screen.GetRightWindow()->GetInformationId(), 4050);
  Press(screen, 0, kLeft);
  EXPECT_TRUE(screen.IsFocusRight());
}

TEST_F(StatusBaseTest, AFailedDevelopmentOpeningPutsTheMapUnitBack) {
  Military::Member* member = NewMember(StatusTest::kUnit, kPilot);
  Military::Machine* machine = member->getMachine();
  FakeMap map;
  StoringUnit unit;
  unit.stored = StatusTest::kHuge;  // no development targets
  map.Place(&unit, 0, 0);
  member->setUnit(&unit);
  StatusBase& screen = OpenOn(machine, member->getPilot(), false, StatusBaseMode::kMap);
  Settle(screen);
  ASSERT_TRUE(screen.GetRightWindow()->CanDevelop());  // kUnit has targets
  Press(screen, kDevelopKey);
  EXPECT_EQ(screen.GetState(), StatusBase::kInput);
  EXPECT_FALSE(screen.HasDevelopPanel());
  EXPECT_EQ(unit.detached, 1);
  EXPECT_EQ(unit.rejoined, &map);
  EXPECT_EQ(machine->getSpecId(), StatusTest::kUnit);
  EXPECT_FALSE(screen.IsMapUnitAltered());
  member->clearUnit();
}

TEST_F(StatusBaseTest, TheDevelopmentPanelsReturnPutsTheMapUnitBack) {
  StatusBase::SetDevelopPanelFactory(
      [](const DevelopRequest& request) -> std::unique_ptr<StatusPanel> {
        EXPECT_EQ(request.machine, nullptr);  // a unit on the map not of the player
        EXPECT_EQ(request.spec.GetId(), StatusTest::kLarge);
        EXPECT_TRUE(request.onMap);
        return std::make_unique<ClosingPanel>();
      });
  Military::Member* member = NewMember(StatusTest::kUnit, kPilot);
  Military::Machine* machine = member->getMachine();
  FakeMap map;
  StoringUnit unit;
  unit.stored = StatusTest::kLarge;
  map.Place(&unit, 0, 0);
  member->setUnit(&unit);
  StatusBase& screen = OpenOn(machine, member->getPilot(), false, StatusBaseMode::kMap);
  Settle(screen);
  Press(screen, kDevelopKey);
  EXPECT_EQ(screen.GetState(), StatusBase::kDevelop);
  EXPECT_TRUE(screen.IsMapUnitAltered());
  EXPECT_EQ(machine->getSpecId(), StatusTest::kLarge);
  EXPECT_EQ(screen.GetDevelopHistory().size(), 1u);
  Press(screen, 0);  // the panel closes
  EXPECT_EQ(screen.GetState(), StatusBase::kInput);
  EXPECT_TRUE(screen.GetDevelopHistory().empty());
  EXPECT_FALSE(screen.IsMapUnitAltered());
  EXPECT_EQ(machine->getSpecId(), StatusTest::kUnit);
  EXPECT_EQ(unit.rejoined, &map);
  member->clearUnit();
}

TEST_F(StatusBaseTest, TheHelpLineFollowsTheRightWindowAndThePanels) {
  struct Line : InformationSink {
    int32_t last = 0;
    int32_t SetMessageId(int32_t id) override { return last = id; }
  } line;
  Military::Member* member = NewMember(StatusTest::kUnit, kPilot);
  screen_ = std::make_unique<StatusBase>();
  screen_->Open(member->getMachine(), member->getPilot(), &line, 10, false, StatusBaseMode::kList);
  Settle(*screen_);
  EXPECT_EQ(line.last, 4030);  // a machine, no list focus
}

}  // namespace
}  // namespace CommonLayout
