#include "common/source/module/commonlayout/detailstatus.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/source/module/commonlayout/detailcharacterstatus.h"
#include "common/source/module/commonlayout/detailrightwindow.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/testsupport/statusfixture.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

using GameStateTest::FakeUnit;
using GameStateTest::kPilot;
using StatusTest::Names;

using TaskTest::kFrame;
constexpr const char* kNoValue = "－－";

class DetailWindowTest : public StatusTest::StatusFixture {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    if (HasFatalFailure()) return;
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{100922, kNoValue}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
  }
  void TearDown() override {
    screen_.reset();
    Language::ReleaseAllTables();
    StatusFixture::TearDown();
  }

  // The screen opened on the record and shown.
  StatusBase& Show(Military::Machine* machine, Military::Character* character) {
    screen_ = std::make_unique<StatusBase>();
    screen_->Open(machine, character, nullptr, 10, machine == nullptr, StatusBaseMode::kList);
    for (int frame = 0; frame < 60; ++frame) {
      Input::ButtonState buttons{};
      Input::MouseState mouse{};
      screen_->Update(buttons, mouse, kFrame);
    }
    EXPECT_EQ(screen_->GetState(), StatusBase::kInput);
    return *screen_;
  }
  static LayoutAnime::LayoutNodeText* Text(const char* layout, const char* node) {
    return Package(layout)->GetNodeText(layout, node);
  }
  static LayoutAnime::LayoutNodeBase* Node(const char* layout, const char* node) {
    return Package(layout)->GetNodeBase(layout, node);
  }
  static float Width(const char* layout, const char* node) {
    return Package(layout)->GetNodeFillRect(layout, node)->GetSize().width;
  }

  std::unique_ptr<StatusBase> screen_;
};

constexpr const char* kMachinePage = DetailStatus::kPackage;
constexpr const char* kCharacterPage = DetailCharacterStatus::kPackage;
constexpr const char* kTroop = "troopInformation";

TEST_F(DetailWindowTest, StatusIconsFollowTheMachineAndKeepToFourSlots) {
  const struct {
    Database::SpecId spec;
    std::array<int32_t, 4> icons;
    int count;
  } cases[] = {
      // All five conditions hold: the fifth (carries a platform) is left out.
      {StatusTest::kUnit, {1, 5, 2, 3}, 4},
      {StatusTest::kLarge, {-1, -1, -1, -1}, 0},
      {StatusTest::kCarrier, {-1, -1, -1, -1}, 0},
  };
  for (const auto& c : cases) {
    std::array<int32_t, 4> icons{};
    EXPECT_EQ(DetailStatus::CollectIcons(NewMachine(c.spec), &icons), c.count);
    EXPECT_EQ(icons, c.icons);
  }
  // Without the extra action a kUnit shows all four other icons.
  Military::Member* member = NewMember(StatusTest::kUnit, kPilot);
  FakeUnit unit;
  unit.state = GameState::UnitState::kNoExtraAction;
  member->setUnit(&unit);
  std::array<int32_t, 4> icons{};
  EXPECT_EQ(DetailStatus::CollectIcons(member->getMachine(), &icons), 4);
  EXPECT_EQ(icons, (std::array<int32_t, 4>{1, 5, 3, 4}));
  member->clearUnit();
}

TEST_F(DetailWindowTest, AWarshipHasSixCrewPagesAndLeavesAtBothEnds) {
  Military::Machine* ship = NewMachine(GameStateTest::kShip);
  DetailStatus window(nullptr, ship, 10);
  EXPECT_EQ(window.GetPageCount(), 6);
  const struct {
    int from;
    uint32_t key;
    bool leaves;
    int to;
  } steps[] = {{0, 0x20, true, -1}, {5, 0x08, true, 6}, {2, 0x08, false, 3}, {3, 0x20, false, 2}};
  for (const auto& s : steps) {
    window.SetCursor(s.from);
    Input::ButtonState buttons{};
    buttons.repeat = s.key;
    Sounds();
    EXPECT_EQ(window.HandleInput(buttons), s.leaves) << s.from;
    EXPECT_EQ(window.GetCursor(), s.to);
    EXPECT_EQ(Sounds(), Names{"sa00130.hqa"});
  }
  window.ResetCursor(false);  // entered from the right: the last crew page
  EXPECT_EQ(window.GetCursor(), 5);
  window.ResetCursor(true);
  EXPECT_EQ(window.GetCursor(), 0);
}

