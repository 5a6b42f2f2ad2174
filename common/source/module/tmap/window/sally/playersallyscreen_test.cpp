#include "common/source/module/tmap/window/sally/playersally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/testsupport/pointerspots.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/window/sally/playersallypoint.h"
#include "common/source/module/tmap/window/sally/testsupport/sortiestage.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/input.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr float kSallyScreenFrame = 1.0f / 59.94f;
constexpr auto kSallyScreenWaitLimit = std::chrono::seconds(30);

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
  SallyPoint* point = nullptr;
  int otherGroup = -9;
  SallyPoint* otherPoint = nullptr;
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
class PlayerSallyScreenTest : public SortieStageTest, protected testsupport::PointerSpots {
 protected:
  PlayerSallyScreenTest()
      : PointerSpots([this](float x, float y, uint32_t pressed, uint32_t released) {
          PointerFrame(x, y, pressed, released);
        }) {}
  void SetUp() override {
    SortieStageTest::SetUp();
    if (HasFatalFailure()) return;
    // The pad from `held_`, the pointer from `pointer_` (idle: no position).
    Input::SetDeviceSource([this](Input::ButtonState& b, Input::MouseState& m, float) {
      b.triggered = held_ & ~previous_;
      b.repeat = b.triggered;
      b.released = previous_ & ~held_;
      b.held = held_;
      previous_ = held_;
      Input::ClearMouseState(m);
      m.x = pointer_.x;
      m.y = pointer_.y;
      m.triggered = m.held = pointer_.pressed;
      m.released = pointer_.released;
    });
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
    if (display_ != nullptr) {
      // What holds device objects goes before the device.
      Drawing::TextureCache::Clear();
      display_->Close();
      display_.reset();
    }
  }
  // A window and draw manager of the design size for the cases that place
  // the pointer on drawn buttons; false without a graphics device.
  bool OpenDisplay() {
    display_ = std::make_unique<LayoutTest::Screen>();
    if (display_->Open()) return true;
    display_.reset();
    return false;
  }

