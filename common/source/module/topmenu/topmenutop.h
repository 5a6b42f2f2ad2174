#pragma once
// The entry sequencer (screen 2) and the top screen (screen 6) of the top
// menu.
//
// The switch adds the background, effect background and frame screens
// once the task's textures are there, waits until the effect background
// has settled and the frame is ready, plays the top menu music and opens
// the top screen with a 0.2 s fade-in.
//
// The top screen offers nine commands, each with the background code that
// selects its help text:
//   0 stage selection (series select), 1 management menu, 2 group
//   dispatch, 3 quest list, 4 gallery, 5 music editor, 6 options (in
//   place), 7 save/load, 8 return to the title (after a confirmation).
// Rows 1..5 and 8 end the task with their scene result code; row 0 opens
// the series select; row 6 runs the options menu in place (state 600);
// row 7 fades out and opens the save/load screen (states 300..320), after
// which the menu leaves for the title or a loaded save, or fades back in.
// On entry, after a stage clear (word 32) the save list opens by itself,
// and every time the menu is about to take input the trial-data import
// runs first.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/source/module/topmenu/topmenutask.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {
class CommonDialog;
}

class Config;

namespace TopMenu {

class TopMenuSwitch final : public TopMenuTaskHandler {
 public:
  enum State : int32_t {
    kWaitTextures = 0,
    kWaitScreens = 10,
    kMusic = 15,
    kNotice = 20,
    kOpen = 100,
  };
  static constexpr int kTopMenuMusic = 4;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}

  int32_t GetState() const { return state_; }

 private:
  // Opens the top screen (with the short fade-in unless a screen before
  // it faded the menu in) and waits suspended.
  void OpenTop();

  int32_t state_ = kWaitTextures;
  bool fadeIn_ = true;
};

class TopMenuTop final : public TopMenuTaskHandler {
 public:
  static constexpr const char* kLayoutName = "TopMenu";
  static constexpr int kRows = 9;
  static constexpr int32_t kTextIds[kRows] = {109118, 100090, 109117, 100100, 100110,
                                              106960, 104131, 104132, 103200};
  static constexpr int32_t kBackgroundCodes[kRows] = {40, 50, 51, 60, 80, 70, 90, 100, 3830};
  // GameFlags words read and written here.
  static constexpr int kCursorWord = 133;
  static constexpr int kLastStageWord = 31;
  static constexpr int kNoticeShownWord = 150;
  static constexpr int kCollectionChangedWord = 151;
  static constexpr int kStageStartedWord = 82;
  static constexpr int kSavePromptWord = 32;
  // Shown once after the game was completed; rewards delivered to the
  // capture list.
  static constexpr const char* kCompletionMessage = "d00531";
  static constexpr const char* kRewardsDeliveredMessage = "d01224";
  // Vertical distance of the rows once spread.
  static constexpr float kRowSpacing = 48.0f;

  enum State : int32_t {
    kEntry = 0,
    kCompletionNotice = 1,
    kEntryChecks = 5,
    kWaitIpo = 6,
    kArm = 7,
    kInput = 10,
    kChoice = 100,
    kJump = 210,
    kSaveLoadFadeOut = 300,
    kSaveLoadOpen = 310,
    kSaveLoadReturn = 320,
    kOptions = 600,
    kWaitDialog = 800,
    kLeave = 900,
    kEnded = -1,
  };

  TopMenuTop();
  ~TopMenuTop() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void OnSuspend() override;
  void OnResume() override;

  // The stage to jump to and its series key: the jump stage set by the
  // flow chart, or with the cursor on row 0 the stage opened by the last
  // clear; 0 when none or when no listed series holds it.
  int32_t GetJumpStage(uint32_t* seriesKey) const;
  // The stage chosen in the flow chart. The series select that opened
  // the chart takes it from here; when no series select is there to take
  // it, the top screen opens one itself (state 210) as soon as it runs
  // again.
  void SetJumpStage(int32_t stage);

  // The decide action on the cursor row (also the click of a row).
  void OnDecide();

  int32_t GetState() const { return state_; }
  int GetCursor() const { return cursor_; }
  int32_t GetNextKind() const { return nextKind_; }
  CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }
  // The options menu while it runs in place (state 600).
  Config* GetOptions() const { return config_.get(); }
  // The background code the help line shows for the cursor row.
  int32_t GetBackgroundCode() const;

 private:
  // One state step of Update.
  void Step(BriefingTask::BriefingTaskParam* param);
  // The achievement checks the entry owes: the collection after the
  // new-acquisition notice changed it (words 150 and 151), the full check
  // after a stage was started (word 82); the words are cleared.
  void UpdateAchievements();
  // The task's notice of returned groups, every frame after the state.
  void UpdateReturnDisplayer(const BriefingTask::BriefingTaskParam& param);
  // Row spacing (48 x group 0) and list alpha (group 1) of "Loop".
  void ApplyMenuFade();
  void HandleInput(const BriefingTask::BriefingTaskParam& param);
  void StartChoice();
  void ShowBackgroundCode() const;
  void SetMenuTitle(int index) const;
  void SetPointerInput(bool on);
  // Row 6: the options menu in place; state 600 updates it.
  void OpenOptions();
  void UpdateOptions(BriefingTask::BriefingTaskParam* param);
  // States 300, 310 and 320 of the save/load row.
  void UpdateSaveLoad();
  // The save prompt when word 32 is set (then true).
  bool StartSavePromptIfDue();
  void StartTrialCheck();
  // Waits (state 800) for a screen it adds, then takes the post-wait
  // state; with `leaveForPendingLoad` a load left pending meanwhile makes
  // the menu leave for it.
  void StartScreenWait(std::function<TopMenuTaskHandler*()> make, int16_t id, int32_t postWaitState,
                       bool leaveForPendingLoad);

  int32_t state_ = kEntry;
  int32_t postWaitState_ = kArm;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> ipo_;
  int cursor_ = 0;
  int32_t jumpStage_ = 0;
  int32_t nextKind_ = 0;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  std::unique_ptr<Config> config_;
  // The collection announcement has been made for this top screen.
  bool announcementCreated_ = false;
  // The open dialog announces the direct deliveries.
  bool deliverDirect_ = false;
};

}  // namespace TopMenu
