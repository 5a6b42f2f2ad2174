#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"

#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/battleassets.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/autosavestate.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/playerturn/input/rdowninformation.h"
#include "common/source/module/tmap/playerturn/input/unitturninground.h"
#include "common/source/module/tmap/playerturn/motion/mapmoveunit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/module/tmap/window/menu/terrainwindow.h"
#include "common/source/module/tmap/window/menu/variouswindow.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "common/source/system/input/input.h"
#include "common/source/system/sound/sound.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr uint32_t kFirstRestrictNoGroupAttack = 1u << 14;
// The system commands this state carries out.
constexpr uint16_t kSystemBacklog = 15;
constexpr uint16_t kSystemGiveUp = 14;
constexpr uint16_t kSystemTasks[] = {0, 1, 2, 9, 10, 11, 12, 13, 14, 16, 17, 18, 23};
// The system commands whose windows the shortcuts open.
constexpr uint16_t kSystemEndPhase = 0;
constexpr uint16_t kSystemVictory = 1;
constexpr uint16_t kSystemQuestList = 9;
constexpr uint16_t kSystemWarRecords = 16;
constexpr uint16_t kSystemSaveLoad = 18;
// The save/load screen's lists, as its command's data.
constexpr uintptr_t kSaveLoadLoadList = 1;
constexpr uintptr_t kSaveLoadSaveList = 2;
// The quest list's data: its stage mode.
constexpr uintptr_t kQuestListStageMode = 1;
// The options fields of the four modified shoulder buttons' shortcuts.
constexpr size_t kShortcutOptionFirst = 28;
// The other options fields this state reads.
constexpr size_t kOptionAttackWithoutTarget = 0;
constexpr size_t kOptionNoWaitInTopMenu = 9;
constexpr size_t kOptionNoGroupMove = 10;
constexpr size_t kOptionStepA = 26;
constexpr size_t kOptionStepB = 27;
// The system menu's display modes of the unit information overlay: the
// commands 4, 5, 6 and 7 in turn.
constexpr uint16_t kSystemDisplayFirst = 4;
constexpr uint8_t kSystemDisplayModes[] = {
    DisplayUnitInformation::kModeBars, DisplayUnitInformation::kModeChanceSteps,
    DisplayUnitInformation::kModeEffect, DisplayUnitInformation::kModeNone};
constexpr const char* kShortcutSound = "sa00010.hqa";

// The cycle's armies: the player's and the guests'.
constexpr uint8_t kCyclePlayerArmy = 0;
constexpr uint8_t kCycleGuestArmy = 1;
constexpr uint16_t kCyclePlayerGroups = 4;
// The pause on the target's map before a cycle's cursor move.
constexpr float kCycleMapWait = 0.2f;

Unit* CycleUnitOf(const Military::Member* member) {
  return member != nullptr ? dynamic_cast<Unit*>(member->unit) : nullptr;
}

// The units one step of CycleGroupUnits goes through on `map`: those of
// the given finished state that stand inside the map, not aboard and
// carrying no rider, in group order.
class CycleCandidates {
 public:
  CycleCandidates(const Map* map, bool finished, std::vector<Unit*>* out)
      : map_(map), finished_(finished), out_(out) {
    out_->clear();
  }

  void Take(Unit* unit) {
    if (unit == nullptr || unit->map != map_ || !map_->HasCell(unit->cell.x, unit->cell.y) ||
        unit->IsAboard() || unit->rider != nullptr ||
        ((unit->state & Unit::kStateFinished) != 0) != finished_) {
      return;
    }
    out_->push_back(unit);
  }
  // Warship, master, team 0 and team 1 slot by slot, the master's carrier
  // platform (each slot's own member, so a wide machine counts once).
  void TakeGroup(const Military::Group* group) {
    if (group == nullptr) return;
    Take(CycleUnitOf(group->getWarship()));
    Take(CycleUnitOf(group->getMaster()));
    for (int slot = 0; slot < 2 * Military::kTeamSlots; ++slot)
      Take(CycleUnitOf(group->getTeamMember(slot, true)));
    Take(CycleUnitOf(group->getMasterSfs()));
  }

