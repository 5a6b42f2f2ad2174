#include "common/source/module/tmap/com/action/comactions.h"

#include <algorithm>
#include <utility>

#include "common/source/module/database/army.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/battle/counteraction.h"
#include "common/source/module/tmap/com/action/comwarpmove.h"
#include "common/source/module/tmap/com/comconstants.h"
#include "common/source/module/tmap/com/plan/complanner.h"
#include "common/source/module/tmap/com/plan/comtargets.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/unit/unitvalues.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/command/changeunit.h"
#include "common/source/module/tmap/playerturn/motion/enterunit.h"
#include "common/source/module/tmap/playerturn/motion/maptimewait.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/playerturn/motion/verticalmoveunit.h"
#include "common/source/module/tmap/playerturn/select/battleforecast.h"
#include "common/source/module/tmap/playerturn/select/mapweapontargetarea.h"
#include "common/source/module/tmap/playerturn/select/moverangerender.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/window/counteraction/selectcounteractionwindow.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {
namespace {

// The options the computer's cursor moves read: the map animation for the
// cursor brought to the acting unit, option 2 for every other.
constexpr int kOptionUnitCursor = 12;
constexpr int kOptionActionCursor = 2;

uint8_t ReadComOption(int index) {
  const PhaseFlowFactories& f = GetPhaseFlowFactories();
  return f.readOption ? f.readOption(index) : 0;
}

bool IsPlayerSide(const Unit* unit) {
  return unit != nullptr && Army::isPlayerSide(unit->GetForce());
}

// Ends a task an action started when the map still runs it (it may have
// ended by itself, or gone with the map), and forgets it either way.
template <typename T>
void EndIfAlive(T*& task) {
  TaskRegistry* root = GetRoot();
  if (task != nullptr && root != nullptr && root->IsTaskAlive(task)) task->End();
  task = nullptr;
}

}  // namespace

float ComCursorDuration(uint8_t option) {
  if (option == 0) return 0.25f;
  if (option == 1) return 0.1f;
  return 0.0f;
}

float ComActionCursorSeconds() { return ComCursorDuration(ReadComOption(kOptionActionCursor)); }

// ---- ComTaskAction ----------------------------------------------------------

ComTaskAction::~ComTaskAction() {
  // The task outlives the action when the turn is torn down first.
  TaskRegistry* root = GetRoot();
  if (watched_ != nullptr && root != nullptr && root->HoldsTask(watched_) &&
      watched_->GetEventListener() == this) {
    watched_->SetEventListener(nullptr);
  }
}

bool ComTaskAction::Watch(Task* task) {
  TaskRegistry* root = GetRoot();
  if (task == nullptr) return false;
  if (root == nullptr) {
    delete task;
    return false;
  }
  task->SetEventListener(this);
  watched_ = task;
  root->AddTask(task, Task::kPriorityLast);
  return true;
}

bool ComTaskAction::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void ComTaskAction::OnTaskRemoved(Task* task) {
  if (task != watched_) return;
  watched_ = nullptr;
  OnWatchedRemoved(task->GetTypeId());
}

// ---- ComMoveCursor -----------------------------------------------------------

void ComMoveCursor::Update() {
  if (step_ != 0) return;
  step_ = 1;
  flags |= kCursorShown;
  const float seconds = ComCursorDuration(ReadComOption(kOptionUnitCursor));
  // The cursor switches the stage to the unit's map on its way.
  if (unit_ == nullptr || !Watch(new MoveCursor(unit_, seconds, false, false, true, 0.0f))) {
    flags |= kDone;
  }
}

void ComMoveCursor::OnWatchedRemoved(uint16_t typeId) {
  (void)typeId;
  flags |= kDone;
}

// ---- ComCheckAttackTarget --------------------------------------------------

void ComCheckAttackTarget::Update() {
  flags |= (target_ == nullptr || target_->GetHp() <= 0) ? kNewPlan : kDone;
}

// ---- ComFinishedActionUnit -------------------------------------------------

void ComFinishedActionUnit::Update() {
  if (started_) return;
  started_ = true;
  if (unit_ == nullptr || unit_->GetHp() <= 0) {
    flags |= kNewPlan;
    return;
  }
  Unit* subject = unit_;
  Unit* platform = unit_->mount;
  if (platform != nullptr && Army::indexOf(unit_->GetForce()) == 0 &&
      (platform->state & Unit::kStateFinished) == 0) {
    subject = platform;
  }
  if (!Watch(new UnitSetFinishedAction(subject, false, false))) {
    subject->state |= Unit::kStateFinished;
    flags |= kDone;
  }
}

void ComFinishedActionUnit::OnWatchedRemoved(uint16_t typeId) {
  (void)typeId;
  flags |= kDone;
}

// ---- ComTransform ------------------------------------------------------------

void ComTransform::Update() {
  if (started_) return;
  started_ = true;
  if (unit_ == nullptr || !Watch(new ChangeUnit(unit_, kFormChangeKind))) flags |= kDone;
}

