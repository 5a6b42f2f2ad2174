#pragma once
// The stage results (map task type 104): the stage script adds it when
// the stage is won. It marks the stage cleared at the campaign's
// difficulty, ranks the player's units that destroyed enemies (MVP ranks
// 1..3 with their share of the stage's experience), and turns the stage's
// score and clear bonus into capital. The layout "result" fades in on the
// MVP page; decide (or OK, or a click) goes on to the score page, cancel
// (or Back, or a right click) goes back; decide on the score page commits
// the capital, fades the map out over two seconds and ends the map as
// cleared (exit kind 1). A layout the map cannot give is reported once by
// the layout task and the results commit at once, so a won stage always
// leaves the map. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/effect/fade.h"

namespace TMap {

class Unit;

class StageClear final : public LayoutTask, public TimingManager::Listener, public Fade::Listener {
 public:
  static constexpr uint16_t kTypeId = 104;
  static constexpr const char* kLayoutName = "result";
  static constexpr int kMvpRanks = 3;
  enum Step : int32_t {
    kWaitLayout = 0,
    kFadingIn = 9,
    kMvpPage = 10,
    kScorePage = 12,
    kCommit = 17,
    kLeaving = 19,
  };
  static constexpr int32_t kTimingFadeIn = 71;
  static constexpr float kFadeInSeconds = 0.5f;
  static constexpr float kFadeOutSeconds = 2.0f;
  static constexpr int32_t kRootPriority = 105000;
  static constexpr int32_t kFadePriority = 110000;
  static constexpr int32_t kMusic = 29;

  // An MVP candidate's key, compared element by element: destroyed
  // enemies, battle score, battle count, role (100,000 a warship, 10,000
  // a group master, else 0).
  using MvpKey = std::array<int32_t, 4>;
  // Up to three indices into `keys`, best first. A key equal to one
  // already picked is never picked (two identical candidates give one
  // rank); keys of all zero never rank.
  static std::vector<size_t> RankMvp(const std::vector<MvpKey>& keys);
  // Money clamped to 0..999,999,999.
  static int32_t ClampMoney(int64_t value);

  StageClear();
  ~StageClear() override;

  const char* GetLayoutName() const override { return kLayoutName; }
  void Draw(const TaskParam& param) override;
  // The help line is hidden.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  void OnTiming(TimingParameter* timing) override;
  void OnFadeInEnd(Fade* fade) override { (void)fade; }
  void OnFadeOutEnd(Fade* fade) override;

  int32_t GetStep() const { return step_; }
  const std::vector<Unit*>& GetMvpUnits() const { return mvpUnits_; }
  int32_t GetExpBonus(int rank) const { return expBonus_[static_cast<size_t>(rank)]; }
  int32_t GetScoreBonus() const { return scoreBonus_; }
  int32_t GetClearBonus() const { return clearBonus_; }
  int32_t GetCapitalAfter() const { return capitalAfter_; }

 protected:
  void OnInitialize(const TaskParam& param) override;
  void OnLayoutReady(const TaskParam& param) override;
  void OnLayoutFailed(const TaskParam& param) override;
  void OnUpdate(const TaskParam& param) override;

 private:
  void ShowPage(bool scorePage);
  void ShowMvpRow(int row);
  void Commit();

  int32_t step_ = kWaitLayout;
  std::vector<Unit*> mvpUnits_;
  std::array<int32_t, kMvpRanks> expBonus_{};
  int32_t scoreBonus_ = 0;
  int32_t clearBonus_ = 0;
  int32_t totalBonus_ = 0;
  int32_t capitalBefore_ = 0;
  int32_t capitalAfter_ = 0;
  bool okPressed_ = false;
  bool backPressed_ = false;
};

}  // namespace TMap
