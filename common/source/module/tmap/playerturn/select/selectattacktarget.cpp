#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"

#include <algorithm>

#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/tmap/playerturn/select/attackweaponsource.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/displaygroupattacknumber.h"
#include "common/source/module/tmap/view/displayhitrate.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/selectweapon/groupattackpanel.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/system/sound/sound.h"
#include "native/log.h"

namespace TMap {

namespace {

SelectAttackTarget::ForecastFactory gForecastFactory = nullptr;

// Option bytes: the cursor stays where it is instead of going to the
// nearest target; the two shoulder pairs step through the targets.
constexpr int kAtkOptionKeepCursor = 1;
// First-time explanations: aiming at a warship from its own cell, and the
// group attacks of a warship group and of a raid group.
constexpr int32_t kAtkAimTutorial = 600170;
constexpr int32_t kAtkWarshipGroupTutorial = 600100;
constexpr int32_t kAtkRaidGroupTutorial = 600110;
constexpr int kAtkOptionCycleA = 26;
constexpr int kAtkOptionCycleB = 27;
// Camera views (GetCameraScale kinds).
constexpr int kAtkCameraAttack = 2;
constexpr int kAtkCameraStandard = 3;
// Unit settings flag: the unit keeps its facing when attacked or attacking.
constexpr uint32_t kAtkNoTurn = 0x100;
constexpr float kAtkCycleSeconds = 0.1f;
// A click elsewhere than the cursor's cell moves the cursor there.
constexpr float kAtkClickSeconds = 0.1f;
// The dimmed map while pointing at a supporter draws over the ranges.
constexpr int32_t kAtkDarkPriority = 50700;
// The marker over a pointed group target draws over the group's own.
constexpr int32_t kAtkGroupMarkerPriority = 50705;
// A warship under the cursor is tinted so the player sees which one.
constexpr float kAtkMarkerColor[4] = {1.0f, 1.0f, 1.0f, 0.627451f};
// The type of the first input state, whose selection effect this state
// takes over while it runs.
constexpr uint16_t kAtkFirstCommandType = TaskType::kFirstCommandOperation;

void PlayAtkSound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

uint8_t ReadAtkOption(int index) {
  const PhaseFlowFactories& f = GetPhaseFlowFactories();
  return f.readOption ? f.readOption(index) : 0;
}

bool IsBright(const Unit* unit) {
  return unit != nullptr && (unit->drawFlags & Unit::kDrawBright) != 0;
}

void TurnUnlessForbidden(Unit* unit, const Unit* towards) {
  if (unit == nullptr || towards == nullptr) return;
  if ((unit->settings.flags & kAtkNoTurn) != 0) return;
  unit->TurnTowardsUnit(towards, false);
}

// The attacking side's sizes; the target side is the target and two
// supporters.
constexpr uint8_t kAtkSideAlone = 1;
constexpr uint8_t kAtkSideWithTwo = 3;
constexpr uint8_t kAtkSideWithFive = 6;
// A group attack's attacking side: the raid group member or the warship
// with its whole group.
constexpr uint8_t kAtkRaidGroupSide = 8;
constexpr uint8_t kAtkWarshipGroupSide = 10;

void SetOperationFlag(Task* task, uint8_t bit, bool on) {
  auto* op = dynamic_cast<MapControllerOperation*>(task);
  if (op == nullptr) return;
  op->operationFlags = on ? static_cast<uint8_t>(op->operationFlags | bit)
                          : static_cast<uint8_t>(op->operationFlags & ~bit);
}

// A menu of the choice closes back to the attack view (under the camera
// option's automatic zoom); it keeps its own scale when the map's
// constants give that view none.
void KeepAttackZoom(CommandMenu* menu) {
  const float scale = GetMapCameraViewScale(kAtkCameraAttack);
  if (scale > 0.0f) menu->restoreScale = scale;
}

}  // namespace

void SelectAttackTarget::SetForecastFactory(ForecastFactory factory) { gForecastFactory = factory; }
SelectAttackTarget::ForecastFactory SelectAttackTarget::GetForecastFactory() {
  return gForecastFactory;
}

SelectAttackTarget::SelectAttackTarget(Unit* attacker)
    : MapControllerOperation(kTypeId), attacker_(attacker) {
  if (attacker_ != nullptr) direction_ = attacker_->direction;
  operationFlags |= kFlagSelectionManaged;
  aimTutorialPending_ = !IsTutorialShown(kAtkAimTutorial);
}

SelectAttackTarget::SelectAttackTarget(Unit* attacker, const std::vector<Unit*>* members,
                                       const std::vector<Unit*>* targets)
    : SelectAttackTarget(attacker) {
  if (attacker_ == nullptr || members == nullptr) return;
  if (attacker_->IsWarship()) {
    group_ = AttackChoice::kWarshipGroup;
  } else if (attacker_->IsRaidGroupMember()) {
    group_ = AttackChoice::kRaidGroup;
  } else {
    return;
  }
  mode_ = kChooseGroupTarget;
  supporters_ = *members;
  if (targets != nullptr) groupTargets_ = *targets;
  MakeGroupStack();
}

void SelectAttackTarget::MakeGroupStack() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  // The whole group attacks, each with its first usable weapon; the
  // target side takes one target per attack the group has.
  const bool raid = group_ == AttackChoice::kRaidGroup;
  stack_ = new BattleUnitStack(raid ? kAtkRaidGroupSide : kAtkWarshipGroupSide,
                               static_cast<uint8_t>(std::clamp(GetGroupCount(), 1, 255)), !raid,
                               true, raid);
  const auto add = [this](Unit* unit) {
    Unit* rider = unit != nullptr ? unit->GetRiderOrSelf() : nullptr;
    if (rider == nullptr) return;
    BattleStackEntry entry;
    entry.unit = rider;
    entry.weapon = rider->GetUsableWeapon(1);
    stack_->PushAttacker(entry, false);
  };
  add(attacker_);
  for (Unit* m : supporters_) add(m);
  root->AddTask(stack_, kPriorityLast);
  stack_->HideRoot(false);
}

std::vector<Unit*> SelectAttackTarget::GetChosenTargets() const {
  std::vector<Unit*> chosen;
  const BattleUnitStack* stack = IsGroupAttack() ? GetStack() : nullptr;
  if (stack == nullptr) return chosen;
  for (int i = 0; const BattleStackEntry* e = stack->GetTargetSideEntry(i); ++i) {
    chosen.push_back(dynamic_cast<Unit*>(e->unit));
  }
  return chosen;
}

SelectAttackTarget::~SelectAttackTarget() = default;

