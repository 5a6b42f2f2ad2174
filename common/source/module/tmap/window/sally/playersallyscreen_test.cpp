#include "common/source/module/tmap/window/sally/playersally.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/window/sally/playersallypoint.h"
#include "common/source/module/tmap/window/sally/testsupport/sortiestage.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr float kFrame = 1.0f / 59.94f;
constexpr auto kWaitLimit = std::chrono::seconds(30);

// The placement operation as the screen sees it: its flag byte, what the
// screen asked of it, and the screen's result read when the screen ends.
class TestSortieHost final : public Task, public SortieHost, public Task::EventListener {
 public:
  TestSortieHost() : Task(TaskType::kPlayerSallyOperation, false) {}
  void Update(const TaskParam& param) override { (void)param; }

  uint8_t GetSallyFlags() const override { return sallyFlags; }
  void SetRaidMode(bool raid) override {
    sallyFlags = static_cast<uint8_t>(raid ? sallyFlags | kRaidMode : sallyFlags & ~kRaidMode);
  }
  void SaveDeployment() override { ++saved; }
  void RestoreDeployment() override { ++restored; }
  bool IsRestoreReady(float frameSeconds) override {
    (void)frameSeconds;
    return true;
  }

  bool OnTaskEnd(Task* task) override {
    if (auto* screen = dynamic_cast<PlayerSally*>(task)) {
      ended = true;
      resultFlags = screen->flags;
      group = screen->groupIndex;
      point = screen->currentPoint;
      otherGroup = screen->otherGroupIndex;
      otherPoint = screen->otherPoint;
    }
    return false;
  }
  void OnTaskRemoved(Task* task) override { (void)task; }

  uint8_t sallyFlags = 0;
  int saved = 0;
  int restored = 0;
  bool ended = false;
  uint8_t resultFlags = 0;
  int group = -1;
  SortiePoint* point = nullptr;
  int otherGroup = -9;
  SortiePoint* otherPoint = nullptr;
};

// The question the screen asks: ends with the answer the test gives it.
class TestQuestion final : public Task {
 public:
  explicit TestQuestion(const char* messageKey)
      : Task(TaskType::kCommonDialog, false), key(messageKey) {}
  void Update(const TaskParam& param) override {
    (void)param;
    if (answer != 0) End();
  }
  std::string key;
  int8_t answer = 0;
};

TestQuestion* gAsked = nullptr;

