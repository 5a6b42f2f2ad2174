#pragma once
// The collection announcement (screen 14 of the top menu): when the top
// screen opens it shows, over the top screen, the base game's profile
// completion rate, and when the rate has changed since the last
// announcement the step from the old rate to the new one. The first time
// it only records the rate (progress word 81); from 100 on it shows
// nothing. It runs the animation of the layout "ProfileAnnounce" of the
// task's package (1 for a step, 2 for the same rate) and ends with it.
//
// States: 0 showing, -1 finished.

#include <cstdint>

#include "common/source/module/topmenu/topmenutask.h"

namespace TopMenu {

class TopProfAnnounce final : public TopMenuTaskHandler {
 public:
  enum State : int32_t { kShowing = 0, kFinished = -1 };
  static constexpr int16_t kScreenId = 14;
  static constexpr const char* kLayout = "ProfileAnnounce";
  static constexpr int32_t kRootPriority = 9900;
  // Progress word of the last announced rate (0 before the first).
  static constexpr int kRateWord = 81;
  static constexpr uint32_t kFullRate = 100;

  TopProfAnnounce() = default;
  ~TopProfAnnounce() override = default;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  // Hides the layout.
  void End() override;

  int32_t GetState() const { return state_; }
  // The rate this screen found (0..100).
  uint32_t GetRate() const { return rate_; }

 private:
  void SetNumber(const char* node, uint32_t value);

  int32_t state_ = kShowing;
  uint32_t rate_ = 0;
};

}  // namespace TopMenu