uint8_t SelectAttackTarget::AttackingSideFor(const Unit* attacker) {
  if (attacker == nullptr) return kAtkSideAlone;
  if (attacker->IsRaidGroupMember()) return kAtkSideWithFive;
  if (attacker->GetGroupSlot() != nullptr) return kAtkSideWithTwo;
  if (attacker->IsGroupMaster()) return kAtkSideWithFive;
  return attacker->IsWarship() ? kAtkSideWithTwo : kAtkSideAlone;
}

BattleUnitStack* SelectAttackTarget::GetStack() const {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && stack_ != nullptr && root->IsTaskAlive(stack_) ? stack_ : nullptr;
}

BattleUnitStack* SelectAttackTarget::EnsureStack() {
  if (BattleUnitStack* stack = GetStack()) return stack;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return nullptr;
  stack_ = new BattleUnitStack(AttackingSideFor(attacker_), kTargetSide, false, true, false);
  root->AddTask(stack_, kPriorityLast);
  return stack_;
}

void SelectAttackTarget::EndStack() {
  if (BattleUnitStack* stack = GetStack()) stack->End();
  stack_ = nullptr;
}

void SelectAttackTarget::PointStack(Unit* target) {
  BattleUnitStack* stack = target != nullptr ? EnsureStack() : GetStack();
  if (stack == nullptr) return;
  while (stack->GetAttackerSideEntry(0) != nullptr) stack->PopAttacker();
  while (stack->GetTargetSideEntry(0) != nullptr) stack->PopTarget();
  const AttackWeaponSource* source = FindWeaponSource();
  if (target == nullptr || source == nullptr) {
    stack->ShowPlayerSide(false);
    return;
  }
  BattleStackEntry attacker;
  attacker.unit = attacker_->GetRiderOrSelf();
  attacker.weapon = source->GetSelectedWeapon();
  // The weapon's power differs on a warship's own cell.
  if (fromOrigin_) attacker.flags |= BattleStackEntry::kPowerFlag;
  stack->PushAttacker(attacker, false);
  BattleStackEntry entry;
  entry.unit = target;
  stack->PushTarget(entry, true);
  stack->ShowPlayerSide(true);
}

bool SelectAttackTarget::AttackingSideHasRoom() const {
  const BattleUnitStack* stack = GetStack();
  return stack != nullptr && stack->HasAttackerRoom();
}

std::vector<AttackSupporter> SelectAttackTarget::GetPicked() const {
  std::vector<AttackSupporter> picked;
  const BattleUnitStack* stack = IsGroupAttack() ? nullptr : GetStack();
  if (stack == nullptr) return picked;
  for (int i = 1; const BattleStackEntry* e = stack->GetAttackerSideEntry(i); ++i) {
    picked.push_back(AttackSupporter{dynamic_cast<Unit*>(e->unit), e->weapon});
  }
  return picked;
}

int SelectAttackTarget::GetGroupCount() const {
  if (!IsGroupAttack()) return 0;
  return static_cast<int>(supporters_.size()) + (group_ == AttackChoice::kRaidGroup ? 1 : 0);
}

bool SelectAttackTarget::IsGroupTarget(const Unit* unit) const {
  if (unit == nullptr) return false;
  const Unit* rider = unit->rider != nullptr ? unit->rider : unit;
  return std::find(groupTargets_.begin(), groupTargets_.end(), unit) != groupTargets_.end() ||
         std::find(groupTargets_.begin(), groupTargets_.end(), rider) != groupTargets_.end();
}

bool SelectAttackTarget::IsChosen(const Unit* unit) const {
  if (unit == nullptr) return false;
  const std::vector<Unit*> chosen = GetChosenTargets();
  return std::find(chosen.begin(), chosen.end(), unit) != chosen.end();
}

bool SelectAttackTarget::AcceptsCell(CellPos cell) const {
  const AttackWeaponSource* source = FindWeaponSource();
  if (source == nullptr) return false;
  return IsGroupAttack() ? source->IsGroupCell(cell) : source->IsInWeaponRange(cell);
}

void SelectAttackTarget::Draw(const TaskParam& param) {
  if (mode_ == kChooseTarget && supporterMarkers_ != nullptr) supporterMarkers_->Draw(param);
  if (mode_ == kChooseSupporter && dark_ != nullptr) {
    dark_->priority = kAtkDarkPriority;
    dark_->Draw(param);
  }
  if ((mode_ == kChooseTarget || mode_ == kChooseSupporter || mode_ == kChooseGroupTarget) &&
      targetMarker_ != nullptr) {
    targetMarker_->Draw(param);
  }
  if (groupNumber_ != nullptr) groupNumber_->Draw(param);
}

Task* SelectAttackTarget::FindWeaponWindow() const {
  const TaskRegistry* root = GetRoot();
  return root != nullptr ? root->FindTask(AttackWeaponSource::kTypeId) : nullptr;
}

AttackWeaponSource* SelectAttackTarget::FindWeaponSource() const {
  return dynamic_cast<AttackWeaponSource*>(FindWeaponWindow());
}

void SelectAttackTarget::Initialize(const TaskParam& param) {
  MapControllerOperation::Initialize(param);
  map_ = attacker_ != nullptr ? attacker_->map : nullptr;
  SetInputEnabled(true);
  if (map_ != nullptr) map_->GetCursor()->SetMode(Cursor::kModeAttack);
  dark_ = std::make_unique<DarkRangeRenderer>(std::vector<CellPos>{});
  if (IsGroupAttack()) {
    OpenGroupPanel();
    ClearGroupMarks();
    const int32_t tutorial =
        group_ == AttackChoice::kRaidGroup ? kAtkRaidGroupTutorial : kAtkWarshipGroupTutorial;
    if (!IsTutorialShown(tutorial)) RequestTutorial(tutorial);
  }
  if (ReadAtkOption(kAtkOptionKeepCursor) == 0) FocusNearestTarget();
  if (TaskRegistry* root = GetRoot()) {
    SetOperationFlag(root->FindTask(kAtkFirstCommandType), kFlagSelectionManaged, false);
  }
}

bool SelectAttackTarget::AttackerFromOrigin() const {
  const BattleUnitStack* stack = GetStack();
  const BattleStackEntry* first = stack != nullptr ? stack->GetAttackerSideEntry(0) : nullptr;
  return first != nullptr && (first->flags & BattleStackEntry::kPowerFlag) != 0;
}

bool SelectAttackTarget::IsSettled() const { return map_ != nullptr && map_->IsCursorIdle(true); }

