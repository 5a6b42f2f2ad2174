#pragma once
// The character training screen of the management menu (screen 16): the
// player spends capital on gauge steps of a character's eleven stats (five
// steps raise a stat by one point), chooses its set skill among the
// learned skills, and fills its ability slots from the campaign's ability
// stock. Everything happens in an edit state; only a confirmed apply
// writes the capital, the character record and the stock, all at once.
// Leaving with changes asks whether to discard them.
//
// Three panes, stepped with 0x1000 / 0x2000 (Left2 / Right2): 0 status
// (the stat rows and the OK row 11), 1 skill (the learned skills and OK),
// 2 ability (the equip slots, the personal abilities, OK, and the stock
// list in tabs by sort kind).
//
// Drawn with the layouts "TrainChara" and "TrainGUp" of the package
// "tranichara", loaded asynchronously from the briefing folder when the
// screen starts; a package that fails to load leaves the screen with
// do-nothing nodes, so it still works and can be left.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/records.h"
#include "common/source/system/input/inputstate.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}
namespace CommonLayout {
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout
namespace LayoutAnime {
class LayoutNodeText;
}  // namespace LayoutAnime

namespace BriefingRoom {

// The edit state and the rules of the training screen, apart from its
// layout and input.
class BriefingTrainCharaBase : public BriefingRoomTaskHandler {
 public:
  static constexpr int kStatRows = 11;
  static constexpr int kOkRow = 11;
  static constexpr int32_t kStatCap = 999;
  static constexpr int kGaugeSteps = 5;
  // Sort kinds of the stock list.
  static constexpr int32_t kSortNew = 101000;
  static constexpr int32_t kSortPrice = 100990;
  static constexpr int32_t kSortCategory = 107760;
  static constexpr int32_t kSortName = 101040;
  // Stat of each row: Command, Shot, Martial, Defense, Response, Awake,
  // Assistance, Communication, Steering, Maintenance, Charm.
  static constexpr int kRowStats[kStatRows] = {
      Military::Character::kCommand,    Military::Character::kShot,
      Military::Character::kMartial,    Military::Character::kDefense,
      Military::Character::kResponse,   Military::Character::kAwake,
      Military::Character::kAssistance, Military::Character::kCommunication,
      Military::Character::kSteering,   Military::Character::kMaintenance,
      Military::Character::kCharm};

  using StockEntry = Briefing::BBAbilityStockList::Entry;

  explicit BriefingTrainCharaBase(Military::Character* character);
  ~BriefingTrainCharaBase() override;

  Military::Character* GetCharacter() const { return character_; }
  int32_t GetTrainingCapital() const { return trainingCapital_; }
  int32_t GetBefore(int row) const { return before_[static_cast<size_t>(row)]; }
  int32_t GetGauge(int row) const { return gauge_[static_cast<size_t>(row)]; }
  int32_t GetPending(int row) const { return pending_[static_cast<size_t>(row)]; }
  // before + (gauge + pending) / 5.
  int32_t GetAfter(int row) const;
  const Military::SkillRef& GetChosenSkill() const { return chosenSkill_; }
  const std::vector<Military::SkillRef>& GetEditedEquipment() const { return equipment_; }
  const std::vector<Military::SkillRef>& GetEquipSummary() const { return summary_; }
  const std::vector<StockEntry>& GetEditedStock() const { return stock_; }
  // The stock tabs of the current sort kind (pointers into the edited
  // stock) and the one shown.
  const std::vector<std::vector<const StockEntry*>>& GetStockTabs() const { return tabs_; }
  int32_t GetShownTab() const;
  int32_t GetSortKind() const { return sortKind_; }
  bool IsAscending() const { return ascending_; }
  int32_t GetSlotCount() const { return slotCount_; }
  int32_t GetPersonalCount() const { return personalCount_; }

  // The training capital is positive, a step is pending (zero-cost steps
  // too), or the set skill or a slot differs from the record.
  bool HasChanges() const;

  // The capital of the stat value a step of `direction` on `row` works
  // towards: the value after the step, or, taking back the step that
  // completed a point, that point's value. -1 when the cost row cannot be
  // used (read as a negative 16-bit number: it would pay the player).
  int32_t GetStepCost(int row, int direction) const;
  // One step; false when refused (at the cap, nothing pending, not
  // affordable or an unusable cost row). `completed` tells a step up that
  // completed a stat point.
  bool StepStat(int row, int direction, bool* completed = nullptr);
  // Up to n single steps, each with its own cost; the number made.
  int StepStatMany(int row, int direction, int n);

