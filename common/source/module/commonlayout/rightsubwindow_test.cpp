#include "common/source/module/commonlayout/rightsubwindow.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "common/source/module/commonlayout/testsupport/statusfixture.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"

namespace CommonLayout {
namespace {

using GameStateTest::FakeUnit;
using StatusTest::Names;

using TaskTest::kFrame;
constexpr const char* kStep = RightSubWindow::kStepSound;

// Weapon and skill records as the master data holds them: weapon number
// at 20, skill code at 0.
struct WeaponBytes {
  std::array<uint8_t, Database::WeaponSpec::kSize> bytes{};
  explicit WeaponBytes(uint8_t number) { bytes[20] = number; }
};
struct SkillBytes {
  std::array<uint8_t, Database::SkillSpec::kSize> bytes{};
  explicit SkillBytes(uint16_t code) {
    bytes[0] = static_cast<uint8_t>(code);
    bytes[1] = static_cast<uint8_t>(code >> 8);
  }
};

class RightSubWindowTest : public StatusTest::StatusFixture {
 protected:
  // A sub-window past its set-up frame.
  std::unique_ptr<RightSubWindow> Ready() {
    auto window = std::make_unique<RightSubWindow>(100100);
    window->Update(kFrame, false);
    EXPECT_EQ(window->GetState(), RightSubWindow::kReady);
    return window;
  }
  std::vector<Military::MachineWeapon> Weapons(const Military::Machine* machine, int n) {
    std::vector<Military::MachineWeapon> list;
    for (int i = 0; i < n; ++i) {
      weaponBytes_.emplace_back(static_cast<uint8_t>(i + 1));
      list.emplace_back(Database::WeaponSpec(weaponBytes_.back().bytes.data()), machine);
    }
    return list;
  }
  int Switch(const char* layout, const char* node) {
    return Package(RightSubWindow::kPackage)->GetNodeSwitch(layout, node)->GetSwitchIndex();
  }
  int Loop(const char* node) {
    return Package(RightSubWindow::kPackage)
        ->GetNodeLoop(RightSubWindow::kListLayout, node)
        ->GetLoopCount();
  }
  bool Visible(const char* node) {
    return Package(RightSubWindow::kPackage)
        ->GetNodeBase(RightSubWindow::kListLayout, node)
        ->IsVisible();
  }