void ComTransform::OnWatchedRemoved(uint16_t typeId) {
  (void)typeId;
  flags |= kDone;
}

// ---- ComNotTargetAbilityEffect ------------------------------------------------

void ComNotTargetAbilityEffect::Update() {
  if (step_ == 0) {
    for (Unit* unit : units_) {
      if (unit != nullptr) unit->StartNonTargetAbilityEffect();
    }
    step_ = 1;
    return;
  }
  TaskRegistry* root = GetRoot();
  if (root == nullptr || root->FindTask(TaskType::kNonTargetAbilityKoma) == nullptr) {
    flags |= kDone;
  }
}

// ---- ComMoveUnit -------------------------------------------------------------

ComMoveUnit::ComMoveUnit(const UnitMoveCalculation& calculation, CellPos destination,
                         const ComMoveOption& option)
    : unit_(const_cast<Unit*>(calculation.GetUnit())), destination_(destination), option_(option) {
  warp_ = unit_ != nullptr && (unit_->com.aiFlags & ComSettings::kAiBerserk) != 0;
  if (unit_ != nullptr) unit_->drawFlags |= Unit::kDrawMoving;
  if (unit_ == nullptr || destination_ == CellPos::None() || destination_ == unit_->cell) {
    step_ = kArrived;
    return;
  }
  if (!warp_ && unit_->HasRegularFootprint()) {
    calculation.BuildPath(&route_, destination_);
    if (route_.empty()) {
      // Outside the calculation: nowhere to go.
      step_ = kArrived;
      return;
    }
    crossings_ = NormalMoveUnit::FindLayerCrossings(unit_, route_, calculation);
  }
  range_ = std::make_unique<MoveRangeRenderTask>(calculation);
  // A unit aboard is on no map until it comes out: its warship's.
  Map* map = unit_->map;
  if (map == nullptr && option_.warship != nullptr) map = option_.warship->map;
  if (map != nullptr) {
    reservedOn_ = map;
    reservedOn_->SetFootprintReserved(unit_, destination_, true);
  }
  step_ = option_.direction < 4 ? kTurn : kMove;
}

ComMoveUnit::~ComMoveUnit() {
  ReleaseDestination();
  HideRange();
  ClearMovingMark();
}

void ComMoveUnit::Launch() {
  Unit* warship = option_.warship;
  if (!option_.sortie || !unit_->IsAboard() || warship == nullptr || warship->map == nullptr) {
    return;
  }
  CellPos launch = option_.launchCell;
  if (launch == CellPos::None()) launch = route_.empty() ? warship->cell : route_.back();
  unit_->SetDirection(warship->direction, false);
  warship->map->PlaceObjectAt(unit_, launch, true, 1, false, false);
  if (unit_->terrainLayer == Unit::kLayerNone) {
    unit_->ChangeTerrainLayer(warship->terrainLayer, true);
  }
  unit_->SetVisible(true, true);
}

void ComMoveUnit::ClearMovingMark() {
  if (unit_ != nullptr)
    unit_->drawFlags = static_cast<uint8_t>(unit_->drawFlags & ~Unit::kDrawMoving);
}

void ComMoveUnit::ReleaseDestination() {
  if (reservedOn_ != nullptr) reservedOn_->SetFootprintReserved(unit_, destination_, false);
  reservedOn_ = nullptr;
}

void ComMoveUnit::ShowRange() {
  TaskRegistry* root = GetRoot();
  if (range_ == nullptr || root == nullptr) return;
  shownRange_ = range_.release();
  root->AddTask(shownRange_, Task::kPriorityLast);
}

void ComMoveUnit::HideRange() { EndIfAlive(shownRange_); }

void ComMoveUnit::Update() {
  switch (step_) {
    case kTurn:
      ReleaseDestination();
      unit_->SetDirection(option_.direction, true);
      step_ = kMove;
      break;
    case kMove: {
      step_ = kWaiting;
      ReleaseDestination();
      Launch();
      Task* move = nullptr;
      if (warp_) {
        move = new ComWarpMove(unit_, destination_);
      } else if (!route_.empty()) {
        move = new NormalMoveUnit(unit_, route_, crossings_, kMoveSpeed, true, true);
      } else {
        unit_->TurnTowardsCell(destination_, false);
        move = new StraightMoveUnit(unit_, destination_, kMoveSpeed, true, true);
      }
      ShowRange();
      if (!Watch(move)) {
        HideRange();
        step_ = kArrived;
      }
      break;
    }
    case kCursor: {
      step_ = kWaiting;
      const float seconds = ComActionCursorSeconds();
      if (!Watch(new MoveCursor(destination_, seconds, false, false))) step_ = kArrived;
      break;
    }
    case kArrived:
      step_ = kWaiting;
      ClearMovingMark();
      // The move is over: an ability given for it alone is used up.
      ApplyAfterMoveAbility(unit_);
      Arrive();
      break;
    default:
      break;
  }
}

