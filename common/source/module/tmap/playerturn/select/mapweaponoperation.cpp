#include "common/source/module/tmap/playerturn/select/mapweaponoperation.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/attackweaponsource.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/sound/sound.h"
#include "engine/platform/clock.h"

namespace TMap {

namespace {

// Option bytes: the cursor stays on the user instead of going to the
// first target; the two shoulder pairs step through the targets.
constexpr size_t kOptionKeepCursor = 1;
constexpr size_t kOptionCycleA = 26;
constexpr size_t kOptionCycleB = 27;
constexpr float kCursorSeconds = 0.1f;
// Size classes from this one have a turning footprint and do not turn
// towards an aim point.
constexpr uint8_t kLargeSizeClass = 6;

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

bool IsBright(const Unit* unit) {
  return unit != nullptr && (unit->drawFlags & Unit::kDrawBright) != 0;
}

}  // namespace

std::vector<Unit*> DrawRandomTargets(std::vector<Unit*> pool, size_t count, uint32_t seed) {
  MersenneTwister engine(seed);
  const size_t n = pool.size();
  for (size_t k = 1; k < n; ++k) {
    const size_t j = MersenneTwister::NextIndex(engine, static_cast<uint32_t>(k + 1));
    if (j != k) std::swap(pool[k], pool[j]);
  }
  pool.resize(std::min(count, n));
  return pool;
}

MapWeaponOperation::MapWeaponOperation(Unit* user, int weaponIndex, bool passThrough)
    : MapControllerOperation(kTypeId), user_(user) {
  if (passThrough) flags_ |= kFlagPassThrough;
  if (user_ == nullptr) return;
  weapon_ = user_->GetUsableWeapon(weaponIndex + 1);
  map_ = user_->map;
  direction_ = static_cast<uint8_t>(user_->direction & 3);
  originalDirection_ = user_->direction;
  for (int d = 0; d < 4; ++d) {
    slots_[static_cast<size_t>(d)].area =
        std::make_unique<MapWeaponTargetArea>(user_, weapon_, d, false);
    slots_[static_cast<size_t>(d)].impactArea =
        std::make_unique<MapWeaponTargetArea>(user_, weapon_, d, true);
  }
}

MapWeaponOperation::~MapWeaponOperation() = default;

void MapWeaponOperation::Initialize(const TaskParam& param) {
  MapControllerOperation::Initialize(param);
  buttonMask &= ~(0x1u | 0x2u | kPadModifier);
  if (TaskRegistry* root = GetRoot()) root->SuspendTasks({kWeaponWindowType, kHitRateType});
  if (IsDirectional()) {
    SetTurnButtons(true);
    SetCursorLock(true);
  }
  steps_ = {kChooseFirst};
  if (AimMode() == kAimPoint) {
    steps_.push_back(kImpactArea);
  } else if (AimMode() == kAimCharge || AimMode() == kAimLine) {
    steps_.push_back(kChoosePath);
  }
  if (TargetKind() == kTargetPicked) {
    for (int i = 1; i < weapon_.getMapWeaponSubType(); ++i) steps_.push_back(kPickTarget);
  }
  steps_.push_back(kConfirm);
  steps_.push_back(kFinished);
  stepIndex_ = 0;
  step_ = steps_.front();
  if (PicksFromArea() && SystemBuffer::GetConfigParameter().Get(kOptionKeepCursor) == 0)
    JumpToTarget(true);
}

const MapWeaponTargetArea* MapWeaponOperation::GetArea(int direction, bool impact) const {
  const DirectionSlot& slot = slots_[static_cast<size_t>(direction & 3)];
  return impact ? slot.impactArea.get() : slot.area.get();
}

const MapWeaponTargetArea* MapWeaponOperation::GetActiveArea() const {
  return GetArea(direction_, (flags_ & kFlagImpactActive) != 0);
}

int MapWeaponOperation::NextPlanEntry() const {
  const size_t next = static_cast<size_t>(stepIndex_) + 1;
  return next < steps_.size() ? steps_[next] : -1;
}

void MapWeaponOperation::Advance() {
  if (static_cast<size_t>(stepIndex_) + 1 >= steps_.size()) return;
  ++stepIndex_;
  step_ = steps_[static_cast<size_t>(stepIndex_)];
}

void MapWeaponOperation::GoBack() {
  if (stepIndex_ <= 0) return;
  --stepIndex_;
  step_ = steps_[static_cast<size_t>(stepIndex_)];
}

bool MapWeaponOperation::IsValidTargetCell(CellPos cell) const {
  if (IsDirectional()) return true;
  if (AimMode() == kAimArea && TargetKind() != kTargetPicked) return true;
  const MapWeaponTargetArea* area = Current().area.get();
  if (area == nullptr || !area->HasCell(cell)) return false;
  if (AimMode() != kAimCharge) return true;
  const Cell* mapCell = map_ != nullptr ? map_->GetCell(cell) : nullptr;
  if (mapCell == nullptr || mapCell->occupant != nullptr) return false;
  const uint8_t vertical = cell.y > user_->cell.y ? 2 : 0;
  const uint8_t horizontal = cell.x > user_->cell.x ? 1 : 3;
  return CanStandFacing(user_, cell, vertical) || CanStandFacing(user_, cell, horizontal);
}

bool MapWeaponOperation::PassesFacingCheck() const {
  if (user_ == nullptr) return false;
  if (user_->mount != nullptr) return true;
  return CanStandFacing(user_, user_->cell, direction_);
}

void MapWeaponOperation::SetTurnButtons(bool on) {
  if (map_ == nullptr) return;
  Cursor* cursor = map_->GetCursor();
  cursor->flags = on ? static_cast<uint8_t>(cursor->flags | Cursor::kFlagTurnButtons)
                     : static_cast<uint8_t>(cursor->flags & ~Cursor::kFlagTurnButtons);
}

void MapWeaponOperation::SetCursorLock(bool on) {
  operationFlags = on ? static_cast<uint8_t>(operationFlags | kFlagCursorLocked)
                      : static_cast<uint8_t>(operationFlags & ~kFlagCursorLocked);
}

void MapWeaponOperation::Highlight() {
  const MapWeaponTargetArea* area = GetActiveArea();
  if (map_ == nullptr || area == nullptr) return;
  map_->SetUnitsBright(area->targets, true, true, false);
  user_->SetBright(true, true, false);
}

void MapWeaponOperation::AddPick(CellPos cell) {
  Current().impactRenderer.reset();
  flags_ |= kFlagImpactActive;
  picked_.push_back(cell);
  Current().impactArea->SetCells(picked_);
}

void MapWeaponOperation::UndoPick() {
  Current().impactRenderer.reset();
  if (!picked_.empty()) picked_.pop_back();
  Current().impactArea->SetCells(picked_);
}

void MapWeaponOperation::TurnTowardsCursor() {
  if (user_->GetSizeClass() >= kLargeSizeClass) return;
  const CellPos to = map_->GetCursorCell();
  const int dx = to.x - user_->cell.x;
  const int dy = to.y - user_->cell.y;
  uint8_t facing = 0;
  if (std::abs(dx) < std::abs(dy)) {
    facing = dy > 0 ? 2 : 0;
  } else {
    facing = dx > 0 ? 1 : 3;
  }
  user_->SetDirection(facing, false);
  direction_ = static_cast<uint8_t>(user_->direction & 3);
}

void MapWeaponOperation::OnDecide(Unit* unit) {
  (void)unit;
  Decide();
}

void MapWeaponOperation::Decide() {
  if (user_ == nullptr || map_ == nullptr) return;
  const CellPos cursor = map_->GetCursorCell();
  const bool confirmNext = NextPlanEntry() == kConfirm;
  switch (step_) {
    case kChooseFirst:
      if ((IsDirectional() && !PassesFacingCheck()) || !IsValidTargetCell(cursor)) {
        PlaySe("sa00070.hqa");
        return;
      }
      if (!confirmNext) PlaySe("sa00010.hqa");
      if (IsDirectional()) {
        SetTurnButtons(false);
        SetCursorLock(false);
      }
      if (AimMode() == kAimArea) {
        if (TargetKind() == kTargetPicked) AddPick(cursor);
      } else if (AimMode() == kAimPoint) {
        Current().impactRenderer.reset();
        flags_ |= kFlagImpactActive;
        TurnTowardsCursor();
        Current().impactArea->Compute(cursor);
        Current().impactRenderer.reset();
      } else {
        Current().impactRenderer.reset();
        flags_ |= kFlagImpactActive;
        ComputeLinePaths(user_, cursor, &paths_[0], &paths_[1], AimMode() == kAimCharge);
        pathIndex_ = 0;
        Current().impactArea->SetCells(paths_[0]);
        if (!paths_[1].empty()) SetTurnButtons(true);
        SetCursorLock(true);
      }
      Advance();
      break;
    case kChoosePath:
      if (!confirmNext) PlaySe("sa00010.hqa");
      SetTurnButtons(false);
      SetCursorLock(false);
      Advance();
      break;
    case kPickTarget:
      if (!IsValidTargetCell(cursor) ||
          std::find(picked_.begin(), picked_.end(), cursor) != picked_.end()) {
        PlaySe("sa00070.hqa");
        return;
      }
      if (!confirmNext) PlaySe("sa00010.hqa");
      AddPick(cursor);
      Advance();
      break;
    case kImpactArea:
      Advance();
      break;
    case kConfirm:
      PlaySe("sa00010.hqa");
      if (user_->direction != direction_) user_->SetDirection(direction_, false);
      Advance();
      break;
    default:
      return;
  }
  Highlight();
  if (step_ == kConfirm) OpenConfirmMenu();
}

void MapWeaponOperation::OpenConfirmMenu() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  auto* menu = new CommandMenu(user_, this, false, false, false);
  menu->AddItem(kAttackItem, true, 0, -1, -1, kAttackItemHelp);
  menu->SetPositionFromCell(map_->GetCursorCell(), true);
  root->AddTask(menu, kPriorityLast);
  PlaySe("sa00100.hqa");
  DropLockon();
  map_->GetCursor()->SetMode(Cursor::kModeNormal);
}

