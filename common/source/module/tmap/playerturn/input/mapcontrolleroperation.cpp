#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "common/source/module/database/army.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/playerturn/select/groupattacksource.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/window/menu/statuspanel.h"
#include "common/source/module/tmap/window/menu/systemcommandbar.h"
#include "native/log.h"

namespace TMap {

namespace {
// Shared by every input state: a scroll started in one is undone by the
// next cursor move in any other.
uint8_t gMapPointerDragState = 0;
bool gMapCameraScrolled = false;
dav::math::Vector3 gMapCameraReturnPoint;

// One frame of 1/59.94 s scrolls 10 units.
constexpr float kScrollFrameSeconds = 0.016683333f;

// The makers of the unit commands' tasks, by command id.
std::map<uint16_t, MapControllerOperation::CommandTaskFactory>& CommandTaskFactories() {
  static std::map<uint16_t, MapControllerOperation::CommandTaskFactory> factories;
  return factories;
}

// drawFlags bit 4: the rider was sent on its own during a move.
constexpr uint8_t kDrawRiderDetached = 1u << 4;
// tintFlags bit 0: the unit moves with its whole group.
constexpr uint8_t kTintGroupMove = 1u << 0;
// The form kinds of the transform command, in the order they are tried,
// and the pilot's form.
constexpr uint8_t kTransformKinds[] = {16, 17, 18};
constexpr uint8_t kPilotFormKind = 5;
}  // namespace

void MapControllerOperation::SetCommandTaskFactory(uint16_t command, CommandTaskFactory factory) {
  if (factory == nullptr) {
    CommandTaskFactories().erase(command);
  } else {
    CommandTaskFactories()[command] = factory;
  }
}

MapControllerOperation::CommandTaskFactory MapControllerOperation::GetCommandTaskFactory(
    uint16_t command) {
  const auto it = CommandTaskFactories().find(command);
  return it != CommandTaskFactories().end() ? it->second : nullptr;
}

void MapControllerOperation::ClearCommandTaskFactories() { CommandTaskFactories().clear(); }

void MapControllerOperation::InstallWaitCommand() {
  SetCommandTaskFactory(UnitCommand::kWait, [](Unit* unit, Unit*, uintptr_t) -> Task* {
    return new UnitSetFinishedAction(unit, false, true);
  });
}

bool MapControllerOperation::IsCameraScrolled() { return gMapCameraScrolled; }

void MapControllerOperation::ResetCameraReturnPoint() {
  gMapCameraScrolled = false;
  gMapCameraReturnPoint = {0.0f, 0.0f, 0.0f};
}

void MapControllerOperation::MoveCameraToReturnPoint() {
  if (CameraControl* camera = GetCameraControl()) camera->MoveTo(gMapCameraReturnPoint, true);
}

void MapControllerOperation::ScrollCamera(const TaskParam& param, bool padAllowed,
                                          bool rememberOrigin) {
  CameraControl* camera = GetCameraControl();
  if (camera == nullptr || param.buttons == nullptr || param.mouse == nullptr) return;
  const Input::ButtonState& b = *param.buttons;
  const Input::MouseState& m = *param.mouse;
  const float step = param.deltaTime / kScrollFrameSeconds * 10.0f;
  float sx = 0.0f;
  float sy = 0.0f;
  // A drag moves the pointer with the primary button already down: the
  // motion of the frame that presses it came before the press (a pointer
  // brought to a cell and clicked at once), so that click stays a click.
  const bool dragging = (m.held & ~m.triggered & 0x1) != 0;
  if (dragging && (std::fabs(m.deltaX) > 3.0f || std::fabs(m.deltaY) > 3.0f)) {
    sx = -m.deltaX;
    sy = -m.deltaY;
    gMapPointerDragState = 2;
  } else {
    const SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();
    if (options.Get(SystemBuffer::ConfigParameter::kInputSwitch1) == kStickScrollsCamera) {
      sx = b.leftX * step;
      sy = b.leftY * step;
    }
    if (sx == 0.0f && sy == 0.0f &&
        options.Get(SystemBuffer::ConfigParameter::kInputSwitch2) == kStickScrollsCamera) {
      sx = b.rightX * step;
      sy = b.rightY * step;
    }
  }
  if (padAllowed && sx == 0.0f && sy == 0.0f) {
    sx = static_cast<float>(Input::GetButtonAxis(b.held, kPadLeft, kPadRight)) * step;
    sy = static_cast<float>(Input::GetButtonAxis(b.held, kPadUp, kPadDown)) * step;
  }
  if (sx == 0.0f && sy == 0.0f) {
    if (m.wheelDelta != 0.0f) {
      camera->ChangeHeight(m.wheelDelta * -100.0f);
    } else if ((b.triggered & 0x8000) != 0 || (m.released & 0x4) != 0) {
      camera->ApplyConfigZoom();
    }
    return;
  }
  if (b.IsHeld(0x1)) {
    camera->ChangeHeight(sy * 10.0f);
    return;
  }
  if (!gMapCameraScrolled && rememberOrigin) gMapCameraReturnPoint = camera->GetStoredPosition();
  const float speed = b.IsHeld(kPadModifier) ? 4.0f : 1.0f;
  const dav::math::Vector3 now = camera->GetStoredPosition();
  camera->MoveTo({now.x + sx * speed, now.y, now.z + sy * speed}, true);
  gMapCameraScrolled = rememberOrigin;
}

void MapControllerOperation::RestoreScrolledCamera(const Map* map) {
  if (!gMapCameraScrolled) return;
  CameraControl* camera = GetCameraControl();
  bool inView = false;
  if (camera != nullptr && map != nullptr && map->GetCursor() != nullptr) {
    const dav::math::Vector3 at = map->GetCursorCell().ToWorld(true);
    const float grid = GetMapConstants().gridSize;
    const GroundRect view = camera->GetViewGroundRect();
    inView = at.x > view.minX + grid && at.x < view.maxX - grid && at.z > view.minZ + grid &&
             at.z < view.maxZ - grid;
  }
  if (camera != nullptr && !inView) {
    camera->MoveTo(gMapCameraReturnPoint, true);
    camera->ClampToMap(map);
  }
  gMapCameraScrolled = false;
  gMapPointerDragState = 0;
}

uint8_t MapControllerOperation::GetPointerDragState() { return gMapPointerDragState; }
void MapControllerOperation::SetPointerDragState(uint8_t state) { gMapPointerDragState = state; }

MapControllerOperation::MapControllerOperation(uint16_t typeId) : Task(typeId, true) {}

bool MapControllerOperation::TakesStatusButton() const {
  const Map* map = GetCurrentMap();
  return map != nullptr && map->GetUnitAtCursor(false) != nullptr;
}

void MapControllerOperation::Initialize(const TaskParam& param) {
  (void)param;
  if (stage_ != nullptr) return;
  const TaskRegistry* root = GetRoot();
  stage_ = root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

Map* MapControllerOperation::GetCurrentMap() const {
  return stage_ != nullptr ? stage_->GetCurrentMap() : nullptr;
}

bool MapControllerOperation::IsButtonTriggered(const Input::ButtonState& buttons,
                                               uint32_t mask) const {
  return (buttons.triggered & mask) == mask && (mask & buttonMask) != 0;
}
bool MapControllerOperation::IsButtonReleased(const Input::ButtonState& buttons,
                                              uint32_t mask) const {
  return (buttons.released & mask) == mask && (mask & buttonMask) != 0;
}
bool MapControllerOperation::IsPointerReleased(const Input::MouseState& mouse,
                                               uint32_t mask) const {
  return (mouse.released & mask) == mask && (mask & pointerMask) != 0;
}

void MapControllerOperation::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (TaskRegistry* root = GetRoot()) root->EndTasks({kLockonMarkerType, kGroupLockonMarkerType});
}

bool MapControllerOperation::ShowAttackTargetMarkers(const Unit& unit, bool* mapWeapon) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || unit.map == nullptr || !unit.CanAttack(false)) return false;
  if (mapWeapon != nullptr) {
    for (int n = 1; n <= unit.CountUsableWeapons(); ++n) {
      if (unit.GetUsableWeapon(n).isMapWeapon()) *mapWeapon = true;
    }
  }
  std::vector<Unit*> opponents;
  std::vector<Unit*> targets;
  unit.map->CollectOpponents(&unit, &opponents);
  for (Unit* o : opponents) {
    if (unit.HasTargetInRange(o, false, true) &&
        std::find(targets.begin(), targets.end(), o) == targets.end()) {
      targets.push_back(o);
    }
  }
  if (targets.empty()) return false;
  const float* c = GetMapConstants().borderColor[0];
  const LockonEffectRenderer::Colour colour{c[0], c[1], c[2], c[3]};
  if (auto* markers = dynamic_cast<LockonEffectRenderer*>(root->FindTask(kLockonMarkerType))) {
    markers->Rebuild(targets, colour);
    markers->Resume();
  } else {
    auto* created = new LockonEffectRenderer(targets, colour);
    created->SetTypeId(kLockonMarkerType);
    root->AddTask(created, kPriorityLast);
  }
  return true;
}