void ComMoveUnit::OnWatchedRemoved(uint16_t typeId) {
  if (typeId != MoveCursor::kTypeId) HideRange();
  step_ = typeId == MoveCursor::kTypeId || warp_ ? kArrived : kCursor;
}

void ComMoveUnit::Arrive() {
  if (option_.enterWarship && unit_ != nullptr && unit_->CanGoAboard()) unit_->GoAboard();
  flags |= kDone;
}

// ---- PlayerAllMoveAction -------------------------------------------------------

PlayerAllMoveAction::PlayerAllMoveAction(const UnitMoveCalculation& calculation,
                                         CellPos destination, const ComMoveOption& option)
    : ComMoveUnit(calculation, destination, option) {
  if (const Unit* unit = GetMovedUnit()) startCell_ = unit->cell;
}

PlayerAllMoveAction::~PlayerAllMoveAction() {
  if (const CommandMenu* menu = GetMenu()) const_cast<CommandMenu*>(menu)->Task::End();
}

Unit* PlayerAllMoveAction::Subject() const {
  Unit* unit = GetMovedUnit();
  return unit != nullptr ? unit->GetRiderOrSelf() : nullptr;
}

const CommandMenu* PlayerAllMoveAction::GetMenu() const {
  TaskRegistry* root = GetRoot();
  return menu_ != nullptr && root != nullptr && root->IsTaskAlive(menu_) ? menu_ : nullptr;
}

void PlayerAllMoveAction::Arrive() {
  Unit* unit = GetMovedUnit();
  if (unit == nullptr || unit->GetHp() <= 0) {
    flags |= kDone;
    return;
  }
  if (GetOption().enterWarship) {
    if (unit->CanGoAboard()) unit->GoAboard();
    playerStep_ = kCommanded;
    if (!Watch(new UnitSetFinishedAction(unit, unit->rider))) {
      unit->state |= Unit::kStateFinished;
      flags |= kDone;
    }
    return;
  }
  playerStep_ = kMenu;
}

bool PlayerAllMoveAction::OffersAttack() const {
  constexpr int kOptionAlwaysOfferAttack = 0;
  const Unit* subject = Subject();
  if (subject == nullptr || subject->IsCarrierPlatform() || !subject->CanAttack(false) ||
      subject->GetMember() == nullptr || subject->map == nullptr) {
    return false;
  }
  if (ReadComOption(kOptionAlwaysOfferAttack) != 0) return true;
  const bool atStart = GetMovedUnit()->cell == startCell_;
  std::vector<Unit*> opponents;
  subject->map->CollectOpponents(subject, &opponents);
  for (int n = 1; n <= subject->CountUsableWeapons(); ++n) {
    const Military::MachineWeapon weapon = subject->GetUsableWeapon(n);
    if (!weapon) continue;
    // A map weapon is fired only from where the unit started its turn.
    if (weapon.isMapWeapon()) {
      if (atStart) return true;
      continue;
    }
    for (const Unit* o : opponents) {
      if (subject->GetListedWeaponUsability(n, o, false, true) == 0) return true;
    }
  }
  return false;
}

void PlayerAllMoveAction::Update() {
  switch (playerStep_) {
    case kMoving:
      ComMoveUnit::Update();
      break;
    case kMenu: {
      playerStep_ = kCommanded;
      TaskRegistry* root = GetRoot();
      Unit* subject = Subject();
      if (root == nullptr || subject == nullptr) {
        flags |= kDone;
        break;
      }
      auto* menu = new CommandMenu(subject, this, true, true, false);
      menu->AddItem(kAttackCommand, OffersAttack(), 0, 0, 0, -1);
      menu->AddItem(kEndCommand, true, 0, 0, 0, -1);
      menu->SetMenuFlags(CommandMenu::kFlagNoCancel);
      menu_ = menu;
      root->AddTask(menu, Task::kPriorityLast);
      break;
    }
    case kCommanded:
      if (GetMenu() == nullptr && !IsWatching()) WaitForCommand();
      break;
    default:
      break;
  }
}

void PlayerAllMoveAction::WaitForCommand() {
  Unit* unit = GetMovedUnit();
  if (unit == nullptr || unit->GetHp() <= 0 || (unit->state & Unit::kStateFinished) != 0 ||
      (Subject()->state & Unit::kStateFinished) != 0) {
    flags |= kDone;
    return;
  }
  // The player's attack is still under way (its weapon list, target
  // choice, reaction, forecast or battle): it ends the action.
  TaskRegistry* root = GetRoot();
  if (root == nullptr) {
    flags |= kDone;
    return;
  }
  if (root->ExistsAnyTask({AttackWeaponSource::kTypeId, SelectAttackTarget::kTypeId,
                           SelectAttackTarget::kForecastType, TaskType::kBattleControl,
                           BattleUnitStack::kType, SelectCounterActionWindow::kTypeId})) {
    return;
  }
  playerStep_ = kMenu;
}

