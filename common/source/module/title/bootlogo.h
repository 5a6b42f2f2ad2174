#pragma once
// Scene 2, once per program start between the boot check and the title:
// the studio logo animation, then the auto-save notice (a text with a
// looping save icon). A menu-screen task without screens of its own: it
// drives the layout packages "studiologo" and "autosaveGuide" from its
// Update and lets the base manager run after its step. It leaves no
// result code: the title always follows.
//
// Holding decide past the logo's skip frame (270 in Japanese, 180 in the
// other languages) plays the logo five times faster. The notice goes on
// decide once it has fully appeared, or 5 s after it began to appear.
//
// A package that cannot load is skipped (its loader reports it): without
// the logo the notice follows at once, without the notice the title.
//
// States: 0 waiting for both packages, 10 logo, 100 notice appearing,
// 101 notice shown, 102 notice disappearing, 103 done, -1 the task ends.

#include <cstdint>

#include "common/source/module/briefing/briefingtask/briefingtaskmanager.h"

namespace LayoutAnime {
class LayAniPackage;
}

namespace Title {

class BootLogo final : public BriefingTask::BriefingTaskManager {
 public:
  static constexpr const char* kStudioPath = "data/layout/studiologo/studiologo.zip";
  static constexpr const char* kGuidePath = "data/layout/common/autosaveGuide.zip";
  static constexpr const char* kStudioName = "studiologo";
  static constexpr const char* kGuideName = "autosaveGuide";
  static constexpr const char* kIconName = "autoSaveIcon";
  static constexpr int32_t kGuidePriority = 1000;
  static constexpr int32_t kGuideMessage = 201210;
  static constexpr int kSkipFrameJapanese = 270;
  static constexpr int kSkipFrameOther = 180;
  static constexpr float kFastSpeed = 5.0f;
  static constexpr float kGuideSeconds = 5.0f;

  enum State : int32_t {
    kWaitPackages = 0,
    kLogo = 10,
    kGuideAppear = 100,
    kGuideShown = 101,
    kGuideDisappear = 102,
    kFinished = 103,
    kEnd = -1,
  };

  BootLogo() = default;
  // Removes both packages from the layout manager (not forced).
  ~BootLogo() override;

  // Queues the loading of both packages, the logo first.
  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;

  int32_t GetState() const { return state_; }
  LayoutAnime::LayAniPackage* GetStudioPackage() const { return studio_; }
  LayoutAnime::LayAniPackage* GetGuidePackage() const { return guide_; }

 private:
  void SetUp();

  LayoutAnime::LayAniPackage* studio_ = nullptr;
  LayoutAnime::LayAniPackage* guide_ = nullptr;
  int32_t state_ = kWaitPackages;
  float guideTime_ = 0.0f;
};

}  // namespace Title
