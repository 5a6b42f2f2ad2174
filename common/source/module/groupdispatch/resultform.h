#pragma once
// The paged report of one group back from its mission: a title page (the
// mission's picture and name, the group, the success rate), the experience
// page, for a cumulative mission the achievement page, and the reward page.
// Decide (or the next/OK button) pages forward, cancel (or the back button)
// pages back; the last page closes the form with result 1. The view model
// opens it once per returned group and goes on when it has closed.
//
// Layout "group_dispatch_result" (package of the same name in the group
// dispatch folder). Animations: 0 the title page (looping), 1 the starting
// pose, 2 title to experience, 3 experience to achievements or rewards, 4
// closing; a step back plays 2 or 3 in reverse. The three report panels
// are the folders "group_dispatch_result_01" (experience),
// "group_dispatch_result_dlc_from" and "group_dispatch_result_dlc_to"
// (achievement) and "group_dispatch_result_02" (rewards).
//
// Page states: 0 title entered, 1 title, 2..7 experience (7 takes input), 8
// landing back on it, 9..12 achievement (12 takes input), 13 landing back
// on it, 14..15 rewards (15 takes input), 16 closing. Input is taken only
// in 1, 7, 12 and 15, and only while no page animation runs and no panel
// counts up. The first visit of the achievement page announces the rewards
// this result newly reached (GroupDispatchAchievementAnnounce) and waits
// until the announcements are over. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/source/module/groupdispatch/achievementannounce.h"
#include "common/source/module/groupdispatch/rewarditem.h"
#include "common/source/utility/drawing/layoutanime/design.h"

namespace LayoutAnime {
class LayAniPackage;
}

namespace GroupDispatch {

class DispatchReport;

namespace Parts::Result {

// One report panel: the report it shows, the folder it writes into and a
// one-second count-up of its numbers.
class ReportBase {
 public:
  static constexpr float kFadeSeconds = 1.0f;
  ReportBase();
  virtual ~ReportBase() = default;
  ReportBase(const ReportBase&) = delete;
  ReportBase& operator=(const ReportBase&) = delete;

  // The package and layout the panel's nodes are found in.
  void Attach(LayoutAnime::LayAniPackage* package, const char* layout);
  virtual void Update(float dt) { fader_.Update(dt); }
  // True when the input was used.
  virtual bool HandlePadInput(const Input::ButtonState&) { return false; }
  virtual void ResetFade() { fader_.Reset(); }
  // The count-up from 0 to 1.
  virtual void StartFade();
  bool IsFading() const { return !fader_.IsIdle(); }
  float GetFadeValue() const { return fader_.GetValue(); }
  // Stores a changed report (null allowed) and refreshes.
  void SetResult(const DispatchReport* report);
  const DispatchReport* GetResult() const { return report_; }

 protected:
  virtual void Refresh() {}
  void SetText(const char* node, const std::string& text) const;

  Design::Fader fader_;
  const DispatchReport* report_ = nullptr;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  const char* layout_ = nullptr;
};

// The experience every member gained: "exp_value" counts up to it.
class ExperienceReport final : public ReportBase {
 public:
  void Update(float dt) override;
  // 0..4: the phase of the level marks.
  void SetPhase(int32_t phase) { phase_ = phase; }
  int32_t GetPhase() const { return phase_; }
  int32_t GetExperience() const { return experience_; }

 protected:
  void Refresh() override;

 private:
  int32_t experience_ = 0;
  int32_t phase_ = 0;
};

// How far the mission's achievement rose: "current_mission_achievement"
// counts from the rate before this result to the rate after it, and the
// mission's rewards are marked acquired by the rate shown.
class AchievementReport final : public ReportBase {
 public:
  void Update(float dt) override;
  // Equal rates show the final rate at once.
  void StartFade() override;
  void SetPointsBefore(int64_t points);
  // The rewards marked by the rate after this result.
  void MarkByNewRate();
  float GetRateBefore() const { return rateBefore_; }
  float GetRateAfter() const { return rateAfter_; }
  const std::vector<RewardItem>& GetRewards() const { return rewards_; }

 protected:
  void Refresh() override;

 private:
  void Recompute();

  int64_t pointsBefore_ = 0;
  std::vector<RewardItem> rewards_;
  float rateBefore_ = 0.0f;
  float rateAfter_ = 0.0f;
};

// What the group brought home: "capital_value" counts up to the capital
// earned, and one entry per machine, option part, ability and item won.
class RewardReport final : public ReportBase {
 public:
  void Update(float dt) override;
  const std::vector<RewardItem>& GetEntries() const { return entries_; }

 protected:
  void Refresh() override;

 private:
  std::vector<RewardItem> entries_;
};

}  // namespace Parts::Result

class GroupDispatchResultForm final : public Design::Form {
 public:
  static constexpr const char* kLayoutName = "group_dispatch_result";
  static constexpr int32_t kDrawPriority = 10000;
  // "%s" takes the mission's name.
  static constexpr int32_t kReturnMessage = 200830;
  enum Page : int32_t {
    kTitleEntered = 0,
    kTitle = 1,
    kExperience = 7,
    kExperienceLanding = 8,
    kAchievement = 12,
    kAchievementLanding = 13,
    kRewards = 15,
    kClosing = 16,
  };

  GroupDispatchResultForm();

  // Shows the report of `group` (kept by the caller until the form has
  // closed); `pointsBefore` are the mission's achievement points before
  // this result. Opens the form.
  void ShowResult(std::optional<int32_t> group, const DispatchReport* report, int64_t pointsBefore);

  // The form's loading and the announcement window's.
  bool UpdateLoading(float dt) override;
  // The announcement window first, then the form.
  bool Update(const TaskUpdateParam& param) override;
  void Draw() override;
  bool Open() override;
  void OnOpened() override;
  void OnClosed(System::EventArgs args) override;
  void OnReady(LayoutAnime::LayAniObject* layout) override;
  void OnInput(float dt, Design::ButtonInput* input) override;
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;

  int32_t GetPage() const { return page_; }
  bool IsInTransition() const { return transition_; }
  const Parts::Result::ExperienceReport& GetExperienceReport() const { return experience_; }
  const Parts::Result::AchievementReport& GetAchievementReport() const { return achievement_; }
  const Parts::Result::RewardReport& GetRewardReport() const { return reward_; }
  const GroupDispatchAchievementAnnounce& GetAnnounce() const { return announce_; }

 private:
  bool IsCumulative() const;
  bool TakesInput() const;
  void StepPages(Design::ButtonInput* input);
  void Advance(int32_t from);
  void Back(int32_t from);
  void PlayPage(int32_t animation, bool loop, bool reverse);
  void SetVisible(const char* node, bool visible) const;

  Parts::Result::ExperienceReport experience_;
  Parts::Result::AchievementReport achievement_;
  Parts::Result::RewardReport reward_;
  GroupDispatchAchievementAnnounce announce_;
  std::optional<int32_t> group_;
  const DispatchReport* report_ = nullptr;
  int32_t page_ = kTitleEntered;
  bool transition_ = false;
  // The newly reached rewards are announced on the first visit of the
  // achievement page only.
  bool announced_ = false;
};

}  // namespace GroupDispatch