bool PlayerAllMoveAction::IsReady(CommandMenu* menu) {
  (void)menu;
  return true;
}

void PlayerAllMoveAction::OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) {
  (void)menu;
  (void)command;
  (void)owner;
}

void PlayerAllMoveAction::OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner,
                                          uintptr_t data) {
  (void)menu;
  (void)owner;
  (void)data;
  Unit* subject = Subject();
  if (subject == nullptr) return;
  if (command == kAttackCommand) {
    // The weapon list leads on to the player's own attack.
    if (!Watch(SelectWeaponWindow::Make(subject, nullptr, 0))) flags |= kDone;
  } else if (command == kEndCommand) {
    if (!Watch(new UnitSetFinishedAction(GetMovedUnit(), false, false))) {
      GetMovedUnit()->state |= Unit::kStateFinished;
      flags |= kDone;
    }
  }
}

void PlayerAllMoveAction::OnMenuClose(CommandMenu* menu) {
  (void)menu;
  menu_ = nullptr;
  // Closed with no choice: nothing waits for the player any more.
  if (!IsWatching()) flags |= kDone;
}

void PlayerAllMoveAction::OnWatchedRemoved(uint16_t typeId) {
  if (playerStep_ == kMoving) {
    ComMoveUnit::OnWatchedRemoved(typeId);
    return;
  }
  if (typeId == UnitSetFinishedAction::kTypeId) flags |= kDone;
  // The weapon list has gone: WaitForCommand decides from here.
}

// ---- ComVerticalMove ---------------------------------------------------------

ComVerticalMove::ComVerticalMove(Unit* unit, const MapOtherSettings* link, CellPos cell)
    : unit_(unit), link_(link), cell_(cell) {
  const Unit* mover = unit_ != nullptr && unit_->mount != nullptr ? unit_->mount : unit_;
  if (mover == nullptr || link_ == nullptr || link_->kind != MapOtherSettings::kSamePositionMove ||
      cell_ == CellPos::None()) {
    return;
  }
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  reservedOn_ = stage != nullptr ? stage->GetMap(link_->GetTargetMap()) : nullptr;
  if (reservedOn_ != nullptr) reservedOn_->SetFootprintReserved(mover, cell_, true);
}

ComVerticalMove::~ComVerticalMove() { ReleaseDestination(); }

void ComVerticalMove::ReleaseDestination() {
  const Unit* mover = unit_ != nullptr && unit_->mount != nullptr ? unit_->mount : unit_;
  if (reservedOn_ != nullptr) reservedOn_->SetFootprintReserved(mover, cell_, false);
  reservedOn_ = nullptr;
}

void ComVerticalMove::Update() {
  if (started_) return;
  started_ = true;
  ReleaseDestination();
  Unit* mover = unit_ != nullptr && unit_->mount != nullptr ? unit_->mount : unit_;
  const auto data = reinterpret_cast<uintptr_t>(link_);
  // A same-position link moves the unit to the same cell there; an
  // any-position move area enters it into the named area of the other map.
  const bool area = link_ != nullptr && link_->kind == MapOtherSettings::kAnyPositionMove;
  // The area is entered only from one of its cells (the walk there may
  // have been cut short).
  if (area &&
      EnterUnit::FindAreaCell(mover, static_cast<const EnterUnit::Area*>(link_)) == nullptr) {
    flags |= kDone;
    return;
  }
  Task* move =
      area ? EnterUnit::Make(mover, nullptr, data) : VerticalMoveUnit::Make(mover, nullptr, data);
  if (auto* quiet = dynamic_cast<MapMoveUnit*>(move)) quiet->SetQuiet(true);
  if (move == nullptr || !Watch(move)) flags |= kDone;
}

void ComVerticalMove::OnWatchedRemoved(uint16_t) { flags |= kDone; }

// ---- ComAttackUnit -----------------------------------------------------------

ComAttackUnit::ComAttackUnit(Unit* attacker, Unit* target, const Military::MachineWeapon& weapon)
    : attacker_(attacker), target_(target), weapon_(weapon) {}

ComAttackUnit::~ComAttackUnit() { EndReach(); }

void ComAttackUnit::ShowReach() {
  TaskRegistry* root = GetRoot();
  if (root != nullptr && !reach_->GetResults().empty()) {
    range_ = new CommandRangeRenderer(reach_->GetResults(), GetMapConstants().attackAreaColor,
                                      attacker_, 1.0f);
    root->AddTask(range_, Task::kPriorityLast);
  }
  reach_.reset();
  if (attacker_->map != nullptr) attacker_->map->SetAllUnitsBright(false);
  attacker_->SetBright(true, true, false);
  target_->SetBright(true, true, false);
}

void ComAttackUnit::EndReach() { EndIfAlive(range_); }

