#pragma once
// The logic of the group dispatch scene: it loads the scene's layout
// package ("data/layout/group_dispatch/group_dispatch.zip", five layouts:
// the header with the mission list, detail and dispatch setting; the
// background; the dispatched groups; the departure and the return
// cut-ins), runs the scene's state machine, turns the player's buttons and
// clicks into operations and draws.
//
// Screen changes are sequenced by two queues. An action (a callable) runs
// one per frame whenever no dialog is open, even while an animation or a
// fade runs. A step (a callable with an optional argument) runs only when
// nothing is busy: a step that starts an animation or a fade sets the busy
// flag, and the next step waits until the three fades are idle and the
// mission-list and situation layouts have stopped. A requested state
// becomes current once the step queue is empty, so the queued animations
// always play before the new state's help line shows.
//
// States: 0 created, 1 initialising, 4 opening (fade in), 5 content check,
// 7 return check, 8 return question, 9 enter the main screen, 10 mission
// list, 11 dispatch setting, 12 dispatched groups, 13 return report (one
// evaluation per returned group, each shown in the result form until the
// player pages through it), 14/15 captured units to let go when the
// capture list would overflow, 16 results applied and saved, 17 leaving
// (fade out), 18 left (the scene task ends).
//
// Starting a dispatch deals with a mid-map save first (the save service
// asks and deletes it), and only then reads the current time, checks the
// date and the platform log-on and writes the dispatch: a refused dispatch
// still gives the save up once the player agreed.
//
// Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/filingcapturelist.h"
#include "common/source/module/groupdispatch/missionboard.h"
#include "common/source/module/groupdispatch/rewarditem.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/design.h"

namespace CommonLayout {
class InformationMessage;
class ScrollText;
class TopBGAnime;
}  // namespace CommonLayout

namespace LayoutAnime {
class LayAniObject;
class LayAniPackage;
}  // namespace LayoutAnime

namespace dav {
class RectDrawer;
}

