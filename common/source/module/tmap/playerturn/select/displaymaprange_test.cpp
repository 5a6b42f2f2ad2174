#include "common/source/module/tmap/playerturn/select/displaymaprange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/playerturn/input/rdowninformation.h"
#include "common/source/module/tmap/playerturn/input/teaminformation.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/module/tmap/view/range/animatedarearenderer.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr float kRangeFrame = 1.0f / 60.0f;
constexpr uint32_t kPadCancel = MapControllerOperation::kPadCancel;
constexpr uint32_t kPointerSecondary = 0x2;
// Wall time a test waits at most for the areas or a layout (a few dozen
// frames suffice when the machine is free).
constexpr auto kRangeWaitLimit = std::chrono::seconds(60);
constexpr size_t kRangeOption = 19;

// Two player groups headed by warships on a 16 x 12 plain, the first
// with a unit in its team, an enemy unit and an enemy warship whose
// machine relays energy to allies within 3 squares: the player cancels on a
// unit in the top input state, which opens its lower-right information
// and with it the map range display. The player's warships carry only
// their shield, so that they show no ability area of their own (the
// sample warship's EN irradiation would add one).
class DisplayMapRangeTest : public MoveTest::MoveStageTest {
 protected:
  static void SetUpTestSuite() { PrepareWorld("unit(src, 'G1300W00100')['abilities'] = [40]"); }
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<std::vector<uint16_t>> cells(12,
                                                   std::vector<uint16_t>(16, MoveTest::kPlainCell));
    std::vector<MoveTest::MoveUnitRecord> units = {
        {0, true, false, MoveTest::kPlayerShip, 3, 3, "W", "G1300C00200"},
        {0, false, true, MoveTest::kPlayerUnit, 3, 6, "U"}};
    AddToFirstTeam(&units);
    units.insert(units.end(), {{0, true, false, MoveTest::kPlayerShip, 12, 8, "W2", "G1300C00200"},
                               {3, true, false, MoveTest::kEnemyUnit, 13, 2, "E"},
                               {3, true, false, MoveTest::kEnemyShip, 8, 10, "EW"}});
    ASSERT_NE(world_->Build(2, cells, units), nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    first_ = new FirstCommandOperation();
    first_->SetStage(world_->GetStage());
    registry_.AddTask(first_, 0);
    overlay_ = new DisplayUnitInformation();
    registry_.AddTask(overlay_, 0);
    registry_.MergeNewTasks();
    savedOption_ = SystemBuffer::GetConfigParameter().Get(kRangeOption);
    Input::SetDeviceSource([this](Input::ButtonState& b, Input::MouseState& m, float) {
      b = Input::ButtonState{};
      b.triggered = held_ & ~previous_;
      b.released = previous_ & ~held_;
      b.held = held_;
      m = Input::MouseState{};
      m.released = pointerReleased_;
      previous_ = held_;
    });
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    SystemBuffer::GetConfigParameter().Set(kRangeOption, savedOption_);
    MoveStageTest::TearDown();
  }

  void Frame(uint32_t held = 0, uint32_t pointerReleased = 0) {
    held_ = held;
    pointerReleased_ = pointerReleased;
    RunInputFrame(kRangeFrame);
  }
  // Cancel on the unit's cell, then frames until its display shows.
  DisplayMapRange* OpenOn(const char* label) {
    map_->SetCursorCell(world_->Labelled(label)->cell);
    Frame(kPadCancel);
    Frame();
    auto* display = dynamic_cast<DisplayMapRange*>(registry_.FindTask(DisplayMapRange::kTypeId));
    testsupport::RunFramesUntil(
        [&] { return display == nullptr || display->GetPhase() == DisplayMapRange::kPhaseShowing; },
        [this] { Frame(); }, kRangeWaitLimit);
    return display;
  }
  Unit* U(const char* label) { return world_->Labelled(label); }
  // Further units of the first warship's team, after "U".
  virtual void AddToFirstTeam(std::vector<MoveTest::MoveUnitRecord>* units) const { (void)units; }

  FirstCommandOperation* first_ = nullptr;
  DisplayUnitInformation* overlay_ = nullptr;
  uint32_t pointerReleased_ = 0;
  uint8_t savedOption_ = 0;
};

// The team panel's sample layout held by the layout manager while it
// lives; Ready() once loaded.
class TeamPanelLayout {
 public:
  TeamPanelLayout() : zip_(LayoutSample::BuildTeamInformationPackage()) {
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip_.data()), zip_.size(),
                              TeamInformation::kLayoutName);
    testsupport::RunFramesUntil([&] { return Ready(); }, [&] { layouts.UpdateNoInput(0.0f); },
                                kRangeWaitLimit);
  }
  ~TeamPanelLayout() {
    LayoutAnime::GetGlobalManager().RemoveLayout(TeamInformation::kLayoutName, true);
  }
  TeamPanelLayout(const TeamPanelLayout&) = delete;
  TeamPanelLayout& operator=(const TeamPanelLayout&) = delete;
  bool Ready() const {
    return LayoutAnime::GetGlobalManager().IsPackageReady(TeamInformation::kLayoutName);
  }

 private:
  std::string zip_;
};

