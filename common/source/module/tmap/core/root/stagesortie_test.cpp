// The sortie on the running sample stage: an opening event battle deploys
// nothing; the stage start of its main part places the player's groups
// before the first phase, and the placement operation
// builds its points from the maps' sortie positions, places, replaces,
// removes, keeps and restores groups there and starts the stage.
#include "common/source/module/tmap/core/root/stagesortie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/piece/komaplayer.h"
#include "common/source/module/tmap/core/piece/previewpieces.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagestart.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/input/playersallyoperation.h"
#include "common/source/module/tmap/playerturn/input/unitturninground.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/testsupport/samplecampaignmap.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/sally/playerraidsally.h"
#include "common/source/module/tmap/window/sally/playersally.h"
#include "common/source/module/tmap/window/sally/playersallyeffect.h"
#include "common/source/module/tmap/window/sally/raidgroupreplace.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

// A machine of the sample master data of size class 5 (two raid slots).
constexpr const char* kLargeMachine = "G1300U01000";

// A task that only carries a type id, to hand the operation the end of
// one of the tasks it waits for.
class EndedTask final : public Task {
 public:
  explicit EndedTask(uint16_t type) : Task(type, false) {}
  void Update(const TaskParam&) override {}
};

class StageSortieTest : public TMapTest::SampleCampaignMapTest {
 protected:
  Stage* GetStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  const TaskParam& Param() {
    Input::ClearMouseState(mouse_);
    param_.buttons = &buttons_;
    param_.mouse = &mouse_;
    param_.deltaTime = kFrameSeconds;
    return param_;
  }
  std::vector<Unit*> Labelled(const std::string& label) const {
    std::vector<Unit*> out;
    for (const auto& unit : GetStage()->GetUnits()) {
      if (unit->settings.label == label) out.push_back(unit.get());
    }
    return out;
  }
  static Military::Group* PlayerGroup(uint16_t index) {
    return Military::Buffers::get(0)->getGroup(index);
  }
  // The first group of the player's pool with a crewed warship.
  static uint16_t WarshipGroup() {
    for (uint16_t g = 0; g < PlayerSallyOperation::kGroupCount; ++g) {
      const Military::Group* group = PlayerGroup(g);
      if (group != nullptr && !group->isRaid() && group->isPlayerDeployable()) return g;
    }
    return PlayerSallyOperation::kNoGroup;
  }
  // The first raid group of the player's pool.
  static uint16_t RaidGroup() {
    for (uint16_t g = 0; g < PlayerSallyOperation::kGroupCount; ++g) {
      const Military::Group* group = PlayerGroup(g);
      if (group != nullptr && group->isRaid() && group->countRaidMembers() > 0) return g;
    }
    return PlayerSallyOperation::kNoGroup;
  }
  // The map cursor travels to the cell and settles.
  bool CursorTo(TMap::Map* map, CellPos cell) {
    map->MoveCursorTo(cell, 0.1f, false);
    return RunUntil([&] { return map->GetCursorCell() == cell && map->IsCursorIdle(true); });
  }
  Unit* OccupantAt(const TMap::Map* map, const SallyCell& c) const {
    const Cell* cell = map->GetCellAt(c.x, c.y);
    return cell != nullptr ? cell->occupant : nullptr;
  }

  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  TaskParam param_;
};

TEST_F(StageSortieTest, OpeningLeadsIntoTheSortieAndTheFirstPhaseWaitsForIt) {
  // The sortie screens' package is damaged: the placement says so once
  // and ends, and the stage goes on without it.
  data_.Folder().Write(PlayerSallyOperation::kPackagePath, "not a package");
  SetStageSortieEnabled(true);
  ASSERT_NO_FATAL_FAILURE(ApplySampleNewGame());
  ASSERT_NE(WarshipGroup(), PlayerSallyOperation::kNoGroup);
  native::testing::LogCapture log;
  StartRoot();
  for (int i = 0; i < 12 && Map() == nullptr; ++i) {
    Frame(Input::kConfirm);
    Frame();
  }
  ASSERT_NE(Map(), nullptr);
  // The opening event battle deploys nothing; its main part does.
  ASSERT_NO_FATAL_FAILURE(WinOpeningBattle());
  bool sawSortie = false;
  bool firstStateSuspended = false;
  bool phaseDuringSortie = false;
  ASSERT_TRUE(RunUntil([&] {
    TMap::RootTask* root = Map();
    if (root->FindTask(PlayerSallyOperation::kTypeId) != nullptr) {
      sawSortie = true;
      const Task* first = root->FindTask(TaskType::kFirstCommandOperation);
      firstStateSuspended |= first != nullptr && first->GetState() == Task::kSuspended;
      phaseDuringSortie |= StageStarted();
    }
    return TMapTest::IsPlayerPhaseUnderWay(*root) && StageStarted();
  })) << "sortie seen "
      << sawSortie << "; phase " << int(Map()->GetPhase()) << "; " << log.Text();
  EXPECT_TRUE(sawSortie);
  EXPECT_TRUE(firstStateSuspended);
  EXPECT_FALSE(phaseDuringSortie);
  EXPECT_TRUE(log.Contains(PlayerSallyOperation::kLoadError)) << log.Text();
  const Task* first = Map()->FindTask(TaskType::kFirstCommandOperation);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->GetState(), Task::kSuspended);
}