TEST_F(DetailWindowTest, TheMachinePageShowsLevelExperienceAndBonusStyles) {
  Military::Member* member = NewMember(StatusTest::kUnit, kPilot);
  Military::Machine* machine = member->getMachine();
  machine->level = Military::Machine::kMaxLevel;
  Show(machine, member->getPilot());
  // Level 99: the experience shows the next-level value and the gauge is full.
  EXPECT_STREQ(Text(kMachinePage, "CurrentExp")->GetText(),
               Text(kMachinePage, "MaxExp")->GetText());
  EXPECT_FLOAT_EQ(Width(kMachinePage, "ExpGauge"), 240.0f);
  EXPECT_TRUE(Node(kMachinePage, "IsPlayer")->IsVisible());
  EXPECT_FALSE(Node(kMachinePage, "ScoreFolder")->IsVisible());
  EXPECT_EQ(Package(kMachinePage)->GetNodeLoop(kMachinePage, "IconStatusLoop")->GetLoopCount(), 4);
  // No attack bonus: white and no up-mark.
  const LayoutAnime::Color4 colour = Node(kMachinePage, "AttackColor")->GetColor();
  EXPECT_FLOAT_EQ(colour.g, 1.0f);
  EXPECT_FALSE(Node(kMachinePage, "IsAttackUp")->IsVisible());
}

TEST_F(DetailWindowTest, ACarrierPlatformShowsNoLevelNoEnAndNoStats) {
  Military::Member* member = NewMember(StatusTest::kCarrier, Database::SpecId());
  Show(member->getMachine(), nullptr);
  for (const char* node : {"Level", "CurrentEN", "MaxEN", "Attack", "Defense", "Mobility"})
    EXPECT_STREQ(Text(kMachinePage, node)->GetText(), kNoValue) << node;
  EXPECT_FLOAT_EQ(Width(kMachinePage, "ENGauge"), 0.0f);
  EXPECT_FALSE(Node(kMachinePage, "EN")->IsVisible());
  EXPECT_FALSE(Node(kMachinePage, "IsPlayer")->IsVisible());
  EXPECT_EQ(Package(kMachinePage)->GetNodeSwitch(kMachinePage, "IsSfs")->GetSwitchIndex(), 0);
}

TEST_F(DetailWindowTest, BonusStylesColourTheSignAndShowTheMark) {
  LayoutAnime::LayoutNodeBase* colour = Node(kMachinePage, "DefenseColor");
  LayoutAnime::LayoutNodeText* sign = Text(kMachinePage, "DefenseSign");
  LayoutAnime::LayoutNodeBase* up = Node(kMachinePage, "IsDefenseUp");
  const struct {
    int32_t bonus;
    float r, g, b;
    const char* sign;
    bool up;
  } cases[] = {{0, 1.0f, 1.0f, 1.0f, "", false},
               {12, 0.39f, 0.78f, 1.0f, "（＋", true},
               {-3, 1.0f, 0.39f, 0.0f, "（－", true}};
  for (const auto& c : cases) {
    sign->SetText("", false);
    DetailStatus::SetBonusStyle(colour, sign, up, c.bonus);
    const LayoutAnime::Color4 got = colour->GetColor();
    EXPECT_FLOAT_EQ(got.r, c.r) << c.bonus;
    EXPECT_FLOAT_EQ(got.g, c.g) << c.bonus;
    EXPECT_FLOAT_EQ(got.b, c.b) << c.bonus;
    EXPECT_STREQ(sign->GetText(), c.sign);
    EXPECT_EQ(up->IsVisible(), c.up);
  }
}

