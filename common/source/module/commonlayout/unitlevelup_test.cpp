#include "common/source/module/commonlayout/unitlevelup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using GameStateTest::kUnit;
using Names = std::vector<std::string>;

using Input::kAccelerate;
using Input::kCancel;
using Input::kConfirm;
using Input::kDown;
using Input::kLeft;
using Input::kReset;
using Input::kRight;
using Input::kRight1;
constexpr int kAttack = 2;
constexpr const char* kLevelupLayout = UnitLevelup::kPackageName;

// Machine growth: the player's units step HP by 500, EN by 5 and the
// others by 3; a step costs 3 points up to a value of 99 (HP: 9,900), 5
// up to 150 and 9 beyond.
std::string GrowthTable() {
  DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kMachineGrowthList, 28);
  const size_t rowsAt = 28;
  t.U16(rowsAt, 500).U8(rowsAt + 2, 1).U8(rowsAt + 3, 5).U8(rowsAt + 4, 3).U8(rowsAt + 5, 3);
  t.U8(rowsAt + 6, 3).U8(rowsAt + 7, 0);
  const size_t pointsAt = rowsAt + 8;
  for (size_t level = 2; level <= 99; ++level) t.U32(pointsAt + 4 * (level - 2), 10000);
  const size_t costsAt = pointsAt + 4 * 98;
  const int16_t bounds[] = {99, 150, 999};
  const uint8_t costs[] = {3, 5, 9};
  for (size_t i = 0; i < 3; ++i)
    t.U16(costsAt + 4 * i, static_cast<uint16_t>(bounds[i]))
        .U8(costsAt + 4 * i + 2, costs[i])
        .U8(costsAt + 4 * i + 3, 0);
  t.S32(8, 1)
      .U32(20, static_cast<uint32_t>(pointsAt))
      .S32(16, 3)
      .U32(24, static_cast<uint32_t>(costsAt));
  return t.Bytes();
}

// The fixture's machines with kUnit at HP 3,000 and 100 in the rest.
std::string MachineTable() {
  std::string bytes = GameStateTest::Machines();
  for (size_t offset : {62, 64, 66, 68}) {
    bytes[32 + offset] = 100;
    bytes[32 + offset + 1] = 0;
  }
  return bytes;
}