// The screen on the sortie stage, its layout from the sample layouts and
// frames of pad input through the input layer.
class PlayerSallyScreenTest : public SortieStageTest {
 protected:
  void SetUp() override {
    SortieStageTest::SetUp();
    if (HasFatalFailure()) return;
    UseHeldButtons();
    PutWindowParts();
    std::ofstream(
        std::string("data/layout/external/") + LayoutSample::kGroupSallyPointLayoutName + ".zip",
        std::ios::binary)
        << LayoutSample::BuildExternalPackage(LayoutSample::kGroupSallyPointLayoutName);
    TutorialQueue().clear();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    zip_ = LayoutSample::BuildPlayerSallyScreenPackage();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip_.data()), zip_.size(),
                              PlayerSally::kLayoutName);
    for (int i = 0; i < 600 && !layouts.IsPackageReady(PlayerSally::kLayoutName); ++i)
      layouts.UpdateNoInput(0.0f);
    ASSERT_TRUE(layouts.IsPackageReady(PlayerSally::kLayoutName));
    gAsked = nullptr;
    PlayerSally::SetMapHooks(
        [](int32_t priority, const char* key) -> Task* {
          EXPECT_EQ(priority, PlayerSally::kDialogPriority);
          gAsked = new TestQuestion(key);
          return gAsked;
        },
        [](const Task* question) -> int8_t {
          return static_cast<const TestQuestion*>(question)->answer;
        },
        nullptr);
    host_ = new TestSortieHost;
    registry_.AddTask(host_, Task::kPriorityLast);
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    PlayerSally::SetMapHooks(nullptr, nullptr, nullptr);
    gAsked = nullptr;
    SortieStageTest::TearDown();
    TutorialQueue().clear();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.RemoveLayout(PlayerSally::kLayoutName, true);
    layouts.ResetTextureCache();
  }

  void Frame(uint32_t held) {
    held_ = held;
    RunInputFrame(kFrame);
  }
  void Press(uint32_t bit) {
    Frame(bit);
    Frame(0);
  }
  // A press, then frames until the screen takes input again (a group
  // change may first travel to another point).
  void Step(uint32_t bit) {
    Press(bit);
    ASSERT_TRUE(RunUntil([this] { return screen_->state == PlayerSally::kStateInput; }))
        << "state " << screen_->state;
  }
  // Frames until `done`, bounded by time (not by a frame count).
  bool RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kWaitLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Frame(0);
    }
    return true;
  }
  // The screen for the point and group, run until it takes input.
  PlayerSally* Open(const char* point, int group) {
    screen_ = new PlayerSally(point != nullptr ? Point(point) : nullptr, points_, group);
    screen_->SetEventListener(host_);
    registry_.AddTask(screen_, Task::kPriorityLast);
    EXPECT_TRUE(RunUntil([this] { return screen_->state == PlayerSally::kStateInput; }))
        << "state " << screen_->state;
    return screen_;
  }
  bool RunToEnd() {
    return RunUntil([this] { return host_->ended; });
  }
  int32_t HelpLine() const {
    int32_t id = -5;
    int32_t hide = 0;
    screen_->GetInformationMessageId(&id, &hide);
    return id;
  }

  std::string zip_;
  TestSortieHost* host_ = nullptr;
  PlayerSally* screen_ = nullptr;
};

TEST_F(PlayerSallyScreenTest, ConstructionKeepsTheGroupAndFindsThePointInTheList) {
  struct Case {
    const char* point;
    int group;
    int expectedGroup;
    int expectedCursor;
  } const cases[] = {
      {"P1", 2, 2, 1},
      {"R0", 7, 0, 2},
      {"P0", -1, 0, 0},
      {nullptr, 3, 3, 0},
  };
  for (const Case& c : cases) {
    const PlayerSally screen(c.point != nullptr ? Point(c.point) : nullptr, points_, c.group);
    EXPECT_EQ(screen.groupIndex, c.expectedGroup) << c.group;
    EXPECT_EQ(screen.pointCursor, c.expectedCursor) << (c.point != nullptr ? c.point : "none");
    EXPECT_EQ(screen.otherGroupIndex, -1);
    EXPECT_EQ(screen.otherPoint, nullptr);
  }
  SortiePoint stray = *Point("P0");
  stray.x = 9;
  const PlayerSally screen(&stray, points_, 0);
  EXPECT_EQ(screen.pointCursor, static_cast<int32_t>(points_.size())) << "not in the list";
}

TEST_F(PlayerSallyScreenTest, DecidingAGroupOnAFreePointEndsWithThatSortie) {
  Open("P0", 0);
  EXPECT_EQ(HelpLine(), PlayerSally::kHelpGroupRow);
  Press(PlayerSally::kPadDecide);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(host_->resultFlags & (PlayerSally::kFlagClosed | PlayerSally::kFlagStageStart), 0);
  EXPECT_EQ(host_->group, 0);
  EXPECT_EQ(host_->point, Point("P0"));
  EXPECT_EQ(host_->otherGroup, -1);
  EXPECT_EQ(host_->otherPoint, nullptr);
  EXPECT_EQ(gAsked, nullptr) << "nothing to confirm";
}

TEST_F(PlayerSallyScreenTest, GroupsThatCannotSortieAreRefusedAndTheListStays) {
  for (int group : {2, 3}) {  // out on a dispatch; no pilot
    SCOPED_TRACE(group);
    host_->ended = false;
    Open("P0", group);
    Press(PlayerSally::kPadDecide);
    for (int i = 0; i < 10; ++i) Frame(0);
    EXPECT_EQ(screen_->state, PlayerSally::kStateInput);
    EXPECT_FALSE(host_->ended);
    Press(PlayerSally::kPadClose);
    ASSERT_TRUE(RunToEnd());
  }
}