void MapWeaponOperation::OnCancel(Unit* unit) {
  (void)unit;
  Cancel();
}

void MapWeaponOperation::Cancel() {
  if (user_ == nullptr || map_ == nullptr) return;
  PlaySe("sa00040.hqa");
  if (stepIndex_ == 0) {
    // Back to the weapon window: the user faces as it did before.
    if (user_->direction != originalDirection_) user_->SetDirection(originalDirection_, false);
    direction_ = static_cast<uint8_t>(user_->direction & 3);
    user_->SetPiecesDirection(direction_);
    if (user_->mount != nullptr) user_->mount->SetPiecesDirection(direction_);
    flags_ |= kFlagCancelled;
    step_ = kFinished;
    return;
  }
  switch (step_) {
    case kChoosePath:
      flags_ = static_cast<uint8_t>(flags_ & ~kFlagImpactActive);
      SetCursorLock(false);
      SetTurnButtons(false);
      GoBack();
      break;
    case kPickTarget:
      UndoPick();
      GoBack();
      if (step_ == kChooseFirst) flags_ = static_cast<uint8_t>(flags_ & ~kFlagImpactActive);
      break;
    case kImpactArea:
      flags_ = static_cast<uint8_t>(flags_ & ~kFlagImpactActive);
      GoBack();
      break;
    case kConfirm: {
      const int previous = steps_[static_cast<size_t>(stepIndex_ - 1)];
      if (previous == kPickTarget) {
        step_ = kUndoPick;
      } else if (previous == kChoosePath) {
        SetTurnButtons(!paths_[1].empty());
        const std::vector<CellPos>& shown = paths_[static_cast<size_t>(pathIndex_)];
        if (!shown.empty()) map_->SetCursorCell(shown.back());
        SetCursorLock(true);
        GoBack();
      } else if (previous == kChooseFirst) {
        if (IsDirectional()) {
          SetTurnButtons(true);
          map_->SetCursorCell(user_->cell);
          SetCursorLock(true);
        }
        flags_ = static_cast<uint8_t>(flags_ & ~kFlagImpactActive);
        picked_.clear();
        GoBack();
      } else {
        GoBack();
      }
      break;
    }
    default:
      break;
  }
  Highlight();
}