// A listed unit of the campaign with its earned points, on the sample
// "unitLevelup", "unitLevelupEffect" and "dialog" packages and the
// panel's sounds.
class UnitLevelupTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    if (HasFatalFailure()) return;
    GameState::releasePools();
    Database::ReleaseResidentData();
    DatabaseTest::WriteResidentFiles(folder_,
                                     {{Database::kMachineSpecList, MachineTable()},
                                      {Database::kMachineGrowthList, GrowthTable()},
                                      {Database::kCharacterSpecList, GameStateTest::Characters()},
                                      {Database::kAbilitySpecList, GameStateTest::Abilities()}});
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(GameState::initPools());
    folder_.Write(Briefing::kSystemConstantsPath,
                  "CorrectionShoot_Max = 15 CorrectionGuard_Max = 100 "
                  "CorrectionCommand_Max = 100 CorrectionKf_Max = 100 "
                  "MS_ListMax = 8");
    ASSERT_TRUE(BriefingConstants());
    allocateBriefingBuffers();
    resetBriefingBuffers();
    const int32_t slot =
        Briefing::BBUnitList::CreateAddList(Database::FindMachineSpec(kUnit), -1, false);
    ASSERT_GE(slot, 0);
    machine_ = Briefing::BBUnitList::GetMachine(slot);
    ASSERT_NE(machine_, nullptr);
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name :
         {"sa00010.hqa", "sa00040.hqa", "sa00130.hqa", "sa00140.hqa", "sa00200.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    // The unit's status picture, so that its load ends.
    folder_.Write("data/images/unit_status/G1300U00100_status.txd",
                  LayoutSample::BuildConsentPage("G1300U00100_status", 0, 1));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Register(UnitLevelup::kPackageName, LayoutSample::BuildUnitLevelupPackage());
    Register(UnitLevelup::kEffectPackageName, LayoutSample::BuildUnitLevelupEffectPackage());
    Register(CommonDialog::kPackageName, LayoutSample::BuildDialogPackage());
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Sound::Finalize();
    resetBriefingBuffers();
    GameStateFixture::TearDown();
  }
  static void Register(const char* name, const std::string& zip) {
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), name);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(name); ++frame)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(name)) << name;
  }
  static LayoutAnime::LayAniPackage* Package() {
    return LayoutAnime::GetGlobalManager().FindPackage(kLevelupLayout);
  }
  static std::string Text(const char* node) {
    return Package()->GetNodeText(kLevelupLayout, node)->GetText();
  }
  // One frame of 1/30 s with `repeat` in the repeat mask (and newly
  // pressed with `fresh`), `held` held.
  static void Step(UnitLevelup& panel, uint32_t repeat = 0, uint32_t held = 0, bool fresh = true) {
    Input::ButtonState buttons{};
    buttons.repeat = repeat;
    buttons.triggered = fresh ? repeat : 0;
    buttons.held = repeat | held;
    Input::MouseState mouse{};
    TaskUpdateParam param{&buttons, &mouse, 1.0f / 30.0f};
    LayoutAnime::GetGlobalManager().UpdateNoInput(1.0f / 30.0f);
    panel.Update(&param);
  }
  static void Until(UnitLevelup& panel, int32_t state, uint32_t pad = 0) {
    for (int frame = 0; frame < 300 && panel.GetState() != state; ++frame) {
      // The picture is read on the file threads.
      if (panel.GetState() == UnitLevelup::kPicture)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Step(panel, pad);
    }
    ASSERT_EQ(panel.GetState(), state);
  }
  static void Open(UnitLevelup& panel) {
    Until(panel, UnitLevelup::kInput);
    SoundTest::TakePlayedEffects();
  }
  // Moves the cursor down to a row.
  static void To(UnitLevelup& panel, int row) {
    while (panel.GetCursor() < row) Step(panel, kDown);
    SoundTest::TakePlayedEffects();
  }
  // The pips of a row: the child each gauge pip shows.
  static std::vector<int> Pips(UnitLevelup& panel, int row, int count) {
    std::vector<int> pips;
    for (int i = 0; i < count; ++i) {
      panel.OnGaugeItem(row, i);
      pips.push_back(Package()->GetNodeSwitch(kLevelupLayout, "GaugeSwitch")->GetSwitchIndex());
    }
    return pips;
  }
  void Earn(int32_t points) { Briefing::BBUnitList::SetUnitGetPoint(machine_, points); }
  int32_t Allocation(int p) const { return Briefing::GetMachineGrowthPoint(p, machine_); }

  Military::Machine* machine_ = nullptr;
};