void SelectAttackTarget::Update(const TaskParam& param) {
  if (attacker_ == nullptr || map_ == nullptr) {
    End();
    return;
  }
  if (targetMarker_ != nullptr) targetMarker_->Update(param);
  if (supporterMarkers_ != nullptr) supporterMarkers_->Update(param);
  bool spent = false;
  switch (mode_) {
    case kChooseTarget:
      spent = HoverTarget();
      break;
    case kTargetChosen:
      OpenAttackMenu();
      return;
    case kChooseSupporter:
      HoverSupporter();
      if (dark_ != nullptr) dark_->Update(param);
      break;
    case kChooseGroupTarget:
      HoverGroupTarget(param.deltaTime);
      break;
    case kGroupTargetChosen:
      OpenGroupMenu();
      return;
  }
  if (spent) {
    // The tutorial takes this frame's buttons: none reaches the cursor.
    Input::ButtonState buttons;
    Input::MouseState mouse;
    Input::ClearButtonState(buttons);
    Input::ClearMouseState(mouse);
    MapControllerOperation::Update(TaskParam{&buttons, &mouse, param.deltaTime, param.flags});
    return;
  }
  MapControllerOperation::Update(param);
}

bool SelectAttackTarget::HoverTarget() {
  if (!IsSettled()) return false;
  const AttackWeaponSource* source = FindWeaponSource();
  Unit* u = map_->GetUnitAtCursor(true);
  const CellPos c = map_->GetCursorCell();
  fromOrigin_ = map_->IsCursorOnUnitOrigin() && !attacker_->IsWarship();
  const bool inRange = source != nullptr && source->IsInWeaponRange(c);
  const bool lastInRange = source != nullptr && source->IsInWeaponRange(lastCell_);
  const bool changed = u != target_;
  const bool cameIntoRange = inRange && !lastInRange;
  if (attacker_->IsWarship()) {
    operationFlags = static_cast<uint8_t>(operationFlags & ~kFlagSelectionOnEnemy);
  } else {
    operationFlags |= kFlagSelectionOnEnemy;
  }
  const bool selectable = u != nullptr && inRange && attacker_->IsOpponent(u) && IsBright(u);
  if (changed || c != lastCell_) {
    RestoreTargetColor();
    // The weapon's marker comes back on the unit the cursor leaves.
    ShowWeaponMarker(target_, true);
    target_ = u;
    lastCell_ = c;
    DropSupporters();
    if (selectable) {
      TurnUnlessForbidden(attacker_, u);
      TurnUnlessForbidden(u, attacker_);
      attacker_->CollectCommandAreaUnits(&supporters_, u, false, false);
      // The panel's half shows the attacker's weapon against this target.
      PointStack(u);
      if ((changed || cameIntoRange) && !fromOrigin_) PlayAtkSound("sb10130.hqa");
      for (Unit* s : supporters_) s->SetBright(true, false, false);
      const float* border = GetMapConstants().borderColor[0];
      targetMarker_ = std::make_unique<LockonEffectRenderer>(
          std::vector<Unit*>{u},
          LockonEffectRenderer::Colour{border[0], border[1], border[2], border[3]});
      // The supporters' markers keep running while the target stays.
      if (supporters_.empty()) {
        supporterMarkers_.reset();
      } else if (changed || supporterMarkers_ == nullptr) {
        supporterMarkers_ = std::make_unique<LockonEffectRenderer>(supporters_);
      } else {
        for (const LockonEffectRenderer::Target& t : supporterMarkers_->GetTargets()) {
          const bool still =
              std::find(supporters_.begin(), supporters_.end(), t.unit) != supporters_.end();
          supporterMarkers_->SetTargetVisible(still, t.unit);
        }
        for (Unit* s : supporters_) supporterMarkers_->AddTarget(s);
      }
      // The target's own marker stands in for the weapon's.
      ShowWeaponMarker(u, false);
    } else {
      targetMarker_.reset();
      supporterMarkers_.reset();
      PointStack(nullptr);
    }
    if (inRange && u != nullptr && u->IsWarship()) {
      u->SetPieceColor(kAtkMarkerColor[0], kAtkMarkerColor[1], kAtkMarkerColor[2],
                       kAtkMarkerColor[3]);
    }
  }
  Cursor* cursor = map_->GetCursor();
  if (selectable) {
    if (attacker_->IsWarship() || !fromOrigin_) {
      cursor->SetMode(Cursor::kModeSkill);
    } else {
      cursor->SetMode(Cursor::kModeWeaponAim);
      operationFlags = static_cast<uint8_t>(operationFlags & ~kFlagSelectionOnEnemy);
      if (aimTutorialPending_) {
        aimTutorialPending_ = false;
        RequestTutorial(kAtkAimTutorial);
        return true;
      }
    }
  } else {
    cursor->SetMode(Cursor::kModeAttack);
  }
  return false;
}

void SelectAttackTarget::HoverSupporter() {
  if (!supportersShown_) {
    if (BattleUnitStack* stack = GetStack()) stack->ShowPlayerSide(true);
    map_->SetUnitsBright(supporters_, true, false, true);
    operationFlags = static_cast<uint8_t>(operationFlags & ~kFlagSelectionOnEnemy);
    supportersShown_ = true;
    hovered_ = nullptr;
    targetMarker_.reset();
  }
  if (!IsSettled()) return;
  Unit* u = map_->GetUnitAtCursor(true);
  if (u == hovered_) return;
  targetMarker_.reset();
  if (IsBright(u)) {
    const std::array<float, 4> side = u->GetSideColor();
    targetMarker_ = std::make_unique<LockonEffectRenderer>(
        std::vector<Unit*>{u}, LockonEffectRenderer::Colour{side[0], side[1], side[2], side[3]});
    PlayAtkSound("sb10140.hqa");
  }
  hovered_ = u;
}

void SelectAttackTarget::DropSupporters() {
  for (Unit* s : supporters_) s->SetBright(false, false, false);
  supporters_.clear();
}

void SelectAttackTarget::RestoreTargetColor() {
  if (target_ != nullptr && target_->IsWarship()) target_->SetPieceColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void SelectAttackTarget::ShowWeaponMarker(Unit* unit, bool shown) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || unit == nullptr) return;
  if (auto* markers =
          dynamic_cast<LockonEffectRenderer*>(root->FindTask(AttackWeaponSource::kMarkerType))) {
    markers->SetTargetVisible(shown, unit);
  }
}

void SelectAttackTarget::ShowGroupMarker(Unit* unit, bool shown) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || unit == nullptr) return;
  auto* markers = dynamic_cast<LockonEffectRenderer*>(root->FindTask(kGroupLockonMarkerType));
  if (markers == nullptr) return;
  // The marks were made over the group's list: a platform or its rider.
  markers->SetTargetVisible(shown, unit);
  if (unit->rider != nullptr) markers->SetTargetVisible(shown, unit->rider);
}

