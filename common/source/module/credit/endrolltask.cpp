#include "common/source/module/credit/endrolltask.h"

#include "common/source/module/credit/credittask.h"
#include "common/source/module/flow/flowservices.h"
#include "common/source/module/flow/scene.h"
#include "common/source/system/core/appflags.h"

namespace Credit {

EndrollTask::EndrollTask() = default;

EndrollTask::~EndrollTask() { End(); }

void EndrollTask::Start() {
  keptSoftReset_ = Game::IsSoftResetEnabled();
  Game::SetSoftResetEnabled(false);
  GameFlow::SetStaffRollRunning(true);
  started_ = true;
  roll_ = std::make_unique<CreditTask>(false, kRootPriority);
  roll_->Start();
}

void EndrollTask::Update(const TaskUpdateParam& param) {
  if (!roll_) return;
  roll_->Update(param);
  if (roll_->GetPhase() != CreditTask::kFinished) return;
  roll_->End();
  roll_.reset();
  Scene::SetSceneResultCode(Scene::kResultDefault);
  RequestEnd();
}

void EndrollTask::Draw() {
  if (roll_) roll_->Draw();
}

void EndrollTask::End() {
  roll_.reset();
  if (!started_) return;
  Game::SetSoftResetEnabled(keptSoftReset_);
  GameFlow::SetStaffRollRunning(false);
  started_ = false;
}

StaffRollScene::StaffRollScene() = default;

StaffRollScene::~StaffRollScene() { End(); }

void StaffRollScene::Start() {
  roll_ = std::make_unique<CreditTask>(true, EndrollTask::kRootPriority);
  roll_->Start();
}

void StaffRollScene::Update(const TaskUpdateParam& param) {
  if (!roll_) return;
  roll_->Update(param);
  if (roll_->GetPhase() != CreditTask::kFinished) return;
  roll_->End();
  roll_.reset();
  Scene::SetSceneResultCode(Scene::kResultDefault);
  RequestEnd();
}

void StaffRollScene::Draw() {
  if (roll_) roll_->Draw();
}

void StaffRollScene::End() { roll_.reset(); }

void RegisterScenes() {
  Scene::SetFactory(Scene::kEndroll, []() -> BaseTaskHandler* { return new EndrollTask; });
  if (Scene::GetFactory(Scene::kGallery) == nullptr)
    Scene::SetFactory(Scene::kGallery, []() -> BaseTaskHandler* { return new StaffRollScene; });
}

}  // namespace Credit