TEST_F(PlayerSallyScreenTest, CloseAndStageStartEndTheScreenWithTheirFlags) {
  // Close: the close key, whatever is placed.
  Open("P0", 0);
  Press(PlayerSally::kPadClose);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(host_->resultFlags & (PlayerSally::kFlagClosed | PlayerSally::kFlagStageStart),
            PlayerSally::kFlagClosed);

  // The stage start is refused until the operation has a group placed,
  // from the cancel key and from the bottom row's button alike.
  host_->ended = false;
  Open("P0", 0);
  Press(PlayerSally::kPadCancelStart);
  for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Step(PlayerSally::kPadDown));
  ASSERT_EQ(screen_->groupIndex, PlayerSally::kBottomRow);
  ASSERT_EQ(screen_->buttonColumn, 0);
  Press(PlayerSally::kPadDecide);
  for (int i = 0; i < 10; ++i) Frame(0);
  EXPECT_EQ(screen_->state, PlayerSally::kStateInput);
  EXPECT_FALSE(host_->ended);
  host_->sallyFlags |= SortieHost::kPlaced;
  Press(PlayerSally::kPadDecide);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(host_->resultFlags & (PlayerSally::kFlagClosed | PlayerSally::kFlagStageStart),
            PlayerSally::kFlagStageStart);

  host_->ended = false;
  Open("P1", 1);
  Press(PlayerSally::kPadCancelStart);
  ASSERT_TRUE(RunToEnd());
  EXPECT_NE(host_->resultFlags & PlayerSally::kFlagStageStart, 0) << "cancel asks for the start";
}

TEST_F(PlayerSallyScreenTest, TheCursorWalksTheRowsAndTheHelpLineFollows) {
  Open("P0", 0);
  struct Move {
    uint32_t pad;
    int group;
    int column;
    int32_t help;
  } const steps[] = {
      {PlayerSally::kPadUp, PlayerSally::kBottomRow, 0, PlayerSally::kHelpStageStart},  // wraps
      {PlayerSally::kPadNextColumn, PlayerSally::kBottomRow, 1, PlayerSally::kHelpBriefing},
      {PlayerSally::kPadNextColumn, PlayerSally::kBottomRow, 0, PlayerSally::kHelpStageStart},
      {PlayerSally::kPadPreviousColumn, PlayerSally::kBottomRow, 1, PlayerSally::kHelpBriefing},
      {PlayerSally::kPadPreviousColumn, PlayerSally::kBottomRow, 0, PlayerSally::kHelpStageStart},
      {PlayerSally::kPadDown, 0, 0, PlayerSally::kHelpGroupRow},  // wraps
      {PlayerSally::kPadDown, 1, 0, PlayerSally::kHelpGroupRow},
      {PlayerSally::kPadUp, 0, 0, PlayerSally::kHelpGroupRow},
  };
  for (const Move& s : steps) {
    ASSERT_NO_FATAL_FAILURE(Step(s.pad));
    EXPECT_EQ(screen_->groupIndex, s.group) << s.pad;
    EXPECT_EQ(screen_->buttonColumn, s.column) << s.pad;
    EXPECT_EQ(HelpLine(), s.help) << s.pad;
  }
}

TEST_F(PlayerSallyScreenTest, MovingToARaidGroupJumpsToTheRaidPointOfTheOrdinal) {
  Open("P0", 0);
  Press(PlayerSally::kPadDown);  // group 1, a raid group
  ASSERT_TRUE(RunUntil([this] { return screen_->state == PlayerSally::kStateInput; }));
  EXPECT_EQ(screen_->currentPoint, Point("R0"));
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{4, 1})) << "the map cursor went to the point";
  Press(PlayerSally::kPadUp);  // back to the ordinary group
  ASSERT_TRUE(RunUntil([this] { return screen_->state == PlayerSally::kStateInput; }));
  EXPECT_EQ(screen_->currentPoint, Point("P0"));

  // An occupied point keeps the screen where it is.
  ASSERT_NO_FATAL_FAILURE(Put("E1", 1, 1));
  Press(PlayerSally::kPadDown);
  ASSERT_TRUE(RunUntil([this] { return screen_->state == PlayerSally::kStateInput; }));
  EXPECT_EQ(screen_->currentPoint, Point("P0"));
}