void MapControllerOperation::ShowGroupTargetMarkers(bool show, const std::vector<Unit*>& targets) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if (!show) {
    root->EndTask(kGroupLockonMarkerType);
    return;
  }
  const float* c = GetMapConstants().borderColor[0];
  const LockonEffectRenderer::Colour colour{c[0], c[1], c[2], c[3]};
  if (auto* markers = dynamic_cast<LockonEffectRenderer*>(root->FindTask(kGroupLockonMarkerType))) {
    markers->Rebuild(targets, colour);
    markers->Resume();
  } else {
    auto* created = new LockonEffectRenderer(targets, colour);
    created->SetTypeId(kGroupLockonMarkerType);
    root->AddTask(created, kPriorityLast);
  }
}

void MapControllerOperation::ShowUnitStatus(Unit* unit, bool value) {
  TaskRegistry* root = GetRoot();
  if (unit == nullptr || root == nullptr) return;
  root->AddTask(new MoveCursor(unit, -1.0f, false, false, false, 0.0f, GetCurrentMap()),
                kPriorityLast);
  root->AddTask(new StatusPanel(unit, true, value ? 1 : 0, kStatusPriority), kPriorityLast);
}

Task* MapControllerOperation::StartCommandTask(uint16_t command, Unit* subject, Unit* other,
                                               uintptr_t data, uint16_t typeId, bool listen) {
  TaskRegistry* root = GetRoot();
  const CommandTaskFactory factory = GetCommandTaskFactory(command);
  // Unit commands act for a unit; system commands for none.
  if (root == nullptr || (command >= 1000 && subject == nullptr)) return nullptr;
  if (factory == nullptr) {
    native::Log(">> [TMap::MapControllerOperation] command %u has no task on this map\n",
                static_cast<unsigned>(command));
    return nullptr;
  }
  Task* task = factory(subject, other, data);
  if (task == nullptr) return nullptr;
  if (typeId != TaskType::kNone) task->SetTypeId(typeId);
  if (listen) task->SetEventListener(this);
  root->AddTask(task, kPriorityLast);
  return task;
}