 private:
  const Map* map_;
  bool finished_;
  std::vector<Unit*>* out_;
};

void CollectCycleCandidates(const Stage& stage, const Map* map, bool finished,
                            std::vector<Unit*>* out) {
  CycleCandidates take(map, finished, out);
  if (map == nullptr) return;
  if (const Military::Buffers* player = Military::Buffers::get(kCyclePlayerArmy)) {
    for (uint16_t g = 0; g < kCyclePlayerGroups; ++g) {
      const Military::Group* group = player->getGroup(g);
      if (group == nullptr) continue;
      if (group->isRaid()) {
        for (int n = 1; n <= group->countRaidMembers(); ++n)
          take.Take(CycleUnitOf(group->getOccupiedTeamMember(n)));
      } else if (group->hasCrewedLeader() && group->getWarship() != nullptr) {
        take.TakeGroup(group);
      }
    }
  }
  for (const auto& unit : stage.GetUnits()) {
    if (Army::indexOf(unit->GetForce()) != kCycleGuestArmy) continue;
    if (unit->IsWarship()) {
      take.TakeGroup(unit->GetGroupRecord());
    } else if (unit->GetGroupWarship() == nullptr) {
      take.Take(unit.get());
    }
  }
}

// The player's phase: the phase its army plays in.
uint8_t FirstPlayerPhase() {
  const Army* player = Army::get(0);
  return player != nullptr ? player->phase : Army::kNoPhase;
}

}  // namespace

FirstCommandOperation::FirstCommandOperation() : MapControllerOperation(kTypeId) {
  operationFlags |= kFlagSelectionOnEnemy | kFlagSelectionManaged;
}

FirstCommandOperation::~FirstCommandOperation() = default;

FirstCommandOperation::Options FirstCommandOperation::ReadOptions() {
  const SystemBuffer::ConfigParameter& config = SystemBuffer::GetConfigParameter();
  Options options;
  options.attackWithoutTarget = config.Get(kOptionAttackWithoutTarget) != 0;
  options.noWaitInTopMenu = config.Get(kOptionNoWaitInTopMenu) != 0;
  options.noGroupMove = config.Get(kOptionNoGroupMove) != 0;
  options.stepA = config.Get(kOptionStepA);
  options.stepB = config.Get(kOptionStepB);
  return options;
}

void FirstCommandOperation::Terminate(const TaskParam& param) {
  MapControllerOperation::Terminate(param);
  // The camera goes back to where the player's last scroll set out from.
  MoveCameraToReturnPoint();
  if (TaskRegistry* root = GetRoot()) root->EndTask(kCommandRangeType);
}

void FirstCommandOperation::ClearGroupRange() {
  rangeArea_.reset();
  rangeCells_.clear();
  pendingRangeUnits_.clear();
}

bool FirstCommandOperation::IsReady(CommandMenu* menu) {
  (void)menu;
  return pendingRangeUnits_.empty() && rangeArea_ == nullptr;
}

void FirstCommandOperation::OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) {
  MapControllerOperation::OnCommandFocus(menu, command, owner);
  ShowGroupTargetMarkers(
      command == UnitCommand::kGroupAttack || command == UnitCommand::kRaidAttack, groupTargets_);
}

void FirstCommandOperation::Initialize(const TaskParam& param) {
  MapControllerOperation::Initialize(param);
  StartBattleAssetLoader(GetStage());
}

void FirstCommandOperation::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  const Map* map = GetCurrentMap();
  const Unit* unit = map != nullptr ? map->GetUnitAtCursor(false) : nullptr;
  if (unit == nullptr) {
    *messageId = kHelpEmptyCell;
  } else if (unit->GetForce() == nullptr) {
    *messageId = -1;
  } else if (Army::indexOf(unit->GetForce()) > 1) {
    *messageId = kHelpOtherArmy;
  } else if ((unit->state & (Unit::kStateFinished | Unit::kStateNoAction)) != 0 ||
             (unit->restrictions & Unit::kRestrictOutOfAction) != 0) {
    *messageId = kHelpFinishedUnit;
  } else {
    *messageId = kHelpOwnUnit;
  }
}

