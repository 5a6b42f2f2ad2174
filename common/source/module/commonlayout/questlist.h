#pragma once
// The quest list screen: a task over the rows of questlistrows.h on a
// layout with the row loop "QuestListLoop", the detail texts of the cursor
// quest, the cleared and total counts and the sort name. QuestListBase
// does the list work; TopQuestList is the top menu's quest-list scene on
// the resident layout "questList" (10 rows), which ends itself after its
// fade-out so that the scene switch returns to the top menu.
//
// Input while the list is shown: cancel (or the second mouse button)
// closes; 0x40 toggles quest names and reward texts; 0x1 (or the
// "SortButton") opens the sort tab (state 4) to choose the sort; 0x1000/0x2000 jump to the
// previous/next group; 0x4000 switches between the main game and additional content; up/down move
// the cursor over the quest rows, wrapping only on a fresh press.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/questlistrows.h"
#include "common/source/system/task/basetaskhandler.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeFolder;
class LayoutTexture;
}  // namespace LayoutAnime

namespace BriefingRoom {
class BriefingSortTab;
}

namespace CommonLayout {

class CommonScrollBar;
class InformationMessage;
class ScreenCover;
class ScrollText;
class TopBGAnime;
class TutorialDialog;

// The list's remembered settings (they travel with the saves).
struct QuestListSettings {
  int32_t sort = kSortBySeries;
  int32_t stageSort = kStageAll;
  int32_t cursor = 0;
  int32_t stageCursor = 0;
  bool namesHidden = false;
  bool additionalTab = false;
};

class QuestListBase : public BaseTaskHandler {
 public:
  enum State : int32_t {
    kLoading = 0,
    kFadingIn = 1,
    kTutorial = 2,
    kList = 3,
    kSortTab = 4,
    kFadingOut = 5,
    kFinished = 6,
  };
  enum Flag : uint8_t {
    kStageMode = 0x1,
    kNamesShown = 0x2,
    kCloseRequested = 0x4,
    kHasAdditional = 0x8,
    kAdditionalTab = 0x10,
  };
  static constexpr float kFadeSeconds = 0.2f;
  // The information line's message while the list takes input.
  static constexpr int32_t kInformationId = 61;
  // The tutorial shown the first time a list opens.
  static constexpr int32_t kTutorialId = 600150;
  static constexpr float kMarqueeSpeed = 100.0f;
  static constexpr float kMinimumThumb = 12.0f;

  // Where the quests and texts come from, and where the settings live.
  struct Source {
    std::function<std::vector<QuestInfo>()> quests;
    QuestListTexts texts;
    std::function<QuestListSettings()> loadSettings;
    std::function<void(const QuestListSettings&)> saveSettings;
  };
  // The source every list uses (the game installs it at start-up).
  static void SetSource(Source source);
  static const Source& GetSource();

  QuestListBase(int32_t priority, std::string layout, int32_t visibleRows, float scrollBarLength);
  ~QuestListBase() override;

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void End() override;

  int32_t GetState() const { return state_; }
  uint8_t GetFlags() const { return flags_; }
  int32_t GetSortType() const { return sortType_; }
  int32_t GetCursor() const { return cursor_; }
  int32_t GetTopRow() const { return top_; }
  int32_t GetTotal() const { return total_; }
  int32_t GetCleared() const { return cleared_; }
  float GetFade() const { return fade_; }
  const std::vector<QuestRow>& GetRows() const { return rows_; }
  const QuestInfo* GetSelectedQuest() const;
  // The owner's information line (may be null; not owned).
  void SetInformation(InformationMessage* information) { information_ = information; }
  // Closes the list as its cancel does (without the sound), from its fade
  // in, the list or the sort tab; false while it is loading, under its
  // tutorial or already closing.
  bool RequestClose();
  // Opens the sort tab on the sorts of the full list or the stage mode.
  void OpenSortTab();
  // The sort tab's answer: a key other than 0 and the current sort
  // becomes the sort.
  void OnSortDecided(const int32_t* keys, int32_t count);
  const BriefingRoom::BriefingSortTab* GetSortTab() const { return sortTab_.get(); }
  // Stage mode: the list shows these quests of the current stage (ids of
  // the quest table) under the stage filters. Set before Start.
  void SetStageQuests(std::vector<uint16_t> ids);
  // The scroll bar over the rows (null until the list is built).
  CommonScrollBar* GetScrollBar() const { return scrollBar_.get(); }
  const TutorialDialog* GetTutorial() const { return tutorial_.get(); }
  // The rows whose texts run as marquees: the cursor row's name (-1 none)
  // and the title rows of the cursor's group (-1 none).
  int32_t GetNameMarqueeRow() const;
  int32_t GetTitleMarqueeRow(int i) const { return titleRows_[i]; }
  bool HasTitleMarquee(int i) const { return titleMarquees_[i].scroll != nullptr; }
  // The pointer over row `row` of the window (-1: over none), as the rows'
  // "QuestListButton" reports it.
  void SetHoveredRow(int32_t row) { hovered_ = row; }
  int32_t GetHoveredRow() const { return hovered_; }
  // The first pointer button released on the hovered row: a quest row
  // becomes the cursor.
  void OnRowReleased(uint32_t mask);
  // "MainPartButton"/"DLCButton": button id 0 the additional content, any
  // other the main game.
  void OnTabButton(int32_t id, uint32_t mask);

 protected:
  // Turns to the other tab: its switches, rows and sound.
  void SwitchTab();
  // "MainPartSwitch" and "ClearTextSwitch" for the shown tab.
  void ShowTab() const;
  virtual void OnPreviousReward() {}
  virtual void OnNextReward() {}
  virtual void OnDetailShown() {}
  virtual void OnRewardShown() {}