TEST_F(PlayerSallyScreenTest, AGroupStandingElsewhereIsMovedOnlyWhenThePlayerSaysSo) {
  ASSERT_NO_FATAL_FAILURE(Put("g0", 1, 4));  // group 0 stands at P1
  Open("P0", 0);
  Press(PlayerSally::kPadDecide);
  ASSERT_TRUE(RunUntil([] { return gAsked != nullptr; }));
  EXPECT_EQ(gAsked->key, kSortieMoveGroupKey);
  EXPECT_EQ(screen_->state, PlayerSally::kStateDialog);
  gAsked->answer = 2;  // no: back to the list
  ASSERT_TRUE(RunUntil([this] { return screen_->state == PlayerSally::kStateInput; }));
  EXPECT_FALSE(host_->ended);

  gAsked = nullptr;
  Press(PlayerSally::kPadDecide);
  ASSERT_TRUE(RunUntil([] { return gAsked != nullptr; }));
  gAsked->answer = 1;  // yes
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(host_->group, 0);
  EXPECT_EQ(host_->point, Point("P0"));
  EXPECT_EQ(host_->otherPoint, Point("P1"));
  EXPECT_EQ(host_->otherGroup, -1);
}

TEST_F(PlayerSallyScreenTest, AnotherGroupInTheWayIsNamedForDisplacement) {
  ASSERT_NO_FATAL_FAILURE(Put("g1", 5, 1));  // the raid group stands at R0
  Open("P0", 0);
  Press(PlayerSally::kPadDecide);
  ASSERT_TRUE(RunUntil([] { return gAsked != nullptr; }));
  EXPECT_EQ(gAsked->key, kSortieDisplaceGroupKey);
  gAsked->answer = 1;
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(host_->otherGroup, 1);
  EXPECT_EQ(host_->otherPoint, nullptr);
}

TEST_F(PlayerSallyScreenTest, WithoutAPointDecideTravelsToAFreePointOfTheGroupsKindFirst) {
  ASSERT_NO_FATAL_FAILURE(Put("E1", 4, 1));  // R0 taken
  Open(nullptr, 1);
  Press(PlayerSally::kPadDecide);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(host_->point, Point("R1")) << "the first free raid point";
  EXPECT_EQ(host_->group, 1);
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{4, 4}));
}

TEST_F(PlayerSallyScreenTest, TheOrdinalSwitchGoesToTheOtherPointOfTheSelectedKind) {
  Open("P0", 0);
  map_->SetCursorCell({1, 1});
  Press(PlayerSally::kPadNextPoint);
  ASSERT_TRUE(RunUntil([this] { return screen_->state == PlayerSally::kStateInput; }));
  EXPECT_EQ(screen_->currentPoint, Point("P1"));
  EXPECT_EQ(map_->GetCursorCell(), (CellPos{1, 4}));
  Press(PlayerSally::kPadPreviousPoint);
  ASSERT_TRUE(RunUntil([this] { return screen_->state == PlayerSally::kStateInput; }));
  EXPECT_EQ(screen_->currentPoint, Point("P0")) << "either shoulder goes to the other ordinal";
}

TEST_F(PlayerSallyScreenTest, TheBriefingRoomSavesAndRestoresThePlacementUnderAFade) {
  Open("P0", 2);
  Frame(PlayerSally::kPadBriefing);
  EXPECT_EQ(screen_->state, PlayerSally::kStateBriefingFade);
  EXPECT_EQ(HelpLine(), -1) << "no help line while the fade starts";
  Frame(0);
  ASSERT_NE(registry_.FindTask(TaskType::kSortieFade), nullptr) << "the cover";
  ASSERT_TRUE(RunUntil([this] { return screen_->state == PlayerSally::kStateInput; }));
  EXPECT_EQ(host_->saved, 1);
  EXPECT_EQ(host_->restored, 1);
  EXPECT_TRUE(RunUntil([this] { return registry_.FindTask(TaskType::kSortieFade) == nullptr; }))
      << "the cover went away";
}