namespace GroupDispatch {

class DialogService;
class DispatchReport;
class GroupDispatchCaptureList;
class GroupDispatchCautionDialog;
class GroupDispatchConfirmDialog;
class GroupDispatchGroupSettingForm;
class GroupDispatchItemDialog;
class GroupDispatchItemSettingForm;
class GroupDispatchResultForm;
class GroupDispatchWhatsNewForm;
class GroupDispatchModel;
class MissionItem;
class GroupSettingItem;
class SaveDataService;
class SituationItem;

class GroupDispatchViewModel {
 public:
  static constexpr const char* kPackagePath = "data/layout/group_dispatch/group_dispatch.zip";
  static constexpr const char* kPackageName = "group_dispatch";
  static constexpr const char* kLayoutNames[5] = {
      "group_dispatch_top", "group_dispatch_bg", "group_dispatch_situation", "group_dispatch_start",
      "group_dispatch_returned"};
  enum LayoutId : int32_t { kTop = 0, kBackground = 1, kSituation = 2, kStart = 3, kReturned = 4 };
  enum State : int32_t {
    kCreated = 0,
    kInitialising = 1,
    kOpening = 4,
    kContentCheck = 5,
    kReturnCheck = 7,
    kReturnQuestion = 8,
    kEnterMain = 9,
    kMissionList = 10,
    kDispatchSetting = 11,
    kSituationList = 12,
    kReturnReport = 13,
    kCaptureOpening = 14,
    kCaptureList = 15,
    kApplyResults = 16,
    kLeaving = 17,
    kLeft = 18,
  };
  static constexpr int32_t kMissionRows = 7;
  static constexpr int32_t kSituationRows = 3;
  static constexpr int32_t kTutorialId = 600320;
  // Help lines (message-table text 300000 + id).
  static constexpr int32_t kHelpMissionList = 6000;
  static constexpr int32_t kHelpSetting[3] = {6010, 6020, 6030};
  static constexpr int32_t kHelpSituation = 6040;
  static constexpr int32_t kHelpWhatsNew = 6050;
  static constexpr int32_t kHelpReturnReport = 6070;
  static constexpr int32_t kHelpCaptureList = 6080;
  // Dialog messages.
  static constexpr int32_t kConfirmStart = 200730;
  static constexpr int32_t kConfirmRecall = 200770;
  static constexpr int32_t kConfirmRecallWithItems = 200790;
  static constexpr int32_t kConfirmReturns = 200800;
  // Kinds of the confirm dialog asking them.
  static constexpr int32_t kConfirmKindStart = 0;
  static constexpr int32_t kConfirmKindRecall = 1;
  static constexpr int32_t kConfirmKindRecallWithItems = 2;
  static constexpr int32_t kConfirmKindReturns = 3;
  // Caution kinds of the caution dialog.
  static constexpr int32_t kCautionReconnect = 0;
  static constexpr int32_t kCautionLimit = 1;
  static constexpr int32_t kCautionDispatchSave = 2;
  static constexpr int32_t kCautionItemSave = 3;
  static constexpr int32_t kCautionRecallSave = 4;
  static constexpr int32_t kCautionReturnSave = 5;
  static constexpr int32_t kCautionDateChanged = 6;
  static constexpr int32_t kCautionClosed = 7;
  // Jingles of the cut-ins and the music after the return cut-in.
  static constexpr const char* kDepartureJingle = "QZ2JIN022";
  static constexpr const char* kReturnJingle = "QZ2JIN021";
  static constexpr float kCrossfadeSeconds = 3.0f;
  static constexpr float kFadeSeconds = 0.16683333f;
  static constexpr int kReturnMusic = 7;
  // The platform achievement of a first reported return.
  static constexpr int kReturnAchievement = 26;
  static constexpr int32_t kCapturePriority = 10000;
  static constexpr const char* kScouted = "スカウトリストへの登録を実行しました。";
  static constexpr const char* kNotScoutable =
      "スカウト可能扱いになっていないためスカウトリストへの登録を実行しませんでした。";
  static constexpr const char* kNoTimeMessage = "現在時刻を取得できませんでした\n";

  explicit GroupDispatchViewModel(std::optional<int32_t> startGroup);
  ~GroupDispatchViewModel();
  GroupDispatchViewModel(const GroupDispatchViewModel&) = delete;
  GroupDispatchViewModel& operator=(const GroupDispatchViewModel&) = delete;

  void Start();
  // True while the scene is still starting or loading.
  bool Update(const TaskUpdateParam& param);
  void Draw();
  void End();
  bool IsLeaving() const { return state_ == kLeft; }
  // The edit request (a one-shot flag: reading clears it).
  bool TakeEditRequest();
  // The management menu opened from the scene has ended.
  void RefreshAfterEdit();