void MapControllerOperation::OpenGroupAttackWindow(Unit* unit, const std::vector<Unit*>& partners,
                                                   const std::vector<Unit*>& targets) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || unit == nullptr) return;
  root->AddTask(new GroupAttackSource(unit, partners, targets), kPriorityLast);
}

bool MapControllerOperation::IsReady(CommandMenu* menu) {
  (void)menu;
  return true;
}

void MapControllerOperation::OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) {
  (void)menu;
  (void)owner;
  TaskRegistry* root = GetRoot();
  auto* range = root != nullptr
                    ? dynamic_cast<CommandRangeRenderer*>(root->FindTask(kCommandRangeType))
                    : nullptr;
  if (range == nullptr) return;
  Task* markers = root->FindTask(kLockonMarkerType);
  // A group attack shows the group's range in place of the single
  // attack's markers.
  if (command == UnitCommand::kGroupAttack || command == UnitCommand::kRaidAttack) {
    range->flags &= static_cast<uint8_t>(~RangeRenderer::kFlagHidden);
    range->Restart();
    if (markers != nullptr) markers->Suspend();
  } else {
    range->flags |= RangeRenderer::kFlagHidden;
    if (markers != nullptr) markers->Resume();
  }
}

void MapControllerOperation::UpdateCommandRange(std::vector<Unit*>* pending,
                                                std::unique_ptr<RangeArea>* area,
                                                std::vector<CellPos>* cells) {
  if (*area == nullptr) {
    if (pending->empty()) return;
    Unit* unit = pending->back();
    pending->pop_back();
    const int32_t range =
        unit->IsWarship() ? unit->GetCaptainCommandRange() : unit->GetRaidCommandRange();
    *area = std::make_unique<RangeArea>(unit, range, kCommandRangeBudget);
  }
  if (!(*area)->Step()) return;
  const auto key = [](const CellPos& c) { return static_cast<int32_t>(c.y) * 1000 + c.x; };
  const auto before = [&](const CellPos& a, const CellPos& b) { return key(a) < key(b); };
  const size_t known = cells->size();
  for (const CellPos& c : (*area)->GetResults()) {
    const auto end = cells->begin() + static_cast<std::ptrdiff_t>(known);
    const auto at = std::lower_bound(cells->begin(), end, c, before);
    if (at == end || key(*at) != key(c)) cells->push_back(c);
  }
  std::stable_sort(cells->begin(), cells->end(), before);
  area->reset();
  if (!pending->empty()) return;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  root->EndTask(kCommandRangeType);
  Map* map = GetCurrentMap();
  Unit* onCursor = map != nullptr ? map->GetUnitAtCursor(false) : nullptr;
  if (onCursor == nullptr) return;
  float colour[5];
  std::copy_n(GetUnitRangeColor(onCursor->GetRiderOrSelf()), 5, colour);
  colour[4] *= 0.5f;
  auto* renderer = new CommandRangeRenderer(*cells, colour, onCursor, 1.0f);
  renderer->flags |= RangeRenderer::kFlagHidden;
  // The group's range spreads its ripples from the unit once shown.
  renderer->options |= CommandRangeRenderer::kOptionRipples;
  renderer->SetTypeId(kCommandRangeType);
  root->AddTask(renderer, kPriorityLast);
}

