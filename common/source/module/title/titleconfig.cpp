#include "common/source/module/title/titleconfig.h"

#include "common/source/module/config/config.h"

namespace Title {

TitleConfig::TitleConfig() = default;

TitleConfig::~TitleConfig() = default;

TitleMainTask* TitleConfig::Task() const { return static_cast<TitleMainTask*>(GetManager()); }

void TitleConfig::Start() {
  config_ = std::make_unique<Config>();
  config_->SetPriority(kPriority);
  config_->Start();
  if (TitleMainTask* task = Task()) task->StartFade(true, 0.0f, false);
}

void TitleConfig::Update(BriefingTask::BriefingTaskParam* param) {
  if (!config_) {
    EndTask(kSelf, -1);
    return;
  }
  TaskUpdateParam frame;
  if (param != nullptr && param->param != nullptr) frame = *param->param;
  config_->Update(frame);
  if (config_->GetState() != Config::kFinished) return;
  config_->End();
  config_.reset();
  EndTask(kSelf, -1);
  if (TitleMainTask* task = Task()) task->StartFade(false, 0.0f, false);
}

void TitleConfig::Draw() {
  if (config_) config_->Draw();
}

}  // namespace Title