void MapWeaponOperation::Turn(int delta) {
  pendingDecide_ = 0;
  if (user_ == nullptr) return;
  if (step_ == kChooseFirst && IsDirectional()) {
    PlaySe("sa00150.hqa");
    direction_ = static_cast<uint8_t>((direction_ + delta + 4) & 3);
    user_->SetPiecesDirection(direction_);
    if (user_->mount != nullptr) user_->mount->SetPiecesDirection(direction_);
    Highlight();
  } else if (step_ == kChoosePath) {
    TogglePath();
  }
}

void MapWeaponOperation::TogglePath() {
  // Both path weapons show the two paths and the buttons that switch
  // them, so both switch.
  if ((AimMode() != kAimCharge && AimMode() != kAimLine) || paths_[1].empty()) return;
  PlaySe("sa00150.hqa");
  pathIndex_ ^= 1;
  Current().impactArea->SetCells(paths_[static_cast<size_t>(pathIndex_)]);
  Current().impactRenderer.reset();
  Highlight();
}

void MapWeaponOperation::OnPrevAPressed() { Turn(-1); }
void MapWeaponOperation::OnNextAPressed() { Turn(1); }

void MapWeaponOperation::OnPrevAReleased() {
  if (step_ == kChooseFirst && PicksFromArea() &&
      SystemBuffer::GetConfigParameter().Get(kOptionCycleA) != 0)
    JumpToTarget(false);
}
void MapWeaponOperation::OnNextAReleased() {
  if (step_ == kChooseFirst && PicksFromArea() &&
      SystemBuffer::GetConfigParameter().Get(kOptionCycleA) != 0)
    JumpToTarget(true);
}
void MapWeaponOperation::OnPrevBReleased() {
  if (step_ == kChooseFirst && PicksFromArea() &&
      SystemBuffer::GetConfigParameter().Get(kOptionCycleB) != 0)
    JumpToTarget(false);
}
void MapWeaponOperation::OnNextBReleased() {
  if (step_ == kChooseFirst && PicksFromArea() &&
      SystemBuffer::GetConfigParameter().Get(kOptionCycleB) != 0)
    JumpToTarget(true);
}