TEST_F(DisplayMapRangeTest, CancelOnAUnitShowsItsGroupsRangesUntilCancelledAgain) {
  // The group's list comes with the range display.
  const TeamPanelLayout layout;
  ASSERT_TRUE(layout.Ready());
  overlay_->displayMode = DisplayUnitInformation::kModeEffect;
  DisplayMapRange* display = OpenOn("U");
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(display->GetPhase(), DisplayMapRange::kPhaseShowing);
  auto* information =
      dynamic_cast<RDownInformation*>(registry_.FindTask(RDownInformation::kTypeId));
  ASSERT_NE(information, nullptr);
  TeamInformation* list = information->GetTeamInformation();
  ASSERT_NE(list, nullptr);
  testsupport::RunFramesUntil(
      [&] {
        return information->GetTeamInformation() != list ||
               list->GetPanelState() == TeamInformation::kShown;
      },
      [this] { Frame(); }, kRangeWaitLimit);
  ASSERT_EQ(information->GetTeamInformation(), list);
  ASSERT_EQ(list->GetPanelState(), TeamInformation::kShown);
  EXPECT_EQ(information->GetModeState(), RDownInformation::kActive);
  // The warship heads its group's list; the unit follows in its team.
  EXPECT_EQ(list->GetUnits(), (std::vector<Unit*>{U("W"), U("U")}));
  EXPECT_EQ(TeamInformation::GetRole(*U("W")), TeamInformation::kRoleWarship);
  EXPECT_EQ(TeamInformation::GetRole(*U("U")), TeamInformation::kRoleTeam0);
  // Two units: the pad does not scroll the list.
  Frame(MapControllerOperation::kPadDown);
  Frame();
  EXPECT_EQ(list->GetTopIndex(), 0);
  for (int i = 0; i < 12; ++i) Frame();
  EXPECT_FLOAT_EQ(list->GetAlpha(), 1.0f);
  // The unit, its group's warship and the player's other warship; never
  // the enemy.
  const std::vector<Unit*> expected = {U("U"), U("W"), U("W2")};
  EXPECT_EQ(display->GetUnits(), expected);
  EXPECT_NE(display->GetMoveRangeRenderer(), nullptr);
  EXPECT_EQ(overlay_->displayMode, DisplayUnitInformation::kModeBars);
  // The group's warship gives its captain's command area; the other
  // group's warship none (only a warship sees it in command view).
  ASSERT_GT(U("W")->GetCaptainCommandRange(), 0);
  const auto& children = display->GetCommandRenderer().GetChildren();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(display->GetBucketCounts()[0], 1);
  // A single kind fades in over 0.1 s and stays.
  for (int i = 0; i < 12; ++i) Frame();
  EXPECT_FLOAT_EQ(children[0]->alpha, 1.0f);
  // The group's pieces pulse.
  EXPECT_LT(U("W")->pieceAlpha, 1.0f);
  // A right click closes it: the overlay and the pieces come back.
  Frame(0, kPointerSecondary);
  Frame();
  Frame();
  EXPECT_EQ(registry_.FindTask(DisplayMapRange::kTypeId), nullptr);
  EXPECT_EQ(registry_.FindTask(RDownInformation::kTypeId), nullptr);
  EXPECT_EQ(registry_.FindTask(TeamInformation::kTypeId), nullptr);
  EXPECT_EQ(overlay_->displayMode, DisplayUnitInformation::kModeEffect);
  for (const char* label : {"U", "W", "W2"}) EXPECT_FLOAT_EQ(U(label)->pieceAlpha, 1.0f) << label;
}