  // Price of an ability of the stock (the record's value x 100; 0 for a
  // negative value or a missing record).
  static int32_t GetAbilityPrice(uint16_t id);
  // The slot holds the ability equipped before the screen opened,
  // untouched.
  bool HoldsStoredAbility(int slot) const;
  // Why the stock entry cannot go into a slot: 0 it can, 1 missing or
  // unaffordable or none left, 2 already held or placed, 3 excluded by
  // the character's rules.
  int CheckStockEntry(const StockEntry& entry) const;
  // Puts the entry into the slot (refunding what was placed there in this
  // screen first); false when refused as CheckStockEntry says.
  bool SetAbilityFromStock(const StockEntry* entry, int slot);
  // Empties the slot; an ability placed in this screen goes back to the
  // stock and its price back to the capital.
  void SetRemoveAbility(int slot);

  void SetSortKind(int32_t kind);
  void BuildStockLists();
  // A change of direction reverses every tab in place.
  void SetAscending(bool ascending);

 protected:
  void LoadEditState();
  void CompactEquipList();
  // Writes the edit state into the campaign and reloads it.
  void Apply();
  virtual void Refresh() {}

  Military::Character* character_;
  std::vector<int32_t> before_;
  Military::SkillRef initialSkill_;
  std::vector<Military::SkillRef> initialEquipment_;
  int32_t trainingCapital_ = 0;
  std::vector<int32_t> gauge_;
  std::vector<int32_t> pending_;
  // Row by row, the looks the gauge cells took in the last draw.
  std::vector<int8_t> drawnGauge_ = std::vector<int8_t>(kStatRows * kGaugeSteps, -1);
  std::vector<Military::SkillRef> summary_;
  Military::SkillRef chosenSkill_;
  std::vector<Military::SkillRef> equipment_;
  std::vector<Military::SkillRef> placed_;
  std::vector<StockEntry> stock_;
  std::vector<std::vector<const StockEntry*>> tabs_;
  std::vector<int32_t> tabTexts_;
  int32_t sortKind_ = kSortPrice;
  bool ascending_ = true;
  int32_t tabIndex_ = 0;
  int32_t slotCount_ = 5;
  int32_t personalCount_ = 0;
};

class BriefingTrainChara final : public BriefingTrainCharaBase {
 public:
  static constexpr const char* kPackageName = "tranichara";
  static constexpr const char* kLayoutName = "TrainChara";
  static constexpr const char* kGaugeUpLayout = "TrainGUp";
  static constexpr int32_t kTutorialId = 600310;
  static constexpr int kSkillRows = 9;
  static constexpr int kStockRows = 8;
  // Ids of a stat row's step buttons ("Minus10Btn", "MinusBtn", "PlusBtn"
  // and "Plus10Btn"): ten steps down, one down, one up, ten up.
  static constexpr int kStepMinus10 = 1;
  static constexpr int kStepMinus = 2;
  static constexpr int kStepPlus = 3;
  static constexpr int kStepPlus10 = 4;
  enum State : int32_t {
    kStateLoading = 0,
    kStateSetup = 1,
    kStateFadeIn = 2,
    kStateEnable = 5,
    kStateStatus = 10,
    kStateSkill = 20,
    kStateAbilityTutorial = 30,
    kStateAbilityWait = 32,
    kStateAbility = 35,
    kStateSubStep = 100,
    kStateEnded = -1,
  };

