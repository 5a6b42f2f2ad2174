#pragma once
// The game-over screen (map task type 44): the stage script adds it when
// the stage is lost; the system menu's give-up adds it asking first (the
// question "d00290": yes goes on to the screen, no ends it and the stage
// goes on). It fades the layout "gameOver" in with three
// commands (retry, load, give up) and the game-over music; the player
// chooses with up/down and decide, or by pointing and clicking. Retry and
// give-up fade the screen out over 1.5 s: retry restarts the stage in
// place (exit kind 2, the map scene goes on), give-up ends the map with
// exit kind 4 after the stage-start campaign state has been put back
// (TMap::BriefingRestorationBuffer). Load opens the map's load list over
// the screen (the map leaves for a loaded save; a cancel comes back to the
// commands). A layout the map cannot
// give is reported once by the layout task and the screen gives up at
// once, so a lost stage always leaves the map. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/effect/fade.h"

namespace TMap {

class GameOver final : public LayoutTask,
                       public TimingListener,
                       public Fade::Listener,
                       public Task::EventListener {
 public:
  static constexpr uint16_t kTypeId = 44;
  static constexpr const char* kLayoutName = "gameOver";
  // The give-up question and its box's priority.
  static constexpr const char* kConfirmQuestion = "d00290";
  static constexpr int32_t kConfirmPriority = 3000;
  // The help line's priority over the screen, and its own.
  static constexpr int32_t kHelpLineRaisedPriority = 50000;
  static constexpr int32_t kHelpLinePriority = 4800;
  enum State : int32_t {
    kConfirming = 0,
    kWaitLayout = 1,
    kFadingIn = 2,
    kChoosing = 3,
    kLoading = 4,
    kStartFadeOut = 6,
    kFadingOut = 7,
    kDone = 8,
  };
  enum Choice : int32_t { kRetry = 0, kLoad = 1, kGiveUp = 2, kChoiceCount = 3 };
  // The commands' help lines.
  static constexpr int32_t kHelpRetry = 4840;
  static constexpr int32_t kHelpLoad = 4850;
  static constexpr int32_t kHelpGiveUp = 4860;
  static constexpr int32_t kTimingFadeIn = 111;
  static constexpr float kFadeInSeconds = 0.5f;
  static constexpr float kFadeOutSeconds = 1.5f;
  static constexpr int32_t kFadePriority = 105100;
  static constexpr int32_t kRootPriority = 10000;
  static constexpr int32_t kMusic = 27;
  static constexpr float kMusicFadeSeconds = 2.0f;

  // `confirm`: the player gave up from the system menu and is asked first.
  explicit GameOver(bool confirm = false);
  ~GameOver() override;

  const char* GetLayoutName() const override { return kLayoutName; }
  void Draw(const TaskParam& param) override;
  // The highlighted command's help line while choosing; hidden otherwise.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  void OnTiming(TimingParameter* timing) override;
  void OnFadeInEnd(Fade* fade) override { (void)fade; }
  void OnFadeOutEnd(Fade* fade) override;
  // The question's box: yes shows the screen, no ends it.
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;

  int32_t GetState() const { return state_; }
  int32_t GetChoice() const { return choice_; }
  // A command the player can take now.
  static bool IsChoiceEnabled(int32_t choice);

 protected:
  void OnInitialize(const TaskParam& param) override;
  void OnLayoutFailed(const TaskParam& param) override;
  void OnUpdate(const TaskParam& param) override;
  void OnTerminate(const TaskParam& param) override;

 private:
  void ShowCommand(int row);
  // The screen's set-up once its layout is bound and the player is past
  // the question.
  void StartScreen();

  int32_t state_ = kWaitLayout;
  int32_t choice_ = kRetry;
  bool clicked_ = false;
  const Task* loadScreen_ = nullptr;  // the load list while it runs
  Task* question_ = nullptr;          // the give-up question while it is up
};

}  // namespace TMap
