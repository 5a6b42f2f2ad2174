#pragma once
// The production screens of the management menu: the player spends capital
// on units (screen 20), warships (21), carrier platforms (22) and option
// parts (24) from the campaign's product lists.
//
// BriefingProductBase owns what they share, drawn with the layouts
// "Product_Base" (the list: "ItemLoop" rows of 9 a page), "Product_Status"
// (the detail panel) and "FilterTab" (the section title) of the package
// "Product": the sections of the current filter, the cursor, the sort
// direction, the sort tab, the confirmation and notices, the fade and the
// state machine. Each kind supplies its sections, rows, detail panel,
// purchase precondition and purchase.
//
// Input while the list takes it: up/down (0x4/0x10) move the cursor,
// 0x400/0x800 (or a click on the title tab's "L1Button"/"R1Button") step
// the sections, 0x4000 reverses the order, 0x1 opens the sort tab,
// decide (0x80) buys the cursor row after the confirmation (screen 25),
// cancel (0x100) closes the screen, and in mode 1 the page
// buttons (0x1000/0x2000) move to the neighbouring production screen.
// The list's scroll bar (the "scrollBar" sub-package of "Product_Base")
// shows where the page stands and takes the pointer.
//
// States: 0 opening fade, 1 tutorial, 5 back to input, 10 input, 14 a
// title-tab click to carry out, 15 the title turning, 50 waiting for a
// child screen, 60 waiting for the fade, 990 closing, -1
// ended.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/database/specid.h"
#include "common/source/system/input/inputstate.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}
namespace CommonLayout {
class CommonScrollBar;
}
namespace Database {
class MachineSpec;
class AbilitySpec;
}  // namespace Database
namespace LayoutAnime {
class LayoutNodeFolder;
}
namespace Military {
struct Machine;
struct OptionPart;
}  // namespace Military

namespace BriefingRoom {

// One row of a section: the spec shown (the option-part id for parts) and
// the product entry's extra word, whose low byte is its new flag.
struct ProductItem {
  Database::SpecId id;
  uint32_t extra = 0;
  uint16_t partId = 0xFFFF;
  bool IsNew() const { return (extra & 0xFFu) != 0; }
};

class BriefingProductBase : public BriefingRoomTaskHandler {
 public:
  static constexpr const char* kBaseLayout = "Product_Base";
  static constexpr const char* kStatusLayout = "Product_Status";
  static constexpr const char* kFilterLayout = "FilterTab";
  static constexpr int32_t kRowsPerPage = 9;
  // The scroll bar's length along the page of rows, and its least thumb.
  static constexpr float kScrollBarLength = 576.0f;
  static constexpr float kScrollBarThumb = 24.0f;
  // Filters.
  static constexpr int32_t kFilterNew = 101000;
  static constexpr int32_t kFilterCost = 100990;
  static constexpr int32_t kFilterTerrain = 101010;
  static constexpr int32_t kFilterStats = 101020;
  static constexpr int32_t kFilterSize = 101030;
  static constexpr int32_t kFilterSortKey = 101040;
  static constexpr int32_t kFilterContentPack = 108871;
  static constexpr int32_t kFilterSeries = 101050;
  static constexpr int32_t kFilterPartTarget = 107690;
  static constexpr int32_t kFilterPartCategory = 107760;
  // The no-value text of the detail panel.
  static constexpr int32_t kNoValueText = 100922;
  // The detail panel's entrance: animation 1 of "Product_Status", started
  // 5 frames in when the screen opens and from its start whenever the
  // cursor leaves an item, which keeps its picture for the first 4 frames.
  static constexpr int kDetailAnime = 1;
  static constexpr float kDetailOpeningTime = 5.0f / 60.0f;
  static constexpr int kDetailPictureDelay = 4;
  // The section title's change: animation 1 of "FilterTab", backwards
  // for a step to the section before.
  static constexpr int kFilterTabAnime = 1;