// The opening event battle of a campaign with groups to place deploys
// nothing: its stage start goes to its banner with no sortie music, effect
// or placement. The main part that follows deploys them, and the state a
// retry or a give-up puts back is taken there, the placed group in it.
TEST_F(StageSortieTest, AnOpeningEventDeploysNothingAndItsMainPartDeploysOnce) {
  data_.Folder().Write(LayoutSample::kPlayerSallyPackagePath,
                       LayoutSample::BuildPlayerSallyPackage());
  SetStageSortieEnabled(true);
  ASSERT_NO_FATAL_FAILURE(ApplySampleNewGame());
  const uint16_t group = WarshipGroup();
  ASSERT_NE(group, PlayerSallyOperation::kNoGroup);
  StartRoot();
  for (int i = 0; i < 12 && Map() == nullptr; ++i) {
    Frame(Input::kConfirm);
    Frame();
  }
  ASSERT_NE(Map(), nullptr);
  bool deployable = false, sortie = false, sortieMusic = false, sortieEffect = false;
  bool eventStart = false;
  ASSERT_TRUE(RunUntil([&] {
    const TMap::RootTask* root = Map();
    if (const auto* start = dynamic_cast<const StageStart*>(root->FindTask(StageStart::kTypeId))) {
      eventStart |= start->IsEventStage();
      deployable |= PlayerSallyOperation::CanDeploy(GetStage());
    }
    sortie |= root->FindTask(PlayerSallyOperation::kTypeId) != nullptr;
    sortieMusic |= Sound::Specific::GetBgm().CurrentTrack() == PlayerSallyOperation::kSortieBgm;
    for (const std::vector<Task*>* list : {&root->GetLiveTasks(), &root->GetNewTasks()}) {
      for (const Task* task : *list)
        sortieEffect |= dynamic_cast<const PlayerSallyEffect*>(task) != nullptr;
    }
    return TMapTest::IsPlayerPhaseUnderWay(*root) && StageStarted();
  }));
  ASSERT_TRUE(eventStart) << "the sample stage opens with its event battle";
  EXPECT_TRUE(deployable) << "the campaign has a group the stage could take";
  EXPECT_FALSE(sortie);
  EXPECT_FALSE(sortieMusic);
  EXPECT_FALSE(sortieEffect);

  // Won, the event battle gives way to the main part, whose stage start
  // deploys the group; once it is placed the stage begins.
  ASSERT_NO_FATAL_FAILURE(WinTheBattle());
  ASSERT_TRUE(RunUntil([&] {
    return GetCurrentStageRecord().stageNumber % 10 == 2 &&
           Map()->FindTask(PlayerSallyOperation::kTypeId) != nullptr;
  }));
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), PlayerSallyOperation::kSortieBgm);
  PlayerSallyOperation* op = nullptr;
  ASSERT_NO_FATAL_FAILURE(PlaceGroup(group, &op));
  EXPECT_TRUE(Map()->GetRestorationBuffer().machines.empty()) << "taken before the placement";
  Frame(Input::kStart);
  ASSERT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*Map()) && StageStarted(); }));
  const Military::Machine* ship = PlayerGroup(group)->getWarship()->getMachine();
  const auto& kept = Map()->GetRestorationBuffer().machines;
  EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const auto& m) {
    return m.machineIndex == ship->getIndex();
  })) << "the placed warship is in the stage-start state";
  EXPECT_EQ(GetStage()->GetTurn(), 1);
}

