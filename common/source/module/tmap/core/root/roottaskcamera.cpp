// The map root's camera: the control's life with the map, the cursor
// follow and the shake of each frame, the zoom steps; and the root's
// keyed look-ups and the sortie hand-over of the management menu.

#include <cmath>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/task/tasklookup.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/view.h"
#include "engine/renderer/drawmanager.h"

namespace TMap {

namespace {

constexpr uint16_t kBlinkAroundUnitType = 8;
constexpr uint16_t kGoalAreaRendererType = 45;
constexpr uint16_t kSortiePlacementType = TaskType::kPlayerSallyOperation;
// Where a starting map puts the camera: above (0, 800), looking down.
constexpr float kStartCameraZ = 800.0f;

uint8_t ReadCameraOptionByte() {
  return SystemBuffer::GetConfigParameter().Get(SystemBuffer::ConfigParameter::kCamera);
}

// The first task with the id that passes `match`: new list, then live
// list, whatever its state.
template <typename Match>
Task* FindInBothLists(const TaskRegistry& registry, uint16_t id, Match match) {
  for (const auto* list : {&registry.GetNewTasks(), &registry.GetLiveTasks()}) {
    for (Task* task : *list) {
      if (task->GetTypeId() == id && match(task)) return task;
    }
  }
  return nullptr;
}

}  // namespace

void RootTask::StartCamera(bool fresh) {
  if (fresh || camera_ == nullptr) {
    const dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
    camera_ = std::make_unique<CameraControl>(
        layer != nullptr && layer->view != nullptr ? layer->view->camera : nullptr);
    camera_->SetOptionReader(&ReadCameraOptionByte);
    SetCameraControl(camera_.get());
  }
  camera_->MoveTo(0.0f, GetMapConstants().cameraPositionY, kStartCameraZ, false);
  if (fresh) {
    camera_->LookStraightDown();
    camera_->SetTilt(CameraControl::kTiltDegrees);
    // Single precision, as the rest of the camera model.
    camera_->SetFieldOfView(3.1415927f * CameraControl::kFieldOfViewDegrees / 180.0f);
  }
  camera_->ApplyConfigZoom();
}

void RootTask::UpdateCamera() {
  if (camera_ == nullptr) return;
  if ((GetFlags() & kFlagCameraFollow) != 0 && !IsEventFadeCovering()) {
    const Map* map = GetCurrentMap();
    const Cursor* cursor = map != nullptr ? map->GetCursor() : nullptr;
    if (cursor != nullptr) {
      // The cursor moved since its update recorded where it stood.
      const dav::math::Vector2 now = cursor->GetPlanePosition(true);
      if (now.x != cursor->planePosition.x || now.y != cursor->planePosition.y) {
        FocusCameraOnPoint(now.x, now.y, false, true);
      }
    }
  }
  const dav::math::Vector2& shake = camera_->GetShakeOffset();
  camera_->ApplyShakeOffset(shake.x, shake.y);
}

void RootTask::EndCamera() {
  // Camera actions still listed were terminated with the tasks.
  camera_.reset();
}

void RootTask::ZoomCamera(float scale) {
  if (camera_ == nullptr || camera_->GetZoom() == scale) return;
  EndTask(CameraAction::kTypeZoom);
  AddTask(new CameraAction(scale, kZoomStepSeconds), Task::kPriorityLast);
}

void RootTask::ShowSortieUnit(intptr_t argument) {
  if (auto* sortie = dynamic_cast<SortieUnitShower*>(FindTask(kSortiePlacementType))) {
    sortie->ShowSortieUnit(argument);
  }
}

Task* RootTask::FindBlinkAroundUnitClass(uintptr_t key) const {
  return FindInBothLists(*this, kBlinkAroundUnitType, [key](const Task* task) {
    const auto* keyed = dynamic_cast<const KeyedTask*>(task);
    return keyed != nullptr && keyed->GetLookupKey() == key;
  });
}

Task* RootTask::FindGoalAreaRenderer(std::string_view name) const {
  return FindInBothLists(*this, kGoalAreaRendererType, [name](const Task* task) {
    const auto* named = dynamic_cast<const NamedTask*>(task);
    return named != nullptr && named->GetLookupName() == name;
  });
}

}  // namespace TMap