void MapWeaponOperation::JumpToTarget(bool forward) {
  const MapWeaponTargetArea* area = Current().area.get();
  TaskRegistry* root = GetRoot();
  if (area == nullptr || map_ == nullptr || root == nullptr) return;
  const Unit* next =
      FindNextUnitInReadingOrder(area->targets, map_->GetCursorCell(), forward, true);
  if (next == nullptr) return;
  std::vector<Cell*> cells;
  next->CollectOccupiedCells(&cells);
  CellPos to = next->cell;
  for (const Cell* cell : cells) {
    if (IsValidTargetCell(cell->GetPos())) {
      to = cell->GetPos();
      break;
    }
  }
  ResetCameraReturnPoint();
  root->AddTask(new MoveCursor(to, kCursorSeconds, true, false, map_), kPriorityLast);
  if (!IsBright(next)) PlaySe("sa00140.hqa");
}

void MapWeaponOperation::OnPointerInput(const Input::MouseState& mouse) {
  if (step_ > kImpactArea) return;
  const uint8_t dragState = GetPointerDragState();
  MapControllerOperation::OnPointerInput(mouse);
  if (dragState != 0 || map_ == nullptr) return;
  const CellPos at = ScreenToCell(mouse);
  if (at == CellPos::None()) return;
  if (at == map_->GetCursorCell()) {
    if (!IsDirectional() && step_ != kChoosePath) {
      Decide();
    } else {
      pendingDecide_ = kPendingFrames;
      pendingUnit_ = map_->GetUnitAtCursor(true);
    }
    return;
  }
  if (!IsDirectional() && step_ != kChoosePath) {
    if (TaskRegistry* root = GetRoot())
      root->AddTask(new MoveCursor(at, kCursorSeconds, true, false, map_), kPriorityLast);
  }
}

void MapWeaponOperation::OnPointerSecondary(const Input::MouseState& mouse) {
  (void)mouse;
  if (map_ == nullptr || !map_->IsCursorIdle(true)) return;
  if (GetPointerDragState() > 0) {
    RestoreScrolledCamera(map_);
  } else {
    Cancel();
  }
}

void MapWeaponOperation::DropLockon() {
  lockon_.reset();
  lockonUnit_ = nullptr;
}