void SelectAttackTarget::OnPrevAReleased() {
  if (ReadAtkOption(kAtkOptionCycleA) != 0) CycleTarget(false);
}
void SelectAttackTarget::OnNextAReleased() {
  if (ReadAtkOption(kAtkOptionCycleA) != 0) CycleTarget(true);
}
void SelectAttackTarget::OnPrevBReleased() {
  if (ReadAtkOption(kAtkOptionCycleB) != 0) CycleTarget(false);
}
void SelectAttackTarget::OnNextBReleased() {
  if (ReadAtkOption(kAtkOptionCycleB) != 0) CycleTarget(true);
}

void SelectAttackTarget::CycleTarget(bool forward) {
  if (map_ == nullptr) return;
  if (mode_ == kChooseSupporter) {
    const Unit* next =
        FindNextUnitInReadingOrder(supporters_, map_->GetCursorCell(), forward, false);
    TaskRegistry* root = GetRoot();
    if (next != nullptr && root != nullptr) {
      root->AddTask(new MoveCursor(next->cell, kAtkCycleSeconds, true, false, map_), kPriorityLast);
    }
    return;
  }
  if (mode_ == kChooseGroupTarget) {
    std::vector<Unit*> lit;
    for (Unit* u : groupTargets_) {
      if (IsBright(u)) lit.push_back(u);
    }
    const Unit* next = FindNextUnitInReadingOrder(lit, map_->GetCursorCell(), forward, false);
    if (next != nullptr) MoveCursorToUnit(next, kAtkCycleSeconds);
    return;
  }
  if (mode_ != kChooseTarget) return;
  const AttackWeaponSource* source = FindWeaponSource();
  const std::vector<Unit*>* targets =
      source != nullptr ? source->GetSelectedWeaponTargets() : nullptr;
  if (targets == nullptr || targets->empty()) return;
  const Unit* next = FindNextUnitInReadingOrder(*targets, map_->GetCursorCell(), forward, false);
  if (next == nullptr) return;
  MoveCursorToUnit(next, kAtkCycleSeconds);
  if (!IsBright(next)) PlayAtkSound("sa00140.hqa");
}

void SelectAttackTarget::MoveCursorToUnit(const Unit* unit, float seconds) {
  std::vector<Cell*> cells;
  unit->CollectOccupiedCells(&cells);
  CellPos to = unit->cell;
  for (const Cell* cell : cells) {
    const CellPos at{cell->x, cell->y};
    if (AcceptsCell(at)) {
      to = at;
      break;
    }
  }
  if (to == CellPos::None() || to == map_->GetCursorCell()) return;
  if (TaskRegistry* root = GetRoot()) {
    root->AddTask(new MoveCursor(to, seconds, true, false, map_), kPriorityLast);
  }
}

void SelectAttackTarget::FocusNearestTarget() {
  if (IsGroupAttack()) {
    // The lit group target nearest to the cursor; on equal distance the
    // one with the lower share of its HP left.
    if (map_ == nullptr) return;
    const CellPos from = map_->GetCursorCell();
    Unit* best = nullptr;
    int32_t bestDistance = 0;
    int64_t bestHp = 0;
    int64_t bestMax = 1;
    for (Unit* u : groupTargets_) {
      if (u == nullptr || !IsBright(u)) continue;
      const int32_t d = CellDistance(from, u->cell);
      const int64_t hp = u->hp;
      const int64_t max = std::max<int64_t>(u->GetMaxHp(), 1);
      if (best == nullptr || d < bestDistance ||
          (d == bestDistance && hp * bestMax < bestHp * max)) {
        best = u;
        bestDistance = d;
        bestHp = hp;
        bestMax = max;
      }
    }
    if (best != nullptr) MoveCursorToUnit(best, kAtkCycleSeconds);
    return;
  }
  const AttackWeaponSource* source = FindWeaponSource();
  const std::vector<Unit*>* targets =
      source != nullptr ? source->GetSelectedWeaponTargets() : nullptr;
  if (targets == nullptr || map_ == nullptr) return;
  Unit* best = nullptr;
  int32_t bestDistance = 0;
  for (Unit* u : *targets) {
    if (u == nullptr) continue;
    const int32_t d = CellDistance(attacker_->cell, u->cell);
    if (best == nullptr || d < bestDistance) {
      best = u;
      bestDistance = d;
    }
  }
  if (best == nullptr) return;
  target_ = best;
  MoveCursorToUnit(best, kAtkCycleSeconds);
}

void SelectAttackTarget::OnDecide(Unit* unit) {
  (void)unit;
  Confirm();
}

void SelectAttackTarget::OnPointerInput(const Input::MouseState& mouse) {
  // The end of a drag (and the click after it) is the base's: it moves the
  // cursor there itself. A plain click is this state's.
  const uint8_t dragState = GetPointerDragState();
  MapControllerOperation::OnPointerInput(mouse);
  if (dragState != 0 || map_ == nullptr) return;
  if (mode_ != kChooseTarget && mode_ != kChooseSupporter && mode_ != kChooseGroupTarget) return;
  const CellPos at = ScreenToCell(mouse);
  if (at == CellPos::None()) return;
  if (at == map_->GetCursorCell() && map_->GetUnitAtCursor(false) != nullptr) {
    Confirm();
    return;
  }
  if (at != map_->GetCursorCell()) {
    if (TaskRegistry* root = GetRoot()) {
      root->AddTask(new MoveCursor(at, kAtkClickSeconds, true, false, map_), kPriorityLast);
    }
  }
  supporterMarkers_.reset();
}

void SelectAttackTarget::Confirm() {
  if (map_ == nullptr) return;
  if (mode_ == kChooseTarget) {
    ConfirmTarget();
  } else if (mode_ == kChooseSupporter) {
    ConfirmSupporter();
  } else if (mode_ == kChooseGroupTarget) {
    ConfirmGroupTarget();
  }
}

