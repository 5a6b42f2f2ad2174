#pragma once
// The profile movie as a screen of the top menu (screen 17), opened by the
// series select for its shown series: it loads the profile movie
// component, fades the top menu in over 0.1 s once it is ready, runs it
// and ends itself when it has finished.
//
// States: 0 loading, 10 playing, -1 finished.

#include <cstdint>
#include <memory>

#include "common/source/module/topmenu/topmenutask.h"

namespace Profile {
class ProfileMovie;
}

namespace TopMenu {

class TopMenuMovie final : public TopMenuTaskHandler {
 public:
  enum State : int32_t { kLoading = 0, kPlaying = 10, kFinished = -1 };
  static constexpr int32_t kPriority = 1024;
  static constexpr float kFadeSeconds = 0.1f;

  explicit TopMenuMovie(uint32_t seriesKey);
  ~TopMenuMovie() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  int32_t GetState() const { return state_; }
  uint32_t GetSeriesKey() const { return seriesKey_; }
  Profile::ProfileMovie* GetMovie() const { return movie_.get(); }

 private:
  int32_t state_ = kLoading;
  uint32_t seriesKey_;
  std::unique_ptr<Profile::ProfileMovie> movie_;
};

}  // namespace TopMenu