// The option hides the command areas; the areas of abilities stay. The
// enemy warship's energy relay (ability 60, 3 squares) is its own
// recovery area, shown in the main unit's recovery bucket over the cells
// within its reach.
TEST_F(DisplayMapRangeTest, TheRangeOptionHidesTheCommandAreasButNotAbilityAreas) {
  struct Case {
    const char* label;
    uint8_t option;
    size_t areas;
    bool recovery;
  } cases[] = {{"W", 0, 1, false}, {"W", 1, 0, false}, {"W", 2, 0, false}, {"EW", 1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.option));
    SystemBuffer::GetConfigParameter().Set(kRangeOption, c.option);
    DisplayMapRange* display = OpenOn(c.label);
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->GetPhase(), DisplayMapRange::kPhaseShowing);
    EXPECT_EQ(display->GetCommandRenderer().GetChildren().size(), c.areas);
    EXPECT_EQ(display->GetRenderers().size(), c.areas + (c.recovery ? 1u : 0u));
    if (c.recovery) {
      ASSERT_EQ(display->GetRenderers().size(), 1u);
      const auto* relay =
          dynamic_cast<const TextureAnimeRangeRenderer*>(display->GetRenderers().front());
      ASSERT_NE(relay, nullptr);
      EXPECT_EQ(relay->GetKind(), TextureAnimeRangeRenderer::kRecovery);
      EXPECT_EQ(relay->GetTypeId(), DisplayMapRange::kMainTypeId);
      EXPECT_EQ(display->GetBucket(), 6);
      EXPECT_EQ(display->GetBucketCounts()[6], 1);
      // Within 3 steps of (8, 10) on the plain, cut by the map's bottom
      // edge at row 11: 25 cells less the 3 + 1 of rows 12 and 13.
      EXPECT_EQ(relay->GetSprites().size(), 21u);
      // It animates through the display: a single kind fades in and stays.
      for (int i = 0; i < 12; ++i) Frame();
      EXPECT_FLOAT_EQ(relay->alpha, 1.0f);
      EXPECT_NE(relay->GetFrame(), 0) << "the frames run";
    }
    Frame(kPadCancel);
    Frame();
    Frame();
    ASSERT_EQ(registry_.FindTask(DisplayMapRange::kTypeId), nullptr);
  }
}

// The first team also holds a carrier platform (the SFS "G1300U00300")
// at (4, 6), which "U" (here with a pilot) may ride.
class DisplayMapRangeRiderTest : public DisplayMapRangeTest {
 protected:
  void AddToFirstTeam(std::vector<MoveTest::MoveUnitRecord>* units) const override {
    units->back().pilot = "G1300C00300";
    units->push_back({0, false, false, "G1300U00300", 4, 6, "C", "G1300C00100"});
  }
};

// A unit riding its carrier platform is listed once, through the rider,
// whose row shows its pilot's chip and the platform's; the platform has no
// row of its own, and the warship's row shows no platform.
TEST_F(DisplayMapRangeRiderTest, ARiderIsListedOnceWithItsPlatformsChip) {
  const TeamPanelLayout layout;
  ASSERT_TRUE(layout.Ready());
  Unit* platform = U("C");
  Unit* rider = U("U");
  ASSERT_NE(platform, nullptr);
  ASSERT_TRUE(platform->IsCarrierPlatform());
  ASSERT_EQ(platform->GetGroupRecord(), U("W")->GetGroupRecord());
  // The rider steps onto the platform's cell and is taken up.
  ASSERT_TRUE(map_->MoveUnitTo(rider, platform->cell.x, platform->cell.y, false, 2, false));
  ASSERT_EQ(rider->mount, platform);
  ASSERT_EQ(map_->GetCell(platform->cell)->occupant, platform);

  ASSERT_NE(OpenOn("C"), nullptr);
  auto* information =
      dynamic_cast<RDownInformation*>(registry_.FindTask(RDownInformation::kTypeId));
  ASSERT_NE(information, nullptr);
  TeamInformation* list = information->GetTeamInformation();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(
      testsupport::RunFramesUntil([&] { return list->GetPanelState() == TeamInformation::kShown; },
                                  [this] { Frame(); }, kRangeWaitLimit));
  EXPECT_EQ(list->GetUnits(), (std::vector<Unit*>{U("W"), rider}));

  LayoutAnime::LayAniPackage* package =
      LayoutAnime::GetGlobalManager().FindPackage(TeamInformation::kLayoutName);
  ASSERT_NE(package, nullptr);
  auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(TeamInformation::kLayoutName,
                                                                     "UnitLoop");
  ASSERT_NE(loop, nullptr);
  ASSERT_EQ(loop->GetLoopCount(), 2);
  const auto visible = [&](const char* name) {
    const LayoutAnime::LayoutNodeBase* node = package->FindNode(TeamInformation::kLayoutName, name);
    return node != nullptr && node->IsVisible();
  };
  const struct {
    const char* what;
    bool selected, pilot, platformChip;
  } kRows[] = {{"the warship", false, true, false}, {"the rider", true, true, true}};
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(kRows[row].what);
    // The row as the loop fills it before drawing it.
    loop->SetCurrentIndex(row);
    loop->CallItemCallback();
    EXPECT_EQ(visible("IsSelectedUnit"), kRows[row].selected);
    EXPECT_EQ(visible("IsVisibleCharacter"), kRows[row].pilot);
    EXPECT_EQ(visible("IsVisibleSfs"), kRows[row].platformChip);
  }
}

}  // namespace
}  // namespace TMap