bool FirstCommandOperation::OpenCommandMenu(int mode, Unit* unit, CommandMenu::Listener* listener,
                                            bool openSound) {
  bool warshipGroup = false;
  bool warshipShown = false;
  bool raidGroup = false;
  bool raidShown = false;
  const Options options = GetOptions();
  groupPartners_.clear();
  groupTargets_.clear();
  // A new menu's range starts afresh; the last menu's renderer goes.
  ClearGroupRange();
  if (TaskRegistry* root = GetRoot()) root->EndTask(kCommandRangeType);
  if (unit != nullptr && unit->IsWarship()) {
    warshipGroup = CollectGroupAttackPartners(unit, &groupPartners_, &groupTargets_) ||
                   options.attackWithoutTarget;
    if (warshipGroup) pendingRangeUnits_.push_back(unit);
    warshipShown = (unit->restrictions & kFirstRestrictNoGroupAttack) == 0 &&
                   !groupPartners_.empty() &&
                   (options.attackWithoutTarget || !groupTargets_.empty()) &&
                   (options.attackWithoutTarget || warshipGroup);
  } else if (unit != nullptr && unit->GetRiderOrSelf()->IsRaidGroupMember()) {
    Unit* r = unit->GetRiderOrSelf();
    raidGroup = CollectRaidAttackPartners(r, &groupPartners_, &groupTargets_) ||
                options.attackWithoutTarget;
    if (raidGroup) {
      pendingRangeUnits_.push_back(r);
      pendingRangeUnits_.insert(pendingRangeUnits_.end(), groupPartners_.begin(),
                                groupPartners_.end());
    }
    raidShown = (r->restrictions & kFirstRestrictNoGroupAttack) == 0 && !groupPartners_.empty() &&
                (options.attackWithoutTarget || !groupTargets_.empty()) &&
                (options.attackWithoutTarget || raidGroup);
  }
  UnitCommandFacts facts = UnitCommandFacts::FromRegistry(FirstPlayerPhase());
  facts.attackWithoutTarget = options.attackWithoutTarget;
  facts.noWaitInTopMenu = options.noWaitInTopMenu;
  facts.noGroupMove = options.noGroupMove;
  menuOpen_ = BuildUnitCommandList(mode, unit, facts, MarkingCommandServices(*this), warshipGroup,
                                   warshipShown, raidGroup, raidShown, &menu_);
  TaskRegistry* root = GetRoot();
  if (menuOpen_ && root != nullptr) {
    auto* window = new CommandMenu(unit, listener, false, openSound, menu_.healMarks);
    window->SetMap(GetCurrentMap());
    for (const UnitCommandItem& item : menu_.items) {
      window->AddItem(item.id, item.selectable, item.data, static_cast<int32_t>(item.data2),
                      item.number, item.textId);
    }
    root->AddTask(window, kPriorityLast);
  }
  if (!menuOpen_) ClearGroupRange();
  return menuOpen_;
}

void FirstCommandOperation::OpenSystemMenu() {
  systemMenu_ = {{0, {}},           {2, {}},  {15, {}}, {8, {11, 9, 12, 10, 13}},
                 {3, {4, 5, 6, 7}}, {16, {}}, {23, {}}, {17, {}},
                 {14, {}},          {18, {}}};
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  auto* window = new SystemCommandMenu(this, false);
  for (const SystemMenuItem& item : systemMenu_) window->AddCommand(item.id, true, item.subItems);
  root->AddTask(window, kPriorityLast);
}

