#include "common/source/module/tmap/playerturn/motion/mapmoveunit.h"

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapinfo.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/playerturn/select/displaymaprange.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/system/sound/sound.h"

namespace TMap {
namespace {

// The tasks a map move ends with it: the unit's move range and the
// command range, and the sortie window a launch from the new map opens.
constexpr uint16_t kMoveRangeTask = 26;
constexpr uint16_t kSortieWindowTask = 117;
constexpr uint16_t kLaunchCommand = 1019;
// The command menu's mode after a move.
constexpr int kAfterMoveMenu = 1;

MapMoveUnit::FailureDialogFactory g_failureDialog = nullptr;

Stage* MapMoveStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

FirstCommandOperation* MapMoveFirstOperation() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<FirstCommandOperation*>(
                               root->FindTask(TaskType::kFirstCommandOperation))
                         : nullptr;
}

}  // namespace

void MapMoveUnit::SetFailureDialogFactory(FailureDialogFactory factory) {
  g_failureDialog = factory;
}

MapMoveUnit::MapMoveUnit(uint16_t typeId, Unit* unit, const MapOtherSettings* moveSetting)
    : Task(typeId, true),
      unit_(unit),
      moveSetting_(moveSetting),
      sourceMap_(unit != nullptr ? unit->map : nullptr),
      sourceCell_(unit != nullptr ? unit->cell : CellPos::None()) {}

MapMoveUnit::~MapMoveUnit() = default;

bool MapMoveUnit::IsStageReady(const Stage* stage) {
  return stage != nullptr && !stage->IsSwitchPending();
}

void MapMoveUnit::Initialize(const TaskParam& param) {
  (void)param;
  Stage* stage = MapMoveStage();
  if (stage == nullptr || unit_ == nullptr || moveSetting_ == nullptr) {
    End();
    return;
  }
  stage->SwitchMap(moveSetting_->GetTargetMap());
}

void MapMoveUnit::ReturnToSource(Stage* stage) {
  if (stage != nullptr && sourceMap_ != nullptr) stage->SwitchToMap(sourceMap_);
  moveState_ = kReturning;
}

void MapMoveUnit::Complete() {
  completed_ = 1;
  End();
}

void MapMoveUnit::Update(const TaskParam& param) {
  Stage* stage = MapMoveStage();
  switch (moveState_) {
    case kSwitching: {
      Map* target = stage != nullptr ? stage->GetMap(moveSetting_->GetTargetMap()) : nullptr;
      if (!IsStageReady(stage) || target == nullptr) return;
      if (quiet_ != 0) {
        // Nowhere to stand there: straight back, without the notice.
        if (PlaceOnMap(target)) {
          moveState_ = kPlaced;
        } else {
          ReturnToSource(stage);
        }
        return;
      }
      if (PlaceOnMap(target)) {
        moveState_ = kPlaced;
      } else {
        Sound::Specific::GetSe().Play(kFailureSound, nullptr);
        moveState_ = kFailed;
      }
      rangeDisplay_ = std::make_unique<DisplayMapRange>(unit_, true, false);
      rangeDisplay_->Initialize(param);
      return;
    }
    case kPlaced: {
      if (!IsStageReady(stage)) return;
      if (quiet_ != 0) {
        Complete();
        return;
      }
      if (rangeDisplay_ != nullptr) rangeDisplay_->Update(param);
      TaskRegistry* root = GetRoot();
      if (root->FindTask(CommandMenu::kTypeId) != nullptr) return;
      if (FirstCommandOperation* first = MapMoveFirstOperation()) {
        first->OpenCommandMenu(kAfterMoveMenu, unit_, this, true);
      }
      return;
    }
    case kFailed: {
      if (!IsStageReady(stage)) return;
      Task* dialog = g_failureDialog != nullptr ? g_failureDialog() : nullptr;
      if (dialog == nullptr) {
        // Nothing to ask: the unit goes back at once.
        ReturnToSource(stage);
        return;
      }
      dialog->SetEventListener(this);
      GetRoot()->AddTask(dialog, kPriorityLast);
      moveState_ = kDialogOpen;
      return;
    }
    case kDialogOpen:
      return;
    case kReturning:
    default:
      if (!IsStageReady(stage)) return;
      // The unit stands where it set out, the cursor and the camera on it
      // (the switch back left the cursor where it stood on the other map).
      FocusCameraOnCell(sourceCell_, true, true);
      if (sourceMap_ != nullptr) {
        sourceMap_->PlaceObjectAt(unit_, sourceCell_, false, 1, false, false);
        sourceMap_->SetCursorCell(sourceCell_);
      }
      Complete();
      return;
  }
}

void MapMoveUnit::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (rangeDisplay_ != nullptr) rangeDisplay_->Terminate(param);
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if (root->FindTask(kTypeId) == nullptr) root->EndTask(kMoveRangeTask);
  root->EndTask(MapControllerOperation::kCommandRangeType);
  if (moveState_ != kReturning) EndTargetMarkers();
}

void MapMoveUnit::Draw(const TaskParam& param) {
  if (moveState_ == kPlaced && rangeDisplay_ != nullptr) rangeDisplay_->Draw(param);
}

void MapMoveUnit::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)messageId;
  (void)hideCount;
}

bool MapMoveUnit::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void MapMoveUnit::OnTaskRemoved(Task* task) {
  if (task == nullptr || task->GetTypeId() != TaskType::kCommonDialog) return;
  ReturnToSource(MapMoveStage());
}

bool MapMoveUnit::IsReady(CommandMenu* menu) {
  (void)menu;
  return true;
}

void MapMoveUnit::OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) {
  if (FirstCommandOperation* first = MapMoveFirstOperation()) {
    first->OnCommandFocus(menu, command, owner);
  }
}

void MapMoveUnit::OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner,
                                  uintptr_t data) {
  (void)owner;
  if (FirstCommandOperation* first = MapMoveFirstOperation()) {
    first->OnCommandDecide(menu, command, unit_, data);
  }
  if (command == kLaunchCommand) {
    if (TaskRegistry* root = GetRoot()) root->EndTask(kSortieWindowTask);
  }
  Suspend();
  // When the command hands back, the ranges start over.
  if (rangeDisplay_ != nullptr) rangeDisplay_->ResetProgress();
}

void MapMoveUnit::OnMenuClose(CommandMenu* menu) {
  if (FirstCommandOperation* first = MapMoveFirstOperation()) first->OnMenuClose(menu);
  if (menu != nullptr && (menu->GetMenuFlags() & CommandMenu::kFlagCancelled) != 0) {
    ReturnToSource(MapMoveStage());
  }
}

}  // namespace TMap