TEST_F(StageSortieTest, TheScreensChoicePlacesTheGroupAndTheStartBeginsThePhase) {
  data_.Folder().Write(LayoutSample::kPlayerSallyPackagePath,
                       LayoutSample::BuildPlayerSallyPackage());
  SetStageSortieEnabled(true);
  ASSERT_NO_FATAL_FAILURE(ApplySampleNewGame());
  const uint16_t group = WarshipGroup();
  ASSERT_NE(group, PlayerSallyOperation::kNoGroup);
  Military::Member* warshipMember = PlayerGroup(group)->getWarship();
  StartRoot();
  for (int i = 0; i < 12 && Map() == nullptr; ++i) {
    Frame(Input::kConfirm);
    Frame();
  }
  ASSERT_NE(Map(), nullptr);
  ASSERT_NO_FATAL_FAILURE(WinOpeningBattle());
  // The banner, the point markers and the sortie screen at the first
  // group point, with the cursor there.
  PlayerSallyOperation* op = nullptr;
  PlayerSally* screen = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    op = dynamic_cast<PlayerSallyOperation*>(Map()->FindTask(PlayerSallyOperation::kTypeId));
    screen = dynamic_cast<PlayerSally*>(Map()->FindTask(PlayerSally::kTypeId));
    // The opening talk is read as the player reads it.
    TMapTest::ReadStageTalk(*Map());
    return op != nullptr && op->GetStep() == PlayerSallyOperation::kStepFree && screen != nullptr &&
           screen->state == PlayerSally::kStateInput;
  })) << "step "
      << (op != nullptr ? op->GetStep() : -1) << ", screen "
      << (screen != nullptr ? screen->state : -1) << ", header "
      << (Map()->FindTask(PlayerSallyOperation::kHeaderType) != nullptr) << ", markers "
      << (Map()->FindTask(PlayerSallyOperation::kPointMarkersType) != nullptr);
  EXPECT_NE(Map()->FindTask(PlayerSallyOperation::kHeaderType), nullptr);
  EXPECT_NE(Map()->FindTask(PlayerSallyOperation::kPointMarkersType), nullptr);
  EXPECT_FALSE(StageStarted());
  SallyPoint* point = screen->currentPoint;
  ASSERT_NE(point, nullptr);
  EXPECT_NE(point->isNormal, 0);
  EXPECT_EQ(point->map->GetCursorCell(), (CellPos{point->x, point->y}));

  // Cancel closes the screen without starting: the placement goes on
  // with the free cursor. Start is refused while nothing is placed, and
  // Confirm on the point opens the screen there again.
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(PlayerSally::kTypeId) == nullptr; }));
  for (uint32_t key : {0u, static_cast<uint32_t>(Input::kStart), 0u}) Frame(key);
  ASSERT_EQ(Map()->FindTask(PlayerSallyOperation::kTypeId), op) << "the placement goes on";
  EXPECT_EQ(op->GetStep(), PlayerSallyOperation::kStepFree);
  EXPECT_EQ(op->GetSallyFlags() & SortieHost::kPlaced, 0);
  EXPECT_FALSE(StageStarted());
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    screen = dynamic_cast<PlayerSally*>(Map()->FindTask(PlayerSally::kTypeId));
    return screen != nullptr && screen->state == PlayerSally::kStateInput;
  }));
  EXPECT_EQ(screen->currentPoint, point);

  // The screen decides the group for its point: the warship appears there
  // and the player turns it, confirms the facing and the placement.
  screen->groupIndex = group;
  screen->End();
  ASSERT_TRUE(RunUntil(
      [&] { return Map()->FindTask(PlayerSallyOperation::kPlacementTurnType) != nullptr; }));
  auto* warship = dynamic_cast<Unit*>(warshipMember->unit);
  ASSERT_NE(warship, nullptr);
  EXPECT_EQ(warship->cell, (CellPos{point->x, point->y}));
  ASSERT_TRUE(
      RunUntil([&] { return Map()->FindTask(PlayerSallyOperation::kConfirmMenuType) != nullptr; },
               Input::kConfirm));
  ASSERT_TRUE(
      RunUntil([&] { return (op->GetSallyFlags() & SortieHost::kPlaced) != 0; }, Input::kConfirm));

  // The sample's raid group goes to the raid point: the raid placement
  // puts its member on the point's first cell, numbered for the script,
  // and lists it.
  const uint16_t raidGroup = RaidGroup();
  ASSERT_NE(raidGroup, PlayerSallyOperation::kNoGroup) << "the sample game has no raid group";
  Military::Member* raider = PlayerGroup(raidGroup)->getOccupiedTeamMember(1);
  ASSERT_NE(raider, nullptr);
  TMap::Map* map = point->map;
  SallyPoint* raidPoint = nullptr;
  for (const auto& p : op->GetPoints()) {
    if (raidPoint == nullptr && p->map == map && p->isRaid != 0) raidPoint = p.get();
  }
  ASSERT_NE(raidPoint, nullptr);
  ASSERT_GE(raidPoint->cells.size(), 2u);
  const SallyCell first = raidPoint->cells[0];
  const SallyCell second = raidPoint->cells[1];
  op->SetCurrentGroup(raidGroup);
  // For this run the point has a cell for the largest units too.
  const SallyCell big{0, first.y, 0};
  ASSERT_NE(map->GetCellAt(big.x, big.y), nullptr);
  ASSERT_FALSE(raidPoint->Contains(big.x, big.y));
  raidPoint->bigCells.push_back(big);
  ASSERT_NE(dynamic_cast<PlayerRaidSally*>(op->DeployGroupAt(raidPoint, true)), nullptr);
  EXPECT_EQ(op->GetStep(), PlayerSallyOperation::kStepRaidSortie);
  const auto raidSally = [&] {
    return dynamic_cast<PlayerRaidSally*>(Map()->FindTask(PlayerRaidSally::kTypeId));
  };
  ASSERT_TRUE(RunUntil([&] {
    return raidSally() != nullptr && raidSally()->state == PlayerRaidSally::kStateList;
  })) << "state "
      << (raidSally() != nullptr ? raidSally()->state : -1);
  PlayerRaidSally* raid = raidSally();
  auto* member = dynamic_cast<Unit*>(raider->unit);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(OccupantAt(map, first), member);
  EXPECT_EQ(member->settings.tag, 65000 + 8 * raidPoint->ordinal);
  EXPECT_EQ(raid->usedSlots, 1);
  EXPECT_EQ(raid->capacity, static_cast<int32_t>(raidPoint->cells.size()));
  EXPECT_EQ(raid->cursorSlot, PlayerRaidSally::kDecideSlot);
  // Only the member's row offers its menu: the empty slots show no
  // command button.
  int commandLabels = 0;
  LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
    if (t.layout == PlayerRaidSally::kLayoutName && t.node == "CommandText" && !t.text.empty())
      ++commandLabels;
  });
  Frame();
  LayoutAnime::SetTextDrawObserver(nullptr);
  EXPECT_EQ(commandLabels, 1);

  // Down wraps from the decide button to the member; decide takes it off.
  Frame(Input::kDown);
  EXPECT_EQ(raid->cursorSlot, 0);
  // The status key shows the member's status over the list; once it is
  // closed the list takes the keys again.
  Frame(MapControllerOperation::kPadStatus);
  ASSERT_TRUE(RunUntil([&] { return Map()->FindTask(TaskType::kStatusPanel) != nullptr; }));
  ASSERT_TRUE(
      RunUntil([&] { return Map()->FindTask(TaskType::kStatusPanel) == nullptr; }, Input::kCancel));
  EXPECT_EQ(raid->state, PlayerRaidSally::kStateList);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return OccupantAt(map, first) == nullptr; }));
  EXPECT_EQ(raid->usedSlots, 0);
  // Decide again places it by hand: the cursor goes to the second cell,
  // off the point is refused, on it the member appears there.
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return raid->state == PlayerRaidSally::kStatePlacing; }));
  // A translucent figure of the member stands on the cursor's cell and
  // follows the cursor.
  const KomaPlayer* figure = raid->figures.Get(0);
  ASSERT_NE(figure, nullptr);
  EXPECT_FLOAT_EQ(figure->GetColor()[3], PreviewPieces::kAlpha);
  ASSERT_TRUE(CursorTo(map, {static_cast<int16_t>(point->x), static_cast<int16_t>(point->y)}));
  Frame(Input::kConfirm);
  EXPECT_EQ(raid->state, PlayerRaidSally::kStatePlacing) << "a cell of no raid point";
  // The cell for the largest units refuses an ordinary one with a notice;
  // once it is read the placing goes on.
  ASSERT_TRUE(CursorTo(map, {big.x, big.y}));
  EXPECT_EQ(figure->GetDirection(), raid->unit->direction) << "the figure turns with the unit";
  {
    const float grid = GetMapConstants().gridSize;
    EXPECT_FLOAT_EQ(figure->GetPosition().x, (static_cast<float>(big.x) + 0.5f) * grid);
    EXPECT_FLOAT_EQ(figure->GetPosition().z, (static_cast<float>(big.y) + 0.5f) * grid);
  }
  Frame(Input::kConfirm);
  EXPECT_EQ(raid->state, PlayerRaidSally::kStateDialog);
  const Task* notice = Map()->FindTask(TaskType::kCommonDialog);
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(RunUntil([&] {
    if (raid->state != PlayerRaidSally::kStateDialog) return true;
    Frame(Input::kConfirm);
    return false;
  }));
  EXPECT_EQ(raid->state, PlayerRaidSally::kStatePlacing);
  EXPECT_EQ(Map()->FindTask(TaskType::kCommonDialog), nullptr);
  EXPECT_EQ(OccupantAt(map, big), nullptr);
  raidPoint->bigCells.pop_back();
  ASSERT_TRUE(CursorTo(map, {second.x, second.y}));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return raid->state == PlayerRaidSally::kStateList; }));
  member = dynamic_cast<Unit*>(raider->unit);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(OccupantAt(map, second), member);
  EXPECT_EQ(raid->usedSlots, 1);
  // Up from the member wraps to the decide button, which confirms: the
  // member comes back on its cell, the placement ends and the stage may
  // start.
  Frame(Input::kUp);
  EXPECT_EQ(raid->cursorSlot, PlayerRaidSally::kDecideSlot);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return raidSally() == nullptr; }));
  EXPECT_EQ(op->GetStep(), PlayerSallyOperation::kStepFree);
  EXPECT_NE(op->GetSallyFlags() & SortieHost::kPlaced, 0);
  member = dynamic_cast<Unit*>(raider->unit);
  ASSERT_NE(member, nullptr);
  ASSERT_TRUE(RunUntil([&] { return member->IsPlaced(); }));
  EXPECT_EQ(OccupantAt(map, second), member);

  // The member changes places on its point: one numbered marker per cell,
  // the member follows the cursor translucent, and decided on the free
  // first cell it moves there.
  // The member's menu offers the change first; deciding it opens the
  // replacement.
  ASSERT_TRUE(CursorTo(map, {second.x, second.y}));
  Frame(Input::kConfirm);
  CommandMenu* menu = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    menu = dynamic_cast<CommandMenu*>(Map()->FindTask(CommandMenu::kTypeId));
    return menu != nullptr && menu->IsOpened();
  }));
  ASSERT_FALSE(menu->GetItems().empty());
  EXPECT_EQ(menu->GetCurrentCommand(), PlayerSallyOperation::kCommandRaidReplace);
  Frame(Input::kConfirm);
  const auto replacing = [&] {
    return dynamic_cast<RaidGroupReplace*>(Map()->FindTask(RaidGroupReplace::kTypeId));
  };
  ASSERT_TRUE(RunUntil([&] {
    return replacing() != nullptr && replacing()->state == RaidGroupReplace::kStateChoose;
  }));
  RaidGroupReplace* replace = replacing();
  EXPECT_EQ(replace->GetMarkers().size(), raidPoint->cells.size());
  // The replacement's rows offer no member menu.
  commandLabels = 0;
  LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
    if (t.layout == RaidGroupReplace::kLayoutName && t.node == "CommandText" && !t.text.empty())
      ++commandLabels;
  });
  Frame();
  LayoutAnime::SetTextDrawObserver(nullptr);
  EXPECT_EQ(commandLabels, 0);
  EXPECT_EQ(replace->selected, 1);
  EXPECT_EQ(member->pieceColor[3], RaidGroupReplace::kChosenAlpha);
  ASSERT_TRUE(CursorTo(map, {first.x, first.y}));
  EXPECT_EQ(replace->swapIndex, 0);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return replacing() == nullptr; }));
  ASSERT_TRUE(RunUntil([&] { return OccupantAt(map, first) == member && member->IsPlaced(); }));
  EXPECT_EQ(OccupantAt(map, second), nullptr);
  EXPECT_EQ(member->pieceColor[3], 1.0f);

  // With three members the two-cell point is full after two: they stand
  // on its cells in order, numbered for the script by the point's ordinal
  // and their order, and the third (a large machine of two slots, which
  // the list shows with its own picture) finds no room.
  Military::Group* raidRecord = PlayerGroup(raidGroup);
  Military::Buffers* pool = Military::Buffers::get(0);
  for (int slot = 1; slot <= 2; ++slot) {
    Military::Member* extra = pool->allocMember();
    Military::Machine* machine = pool->allocMachine();
    machine->setSpec(slot == 2 ? Database::FindMachineSpec(Database::ParseSpecId(kLargeMachine))
                               : raider->getMachine()->spec,
                     false);
    extra->setMachine(machine, false, nullptr, false);
    Military::Character* pilot = pool->allocCharacter();
    pilot->setSpec(raider->getPilot()->spec, false);
    extra->setCharacter(pilot, 0, false);
    ASSERT_TRUE(raider->getTeam()->setMember(slot, extra)) << slot;
  }
  ASSERT_EQ(raidRecord->countRaidMembers(), 3);
  std::vector<Military::Member*> raiders;
  for (int n = 1; n <= 3; ++n) raiders.push_back(raidRecord->getOccupiedTeamMember(n));
  const auto unitOf = [](const Military::Member* m) { return dynamic_cast<Unit*>(m->unit); };
  const auto openRaid = [&] {
    op->UndeployGroup(raidGroup, true);
    op->SetCurrentGroup(raidGroup);
    ASSERT_NE(op->DeployGroupAt(raidPoint, true), nullptr);
    ASSERT_TRUE(RunUntil([&] {
      return raidSally() != nullptr && raidSally()->state == PlayerRaidSally::kStateList;
    }));
    EXPECT_EQ(raidSally()->usedSlots, 2);
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      ASSERT_NE(unitOf(raiders[i]), nullptr);
      EXPECT_EQ(OccupantAt(map, raidPoint->cells[i]), unitOf(raiders[i]));
      EXPECT_EQ(unitOf(raiders[i])->settings.tag, 65000 + 8 * raidPoint->ordinal + i);
    }
    EXPECT_EQ(raiders[2]->unit, nullptr) << "the placement stops once the point is full";
  };
  ASSERT_NO_FATAL_FAILURE(openRaid());
  // Cancelled: every member leaves the point and, once the placement is
  // reaped, the stage.
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return raidSally() == nullptr && std::all_of(raiders.begin(), raiders.end(),
                                                 [](const auto* m) { return m->unit == nullptr; });
  }));
  EXPECT_EQ(OccupantAt(map, first), nullptr);
  EXPECT_EQ(OccupantAt(map, second), nullptr);
  ASSERT_NO_FATAL_FAILURE(openRaid());
  // The third has no room: its decide is refused. Confirmed, the two come
  // back on the same cells.
  for (int i = 0; i < 3; ++i) Frame(Input::kDown);
  EXPECT_EQ(raidSally()->cursorSlot, 2);
  ASSERT_EQ(PlayerRaidSally::SlotSize(raiders[2]), 2);
  {
    const std::string picture = std::string(kLargeMachine) + PlayerRaidSally::kLargeChipSuffix;
    ASSERT_TRUE(RunUntil([&] { return raidSally()->unitTexture->HasTexture(picture.c_str()); }));
    Frame();
    auto* package = LayoutAnime::GetGlobalManager().FindPackage(PlayerRaidSally::kLayoutName);
    ASSERT_NE(package, nullptr);
    const auto* chip = package->GetNodeSprite(PlayerRaidSally::kLayoutName, "XLUnitChip");
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->IsVisible());
    EXPECT_EQ(chip->GetTexture(), raidSally()->unitTexture->FindTexture(picture.c_str(), nullptr));
  }
  Frame(Input::kConfirm);
  EXPECT_EQ(raidSally()->state, PlayerRaidSally::kStateList);
  for (int i = 0; i < 3; ++i) Frame(Input::kUp);
  EXPECT_EQ(raidSally()->cursorSlot, PlayerRaidSally::kDecideSlot);
  Frame(Input::kConfirm);
  Unit* one = unitOf(raiders[0]);
  Unit* two = unitOf(raiders[1]);
  ASSERT_TRUE(
      RunUntil([&] { return raidSally() == nullptr && one->IsPlaced() && two->IsPlaced(); }));
  EXPECT_EQ(OccupantAt(map, first), one);
  EXPECT_EQ(OccupantAt(map, second), two);

  // Two members change places: the markers number the cells in order; the
  // chosen unit's own cell is refused, the other one swaps them.
  ASSERT_TRUE(CursorTo(map, {first.x, first.y}));
  op->RaidReplaceAt(one);
  ASSERT_TRUE(RunUntil([&] {
    return replacing() != nullptr && replacing()->state == RaidGroupReplace::kStateChoose;
  }));
  const auto& markers = replacing()->GetMarkers();
  ASSERT_EQ(markers.size(), raidPoint->cells.size());
  for (size_t i = 0; i < markers.size(); ++i) {
    float x = 0, y = 0, w = 0, h = 0;
    RaidGroupReplace::DigitRect(static_cast<int>(i) + 1, &x, &y, &w, &h);
    EXPECT_EQ(markers[i].source[0], x) << i;
    EXPECT_EQ(markers[i].source[1], y) << i;
    EXPECT_EQ(markers[i].x, raidPoint->cells[i].x) << i;
  }
  Frame(Input::kConfirm);
  EXPECT_EQ(replacing()->state, RaidGroupReplace::kStateChoose) << "its own cell is refused";
  ASSERT_TRUE(CursorTo(map, {second.x, second.y}));
  Frame(Input::kConfirm);
  ASSERT_TRUE(
      RunUntil([&] { return replacing() == nullptr && one->IsPlaced() && two->IsPlaced(); }));
  EXPECT_EQ(OccupantAt(map, first), two);
  EXPECT_EQ(OccupantAt(map, second), one);
  // Backing out of another change leaves both where they are, drawn as
  // before.
  op->RaidReplaceAt(one);
  ASSERT_TRUE(RunUntil([&] {
    return replacing() != nullptr && replacing()->state == RaidGroupReplace::kStateChoose;
  }));
  EXPECT_EQ(one->pieceColor[3], RaidGroupReplace::kChosenAlpha);
  // While choosing, the map leaves the chosen unit and its squares
  // undrawn (the replacement shows its piece only for its own draw at the
  // cursor), in the band above every other piece.
  constexpr uint8_t kShown = Unit::kDrawVisible | Unit::kDrawSquares;
  ASSERT_TRUE(CursorTo(map, {first.x, first.y}));
  Frame();
  EXPECT_EQ(one->drawFlags & kShown, 0);
  for (const auto& other : GetStage()->GetUnits()) {
    if (other == nullptr || other.get() == one || !other->IsPlaced() || other->map != map) continue;
    EXPECT_GT(one->GetDrawKey(nullptr), other->GetDrawKey(nullptr)) << other->settings.label;
  }
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return replacing() == nullptr; }));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(OccupantAt(map, first), two);
  EXPECT_EQ(OccupantAt(map, second), one);
  EXPECT_EQ(one->pieceColor[3], 1.0f);
  EXPECT_EQ(one->cellOffset, (std::array<float, 2>{0.0f, 0.0f}));
  EXPECT_EQ(one->drawFlags & kShown, kShown);
  EXPECT_EQ(one->pieceFlags & Unit::kPieceHighBand, 0);
  member = two;

  // The start (the Start button on the map): the placed groups take their
  // colours in point order, the sortie's tasks end and the first phase
  // begins with the top input state back.
  Frame(Input::kStart);
  EXPECT_EQ((warship->state & Unit::kStateColorModeMask) >> Unit::kStateColorModeShift, 1u);
  EXPECT_EQ((member->state & Unit::kStateColorModeMask) >> Unit::kStateColorModeShift, 2u);
  ASSERT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*Map()); }));
  EXPECT_EQ(Map()->FindTask(PlayerSallyOperation::kTypeId), nullptr);
  EXPECT_EQ(Map()->FindTask(PlayerSallyOperation::kHeaderType), nullptr);
  EXPECT_EQ(warshipMember->unit, warship);
  EXPECT_TRUE(warship->map->ContainsObject(warship));
}