std::vector<AttackSupporter> ComAttackUnit::ChooseSupporters(Unit* attacker, Unit* target) {
  constexpr size_t kRaidSupporters = 5;
  constexpr size_t kSupporters = 2;
  std::vector<AttackSupporter> chosen;
  if (attacker == nullptr || target == nullptr) return chosen;
  std::vector<Unit*> candidates;
  attacker->CollectCommandAreaUnits(&candidates, target, false, false);
  const size_t most = attacker->IsRaidGroupMember() ? kRaidSupporters : kSupporters;
  for (Unit* candidate : candidates) {
    if (chosen.size() >= most) break;
    if (candidate == nullptr || candidate == attacker || !candidate->CanAttack(false)) continue;
    if (!(candidate->IsWarship() ? RollWarshipSupport() : RollUnitSupport())) continue;
    std::vector<ComAttackOption> options;
    AddComWeaponOptions(*candidate, target, candidate->cell, &options);
    if (options.empty()) continue;
    int pick = ChooseComPreferred(*candidate, options);
    if (pick < 0) {
      pick = MersenneTwister::NextInt(GetSharedRandom(), 0, static_cast<int>(options.size()) - 1);
    }
    chosen.push_back(AttackSupporter{candidate, options[static_cast<size_t>(pick)].weapon});
    candidate->TurnTowardsUnit(target, true);
  }
  return chosen;
}

void ComAttackUnit::Update() {
  switch (step_) {
    case kReach:
      if (attacker_ == nullptr || target_ == nullptr) {
        flags |= kNewPlan;
        return;
      }
      // The reach as the weapon list shows it: the cells within the
      // weapon's ranges of the attacker.
      if (weapon_.getRangeShape() && attacker_->map != nullptr) {
        if (reach_ == nullptr) {
          reach_ = std::make_unique<RangeArea>(attacker_, 0);
          reach_->Init(attacker_, weapon_.getMinRange(), weapon_.getMaxRange(),
                       RangeArea::kDefaultBudget);
          return;
        }
        if (!reach_->Step()) return;
        ShowReach();
      }
      step_ = kCursor;
      [[fallthrough]];
    case kCursor: {
      step_ = kWaiting;
      if (attacker_ == nullptr || target_ == nullptr) {
        flags |= kNewPlan;
        return;
      }
      const float seconds = ComActionCursorSeconds();
      if (!Watch(new MoveCursor(target_, seconds, false, false, false, 0.0f))) {
        OnWatchedRemoved(MoveCursor::kTypeId);
      }
      break;
    }
    case kForecast: {
      step_ = kWaiting;
      AttackChoice choice;
      choice.attacker = attacker_;
      choice.weapon = weapon_;
      choice.target = target_;
      choice.supporters = ChooseSupporters(attacker_, target_);
      if (IsPlayerSide(target_)) {
        // The player answers for an attacked unit of the player's side: the
        // reaction window writes the answer into the battle's stack and
        // opens the forecast, which ends the window when the battle starts.
        stack_ = AddBattleStack(choice);
        if (stack_ == nullptr ||
            !Watch(new SelectCounterActionWindow(target_, attacker_, stack_))) {
          EndOwnStack();
          step_ = kFinishAction;
        }
        break;
      }
      // The forecast resolves the computer target's reactions.
      if (!Watch(MakeBattleForecast(choice))) step_ = kFinishAction;
      break;
    }
    case kBattle: {
      // The control belongs to the map (its own listener may be set): the
      // attack waits until the map no longer holds it.
      TaskRegistry* root = GetRoot();
      if (root != nullptr && root->HoldsTask(battle_)) break;
      battle_ = nullptr;
      AfterBattle();
      break;
    }
    case kFinishAction:
      step_ = kWaiting;
      // No forecast lit the map again: the units dimmed for the reach.
      if (attacker_->map != nullptr) attacker_->map->SetAllUnitsBright(true);
      if (!Watch(new UnitSetFinishedAction(attacker_, false, false))) {
        attacker_->state |= Unit::kStateFinished;
        flags |= kDone;
      }
      break;
    default:
      break;
  }
}

void ComAttackUnit::OnWatchedRemoved(uint16_t typeId) {
  if (typeId == MoveCursor::kTypeId) {
    EndReach();
    // Both face each other (units of irregular shape keep their direction).
    attacker_->TurnTowardsUnit(target_, true);
    target_->TurnTowardsUnit(attacker_, true);
    step_ = kForecast;
    return;
  }
  if (typeId == UnitSetFinishedAction::kTypeId) {
    flags |= kDone;
    return;
  }
  // The forecast (or the reaction window) is over: the battle control it
  // started runs now; without one the battle was cancelled or could not be
  // resolved, and a stack made for the window is left to no one.
  TaskRegistry* root = GetRoot();
  battle_ = root != nullptr ? root->FindTask(TaskType::kBattleControl) : nullptr;
  if (battle_ == nullptr) EndOwnStack();
  stack_ = nullptr;
  step_ = battle_ != nullptr ? kBattle : kFinishAction;
}