void SelectAttackTarget::ConfirmTarget() {
  const AttackWeaponSource* source = FindWeaponSource();
  Unit* u = map_->GetUnitAtCursor(true);
  // The weapon reaches every unit around; only an opponent is attacked.
  if (u == nullptr || u == attacker_ || !attacker_->IsOpponent(u) || !IsBright(u) || !IsSettled() ||
      source == nullptr || !source->IsInWeaponRange(map_->GetCursorCell())) {
    PlayAtkSound("sa00070.hqa");
    return;
  }
  if (gForecastFactory == nullptr) {
    native::Log(">> [TMap::SelectAttackTarget] no battle forecast on this map\n");
    PlayAtkSound("sa00070.hqa");
    return;
  }
  PlayAtkSound("sa00010.hqa");
  // The weapon's hit rates and markers give way to the menu and the
  // forecast.
  if (TaskRegistry* root = GetRoot()) {
    root->SuspendTask(DisplayHitRate::kTypeId);
    root->SuspendTask(AttackWeaponSource::kMarkerType);
  }
  target_ = u;
  pickedFrom_.clear();
  // The stack holds the attacker and this target alone.
  PointStack(u);
  if (GetStack() == nullptr) {
    PlayAtkSound("sa00070.hqa");
    return;
  }
  if (!supporters_.empty() && AttackingSideHasRoom()) {
    EnterMode(kTargetChosen);
  } else {
    StartForecast();
  }
  RestoreTargetColor();
  map_->GetCursor()->SetMode(Cursor::kModeNormal);
}

void SelectAttackTarget::ConfirmSupporter() {
  Unit* u = map_->GetUnitAtCursor(true);
  TaskRegistry* root = GetRoot();
  const bool candidate =
      u != nullptr && std::find(supporters_.begin(), supporters_.end(), u) != supporters_.end();
  if (!candidate || !IsBright(u) || !IsSettled() || root == nullptr ||
      supporterWindow_ != nullptr) {
    PlayAtkSound("sa00070.hqa");
    return;
  }
  PlayAtkSound("sa00010.hqa");
  // The supporter's weapons against the target, from where the attacker
  // aims at it.
  auto* window = new SelectWeaponWindow(u->GetRiderOrSelf(), target_, AttackerFromOrigin());
  window->SetTypeId(kSupporterWeaponType);
  window->SetEventListener(this);
  root->AddTask(window, kPriorityLast);
  supporterWindow_ = window;
  FocusCameraOnCell(u->cell, false, true);
  TurnUnlessForbidden(u, target_);
  targetMarker_.reset();
}

void SelectAttackTarget::SupporterWeaponClosed(Task* task) {
  supporterWindow_ = nullptr;
  auto* window = dynamic_cast<SelectWeaponWindow*>(task);
  if (window == nullptr || window->IsCancelled() || !window->GetSelectedWeapon()) {
    // Back to pointing at a supporter, its look set up again.
    supportersShown_ = false;
    return;
  }
  Unit* owner = window->GetOwner();
  Unit* unit = owner;
  for (Unit* s : supporters_) {
    if (s == owner || s->GetRiderOrSelf() == owner) unit = s;
  }
  BattleStackEntry entry;
  entry.unit = owner;
  entry.weapon = window->GetSelectedWeapon();
  if (AttackerFromOrigin()) entry.flags |= BattleStackEntry::kPowerFlag;
  BattleUnitStack* stack = GetStack();
  if (stack == nullptr || stack->PushAttacker(entry, true) != 0) {
    // No room after all: back to pointing at a supporter.
    supportersShown_ = false;
    return;
  }
  supporters_.erase(std::remove(supporters_.begin(), supporters_.end(), unit), supporters_.end());
  pickedFrom_.push_back(unit);
  // One warship supports at most when the attacker is none.
  if (!attacker_->IsWarship() && unit->IsWarship()) {
    for (Unit* s : supporters_) {
      if (s->IsWarship()) setAsideWarships_.push_back(s);
    }
    supporters_.erase(std::remove_if(supporters_.begin(), supporters_.end(),
                                     [](const Unit* s) { return s->IsWarship(); }),
                      supporters_.end());
  }
  EnterMode(kTargetChosen);
}

void SelectAttackTarget::EnterMode(Mode mode) {
  modeStack_.push_back(mode_);
  mode_ = mode;
}

void SelectAttackTarget::OpenAttackMenu() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || menuOpen_ || root->FindTask(CommandMenu::kTypeId) != nullptr) return;
  targetMarker_.reset();
  supporterMarkers_.reset();
  auto* menu = new CommandMenu(target_, this, false, true, false);
  menu->AddItem(kAttackItem, true, 0, -1, -1, -1);
  if (!supporters_.empty() && AttackingSideHasRoom()) {
    menu->AddItem(kSupportItem, true, 0, -1, -1, -1);
  }
  menu->AddItem(CommandMenu::kCloseCommand, true, 0, -1, -1, -1);
  // Undo once two supporters are in.
  if (pickedFrom_.size() >= 2) menu->AddItem(kUndoItem, true, 0, -1, -1, -1);
  KeepAttackZoom(menu);
  root->AddTask(menu, kPriorityLast);
  menuOpen_ = true;
  if (BattleUnitStack* stack = GetStack()) stack->SetSupportPreview(false);
  if (Task* window = FindWeaponWindow()) window->Suspend();
  map_->SetAllUnitsBright(true);
}

void SelectAttackTarget::OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) {
  if (IsGroupAttack()) {
    MapControllerOperation::OnCommandFocus(menu, command, owner);
    return;
  }
  if (mode_ != kTargetChosen) return;
  if (BattleUnitStack* stack = GetStack()) stack->SetSupportPreview(command == kSupportItem);
}

void SelectAttackTarget::OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner,
                                         uintptr_t data) {
  (void)menu;
  (void)owner;
  (void)data;
  if (mode_ == kGroupTargetChosen) {
    OnGroupCommand(command);
    return;
  }
  if (mode_ != kTargetChosen) return;
  switch (command) {
    case kAttackItem:
      StartForecast();
      break;
    case kSupportItem:
      supportersShown_ = false;
      EnterMode(kChooseSupporter);
      break;
    case kUndoItem:
      UndoSupporters();
      if (attacker_ != nullptr) FocusCameraOnCell(attacker_->cell, false, true);
      break;
    default:
      break;
  }
}

void SelectAttackTarget::UndoSupporters() {
  // Each pop drops the last supporter; then the step before the first one.
  while (!pickedFrom_.empty() && !modeStack_.empty()) {
    modeStack_.back() = kTargetChosen;
    PopMode();
  }
  if (modeStack_.empty()) return;
  mode_ = modeStack_.back();
  modeStack_.pop_back();
  supportersShown_ = false;
}

void SelectAttackTarget::OnMenuClose(CommandMenu* menu) {
  menuOpen_ = false;
  if ((menu->GetMenuFlags() & CommandMenu::kFlagCancelled) == 0) return;
  if (mode_ != kTargetChosen && mode_ != kGroupTargetChosen) return;
  PopMode();
  ZoomMapCameraToView(kAtkCameraAttack);
}

