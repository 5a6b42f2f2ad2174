#pragma once
// The title's options screen (screen 3 of the title task): it hosts the
// options menu (config.h) at draw priority 500 while the title screen is
// suspended, and ends itself once the options menu has finished. The
// options menu runs its own fades, so the task's fade is cleared when the
// screen starts and made opaque black when it ends (the title screen
// then fades in).

#include <memory>

#include "common/source/module/title/titlemaintask.h"

class Config;

namespace Title {

class TitleConfig final : public TitleTaskHandler {
 public:
  static constexpr int16_t kScreenId = 3;
  static constexpr int32_t kPriority = 500;

  TitleConfig();
  ~TitleConfig() override;

  // A new options menu at priority 500, started; the task's fade clear.
  void Start() override;
  // Runs the options menu with the frame's input; once it has finished
  // the screen ends and the task's fade is opaque black.
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  const Config* GetConfig() const { return config_.get(); }

 private:
  TitleMainTask* Task() const;

  std::unique_ptr<Config> config_;
};

}  // namespace Title