void ComAttackUnit::EndOwnStack() { EndIfAlive(stack_); }

void ComAttackUnit::AfterBattle() {
  if ((attacker_->state & Unit::kStateFinished) != 0 || IsPlayerSide(attacker_) ||
      attacker_->GetHp() <= 0) {
    flags |= kDone;
  } else {
    flags |= kNewPlan;
  }
}

// ---- ComGroupAttack -----------------------------------------------------------

ComGroupAttack::ComGroupAttack(Unit* warship, std::vector<Unit*> members,
                               std::vector<Unit*> targets)
    : warship_(warship), members_(std::move(members)), targets_(std::move(targets)) {
  if (warship_ == nullptr) return;
  warship_->state |= kStateLedGroupAttack;
  group_.push_back(warship_);
  group_.insert(group_.end(), members_.begin(), members_.end());
}

ComGroupAttack::~ComGroupAttack() { EndDisplays(); }

void ComGroupAttack::EndDisplays() {
  EndIfAlive(range_);
  EndIfAlive(markers_);
}

void ComGroupAttack::Update() {
  switch (step_) {
    case kRange: {
      if (warship_ == nullptr || warship_->GetHp() <= 0 || warship_->placement != Unit::kPlaced) {
        flags |= kNewPlan;
        return;
      }
      if (rangeIndex_ == 0 && area_ == nullptr) {
        // A member that left the map since the plan was made stays out.
        const auto gone = [](const Unit* u) {
          return u == nullptr || u->GetHp() <= 0 || u->placement != Unit::kPlaced;
        };
        std::erase_if(members_, gone);
        std::erase_if(group_, gone);
      }
      if (area_ == nullptr && rangeIndex_ < group_.size()) {
        Unit* unit = group_[rangeIndex_];
        // The warship measures by its captain's value; a member by its
        // team leader's when it stands in a team, else by its own as
        // the group's master.
        int32_t value = 0;
        if (unit == warship_) {
          value = unit->GetCaptainCommandRange();
        } else if (unit->GetGroupSlot() != nullptr) {
          value = unit->GetSlotLeaderCommandRange();
        } else if (unit->GetMember() != nullptr) {
          value = unit->GetMember()->getMasterCommandValue();
        }
        area_ = std::make_unique<RangeArea>(unit, value, kRangeBudget);
      }
      if (area_ != nullptr) {
        if (!area_->Step()) return;
        std::vector<Cell*> own;
        group_[rangeIndex_]->CollectOccupiedCells(&own);
        for (const CellPos cell : area_->GetResults()) {
          const bool covered = std::any_of(own.begin(), own.end(), [cell](const Cell* c) {
            return c != nullptr && c->GetPos() == cell;
          });
          if (!covered && std::find(cells_.begin(), cells_.end(), cell) == cells_.end()) {
            cells_.push_back(cell);
          }
        }
        area_.reset();
        ++rangeIndex_;
        if (rangeIndex_ < group_.size()) return;
      }
      if (TaskRegistry* root = GetRoot()) {
        range_ = new CommandRangeRenderer(warship_, cells_, 1.0f);
        root->AddTask(range_, Task::kPriorityLast);
      }
      step_ = kChoose;
      break;
    }
    case kChoose:
      ChooseTargets();
      break;
    case kStack:
      MakeStack();
      break;
    case kBattle: {
      TaskRegistry* root = GetRoot();
      if (root != nullptr && root->HoldsTask(battle_)) break;
      battle_ = nullptr;
      flags |= kDone;
      break;
    }
    case kFinishAction:
      step_ = kWaiting;
      if (!Watch(new UnitSetFinishedAction(warship_, false, false))) {
        warship_->state |= Unit::kStateFinished;
        flags |= kDone;
      }
      break;
    default:
      break;
  }
}

void ComGroupAttack::ChooseTargets() {
  std::erase_if(targets_, [](const Unit* t) {
    return t == nullptr || t->placement != Unit::kPlaced || t->GetHp() <= 0;
  });
  if (targets_.empty()) {
    EndDisplays();
    step_ = kFinishAction;
    return;
  }
  std::vector<Unit*> warships;
  std::vector<Unit*> others;
  for (Unit* t : targets_) (t->IsWarship() ? warships : others).push_back(t);
  // One target a member; the warship fights one at least, should its
  // members have gone meanwhile.
  const size_t fight = std::max<size_t>(1, std::min(targets_.size(), members_.size()));
  if (others.empty()) {
    const int pick =
        MersenneTwister::NextInt(GetSharedRandom(), 0, static_cast<int>(warships.size()) - 1);
    selected_.push_back(warships[static_cast<size_t>(pick)]);
  } else {
    selected_.assign(others.begin(),
                     others.begin() + static_cast<std::ptrdiff_t>(std::min(fight, others.size())));
  }
  step_ = kWaiting;
  if (TaskRegistry* root = GetRoot()) {
    auto* markers = new LockonEffectRenderer(selected_);
    markers->SetTypeId(kMarkerType);
    markers_ = markers;
    root->AddTask(markers, Task::kPriorityLast);
  }
  const float seconds = ComActionCursorSeconds();
  if (!Watch(new MoveCursor(selected_.front(), seconds, false, false, false, 0.0f))) {
    OnWatchedRemoved(MoveCursor::kTypeId);
  }
}