void FirstCommandOperation::OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner,
                                            uintptr_t data) {
  MapControllerOperation::OnCommandDecide(menu, command, owner, data);
  TaskRegistry* root = GetRoot();
  if (root != nullptr && owner != nullptr && command == UnitCommand::kGroupAttack) {
    OpenGroupAttackWindow(owner, groupPartners_, groupTargets_);
  } else if (root != nullptr && owner != nullptr && command == UnitCommand::kRaidAttack) {
    OpenGroupAttackWindow(owner->GetRiderOrSelf(), groupPartners_, groupTargets_);
  } else if (root != nullptr && owner != nullptr && command == UnitCommand::kChangeDirection) {
    root->AddTask(new UnitTurningRound(owner), kPriorityLast);
  }
  if (root == nullptr || command >= 1000) return;
  if (command >= kSystemDisplayFirst && command < kSystemDisplayFirst + 4) {
    if (auto* overlay = dynamic_cast<DisplayUnitInformation*>(
            root->FindTask(TaskType::kDisplayUnitInformation))) {
      overlay->displayMode = kSystemDisplayModes[command - kSystemDisplayFirst];
    }
    return;
  }
  if (command == kSystemBacklog) {
    Backlog::Open();
    return;
  }
  // The windows and steps of the system menu come from their own parts:
  // the phase change (0), the condition windows (1, 2), the lists (9 to
  // 13), the give-up (14, its argument 1), the war records (16), the
  // options (17), the save and load (18) and the music editor (23).
  // The quest list keeps the decide's data: the stage's quests only when
  // the system menu's quest button or pad key opened it.
  for (const uint16_t started : kSystemTasks) {
    if (started == command) {
      const uintptr_t argument = command == kSystemGiveUp      ? 1
                                 : command == kSystemQuestList ? data
                                                               : 0;
      StartCommandTask(command, nullptr, nullptr, argument, TaskType::kNone, false);
    }
  }
}

void FirstCommandOperation::OnMenuClose(CommandMenu* menu) {
  MapControllerOperation::OnMenuClose(menu);
  ClearGroupRange();
  const uint16_t chosen = menu->GetCurrentCommand();
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if ((menu->GetMenuFlags() & CommandMenu::kFlagCancelled) != 0 ||
      (chosen != UnitCommand::kGroupAttack && chosen != UnitCommand::kRaidAttack)) {
    root->EndTasks({kCommandRangeType, kLockonMarkerType, kGroupLockonMarkerType});
  }
  root->EndTasks({kLockonMarkerType, TerrainWindow::kTypeId});
}

bool FirstCommandOperation::OnTaskEnd(Task* task) {
  if (task == nullptr) return false;
  const uint16_t type = task->GetTypeId();
  if (type != kBoardingType && type != kSecondBoardingType && type != kVerticalMoveType) {
    return false;
  }
  const auto* move = dynamic_cast<const MapMoveUnit*>(task);
  Map* map = GetCurrentMap();
  if (move == nullptr || !move->HasCompleted() || map == nullptr) return false;
  // The move left the cursor on the unit; an empty cell there opens no
  // system menu in its place.
  if (Unit* unit = map->GetUnitAtCursor(false)) OnDecide(unit);
  return false;
}

void FirstCommandOperation::Update(const TaskParam& param) {
  UpdateCommandRange(&pendingRangeUnits_, &rangeArea_, &rangeCells_);
  MapControllerOperation::Update(param);
  if (!HasFocus()) return;
  if (const int key = Input::FindPressedShortcut(); key != 0) RunShortcut(key, false);
}

void FirstCommandOperation::OnModifiedPrevA() {
  RunShortcut(SystemBuffer::GetConfigParameter().Get(kShortcutOptionFirst), false);
}
void FirstCommandOperation::OnModifiedNextA() {
  RunShortcut(SystemBuffer::GetConfigParameter().Get(kShortcutOptionFirst + 1), true);
}
void FirstCommandOperation::OnModifiedPrevB() {
  RunShortcut(SystemBuffer::GetConfigParameter().Get(kShortcutOptionFirst + 2), false);
}
void FirstCommandOperation::OnModifiedNextB() {
  RunShortcut(SystemBuffer::GetConfigParameter().Get(kShortcutOptionFirst + 3), true);
}