TEST_F(UnitLevelupTest, PointsFillTheGaugeBuyAStepWithItsEffectAndConfirmingRaisesTheMachine) {
  Earn(20);
  UnitLevelup panel(machine_, machine_->level, 100, false);
  Open(panel);
  EXPECT_EQ(Text("PointValue"), "２０");
  EXPECT_EQ(Package()->GetNodeSwitch(kLevelupLayout, "IsMap")->GetSwitchIndex(), 1);
  EXPECT_FALSE(Package()->GetNodeBase(kLevelupLayout, "LevelupHeader")->IsVisible());
  EXPECT_EQ(Package()->GetNodeSwitch(kLevelupLayout, "UnitTexSwitch")->GetSwitchIndex(), 1);
  // HP steps are priced by the value in hundreds: 3,000 costs 3.
  EXPECT_EQ(panel.GetShownStepCost(0), 3);
  EXPECT_EQ(panel.GetShownStepCost(kAttack), 5);

  To(panel, kAttack);
  for (int i = 0; i < 4; ++i) Step(panel, kRight);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Names(4, "sa00130.hqa"));
  EXPECT_EQ(panel.GetShownPartial(kAttack), 4);
  EXPECT_EQ(Allocation(kAttack), 4);
  EXPECT_EQ(Pips(panel, kAttack, 6), (std::vector<int>{3, 3, 3, 3, 1, 0}));

  // The fifth point completes the step: the effect plays on a full gauge
  // and no input is taken until it ends.
  Step(panel, kRight);
  EXPECT_EQ(panel.GetState(), UnitLevelup::kEffect);
  EXPECT_EQ(panel.GetShownPartial(kAttack), 5);
  EXPECT_EQ(panel.GetSteps(kAttack), 0);
  Step(panel, kRight);
  EXPECT_EQ(Allocation(kAttack), 5);
  Until(panel, UnitLevelup::kInput);
  EXPECT_EQ(panel.GetSteps(kAttack), 1);
  EXPECT_EQ(panel.GetShownPartial(kAttack), 0);
  EXPECT_EQ(panel.GetShownStepCost(kAttack), 5);  // 103 still costs 5
  EXPECT_EQ(panel.GetRemainingPoints(), 15);
  EXPECT_EQ(Text("PointValue"), "１５");
  panel.OnStatusItem(kAttack);
  EXPECT_EQ(Text("StatusTotal"), "１００");
  EXPECT_EQ(Text("AddStatus"), "１０３");
  EXPECT_EQ(Text("AddValuePerLevel"), "１");

  // Confirm moves to Next, a second confirm closes with the zoom and
  // applies the step.
  Step(panel, kConfirm);
  EXPECT_EQ(panel.GetCursor(), UnitLevelup::kNextPlace);
  Step(panel, kConfirm);
  EXPECT_EQ(panel.GetState(), UnitLevelup::kClosing);
  Until(panel, UnitLevelup::kFinished);
  EXPECT_EQ(machine_->attackPoints, 3);
  EXPECT_EQ(machine_->getBaseAttack(), 103);
  EXPECT_EQ(Allocation(kAttack), 5);
  panel.Release();
}

TEST_F(UnitLevelupTest, RemovingThePointThatCompletedAStepTakesTheStepBack) {
  Earn(20);
  UnitLevelup panel(machine_, machine_->level, 0, false);
  Open(panel);
  To(panel, kAttack);
  for (int i = 0; i < 5; ++i) Step(panel, kRight);
  Until(panel, UnitLevelup::kInput);
  Step(panel, kLeft);
  EXPECT_EQ(panel.GetSteps(kAttack), 0);
  EXPECT_EQ(panel.GetShownStepCost(kAttack), 5);
  EXPECT_EQ(panel.GetShownPartial(kAttack), 4);
  EXPECT_EQ(Pips(panel, kAttack, 5), (std::vector<int>{3, 3, 3, 3, 1}));
  // Never below the allocation found at opening.
  for (int i = 0; i < 6; ++i) Step(panel, kLeft);
  EXPECT_EQ(Allocation(kAttack), 0);
  EXPECT_EQ(panel.GetRemainingPoints(), 20);
}

TEST_F(UnitLevelupTest, FastMovesCrossAsManyStepsAsTheirLimitAllows) {
  struct Case {
    const char* what;
    int32_t earned;
    uint32_t key, held;
    int32_t allocated;  // attack points spent by the move
    int steps;          // steps bought (the last one after its effect)
  };
  const Case cases[] = {
      {"Right with Accelerate fills the row to its next step", 40, kRight, kAccelerate, 5, 1},
      {"Right with Accelerate and fewer points spends them all", 3, kRight, kAccelerate, 3, 0},
      {"Right1 crosses at most ten steps", 200, kRight1, 0, 50, 10},
      {"Right1 with Accelerate spends everything", 200, kRight1, kAccelerate, 200, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int p = 0; p < 5; ++p) Briefing::SetMachineGrowthPoint(p, machine_, 0);
    Earn(c.earned);
    UnitLevelup panel(machine_, machine_->level, 0, false);
    Open(panel);
    To(panel, kAttack);
    Step(panel, c.key, c.held);
    if (panel.GetState() == UnitLevelup::kEffect) Until(panel, UnitLevelup::kInput);
    EXPECT_EQ(Allocation(kAttack), c.allocated);
    EXPECT_EQ(panel.GetSteps(kAttack), c.steps);
    EXPECT_EQ(panel.GetRemainingPoints(), c.earned - c.allocated);
  }
}