  enum Kind : int32_t { kUnits = 0, kWarships = 1, kCharacters = 2, kSfs = 3, kOptionParts = 4 };
  enum Mode : int32_t { kModeBoard = 0, kModeTop = 1, kModeList = 2 };
  enum State : int32_t {
    kStateOpening = 0,
    kStateTutorial = 1,
    kStateResume = 5,
    kStateInput = 10,
    kStateTabClick = 14,
    kStateFilterTab = 15,
    kStateChild = 50,
    kStateFade = 60,
    kStateResultList = 100,
    kStateStatus = 110,
    kStateClosing = 990,
    kStateEnded = -1,
  };

  BriefingProductBase(int32_t mode, int32_t kind, int32_t destination);
  ~BriefingProductBase() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;
  void OnSuspend() override;
  void OnResume() override;
  void OnReturnButton(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;

  int32_t GetMode() const { return mode_; }
  int32_t GetKind() const { return kind_; }
  int32_t GetState() const { return state_; }
  int32_t GetFilter() const { return filter_[0]; }
  bool IsAscending() const { return ascending_; }
  bool IsInputEnabled() const { return inputEnabled_; }
  bool HasListRoom() const { return listRoom_; }
  int32_t GetSectionIndex() const { return section_; }
  int32_t GetCursorRow() const { return pageTop_ + pageRow_; }
  int32_t GetPageTop() const { return pageTop_; }
  const CommonLayout::CommonScrollBar* GetScrollBar() const { return scrollBar_.get(); }
  // The title tab's place: 0 its left step, 1 the shown title, 2 its
  // right step; kept with the view state.
  int32_t GetSeriesTab() const { return seriesTab_; }
  const std::vector<std::vector<ProductItem>>& GetSections() const { return sections_; }
  // Message ids, or series words in the series view.
  const std::vector<int32_t>& GetSectionTitles() const { return titles_; }
  const std::string& GetSectionTitleText(int32_t section) const;
  // The item at (section, row); -1 stands for the current section and the
  // cursor row. An empty item (id zero, part 0xFFFF) out of range.
  ProductItem GetListItem(int32_t section = -1, int32_t row = -1) const;
  // Cost of an item's spec (0 when it has none).
  virtual int32_t GetItemCost(const ProductItem& item) const = 0;

  // The filter's section titles; with reset the cursor goes to the top.
  void SetFilter(int32_t filter, bool resetCursor);
  // Shows the direction (with `animate`, its mark turns); a change
  // reverses every section.
  void SetSortDirection(bool ascending, bool animate = false);

 protected:
  // Kind hooks.
  virtual void BuildSections(int32_t filter) = 0;
  virtual void RefreshDetail() = 0;
  virtual void DrawRow(const ProductItem& item, bool cursorRow) = 0;
  virtual bool CanPurchase() = 0;
  // Buys the cursor item: 1, or negative (nothing bought).
  virtual int32_t PurchaseCursor() = 0;
  virtual bool HasSelection() const = 0;
  virtual bool RefreshListRoom() = 0;
  virtual int32_t GetHelpId() const = 0;
  virtual const char* GetListFullText() const = 0;
  // Sort-tab entries: (filter, label message).
  virtual std::vector<std::pair<int32_t, int32_t>> GetSortTabEntries() const = 0;
  // The menu entry of the neighbouring screen for a page step.
  virtual int32_t GetSwitchEntry(int32_t step) const = 0;
  // The selected machine spec (none for option parts).
  virtual Database::SpecId GetSelectedSpec() const { return {}; }
  // Each frame after the list's own work: the detail's picture (none for
  // option parts: the machine pictures stay hidden).
  virtual void UpdatePicture(float dt);
  // The change button (0x200): shows the cursor row in the next form of
  // its unit; false when it has none (the button then goes on to the
  // list's other input).
  virtual bool ChangeForm() { return false; }
  // The confirmation panel's name, cost and new mark.
  virtual std::string GetSelectedName() const = 0;

  // Sorts the sections stably by `keys` (compared in order, then by the
  // item's list position) in the current direction, then refreshes the
  // list.
  void SortSections(const std::function<std::vector<int64_t>(const ProductItem&)>& keys);
  void RefreshList();
  // While the list takes input: a page the scroll bar moved to becomes
  // the list's, the cursor kept on its item while it stays in the page.
  void UpdateScroll();
  void ClampCursor();
  void HandleInput(const Input::ButtonState& buttons);
  // To the section `step` away (wrapping), with the title's turn; the list
  // waits for it in state 15.
  void StepSection(int32_t step);
  // A click on a step button of the title tab (`tab` 0 left, 2 right):
  // the step is carried out by state 14 of the next update.
  void OnFilterTabClick(int32_t tab, uint32_t mask);
  // The title tab's step buttons call this screen back (or, `bind`
  // false, nothing: the layouts outlive the screen).
  void BindFilterTab(bool bind);
  // The page bar's arrows: from the menu a click (first pointer button)
  // opens the neighbouring screen as the page keys do; elsewhere, or
  // with `bind` false, they take nothing.
  void BindPageArrows(bool bind);
  // Names this screen and its neighbours in the page bar's entries.
  void ShowPageNames(LayoutAnime::LayAniPackage* bar) const;
  void OpenConfirmDialog();
  void OnConfirmResult(int32_t answer);
  // Whether the section title's change (animation 1 of "FilterTab") is
  // still playing; once it has ended the list takes input again.
  bool UpdateFilterTab() const;
  // The cursor leaves its item: the detail's entrance starts again.
  void RestartDetail();
  // The spec whose picture the detail shows: the item left during the
  // entrance's first frames, else the selection.
  Database::SpecId GetPictureSpec() const;
  // A one-button notice with a text (a layout text id or a literal text);
  // input comes back when it closes.
  void ShowNotice(const std::string& text, bool disableInput = true);
  void OpenSortTab();
  void OnSortTabDecided(const int32_t* values, int32_t count);
  void SwitchScreen(int32_t step);
  // The status button: the selected machine's status screen (screen 33)
  // after the fade; false for option parts or without a selection.
  bool OpenStatus();
  void OpenStatusPanel();
  // After a purchase in mode 1: the kind's roster list on the new record,
  // with this screen suspended until it closes.
  void OpenResultList();
  virtual BriefingTask::BriefingTaskHandler* CreateResultList(int16_t* id) = 0;
  // Input off also drops a page arrow's click not yet carried out.
  void SetInputEnabled(bool enabled) {
    inputEnabled_ = enabled;
    if (!enabled) pageStep_ = 0;
  }
  // Empties the detail's and the rows' icon and aptitude loops and drops
  // their callbacks: the layouts outlive the screen that bound them.
  void ReleaseDetailLoops();
  void StartFade(bool reverse);
  bool IsFadeEnded() const;
  void ShowHelp();
  void SetProductName(const std::string& name);
  void SetParamText(const char* node, const std::string& text);
  void SetParamNumber(const char* node, int32_t value);
  void ClearParams();
  // Quest 6520's bit in free word 4 of the quest status.
  static void MarkProductionQuest();
  void SaveViewState() const;
  void RestoreViewState();
  LayoutAnime::LayAniPackage* ProductPackage() const {
    return Package(BriefingRoomTask::kProductPackage);
  }

  int32_t mode_;
  int32_t kind_;
  int32_t destination_;
  int32_t filter_[3] = {kFilterCost, 0, 0};
  int32_t section_ = 0;
  int32_t pageTop_ = 0;
  int32_t pageRow_ = 0;
  bool ascending_ = true;
  int32_t seriesTab_ = 1;
  // A title-tab click waits for state 14.
  bool tabClicked_ = false;
  // A page arrow's click waiting for the next update (-1, 1; 0 none).
  int32_t pageStep_ = 0;
  bool cursorVisible_ = true;
  bool inputEnabled_ = false;
  bool listRoom_ = false;
  bool setUp_ = false;
  int32_t state_ = kStateOpening;
  int32_t nextState_ = kStateResume;
  int32_t child_ = -1;
  int32_t switchTo_ = -1;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  std::vector<std::vector<ProductItem>> sections_;
  std::vector<int32_t> titles_;
  std::vector<std::string> titleTexts_;
  // The product list holds a spec of a content pack (units, warships).
  bool contentPackTab_ = false;
  ProductItem leftItem_;
  bool hasLeftItem_ = false;
};

// Shared by the machine kinds: units, warships and carrier platforms.
// The status icon kinds of a machine spec, in this order: 1 a chain
// conversion (kinds 16..18), 5 an alternative form (kinds 2..4), 2 an
// extra action, 3 a conversion of kind 5, 4 carrier-platform capable.
std::vector<int32_t> StatusIconKinds(const Database::MachineSpec& spec);

class BriefingProductMachine : public BriefingProductBase {
 public:
  BriefingProductMachine(Military::Machine** resultOut, int32_t mode, int32_t kind,
                         int32_t destination);