bool FirstCommandOperation::StartShortcutTask(int number, uint16_t command, uintptr_t data) {
  if (GetCommandTaskFactory(command) == nullptr) {
    native::Log("[TMap::FirstCommandOperation] shortcut %d: this map has no window for it\n",
                number);
    Sound::Specific::GetSe().Play(kRefusedSound, nullptr);
    return false;
  }
  Sound::Specific::GetSe().Play(kShortcutSound, nullptr);
  StartCommandTask(command, nullptr, nullptr, data, TaskType::kNone, false);
  return true;
}

void FirstCommandOperation::RunShortcut(int number, bool forward) {
  shortcutLatch_ = number == 4 || number == 7 ? 1 : 0;
  TaskRegistry* root = GetRoot();
  if (root == nullptr || IsPhaseEnding()) return;
  switch (number) {
    case 1:
      StartShortcutTask(number, kSystemEndPhase);
      break;
    case 2:
    case 3:
      // Save and load wait for the auto-save, silently; the data is the
      // list the screen opens on.
      if (!IsAutoSaveRunning()) {
        StartShortcutTask(number, kSystemSaveLoad,
                          number == 2 ? kSaveLoadSaveList : kSaveLoadLoadList);
      }
      break;
    case 4:
      if (auto* overlay = dynamic_cast<DisplayUnitInformation*>(
              root->FindTask(TaskType::kDisplayUnitInformation))) {
        Sound::Specific::GetSe().Play(kShortcutSound, nullptr);
        overlay->displayMode = static_cast<uint8_t>((overlay->displayMode + 1) & 3);
      }
      break;
    case 5:
      StartShortcutTask(number, kSystemVictory);
      break;
    case 6:
      // The quest list of the stage's quests.
      StartShortcutTask(number, kSystemQuestList, kQuestListStageMode);
      break;
    case 7:
      // The information windows' cycle; it keeps the input while the
      // modifier stays held.
      root->AddTask(new VariousWindow, kPriorityLast);
      break;
    case 8:
      // The map's message log, over the map.
      if (Backlog::Find() != nullptr) {
        Sound::Specific::GetSe().Play(kShortcutSound, nullptr);
        Backlog::Open();
      }
      break;
    case 9:
      StartShortcutTask(number, kSystemWarRecords);
      break;
    case 10:
      if (Stage* stage = GetStage()) {
        stage->SwitchMap(stage->GetCurrentMapIndex() + (forward ? 1 : -1));
      }
      break;
    case 11:
      CycleGroupUnits(forward);
      break;
    case 12:
      CycleMapUnits(forward);
      break;
    case 13:
      CycleTroopsList(forward);
      break;
    default:
      break;
  }
}

void FirstCommandOperation::OnDecide(Unit* unit) {
  Map* map = GetCurrentMap();
  RestoreScrolledCamera(map);
  if (!IsCursorSettledOn(map) || IsPhaseEnding()) return;
  if (unit == nullptr) {
    OpenSystemMenu();
    Sound::Specific::GetSe().Play(kSystemMenuSound, nullptr);
    return;
  }
  // A unit without commands shows its terrain at once, taking input.
  if (!OpenUnitMenu(unit)) AddTerrainWindow(unit, true);
}

bool FirstCommandOperation::OpenUnitMenu(Unit* unit) {
  if (!OpenCommandMenu(0, unit)) return false;
  TaskRegistry* root = GetRoot();
  if ((unit->settings.flags & Setting1::kFlagDeployed) != 0 && root != nullptr) {
    if (auto* overlay = dynamic_cast<DisplayUnitInformation*>(
            root->FindTask(TaskType::kDisplayUnitInformation)))
      overlay->StartBlink(unit);
  }
  // The unit's terrain, shown by the menu beside itself as it opens.
  AddTerrainWindow(unit, false);
  return true;
}

void FirstCommandOperation::AddTerrainWindow(const Unit* unit, bool takesInput) {
  if (TaskRegistry* root = GetRoot()) {
    root->AddTask(new TerrainWindow(unit, takesInput, GetCurrentMap()), kPriorityLast);
  }
}

