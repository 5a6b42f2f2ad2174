#pragma once
// The character level-up screen (map task type 16): after a battle in
// which a pilot or crew member gained levels, an optional level-up banner
// effect on the unit's cell, then a panel that fades in with the level
// before and after, the character's name and picture, the Command stat and
// ten other stats with their increases (each increase pops in turn), and
// the abilities learned at this level-up in a list of three rows with a
// scroll bar. The player closes it; it fades out and ends. It only reads:
// the caller has already raised the level and the stats.
//
// The panel is the layout "characterLevelup" of the map's layout package.
// A package the map cannot give, or that fails to load, is reported once
// by the layout task and the screen ends at once, so the battle that
// waits on it goes on. A missing picture or banner effect prints one
// "[CharacterLevelup]" line and the screen goes on without it. Main
// thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace CommonLayout {
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout

namespace TMap {

class TxdLoader;

class CharacterLevelup final : public LayoutTask, public TimingListener {
 public:
  static constexpr uint16_t kTypeId = 16;
  static constexpr const char* kLayoutName = "characterLevelup";
  // The level and the stats in the order of ReadLevelupStats.
  static constexpr int kStatCount = 11;
  static constexpr int kValueCount = kStatCount + 1;
  static constexpr int kVisibleSkills = 3;
  // The banner effect on the unit's cell.
  static constexpr uint32_t kBannerEffect = 10008;
  static constexpr int32_t kBannerPriority = 210000;
  // Timings: the fade-in, the pops (70 + stat), the fade-out.
  static constexpr int32_t kTimingFadeIn = 30;
  static constexpr int32_t kTimingPopFirst = 70;
  static constexpr int32_t kTimingFadeOut = 60;

  enum Step : int32_t {
    kSetUp = 0,
    kPortrait = 1,
    kBannerStart = 2,
    kBannerPlaying = 3,
    kPops = 4,
    kSkipped = 5,
    kWaiting = 6,
    kFadingOut = 7,
    kEnd = 8,
  };

  struct StatPop {
    float alpha = 0.0f;
    float scale = 1.0f;
    float offsetY = 0.0f;
  };

  // `before`: the level, then the stats in screen order, before the
  // level-up. `skills`: the abilities learned. With `playBanner` the banner
  // effect is added to the map's root now, paused until the screen starts
  // it.
  CharacterLevelup(CellPos cell, Military::Character* character,
                   const std::array<int32_t, kValueCount>& before,
                   std::vector<Military::SkillRef> skills, bool playBanner);
  ~CharacterLevelup() override;

  const char* GetLayoutName() const override { return kLayoutName; }
  // Hidden help line.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  // Drawn from the fade-in on.
  void Draw(const TaskParam& param) override;
  void OnTiming(TimingParameter* timing) override;

  int32_t GetStep() const { return step_; }
  int32_t GetSkillTop() const { return skillTop_; }
  const std::array<int32_t, kStatCount>& GetDelta() const { return delta_; }
  const StatPop& GetPop(int stat) const { return pops_[static_cast<size_t>(stat)]; }

 protected:
  void OnUpdate(const TaskParam& param) override;
  void OnLayoutFailed(const TaskParam& param) override;
  void OnTerminate(const TaskParam& param) override;

 private:
  void SetUp();
  void UpdatePortrait();
  void UpdateBanner(const TaskParam& param, bool playing);
  void UpdateWaiting(const TaskParam& param);
  void StartFadeIn();
  void ApplyCommandPop();
  void ShowStatRow(int loop, int row);
  void ShowSkillRow(int row);

  int32_t step_ = kSetUp;
  std::shared_ptr<TxdLoader> portrait_;
  Military::Character* character_;
  std::array<int32_t, kValueCount> before_;
  std::vector<Military::SkillRef> skills_;
  int skillTop_ = 0;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  std::unique_ptr<CommonLayout::ScrollText> nameScroll_;
  EffectHandle banner_;
  bool bannerMade_ = false;
  bool nextReleased_ = false;
  std::array<int32_t, kStatCount> after_{};
  std::array<int32_t, kStatCount> delta_{};
  std::array<StatPop, kStatCount> pops_{};
};

}  // namespace TMap