TEST_F(DetailWindowTest, TheCharacterPageShowsExperienceTensionAndStats) {
  Military::Character* character = NewCharacter(kPilot);
  character->level = Military::Character::kMaxLevel;
  Show(nullptr, character);
  EXPECT_STREQ(Text(kCharacterPage, "CurrentExp")->GetText(),
               Text(kCharacterPage, "MaxExp")->GetText());
  EXPECT_FLOAT_EQ(Width(kCharacterPage, "ExpGauge"), 240.0f);
  EXPECT_TRUE(Node(kCharacterPage, "LevelFolder")->IsVisible());
  EXPECT_FALSE(Node(kCharacterPage, "TeamText")->IsVisible());  // no group
  EXPECT_FALSE(Node(kCharacterPage, "BoardingInfo")->IsVisible());
  EXPECT_STREQ(Text(kCharacterPage, "MaxMP")->GetText(), "４００");
  EXPECT_FALSE(Node(kCharacterPage, "IsCommandUp")->IsVisible());
}

TEST_F(DetailWindowTest, ACharacterWithoutTensionMaximumShowsTheRedRectOnly) {
  Military::Character* character = Pool(0)->allocCharacter();  // no spec: maximum 0
  Show(nullptr, character);
  EXPECT_FLOAT_EQ(Width(kCharacterPage, "RedRect"), 172.0f);
  EXPECT_FLOAT_EQ(Node(kCharacterPage, "TensionCursorOffset")->GetPosition().x, 0.0f);
}

TEST_F(DetailWindowTest, DecidingOnACharacterWithoutMachineIsRefused) {
  Military::Character* character = NewCharacter(kPilot);
  StatusBase& screen = Show(nullptr, character);
  screen.GetCharacterWindow()->ResetCursor(true);
  Sounds();
  const DetailSelection selection = screen.GetCharacterWindow()->Decide();
  EXPECT_EQ(selection.record, nullptr);
  EXPECT_EQ(Sounds(), Names{"sa00070.hqa"});
}

TEST_F(DetailWindowTest, TheRightWindowOffersHoldAbilitiesOnlyWhenTheUnitHoldsThem) {
  struct HoldUnit : FakeUnit {
    int holds = 0;
    int GetHoldAbilityCount() const override { return holds; }
  };
  for (const int holds : {0, 2}) {
    Military::Member* member = NewMember(StatusTest::kUnit, kPilot);
    HoldUnit unit;
    unit.holds = holds;
    member->setUnit(&unit);
    StatusBase& screen = Show(nullptr, member->getPilot());
    DetailRightWindow* right = screen.GetRightWindow();
    EXPECT_EQ(right->GetTabCount(), holds > 0 ? 3 : 2) << holds;
    EXPECT_EQ(right->GetInformationId(), 3940);
    // Up from the first tab wraps to the last one on a fresh press.
    Input::ButtonState up{};
    up.triggered = up.repeat = 0x04;
    right->HandleVertical(up);
    EXPECT_EQ(right->GetTab(), holds > 0 ? 2 : 1) << holds;
    screen_.reset();
    member->clearUnit();
  }
}

}  // namespace
}  // namespace CommonLayout

namespace CommonLayout {
namespace {

// A unit deployed on the map.
struct DeployedUnit : GameStateTest::FakeUnit {
  DeployedUnit() { hp = maxHp = 10; }
  bool IsDeployed() const override { return true; }
};

TEST_F(DetailWindowTest, TheTroopPageOfARaidGroupStartsOnItsMembersAndWrapsInATeam) {
  Military::Group* group = Pool(0)->getGroup(0);
  group->setRaid(true);
  Military::Member* first = NewMember(StatusTest::kUnit, kPilot);
  Military::Member* second = NewMember(StatusTest::kUnit, kPilot);
  ASSERT_TRUE(group->teams[0].setMember(0, first));
  ASSERT_TRUE(group->teams[0].setMember(1, second));
  DeployedUnit firstUnit, secondUnit;
  first->setUnit(&firstUnit);
  second->setUnit(&secondUnit);
  screen_ = std::make_unique<StatusBase>();
  screen_->Open(first->getMachine(), first->getPilot(), nullptr, 10, false, StatusBaseMode::kMap);
  for (int frame = 0; frame < 60; ++frame) {
    Input::ButtonState buttons{};
    Input::MouseState mouse{};
    screen_->Update(buttons, mouse, kFrame);
  }
  StatusBase& screen = *screen_;
  DetailRightWindow* right = screen.GetRightWindow();
  ASSERT_TRUE(right->CanToggleTroop());
  ASSERT_TRUE(screen.SetFocus(true));
  Input::ButtonState toggle{};
  toggle.triggered = 0x02;
  Input::MouseState mouse{};
  Sounds();
  screen.Update(toggle, mouse, kFrame);
  ASSERT_TRUE(right->IsTroopMode());
  EXPECT_EQ(Sounds(), Names{"sa00010.hqa"});
  EXPECT_EQ(right->GetInformationId(), 3651);
  EXPECT_EQ(right->GetCursor() / 100, 3);  // the members' section
  EXPECT_FALSE(Package(DetailRightWindow::kPackage)
                   ->GetNodeBase("troopInformation", "IsWsGroup")
                   ->IsVisible());
  // Up from the first slot wraps to the team's last slot.
  Input::ButtonState up{};
  up.triggered = up.repeat = 0x04;
  screen.Update(up, mouse, kFrame);
  EXPECT_EQ(right->GetCursor() / 10 % 10, 3);
  // Deciding on the first member's machine walks to it; an empty slot is
  // refused.
  Sounds();
  EXPECT_EQ(right->Decide().record, nullptr);
  EXPECT_EQ(Sounds(), Names{"sa00070.hqa"});
  right->SetCursor(300 + 10 * 1 + 0);  // team 1, second slot, machine column
  const DetailSelection selection = right->Decide();
  EXPECT_EQ(selection.record, second->getMachine());
  EXPECT_EQ(selection.kind, StatusHistoryEntry::kMachine);
  screen.Update(toggle, mouse, kFrame);  // and back off
  EXPECT_FALSE(right->IsTroopMode());
  screen_.reset();
  first->clearUnit();
  second->clearUnit();
}

}  // namespace
}  // namespace CommonLayout