void MapControllerOperation::OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner,
                                             uintptr_t data) {
  (void)menu;
  if (command < 1000 || owner == nullptr) return;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  Unit* const unit = owner;
  Unit* const mountOrSelf = unit->mount != nullptr ? unit->mount : unit;
  Unit* const riderOrSelf = unit->GetRiderOrSelf();
  // The decide carries no second unit here: the form unit is the unit.
  Unit* const formUnit = unit;
  switch (command) {
    case UnitCommand::kMove:
      StartCommandTask(command, mountOrSelf, nullptr, 0, kMoveSelectionType, false);
      break;
    case UnitCommand::kRiderMove:
      if (root->FindTask(kMoveSelectionType) != nullptr) unit->drawFlags |= kDrawRiderDetached;
      StartCommandTask(command, unit->rider, nullptr, 0, kRiderMoveSelectionType, false);
      break;
    case UnitCommand::kAttack:
    case UnitCommand::kSkillSet:
    case UnitCommand::kCapture:
      StartCommandTask(command, riderOrSelf, nullptr, 0, TaskType::kNone, false);
      break;
    case UnitCommand::kLaunch:
    case UnitCommand::kRise:
    case UnitCommand::kLand:
    case UnitCommand::kSplashDown:
    case UnitCommand::kSurface:
    case UnitCommand::kDive:
    case UnitCommand::kStatus:
      StartCommandTask(command, unit, nullptr, 0, TaskType::kNone, false);
      break;
    case UnitCommand::kVerticalMove:
      StartCommandTask(command, unit, nullptr, data, kVerticalMoveType, true);
      break;
    case UnitCommand::kBoard: {
      const uint16_t type =
          root->FindTask(kBoardingType) != nullptr ? kSecondBoardingType : kBoardingType;
      StartCommandTask(command, mountOrSelf, nullptr, data, type, true);
      break;
    }
    case UnitCommand::kTransform:
      for (const uint8_t kind : kTransformKinds) {
        if (formUnit->CanChangeForm(kind)) {
          StartCommandTask(command, formUnit, nullptr, kind, TaskType::kNone, false);
          break;
        }
      }
      break;
    case UnitCommand::kPilotForm:
      StartCommandTask(command, formUnit, nullptr, kPilotFormKind, TaskType::kNone, false);
      break;
    case UnitCommand::kScatter:
      StartCommandTask(command, unit, nullptr, kScatterAbility, TaskType::kNone, false);
      break;
    case UnitCommand::kIrradiate:
      StartCommandTask(command, riderOrSelf, nullptr, kIrradiateAbility, TaskType::kNone, false);
      break;
    case UnitCommand::kWait:
      StartCommandTask(command, (unit->state & Unit::kStateFinished) != 0 ? riderOrSelf : unit,
                       nullptr, 0, TaskType::kNone, false);
      break;
    case UnitCommand::kGroupMove:
      StartCommandTask(command, mountOrSelf, nullptr, 0, kMoveSelectionType, false);
      riderOrSelf->tintFlags |= kTintGroupMove;
      break;
    default:
      break;
  }
}

void MapControllerOperation::OnMenuClose(CommandMenu* menu) {
  if ((menu->GetMenuFlags() & CommandMenu::kFlagCancelled) == 0) return;
  if (Map* map = GetCurrentMap()) map->SetAllUnitsBright(true);
}

