#pragma once
// The stage results (map task type 104): the stage script adds it when
// the stage is won. It marks the stage cleared at the campaign's
// difficulty, ranks the player's units that destroyed enemies (MVP ranks
// 1..3 with their share of the stage's experience, which their crews gain
// at once: a warship's other crew half of it), turns the stage's score and
// clear bonus into capital and pays the stage's rewards (time-shortening
// items: a first clear, the two challenge conditions and one by
// difficulty). It marks the stage just cleared (the top menu then offers
// a save), hides the map cursor and makes the quests of a stage block the
// clear opened new. Once the score's last gain is shown and the quest
// check has found everything the clear completes, the music fades out,
// and after two seconds the clear
// effect plays with its jingle (decide or a click hurries it, or ends
// its loop section); then the
// layout "result" fades in on the MVP page; decide (or
// OK, or a click) goes on to the score page and, when there is a reward,
// the reward page; cancel (or Back, or a right click) goes back a page.
// Decide on the last page grants the stage's acquisition list
// (StageClearGetList.cdb), commits the capital and the rewards, records
// the last cleared stage, runs the stage-clear and level achievement
// checks, fades the map out over two seconds and ends the map as cleared
// (exit kind 1). A
// layout the map cannot give is reported once by the layout task and the
// results commit at once, so a won stage always leaves the map. Main
// thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/effect/fade.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace Military {
struct Group;
}

namespace TMap {

class Unit;
class BinaryLoader;

class StageClear final : public LayoutTask, public TimingListener, public Fade::Listener {
 public:
  static constexpr uint16_t kTypeId = 104;
  static constexpr const char* kLayoutName = "result";
  static constexpr int kMvpRanks = 3;
  static constexpr int kRewardKinds = 4;
  static constexpr int kCrewSlots = 6;
  // A grant of the acquisition list: its source kind (the stage base id is
  // the parameter); a captured machine's get gauge full: kind 4.
  static constexpr int32_t kGetListSource = 1;
  static constexpr int32_t kFullGaugeSource = 4;
  static constexpr int32_t kMaxTimeItems = 999;
  enum Step : int32_t {
    kStart = 0,
    kSettle = 1,       // quests, the score's last gain, then the music out
    kPause = 2,        // two seconds of quiet
    kClearEffect = 3,  // the clear effect and its jingle (3..7)
    kEffectPlaying = 5,
    kEffectLooping = 6,  // the effect's loop section until decide or a click
    kEffectEnding = 7,
    kWaitLayout = 8,
    kFadingIn = 9,
    kMvpPage = 10,
    kScoreAnimating = 11,
    kScorePage = 12,
    kRewardAnimating = 13,
    kRewardPage = 14,
    kMvpRevisited = 15,
    kScoreRevisited = 16,
    kCommit = 17,
    kLeaving = 19,
  };
  // The pages' timings: the MVP page (the root's fade-in, the ranking, a
  // count-up per rank, the OK prompt), the score page (the ranking out,
  // the bonuses in, a count-up per bonus, the prompts) and the reward page
  // (the score out, the rewards in, a count-up per reward and the total,
  // the prompts).
  static constexpr int32_t kTimingFadeIn = 71;
  static constexpr int32_t kTimingScoreCount = 72;  // 72..74 score, clear, total
  static constexpr int32_t kTimingScorePrompts = 75;
  static constexpr int32_t kTimingRanking = 80;
  static constexpr int32_t kTimingExpCount = 81;  // 81..83 per rank
  static constexpr int32_t kTimingMvpPrompt = 84;
  static constexpr int32_t kTimingRewards = 100;
  static constexpr int32_t kTimingRewardCount = 101;  // 101..104 per kind
  static constexpr int32_t kTimingRewardTotal = 105;
  static constexpr int32_t kTimingRewardPrompts = 106;
  static constexpr int32_t kTimingRankingOut = 110;
  static constexpr int32_t kTimingScoreIn = 111;
  static constexpr int32_t kTimingScoreOut = 112;
  // Count-ups run at 220 a second; the score page's at most 3 s each.
  static constexpr float kCountPerSecond = 220.0f;
  static constexpr float kLongestScoreCount = 3.0f;
  static constexpr float kTickInterval = 0.1f;
  static constexpr float kPageSeconds = 0.5f;
  static constexpr float kFadeInSeconds = 0.5f;
  static constexpr float kFadeOutSeconds = 2.0f;
  static constexpr int32_t kRootPriority = 105000;
  static constexpr int32_t kFadePriority = 110000;
  static constexpr int32_t kMusic = 29;
  static constexpr const char* kLevelUpLayoutName = "levelupEffect";
  static constexpr int32_t kLevelUpPriority = 105100;
  static constexpr uint32_t kClearEffectId = 50005;
  static constexpr const char* kClearJingle = "data/sound/jingle/QZ2JIN028.hqa";
  static constexpr int32_t kClearEffectPriority = 105001;
  static constexpr float kMusicOutSeconds = 2.0f;
  static constexpr float kPauseSeconds = 2.0f;
  static constexpr float kSkipSpeed = 5.0f;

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
  // The four stage rewards at a difficulty (0..3): a first clear (the
  // stage cleared at most once there), each challenge condition met, and
  // one for the difficulty itself.
  static std::array<int32_t, kRewardKinds> ComputeRewards(int32_t difficulty, bool firstClear,
                                                          bool challenge1, bool challenge2);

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
  // The values the count-ups have reached.
  int32_t GetShownExpBonus(int rank) const { return shownExpBonus_[static_cast<size_t>(rank)]; }
  int32_t GetShownBonus(int bonus) const { return shownBonus_[static_cast<size_t>(bonus)]; }
  int32_t GetShownReward(int kind) const { return shownReward_[static_cast<size_t>(kind)]; }
  int32_t GetShownRewardTotal() const { return shownRewardTotal_; }
  int32_t GetScoreBonus() const { return scoreBonus_; }
  int32_t GetClearBonus() const { return clearBonus_; }
  int32_t GetCapitalAfter() const { return capitalAfter_; }
  int32_t GetReward(int kind) const { return reward_[static_cast<size_t>(kind)]; }
  int32_t GetRewardTotal() const { return rewardTotal_; }
  // The reward kinds above 0, in kind order (the reward page's rows).
  const std::vector<int32_t>& GetRewardKinds() const { return rewardKinds_; }
  // The crew character of an MVP rank that gained a level from its bonus.
  bool HasLevelUp(int rank, int slot) const {
    return levelUpMarks_[static_cast<size_t>(rank)][static_cast<size_t>(slot)];
  }
  // One crew character's level-up mark: the "levelupEffect" package
  // instanced under `layoutName` ("levelupEffect" + rank * 100 + slot),
  // placed beside its chip and started once the count-up reaches the
  // level (`triggerTime` seconds into it).
  struct LevelUpEffect {
    uint8_t slot = 0;
    int32_t rank = 0;
    float triggerTime = 0.0f;
    std::string layoutName;
    bool placed = false;
    bool started = false;
  };
  const std::vector<LevelUpEffect>& GetLevelUpEffects() const { return levelUpEffects_; }

