#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"

#include <algorithm>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"

namespace TMap {

namespace {
// Shared by every input state: a scroll started in one is undone by the
// next cursor move in any other.
uint8_t gMapPointerDragState = 0;
}  // namespace

uint8_t MapControllerOperation::GetPointerDragState() { return gMapPointerDragState; }
void MapControllerOperation::SetPointerDragState(uint8_t state) { gMapPointerDragState = state; }

MapControllerOperation::MapControllerOperation(uint16_t typeId) : Task(typeId, true) {}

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

bool MapControllerOperation::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}
void MapControllerOperation::OnTaskRemoved(Task* task) { (void)task; }

void MapControllerOperation::Update(const TaskParam& param) {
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
    if (map != nullptr) {
      const bool fast = b.IsHeld(kPadModifier);
      map->MoveCursorBy(horizontal, vertical, fast ? kFastStep : kSlowStep,
                        fast || repeatRamp_ >= kRepeatRampLimit);
      // While the cursor is on its way the buttons wait.
      if (!map->IsCursorIdle(false)) skipHandlers = true;
    }
  } else if ((b.released & kPadDirections) != 0) {
    // A direction let go: a step that covered little of its cell goes
    // back, and nothing else happens this frame.
    if (map != nullptr && map->GetCursor() != nullptr) {
      map->GetCursor()->RevertShortStep();
      return;
    }
  }

  Unit* unit = map != nullptr ? map->GetUnitAtCursor(false) : nullptr;
  if (!skipHandlers) DispatchButtons(b, m, unit);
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

void MapControllerOperation::OnPointerInput(const Input::MouseState& mouse) {
  Map* map = GetCurrentMap();
  if (map == nullptr || map->GetCursor() == nullptr) return;
  const Cursor* cursor = map->GetCursor();
  if (cursor->stepOffset.x != 0.0f || cursor->stepOffset.y != 0.0f) return;
  if (gMapPointerDragState == 2) {
    gMapPointerDragState = 1;
    return;
  }
  if (gMapPointerDragState != 1) return;
  if ((operationFlags & kFlagCursorLocked) == 0) {
    const CellPos cell = ScreenToCell(mouse);
    if (cell != CellPos::None()) map->MoveCursorTo(cell, 0.1f, false);
  }
  gMapPointerDragState = 0;
}

}  // namespace TMap