void MapWeaponOperation::UpdateLockon() {
  const MapWeaponTargetArea* area = Current().area.get();
  Unit* u = map_->GetUnitAtCursor(true);
  if (area == nullptr || !area->HasCell(map_->GetCursorCell()) || !area->HasTarget(u)) u = nullptr;
  if (u != lockonUnit_) {
    lockonUnit_ = u;
    const bool same = lockon_ != nullptr && u != nullptr && lockon_->GetTargets().size() == 1 &&
                      lockon_->GetTargets().front().unit == u;
    if (!same) lockon_.reset();
    if (u != nullptr && !same) {
      PlaySe("sb10130.hqa");
      const float* border = GetMapConstants().borderColor[0];
      if (border[3] > 0.0f) {
        lockon_ = std::make_unique<LockonEffectRenderer>(
            std::vector<Unit*>{u},
            LockonEffectRenderer::Colour{border[0], border[1], border[2], border[3]});
      } else {
        lockon_ = std::make_unique<LockonEffectRenderer>(std::vector<Unit*>{u});
      }
      map_->GetCursor()->PulseLock();
    }
  }
  map_->GetCursor()->SetMode(u != nullptr ? Cursor::kModeSkill : Cursor::kModeAttack);
}

void MapWeaponOperation::Update(const TaskParam& param) {
  if (user_ == nullptr || map_ == nullptr) {
    End();
    return;
  }
  MapControllerOperation::Update(param);
  if (TargetKind() == kTargetPicked && step_ != kConfirm && step_ != kFinished) UpdateLockon();
  if (step_ == kUndoPick) {
    UndoPick();
    GoBack();
    Highlight();
  }
  if (lockon_ != nullptr) lockon_->Update(param);
  if (pendingDecide_ > 0 && --pendingDecide_ == 0) Decide();
  const float* colour = GetMapConstants().attackAreaColor;
  const bool impactActive = (flags_ & kFlagImpactActive) != 0;
  for (int d = 0; d < 4; ++d) {
    DirectionSlot& slot = slots_[static_cast<size_t>(d)];
    const auto make = [&](const MapWeaponTargetArea& area) -> std::unique_ptr<RangeRenderer> {
      if (area.IsWholeMap()) return std::make_unique<CommandAllRangeRenderer>(colour, 1.0f);
      auto renderer = std::make_unique<CommandRangeRenderer>(area.cells, colour, user_, 1.0f);
      renderer->options |= CommandRangeRenderer::kOptionDark;
      return renderer;
    };
    if (slot.areaRenderer == nullptr) {
      slot.areaRenderer = make(*slot.area);
      if (d == direction_ && !impactActive) Highlight();
    }
    if (slot.impactRenderer == nullptr) {
      slot.impactRenderer = make(*slot.impactArea);
      if (d == direction_ && impactActive) Highlight();
    }
    slot.areaRenderer->Update(param);
    slot.impactRenderer->Update(param);
  }
  if (step_ == kFinished) Finish();
}

void MapWeaponOperation::Finish() {
  TaskRegistry* root = GetRoot();
  if ((flags_ & kFlagCancelled) != 0) {
    Highlight();
    if (root != nullptr) root->ResumeTasks({kWeaponWindowType, kHitRateType});
    FocusCameraOnCell(user_->cell, true, true);
    RestoreScrolledCamera(map_);
  } else {
    if (root != nullptr) root->EndTasks({kWeaponWindowType, kHitRateType});
    LaunchBattle();
  }
  if (root != nullptr) {
    Task* window = root->FindTask(kWeaponWindowType);
    if (auto* source = dynamic_cast<AttackWeaponSource*>(window);
        source != nullptr && window->GetState() != kEnded)
      source->Reopen();
  }
  End();
}