TEST_F(PlayerSallyScreenTest, TheLayoutShowsTheOrdinalsAndTheStageStartButtonsLook) {
  using LayoutAnime::LayoutNodeButton;
  // Only ordinal-0 points: one ordinal row and no "L"/"R" mark.
  points_ = {Point("P0"), Point("R0")};
  Open("P0", 0);
  LayoutAnime::LayAniPackage* package = screen_->GetPackage();
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->GetNodeLoop(PlayerSally::kLayoutName, "LRLoop")->GetLoopCount(), 1);
  EXPECT_FALSE(package->FindNode(PlayerSally::kLayoutName, "IsVisibleLRIcon")->IsVisible());
  Press(PlayerSally::kPadClose);
  ASSERT_TRUE(RunToEnd());

  // Both ordinals: two rows and the mark. The stage-start button looks
  // disabled until the operation has a group placed (the rows set it up
  // while the layout draws).
  host_->ended = false;
  points_ = {Point("P0"), Point("P1"), Point("R0"), Point("R1")};
  Open("P0", 0);
  package = screen_->GetPackage();
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->GetNodeLoop(PlayerSally::kLayoutName, "LRLoop")->GetLoopCount(), 2);
  EXPECT_TRUE(package->FindNode(PlayerSally::kLayoutName, "IsVisibleLRIcon")->IsVisible());
  LayoutNodeButton* start = package->GetNodeButton(PlayerSally::kLayoutName, "StageStartButton");
  ASSERT_NE(start, nullptr);
  struct Look {
    bool placed;
    int state;
  } const looks[] = {
      {false, LayoutNodeButton::kDisabled},
      {true, LayoutNodeButton::kNormal},
      {false, LayoutNodeButton::kDisabled},
  };
  for (const Look& look : looks) {
    host_->sallyFlags = look.placed ? SortieHost::kPlaced : 0;
    package->Draw();
    EXPECT_EQ(start->GetStateIndex(), look.state) << look.placed;
  }
}

TEST_F(PlayerSallyScreenTest, TheMarkersAndTheOperationFollowTheSelectedGroupsKind) {
  auto* markers = new PlayerSallyPoint(&points_);
  registry_.AddTask(markers, Task::kPriorityLast);
  const auto extraOf = [this, markers](const char* name) -> int {
    for (const PlayerSallyPoint::Marker& m : markers->GetMarkers()) {
      if (m.point == Point(name) && m.kind == PlayerSallyPoint::Marker::kKindPoint)
        return m.showExtra;
    }
    return -1;
  };
  Open("P0", 0);
  ASSERT_FALSE(markers->GetMarkers().empty());
  EXPECT_EQ(markers->raidSelected, 0);
  EXPECT_EQ(host_->sallyFlags & SortieHost::kRaidMode, 0);
  EXPECT_EQ(extraOf("R0"), 0);

  ASSERT_NO_FATAL_FAILURE(Step(PlayerSally::kPadDown));  // the raid group
  EXPECT_EQ(screen_->currentPoint, Point("R0"));
  EXPECT_EQ(markers->raidSelected, 1);
  EXPECT_NE(host_->sallyFlags & SortieHost::kRaidMode, 0) << "the raid points are in use";
  EXPECT_EQ(extraOf("R0"), 1) << "the free raid point shows its further cells";
  EXPECT_EQ(extraOf("R1"), 0) << "only the current ordinal";

  // Leaving with nothing placed hides them again.
  Press(PlayerSally::kPadClose);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(extraOf("R0"), 0);
  EXPECT_EQ(markers->raidSelected, 1) << "the selection stays";
}

}  // namespace
}  // namespace TMap
