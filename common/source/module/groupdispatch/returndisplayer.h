#pragma once
// The top menu's notice of groups back from a dispatch: layout
// "group_dispatch_feedback" of "data/layout/group_dispatch/
// group_dispatch_feedback.zip", loaded into its own layout manager when the
// displayer is made. It shows how many groups have returned and wait for
// their report, animates the number when it changes, cycles through the
// headings of the returned groups and scrolls the message "return_text".
//
// Nodes: "return_text" (text, the marquee), "group" (folder of the two
// headings, faded by the displayer's fader), "group_current" and
// "group_next" (texts), and the External node "number_of_returned_groups"
// whose layout holds "current_num_text", "current_num_text_glow",
// "next_num_text_appear" and "next_num_text_flash".
// Animations of the layout: 0 shown, 1 appearing (held at its start while
// nothing has returned), 2 one step of the heading cycle; of the number
// layout: 0 resting (looping), 1 the change from one number to the next.
//
// Phases: 0 nothing returned yet, 1 first appearance, 2 running (kept).
// Counts come from the state observer, which the displayer refreshes
// every frame. Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/source/utility/drawing/layoutanime/design.h"

namespace CommonLayout {
class ScrollText;
}

namespace LayoutAnime {
class LayAniObject;
class LayAniPackage;
class LayoutNodeBase;
class LayoutNodeText;
}  // namespace LayoutAnime

namespace GroupDispatch {

class GroupDispatchReturnDisplayer final : public Design::LayoutBase {
 public:
  static constexpr const char* kLayoutName = "group_dispatch_feedback";
  static constexpr float kMarqueeSpeed = 100.0f;
  enum Phase : int32_t { kNothingReturned = 0, kAppearing = 1, kRunning = 2 };
  // Root animations.
  static constexpr int kRootShown = 0;
  static constexpr int kRootAppear = 1;
  static constexpr int kRootCycle = 2;
  // Number layout animations.
  static constexpr int kNumberRest = 0;
  static constexpr int kNumberChange = 1;

  using Change = std::pair<int32_t, int32_t>;

  // Starts loading the package; the fader's value is 1.
  GroupDispatchReturnDisplayer();
  ~GroupDispatchReturnDisplayer() override;

  // Refreshes the state observer; the shown and the last count take the
  // number of returned groups.
  void Initialize();
  void SetPriority(int32_t priority) { priority_ = priority; }
  int32_t GetPriority() const { return priority_; }
  void SetShown(bool shown) { shown_ = shown; }
  bool IsShown() const { return shown_; }
  void SetAlpha(float alpha) { alpha_ = alpha; }

  // Steps the own packages without touching the layout engine's pointer
  // record; OnReady once loaded.
  bool UpdateLoading(float dt) override;
  // Loading, then per frame: the observer refreshed, the fader advanced,
  // the phase's step, the layout's update. Takes no input.
  bool Update(const TaskUpdateParam& param) override;
  // When shown: the root's alpha, the headings' alpha from the fader,
  // then the layout.
  void Draw() override;
  const char* GetPackageName() const override { return kLayoutName; }
  const char* GetLayoutName() const override { return kLayoutName; }
  void OnReady(LayoutAnime::LayAniObject* layout) override;
  // The priority into the root node.
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;

  int32_t GetPhase() const { return phase_; }
  int32_t GetShownCount() const { return shownCount_; }
  int32_t GetLastCount() const { return lastCount_; }
  const std::deque<Change>& GetQueuedChanges() const { return queue_; }
  const std::optional<Change>& GetRunningChange() const { return running_; }
  bool IsFlashRunning() const { return flashRunning_; }
  const std::vector<int32_t>& GetReturnedGroups() const { return groups_; }
  int32_t GetCycleIndex() const { return cycleIndex_; }
  // The groups whose headings are shown (current, next).
  const std::optional<std::pair<int32_t, int32_t>>& GetShownGroups() const { return shownGroups_; }
  const Design::Fader& GetFader() const { return fader_; }
  // The number layout (the External node's layout); null before ready or
  // when the package has none.
  LayoutAnime::LayAniObject* GetNumberLayout() const { return numberLayout_; }

 private:
  void StepRunning(float dt);
  void StartNextChange();
  void ShowChange(const Change& change);
  // Rebuilds the list of returned groups (rebuild) or advances the cycle,
  // then shows the headings.
  void UpdateNames(bool rebuild);
  void OnNamesFadedOut();
  // The root: animation `index` from time 0.
  void SetRootAnime(int index, bool play);
  void RestartRoot();
  bool IsRootPlaying() const;
  bool IsNumberPlaying() const;

  int32_t priority_ = 0;
  float alpha_ = 1.0f;
  bool shown_ = true;
  int32_t phase_ = kNothingReturned;
  int32_t shownCount_ = 0;
  int32_t lastCount_ = 0;
  std::deque<Change> queue_;
  std::optional<Change> running_;
  bool flashRunning_ = false;
  std::vector<int32_t> groups_;
  int32_t cycleIndex_ = 0;
  std::optional<std::pair<int32_t, int32_t>> shownGroups_;
  Design::Fader fader_;
  std::unique_ptr<CommonLayout::ScrollText> marquee_;

  LayoutAnime::LayAniObject* layout_ = nullptr;
  LayoutAnime::LayoutNodeText* returnText_ = nullptr;
  LayoutAnime::LayoutNodeBase* groupFolder_ = nullptr;
  LayoutAnime::LayoutNodeText* groupCurrent_ = nullptr;
  LayoutAnime::LayoutNodeText* groupNext_ = nullptr;
  LayoutAnime::LayAniPackage* numberPackage_ = nullptr;
  LayoutAnime::LayAniObject* numberLayout_ = nullptr;
  LayoutAnime::LayoutNodeText* currentNum_ = nullptr;
  LayoutAnime::LayoutNodeText* currentNumGlow_ = nullptr;
  LayoutAnime::LayoutNodeText* nextNumAppear_ = nullptr;
  LayoutAnime::LayoutNodeText* nextNumFlash_ = nullptr;
};

}  // namespace GroupDispatch
