#pragma once
// The small window that announces, one after another, the rewards a
// mission's achievement has newly reached: why ("text_1": the first
// completion, or the achievement rate reached) and what ("text_2": the
// reward's name or number of items), with the reward's picture ("msma" a
// unit, "ws" a warship, "chara" a character) or icon ("op", "charaab",
// "dispatch_item", "bgm"). Rewards without a requirement come first, then
// by rising requirement. Each announcement plays animation 0 of layout
// "group_dispatch_result_dlc_window" once with "sa00230.hqa", and
// "sa00240.hqa" when it passes frame 30; after the last one the window
// closes itself. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/groupdispatch/rewarditem.h"
#include "common/source/utility/drawing/layoutanime/design.h"

namespace GroupDispatch {

class GroupDispatchAchievementAnnounce final : public Design::Form {
 public:
  static constexpr const char* kLayoutName = "group_dispatch_result_dlc_window";
  static constexpr int32_t kDrawPriority = 15000;
  static constexpr int32_t kFirstCompletionMessage = 106442;
  // "%d" takes the rate in percent.
  static constexpr int32_t kRateMessage = 108880;
  // "%s" takes the name; the items line "%d" the number of items. (108900
  // names the briefing room's unit production entry, so the character
  // line has an id of its own.)
  static constexpr int32_t kCharacterMessage = 108891;
  static constexpr int32_t kItemsMessage = 108789;
  static constexpr int32_t kOtherMessage = 108890;
  static constexpr const char* kStartSound = "sa00230.hqa";
  static constexpr const char* kSecondSound = "sa00240.hqa";
  static constexpr int kSecondSoundFrame = 30;
  enum State : int32_t { kIdle = 0, kAnnouncing = 1, kFinished = 2 };

  GroupDispatchAchievementAnnounce();

  // Copies and orders the rewards; idle, hidden, at the start of its
  // animation.
  void SetRewards(const std::vector<RewardItem>& rewards);
  bool HasRewards() const { return !rewards_.empty(); }
  // False without rewards or when the window cannot open.
  bool Open() override;
  void OnReady(LayoutAnime::LayAniObject* layout) override;
  void OnInput(float dt, Design::ButtonInput* input) override;
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;

  int32_t GetState() const { return state_; }
  const std::vector<RewardItem>& GetRewards() const { return rewards_; }
  size_t GetIndex() const { return index_; }

 private:
  void Show(const RewardItem& reward) const;

  std::vector<RewardItem> rewards_;
  size_t index_ = 0;
  int32_t state_ = kIdle;
  bool secondPlayed_ = false;
};

}  // namespace GroupDispatch