  int32_t GetItemCost(const ProductItem& item) const override;
  // Buys `id`: 1, -1 (no room, record missing), -2 (spec missing).
  int32_t Purchase(const Database::SpecId& id, uint32_t extra);
  Military::Machine* GetNewMachine() const { return newMachine_; }
  const Database::SpecId& GetSelectedId() const { return selectedId_; }
  // Text of the aptitude rank row `terrain` (clamped to the label list).
  std::string GetAptitudeRankText(int terrain) const;

 protected:
  void BuildSections(int32_t filter) override;
  void RefreshDetail() override;
  void DrawRow(const ProductItem& item, bool cursorRow) override;
  bool CanPurchase() override;
  int32_t PurchaseCursor() override;
  bool HasSelection() const override { return !selectedId_.IsNone(); }
  Database::SpecId GetSelectedSpec() const override { return selectedId_; }
  bool RefreshListRoom() override;
  BriefingTask::BriefingTaskHandler* CreateResultList(int16_t* id) override;
  int32_t GetHelpId() const override { return 301170; }
  std::vector<std::pair<int32_t, int32_t>> GetSortTabEntries() const override;
  std::string GetSelectedName() const override;
  // Whether the product list's entry `i` goes into the sections, and its
  // id, extra word.
  virtual std::vector<ProductItem> ReadProducts() const = 0;
  // Size check before the capital (units of a board slot only).
  virtual bool CheckSize() { return true; }
  // The kind's list operations.
  virtual int32_t CreateAddList(const Database::MachineSpec& spec) = 0;
  virtual Military::Machine* GetMachine(int32_t index) const = 0;
  virtual Database::MachineSpec FindKindSpec(const Database::SpecId& id) const = 0;
  virtual bool IsFilterKnown(int32_t filter) const = 0;
  void DrawAptitudes();
  void DrawTeams(const Database::MachineSpec& spec);
  // The detail panel's status icons of the selected spec (none on the
  // carrier-platform screen) and the row's of the row being drawn.
  void DrawStatusIcons(const Database::MachineSpec& spec);
  void DrawRowIcons(const Database::MachineSpec& spec);
  // The selected machine's status picture in the kind's picture folder
  // ("MS", "WS" or "SFS" with "Image..." and "Image..._Shadow").
  void UpdatePicture(float dt) override;
  std::vector<int32_t> statusIcons_;
  std::vector<int32_t> itemIcons_;

