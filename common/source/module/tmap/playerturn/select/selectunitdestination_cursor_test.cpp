// What the cursor shows while a destination is chosen: the heal preview
// of a raid-group member, the footprint frame of a large unit, and which
// straight lines a unit that moves straight may take.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/database/calctable.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/footprint.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/playerturn/testsupport/shownstage.h"
#include "common/source/system/core/assetreport.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/drawer/splitsprite.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr float kCursorFrame = 1.0f / 59.94f;
constexpr auto kCursorWaitLimit = std::chrono::seconds(60);
// A unit that stands on space and ground only (not the sea), a recovery
// table that favours HP for a unit alone and EN beside one other, and a
// warship that turns its footprint.
constexpr const char* kGroundUnit = "G1400U00200";
constexpr const char* kCursorPatch =
    "unit(src, 'G1400U00200')['aptitudes'] = [4, 0, 4, 0, 0]\n"
    "src['calc']['12'] = [[0, 10, 5], [1, 5, 10], [255, 20, 20]]\n"
    "big = dict(unit(src, 'G1300W00100'))\n"
    "big.update(id='G1300W00300', size=6, footprint=2, move=4)\n"
    "src['warships'].append(big)\n";
// A large warship whose footprint is a five-cell cross that turns with it.
constexpr const char* kTurningShip = "G1300W00300";

// The map's resource manager as the cursor and the selection see it: the
// heal preview's and the float/land switch's packages of the sample
// layouts.
class MapLayoutSource : public Task, public LayoutPackageSource {
 public:
  MapLayoutSource()
      : Task(TaskType::kResourceManager, false),
        heal_(LayoutSample::BuildHpEnHealPackage()),
        floatLand_(LayoutSample::BuildFloatLandCommandPackage()) {}
  void Update(const TaskParam&) override {}
  const uint8_t* LoadLayoutPackage(const char* name, size_t* size) override {
    const std::string* zip = std::string(name) == "hpEnHeal"           ? &heal_
                             : std::string(name) == "floatLandCommand" ? &floatLand_
                                                                       : nullptr;
    if (zip == nullptr) return nullptr;
    *size = zip->size();
    return reinterpret_cast<const uint8_t*>(zip->data());
  }

 private:
  std::string heal_;
  std::string floatLand_;
};

class DestinationCursorTest : public MoveTest::MoveStageTest {
 protected:
  static void SetUpTestSuite() { PrepareWorld(kCursorPatch); }

  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    MoveStageTest::TearDown();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }

  // The stage of `records` on a plain `width` x `height`, its first map
  // shown, the cursor on `label`'s cell.
  Unit* Build(int width, int height, const std::vector<MoveTest::MoveUnitRecord>& records,
              const char* label) {
    map_ = MoveTest::BuildShownStage(*world_, MoveTest::PlainCells(width, height), records);
    if (map_ == nullptr) return nullptr;
    Unit* unit = world_->Labelled(label);
    if (unit != nullptr) map_->SetCursorCell(unit->cell);
    UseHeldButtons();
    return unit;
  }
  // The map's layout source, and a warship S on a 13 x 11 plain with a
  // unit aboard that may launch in the air or on the ground, about to
  // choose where it goes: the selection, added.
  SelectUnitDestination* StartLaunch() {
    registry_.AddTask(new MapLayoutSource(), 0);
    registry_.MergeNewTasks();
    Unit* ship = Build(13, 11,
                       {{0, true, false, MoveTest::kPlayerShip, 6, 3, "S"},
                        {0, false, true, MoveTest::kPlayerUnit, 6, 6, "U"}},
                       "S");
    Unit* launched = world_->Labelled("U");
    if (ship == nullptr || launched == nullptr) return nullptr;
    launched->GoAboard();
    if (!launched->IsAboard()) return nullptr;
    auto* selection = new SelectUnitDestination(launched, ship);
    selection->SetStage(world_->GetStage());
    registry_.AddTask(selection, Task::kPriorityLast);
    registry_.MergeNewTasks();
    return selection;
  }
  SelectUnitDestination* Start(Unit* unit) {
    return MoveTest::StartDestinationSelection(registry_, *world_, unit);
  }
  // One frame through the input layer, then the draw pass.
  void Frame(uint32_t held) {
    held_ = held;
    RunInputFrame(kCursorFrame);
    registry_.DrawTasks(0);
  }
  template <typename Pred>
  bool RunUntil(Pred done) {
    return testsupport::RunFramesUntil(
        done, [this] { Frame(0); }, kCursorWaitLimit);
  }
  bool Choose(SelectUnitDestination* selection) {
    return RunUntil([&] { return selection->GetStep() == SelectUnitDestination::kChoosing; });
  }
  // The cursor one cell in a direction, settled.
  void Step(uint32_t direction) {
    for (int i = 0; i < 6; ++i) Frame(direction);
    Frame(0);
    ASSERT_TRUE(RunUntil([this] { return map_->IsCursorIdle(true); }));
  }
};