  void Frame(uint32_t held) {
    held_ = held;
    RunInputFrame(kSallyScreenFrame);
  }
  // A frame as the game runs one with the pointer at (x, y): the input
  // layer, the layout manager's pointer record, the tasks, then the screen
  // drawn by its own Draw (its buttons test the pointer where they are
  // drawn).
  void PointerFrame(float x, float y, uint32_t pressed = 0, uint32_t released = 0,
                    float seconds = kSallyScreenFrame) {
    held_ = 0;
    pointer_ = {x, y, pressed, released};
    Input::Update(&buttons_, &mouse_, 1.0f);
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.Update(seconds, mouse_);
    RunStageFrame(TaskParam{&buttons_, &mouse_, seconds, 0});
    // Looked up rather than kept: a closed screen is gone.
    Task* screen = registry_.FindTask(TaskType::kPlayerSally);
    const TaskParam drawing{&buttons_, &mouse_, seconds, 0};
    if (screen != nullptr && display_ != nullptr) {
      LayoutTest::Screen::Frame([screen, &drawing] { screen->Draw(drawing); });
    } else if (screen != nullptr) {
      screen->Draw(drawing);
    }
    pointer_ = {};
  }
  // Pointer frames until `done`, bounded by time.
  bool PointUntil(const Spot& at, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kSallyScreenWaitLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      PointerFrame(at.x, at.y);
    }
    return true;
  }
  bool InputAgain(const Spot& at) {
    return PointUntil(at, [this] { return screen_->state == PlayerSally::kStateInput; });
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
    const auto until = std::chrono::steady_clock::now() + kSallyScreenWaitLimit;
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

  struct PointerRecord {
    float x = Input::kNoPointer;
    float y = Input::kNoPointer;
    uint32_t pressed = 0;
    uint32_t released = 0;
  };
  PointerRecord pointer_;
  std::unique_ptr<LayoutTest::Screen> display_;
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
  SallyPoint stray = *Point("P0");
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

// The leader's picture: the warship picture for an ordinary group, the unit
// status picture for a raid group, both as the sample data writes them,
// each shown whole.
TEST_F(PlayerSallyScreenTest, TheLeadersPictureIsReadFromTheSampleDataPictures) {
  if (!OpenDisplay()) GTEST_SKIP() << "no graphics device";
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      std::filesystem::current_path().string(),
      "import menuimages; menuimages.build_machine_pictures('.')", &generated))
      << generated;
  native::testing::LogCapture logged;
  Open("P0", 0);
  struct Leader {
    int group;
    const char* texture;
    int width;
  } const leaders[] = {{0, "G1300W00100_lvup", 192}, {1, "G1300U00100_status", 128}};
  for (const Leader& l : leaders) {
    SCOPED_TRACE(l.group);
    if (l.group == 1) {
      ASSERT_NO_FATAL_FAILURE(Step(PlayerSally::kPadDown));
    }
    EXPECT_EQ(screen_->GetUnitTextureName(), l.texture);
    LayoutAnime::LayoutTexture* registry = screen_->unitTexture.get();
    ASSERT_TRUE(RunUntil([&] {
      return registry->HasDictionary(l.texture) && registry->FindDictionary(l.texture)->IsSettled();
    }));
    const LayoutAnime::DecorateTexture* dictionary = registry->FindDictionary(l.texture);
    EXPECT_TRUE(dictionary->IsLoaded());
    EXPECT_FALSE(dictionary->IsFailed());
    // The picture shows whole (the warship's is 192 x 96, the unit's
    // 128 x 96), not the layout's texel rectangle of it.
    ASSERT_NO_FATAL_FAILURE(Step(0));
    auto* image = screen_->GetPackage()->GetNodeSprite(PlayerSally::kLayoutName, "UnitImage");
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetTexture(), nullptr);
    ASSERT_NE(image->GetTexture()->Get(), nullptr);
    EXPECT_EQ(image->GetTextureSize().width, float(l.width));
    EXPECT_EQ(image->GetTextureSize().height, 96.0f);
    EXPECT_EQ(image->GetTexture()->Get()->GetWidth(), uint32_t(l.width));
  }
  EXPECT_FALSE(logged.Contains("テクスチャ辞書を読めません")) << logged.Text();
  std::filesystem::remove_all("data/images/ws_lvup");
  std::filesystem::remove_all("data/images/unit_status");
}

TEST_F(PlayerSallyScreenTest, ThePointerMovesTheCursorOverTheRowsAndTheBottomButtons) {
  if (!OpenDisplay()) GTEST_SKIP() << "no graphics device";
  Open("P0", 0);
  const std::vector<Spot> rows = DrawnSpots(PlayerSally::kLayoutName, "GroupButton");
  ASSERT_EQ(rows.size(), 4u) << "one group button per row";
  const std::vector<Spot> start = DrawnSpots(PlayerSally::kLayoutName, "StageStartButton");
  const std::vector<Spot> briefing = DrawnSpots(PlayerSally::kLayoutName, "BriefingButton");
  ASSERT_EQ(start.size(), 1u);
  ASSERT_EQ(briefing.size(), 1u);
  struct Move {
    Spot at;
    int group;
    int column;
    int32_t help;
    const char* point;  // where the screen stands after the move
  } const moves[] = {
      {rows[1], 1, 0, PlayerSally::kHelpGroupRow, "R0"},  // the raid group's point
      {briefing[0], PlayerSally::kBottomRow, 1, PlayerSally::kHelpBriefing, "R0"},
      {start[0], PlayerSally::kBottomRow, 0, PlayerSally::kHelpStageStart, "R0"},
      {rows[0], 0, 0, PlayerSally::kHelpGroupRow, "P0"},
      {rows[2], 2, 0, PlayerSally::kHelpGroupRow, "P0"},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.group * 10 + m.column);
    Hover(m.at);
    ASSERT_TRUE(InputAgain(m.at)) << "state " << screen_->state;
    EXPECT_EQ(screen_->groupIndex, m.group);
    EXPECT_EQ(screen_->buttonColumn, m.column);
    EXPECT_EQ(HelpLine(), m.help);
    EXPECT_EQ(screen_->currentPoint, Point(m.point));
  }

  // A click on a row decides that group where the screen stands.
  Click(rows[0]);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(host_->resultFlags & (PlayerSally::kFlagClosed | PlayerSally::kFlagStageStart), 0);
  EXPECT_EQ(host_->group, 0);
  EXPECT_EQ(host_->point, Point("P0"));
}