  Military::Machine** resultOut_;
  Military::Machine* newMachine_ = nullptr;
  Database::SpecId selectedId_;
};

class BriefingProductUnit final : public BriefingProductMachine {
 public:
  // The organisation board's form: fill slot `slot` of team `team` of
  // group `group`.
  BriefingProductUnit(Military::Machine** resultOut, int32_t group, int32_t team, int32_t slot,
                      int32_t mode, int32_t destination);
  explicit BriefingProductUnit(int32_t mode, int32_t destination = -1);

  // The text of the size notice: message 200195 with the label of class
  // 3 (size below 5), 5 (size 5) or 6 (size 6 or 7) put in for its "%s".
  std::string SizeNoticeText(int32_t size) const;

  // One usable entry of the unit product list; `formCounter` is the
  // place in its form list that the change button shows next, shared by
  // every view until the screen is opened again.
  struct Candidate {
    uint16_t formCounter = 0;
    Database::SpecId id;
    uint32_t extra = 0;
  };
  const std::vector<Candidate>& GetCandidates() const { return candidates_; }

 protected:
  std::vector<ProductItem> ReadProducts() const override;
  bool CheckSize() override;
  bool ChangeForm() override;
  int32_t CreateAddList(const Database::MachineSpec& spec) override;
  Military::Machine* GetMachine(int32_t index) const override;
  Database::MachineSpec FindKindSpec(const Database::SpecId& id) const override;
  bool IsFilterKnown(int32_t) const override { return true; }
  const char* GetListFullText() const override { return "d00212"; }
  int32_t GetSwitchEntry(int32_t step) const override { return step < 0 ? 23 : 21; }
  std::vector<std::pair<int32_t, int32_t>> GetSortTabEntries() const override;

