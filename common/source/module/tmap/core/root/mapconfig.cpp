#include "common/source/module/tmap/core/root/mapconfig.h"

#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/config/config.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/window/menu/turnlimit.h"

namespace TMap {
namespace {

// The system menu's options command.
constexpr uint16_t kSystemConfig = 17;
// The camera's standard view.
constexpr int kStandardView = 3;

}  // namespace

Config::Config() : Task(kType, true) {}
Config::~Config() = default;

void Config::Initialize(const TaskParam& param) {
  (void)param;
  entry_ = SystemBuffer::GetConfigParameter();
  screen_ = std::make_unique<::Config>();
  screen_->SetMapMode(true);
  screen_->SetPriority(kScreenPriority);
  screen_->Start();
  step_ = kRunning;
}

void Config::Update(const TaskParam& param) {
  if (GetRoot() == nullptr) return;
  switch (step_) {
    case kRunning:
      if (screen_ == nullptr) {
        step_ = kFinishing;
        break;
      }
      screen_->Update(TaskUpdateParam{param.buttons, param.mouse, param.deltaTime});
      // The zoom the player sets shows on the map behind the screen.
      if (CameraControl* camera = GetCameraControl()) camera->ApplyConfigZoom();
      if (screen_->GetState() != ::Config::kFinished) break;
      screen_->End();
      screen_.reset();
      step_ = kFinishing;
      break;
    case kFinishing:
      End();
      step_ = kDone;
      break;
    default:
      break;
  }
}

void Config::Draw(const TaskParam& param) {
  (void)param;
  if (screen_ != nullptr) screen_->Draw();
}

void Config::Terminate(const TaskParam& param) {
  if (screen_ != nullptr) screen_->End();
  screen_.reset();
  const SystemBuffer::ConfigParameter& now = SystemBuffer::GetConfigParameter();
  if (!now.IsEqual(&entry_)) {
    ZoomMapCameraToView(kStandardView);
    if (TaskRegistry* root = GetRoot()) {
      if (auto* panel = dynamic_cast<TurnLimit*>(root->FindTask(TurnLimit::kTypeId)))
        panel->ApplyOption();
    }
  }
  Task::Terminate(param);
}

void Config::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = CommonLayout::InformationMessage::kHide;
}

void InstallConfigCommand() {
  MapControllerOperation::SetCommandTaskFactory(
      kSystemConfig, [](Unit*, Unit*, uintptr_t) -> Task* { return new Config; });
}

}  // namespace TMap