void ComGroupAttack::MakeStack() {
  step_ = kWaiting;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) {
    EndDisplays();
    step_ = kFinishAction;
    return;
  }
  // Units that cannot act take the further targets' hits without a
  // reaction; the others evade them.
  constexpr uint32_t kCannotActState = Unit::kStateNoAction;
  constexpr uint32_t kCannotActScript = Unit::kRestrictOutOfAction;
  stack_ = new BattleUnitStack(static_cast<uint8_t>(std::min<size_t>(group_.size(), UINT8_MAX)),
                               static_cast<uint8_t>(std::min<size_t>(selected_.size(), UINT8_MAX)),
                               true, true, false);
  if (warship_->map != nullptr) warship_->map->SetAllUnitsBright(false);
  for (Unit* unit : group_) {
    BattleStackEntry entry;
    entry.unit = unit->GetRiderOrSelf();
    entry.action = Combat::kCrewAttack;
    stack_->PushAttacker(entry, false);
    unit->SetBright(true, true, false);
  }
  for (size_t i = 0; i < selected_.size(); ++i) {
    Unit* target = selected_[i];
    BattleStackEntry entry;
    entry.unit = target->GetRiderOrSelf();
    if (i > 0) {
      const bool cannotAct = (target->state & kCannotActState) != 0 ||
                             (target->restrictions & kCannotActScript) != 0 ||
                             target->IsCarrierPlatform();
      entry.action = cannotAct ? CounterActionKind::None : CounterActionKind::Evade;
    }
    stack_->PushTarget(entry, i + 1 == selected_.size());
    target->SetBright(true, true, false);
  }
  root->AddTask(stack_, Task::kPriorityLast);
  Unit* first = selected_.front();
  Task* window = nullptr;
  if (IsPlayerSide(first)) {
    window = new SelectCounterActionWindow(first, warship_, stack_);
  } else {
    auto* forecast = new BattleConfirmation(stack_);
    forecast->EndStackOnCancel();
    window = forecast;
  }
  if (!Watch(window)) {
    EndIfAlive(stack_);
    EndDisplays();
    step_ = kFinishAction;
  }
}

void ComGroupAttack::OnWatchedRemoved(uint16_t typeId) {
  if (typeId == MoveCursor::kTypeId) {
    EndIfAlive(range_);
    step_ = kStack;
    return;
  }
  if (typeId == UnitSetFinishedAction::kTypeId) {
    flags |= kDone;
    return;
  }
  // The reaction window or the forecast is over: the markers go, and the
  // battle control it started runs now; without one the battle never
  // started and the warship's action ends.
  EndDisplays();
  TaskRegistry* root = GetRoot();
  battle_ = root != nullptr ? root->FindTask(TaskType::kBattleControl) : nullptr;
  if (battle_ == nullptr) EndIfAlive(stack_);
  stack_ = nullptr;
  step_ = battle_ != nullptr ? kBattle : kFinishAction;
}

// ---- ComMapWeapon -------------------------------------------------------------

ComMapWeapon::ComMapWeapon(Unit* unit, const MapWeaponTargetArea& area, std::vector<CellPos> route,
                           int32_t weaponNumber)
    : unit_(unit),
      weaponNumber_(weaponNumber),
      weapon_(area.weapon),
      area_(std::make_unique<MapWeaponTargetArea>(area)),
      route_(std::move(route)),
      targets_(area.targets) {
  // Nobody else may take the landing cell while the action waits its turn.
  if (Moves() && unit_ != nullptr && unit_->map != nullptr && !route_.empty()) {
    unit_->map->SetFootprintReserved(unit_, route_.back(), true);
    reserved_ = true;
  }
}

ComMapWeapon::~ComMapWeapon() {
  EndDisplays();
  if (reserved_ && unit_->map != nullptr)
    unit_->map->SetFootprintReserved(unit_, route_.back(), false);
}

bool ComMapWeapon::Moves() const {
  return weapon_.getAimMode() == kAimCharge || weapon_.getAimMode() == kAimLine;
}

bool ComMapWeapon::Picks() const {
  return weapon_.getMapWeaponType() == kTargetPicked && !Moves() &&
         weapon_.getAimMode() != kAimPoint;
}

void ComMapWeapon::ShowRange(const MapWeaponTargetArea& area) {
  EndDisplays();
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  const float* colour = GetMapConstants().attackAreaColor;
  if (area.IsWholeMap()) {
    range_ = new CommandAllRangeRenderer(colour, 1.0f);
  } else {
    range_ = new CommandRangeRenderer(area.cells, colour, unit_, 1.0f);
  }
  root->AddTask(range_, Task::kPriorityLast);
}