namespace CommonLayout {
namespace {

// The troop grid of a raid group: every chip is filled by its loops as the
// package draws them, and the pointer entering a chip moves the cursor
// there.
TEST_F(DetailWindowTest, TheTroopGridShowsTheMembersChipsAndFollowsThePointer) {
  Military::Group* group = Pool(0)->getGroup(0);
  group->setRaid(true);
  Military::Member* first = NewMember(StatusTest::kUnit, kPilot);
  Military::Member* second = NewMember(StatusTest::kUnit, kPilot);
  ASSERT_TRUE(group->teams[0].setMember(0, first));
  ASSERT_TRUE(group->teams[0].setMember(1, second));
  DeployedUnit firstUnit, secondUnit;
  first->setUnit(&firstUnit);
  second->setUnit(&secondUnit);
  screen_ = std::make_unique<StatusBase>();
  screen_->Open(first->getMachine(), first->getPilot(), nullptr, 10, false, StatusBaseMode::kMap);
  Input::MouseState mouse{};
  for (int frame = 0; frame < 60; ++frame) {
    Input::ButtonState buttons{};
    screen_->Update(buttons, mouse, kFrame);
  }
  DetailRightWindow* right = screen_->GetRightWindow();
  ASSERT_TRUE(screen_->SetFocus(true));
  Input::ButtonState toggle{};
  toggle.triggered = 0x02;
  screen_->Update(toggle, mouse, kFrame);
  ASSERT_TRUE(right->IsTroopMode());
  ASSERT_EQ(right->GetCursor(), 300);

  LayoutAnime::LayAniPackage* package = Package(DetailRightWindow::kPackage);
  auto loop = [&](const char* name) { return package->GetNodeLoop(kTroop, name); };
  // The draw reaches the chip of team slot `slot`, column `column`.
  auto reach = [&](int slot, int column) {
    loop("TeamLoop")->SetCurrentIndex(slot / 4);
    loop("TeamLoop")->CallItemCallback();
    loop("MemberLoop")->SetCurrentIndex(slot % 4);
    loop("MemberLoop")->CallItemCallback();
    loop("MemberChipLoop")->SetCurrentIndex(column);
    loop("MemberChipLoop")->CallItemCallback();
  };
  LayoutAnime::LayoutNodeBase* chip = package->GetNodeBase(kTroop, "MemberChip");
  LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(kTroop, "MemberButton");
  const struct {
    int slot, column;
    bool shown;
    int buttonState;
  } cases[] = {
      {0, 0, true, 2},   // the first member's machine, under the cursor
      {0, 1, true, 0},   // its pilot
      {0, 2, false, 0},  // no SFS partner
      {1, 0, true, 0},   // the second member
      {2, 0, false, 0},  // an empty slot
      {5, 1, false, 0},  // the second team holds nobody
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot * 10 + c.column);
    reach(c.slot, c.column);
    EXPECT_EQ(chip->IsVisible(), c.shown);
    EXPECT_EQ(button->GetStateIndex(), c.buttonState);
  }
  reach(4, 0);
  EXPECT_EQ(package->GetNodeSwitch(kTroop, "TeamTextSwitch")->GetSwitchIndex(), 3)
      << "the second team of a raid group";