  // What the screen shows, for its owner and its tests.
  int32_t GetState() const { return state_; }
  int32_t GetTab() const { return tab_; }
  int32_t GetSettingCursor() const { return settingCursor_; }
  int32_t GetSituationCursor() const { return situationCursor_; }
  const std::optional<uint16_t>& GetSelectedMission() const { return selectedMission_; }
  const std::vector<MissionRow>& GetMissions() const { return missions_; }
  int32_t GetTopRow() const { return topRow_; }
  const std::vector<std::optional<int32_t>>& GetSituationRows() const { return situationRows_; }
  // The reports of the return report running (states 13 to 16).
  const std::vector<std::unique_ptr<DispatchReport>>& GetReports() const { return reports_; }
  const std::optional<int32_t>& GetReturnedCount() const { return returnedCount_; }
  GroupDispatchCaptureList* GetCaptureList() const { return captureList_.get(); }
  // The paged report of each returned group (state 13).
  GroupDispatchResultForm& GetResultForm() const { return *resultForm_; }
  GroupDispatchWhatsNewForm& GetWhatsNewForm() const { return *whatsNew_; }
  GroupDispatchGroupSettingForm& GetGroupSettingForm() const { return *groupSetting_; }
  GroupDispatchItemSettingForm& GetItemSettingForm() const { return *itemSetting_; }
  GroupDispatchModel& GetModel() const { return *model_; }
  DialogService* GetDialogService() const { return dialogs_.get(); }
  SaveDataService& GetSaveService() const { return *save_; }
  // The black cover of the whole screen: 1 black, 0 clear.
  float GetScreenFade() const { return screenFade_.GetValue(); }
  int32_t GetHelpId() const { return helpId_; }
  bool IsBound() const { return bound_; }
  // Nothing busy or pending, no save running and no dialog open.
  bool IsTakingInput() const { return IsInteractive(); }
  LayoutAnime::LayAniPackage* GetPackage() const;
  // The live layout of id 0..4; null until the package is ready.
  LayoutAnime::LayAniObject* GetLayout(int32_t id);

 private:
  using Step = std::function<void(std::optional<bool>)>;
  struct QueuedStep {
    Step step;
    std::optional<bool> argument;
  };

  void SetState(int32_t state);
  void RequestState(int32_t state);
  void ApplyPendingState();
  void EnterState(int32_t state);
  void PostStep(Step step, std::optional<bool> argument = std::nullopt);
  void PostAction(std::function<void()> action);
  void ReverseSteps();
  void ShowHelp(int32_t id);

  bool UpdateStartup();
  bool UpdateLoading(float dt);
  void Bind();
  bool IsInteractive() const;
  bool IsAnyFormOrDialogOpen() const;
  void CheckReconnect();
  void UpdateBusy(float dt);
  void RunState(const TaskUpdateParam& param);

  // Animation steps: play animation n of a layout forward or backward
  // from its start (or end) and set the busy flag.
  void PlayAnime(int32_t layout, int32_t animation, bool reverse);
  void SetAnimeFrame(int32_t layout, int32_t animation, bool atEnd);
  void ShowLayout(int32_t layout, bool visible);
  bool IsLayoutPlaying(int32_t layout) const;
  void FadeScreen(bool toBlack);
  void FadePanels(bool in);

  // The mission list.
  void RebuildMissions(bool keepSelection);
  void SelectMission(int32_t index);
  void MoveMission(int32_t delta, bool freshPress);
  void RememberSelection();
  void RestoreSelection();
  void UpdateMissionList(const TaskUpdateParam& param);
  void ChooseMission();
  void LeaveScene();
  void SwitchTab();
  void ToggleDetail();

  // The dispatch setting.
  void UpdateDispatchSetting(const TaskUpdateParam& param);
  void MoveSettingCursor(int32_t cursor);
  void DecideSetting();
  void RequestStart(bool fromStartButton);
  void ContinueStart();
  void PostDeparture();
  void Depart();
  void BackToList();
  void RunDateChangedCaution(int32_t kind);

  // The dispatched groups.
  void OpenSituation();
  // The news page, when its article has something to show.
  void OpenWhatsNew();
  void FillSituation();
  void UpdateSituation(const TaskUpdateParam& param);
  void MoveSituationCursor(int32_t cursor);
  // Decide on the row under the cursor.
  void DecideSituationRow();
  // After the item setting form on a group that is out: the item dialog,
  // then the items spent on it and the campaign saved.
  void ConfirmItemsOnGroup();
  // True when the items were spent (the campaign is then saved).
  bool UseItemsOnGroup(int32_t group, int32_t count);
  // The group setting form's organise request: the management menu.
  void RequestOrganise();
  void Recall();
  void CloseSituation();