void FirstCommandOperation::OnCancel(Unit* unit) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || IsPhaseEnding()) return;
  // On an empty cell: its terrain.
  if (unit == nullptr) {
    AddTerrainWindow(nullptr, true);
    return;
  }
  if (root->FindTask(RDownInformation::kTypeId) != nullptr) return;
  Sound::Specific::GetSe().Play(RDownInformation::kOpenSound, nullptr);
  root->AddTask(new RDownInformation(unit), kPriorityLast);
}

void FirstCommandOperation::OnPointerInput(const Input::MouseState& mouse) {
  MapControllerOperation::OnPointerInput(mouse);
  Map* map = GetCurrentMap();
  if (GetPointerDragState() != 0 || map == nullptr) return;
  // A click on the cursor's own cell opens its unit's menu; a click
  // elsewhere moves the cursor there.
  const CellPos cell = ScreenToCell(mouse);
  if (cell == CellPos::None()) return;
  Unit* unit = map->GetUnitAtCursor(false);
  if (cell == map->GetCursorCell() && unit != nullptr) {
    if (!IsPhaseEnding()) OpenUnitMenu(unit);
  } else if (cell != map->GetCursorCell() && !IsSystemBarClick(mouse)) {
    GetRoot()->AddTask(new MoveCursor(cell, kPointerMoveSeconds, true, false, map), kPriorityLast);
  }
}

void FirstCommandOperation::OnPointerSecondary(const Input::MouseState& mouse) {
  TaskRegistry* root = GetRoot();
  Map* map = GetCurrentMap();
  if (root == nullptr || map == nullptr || IsPhaseEnding() || !IsCursorSettledOn(map)) return;
  // The release that ends a drag only brings the camera back.
  if (GetPointerDragState() != 0) {
    RestoreScrolledCamera(map);
    return;
  }
  const CellPos cell = ScreenToCell(mouse);
  if (cell == CellPos::None()) return;
  if (cell != map->GetCursorCell()) {
    root->AddTask(new MoveCursor(cell, kPointerMoveSeconds, true, false, map), kPriorityLast);
    return;
  }
  // On the cursor's own cell: as the cancel button (its unit's
  // information, or the empty cell's terrain).
  OnCancel(map->GetUnitAtCursor(false));
}

bool FirstCommandOperation::IsPhaseEnding() const {
  const TaskRegistry* root = GetRoot();
  if (root == nullptr) return false;
  if ((root->GetFlags() & TaskRegistry::kFlagPhaseEnd) != 0) return true;
  // The stage's opening event still runs (its captions, movies and waits
  // leave the free cursor the focus): no phase has begun, so no menu,
  // window or shortcut opens over the opening and the first phase change.
  const auto* runner =
      dynamic_cast<const EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter));
  return runner != nullptr && !runner->IsStageStarted();
}

bool FirstCommandOperation::IsCursorSettledOn(const Map* map) {
  const Cursor* cursor = map != nullptr ? map->GetCursor() : nullptr;
  return cursor == nullptr || (cursor->stepOffset.x == 0.0f && cursor->stepOffset.y == 0.0f);
}

void FirstCommandOperation::OnButton0002(Unit* unit) {
  (void)unit;
  if (IsPhaseEnding()) return;
  OpenSystemMenu();
}

void FirstCommandOperation::Step(uint8_t kind, bool forward) {
  if (kind == 0) {
    Stage* stage = GetStage();
    if (stage != nullptr) stage->SwitchMap(stage->GetCurrentMapIndex() + (forward ? 1 : -1));
  } else if (kind == 1) {
    CycleGroupUnits(forward);
  } else if (kind == 2) {
    CycleMapUnits(forward);
  } else if (kind == 3) {
    CycleTroopsList(forward);
  }
}

