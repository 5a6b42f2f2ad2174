#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"

#include <algorithm>
#include <cmath>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/cameracontrol.h"

namespace TMap {

namespace {
// Shared by every input state: a scroll started in one is undone by the
// next cursor move in any other.
uint8_t gMapPointerDragState = 0;
bool gMapCameraScrolled = false;
dav::math::Vector3 gMapCameraReturnPoint;
bool gMapStickScroll[2] = {false, false};

// One frame of 1/59.94 s scrolls 10 units.
constexpr float kScrollFrameSeconds = 0.016683333f;
}  // namespace

bool MapControllerOperation::IsCameraScrolled() { return gMapCameraScrolled; }

void MapControllerOperation::SetStickScrolling(bool first, bool second) {
  gMapStickScroll[0] = first;
  gMapStickScroll[1] = second;
}

void MapControllerOperation::ResetCameraReturnPoint() {
  gMapCameraScrolled = false;
  gMapCameraReturnPoint = {0.0f, 0.0f, 0.0f};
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
  if ((m.held & 0x1) != 0 && (std::fabs(m.deltaX) > 3.0f || std::fabs(m.deltaY) > 3.0f)) {
    sx = -m.deltaX;
    sy = -m.deltaY;
    gMapPointerDragState = 2;
  } else {
    if (gMapStickScroll[0]) {
      sx = b.leftX * step;
      sy = b.leftY * step;
    }
    if (sx == 0.0f && sy == 0.0f && gMapStickScroll[1]) {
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