void SelectAttackTarget::StartForecast() {
  TaskRegistry* root = GetRoot();
  BattleUnitStack* stack = GetStack();
  Task* forecast =
      gForecastFactory != nullptr && stack != nullptr ? gForecastFactory(stack) : nullptr;
  if (root == nullptr || forecast == nullptr) {
    native::Log(">> [TMap::SelectAttackTarget] the battle forecast could not be made\n");
    delete forecast;
    return;
  }
  forecast->SetTypeId(kForecastType);
  forecast->SetEventListener(this);
  root->AddTask(forecast, kPriorityLast);
  forecast_ = forecast;
  Suspend();
  if (Task* window = FindWeaponWindow()) window->Suspend();
  // A group attack's forecast holds the player's input: the move that led
  // to it and the top state wait behind it.
  if (IsGroupAttack()) {
    root->SuspendTasks({kMoveSelectionType, kAtkFirstCommandType});
    inputStatesPaused_ = true;
  }
  ZoomMapCameraToView(kAtkCameraStandard);
  operationFlags = static_cast<uint8_t>(operationFlags & ~kFlagSelectionOnEnemy);
  if (IsGroupAttack()) ShowMembers();
}

bool SelectAttackTarget::OnTaskEnd(Task* task) {
  if (task != nullptr && task == supporterWindow_) {
    SupporterWeaponClosed(task);
    return true;
  }
  if (task != forecast_) return false;
  forecast_ = nullptr;
  if (GetState() == kEnded) return true;
  ResumeTopState();
  if (mode_ == kChooseTarget) {
    ZoomMapCameraToView(kAtkCameraAttack);
    ResetSupporters();
  }
  // A group attack comes back to its menu with its targets kept, in the
  // same stack: the reactions that forecast chose are forgotten, the next
  // one chooses them again.
  if (mode_ == kGroupTargetChosen) {
    if (BattleUnitStack* stack = GetStack()) {
      stack->ClearCurrentMark();
      stack->ClearTargetReactions();
    }
  } else if (mode_ == kChooseGroupTarget) {
    ZoomMapCameraToView(kAtkCameraAttack);
    ClearGroupMarks();
    target_ = nullptr;
  }
  // From the menu the menu comes back, the supporters kept.
  if (map_ != nullptr) FocusCameraOnCell(map_->GetCursorCell(), false, false);
  return true;
}

void SelectAttackTarget::PopMode() {
  if (modeStack_.empty()) return;
  mode_ = modeStack_.back();
  modeStack_.pop_back();
  if (IsGroupAttack()) {
    BattleUnitStack* stack = GetStack();
    if (const BattleStackEntry* last = stack != nullptr ? stack->GetLastTarget() : nullptr) {
      if (auto* unit = dynamic_cast<Unit*>(last->unit); unit != nullptr && groupNumber_ != nullptr)
        groupNumber_->RemoveUnit(unit->GetRiderOrSelf());
      stack->PopTarget();
      target_ = nullptr;
      lastCell_ = CellPos::None();
      ClearGroupMarks();
    }
    return;
  }
  supportersShown_ = false;
  if (modeStack_.empty()) {
    ResetSupporters();
    return;
  }
  if (BattleUnitStack* stack = GetStack()) stack->SetSupportPreview(false);
  if (pickedFrom_.empty()) return;
  // The last supporter goes back among the candidates, and with a warship
  // the warships set aside for it.
  Unit* unit = pickedFrom_.back();
  pickedFrom_.pop_back();
  if (BattleUnitStack* stack = GetStack()) stack->PopAttacker();
  supporters_.push_back(unit);
  if (unit->IsWarship()) {
    supporters_.insert(supporters_.end(), setAsideWarships_.begin(), setAsideWarships_.end());
    setAsideWarships_.clear();
  }
}

void SelectAttackTarget::ResetSupporters() {
  if (Task* window = FindWeaponWindow()) window->Resume();
  if (TaskRegistry* root = GetRoot()) {
    root->ResumeTask(DisplayHitRate::kTypeId);
    root->ResumeTask(AttackWeaponSource::kMarkerType);
  }
  ShowWeaponMarker(target_, true);
  target_ = nullptr;
  lastCell_ = CellPos::None();
  supporters_.clear();
  pickedFrom_.clear();
  setAsideWarships_.clear();
  // Emptied; pointing fills it again.
  PointStack(nullptr);
  if (map_ != nullptr) {
    map_->SetAllUnitsBright(true);
    HoverTarget();
  }
}

void SelectAttackTarget::OnCancel(Unit* unit) {
  (void)unit;
  Cancel();
}

void SelectAttackTarget::OnPointerSecondary(const Input::MouseState& mouse) {
  (void)mouse;
  Cancel();
}

void SelectAttackTarget::Cancel() {
  if (mode_ == kTargetChosen || mode_ == kGroupTargetChosen) return;
  PlayAtkSound("sa00040.hqa");
  if (!modeStack_.empty() && IsGroupAttack()) {
    // Back to the menu with the targets kept.
    mode_ = modeStack_.back();
    modeStack_.pop_back();
    targetMarker_.reset();
    RestoreTargetColor();
    map_->GetCursor()->SetMode(Cursor::kModeNormal);
    if (const Unit* current = CurrentGroupTarget()) FocusCameraOnCell(current->cell, false, true);
    ShowMembers();
    return;
  }
  if (!modeStack_.empty()) {
    // One step back without touching the picked supporters; the menu of
    // that step opens again.
    mode_ = modeStack_.back();
    modeStack_.pop_back();
    targetMarker_.reset();
    if (mode_ == kTargetChosen) {
      const Unit* last = pickedFrom_.empty() ? attacker_ : pickedFrom_.back();
      if (last != nullptr) FocusCameraOnCell(last->cell, false, true);
    }
    return;
  }
  attacker_->SetDirection(direction_, false);
  FocusCameraOnCell(attacker_->cell, false, true);
  RestoreScrolledCamera(map_);
  RestoreTargetColor();
  if (IsGroupAttack()) {
    map_->GetCursor()->SetMode(Cursor::kModeNormal);
    ShowMembers();
    groupNumber_.reset();
    map_->SetAllUnitsBright(true);
    if (Task* window = FindWeaponWindow()) window->End();
    End();
    return;
  }
  DropSupporters();
  ShowWeaponMarker(target_, true);
  EndStack();
  if (AttackWeaponSource* source = FindWeaponSource()) source->Reopen();
  End();
}

void SelectAttackTarget::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (mode_ == kChooseTarget || mode_ == kChooseGroupTarget) *messageId = kHelpChooseTarget;
  if (mode_ == kChooseSupporter) *messageId = kHelpChooseSupporter;
}