TEST_F(PlayerSallyScreenTest, PointerClicksStartCloseAndOpenTheBriefingRoom) {
  if (!OpenDisplay()) GTEST_SKIP() << "no graphics device";
  // The stage-start button: refused until a group is placed, then it ends
  // the screen asking for the start.
  Open("P0", 0);
  Spot start = DrawnSpots(PlayerSally::kLayoutName, "StageStartButton").at(0);
  Click(start);
  for (int i = 0; i < 10; ++i) PointerFrame(start.x, start.y);
  EXPECT_EQ(screen_->state, PlayerSally::kStateInput);
  EXPECT_FALSE(host_->ended);
  EXPECT_EQ(screen_->groupIndex, PlayerSally::kBottomRow);
  host_->sallyFlags |= SortieHost::kPlaced;
  Click(start);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(host_->resultFlags & (PlayerSally::kFlagClosed | PlayerSally::kFlagStageStart),
            PlayerSally::kFlagStageStart);

  // The close mark and the second pointer's release anywhere close it.
  struct CloseCase {
    const char* what;
    bool mark;
  } const closes[] = {{"close mark", true}, {"second pointer", false}};
  for (const CloseCase& c : closes) {
    SCOPED_TRACE(c.what);
    host_->ended = false;
    Open("P0", 0);
    std::vector<Spot> mark = DrawnSpots("Xmark_button", "Button");
    ASSERT_EQ(mark.size(), 1u) << "the close mark takes the pointer";
    if (c.mark) {
      Click(mark[0]);
    } else {
      Click(Spot{900.0f, 900.0f}, Input::kSecondPointer);
    }
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(host_->resultFlags & (PlayerSally::kFlagClosed | PlayerSally::kFlagStageStart),
              PlayerSally::kFlagClosed);
  }

  // The briefing button: the room under its fade, then the list again.
  host_->ended = false;
  Open("P0", 2);
  const Spot briefing = DrawnSpots(PlayerSally::kLayoutName, "BriefingButton").at(0);
  Click(briefing);
  ASSERT_TRUE(PointUntil(briefing, [this] { return host_->restored == 1; }));
  ASSERT_TRUE(InputAgain(briefing));
  EXPECT_EQ(host_->saved, 1);
  EXPECT_FALSE(host_->ended);
  EXPECT_EQ(screen_->groupIndex, PlayerSally::kBottomRow);
  EXPECT_EQ(screen_->buttonColumn, 1);
}

TEST_F(PlayerSallyScreenTest, TheOrdinalButtonsGoToThePointOfTheirOrdinal) {
  if (!OpenDisplay()) GTEST_SKIP() << "no graphics device";
  Open("P0", 0);
  const std::vector<Spot> ordinals = DrawnSpots(PlayerSally::kLayoutName, "GroupPointButton");
  // One row per ordinal up to the highest (the point T has ordinal 3).
  ASSERT_EQ(ordinals.size(), 4u);
  struct Case {
    int ordinal;
    const char* point;
    CellPos cursor;
  } const cases[] = {
      {1, "P1", {1, 4}},
      {1, "P1", {1, 4}},  // the ordinal shown stays
      {0, "P0", {1, 1}},
      {3, "P0", {1, 1}},  // only ordinals 0 and 1 are switched to
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ordinal);
    Click(ordinals[static_cast<size_t>(c.ordinal)]);
    ASSERT_TRUE(InputAgain(ordinals[static_cast<size_t>(c.ordinal)]));
    EXPECT_EQ(screen_->currentPoint, Point(c.point));
    EXPECT_EQ(map_->GetCursorCell(), c.cursor);
    EXPECT_EQ(screen_->groupIndex, 0) << "the group stays";
  }
  EXPECT_FALSE(host_->ended);
}