TEST_F(StageSortieTest, PointsComeFromTheSortiePositions) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  Stage* stage = GetStage();
  ASSERT_NE(stage, nullptr);
  ASSERT_GE(stage->GetMapCount(), 1);
  // Only the first map's positions count here.
  std::vector<std::vector<SortiePosition>> kept;
  for (int32_t m = 0; m < stage->GetMapCount(); ++m) {
    kept.push_back(stage->GetMap(m)->GetInfo().sortiePositions);
    if (m > 0) stage->GetMap(m)->GetInfo().sortiePositions.clear();
  }
  TMap::Map* map = stage->GetMap(0);
  const auto w = static_cast<uint8_t>(map->GetWidth());

  struct Expected {
    int x, y, ordinal, isNormal, isRaid;
    std::vector<std::pair<int, int>> cells;
    std::vector<std::pair<int, int>> bigCells;
  };
  struct Case {
    const char* name;
    std::vector<SortiePosition> positions;  // x, y, direction, slot, extra
    std::vector<Expected> points;
  };
  const std::vector<Case> cases = {
      {"group slot first, then the raid slot group with its second cell",
       {{1, 9, 0, 1, 0}, {2, 9, 0, 2, 0}, {3, 9, 2, 0, 0}},
       {{3, 9, 0, 1, 0, {{3, 9}}, {}}, {1, 9, 0, 0, 1, {{1, 9}, {2, 9}}, {}}}},
      {"a cell listed for both kinds is one point numbered among the raid points",
       {{4, 4, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {6, 6, 0, 9, 0}},
       {{4, 4, 0, 1, 0, {{4, 4}}, {}},
        {1, 1, 0, 1, 1, {{1, 1}}, {}},
        {6, 6, 1, 0, 1, {{6, 6}}, {}}}},
      {"extra positions and later slots give no point of their own",
       {{1, 2, 0, 1, 0}, {2, 2, 0, 3, 1}, {3, 2, 0, 2, 0}, {5, 5, 0, 0, 1}},
       {{1, 2, 0, 0, 1, {{1, 2}, {3, 2}}, {{2, 2}}}}},
      {"a position outside the grid is skipped, the numbering goes on without it",
       {{w, 0, 0, 0, 0}, {2, 3, 0, 0, 0}},
       {{2, 3, 0, 1, 0, {{2, 3}}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map->GetInfo().sortiePositions = c.positions;
    const auto points = PlayerSallyOperation::BuildSortiePoints(stage);
    ASSERT_EQ(points.size(), c.points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE(i);
      const SallyPoint& p = *points[i];
      const Expected& e = c.points[i];
      EXPECT_EQ(p.map, map);
      EXPECT_EQ(p.x, e.x);
      EXPECT_EQ(p.y, e.y);
      EXPECT_EQ(p.ordinal, e.ordinal);
      EXPECT_EQ(p.isNormal, e.isNormal);
      EXPECT_EQ(p.isRaid, e.isRaid);
      std::vector<std::pair<int, int>> cells, extra;
      for (const SallyCell& cell : p.cells) cells.emplace_back(cell.x, cell.y);
      for (const SallyCell& cell : p.bigCells) extra.emplace_back(cell.x, cell.y);
      EXPECT_EQ(cells, e.cells);
      EXPECT_EQ(extra, e.bigCells);
    }
  }
  for (int32_t m = 0; m < stage->GetMapCount(); ++m)
    stage->GetMap(m)->GetInfo().sortiePositions = kept[static_cast<size_t>(m)];
}

TEST_F(StageSortieTest, PlacesReplacesRemovesKeepsAndStartsGroups) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  ASSERT_NO_FATAL_FAILURE(ApplySampleNewGame());
  Stage* stage = GetStage();
  ASSERT_NE(stage, nullptr);
  stage->SwitchMap(0);
  ASSERT_TRUE(RunUntil([&] { return !stage->IsSwitchPending(); }));
  TMap::Map* map = stage->GetCurrentMap();
  ASSERT_NE(map, nullptr);
  const uint16_t group = WarshipGroup();
  ASSERT_NE(group, PlayerSallyOperation::kNoGroup) << "the sample game has no warship group";
  Military::Member* warshipMember = PlayerGroup(group)->getWarship();
  ASSERT_EQ(warshipMember->unit, nullptr);
  // The stage lets the player deploy: a group point and a warship off the
  // map.
  EXPECT_TRUE(PlayerSallyOperation::CanDeploy(stage));

  PlayerSallyOperation op;
  op.SetStage(stage);
  op.Initialize(Param());
  const Task* first = nullptr;
  for (Task* task : Map()->GetLiveTasks()) {
    if (task->GetTypeId() == TaskType::kFirstCommandOperation) first = task;
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetState(), Task::kSuspended);

  // The sample map's bottom row: the group point at x 3, the raid point at
  // x 1 with x 2 in its slot group.
  SallyPoint* groupPoint = nullptr;
  SallyPoint* raidPoint = nullptr;
  for (const auto& p : op.GetPoints()) {
    if (p->map != map) continue;
    if (p->isNormal != 0 && groupPoint == nullptr) groupPoint = p.get();
    if (p->isRaid != 0 && raidPoint == nullptr) raidPoint = p.get();
  }
  ASSERT_NE(groupPoint, nullptr);
  ASSERT_NE(raidPoint, nullptr);
  EXPECT_EQ(groupPoint->x, 3);
  EXPECT_EQ(raidPoint->x, 1);
  EXPECT_EQ(raidPoint->cells.size(), 2u);

  // The cursor on no point: the nearest point of the mode on this map; on
  // a point: the next one of the mode, round the list.
  map->SetCursorCell({0, 0});
  EXPECT_EQ(op.NextSortiePoint(false, false), groupPoint);
  EXPECT_EQ(op.NextSortiePoint(true, false), raidPoint);
  int32_t message = 0;
  int32_t hide = 0;
  op.GetInformationMessageId(&message, &hide);
  EXPECT_EQ(message, PlayerSallyOperation::kHelpOffPoint);
  map->SetCursorCell({groupPoint->x, groupPoint->y});
  EXPECT_TRUE(op.IsCursorOnModePoint());
  op.GetInformationMessageId(&message, &hide);
  EXPECT_EQ(message, PlayerSallyOperation::kHelpOnPoint);
  SallyPoint* nextGroup = op.NextSortiePoint(false, false);
  ASSERT_NE(nextGroup, nullptr);
  EXPECT_NE(nextGroup->isNormal, 0);
  op.SelectPoint(false, PlayerSallyOperation::kStepFree, raidPoint);
  EXPECT_EQ(op.GetTargetPoint(), raidPoint);
  EXPECT_EQ(op.GetStep(), PlayerSallyOperation::kStepMoveCursor);

  // Without a group, and for a point of the other kind, nothing is placed.
  EXPECT_EQ(op.DeployGroupAt(groupPoint, false), nullptr);
  op.SetCurrentGroup(group);
  EXPECT_EQ(op.DeployGroupAt(raidPoint, false), nullptr);
  EXPECT_EQ(warshipMember->unit, nullptr);
  // A cell another unit stands on does not take the warship.
  const std::vector<Unit*> enemies = Labelled("EnemyWS");
  ASSERT_FALSE(enemies.empty());
  SallyPoint blocked;
  blocked.map = enemies.front()->map;
  blocked.x = static_cast<uint8_t>(enemies.front()->cell.x);
  blocked.y = static_cast<uint8_t>(enemies.front()->cell.y);
  blocked.ordinal = 99;
  blocked.isNormal = 1;
  blocked.cells.push_back({blocked.x, blocked.y, 0});
  EXPECT_EQ(op.DeployGroupAt(&blocked, false), nullptr);
  EXPECT_EQ(warshipMember->unit, nullptr);
  EXPECT_TRUE(Labelled(PlayerSallyOperation::kLabelWarship).empty());

  // Placed: the warship appears on the point facing its direction, the
  // group's units aboard, all labelled for the script.
  ASSERT_NE(op.DeployGroupAt(groupPoint, false), nullptr);
  auto* warship = dynamic_cast<Unit*>(warshipMember->unit);
  ASSERT_NE(warship, nullptr);
  ASSERT_TRUE(RunUntil([&] { return map->ContainsObject(warship) && warship->IsPlaced(); }));
  EXPECT_EQ(warship->cell, (CellPos{groupPoint->x, groupPoint->y}));
  EXPECT_EQ(warship->direction, groupPoint->direction);
  EXPECT_EQ(warship->settings.label, PlayerSallyOperation::kLabelWarship);
  EXPECT_NE(warship->settings.flags & Setting1::kFlagDeployed, 0u);
  std::vector<Unit*> groupUnits;
  warship->CollectGroupUnits(&groupUnits);
  EXPECT_GT(groupUnits.size(), 1u);
  for (Unit* u : groupUnits) {
    if (u == warship) continue;
    EXPECT_TRUE(u->IsAboard()) << u->settings.label;
    EXPECT_TRUE(u->settings.label == PlayerSallyOperation::kLabelCarrier ||
                u->settings.label == PlayerSallyOperation::kLabelMaster ||
                u->settings.label == PlayerSallyOperation::kLabelMember)
        << u->settings.label;
  }
  EXPECT_EQ(Labelled(PlayerSallyOperation::kLabelMaster).size(), 1u);
  EXPECT_TRUE(op.AnyPlayerUnitPlaced());
  map->SetCursorCell({groupPoint->x, groupPoint->y});
  op.GetInformationMessageId(&message, &hide);
  EXPECT_EQ(message, PlayerSallyOperation::kHelpOwnUnit);

  // Placing the group again on its own point replaces it: one warship.
  ASSERT_NE(op.DeployGroupAt(groupPoint, false), nullptr);
  auto* again = dynamic_cast<Unit*>(warshipMember->unit);
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(RunUntil([&] { return map->ContainsObject(again) && again->IsPlaced(); }));
  EXPECT_EQ(Labelled(PlayerSallyOperation::kLabelWarship).size(), 1u);
  EXPECT_EQ(Labelled(PlayerSallyOperation::kLabelMaster).size(), 1u);

  // Starting with nothing confirmed is refused.
  op.FinishSortie();
  EXPECT_NE(op.GetStep(), PlayerSallyOperation::kStepFinishing);
  EXPECT_EQ(again->state & Unit::kStateColorModeMask, 0u);

  // Kept before the briefing room, removed, then placed again.
  op.SaveDeployment();
  ASSERT_EQ(op.GetSnapshot().size(), 1u);
  const SortieSnapshotEntry entry = op.GetSnapshot().front();
  EXPECT_EQ(entry.member, warshipMember);
  EXPECT_EQ(entry.group, group);
  EXPECT_EQ(entry.map, map);
  EXPECT_EQ(entry.x, groupPoint->x);
  EXPECT_EQ(entry.y, groupPoint->y);
  op.UndeployAll();
  EXPECT_EQ(warshipMember->unit, nullptr);
  EXPECT_TRUE(Labelled(PlayerSallyOperation::kLabelWarship).empty());
  EXPECT_TRUE(Labelled(PlayerSallyOperation::kLabelMaster).empty());
  EXPECT_FALSE(op.AnyPlayerUnitPlaced());
  op.RestoreDeployment();
  ASSERT_NE(op.GetRestoredWarship(), nullptr);
  EXPECT_EQ(op.GetRestoredWarship()->GetMember(), warshipMember);
  ASSERT_TRUE(RunUntil([&] { return op.IsRestoreReady(kFrameSeconds); }));
  EXPECT_EQ(op.GetRestoredWarship()->cell, (CellPos{groupPoint->x, groupPoint->y}));
  EXPECT_TRUE(op.AnyPlayerUnitPlaced());
  op.DropSnapshotGroup(group);
  EXPECT_TRUE(op.GetSnapshot().empty());
  EXPECT_TRUE(op.IsRestoreReady(kFrameSeconds));

  // The confirmed placement lets the stage start: the placed group gets
  // the first colour mode and the point markers end.
  EndedTask confirmed(PlayerSallyOperation::kConfirmAppearType);
  op.OnTaskEnd(&confirmed);
  EXPECT_EQ(op.GetSallyFlags() & SortieHost::kPlaced, SortieHost::kPlaced);
  op.FinishSortie();
  EXPECT_EQ(op.GetStep(), PlayerSallyOperation::kStepFinishing);
  Unit* restored = dynamic_cast<Unit*>(warshipMember->unit);
  ASSERT_NE(restored, nullptr);
  restored->CollectGroupUnits(&groupUnits);
  for (Unit* u : groupUnits) {
    EXPECT_EQ((u->state & Unit::kStateColorModeMask) >> Unit::kStateColorModeShift, 1u)
        << u->settings.label;
  }

  // Removing the unit's group (its menu's command) clears the placed bits.
  op.Undeploy(restored);
  EXPECT_EQ(warshipMember->unit, nullptr);
  op.UndeployGroup(group, true);
  EXPECT_EQ(op.GetSallyFlags() & (SortieHost::kPlaced | SortieHost::kStartPrompt), 0);

  op.Terminate(Param());
  EXPECT_EQ(first->GetState(), Task::kResumed);
}

}  // namespace
}  // namespace TMap