void ComMapWeapon::EndDisplays() {
  EndIfAlive(range_);
  EndIfAlive(lockon_);
}

void ComMapWeapon::Update() {
  switch (step_) {
    case kDrop:
      // A unit that has gone meanwhile fires nothing: the turn drops it.
      if (unit_ == nullptr || unit_->placement != Unit::kPlaced || unit_->GetHp() <= 0) {
        flags |= kNewPlan;
        return;
      }
      std::erase_if(targets_, [](const Unit* t) { return t->placement != Unit::kPlaced; });
      step_ = kShow;
      break;
    case kShow:
      if (reserved_ && unit_->map != nullptr) {
        unit_->map->SetFootprintReserved(unit_, route_.back(), false);
        reserved_ = false;
      }
      unit_->SetDirection(area_->direction, false);
      ShowRange(*area_);
      if (targets_.empty()) {
        step_ = kMark;
      } else if (weapon_.getAimMode() == kAimPoint) {
        // The impact area goes on the first target.
        finalArea_ = std::make_unique<MapWeaponTargetArea>(unit_, weapon_, area_->direction, true);
        finalArea_->Compute(targets_.front()->cell);
        step_ = kAimDelay;
      } else if (Moves() && !route_.empty()) {
        finalArea_ = std::make_unique<MapWeaponTargetArea>(unit_, weapon_, area_->direction, true);
        finalArea_->SetCells(route_);
        step_ = kCursor;
      } else if (Picks()) {
        step_ = kCursor;
      } else {
        selected_ = targets_.size();
        step_ = kMark;
      }
      break;
    case kAimDelay:
      step_ = kCursor;
      break;
    case kCursor: {
      step_ = kCursorDone;
      CellPos to = finalArea_ != nullptr && Moves()
                       ? route_.back()
                       : targets_[std::min(selected_, targets_.size() - 1)]->cell;
      ++selected_;
      if (!Watch(new MoveCursor(to, kCursorSeconds, true, false))) AfterCursor();
      break;
    }
    case kMark: {
      step_ = kWaiting;
      TaskRegistry* root = GetRoot();
      if (Picks() && selected_ > 1 && root != nullptr) {
        lockon_ = new LockonEffectRenderer(
            std::vector<Unit*>(targets_.begin(), targets_.begin() + static_cast<long>(selected_)));
        root->AddTask(lockon_, Task::kPriorityLast);
      }
      if (!Watch(new Wait(kPauseSeconds))) step_ = kFire;
      break;
    }
    case kFire:
      step_ = kWaiting;
      Fire();
      break;
    default:
      break;
  }
}

void ComMapWeapon::AfterCursor() {
  if (finalArea_ != nullptr) {
    ShowRange(*finalArea_);
    selected_ = finalArea_->targets.size();
    step_ = kMark;
    return;
  }
  const size_t most = std::min<size_t>(weapon_.getMapWeaponSubType(), targets_.size());
  step_ = selected_ < most ? kCursor : kMark;
}

void ComMapWeapon::OnWatchedRemoved(uint16_t typeId) {
  if (typeId == MoveCursor::kTypeId) {
    AfterCursor();
  } else if (typeId == Wait::kTypeId) {
    step_ = kFire;
  } else {
    flags |= kDone;
  }
}

void ComMapWeapon::Fire() {
  EndDisplays();
  const MapWeaponTargetArea& shown = finalArea_ != nullptr ? *finalArea_ : *area_;
  if (finalArea_ != nullptr) {
    firedTargets_ = finalArea_->targets;
    firedCells_ = finalArea_->cells;
  } else {
    firedTargets_.assign(targets_.begin(), targets_.begin() + static_cast<long>(std::min(
                                                                  selected_, targets_.size())));
    if (Picks()) {
      for (const Unit* t : firedTargets_) firedCells_.push_back(t->cell);
    } else {
      firedCells_ = shown.cells;
    }
  }
  Combat::BattleUnitStack stack;
  Combat::BattleStackEntry attacker;
  attacker.unit = unit_->GetRiderOrSelf();
  attacker.weapon = weapon_;
  stack.attackers.push_back(attacker);
  for (Unit* t : firedTargets_) {
    Combat::BattleStackEntry entry;
    entry.unit = t->GetRiderOrSelf();
    stack.targets.push_back(entry);
  }
  auto resolver = std::make_unique<Combat::CombatResolver>(stack);
  resolver->Resolve(Combat::kWithAftermath, 0);
  // Without a running map nothing is shown and the unit's action is over.
  if (!Watch(new BattleControlTask(std::move(resolver), firedCells_, false))) {
    unit_->state |= Unit::kStateFinished;
    flags |= kDone;
  }
}

}  // namespace TMap