bool SelectAttackTarget::FocusQueryPrimary() const {
  return HasFocus() && mode_ != kTargetChosen && mode_ != kGroupTargetChosen;
}

void SelectAttackTarget::Terminate(const TaskParam& param) {
  if (menuOpen_) {
    if (TaskRegistry* root = GetRoot()) root->EndTask(CommandMenu::kTypeId);
    menuOpen_ = false;
  }
  if (map_ != nullptr) map_->GetCursor()->SetMode(Cursor::kModeNormal);
  RestoreTargetColor();
  targetMarker_.reset();
  supporterMarkers_.reset();
  if (groupNumber_ != nullptr) groupNumber_->Terminate(param);
  groupNumber_.reset();
  if (dark_ != nullptr) dark_->Terminate(param);
  // A supporter's weapon list still open reports to no one once this ends.
  if (TaskRegistry* root = GetRoot(); root != nullptr && root->IsTaskAlive(supporterWindow_)) {
    supporterWindow_->SetEventListener(nullptr);
    supporterWindow_->End();
  }
  supporterWindow_ = nullptr;
  if (IsGroupAttack()) {
    ShowMembers();
    // The group's range and target marks the unit's menu left for it.
    if (TaskRegistry* root = GetRoot()) {
      root->EndTasks({kCommandRangeType, kGroupLockonMarkerType});
      if (root->IsTaskAlive(panel_)) panel_->Close();
    }
    panel_ = nullptr;
    if (map_ != nullptr) {
      map_->GetCursor()->lockCount = 0;
      map_->GetCursor()->lockMax = 0;
    }
  }
  if (TaskRegistry* root = GetRoot()) {
    SetOperationFlag(root->FindTask(kAtkFirstCommandType), kFlagSelectionManaged, true);
  }
  // Ended under its forecast (the battle began): the top state is not
  // left suspended. The battle took the stack already; any other end
  // abandons the choice.
  ResumeTopState();
  EndStack();
  MapControllerOperation::Terminate(param);
}

void SelectAttackTarget::ResumeTopState() {
  if (!inputStatesPaused_) return;
  inputStatesPaused_ = false;
  if (TaskRegistry* root = GetRoot()) root->ResumeTask(kAtkFirstCommandType);
}

void SelectAttackTarget::Resume() {
  MapControllerOperation::Resume();
  if (IsGroupAttack()) UpdateGroupCounters();
}

// ---- The group form ----

void SelectAttackTarget::ShowMembers() {
  blink_ = 0.0f;
  membersShown_ = true;
  for (Unit* m : supporters_) m->SetVisible(true, true);
}

void SelectAttackTarget::HoverGroupTarget(float deltaTime) {
  if (!IsSettled()) return;
  // The members blink while the player points.
  blink_ += deltaTime;
  while (blink_ >= kBlinkSeconds) blink_ -= kBlinkSeconds;
  const bool shown = blink_ >= kBlinkShownFrom;
  if (shown != membersShown_) {
    membersShown_ = shown;
    for (Unit* m : supporters_) m->SetVisible(shown, true);
  }
  Unit* u = map_->GetUnitAtCursor(true);
  const CellPos c = map_->GetCursorCell();
  const bool pass = AcceptsCell(c);
  const bool lastPassed = AcceptsCell(lastCell_);
  const bool changed = u != target_;
  Cursor* cursor = map_->GetCursor();
  if (changed || c != lastCell_) {
    if (GetChosenTargets().empty() && pass && u != nullptr && attacker_->IsOpponent(u)) {
      TurnUnlessForbidden(u, attacker_);
    }
    RestoreTargetColor();
    // The group's marker comes back on the target the cursor leaves while
    // it may still be chosen.
    if (target_ != nullptr) ShowGroupMarker(target_, IsGroupTarget(target_) && IsBright(target_));
    target_ = u;
    lastCell_ = c;
    if (changed || !pass) targetMarker_.reset();
  }
  if (pass && IsGroupTarget(u) && IsBright(u) && !IsChosen(u)) {
    cursor->SetMode(u->IsWarship() ? Cursor::kModeWeaponFollow : Cursor::kModeSkill);
    if (targetMarker_ == nullptr) {
      const float* border = GetMapConstants().borderColor[0];
      targetMarker_ = std::make_unique<LockonEffectRenderer>(
          std::vector<Unit*>{u},
          LockonEffectRenderer::Colour{border[0], border[1], border[2], border[3]});
      targetMarker_->priority = kAtkGroupMarkerPriority;
      // The pointed target's own marker stands in for the group's.
      ShowGroupMarker(u, false);
      if (u->IsWarship()) {
        u->SetPieceColor(kAtkMarkerColor[0], kAtkMarkerColor[1], kAtkMarkerColor[2],
                         kAtkMarkerColor[3]);
      }
      if (changed || !lastPassed) PlayAtkSound("sb10130.hqa");
    }
  } else {
    if (u != nullptr && u->IsWarship()) u->SetPieceColor(1.0f, 1.0f, 1.0f, 1.0f);
    cursor->SetMode(Cursor::kModeAttack);
  }
}

void SelectAttackTarget::ConfirmGroupTarget() {
  Unit* u = map_->GetUnitAtCursor(true);
  BattleUnitStack* stack = GetStack();
  if (u == nullptr || !IsBright(u) || !attacker_->IsOpponent(u) || !IsGroupTarget(u) ||
      IsChosen(u) || !IsSettled() || !AcceptsCell(map_->GetCursorCell()) || stack == nullptr ||
      !stack->HasTargetRoom()) {
    PlayAtkSound("sa00070.hqa");
    return;
  }
  BattleStackEntry entry;
  entry.unit = u;
  stack->PushTarget(entry, true);
  PlayAtkSound("sa00010.hqa");
  EnterMode(kGroupTargetChosen);
  TurnUnlessForbidden(u, attacker_);
  RestoreTargetColor();
  targetMarker_.reset();
  map_->GetCursor()->SetMode(Cursor::kModeNormal);
  ShowMembers();
  UpdateGroupCounters();
  // The numbers tell the chosen targets apart while the group splits
  // between more than one.
  const size_t oneTarget = group_ == AttackChoice::kRaidGroup ? 0 : 1;
  if (supporters_.size() > oneTarget && !u->IsWarship()) {
    if (groupNumber_ == nullptr) groupNumber_ = std::make_unique<DisplayGroupAttackNumber>();
    groupNumber_->AddUnit(u->GetRiderOrSelf());
  }
}