bool MapControllerOperation::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}
void MapControllerOperation::OnTaskRemoved(Task* task) { (void)task; }

void MapControllerOperation::Update(const TaskParam& param) {
  // While the background loads, or rises to a new map's placement, the
  // player's input waits.
  if (stage_ != nullptr && !stage_->GetBackground()->IsSwitchable()) return;
  const Input::ButtonState& b = *param.buttons;
  const Input::MouseState& m = *param.mouse;
  const int vertical = Input::GetButtonAxis(b.held, kPadUp, kPadDown);
  const int horizontal = Input::GetButtonAxis(b.held, kPadLeft, kPadRight);
  if (vertical == 0 && horizontal == 0) {
    repeatRamp_ = 0.0f;
  } else {
    repeatRamp_ = std::min(repeatRamp_ + param.deltaTime, kRepeatRampLimit);
  }

  Map* map = GetCurrentMap();
  bool skipHandlers = false;
  if ((operationFlags & kFlagCursorLocked) == 0 && (vertical != 0 || horizontal != 0)) {
    RestoreScrolledCamera(map);
    if (map != nullptr) {
      const bool fast = b.IsHeld(kPadModifier);
      map->MoveCursorBy(horizontal, vertical, fast ? kFastStep : kSlowStep,
                        fast || repeatRamp_ >= kRepeatRampLimit);
      // While the cursor is on its way the buttons wait.
      if (!map->IsCursorIdle(false)) skipHandlers = true;
    }
  } else if ((b.released & kPadDirections) == 0) {
    ScrollCamera(param, false, true);
  } else {
    // A direction let go: a step that covered little of its cell goes
    // back, and nothing else happens this frame.
    if (map != nullptr && map->GetCursor() != nullptr) {
      map->GetCursor()->RevertShortStep();
      return;
    }
  }

  Unit* unit = map != nullptr ? map->GetUnitAtCursor(false) : nullptr;
  UpdateSelectionEffect(unit, map);
  if (!skipHandlers) DispatchButtons(b, m, unit);
}

namespace {

constexpr float kNearCentreOffset = 25.0f;
constexpr uint8_t kFirstEnemyArmy = 3;  // the two enemies and the secret army
constexpr uint8_t kLastEnemyArmy = 5;

EffectPlayer* FindSelectionEffect() {
  return FindStandingEffect(MapControllerOperation::kSelectionEffectType);
}

}  // namespace

bool MapControllerOperation::IsCursorNearCentre(const Map* map) {
  const Cursor* cursor = map != nullptr ? map->GetCursor() : nullptr;
  return cursor != nullptr && std::fabs(cursor->stepOffset.x) <= kNearCentreOffset &&
         std::fabs(cursor->stepOffset.y) <= kNearCentreOffset;
}

void MapControllerOperation::UpdateSelectionEffect(Unit* unit, Map* map) {
  if ((operationFlags & kFlagSelectionManaged) == 0) return;
  EffectPlayer* effect = FindSelectionEffect();
  if (effect == nullptr) return;
  if (HasFocus() && (operationFlags & kFlagSelectionOnEnemy) != 0 && unit != nullptr &&
      unit->IsWarship()) {
    const uint8_t army = Army::indexOf(unit->GetForce());
    if (army >= kFirstEnemyArmy && army <= kLastEnemyArmy) {
      if (IsCursorNearCentre(map)) ShowSelectionEffect(true, unit->cell);
      return;
    }
  }
  if (effect->IsPlaying() && effect->GetState() == kRunning) ShowSelectionEffect(false, CellPos{});
}

void MapControllerOperation::ShowSelectionEffect(bool show, CellPos cell) {
  EffectPlayer* effect = FindSelectionEffect();
  if (effect == nullptr || !effect->IsPlaying()) return;
  if (!show) {
    if (effect->GetState() != kRunning) return;
    HideStandingEffect(effect);
    effect->SetEngineTime(0.0f);
    return;
  }
  int16_t x = -1;
  int16_t y = -1;
  effect->GetCell(&x, &y);
  if (x != cell.x || y != cell.y) {
    effect->SetCellPosition(cell.x, cell.y);
    effect->SetEngineTime(0.0f);
  }
  // Hidden: suspended by an earlier hide, or as the stage made it.
  if (effect->GetState() == kSuspended || (effect->flags & EffectPlayer::kFlagVisible) == 0) {
    ShowStandingEffect(effect, cell, kSelectionEffectPriority);
  }
}