// The selected group's name, wider than its row, slides after a wait; the
// other rows' names stay at rest, and another group starts its own cycle.
// At rest each row's title, name, kind and state stand apart.
TEST_F(PlayerSallyScreenTest, TheSelectedGroupsLongNameSlidesAndTheOthersStay) {
  if (!OpenDisplay()) GTEST_SKIP() << "no graphics device";
  const std::string longName = "The First Long Range Expeditionary Group Of The Northern Fleet";
  const std::string saved = Briefing::GroupRecords::GetGroupRecordName(0);
  Briefing::GroupRecords::SetGroupRecordName(0, longName.c_str());
  Briefing::GroupRecords::SetGroupRecordName(1, "Raid");
  Briefing::GroupRecords::SetGroupRecordName(2, "Group of the West");
  // The rows' titles are the game's texts.
  ASSERT_TRUE(Language::LoadTable("messagestring"));
  Open("P0", 0);

  // The texts of every row drawn in one frame, by row (rows are the
  // layout's 96 units apart).
  struct Drawn {
    std::string node;
    std::string text;
    float left, right;
  };
  std::map<int, std::vector<Drawn>> rows;
  LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
    static const std::set<std::string> kRowTexts = {
        "group_text", "GroupNameText", "Raid", "Ship", "CannotSortie", "OnMap", "Dispatched"};
    if (t.layout == PlayerSally::kLayoutName && kRowTexts.count(t.node) != 0 && !t.text.empty())
      rows[static_cast<int>(t.top / 96.0f)].push_back({t.node, t.text, t.left, t.right});
  });
  PointerFrame(Input::kNoPointer, Input::kNoPointer);
  LayoutAnime::SetTextDrawObserver(nullptr);
  ASSERT_EQ(rows.size(), 4u);
  int titles = 0;
  for (const auto& [row, texts] : rows) {
    for (const Drawn& a : texts) {
      titles += a.node == "group_text" ? 1 : 0;
      for (const Drawn& b : texts) {
        if (&a == &b || a.left > b.left) continue;
        // A name too long for its box runs on (its marquee slides it
        // through); it still starts after the title.
        if (a.text == longName && b.node != "group_text") continue;
        EXPECT_LE(a.right, b.left) << a.node << " \"" << a.text << "\" runs into " << b.node
                                   << " \"" << b.text << "\" (row " << row << ")";
      }
    }
  }
  EXPECT_EQ(titles, 4) << "every row has its title";
  Language::UnloadTable("messagestring");

  // Where each row's name is drawn (left edge), in row order.
  const auto lefts = [this] {
    std::vector<float> drawn;
    LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& text) {
      if (text.layout == PlayerSally::kLayoutName && text.node == "GroupNameText")
        drawn.push_back(text.left);
    });
    PointerFrame(Input::kNoPointer, Input::kNoPointer);
    LayoutAnime::SetTextDrawObserver(nullptr);
    return drawn;
  };
  const std::vector<float> rest = lefts();
  ASSERT_EQ(rest.size(), 4u);
  ASSERT_NE(screen_->nameScroll, nullptr);
  EXPECT_GT(screen_->nameScroll->GetOverflow(), 0.0f);
  // Long frames (a slow machine's) through the wait before the slide.
  const auto until = std::chrono::steady_clock::now() + kSallyScreenWaitLimit;
  while (screen_->nameScroll->GetState() != CommonLayout::ScrollText::kSliding ||
         screen_->nameScroll->GetCurrentX() >= screen_->nameScroll->GetRestX() - 2.0f) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << screen_->nameScroll->GetState();
    PointerFrame(Input::kNoPointer, Input::kNoPointer, 0, 0, 0.1f);
  }
  const std::vector<float> sliding = lefts();
  ASSERT_EQ(sliding.size(), 4u);
  EXPECT_LT(sliding[0], rest[0] - 2.0f) << "the selected row's name moved left";
  for (size_t row = 1; row < 4; ++row) EXPECT_EQ(sliding[row], rest[row]) << row;

  // The short name of the next group does not slide; the long one is back.
  ASSERT_NO_FATAL_FAILURE(Step(PlayerSally::kPadDown));
  const std::vector<float> after = lefts();
  ASSERT_EQ(after.size(), 4u);
  ASSERT_NE(screen_->nameScroll, nullptr);
  EXPECT_EQ(screen_->nameScroll->GetOverflow(), 0.0f);
  EXPECT_EQ(after[0], rest[0]);
  EXPECT_EQ(after[1], rest[1]);
  Briefing::GroupRecords::SetGroupRecordName(0, saved.c_str());
  Briefing::GroupRecords::SetGroupRecordName(1, "");
  Briefing::GroupRecords::SetGroupRecordName(2, "");
}