  void RebuildRows(const QuestInfo* keep);
  void HandleInput(const Input::ButtonState& buttons, const Input::MouseState* mouse);
  // Whether the pad stepped the cursor (or tried to).
  bool MoveCursor(const Input::ButtonState& buttons);
  void RefreshDetail();
  void FillRow(LayoutAnime::LayoutNodeFolder* loop);
  LayoutAnime::LayAniPackage* Package() const;
  void PlaySound(const char* name) const;
  void ShowInformation(int32_t id) const;
  void BindButtons(LayoutAnime::LayAniPackage* package);
  void Build(LayoutAnime::LayAniPackage* package);
  void ApplyScrollBar(const CommonScrollBar& bar);
  void SetNamesShown(bool shown);
  void UpdateTutorial(const TaskUpdateParam& param);

  // A marquee on a text node the rows of the loop share: it runs on one
  // row and the others show the node at rest.
  struct RowMarquee {
    const char* node = nullptr;
    int32_t row = -1;
    std::unique_ptr<ScrollText> scroll;
    float x = 0.0f, alpha = 1.0f, restX = 0.0f, restY = 0.0f, restAlpha = 1.0f;
  };
  void CaptureRest(RowMarquee* marquee) const;
  // Places the shared node for row `index`, making the marquee when the
  // row is the marquee's and it has none yet.
  void PlaceMarquee(RowMarquee* marquee, int32_t index, bool runs, const std::string& text);
  void UpdateMarquee(RowMarquee* marquee, float dt);
  static void StopMarquee(RowMarquee* marquee);

  int32_t state_ = kLoading;
  int32_t priority_;
  std::string layout_;
  uint8_t flags_ = kNamesShown;
  float fade_ = 0.0f;
  int32_t cursor_ = 0;
  int32_t top_ = 0;
  int32_t visibleRows_;
  int32_t total_ = 0;
  int32_t cleared_ = 0;
  int32_t sortType_ = kSortBySeries;
  QuestListSettings settings_;
  std::vector<QuestInfo> quests_;
  std::vector<const QuestInfo*> main_;
  std::vector<const QuestInfo*> additional_;
  std::vector<const QuestInfo*> stage_;
  std::vector<QuestRow> rows_;
  InformationMessage* information_ = nullptr;
  int32_t hovered_ = -1;
  std::unique_ptr<BriefingRoom::BriefingSortTab> sortTab_;
  float scrollBarLength_;
  std::unique_ptr<CommonScrollBar> scrollBar_;
  std::unique_ptr<TutorialDialog> tutorial_;
  bool tutorialShown_ = false;
  std::vector<uint16_t> stageIds_;
  // The title rows of the cursor's group and their marquees, the name
  // marquee of the cursor row.
  int32_t titleRows_[2] = {-1, -1};
  RowMarquee titleMarquees_[2];
  RowMarquee nameMarquee_;
};

// The top menu's quest-list scene: the list with a large preview of the
// selected quest's reward (a unit or character cut-in, or chips to step
// through several rewards with L1/R1), the series logo, the menu
// background animation and its own information line.
class TopQuestList : public QuestListBase {
 public:
  static constexpr const char* kTaskName = "CommonLayout::TopQuestList";
  static constexpr const char* kLayoutName = "questList";
  static constexpr int32_t kPriority = 100000;
  static constexpr int32_t kInformationPriority = 100010;
  static constexpr int32_t kBackgroundPriority = -10;
  static constexpr int32_t kVisibleRows = 10;
  static constexpr float kScrollBarLength = 436.0f;
  static constexpr float kTextureBudget = 50.0f;
  // The cut-in's background copy, relative to the cut-in's alpha.
  static constexpr float kCutInBackgroundAlpha = 0.275f;
  static constexpr int32_t kCoverPriority = 1000000;

  TopQuestList();
  ~TopQuestList() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void End() override;

  InformationMessage& GetInformationLine() { return *line_; }
  int32_t GetSelectedReward() const { return selectedReward_; }
  int32_t GetRewardCount() const { return rewardCount_; }
  const std::vector<int32_t>& GetRewardKinds() const { return rewardKinds_; }
  const std::string& GetCutInName() const { return cutInName_; }
  const std::string& GetLogoName() const { return logoName_; }
  bool AreChipsShown() const { return chipsShown_; }

 protected:
  void OnPreviousReward() override { StepReward(-1); }
  void OnNextReward() override { StepReward(1); }
  void OnDetailShown() override;
  void OnRewardShown() override;

 private:
  void BuildExtras(LayoutAnime::LayAniPackage* package);
  void ShowReward(bool masked);
  void StepReward(int step);
  void ApplyCutIn();
  void FillChip(LayoutAnime::LayoutNodeFolder* loop);
  // Registers the status picture of a kind and answers its name.
  std::string LoadPicture(uint32_t kind, const Database::SpecId& id);

  std::unique_ptr<LayoutAnime::LayoutTexture> textures_;
  std::unique_ptr<TopBGAnime> background_;
  std::string logoName_;
  std::string cutInName_;
  int32_t selectedReward_ = 0;
  int32_t rewardCount_ = 0;
  std::vector<int32_t> rewardKinds_;
  std::unique_ptr<InformationMessage> line_;
  std::unique_ptr<ScreenCover> cover_;
  bool masked_ = false;
  bool chipsShown_ = false;
};

// The quests of the game database in the form the list reads.
std::vector<QuestInfo> CollectDatabaseQuests();

}  // namespace CommonLayout