bool MapControllerOperation::DispatchButtons(const Input::ButtonState& b,
                                             const Input::MouseState& m, Unit* unit) {
  const bool modifierHeld = b.IsHeld(kPadModifier);
  const bool statusHeld = b.IsHeld(kPadStatus);
  if (IsButtonReleased(b, kPadModifier)) {
    OnModifierReleased(unit);
  } else if (IsButtonTriggered(b, kPadPrevA)) {
    if (modifierHeld) {
      OnModifiedPrevA();
    } else if (statusHeld) {
      OnAltPrevA();
    } else {
      OnPrevAPressed();
    }
  } else if (IsButtonReleased(b, kPadPrevA)) {
    OnPrevAReleased();
  } else if (IsButtonTriggered(b, kPadNextA)) {
    if (modifierHeld) {
      OnModifiedNextA();
    } else if (statusHeld) {
      OnAltNextA();
    } else {
      OnNextAPressed();
    }
  } else if (IsButtonReleased(b, kPadNextA)) {
    OnNextAReleased();
  } else if (IsButtonTriggered(b, kPadPrevB)) {
    modifierHeld ? OnModifiedPrevB() : OnPrevBPressed();
  } else if (IsButtonReleased(b, kPadPrevB)) {
    OnPrevBReleased();
  } else if (IsButtonTriggered(b, kPadNextB)) {
    modifierHeld ? OnModifiedNextB() : OnNextBPressed();
  } else if (IsButtonReleased(b, kPadNextB)) {
    OnNextBReleased();
  } else if (IsButtonTriggered(b, 0x4000)) {
    OnButton4000();
  } else if (IsButtonTriggered(b, 0x8000)) {
    OnButton8000();
  } else if (IsButtonTriggered(b, kPadStatus)) {
    OnStatusPressed(unit);
  } else if (IsButtonReleased(b, kPadStatus)) {
    OnStatusReleased(unit);
  } else if (IsButtonTriggered(b, kPadCancel)) {
    OnCancel(unit);
  } else if (IsButtonTriggered(b, kPadModifier)) {
    OnModifierPressed(unit);
  } else if (IsButtonTriggered(b, kPadDecide)) {
    OnDecide(unit);
  } else if (IsButtonTriggered(b, 0x1)) {
    OnButton0001(unit);
  } else if (IsButtonTriggered(b, 0x2)) {
    OnButton0002(unit);
  } else if (IsPointerReleased(m, 0x1)) {
    OnPointerInput(m);
  } else if (IsPointerReleased(m, 0x2)) {
    OnPointerSecondary(m);
  } else {
    return false;
  }
  return true;
}

bool MapControllerOperation::IsSystemBarClick(const Input::MouseState& mouse) {
  TaskRegistry* root = GetRoot();
  const auto* bar =
      root != nullptr
          ? dynamic_cast<const SystemCommandBar*>(root->FindTask(SystemCommandBar::kTypeId))
          : nullptr;
  return bar != nullptr && bar->HitTest(mouse);
}

void MapControllerOperation::OnPointerInput(const Input::MouseState& mouse) {
  const TaskRegistry* root = GetRoot();
  if (root == nullptr || (root->GetFlags() & TaskRegistry::kFlagPhaseEnd) != 0) return;
  Map* map = GetCurrentMap();
  if (map == nullptr || map->GetCursor() == nullptr) return;
  const Cursor* cursor = map->GetCursor();
  if (cursor->stepOffset.x != 0.0f || cursor->stepOffset.y != 0.0f) return;
  if (gMapPointerDragState == 2) {
    gMapPointerDragState = 1;
    return;
  }
  if (gMapPointerDragState != 1) return;
  if ((operationFlags & kFlagCursorLocked) == 0 && !IsSystemBarClick(mouse)) {
    const CellPos cell = ScreenToCell(mouse);
    if (cell != CellPos::None()) {
      GetRoot()->AddTask(new MoveCursor(cell, kPointerMoveSeconds, true, false, map),
                         kPriorityLast);
    }
  }
  gMapPointerDragState = 0;
}

void EndTargetMarkers() {
  if (TaskRegistry* root = GetRoot()) {
    root->EndTasks({MapControllerOperation::kLockonMarkerType,
                    MapControllerOperation::kGroupLockonMarkerType});
  }
}

}  // namespace TMap