void MapWeaponOperation::LaunchBattle() {
  const MapWeaponTargetArea* area = GetActiveArea();
  TaskRegistry* root = GetRoot();
  if (area == nullptr || root == nullptr) return;
  Combat::BattleUnitStack stack;
  Combat::BattleStackEntry attacker;
  attacker.unit = user_->GetRiderOrSelf();
  attacker.weapon = weapon_;
  stack.attackers.push_back(attacker);
  const auto addTarget = [&stack](Unit* unit) {
    Combat::BattleStackEntry entry;
    entry.unit = unit;
    stack.targets.push_back(entry);
  };
  launchedTargets_.clear();
  if (TargetKind() == kTargetRandom) {
    // A replayed run (fixed frame step) draws the seed from the game's own
    // generator, whose seed is fixed there.
    const uint32_t seed = shuffleSeed_.has_value() ? *shuffleSeed_
                          : dav::IsFixedStep()     ? MersenneTwister::Next(GetSharedRandom())
                                                   : std::random_device{}();
    launchedTargets_ = DrawRandomTargets(area->targets, weapon_.getMapWeaponSubType(), seed);
  } else {
    for (Unit* t : area->targets) {
      Unit* r = t->GetRiderOrSelf();
      launchedTargets_.push_back(r);
      if (weapon_.hitsMountToo() && r->mount != nullptr && r->mount->IsCarrierPlatform())
        launchedTargets_.push_back(r->mount);
    }
  }
  for (Unit* t : launchedTargets_) addTarget(t);
  auto resolver = std::make_unique<Combat::CombatResolver>(stack);
  resolver->Resolve(Combat::kWithAftermath, 0);
  root->AddTask(
      new BattleControlTask(std::move(resolver), area->cells, (flags_ & kFlagPassThrough) != 0),
      kPriorityLast);
}

const RangeRenderer* MapWeaponOperation::GetShownRenderer() const {
  const DirectionSlot& slot = Current();
  return (flags_ & kFlagImpactActive) != 0 ? slot.impactRenderer.get() : slot.areaRenderer.get();
}

void MapWeaponOperation::Draw(const TaskParam& param) {
  DirectionSlot& slot = Current();
  RangeRenderer* shown =
      (flags_ & kFlagImpactActive) != 0 ? slot.impactRenderer.get() : slot.areaRenderer.get();
  if (shown != nullptr) shown->Draw(param);
  // The facing marker of a large user: its footprint in the chosen facing.
  if (IsDirectional() && user_ != nullptr && user_->GetSizeClass() == kLargeSizeClass) {
    const dav::math::Vector2 at = user_->GetPlanePosition(false);
    outline_.Draw(*user_, direction_, at.x, at.y, PassesFacingCheck());
  }
  if (lockon_ != nullptr) lockon_->Draw(param);
}

void MapWeaponOperation::Terminate(const TaskParam& param) {
  DropLockon();
  SetTurnButtons(false);
  SetCursorLock(false);
  if (map_ != nullptr) map_->GetCursor()->SetMode(Cursor::kModeNormal);
  MapControllerOperation::Terminate(param);
}

void MapWeaponOperation::OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner,
                                         uintptr_t data) {
  (void)menu;
  (void)owner;
  (void)data;
  if (command == kAttackItem && step_ == kConfirm) Decide();
}

void MapWeaponOperation::OnMenuClose(CommandMenu* menu) {
  MapControllerOperation::OnMenuClose(menu);
  if ((menu->GetMenuFlags() & CommandMenu::kFlagCancelled) != 0 && step_ == kConfirm) Cancel();
  if (map_ == nullptr) return;
  uint8_t mode = Cursor::kModeNormal;
  if (TargetKind() == kTargetPicked && step_ != kFinished)
    mode = map_->GetUnitAtCursor(true) != nullptr ? Cursor::kModeSkill : Cursor::kModeAttack;
  map_->GetCursor()->SetMode(mode);
}

void MapWeaponOperation::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  switch (step_) {
    case kChooseFirst:
      if (IsDirectional()) {
        *messageId = kHelpDirection;
      } else if (AimMode() == kAimPoint) {
        *messageId = kHelpAimPoint;
      } else if (AimMode() == kAimCharge || AimMode() == kAimLine) {
        *messageId = kHelpPathCell;
      } else if (TargetKind() == kTargetPicked) {
        *messageId = kHelpPickTarget;
      } else {
        *messageId = kHelpArea;
      }
      break;
    case kChoosePath:
      *messageId = paths_[1].empty() ? kHelpConfirmPath : kHelpChoosePath;
      break;
    case kPickTarget:
      *messageId = kHelpPickTarget;
      break;
    case kImpactArea:
      *messageId = kHelpImpactArea;
      break;
    default:
      *messageId = -1;
      break;
  }
}

}  // namespace TMap