  explicit BriefingTrainChara(Military::Character* character);
  ~BriefingTrainChara() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  // The scroll bar of the skill or the stock list, while a pane has one.
  void Draw() override;
  void End() override;
  void OnSuspend() override;
  void OnResume() override;
  void OnReturnButton(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;
  void SetButtonsEnabled(bool enabled) override;

  int32_t GetState() const { return state_; }
  int32_t GetPane() const { return pane_; }
  int32_t GetStatusRow() const { return statusRow_; }
  // The looks the gauge cells of a stat row took when the row was last
  // drawn (0 empty, 1 stored, 2 bought; -1 before any draw).
  std::vector<int8_t> GetDrawnGaugeCells(int row) const {
    const size_t at = static_cast<size_t>(row) * kGaugeSteps;
    if (row < 0 || at + kGaugeSteps > drawnGauge_.size()) return {};
    return std::vector<int8_t>(drawnGauge_.begin() + static_cast<std::ptrdiff_t>(at),
                               drawnGauge_.begin() + static_cast<std::ptrdiff_t>(at + kGaugeSteps));
  }
  int32_t GetSkillCursor() const { return skillRow_ + skillTop_; }
  bool IsSkillOkFocused() const { return skillOk_; }
  int32_t GetEquipRow() const { return equipRow_; }
  bool IsEquipListMode() const { return equipListMode_; }
  int32_t GetStockCursor() const { return stockRow_ + stockTop_; }
  bool AreButtonsEnabled() const { return buttonsEnabled_; }
  // The scroll bar of the pane shown (null when it has none).
  const CommonLayout::CommonScrollBar* GetScrollBar() const { return scrollBar_.get(); }
  // The marquee of the character's name, and of the name under the
  // stock cursor (null while none is shown).
  const CommonLayout::ScrollText* GetNameMarquee() const { return nameMarquee_.get(); }
  const CommonLayout::ScrollText* GetStockMarquee() const { return stockMarquee_.get(); }
  // A pane's input state has been reached and takes keys.
  bool TakesInput() const;

 private:
  void SetupLayout();
  void RequestPane(int32_t pane);
  void ShowPane();
  void Refresh() override;
  void UpdateDisplay(float dt);
  bool HandlePaneKeys(const Input::ButtonState& buttons);
  void HandleStatusInput(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void HandleSkillInput(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void HandleEquipListInput(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  bool StepStockSelection(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void HandleStockListInput(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void BeginStockSelection();
  void ChooseStockEntry();
  void RemoveEquipped();
  void ShowNotice(const char* text);
  void OpenSortTab();
  // The stock panel's tab strip: the layout "FilterTab" of the room
  // package over the ability pane. A step to another tab slides the strip
  // (except for the All / In-stock pair, which changes at once); the tab
  // changes half-way through the slide.
  LayoutAnime::LayAniPackage* RoomPackage() const;
  void SetupFilterTab(LayoutAnime::LayAniPackage* package);
  void ShowSortKind();
  void SetTabTexts();
  void StepTab(int step, bool animate);
  bool UpdateTabSlide();
  void RebuildStockScroll();
  void ToggleOrder();
  // Pointer controls of the stock panel; they act only while a stock
  // entry is being chosen.
  bool StockTakesPointer() const;
  void OnAllZeroEnter(LayoutAnime::LayoutNodeButton* button);
  void OnAllZeroLeave();
  void OnAllZeroClick(LayoutAnime::LayoutNodeButton* button, uint32_t mask);
  void OnSideTabClick(LayoutAnime::LayoutNodeButton* button, uint32_t mask);
  void OnListCursorClick(LayoutAnime::LayoutNodeButton* button, uint32_t mask);
  void OnFilterClick(LayoutAnime::LayoutNodeButton* button, uint32_t mask);
  void OnOrderToggleClick(uint32_t mask);
  int32_t ShownTabSize() const;
  // `node` shows `text` under a new marquee (the old one first puts the
  // node back at its resting place); StopMarquee only puts it back.
  static void RestartMarquee(std::unique_ptr<CommonLayout::ScrollText>* marquee,
                             LayoutAnime::LayoutNodeText* node, const std::string& text);
  static void StopMarquee(std::unique_ptr<CommonLayout::ScrollText>* marquee);
  void OnBack();
  void OnDecide();
  void StartFadeOut();
  int32_t GetHelpId() const;
  // Puts the level-up mark over the status row's gauge, at rest.
  void PlaceGaugeUp();
  void DrawStatusRow(int row);
  void DrawSkillRow(int row);
  void DrawEquipRow(int row);
  void DrawStockRow(int row);
  LayoutAnime::LayAniPackage* TrainPackage() const;
  // Pointer controls: the pane arrows ("LCursorExt" id 1 previous,
  // "RCursorExt" id 2 next) and tabs ("TypeBtn"), "OKBtn", and the stock
  // rows ("AbilityStockBtn") while a stock entry is being chosen. They act
  // for the first pointer button only, and only while the screen takes
  // input.
  void BindPointer(LayoutAnime::LayAniPackage* package);
  bool PaneTakesPointer() const;
  void OnPaneArrowClick(LayoutAnime::LayoutNodeButton* button, uint32_t mask);
  void OnPaneTabClick(uint32_t mask);
  void OnOkEnter();
  void OnOkClick(uint32_t mask);
  void OnStockRowEnter(int row);
  void OnStockRowClick(uint32_t mask);
  // The stat rows: entering a row's panel or one of its step buttons puts
  // the status cursor on that row; a step button steps while it is held
  // (the first frame of a press steps once, the next frames of the hold
  // step on without the refusal sound).
  bool StatusTakesPointer() const;
  void OnStatusRowEnter(LayoutAnime::LayoutNodeButton* button, int row);
  void OnStepButtonPress(LayoutAnime::LayoutNodeButton* button, uint32_t mask);
  void OnStepButtonHold(LayoutAnime::LayoutNodeButton* button, uint32_t mask);
  void OnStepButtonRelease(uint32_t mask);
  void OnStepButtonLeave();
  void StepByButton(LayoutAnime::LayoutNodeButton* button, bool refusalSound);
  // One gauge step (or a run of up to n) on the status row, with the
  // sounds and the level-up mark of a step.
  void StepOnce(int direction, bool refusalSound);
  void StepRun(int direction, bool refusalSound, int n);
  void OnSkillRowEnter(int row);
  void OnSkillRowClick(uint32_t mask);
  void OnEquipRowEnter(int row);
  void OnEquipRowClick(uint32_t mask);
  // Decide on the equip row under the cursor: a personal row refuses; a
  // slot opens its command list (equip from the stock or replace, take
  // out), or, with nothing in the stock and the slot empty, says so.
  void DecideEquipRow();
  void OpenEquipCommandMenu();
  void OnEquipCommand(int32_t command);

  int32_t state_ = kStateLoading;
  int32_t returnState_ = kStateStatus;
  int32_t subState_ = 0;
  std::function<bool(const BriefingTask::BriefingTaskParam&)> subStep_;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
  bool loadRequested_ = false;
  bool endRequested_ = false;
  bool setUp_ = false;
  bool buttonsEnabled_ = false;
  bool cursorVisible_ = true;
  bool tutorialShown_ = false;
  int32_t pane_ = 0;
  int32_t requestedPane_ = 0;
  int32_t hoveredTab_ = -1;
  int32_t statusRow_ = 0;
  // The step button under the pointer (its id, -1 none), its look (0
  // normal, 2 focused, 4 pressed), and a press whose step the first hold
  // frame must not repeat.
  int32_t hoveredStep_ = -1;
  int16_t stepLook_ = 0;
  bool pressConsumed_ = false;
  // The command the equip row's list answered, until it is taken up.
  static constexpr int32_t kNoCommand = -2;
  int32_t equipCommand_ = kNoCommand;
  // The list's help text shown on the help line (0 none).
  int32_t commandHelp_ = 0;
  int32_t skillRow_ = 0;
  int32_t skillTop_ = 0;
  int32_t skillCount_ = 0;
  bool skillOk_ = false;
  bool equipListMode_ = true;
  int32_t equipRow_ = 0;
  int32_t stockRow_ = 0;
  int32_t stockTop_ = 0;
  int32_t sortSelection_[3] = {kSortPrice, -1, -1};
  // The tab a slide is going to, and the All / In-stock button under the
  // pointer (0 "BtnAll", 1 "BtnZero", -1 none).
  int32_t targetTab_ = 0;
  int32_t hoveredAllZero_ = -1;
  bool slideBack_ = false;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  bool drawBar_ = false;
  std::unique_ptr<CommonLayout::ScrollText> nameMarquee_;
  std::unique_ptr<CommonLayout::ScrollText> skillNameMarquee_;
  std::unique_ptr<CommonLayout::ScrollText> skillListMarquee_;
  std::unique_ptr<CommonLayout::ScrollText> equipMarquee_;
  std::unique_ptr<CommonLayout::ScrollText> stockMarquee_;
  // One per summary row: they only count; the shared row text is shifted
  // by its row's offset as the row is drawn.
  std::vector<std::unique_ptr<CommonLayout::ScrollText>> summaryMarquees_;
  std::vector<std::string> summaryNames_;
  // The character's picture is shown (from the base's picture store).
  bool showPicture_ = false;
};

// The training screen from the menu: on the first character of the
// roster; null when the roster is empty.
BriefingTrainChara* CreateTrainingScreen();

}  // namespace BriefingRoom
