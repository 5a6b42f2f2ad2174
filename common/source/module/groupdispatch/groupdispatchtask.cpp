#include "common/source/module/groupdispatch/groupdispatchtask.h"

#include <optional>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/groupdisplayer.h"
#include "common/source/module/telemetry/kpisendpoints.h"

namespace GroupDispatch {
namespace {

std::optional<int32_t> StartGroup() {
  const int32_t group = GroupDispatchStartGroup();
  return group >= 0 ? std::optional<int32_t>(group) : std::nullopt;
}

}  // namespace

int32_t& GroupDispatchStartGroup() {
  static int32_t group = -1;
  return group;
}

GroupDispatchTask::GroupDispatchTask() : viewModel_(StartGroup()) {}

GroupDispatchTask::~GroupDispatchTask() = default;

void GroupDispatchTask::Start() {
  GetChipService().Acquire();
  viewModel_.Start();
  Kpi::SendGameModeStart(kKpiMode);
}

void GroupDispatchTask::Update(const TaskUpdateParam& param) {
  if (HasChildren()) {
    UpdateChildren(param);
    return;
  }
  if (editReturn_ == 1) {
    viewModel_.RefreshAfterEdit();
    editReturn_ = 0;
  }
  GetChipService().Update(param.deltaTime);
  if (viewModel_.IsLeaving()) {
    Scene::SetSceneResultCode(Scene::kResultDefault);
    RequestEnd();
    return;
  }
  if (viewModel_.TakeEditRequest()) {
    AddChild(TaskCreateInfo(new BriefingRoom::BriefingRoomTask(2, 0), kChildName), 0);
    editReturn_ = 1;
    return;
  }
  viewModel_.Update(param);
}

void GroupDispatchTask::Draw() {
  if (HasChildren()) {
    DrawChildren();
    return;
  }
  viewModel_.Draw();
}

void GroupDispatchTask::End() {
  Kpi::SendGameModeEnd(kKpiMode);
  viewModel_.End();
  GetChipService().Release();
  KillAllChildren();
}

void RegisterScenes() {
  Scene::SetFactory(Scene::kGroupDispatch,
                    []() -> BaseTaskHandler* { return new GroupDispatchTask; });
  BriefingRoom::SetMenuPanelFactory(MakeManagementMenuPanel);
}

}  // namespace GroupDispatch