TEST_F(UnitLevelupTest, CancellingAsksUnlessNothingChangedAndRestoresTheAllocations) {
  Earn(20);
  {
    // In the management menu nothing changed: closing at once.
    UnitLevelup panel(machine_, machine_->level, 0, false);
    Open(panel);
    Step(panel, kCancel);
    EXPECT_EQ(panel.GetState(), UnitLevelup::kClosing);
    EXPECT_EQ(panel.GetDialog(), nullptr);
    EXPECT_EQ(SoundTest::TakePlayedEffects(), Names{"sa00040.hqa"});
    Until(panel, UnitLevelup::kFinished);
    EXPECT_EQ(machine_->attackPoints, 0);
  }
  {
    // After changes the question comes; its first answer restores.
    UnitLevelup panel(machine_, machine_->level, 0, false);
    Open(panel);
    To(panel, kAttack);
    for (int i = 0; i < 7; ++i) Step(panel, kRight);
    Until(panel, UnitLevelup::kInput);
    Step(panel, kCancel);
    ASSERT_EQ(panel.GetState(), UnitLevelup::kCancelDialog);
    ASSERT_NE(panel.GetDialog(), nullptr);
    EXPECT_EQ(panel.GetDialog()->GetText(), UnitLevelup::kCancelQuestion);
    Until(panel, UnitLevelup::kClosing, kConfirm);
    EXPECT_TRUE(panel.IsCancelled());
    Until(panel, UnitLevelup::kFinished);
    EXPECT_EQ(Allocation(kAttack), 0);
    EXPECT_EQ(machine_->attackPoints, 0);
  }
  {
    // On the map every cancel asks; the second answer keeps the points.
    UnitLevelup panel(machine_, machine_->level - 1, 3000, true);
    Open(panel);
    EXPECT_EQ(Package()->GetNodeSwitch(kLevelupLayout, "IsMap")->GetSwitchIndex(), 0);
    Step(panel, kRight);
    Step(panel, kCancel);
    ASSERT_EQ(panel.GetState(), UnitLevelup::kCancelDialog);
    Until(panel, UnitLevelup::kInput, kCancel);
    EXPECT_EQ(Allocation(0), 1);
    // A reset is not offered on the map.
    Step(panel, kReset);
    EXPECT_EQ(panel.GetState(), UnitLevelup::kInput);
    EXPECT_EQ(panel.GetDialog(), nullptr);
  }
}

TEST_F(UnitLevelupTest, AResetRefundsEveryPointAllocatedAtOpeningForCapital) {
  // Ten attack points held at opening: two complete steps already on the
  // machine (100 -> 103 -> 106).
  Earn(30);
  Briefing::SetMachineGrowthPoint(kAttack, machine_, 10);
  machine_->attackPoints = 6;
  Briefing::SetCapital(100);
  {
    // 750 is more than the capital: the notice, and nothing changes.
    UnitLevelup panel(machine_, machine_->level, 0, false);
    Open(panel);
    EXPECT_EQ(panel.GetResetCost(), 750);
    EXPECT_EQ(Package()->GetNodeSwitch(kLevelupLayout, "IsEnableReset")->GetSwitchIndex(), 1);
    EXPECT_EQ(Text("RedCost"), "７５０");
    Step(panel, kReset);
    ASSERT_EQ(panel.GetState(), UnitLevelup::kNoCapitalDialog);
    EXPECT_EQ(panel.GetDialog()->GetText(), UnitLevelup::kNoCapitalNotice);
    Until(panel, UnitLevelup::kInput, kConfirm);
    EXPECT_EQ(Allocation(kAttack), 10);
  }
  Briefing::SetCapital(1000);
  UnitLevelup panel(machine_, machine_->level, 0, false);
  Open(panel);
  EXPECT_EQ(panel.GetShownPartial(kAttack), 0);
  EXPECT_EQ(Text("Cost"), "７５０");
  EXPECT_EQ(Text("RemainCapital"), "２５０");
  // Points moved before the reset do not change its price.
  To(panel, 0);
  Step(panel, kRight);
  Step(panel, kReset);
  ASSERT_EQ(panel.GetState(), UnitLevelup::kResetDialog);
  EXPECT_EQ(panel.GetDialog()->GetText(), UnitLevelup::kResetQuestion);
  Until(panel, UnitLevelup::kResetAnimation, kConfirm);
  EXPECT_TRUE(panel.IsResetApplied());
  Until(panel, UnitLevelup::kClosing);
  EXPECT_EQ(Text("PointValue"), "３０");
  Until(panel, UnitLevelup::kFinished);
  for (int p = 0; p < 5; ++p) EXPECT_EQ(Allocation(p), 0) << p;
  EXPECT_EQ(panel.GetSteps(kAttack), -2);
  EXPECT_EQ(machine_->attackPoints, 0);
  EXPECT_EQ(Briefing::GetCapital(), 250);
}