TEST_F(DestinationCursorTest, ARaidMemberSeesWhatItWouldRecoverBesideItsGroup) {
  auto* source = new MapLayoutSource();
  registry_.AddTask(source, 0);
  registry_.MergeNewTasks();
  // A and B, crewed, form the player's raid group.
  Unit* a = Build(11, 9,
                  {{0, true, false, MoveTest::kPlayerUnit, 3, 4, "A", "G1300C00100"},
                   {0, false, false, MoveTest::kPlayerUnit, 6, 4, "B", "G1300C00200"}},
                  "A");
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->IsRaidGroupMember());
  Cursor* cursor = map_->GetCursor();
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((cursor->flags & Cursor::kFlagHealLayoutSet) == 0 &&
         std::chrono::steady_clock::now() < until) {
    layouts.UpdateNoInput(kCursorFrame);
    Frame(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(cursor->flags & Cursor::kFlagHealLayoutSet, 0) << "the heal preview's package";

  SelectUnitDestination* selection = Start(a);
  ASSERT_TRUE(Choose(selection));
  Frame(0);
  const auto shown = [cursor] { return (cursor->flags & Cursor::kFlagHealShown) != 0; };
  const Database::RecoveryRow alone = Database::GetRecoveryRow(0);
  const Database::RecoveryRow beside = Database::GetRecoveryRow(1);
  ASSERT_NE(alone.values[0], beside.values[0]) << "the patched recovery table";
  // Its own cell is no destination, but standing there alone favours HP.
  EXPECT_TRUE(shown());
  EXPECT_EQ(cursor->GetHealHp(), alone.values[0]);
  EXPECT_EQ(cursor->GetHealEn(), alone.values[1]);

  // Two cells right: beside B.
  Step(MapControllerOperation::kPadRight);
  Step(MapControllerOperation::kPadRight);
  Frame(0);
  ASSERT_EQ(map_->GetCursorCell(), (CellPos{5, 4}));
  EXPECT_TRUE(shown());
  EXPECT_EQ(cursor->GetHealHp(), beside.values[0]);
  EXPECT_EQ(cursor->GetHealEn(), beside.values[1]);

  // Out of reach: no preview.
  map_->SetCursorCell({9, 8});
  Frame(0);
  Frame(0);
  EXPECT_FALSE(shown());

  // Confirming a destination hides it for the move.
  map_->SetCursorCell({3, 2});
  Frame(0);
  Frame(0);
  EXPECT_TRUE(shown());
  Frame(MapControllerOperation::kPadDecide);
  Frame(0);
  EXPECT_FALSE(shown());
}

TEST_F(DestinationCursorTest, ALargeUnitShowsItsFootprintAtTheCursorWhiteWhereItMayStop) {
  Unit* ship = Build(13, 11, {{0, true, false, MoveTest::kPlayerShip, 6, 5, "S"}}, "S");
  ASSERT_NE(ship, nullptr);
  ASSERT_GT(ship->GetSizeClass(), 4);
  SelectUnitDestination* selection = Start(ship);
  ASSERT_TRUE(Choose(selection));
  Frame(0);
  const FootprintOutline& outline = selection->GetFootprintOutline();
  const dav::Sprite3dMiddleSplit3x3* frame = outline.GetSprite();
  ASSERT_NE(frame, nullptr) << "drawn while choosing";
  const Footprint footprint = ship->GetFootprintForDirection(ship->direction);
  EXPECT_FLOAT_EQ(frame->size.x, footprint.width * kStageGridSize);
  EXPECT_FLOAT_EQ(frame->size.y, footprint.height * kStageGridSize);
  EXPECT_FALSE(outline.LastFits()) << "its own cell is no destination";

  Step(MapControllerOperation::kPadDown);
  Frame(0);
  const CellPos at = map_->GetCursorCell();
  ASSERT_EQ(at, (CellPos{6, 6}));
  const UnitMoveCalculation::Cell* cell = selection->GetCurrentCalculation()->GetCell(at);
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(cell->IsStop());
  EXPECT_TRUE(outline.LastFits());
  const dav::math::Vector2 corner = map_->GetCursor()->GetPlanePosition(false);
  EXPECT_FLOAT_EQ(frame->position.x, corner.x + footprint.lowCorner.x * kStageGridSize);
  EXPECT_FLOAT_EQ(frame->position.z, corner.y + footprint.lowCorner.y * kStageGridSize);
}

TEST_F(DestinationCursorTest, ATurningUnitChoosesItsFacingAndFollowsTheCursor) {
  Unit* ship = Build(15, 15, {{0, true, false, kTurningShip, 7, 7, "S"}}, "S");
  ASSERT_NE(ship, nullptr);
  ASSERT_EQ(ship->GetSizeClass(), 6);
  ship->direction = 0;
  SelectUnitDestination* selection = Start(ship);
  ASSERT_TRUE(Choose(selection));
  Frame(0);
  EXPECT_EQ(ship->drawFlags & Unit::kDrawVisible, 0) << "hidden but for the preview's draw";
  const UnitMoveCalculation* facingUp = selection->GetCurrentCalculation();
  ASSERT_NE(facingUp, nullptr);
  EXPECT_EQ(facingUp->GetDirection(), 0);

  // The previous and next buttons turn it; each facing has its own range.
  Frame(MapControllerOperation::kPadNextA);
  Frame(0);
  EXPECT_EQ(selection->GetDirection(), 1);
  ASSERT_NE(selection->GetCurrentCalculation(), nullptr);
  EXPECT_EQ(selection->GetCurrentCalculation()->GetDirection(), 1);
  EXPECT_TRUE(selection->GetCurrentCalculation()->GetCell(7, 7)->IsStop())
      << "it may turn where it stands";
  Frame(MapControllerOperation::kPadPrevA);
  Frame(0);
  Frame(MapControllerOperation::kPadPrevA);
  Frame(0);
  EXPECT_EQ(selection->GetDirection(), 3);

  // Its piece follows the cursor, one cell right, while the unit keeps
  // its cell.
  Step(MapControllerOperation::kPadRight);
  Frame(0);
  EXPECT_EQ(ship->cell, (CellPos{7, 7}));
  const dav::math::Vector2 corner = map_->GetCursor()->GetPlanePosition(false);
  EXPECT_FLOAT_EQ(ship->cellOffset[0], corner.x - 7 * kStageGridSize);
  EXPECT_FLOAT_EQ(ship->cellOffset[1], corner.y - 7 * kStageGridSize);
  EXPECT_FLOAT_EQ(ship->cellOffset[0], kStageGridSize);

  // Cancelling puts the facing back and shows the unit where it stands.
  Frame(MapControllerOperation::kPadCancel);
  Frame(0);
  Frame(0);
  EXPECT_EQ(registry_.FindTask(SelectUnitDestination::kTypeId), nullptr);
  EXPECT_EQ(ship->direction, 0);
  EXPECT_NE(ship->drawFlags & Unit::kDrawVisible, 0);
  EXPECT_FLOAT_EQ(ship->cellOffset[0], 0.0f);
}

TEST_F(DestinationCursorTest, AUnitOfOneCellShowsNoFootprint) {
  Unit* unit = Build(9, 9, {{0, true, false, MoveTest::kPlayerUnit, 4, 4, "U"}}, "U");
  ASSERT_NE(unit, nullptr);
  ASSERT_LE(unit->GetSizeClass(), 4);
  SelectUnitDestination* small = Start(unit);
  ASSERT_TRUE(Choose(small));
  Frame(0);
  EXPECT_EQ(small->GetFootprintOutline().GetSprite(), nullptr);
}

TEST_F(DestinationCursorTest, AUnitThatMayLaunchInTheAirOrOnTheGroundSwitchesBetweenItsRanges) {
  PutWindowParts();
  ASSERT_TRUE(Language::LoadTable("messagestring"));
  SelectUnitDestination* selection = StartLaunch();
  ASSERT_NE(selection, nullptr);
  ASSERT_NE(selection->GetAlternateLayer(), 5) << "the plain takes it in the air or on the ground";
  ASSERT_NE(selection->GetPrimaryLayer(), selection->GetAlternateLayer());

  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((!layouts.IsPackageReady("floatLandCommand") ||
          selection->GetStep() != SelectUnitDestination::kChoosing) &&
         std::chrono::steady_clock::now() < until) {
    layouts.UpdateNoInput(kCursorFrame);
    Frame(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(layouts.IsPackageReady("floatLandCommand"));
  ASSERT_EQ(selection->GetStep(), SelectUnitDestination::kChoosing);
  EXPECT_TRUE(SelectUnitDestination::IsFloatLandLayoutInUse());
  Frame(0);
  const Language::StringTable* messages = Language::FindTable("messagestring");
  ASSERT_NE(messages, nullptr);
  const auto words = [&] {
    LayoutAnime::LayAniPackage* package = layouts.FindPackage("floatLandCommand");
    LayoutAnime::LayoutNodeText* text =
        package != nullptr ? package->GetNodeText("floatLandCommand", "CommandText") : nullptr;
    return text != nullptr && text->GetText() != nullptr ? std::string(text->GetText())
                                                         : std::string();
  };
  // The words say what the switch would do: land while the air range shows.
  const auto expected = [&] {
    const char* text = messages->Find(selection->GetShownLayer() == 1 ? 104450u : 104440u);
    return text != nullptr ? std::string(text) : std::string("(missing)");
  };
  const UnitMoveCalculation* first = selection->GetCurrentCalculation();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(selection->GetShownLayer(), selection->GetPrimaryLayer());
  EXPECT_EQ(words(), expected());
  EXPECT_FALSE(words().empty());

  // The modifier shows the other range, calculated already, at once.
  Frame(MapControllerOperation::kPadModifier);
  Frame(0);
  EXPECT_EQ(selection->GetShownLayer(), selection->GetAlternateLayer());
  const UnitMoveCalculation* second = selection->GetCurrentCalculation();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->IsDone());
  EXPECT_EQ(words(), expected());
  const std::string other = words();
  Frame(MapControllerOperation::kPadModifier);
  Frame(0);
  EXPECT_EQ(selection->GetCurrentCalculation(), first);
  EXPECT_NE(words(), other);

  // Cancelling ends the state; the switch's layout goes with it.
  Frame(MapControllerOperation::kPadCancel);
  Frame(0);
  Frame(0);
  EXPECT_EQ(registry_.FindTask(SelectUnitDestination::kTypeId), nullptr);
  EXPECT_FALSE(SelectUnitDestination::IsFloatLandLayoutInUse());
  EXPECT_EQ(layouts.FindPackage("floatLandCommand"), nullptr);
  Language::UnloadTable("messagestring");
}

// Ended before the switch's package has loaded (its buttons never bound):
// the state asks its package for no node, so nothing is reported missing,
// and the package still goes.
TEST_F(DestinationCursorTest, EndedBeforeItsSwitchHasLoadedItAsksForNoNode) {
  std::vector<std::string> missing;
  AssetReport::SetObserver(
      [&missing](AssetReport::Kind kind, const std::string& name, const std::string& where) {
        if (kind == AssetReport::Kind::kLayoutNode) missing.push_back(where + "/" + name);
      });
  SelectUnitDestination* selection = StartLaunch();
  ASSERT_NE(selection, nullptr);
  Frame(0);
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  ASSERT_NE(layouts.FindPackage("floatLandCommand"), nullptr);
  ASSERT_FALSE(layouts.IsPackageReady("floatLandCommand"));
  selection->End();
  registry_.MergeNewTasks();
  Frame(0);
  AssetReport::SetObserver({});
  EXPECT_EQ(registry_.FindTask(SelectUnitDestination::kTypeId), nullptr);
  EXPECT_TRUE(missing.empty()) << missing.front();
  EXPECT_EQ(layouts.FindPackage("floatLandCommand"), nullptr);
}

TEST_F(DestinationCursorTest, AStraightLineIsBlockedOnlyByCellsTheUnitCannotEnter) {
  // A 9 x 5 plain with the sea at (4, 2) and (4, 3), which the unit cannot
  // enter, and an opponent at (5, 1), which it could pass.
  std::vector<std::vector<uint16_t>> cells(5, std::vector<uint16_t>(9, MoveTest::kPlainCell));
  cells[2][4] = MoveTest::kSeaCell;
  cells[3][4] = MoveTest::kSeaCell;
  ASSERT_NE(world_->Build(2, cells,
                          {{0, true, false, kGroundUnit, 1, 2, "U"},
                           {3, true, false, MoveTest::kEnemyUnit, 5, 1, "E"}}),
            nullptr);
  const Map* map = world_->GetMap();
  const Unit* unit = world_->Labelled("U");
  ASSERT_NE(unit, nullptr);
  ASSERT_GT(map->GetCellEntryState(map->GetCellAt(4, 2), unit, unit->direction), 3);
  struct Case {
    CellPos from;
    CellPos to;
    bool clear;
  } cases[] = {
      {{1, 2}, {1, 2}, true},   // no step at all
      {{1, 2}, {3, 2}, true},   // short of the sea
      {{1, 2}, {7, 2}, false},  // across it
      {{1, 2}, {4, 2}, false},  // the end counts
      {{4, 2}, {6, 2}, true},   // the start does not
      {{1, 2}, {7, 0}, true},   // rounds up past the sea, by the opponent
      {{1, 2}, {7, 4}, false},  // rounds onto (4, 3)
      {{4, 0}, {4, 4}, false},  // vertical through it
      {{1, 2}, {1, 6}, false},  // off the map
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectUnitDestination::IsStraightLineClear(c.from, c.to, unit, map), c.clear)
        << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
  }
  EXPECT_FALSE(SelectUnitDestination::IsStraightLineClear({1, 2}, {3, 2}, nullptr, map));
}

}  // namespace
}  // namespace TMap
