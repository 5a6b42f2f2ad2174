#pragma once
// Direct delivery into the capture list (screen 19): the units and option
// parts waiting in PendingDirectAcquisitions do not all fit, so the player
// chooses in the group dispatch capture panel which captures (new or
// already held) to let go; when the panel closes, every new capture still
// in the records is delivered (capture list and profile). The screen
// takes the pending entries when it starts; when the panel cannot open
// (no package), they all go back to the pending list for the next visit.
//
// States: 0 running, -1 finished (the screen ends itself).

#include <cstdint>
#include <memory>

#include "common/source/module/commonlayout/filingcapturelist.h"
#include "common/source/module/topmenu/topmenutask.h"

namespace CommonLayout {
class ScreenCover;
}

namespace GroupDispatch {
class GroupDispatchCaptureList;
}

namespace TopMenu {

class TopMenuGetDirectly final : public TopMenuTaskHandler {
 public:
  static constexpr int16_t kScreenId = 19;
  static constexpr int32_t kPanelPriority = 800;
  static constexpr int32_t kHelpCode = 6080;
  static constexpr int32_t kCoverPriority = 790;
  static constexpr float kCoverAlpha = 0.7f;
  enum State : int32_t { kRunning = 0, kFinished = -1 };

  TopMenuGetDirectly();
  ~TopMenuGetDirectly() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  int32_t GetState() const { return state_; }
  GroupDispatch::GroupDispatchCaptureList* GetPanel() const { return panel_.get(); }
  const CommonLayout::FilingCaptureList::Snapshot& GetRecords() const { return *records_; }

 private:
  void Deliver();

  int32_t state_ = kRunning;
  std::shared_ptr<CommonLayout::FilingCaptureList::Snapshot> records_;
  std::unique_ptr<GroupDispatch::GroupDispatchCaptureList> panel_;
  std::unique_ptr<CommonLayout::ScreenCover> cover_;
};

}  // namespace TopMenu