  // The acquisition list has been granted (or could not be had).
  bool IsGetListGranted() const { return getListDone_; }

 protected:
  void OnInitialize(const TaskParam& param) override;
  // The screen's set-up once its layout is bound and the clear effect is
  // over.
  void SetUpScreen();
  void OnLayoutFailed(const TaskParam& param) override;
  void OnUpdate(const TaskParam& param) override;

 private:
  enum Page : int32_t { kPageMvp = 0, kPageScore = 1, kPageReward = 2 };
  void ShowPage(int32_t page);
  void ShowMvpRow(int row);
  void ShowCharacterChip(int row, int slot);
  void ShowRewardRow(int row);
  void GainMvpExperience();
  // Places the loaded level-up instances; false while one still loads.
  bool PlaceLevelUpEffects();
  // Starts the placed level-up marks of `rank` (every rank: -1) whose
  // level was reached `elapsed` seconds into the count-up.
  void StartLevelUpEffects(int32_t rank, float elapsed);
  // The page as it stands at the end of its animation (a decide skips
  // there).
  void FinishMvpPage();
  void FinishScorePage();
  void FinishRewardPage();
  void StartTiming(int32_t id, float seconds);
  // The next score count-up after `after` (72..74) whose bonus is above 0,
  // else the prompts.
  void StartNextScoreCount(int32_t after);
  // The count tick, at most every kTickInterval of a count-up.
  void Tick(float elapsed);
  void SetAlpha(const char* node, float alpha);
  void SetX(const char* node, float x);
  void ShowBonus(int bonus, int32_t value);
  void ComputeRewards();
  // False while the acquisition list still loads; then grants it once.
  bool GrantGetList();
  void Commit();
  // The clear's telemetry: the level bands, the clear and its play time,
  // the groups that took part, the uses of skills and the battles.
  void ReportClear(const std::vector<const Military::Group*>& groups);
  // The player's machines destroyed on the stage leave the roster.
  void ReleaseLostMachines();

  int32_t step_ = kStart;
  float waitTime_ = 0.0f;
  EffectHandle clearEffect_;
  std::vector<Unit*> mvpUnits_;
  std::array<int32_t, kMvpRanks> expBonus_{};
  int32_t scoreBonus_ = 0;
  int32_t clearBonus_ = 0;
  int32_t totalBonus_ = 0;
  int32_t capitalBefore_ = 0;
  int32_t capitalAfter_ = 0;
  std::array<int32_t, kMvpRanks> shownExpBonus_{};
  std::array<int32_t, 3> shownBonus_{};  // score, clear, total
  std::array<int32_t, kRewardKinds> shownReward_{};
  int32_t shownRewardTotal_ = 0;
  float lastTickTime_ = 0.0f;
  float mvpAlpha_ = 0.0f;     // the ranking's alpha (its rows slide with it)
  float rewardAlpha_ = 0.0f;  // the rewards' alpha (their rows slide with it)
  std::array<int32_t, kRewardKinds> reward_{};
  int32_t rewardTotal_ = 0;
  std::vector<int32_t> rewardKinds_;
  bool rewardPageShown_ = false;
  std::array<std::array<bool, kCrewSlots>, kMvpRanks> levelUpMarks_{};
  std::vector<LevelUpEffect> levelUpEffects_;
  int32_t baseId_ = 0;
  std::shared_ptr<BinaryLoader> getList_;
  bool getListDone_ = false;
  int mvpRow_ = 0;  // the MVP row whose chips are being filled
  bool okPressed_ = false;
  bool backPressed_ = false;
};

}  // namespace TMap