// The options' shoulder-button choice: with the unit search on the second
// pair the points switch with that pair and the glyphs show its buttons;
// the other pair does nothing here.
TEST_F(PlayerSallyScreenTest, TheShoulderOptionMovesThePointSwitchAndItsGlyphs) {
  SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();
  struct Restore {
    SystemBuffer::ConfigParameter& options;
    uint8_t value;
    ~Restore() { options.Set(PlayerSally::kShoulderOptionByte, value); }
  } const restore{options, options.Get(PlayerSally::kShoulderOptionByte)};
  struct Case {
    uint8_t option;
    uint32_t idle;  // the pair that does not switch
    uint32_t next;
    int previousGlyph;
    int nextGlyph;
  } const cases[] = {
      {0, PlayerSally::kPadNextPointSecond, PlayerSally::kPadNextPoint,
       LayoutSample::kSortiePreviousPointGlyph, LayoutSample::kSortieNextPointGlyph},
      {1, PlayerSally::kPadNextPoint, PlayerSally::kPadNextPointSecond,
       PlayerSally::kPreviousPointSecondGlyph, PlayerSally::kNextPointSecondGlyph},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.option));
    options.Set(PlayerSally::kShoulderOptionByte, c.option);
    host_->ended = false;
    Open("P0", 0);
    map_->SetCursorCell({1, 1});
    LayoutAnime::LayAniPackage* package = screen_->GetPackage();
    ASSERT_NE(package, nullptr);
    auto* previous = package->GetNodeController(PlayerSally::kLayoutName, "L1Icon");
    auto* next = package->GetNodeController(PlayerSally::kLayoutName, "R1Icon");
    ASSERT_NE(previous, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(previous->GetButtonId(), c.previousGlyph);
    EXPECT_EQ(next->GetButtonId(), c.nextGlyph);
    Press(c.idle);
    Frame(0);
    EXPECT_EQ(screen_->state, PlayerSally::kStateInput);
    EXPECT_EQ(screen_->currentPoint, Point("P0")) << "the other pair does not switch";
    ASSERT_NO_FATAL_FAILURE(Step(c.next));
    EXPECT_EQ(screen_->currentPoint, Point("P1"));
    EXPECT_EQ(map_->GetCursorCell(), (CellPos{1, 4}));
    Press(PlayerSally::kPadClose);
    ASSERT_TRUE(RunToEnd());
  }
}

