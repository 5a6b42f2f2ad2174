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

#include <array>
#include <memory>

#include "common/source/module/groupdispatch/achievementannounce.h"
#include "common/source/module/groupdispatch/groupdispatchdatagrid.h"
#include "common/source/module/groupdispatch/groupdispatchlistbox.h"
#include "common/source/module/groupdispatch/rewarditem.h"
#include "common/source/utility/drawing/layoutanime/design.h"

namespace CommonLayout {
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout
namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeBase;
class LayoutNodeButton;
}  // namespace LayoutAnime
namespace Military {
struct Character;
struct Group;
struct Machine;
}  // namespace Military

namespace GroupDispatch {

class DispatchReport;

namespace Parts::Result {

// One report panel: the report it shows, the folder it writes into and a
// one-second count-up of its numbers.
class ReportBase {
 public:
  static constexpr float kFadeSeconds = 1.0f;
  ReportBase();
  virtual ~ReportBase();
  ReportBase(const ReportBase&) = delete;
  ReportBase& operator=(const ReportBase&) = delete;

  // The package and layout the panel's nodes are found in; then Bind.
  void Attach(LayoutAnime::LayAniPackage* package, const char* layout);
  virtual void Update(float dt) { fader_.Update(dt); }
  // The panel's own animation runs (none in the base).
  virtual bool IsPlaying() const { return false; }
  // True when the input was used.
  virtual bool HandlePadInput(const Input::ButtonState&) { return false; }
  virtual bool HandlePointerInput(const Input::MouseState&) { return false; }
  // The panel's pointer input (its scroll bar) is taken only while the page
  // takes input.
  void SetInputEnabled(bool enabled);
  // Null without one.
  CommonLayout::CommonScrollBar* GetScrollBar() const { return bar_.get(); }
  virtual void ResetFade() { fader_.Reset(); }
  // The count-up from 0 to 1.
  virtual void StartFade();
  bool IsFading() const { return !fader_.IsIdle(); }
  float GetFadeValue() const { return fader_.GetValue(); }
  // Stores a changed report (null allowed) and refreshes.
  void SetResult(const DispatchReport* report);
  const DispatchReport* GetResult() const { return report_; }

 protected:
  // Finds the panel's nodes and sets up its callbacks.
  virtual void Bind() {}
  virtual void Refresh() {}
  void SetText(const char* node, const std::string& text) const;
  LayoutAnime::LayoutNodeBase* Find(const char* node) const;
  // The panel's scroll bar, drawn by the external node "scroll_bar" (under
  // the folder `panel`) along the height of the rectangle
  // "scroll_bar_range" there (hidden; it only marks the place); none when
  // the layout lacks either or the bar's package did not load.
  void BindScrollBar(const char* panel);
  // The bar's rows: all, and those in view.
  void SetScrollRange(int32_t total, int32_t visible);
  void UpdateScrollBar(int32_t top, float dt);

  Design::Fader fader_;
  const DispatchReport* report_ = nullptr;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  const char* layout_ = nullptr;

 private:
  std::unique_ptr<CommonLayout::CommonScrollBar> bar_;
  float barLength_ = 0.0f;
};

// One machine's or character's level before and after this result.
struct LevelRow {
  const Military::Machine* machine = nullptr;
  const Military::Character* character = nullptr;
  int32_t before = 0;
  int32_t after = 0;
  bool newSkill = false;
};
// A team slot: its machine and its pilot.
struct SlotRows {
  LevelRow machine;
  LevelRow pilot;
};

// The experience every member gained: "exp_value" counts up to it, and
// each crewed member shows its machine's and characters' level before and
// after it. A warship group ("warship") lists its warship ("warship_unit"),
// the six crew slots ("warship_crew_loop" of "warship_crew"), its master
// ("master_unit", "master_chara") and two teams of four slots ("ws_teams"
// of "ws_team_units" / "ws_team_characters" of "ws_team_unit" /
// "ws_team_chara"); a raid group ("raid") its teams the same way under
// "raid_". Phases of the level marks: 0 before, 1 the marks, 2 the level
// rises, 3 the new skills, 4 settled.
class ExperienceReport final : public ReportBase {
 public:
  static constexpr int32_t kTeams = 2;
  // How long the level rises (phase 2) and the new skills (phase 3) show
  // before the page goes on by itself.
  static constexpr float kMarkSeconds = 1.5f;
  void Update(float dt) override;
  // 0..4; phases 2 and 3 play for kMarkSeconds.
  void SetPhase(int32_t phase);
  bool IsPlaying() const override { return markTime_ > 0.0f; }
  int32_t GetPhase() const { return phase_; }
  int32_t GetExperience() const { return experience_; }
  bool HasLevelUp() const { return levelUp_; }
  bool HasNewSkill() const { return newSkill_; }
  bool IsRaid() const { return raid_; }
  const std::optional<LevelRow>& GetWarshipRow() const { return warship_; }
  const std::array<std::optional<LevelRow>, 6>& GetCrewRows() const { return crew_; }
  const std::optional<SlotRows>& GetMasterRows() const { return master_; }
  // Team t, slot s at t x 4 + s: a warship group's teams, a raid group's.
  using TeamRows = std::array<std::optional<SlotRows>, 8>;
  const TeamRows& GetTeamRows() const { return teams_; }
  const TeamRows& GetRaidTeamRows() const { return raidTeams_; }

 protected:
  void Bind() override;
  void Refresh() override;

