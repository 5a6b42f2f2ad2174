#pragma once
// The development screen of the management menu (screen 26): the common
// development panel on one roster machine; decide on a reachable target
// asks whether to develop, and a confirmed development turns the machine
// into the target at level 1 (registering the target for production on the
// way). A unit that no longer fits its member's team loses its seat, which
// the "d01228" notice tells.

#include <cstdint>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/commonlayout/unitdevelopbase.h"

namespace BriefingRoom {

class BriefingDevelop final : public CommonLayout::UnitDevelopBase, public BriefingRoomTaskHandler {
 public:
  static constexpr int32_t kDevelopQuest = 6500;
  static constexpr int32_t kQuestWord = 4;
  static constexpr int32_t kDialogHelp = 301342;
  static constexpr int32_t kTutorial = 600250;
  // "Develop <machine> into <target>?"
  static constexpr const char* kQuestion = "d00188";

  enum OwnState : int32_t {
    // The first fade-in has ended; the tutorial screen is open.
    kTutorialOpen = 2,
    kWaitingForDialog = 100,
    kApplying = 999,
  };

  // Both flag bytes of the opener are cleared; either may be null.
  BriefingDevelop(Military::Machine* machine, uint8_t* developed, uint8_t* seatResult);

  void Start() override;
  // The panel's own update stays callable beside the menu task's.
  using UnitDevelopBase::Update;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override { UnitDevelopBase::Draw(); }
  void OnResume() override;
  void SetButtonsEnabled(bool enabled) override { UnitDevelopBase::SetButtonsEnabled(enabled); }

  void Decide() override;
  void OpenTarget() override;
  // The help line of the target under the cursor: its level is out of
  // reach (1330) or reached (1340).
  void UpdateInformation() override;
  // The first fade-in opens the tutorial screen before input starts.
  bool ReadyForInput() override;

 private:
  void OnDevelopAnswer(int32_t answer);
  void AfterDevelopCheck();

  uint8_t* developed_;
  uint8_t* seatResult_;
  bool hadMember_ = false;
  bool tutorialAsked_ = false;
};

}  // namespace BriefingRoom