// A group row takes the pointer over its whole height: the row's title
// lies inside the row's button, and the pointer low on a row moves the
// cursor there.
TEST_F(PlayerSallyScreenTest, EachGroupRowTakesThePointerOverItsWholeHeight) {
  if (!OpenDisplay()) GTEST_SKIP() << "no graphics device";
  ASSERT_TRUE(Language::LoadTable("messagestring"));
  Open("P0", 0);
  const std::vector<Spot> rows = DrawnSpots(PlayerSally::kLayoutName, "GroupButton");
  const std::vector<Spot> titles = DrawnWords(PlayerSally::kLayoutName, "group_text");
  Language::UnloadTable("messagestring");
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_EQ(titles.size(), 4u);
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_LE(rows[r].top, titles[r].top);
    EXPECT_GE(rows[r].bottom, titles[r].bottom);
    EXPECT_LE(rows[r].left, titles[r].left);
    EXPECT_GE(rows[r].right, titles[r].right);
    if (r + 1 < rows.size()) {
      EXPECT_LE(rows[r].bottom, rows[r + 1].top) << "rows apart";
    }
  }
  // Rows 2, 3 and 0 (row 1, the raid group's, travels to its point).
  for (const size_t r : {size_t{2}, size_t{3}, size_t{0}}) {
    SCOPED_TRACE(r);
    Spot low = rows[r];
    low.y = rows[r].bottom - 4.0f;
    ASSERT_GT(low.y, titles[r].bottom) << "below the title";
    Hover(low);
    ASSERT_TRUE(InputAgain(low));
    EXPECT_EQ(screen_->groupIndex, static_cast<int>(r));
  }
}

// The cursor's row is seen: its plate, drawn under the row's texts, lies
// on that row only and follows the cursor.
TEST_F(PlayerSallyScreenTest, TheCursorsRowShowsItsPlate) {
  if (!OpenDisplay()) GTEST_SKIP() << "no graphics device";
  Open("P0", 0);
  // Once faded in.
  ASSERT_TRUE(
      RunUntil([this] { return !registry_.IsTimingActive(PlayerSally::kTimingFadeIn, screen_); }));
  Frame(0);
  LayoutAnime::LayAniPackage* package = screen_->GetPackage();
  ASSERT_NE(package, nullptr);
  // The first two rows into the small test window: the first row's
  // top-left corner at (10, 10), the next one 96 below.
  const std::vector<Spot> rows = DrawnSpots(PlayerSally::kLayoutName, "GroupButton");
  ASSERT_EQ(rows.size(), 4u);
  LayoutAnime::LayoutNodeBase* panel = package->FindNode(PlayerSally::kLayoutName, "Panel");
  ASSERT_NE(panel, nullptr);
  const auto at = panel->GetPosition();
  panel->SetPosition(at.x - rows[0].left + 10.0f, at.y - rows[0].top + 10.0f, true);
  // A point of each row below its texts and left of its chips.
  const auto plateShown = [this](int row) {
    std::array<int, 3> pixel{};
    Task* screen = screen_;
    const TaskParam drawing{&buttons_, &mouse_, kSallyScreenFrame, 0};
    LayoutTest::Screen::Frame(
        [screen, &drawing] { screen->Draw(drawing); },
        [&pixel, row] { pixel = LayoutTest::Screen::Pixel(300, 80 + 96 * row); });
    return LayoutTest::Near(pixel, (LayoutSample::kTitleRowFocused >> 16) & 0xFF,
                            (LayoutSample::kTitleRowFocused >> 8) & 0xFF,
                            LayoutSample::kTitleRowFocused & 0xFF, 8);
  };
  for (const int cursor : {0, 1}) {
    SCOPED_TRACE(cursor);
    while (screen_->groupIndex != cursor) ASSERT_NO_FATAL_FAILURE(Step(PlayerSally::kPadDown));
    for (int row = 0; row < 2; ++row) {
      if (row == cursor) {
        EXPECT_TRUE(plateShown(row)) << row;
      } else {
        EXPECT_FALSE(plateShown(row)) << row;
      }
    }
  }
}