 private:
  LevelRow MachineRow(const Military::Machine* machine);
  LevelRow CharacterRow(const Military::Character* character);
  // Writes `row` (none: hidden) into the row nodes under `node`.
  void ShowRow(const char* node, const std::optional<LevelRow>& row) const;
  // The team loops' cell callbacks under "ws_" or "raid_", showing `rows`.
  void BindTeams(const std::string& prefix, const TeamRows* rows);

  int32_t experience_ = 0;
  int32_t phase_ = 0;
  float markTime_ = 0.0f;
  bool raid_ = false;
  bool levelUp_ = false;
  bool newSkill_ = false;
  std::optional<LevelRow> warship_;
  std::array<std::optional<LevelRow>, 6> crew_;
  std::optional<SlotRows> master_;
  TeamRows teams_;
  TeamRows raidTeams_;
};

// One reward entry as a cell or row shows it: "reward_name" and its
// marquee text "reward_name_text" (clipped by "scroll_mask"), the kind in
// "reward_switch", "acquired", "required_achievement" with its rate text or
// "first_time", and the picture of a machine ("unit_image", or its status
// picture "unit_general_image" for a machine shown by it), character
// ("chara_image") or option part ("option_parts_image") in "chip_frame".
// Its nodes are shared by the repetitions of a loop: the loop's callback
// calls Set and Show for each one before it draws.
class RewardItem {
 public:
  static constexpr float kMarqueeSpeed = 100.0f;
  RewardItem();
  virtual ~RewardItem();
  RewardItem(const RewardItem&) = delete;
  RewardItem& operator=(const RewardItem&) = delete;

  // Its nodes are those under `root` of that layout.
  void Attach(LayoutAnime::LayAniPackage* package, const char* layout, const char* root);
  // Another entry (null: none) is written into the nodes; a newly focused
  // entry restarts the marquee.
  void Set(const GroupDispatch::RewardItem* entry, int32_t clip, bool focused);
  // The name at its marquee place when focused, the marks and the picture.
  void Show();
  void UpdateScroll(float dt);
  LayoutAnime::LayoutNodeButton* GetButton() const;
  const GroupDispatch::RewardItem* GetEntry() const { return entry_; }

 protected:
  virtual void Refresh();
  virtual void ResetScroll();

 private:
  LayoutAnime::LayoutNodeBase* Find(const char* node) const;

  LayoutAnime::LayoutNodeBase* root_ = nullptr;
  const GroupDispatch::RewardItem* entry_ = nullptr;
  const GroupDispatch::RewardItem* focused_ = nullptr;
  int32_t clip_ = 0;
  std::unique_ptr<CommonLayout::ScrollText> marquee_;
};

// How far the mission's achievement rose: "current_mission_achievement"
// counts from the rate before this result to the rate after it, and the
// mission's rewards are marked acquired by the rate shown. The rewards
// are listed three at a time ("reward_list_loop" of "reward_list_item",
// each with its "cursor"), moved through by up and down and scrolled by
// the wheel.
class AchievementReport final : public ReportBase {
 public:
  static constexpr int32_t kRows = 3;
  // The panel's folder in the form's layout.
  static constexpr const char* kPanel = "group_dispatch_result_dlc_from";
  AchievementReport();
  void Update(float dt) override;
  // Equal rates show the final rate at once.
  void StartFade() override;
  // Back to the first reward.
  void ResetFade() override;
  bool HandlePadInput(const Input::ButtonState& buttons) override;
  bool HandlePointerInput(const Input::MouseState& pointer) override;
  void SetPointsBefore(int64_t points);
  // The rewards marked by the rate after this result.
  void MarkByNewRate();
  float GetRateBefore() const { return rateBefore_; }
  float GetRateAfter() const { return rateAfter_; }
  const std::vector<GroupDispatch::RewardItem>& GetRewards() const { return rewards_; }
  // The list of reward indices.
  const GroupDispatchListBox<int32_t>& GetList() const { return list_; }

 protected:
  void Bind() override;
  void Refresh() override;

 private:
  void Recompute();
  const GroupDispatch::RewardItem* RewardAtRow(int32_t row) const;

  int64_t pointsBefore_ = 0;
  std::vector<GroupDispatch::RewardItem> rewards_;
  GroupDispatchListBox<int32_t> list_;
  RewardItem item_;
  float rateBefore_ = 0.0f;
  float rateAfter_ = 0.0f;
};

// What the group brought home: "capital_value" counts up to the capital
// earned, and one entry per machine, option part, ability and item won
// fills the grid ("row_loop" of 4 rows, "column_loop" of 6 cells, each a
// "reward_item" with its "cursor"), moved through by the pad and scrolled
// by the wheel.
class RewardReport final : public ReportBase {
 public:
  static constexpr int32_t kColumns = 6;
  static constexpr int32_t kRows = 4;
  static constexpr const char* kPanel = "group_dispatch_result_02";
  RewardReport();
  void Update(float dt) override;
  // Back to the first entry.
  void ResetFade() override;
  bool HandlePadInput(const Input::ButtonState& buttons) override;
  bool HandlePointerInput(const Input::MouseState& pointer) override;
  const std::vector<GroupDispatch::RewardItem>& GetEntries() const { return grid_.Items(); }
  const GroupDispatchDataGrid<GroupDispatch::RewardItem>& GetGrid() const { return grid_; }

 protected:
  void Bind() override;
  void Refresh() override;

 private:
  // The entry index of the cell being drawn or hovered, or none.
  std::optional<int32_t> CellIndex() const;

  GroupDispatchDataGrid<GroupDispatch::RewardItem> grid_;
  RewardItem item_;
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
  void OnPointer(Design::PointerInput* pointer) override;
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
  // Leaves the level-rise (4) or new-skill (6) marks.
  void SkipLevelMarks();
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