  std::deque<WeaponBytes> weaponBytes_;  // stable addresses
};

TEST_F(RightSubWindowTest, WithoutItsLayoutNothingOpensOrSteps) {
  Military::Machine* machine = NewMachine(GameStateTest::kUnit);
  LayoutAnime::GetGlobalManager().ResetTextureCache();  // the package is not there
  RightSubWindow window(100100);
  window.Update(kFrame, false);
  EXPECT_EQ(window.GetState(), RightSubWindow::kNotSet);
  window.ShowOptionParts(machine, 0);
  window.ShowWeapons(machine, 0, Weapons(machine, 2));
  EXPECT_FALSE(window.IsOpen());
  window.Step(1);
  EXPECT_EQ(window.GetSelected(), 0);
}

TEST_F(RightSubWindowTest, OpenersNeedARecordAndTheMapUnitWhereTheyReadIt) {
  Military::Machine* machine = NewMachine(GameStateTest::kUnit);
  auto ready = Ready();
  ready->ShowOptionParts(nullptr, 0);
  ready->ShowCharacterSkills(nullptr, 0);
  EXPECT_FALSE(ready->IsOpen());
  // The machine skills and hold abilities need the map unit.
  ready->ShowMachineSkills(machine, 0);
  ready->ShowHoldAbilities(NewCharacter(GameStateTest::kPilot), 0);
  EXPECT_FALSE(ready->IsOpen());
}

TEST_F(RightSubWindowTest, SteppingWeaponsWrapsAndSlidesOutAndIn) {
  Military::Machine* machine = NewMachine(GameStateTest::kUnit);
  const auto weapons = Weapons(machine, 3);
  auto window = Ready();
  window->ShowWeapons(machine, 2, weapons);
  ASSERT_TRUE(window->IsOpen());
  EXPECT_TRUE(window->IsWeaponMode());
  EXPECT_EQ(window->GetCount(), 3);
  EXPECT_EQ(window->GetShownWeapon().getWeaponNumber(), 3);
  EXPECT_EQ(Switch(RightSubWindow::kPackage, "SubWindowSwitch"), 1);
  Sounds();

  window->Step(+1);  // down from the last weapon wraps to the first
  EXPECT_EQ(window->GetState(), RightSubWindow::kSlidingOut);
  EXPECT_EQ(window->GetSelected(), 0);
  EXPECT_EQ(window->GetShownWeapon().getWeaponNumber(), 3);  // until the slide-out ends
  window->Update(0.05f, false);
  EXPECT_EQ(window->GetState(), RightSubWindow::kSlidingOut);
  EXPECT_EQ(Sounds(), Names{});
  window->Update(0.06f, false);
  EXPECT_EQ(window->GetState(), RightSubWindow::kSlidingIn);
  EXPECT_EQ(window->GetShownWeapon().getWeaponNumber(), 1);
  EXPECT_EQ(Sounds(), Names{kStep});
  window->Update(0.1f, false);
  EXPECT_EQ(window->GetState(), RightSubWindow::kReady);

  window->Step(-1);  // up from the first wraps to the last
  EXPECT_EQ(window->GetSelected(), 2);
  EXPECT_EQ(window->GetState(), RightSubWindow::kSlidingOut);
}

TEST_F(RightSubWindowTest, OneWeaponKeepsItsSelectionAndDoesNotSlide) {
  Military::Machine* machine = NewMachine(GameStateTest::kUnit);
  auto window = Ready();
  window->ShowWeapons(machine, 0, Weapons(machine, 1));
  Sounds();
  window->Step(+1);
  window->Step(-1);
  EXPECT_EQ(window->GetState(), RightSubWindow::kReady);
  EXPECT_EQ(window->GetSelected(), 0);
  EXPECT_EQ(Sounds(), Names{});
}

TEST_F(RightSubWindowTest, ARowBeyondTheWeaponListShowsNoWeapon) {
  Military::Machine* machine = NewMachine(GameStateTest::kUnit);
  auto window = Ready();
  window->ShowWeapons(machine, 5, Weapons(machine, 2));
  EXPECT_FALSE(window->GetShownWeapon());
  EXPECT_FALSE(window->IsOpen());
}

TEST_F(RightSubWindowTest, OptionPartsOpenOnTheChosenRowAndCloseBack) {
  Military::Machine* machine = NewMachine(GameStateTest::kUnit);
  auto window = Ready();
  window->ShowOptionParts(machine, 2);
  ASSERT_TRUE(window->IsOpen());
  EXPECT_FALSE(window->IsWeaponMode());
  EXPECT_EQ(window->GetCount(), 3);
  EXPECT_EQ(window->GetSelected(), 2);
  EXPECT_EQ(window->GetListTop(), 0);
  EXPECT_EQ(Loop("DetailLoop"), 3);
  EXPECT_EQ(Switch(RightSubWindow::kListLayout, "TitleSwitch"), 0);
  EXPECT_EQ(Switch(RightSubWindow::kPackage, "SubWindowSwitch"), 2);
  EXPECT_FALSE(Visible("IsVisibleCharacterAbility"));
  window->Close();
  EXPECT_FALSE(window->IsOpen());
  EXPECT_EQ(Switch(RightSubWindow::kPackage, "SubWindowSwitch"), 0);
}

TEST_F(RightSubWindowTest, MachineSkillListsShowTheShoulderMarksOnlyBeyondTenIcons) {
  std::vector<SkillBytes> bytes;
  for (uint16_t code = 1; code <= 11; ++code) bytes.emplace_back(code);
  for (const int n : {10, 11}) {
    Military::Member* member = NewMember(GameStateTest::kUnit, GameStateTest::kPilot);
    FakeUnit unit;
    for (int i = 0; i < n; ++i) unit.extraAbilities.emplace_back(bytes[i].bytes.data());
    member->setUnit(&unit);
    auto window = Ready();
    window->ShowMachineSkills(member->getMachine(), 0);
    ASSERT_TRUE(window->IsOpen()) << n;
    EXPECT_EQ(Switch(RightSubWindow::kListLayout, "TitleSwitch"), 2);
    EXPECT_EQ(window->GetCount(), n);
    EXPECT_EQ(Loop("DetailLoop"), 4);
    EXPECT_EQ(Loop("SkillListLoop"), 10);
    EXPECT_EQ(Visible("IsVisibleL1"), n > 10) << n;
    EXPECT_EQ(Visible("IsVisibleR1"), n > 10) << n;
    if (n == 11) {
      // Up from the first skill wraps to the last, both windows at the end.
      Sounds();
      window->Step(-1);
      EXPECT_EQ(window->GetSelected(), 10);
      EXPECT_EQ(window->GetListTop(), 7);
      EXPECT_EQ(window->GetSkillTop(), 1);
      EXPECT_EQ(Sounds(), Names{kStep});
      window->Step(+1);  // and down from the last back to the first
      EXPECT_EQ(window->GetSelected(), 0);
      EXPECT_EQ(window->GetListTop(), 0);
      EXPECT_EQ(window->GetSkillTop(), 0);
      for (int i = 0; i < 5; ++i) window->Step(+1);
      EXPECT_EQ(window->GetSelected(), 5);
      EXPECT_EQ(window->GetListTop(), 2);  // the four-row window follows
      EXPECT_EQ(window->GetSkillTop(), 0);
    }
    window->Close();
    member->clearUnit();
  }
}

TEST_F(RightSubWindowTest, CharacterSkillsKeepFourRowsAndFiveFromFiveSkillsOn) {
  Military::Character* character = NewCharacter(GameStateTest::kPilot);
  auto window = Ready();
  window->ShowCharacterSkills(character, 0);
  ASSERT_TRUE(window->IsOpen());
  const int skills = character->countLearnedSkills();
  ASSERT_LT(skills, 5);
  EXPECT_EQ(window->GetCount(), 4);  // the empty rows can be walked too
  EXPECT_EQ(Loop("DetailLoop"), 4);
  EXPECT_EQ(Switch(RightSubWindow::kListLayout, "TitleSwitch"), 4);
  window->Step(-1);
  EXPECT_EQ(window->GetSelected(), 3);
  EXPECT_EQ(window->GetListTop(), 0);
}

TEST_F(RightSubWindowTest, HoldAbilitiesListTheUnitsHoldSlots) {
  Military::Member* member = NewMember(GameStateTest::kUnit, GameStateTest::kPilot);
  struct HoldUnit : FakeUnit {
    int holds = 0;
    int GetHoldAbilityCount() const override { return holds; }
  } unit;
  member->setUnit(&unit);
  auto window = Ready();
  window->ShowHoldAbilities(member->getPilot(), 1);
  EXPECT_FALSE(window->IsOpen());  // none held
  unit.holds = 2;
  window->ShowHoldAbilities(member->getPilot(), 1);
  ASSERT_TRUE(window->IsOpen());
  EXPECT_EQ(window->GetCount(), 2);
  EXPECT_EQ(window->GetSelected(), 1);
  EXPECT_EQ(window->GetListTop(), 0);
  EXPECT_EQ(Loop("DetailLoop"), 2);
  EXPECT_EQ(Switch(RightSubWindow::kListLayout, "TitleSwitch"), 5);
  window->Close();
  member->clearUnit();
}

}  // namespace
}  // namespace CommonLayout