// The player clicks the words: each label's middle lies on its button's
// hit (and on no other), and a click there on START (with a group placed)
// asks for the stage start, one on BRIEFING opens the room.
TEST_F(PlayerSallyScreenTest, AClickOnAButtonsWordsReachesTheButton) {
  if (!OpenDisplay()) GTEST_SKIP() << "no graphics device";
  Open("P0", 0);
  struct Pair {
    const char* button;
    const char* words;
  } const pairs[] = {{"StageStartButton", "StageStartText"},
                     {"BriefingButton", "BriefingText"},
                     {"GroupPointButton", "L"},
                     {"GroupPointButton", "R"}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.words);
    const std::vector<Spot> hits = DrawnSpots(PlayerSally::kLayoutName, p.button);
    const std::vector<Spot> words = DrawnWords(PlayerSally::kLayoutName, p.words);
    ASSERT_FALSE(words.empty());
    for (const Spot& w : words) {
      const int on = static_cast<int>(std::count_if(hits.begin(), hits.end(), [&w](const Spot& h) {
        return w.x >= h.left && w.x < h.right && w.y >= h.top && w.y < h.bottom;
      }));
      EXPECT_EQ(on, 1) << "words at " << w.x << "," << w.y;
    }
  }
  // Each ordinal row's letter and point mark lie whole inside their own
  // row's hit: no row and no shoulder glyph (left and right of the rows)
  // covers them.
  const std::vector<Spot> ordinalRows = DrawnSpots(PlayerSally::kLayoutName, "GroupPointButton");
  ASSERT_GE(ordinalRows.size(), 2u);
  for (size_t i = 1; i < ordinalRows.size(); ++i)
    EXPECT_LE(ordinalRows[i - 1].right, ordinalRows[i].left) << i;
  struct Words {
    const char* layout;
    const char* node;
  } const rowWords[] = {{PlayerSally::kLayoutName, "L"},
                        {PlayerSally::kLayoutName, "R"},
                        {LayoutSample::kGroupSallyPointLayoutName, "Free"}};
  for (const Words& r : rowWords) {
    SCOPED_TRACE(r.node);
    const std::vector<Spot> words = DrawnWords(r.layout, r.node);
    ASSERT_FALSE(words.empty());
    for (const Spot& w : words) {
      EXPECT_EQ(
          std::count_if(ordinalRows.begin(), ordinalRows.end(),
                        [&w](const Spot& h) { return w.left >= h.left && w.right <= h.right; }),
          1)
          << "words from " << w.left << " to " << w.right;
    }
  }
  // The two bottom hits do not meet.
  const Spot start = DrawnSpot(PlayerSally::kLayoutName, "StageStartButton");
  const Spot briefing = DrawnSpot(PlayerSally::kLayoutName, "BriefingButton");
  EXPECT_LE(start.right, briefing.left);

  const Spot startWords = DrawnWords(PlayerSally::kLayoutName, "StageStartText").at(0);
  host_->sallyFlags |= SortieHost::kPlaced;
  Click(startWords);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(host_->resultFlags & (PlayerSally::kFlagClosed | PlayerSally::kFlagStageStart),
            PlayerSally::kFlagStageStart);

  host_->ended = false;
  Open("P0", 2);
  const Spot briefingWords = DrawnWords(PlayerSally::kLayoutName, "BriefingText").at(0);
  Click(briefingWords);
  ASSERT_TRUE(PointUntil(briefingWords, [this] { return host_->restored == 1; }));
  ASSERT_TRUE(InputAgain(briefingWords));
  EXPECT_EQ(host_->saved, 1);
  EXPECT_FALSE(host_->ended);
}

}  // namespace
}  // namespace TMap