 private:
  // Steps the cursor item to the next form of its unit's form family.
  bool NextForm();

  // Read from the product list on the first ask.
  mutable std::vector<Candidate> candidates_;
  mutable bool candidatesRead_ = false;
  int32_t group_ = -1;
  int32_t team_ = -1;
  int32_t slot_ = -1;
};

class BriefingProductWarship final : public BriefingProductMachine {
 public:
  BriefingProductWarship(Military::Machine** resultOut, int32_t mode, int32_t destination);
  explicit BriefingProductWarship(int32_t mode, int32_t destination = -1);

 protected:
  std::vector<ProductItem> ReadProducts() const override;
  int32_t CreateAddList(const Database::MachineSpec& spec) override;
  Military::Machine* GetMachine(int32_t index) const override;
  Database::MachineSpec FindKindSpec(const Database::SpecId& id) const override;
  bool IsFilterKnown(int32_t filter) const override;
  const char* GetListFullText() const override { return "d00215"; }
  int32_t GetSwitchEntry(int32_t step) const override { return step < 0 ? 20 : 22; }
};

class BriefingProductSFS final : public BriefingProductMachine {
 public:
  BriefingProductSFS(Military::Machine** resultOut, int32_t mode, int32_t destination);
  explicit BriefingProductSFS(int32_t mode, int32_t destination = -1);

 protected:
  std::vector<ProductItem> ReadProducts() const override;
  int32_t CreateAddList(const Database::MachineSpec& spec) override;
  Military::Machine* GetMachine(int32_t index) const override;
  Database::MachineSpec FindKindSpec(const Database::SpecId& id) const override;
  bool IsFilterKnown(int32_t filter) const override;
  const char* GetListFullText() const override { return "d00213"; }
  int32_t GetSwitchEntry(int32_t step) const override { return step < 0 ? 21 : 23; }
};

class BriefingProductOParts final : public BriefingProductBase {
 public:
  BriefingProductOParts(Military::Machine* targetMachine, int32_t mode, int32_t destination);
  explicit BriefingProductOParts(int32_t mode, int32_t destination = -1);

  int32_t GetItemCost(const ProductItem& item) const override;
  // Buys part `id`: 1, -1 (no room, record missing), -2 (no such part).
  int32_t PurchasePart(uint16_t id);
  Military::OptionPart* GetNewPart() const { return newPart_; }
  uint16_t GetSelectedPart() const { return selected_; }

 protected:
  void BuildSections(int32_t filter) override;
  void RefreshDetail() override;
  void DrawRow(const ProductItem& item, bool cursorRow) override;
  bool CanPurchase() override;
  int32_t PurchaseCursor() override;
  bool HasSelection() const override { return selected_ != 0xFFFF; }
  bool RefreshListRoom() override;
  BriefingTask::BriefingTaskHandler* CreateResultList(int16_t* id) override;
  int32_t GetHelpId() const override { return 301250; }
  const char* GetListFullText() const override { return "d00214"; }
  std::vector<std::pair<int32_t, int32_t>> GetSortTabEntries() const override;
  int32_t GetSwitchEntry(int32_t step) const override { return step < 0 ? 22 : 20; }
  std::string GetSelectedName() const override;

 private:
  Military::Machine* target_;
  Military::OptionPart* newPart_ = nullptr;
  uint16_t selected_ = 0xFFFF;
};

// The screen for a top-menu entry (20..23) in mode 1, null for another.
BriefingProductBase* CreateProductScreen(int32_t entry);
// Its screen id (20, 21, 22, 24), -1 for another entry.
int16_t ProductScreenId(int32_t entry);

}  // namespace BriefingRoom