void SelectAttackTarget::OpenGroupMenu() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || menuOpen_ || root->FindTask(CommandMenu::kTypeId) != nullptr) return;
  targetMarker_.reset();
  const std::vector<Unit*> chosen = GetChosenTargets();
  // The menu is the last chosen target's: the stack marks it current.
  BattleUnitStack* stack = GetStack();
  if (stack != nullptr) stack->MarkCurrentTarget();
  Unit* owner = CurrentGroupTarget();
  if (owner == nullptr) owner = attacker_;
  auto* menu = new CommandMenu(owner, this, false, true, false);
  // More targets while the stack's target side has room for another (one
  // per attack of the group) and a target that is no warship is left to
  // choose.
  const bool room = stack != nullptr && stack->HasTargetRoom();
  const bool more = std::any_of(groupTargets_.begin(), groupTargets_.end(), [this](Unit* t) {
    return t != nullptr && !t->IsWarship() && !IsChosen(t);
  });
  if (room && more) menu->AddItem(kMoreTargetsItem, true, 0, -1, -1, -1);
  menu->AddItem(kAttackItem, true, 0, -1, -1, -1);
  menu->AddItem(CommandMenu::kCloseCommand, true, 0, -1, -1, -1);
  if (chosen.size() >= 2) menu->AddItem(kUndoItem, true, 0, -1, -1, -1);
  KeepAttackZoom(menu);
  root->AddTask(menu, kPriorityLast);
  menuOpen_ = true;
  // The targets' panel gives way to the menu.
  if (stack != nullptr) stack->HideRoot(true);
  map_->SetAllUnitsBright(true);
  if (Task* window = FindWeaponWindow()) window->Suspend();
  root->EndTask(kGroupLockonMarkerType);
}

void SelectAttackTarget::OnGroupCommand(uint16_t command) {
  switch (command) {
    case kAttackItem:
      StartForecast();
      break;
    case kMoreTargetsItem:
      target_ = nullptr;
      lastCell_ = CellPos::None();
      EnterMode(kChooseGroupTarget);
      ClearGroupMarks();
      if (ReadAtkOption(kAtkOptionKeepCursor) == 0) FocusNearestTarget();
      break;
    case kUndoItem:
      // Every target dropped; the choice starts again from nothing (the
      // steps before are gone with them, so a cancel ends the attack).
      for (Unit* t : GetChosenTargets()) {
        if (groupNumber_ != nullptr && t != nullptr) groupNumber_->RemoveUnit(t->GetRiderOrSelf());
      }
      if (BattleUnitStack* stack = GetStack()) {
        while (stack->GetLastTarget() != nullptr) stack->PopTarget();
        stack->RefreshHitRates();
      }
      modeStack_.clear();
      mode_ = kChooseGroupTarget;
      target_ = nullptr;
      lastCell_ = CellPos::None();
      ClearGroupMarks();
      if (attacker_ != nullptr) FocusCameraOnCell(attacker_->cell, false, true);
      break;
    default:
      break;
  }
}

void SelectAttackTarget::ClearGroupMarks() {
  if (map_ == nullptr) return;
  target_ = nullptr;
  // With no step left to undo no target may stay chosen: the last one
  // goes (with its number).
  if (BattleUnitStack* stack = GetStack(); stack != nullptr && modeStack_.empty()) {
    if (const BattleStackEntry* last = stack->GetLastTarget()) {
      if (auto* unit = dynamic_cast<Unit*>(last->unit); unit != nullptr && groupNumber_ != nullptr)
        groupNumber_->RemoveUnit(unit->GetRiderOrSelf());
      stack->PopTarget();
      stack->RefreshHitRates();
    }
  }
  // Once the first chosen target is no warship, warships may not join.
  const std::vector<Unit*> chosen = GetChosenTargets();
  const bool noWarships =
      !chosen.empty() && chosen.front() != nullptr && !chosen.front()->IsWarship();
  for (Unit* t : groupTargets_) {
    if (t == nullptr) continue;
    const bool out = IsChosen(t) || (noWarships && t->IsWarship());
    t->SetBright(!out, false, false);
    // The group's markers stand over the targets still to be chosen.
    ShowGroupMarker(t, !out);
  }
  if (Task* window = FindWeaponWindow()) window->Resume();
  if (TaskRegistry* root = GetRoot()) root->ResumeTask(kGroupLockonMarkerType);
  UpdateGroupCounters();
  // The targets' panel shows again while targets are chosen.
  if (BattleUnitStack* stack = GetStack()) stack->HideRoot(false);
}

Unit* SelectAttackTarget::CurrentGroupTarget() const {
  const BattleUnitStack* stack = GetStack();
  const BattleStackEntry* current = stack != nullptr ? stack->GetCurrentTarget() : nullptr;
  if (current == nullptr && stack != nullptr) current = stack->GetLastTarget();
  return current != nullptr ? dynamic_cast<Unit*>(current->unit) : nullptr;
}

int32_t SelectAttackTarget::GetGroupPower() const {
  if (!IsGroupAttack() || attacker_ == nullptr) return 0;
  // The weapons the battle stack takes: each attacker's first usable one.
  int32_t power = 0;
  const auto add = [&power](const Unit* unit) {
    const Military::MachineWeapon weapon = unit->GetUsableWeapon(1);
    if (weapon) power += weapon.getPower(false);
  };
  add(attacker_->GetRiderOrSelf());
  for (Unit* m : supporters_) {
    if (m != nullptr) add(m->GetRiderOrSelf());
  }
  return power;
}

void SelectAttackTarget::OpenGroupPanel() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || attacker_ == nullptr) return;
  const bool warship = group_ == AttackChoice::kWarshipGroup;
  const int32_t reach =
      warship ? attacker_->GetCaptainCommandRange() : attacker_->GetRaidCommandRange();
  auto* panel =
      new PlayerGroupAttackPanel(attacker_, GetGroupPower(), GetGroupCount(), 1, reach, warship);
  root->AddTask(panel, kPriorityLast);
  panel_ = panel;
}

void SelectAttackTarget::UpdateGroupCounters() {
  const int32_t count = GetGroupCount();
  const auto chosen = static_cast<int32_t>(GetChosenTargets().size());
  if (map_ != nullptr) {
    Cursor* cursor = map_->GetCursor();
    cursor->lockCount = static_cast<uint8_t>(std::clamp(chosen, 0, 255));
    cursor->lockMax = static_cast<uint8_t>(std::clamp(count, 0, 255));
  }
  TaskRegistry* root = GetRoot();
  if (root != nullptr && root->IsTaskAlive(panel_)) {
    panel_->SetLockValue(std::max(count - chosen, 0), GetGroupPower());
  }
}

}  // namespace TMap