void FirstCommandOperation::CycleGroupUnits(bool forward) {
  Stage* stage = GetStage();
  Map* map = GetCurrentMap();
  if (stage == nullptr || map == nullptr) return;
  const int32_t step = forward ? 1 : -1;
  const int32_t mapCount = stage->GetMapCount();
  std::vector<Unit*> list;
  // From the map after (before) the current one round the stage's maps,
  // the other finished state after every wrap: the first (last) unit of
  // the first active map that has one. `walks` bounds the maps looked at.
  const auto walk = [&](bool finished, int32_t walks) -> Unit* {
    int32_t index = stage->GetMapIndex(map);
    for (int32_t n = 0; n < walks && mapCount > 0; ++n) {
      index += step;
      if (index < 0 || index >= mapCount) {
        index = index < 0 ? mapCount - 1 : 0;
        finished = !finished;
      }
      const Map* other = stage->GetMap(index);
      if (other == nullptr || !other->IsEnabled()) continue;
      CollectCycleCandidates(*stage, other, finished, &list);
      if (!list.empty()) return forward ? list.front() : list.back();
    }
    return nullptr;
  };

  Unit* target = nullptr;
  Unit* onCursor = map->GetUnitAtCursor(true);
  const uint8_t army = onCursor != nullptr ? Army::indexOf(onCursor->GetForce()) : Army::kNone;
  if (army == kCyclePlayerArmy || army == kCycleGuestArmy) {
    const bool finished = (onCursor->state & Unit::kStateFinished) != 0;
    CollectCycleCandidates(*stage, map, finished, &list);
    const auto at = std::find(list.begin(), list.end(), onCursor);
    if (at != list.end()) {
      const ptrdiff_t next = (at - list.begin()) + step;
      if (next >= 0 && next < static_cast<ptrdiff_t>(list.size()))
        target = list[static_cast<size_t>(next)];
    }
    // Round every map twice: both finished states of each, the cursor's
    // own map last.
    if (target == nullptr) target = walk(finished, 2 * mapCount);
  } else {
    CollectCycleCandidates(*stage, map, false, &list);
    if (list.empty()) CollectCycleCandidates(*stage, map, true, &list);
    target = !list.empty() ? list.front() : walk(false, mapCount);
  }
  if (target == nullptr) return;
  ResetCameraReturnPoint();
  GetRoot()->AddTask(
      new MoveCursor(target, kPointerMoveSeconds, true, false, true, kCycleMapWait, map),
      kPriorityLast);
}

void FirstCommandOperation::CycleTroopsList(bool forward) {
  Map* map = GetCurrentMap();
  if (map == nullptr) return;
  // The troops information's order: the next (or previous) listed unit on
  // the map after the cursor's, wrapping, never one aboard.
  Unit* target = TroopsInformation::FindNextUnit(map->GetUnitAtCursor(false), forward);
  if (target == nullptr) return;
  ResetCameraReturnPoint();
  GetRoot()->AddTask(new MoveCursor(target, kPointerMoveSeconds, true, false, true, 0.0f, map),
                     kPriorityLast);
}

void FirstCommandOperation::CycleMapUnits(bool forward) {
  Map* map = GetCurrentMap();
  if (map == nullptr) return;
  std::vector<Unit*> units;
  map->CollectUnits(&units);
  std::erase_if(units, [map](const Unit* u) {
    return !map->HasCell(u->cell.x, u->cell.y) || u->IsAboard() || u->rider != nullptr;
  });
  std::stable_sort(units.begin(), units.end(),
                   [](const Unit* a, const Unit* b) { return a->cell < b->cell; });
  if (units.empty()) return;
  Unit* onCursor = map->GetUnitAtCursor(true);
  Unit* target = nullptr;
  const auto at = std::find(units.begin(), units.end(), onCursor);
  if (onCursor != nullptr && at != units.end()) {
    const auto i = static_cast<size_t>(at - units.begin());
    // Past either end the list wraps round (the stage's other maps are
    // not walked).
    target = forward ? units[(i + 1) % units.size()] : units[(i + units.size() - 1) % units.size()];
  } else {
    const CellPos c = map->GetCursorCell();
    int32_t best = INT32_MAX;
    for (Unit* u : units) {
      const int32_t d = CellDistance(u->cell, c);
      if (d < best) {
        best = d;
        target = u;
      }
    }
  }
  if (target == nullptr) return;
  ResetCameraReturnPoint();
  GetRoot()->AddTask(new MoveCursor(target, kPointerMoveSeconds, true, false, true, 0.0f, map),
                     kPriorityLast);
}

}  // namespace TMap