  // Returns: the cut-in, one report per returned group, the capture
  // choice and the results applied.
  void BeginReturnReport();
  void PostReturnReport();
  void RunReturnReport();
  void OpenCaptureList(const TaskUpdateParam& param);
  void UpdateCaptureList(const TaskUpdateParam& param);
  void ApplyResults();
  void AfterResults();
  // Newly reached rewards of the cumulative missions of the reports.
  std::vector<RewardItem> CollectRewards() const;
  void BuildCaptures();

  // Dialogs: opens the caution dialog with a kind, or the confirm dialog
  // with a kind and the group its row shows (none: no row); `onClosed`
  // gets the result.
  void OpenCaution(const char* name, int32_t kind, std::function<void(int32_t)> onClosed);
  void OpenConfirm(int32_t kind, std::optional<int32_t> group,
                   std::function<void(int32_t)> onClosed);

  void PlayJingle(const char* name);
  void PlayMusic(int number);
  void UpdateNodes();

  std::shared_ptr<GroupDispatchModel> model_;
  std::shared_ptr<DialogService> dialogs_;
  std::shared_ptr<GroupDispatchConfirmDialog> confirm_;
  std::shared_ptr<GroupDispatchCautionDialog> caution_;
  std::shared_ptr<GroupDispatchCautionDialog> reconnect_;
  std::shared_ptr<GroupDispatchItemDialog> itemDialog_;
  // The group out that the item setting form works on, while it does.
  std::shared_ptr<GroupDispatchModel> dispatchedModel_;
  std::unique_ptr<GroupDispatchGroupSettingForm> groupSetting_;
  std::unique_ptr<GroupDispatchItemSettingForm> itemSetting_;
  std::unique_ptr<SaveDataService> save_;
  std::unique_ptr<CommonLayout::InformationMessage> help_;
  std::unique_ptr<CommonLayout::TopBGAnime> topBackground_;
  std::unique_ptr<CommonLayout::ScrollText> nameText_;
  std::unique_ptr<MissionItem> missionItem_;
  std::unique_ptr<GroupSettingItem> groupItem_;
  std::unique_ptr<SituationItem> situationItem_;
  std::unique_ptr<dav::RectDrawer> coverRect_;
  std::vector<std::unique_ptr<DispatchReport>> reports_;
  std::shared_ptr<std::vector<BriefingBuffer::BBCaptureID>> captures_;
  std::unique_ptr<GroupDispatchCaptureList> captureList_;
  std::unique_ptr<GroupDispatchResultForm> resultForm_;
  bool resultFormMissing_ = false;
  std::unique_ptr<GroupDispatchWhatsNewForm> whatsNew_;
  std::optional<int32_t> returnedGroup_;
  std::optional<int32_t> returnedCount_;

  std::vector<MissionRow> missions_;
  int32_t selectedIndex_ = -1;
  int32_t topRow_ = 0;
  bool wrapLatch_ = false;
  std::vector<std::optional<int32_t>> situationRows_;

  int32_t tab_ = 0;
  bool initialised_ = false;
  bool bound_ = false;
  bool busy_ = false;
  bool statePending_ = false;
  bool leaving_ = false;
  bool editRequest_ = false;
  bool organisePending_ = false;
  bool detailOpen_ = false;
  bool loadFailed_ = false;
  int32_t situationCursor_ = 0;
  int32_t settingCursor_ = 0;
  std::optional<uint16_t> selectedMission_;
  int32_t state_ = kCreated;
  int32_t previousState_ = kCreated;
  std::optional<int32_t> pendingState_;
  int32_t helpId_ = -1;

  Design::Fader screenFade_;
  Design::Fader mainFade_;
  Design::Fader headerFade_;
  std::deque<std::function<void()>> actions_;
  std::deque<QueuedStep> steps_;

  bool savedCrossfade_ = false;
  float savedCrossfadeTime_ = 0.0f;
  int savedMusic_ = -1;
  LayoutAnime::LayAniObject* layouts_[5] = {};
};

}  // namespace GroupDispatch