TEST_F(UnitLevelupTest, HoldTimersFollowTheFirstHeldButtonAndReleasingClearsThem) {
  UnitLevelup panel(machine_, machine_->level, 0, false);
  Open(panel);
  // Right wins over Left, R2 and L2; the others' timers restart.
  panel.OnPointButtonHold(0, 1);  // L2
  panel.UpdateHoldTimers(1.0f);
  EXPECT_EQ(panel.GetActiveHoldBit(), UnitLevelup::kL2Bit);
  EXPECT_FLOAT_EQ(panel.GetHoldTimer(3), 1.0f);
  panel.OnPointButtonHold(2, 1);  // Right as well
  panel.OnPointButtonHold(1, 2);  // not the first pointer button: ignored
  panel.UpdateHoldTimers(2.0f);
  panel.UpdateHoldTimers(2.0f);
  EXPECT_EQ(panel.GetActiveHoldBit(), UnitLevelup::kRightBit);
  EXPECT_FLOAT_EQ(panel.GetHoldTimer(0), 4.0f);
  EXPECT_FLOAT_EQ(panel.GetHoldTimer(3), 0.0f);
  // Leaving the button lets go but keeps the timers; releasing clears them.
  panel.OnPointButtonLeave();
  panel.UpdateHoldTimers(1.0f);
  EXPECT_EQ(panel.GetActiveHoldBit(), 0);
  EXPECT_FLOAT_EQ(panel.GetHoldTimer(0), 4.0f);
  panel.OnPointButtonRelease(1);
  EXPECT_FLOAT_EQ(panel.GetHoldTimer(0), 0.0f);
}

TEST_F(UnitLevelupTest, AfterALevelUpTheLevelsShowAndWithoutPackagesThePanelWaits) {
  Earn(5);
  machine_->level = 4;
  UnitLevelup panel(machine_, 2, 3000, true);
  Open(panel);
  EXPECT_TRUE(Package()->GetNodeBase(kLevelupLayout, "LevelupHeader")->IsVisible());
  EXPECT_TRUE(Package()->GetNodeBase(kLevelupLayout, "AfterLevelFolder")->IsVisible());
  EXPECT_EQ(Text("BeforeLevel"), "２");
  EXPECT_EQ(Text("AfterLevel"), "４");
  EXPECT_EQ(Package()->GetNodeBase(kLevelupLayout, "Root")->GetPriority(), 3000);
  panel.Release();

  LayoutAnime::GetGlobalManager().ResetTextureCache();
  UnitLevelup waiting(machine_, 4, 0, false);
  for (int frame = 0; frame < 5; ++frame) Step(waiting);
  EXPECT_EQ(waiting.GetState(), UnitLevelup::kWaiting);
}

}  // namespace
}  // namespace CommonLayout