  // The pointer enters the second member's pilot chip.
  Sounds();
  reach(1, 1);
  LayoutAnime::PointerInputState& pointer = LayoutAnime::GetPointerInputState();
  const LayoutAnime::PointerInputState saved = pointer;
  const LayoutAnime::Rect r = button->GetLocalHitRect();
  pointer.current = {};
  pointer.current.x = (r.left + r.right) / 2.0f;
  pointer.current.y = (r.top + r.bottom) / 2.0f;
  pointer.previous[0] = r.right + 100.0f;
  pointer.previous[1] = r.bottom + 100.0f;
  button->UpdatePointer(r);
  pointer = saved;
  EXPECT_EQ(right->GetCursor(), 311);
  EXPECT_EQ(Sounds(), Names{"sa00130.hqa"});
  reach(1, 1);
  EXPECT_EQ(button->GetStateIndex(), 2) << "the chip under the cursor";

  screen_.reset();
  first->clearUnit();
  second->clearUnit();
}

TEST_F(DetailWindowTest, ListRowsWrapAndDecidingCrossFadesToTheDetailAndBack) {
  Military::Member* member = NewMember(StatusTest::kUnit, kPilot);
  StatusBase& screen = Show(member->getMachine(), member->getPilot());
  DetailRightWindow* right = screen.GetRightWindow();
  ASSERT_TRUE(screen.SetFocus(true));
  Input::ButtonState down{};
  down.repeat = 0x10;
  right->HandleVertical(down);  // the option parts tab
  right->Decide();              // into its three rows
  ASSERT_TRUE(right->HasListFocus());
  EXPECT_FALSE(right->CanDevelop());
  EXPECT_FALSE(right->CanProfile());
  Input::ButtonState up{};
  up.triggered = up.repeat = 0x04;
  Sounds();
  right->HandleVertical(up);  // up from the first row wraps to the last
  EXPECT_EQ(right->GetRow(), 2);
  EXPECT_EQ(Sounds(), Names{"sa00140.hqa"});

  right->Decide();  // the detail of the third part
  RightSubWindow& sub = right->GetSubWindow();
  ASSERT_TRUE(sub.IsOpen());
  EXPECT_EQ(sub.GetSelected(), 2);
  EXPECT_EQ(right->GetState(), DetailStatus::kSubWindowOpening);
  EXPECT_EQ(Sounds(), Names{"sa00010.hqa"});
  for (int frame = 0; frame < 30 && right->GetState() != DetailStatus::kShown; ++frame)
    right->Update(kFrame);
  EXPECT_EQ(right->GetState(), DetailStatus::kShown);
  const auto alpha = [](const char* node) {
    return Package(DetailRightWindow::kPackage)
        ->GetNodeBase(DetailRightWindow::kPackage, node)
        ->GetColor()
        .a;
  };
  EXPECT_FLOAT_EQ(alpha("SubWindowSwitch"), 1.0f);
  EXPECT_FLOAT_EQ(alpha("RightWindowSwitch"), 0.0f);
  EXPECT_EQ(right->GetInformationId(), 4050);

  right->Cancel();  // back to the list
  EXPECT_EQ(right->GetState(), DetailStatus::kSubWindowClosing);
  for (int frame = 0; frame < 30 && right->GetState() != DetailStatus::kShown; ++frame)
    right->Update(kFrame);
  EXPECT_FALSE(sub.IsOpen());
  EXPECT_TRUE(right->HasListFocus());
  EXPECT_FLOAT_EQ(alpha("RightWindowSwitch"), 1.0f);
  right->Cancel();  // out of the list
  EXPECT_FALSE(right->HasListFocus());
  EXPECT_TRUE(right->CanDevelop());
}

}  // namespace
}  // namespace CommonLayout
