#pragma once
// The options over a running stage (type 142), opened from the map's
// system menu. The task runs the options screen in its map form itself
// (start, update, draw, end); as the newest task it holds the map's
// focus, so the map goes on behind the screen without the player's
// input. A camera zoom chosen on the screen moves the map's camera at
// once. When the screen has finished and the options differ from what
// they were when it opened, the camera goes back to the standard view's
// zoom and the turn-limit panel takes its form from the options again.
// The help line is hidden while it runs. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/task/maptask.h"

class Config;

namespace TMap {

class Config final : public Task {
 public:
  static constexpr uint16_t kType = 142;
  static constexpr int32_t kScreenPriority = 3000;

  enum Step : int32_t { kRunning = 1, kFinishing = 3, kDone = 4 };

  Config();
  ~Config() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // The options screen while it runs; null before the first frame and
  // after it has finished.
  ::Config* GetScreen() const { return screen_.get(); }
  int32_t GetStep() const { return step_; }

 private:
  std::unique_ptr<::Config> screen_;
  // The options as they were when the screen opened.
  SystemBuffer::ConfigParameter entry_;
  int32_t step_ = 0;
};

// Installs the maker of the system menu's options command.
void InstallConfigCommand();

}  // namespace TMap
