#pragma once
// The captured-units panel: the entries of a capture-list data source as a
// grid of cells (5 columns, a window of visible rows), the entry count
// against the campaign capacity, a detail area for the cursor entry, and a
// command menu on the cursor entry whose release command asks "d01080"
// before the entry is removed from the source.
//
// A plain object on the resident layout package "ListCapture" (layouts
// "List_Capture" and "List_MS"): its owner calls Update every frame until
// it returns false, calls Draw every frame and then deletes it. Owners
// that need other behaviour derive and replace the virtual operations.
//
// The sort tab (0x1 or the sort button) chooses the key the source is
// sorted by; the key is kept in the sort settings every capture list
// shares. Out of name mode (0x4000 or the sort tab's toggle button) the
// cells show the value of the key in use where it has one.
//
// States: 0 set-up, 5 fading in / returning, 10 input, 30 command menu
// open, 40 dialog open, 100 running a step (details, sort tab), 999
// closing, -1 finished.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/commonlayout/capturegrid.h"
#include "common/source/module/commonlayout/capturelistdata.h"
#include "common/source/system/input/inputstate.h"

struct TaskUpdateParam;

namespace LayoutAnime {
class LayAniObject;
class LayAniPackage;
class LayoutNodeFolder;
class LayoutNodeText;
class LayoutTexture;
}  // namespace LayoutAnime

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace BriefingRoom {
class BriefingSortTab;
}

namespace CommonLayout {

class CommandMenu;
class CommonDialog;
class CommonScrollBar;
class InformationMessage;
class ScrollText;
class StatusBase;

class CaptureList {
 public:
  static constexpr const char* kPackageName = "ListCapture";
  static constexpr const char* kListLayout = "List_Capture";
  static constexpr const char* kDetailLayout = "List_MS";
  static constexpr const char* kReleaseQuestion = "d01080";
  static constexpr int kReleaseCommand = 82;
  static constexpr int kReleaseTextId = 304773;
  static constexpr int kDetailsCommand = 24;
  static constexpr int kDetailsTextId = 305381;
  static constexpr int kPlaceholderId = 100922;
  static constexpr float kFadeSeconds = 0.2f;
  static constexpr float kMarqueeSpeed = 100.0f;
  // The budget of the status picture registry.
  static constexpr float kPictureBudgetMiB = 200.0f;
  // The full size of the HP and EN gauges.
  static constexpr float kGaugeWidth = 96.0f;
  static constexpr float kGaugeHeight = 8.0f;
  // Sort keys with a value text of their own.
  static constexpr int32_t kTotalKey = 107071;
  static constexpr int32_t kValueKey = 107072;
  static constexpr int32_t kDefaultKey = 107120;

  enum State : int16_t {
    kSetup = 0,
    kFadingIn = 5,
    kInput = 10,
    kCommandMenu = 30,
    kDialog = 40,
    kStep = 100,
    kClosing = 999,
    kFinished = -1,
  };

  CaptureList(int32_t priority, InformationMessage* information);
  CaptureList(int32_t priority, InformationMessage* information,
              std::shared_ptr<ICaptureListData> source);
  virtual ~CaptureList();
  CaptureList(const CaptureList&) = delete;
  CaptureList& operator=(const CaptureList&) = delete;

  // The frame's work; false once finished or when the package is missing.
  virtual bool Update(const TaskUpdateParam* param);
  virtual void Draw();
  virtual bool HandleInput(const Input::ButtonState* buttons, const Input::MouseState* mouse);
  // Pad and keyboard; true when consumed.
  virtual bool OnPadInput(const Input::ButtonState* buttons);
  virtual void SetButtonsEnabled(bool enabled);
  // A click on a cell: the hovered cell becomes the cursor cell, or the
  // cursor cell is decided.
  virtual void OnListButton(uint32_t mask);
  virtual void Setup();
  virtual void UpdateCountHeader();
  // Opens the command menu on the cursor entry; false for an empty one.
  virtual bool OpenCommandMenu();
  virtual void OnCommandDecided();
  virtual void UpdateInformation();
  virtual int GetEntryCount() const;
  // The campaign capture list's capacity (whatever the source).
  virtual int GetCapacity() const;
  virtual int GetColumnCount() const { return CaptureGrid::kColumns; }
  virtual int GetRowCount() const;
  virtual int GetVisibleRowCount() const { return 7; }
  virtual void ShowConfirmDialog(const char* text);
  // After each cell is filled with its entry index.
  virtual void OnCellUpdated(int /*index*/) {}
  virtual void Decide();
  virtual void Cancel();
  virtual void OnDeleteButton() {}

  // The status icons' item callback: the icon number of the repetition.
  virtual void OnStatusIconItem(LayoutAnime::LayoutNodeFolder* folder);
  // The aptitude rows' item callback: terrain label, the cursor machine's
  // rank for that terrain, the row dimmed for rank 0.
  void OnAptitudeItem(LayoutAnime::LayoutNodeFolder* folder);

  int GetCursorIndex() const;
  // A one-button dialog (state 40).
  void ShowDialog(const char* text);
  // -1 while the detail window or a dialog is open, the command menu's
  // text id while it is open, else 304770.
  int32_t GetInformationId() const;
  // The layout "List_Capture"; null without a package.
  LayoutAnime::LayAniObject* FindListLayout() const;
  // Shows or hides "delete_container".
  void SetDeleteFlag(bool shown);
  bool GetDeleteFlag() const { return deleteShown_; }
  // The status icons (1..4) of the cursor machine.
  const std::vector<int>& GetStatusIcons() const { return statusIcons_; }
  // Closes without a sound.
  void Close();
  // Fade group 0 (0 without groups).
  float GetFadeRate() const;
  void SetNameMode(bool names);
  void RefreshDetail();
  void RequestClose() { closeRequest_ = true; }
  // Opens the sort tab (state 100 until it closes).
  void OpenSortTab();
  // The sort tab's answer: keys[0] == 0 keeps the order.
  void OnSortDecided(const int32_t* keys, int32_t count);
  // The sort tab's key name and the name-mode texts.
  void RefreshSortTab();
  // The text a cell shows for an entry out of name mode: the value of the
  // key in use in five full-width digits; empty where the key has no value
  // for the entry (the cell then shows the name).
  std::string CellValueText(int index) const;
  // The key the cells show: the first sort key when above 0, else the
  // second when above 0, else 0.
  int32_t GetSortKeyInUse() const;
  const int32_t* GetSortKeys() const { return sortKeys_; }
  const BriefingRoom::BriefingSortTab* GetSortTab() const { return sortTab_.get(); }
  // Opens the unit status screen on the cursor machine (after fade group 1
  // has faded out); false for an empty entry or an option part.
  bool OpenDetails();
  const StatusBase* GetDetailWindow() const { return detail_.get(); }
  // The status picture of the cursor machine, the option part's icon, or
  // nothing; every frame and after every cursor move.
  void RefreshPictures();
  // The texture name of a machine's status picture (id text + "_status").
  static std::string PictureName(const Database::SpecId& id);
  LayoutAnime::LayoutTexture* GetPictures() const { return pictures_.get(); }
  // The marquee of the detail name and of the cursor cell's shown text
  // (null before the set-up).
  const ScrollText* GetNameMarquee() const { return nameMarquee_.get(); }
  const ScrollText* GetValueMarquee() const { return valueMarquee_.get(); }
  // The cell text node the value marquee runs on (null without one).
  const LayoutAnime::LayoutNodeText* GetValueMarqueeNode() const { return valueMarqueeNode_; }
  CommonScrollBar* GetScrollBar() { return scrollBar_.get(); }

  int16_t GetState() const { return state_; }
  bool IsCursorShown() const { return cursorShown_; }
  bool GetNameMode() const { return nameMode_; }
  bool AreButtonsEnabled() const { return buttonsEnabled_; }
  const CommandMenu* GetCommandMenu() const { return menu_.get(); }
  const CommonDialog* GetDialog() const { return dialog_.get(); }
  CaptureGrid& GetGrid() { return grid_; }
  ICaptureListData& GetSource() { return *source_; }
  // Hovered cell (column, row within the window); -1 for none.
  void SetHovered(int column, int row) {
    hoveredColumn_ = column;
    hoveredRow_ = row;
  }

 protected:
  // What answer 1 of the next confirmation dialog runs (after the dialog
  // is gone, before the panel returns to input).
  void SetConfirmAction(std::function<void()> action) { confirmAction_ = std::move(action); }

  LayoutAnime::LayAniPackage* package_ = nullptr;

 private:
  void FillCell(LayoutAnime::LayoutNodeFolder* loop);
  void ResetHighlights();
  void RunCommandMenu(const TaskUpdateParam* param);
  std::string EntryName(int index) const;
  bool CursorHoldsMachine() const;
  void DetailsStep();
  void SortStep(const TaskUpdateParam* param);
  // A node of the sort tab: in the "sort_tab" sub-package when there is
  // one, else in the list layout.
  template <typename Node>
  Node* SortTabNode(const char* name, const char* fallback) const;
  void BuildScrollBar();
  // Clears the picture sprites (their alpha stays) so that no stale
  // picture shows after a cursor move.
  void EmptyPictures();
  // The cursor moved: pictures emptied, detail and pictures refreshed.
  void OnCursorMoved();
  // The marquees restart on the detail name and on the cursor cell's
  // shown text.
  void RestartMarquees(const std::string& cellText, bool cellShowsName);
  void FillGauge(const char* node, int32_t value, int32_t maximum);

  std::shared_ptr<ICaptureListData> source_;
  int16_t state_ = kSetup;
  int32_t priority_;
  bool background_ = true;
  bool deleteShown_ = false;
  bool closeRequest_ = false;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fades_;
  std::unique_ptr<CommandMenu> menu_;
  std::unique_ptr<CommonDialog> dialog_;
  std::unique_ptr<StatusBase> detail_;
  std::unique_ptr<CommonScrollBar> scrollBar_;
  // The work of state 100 and its sub-state (0, 10, 20).
  std::function<void(const TaskUpdateParam*)> step_;
  int stepState_ = 0;
  InformationMessage* information_;
  CaptureGrid grid_;
  int hoveredColumn_ = -1;
  int hoveredRow_ = -1;
  bool cursorShown_ = true;
  bool nameMode_ = true;
  std::unique_ptr<BriefingRoom::BriefingSortTab> sortTab_;
  int32_t sortKeys_[3] = {};
  bool buttonsEnabled_ = false;
  std::function<void()> confirmAction_;
  std::string placeholder_;
  std::vector<int> statusIcons_;
  std::unique_ptr<LayoutAnime::LayoutTexture> pictures_;
  std::unique_ptr<ScrollText> nameMarquee_;
  std::unique_ptr<ScrollText> valueMarquee_;
  LayoutAnime::LayoutNodeText* valueMarqueeNode_ = nullptr;
  // Where the cell texts rest: the repetitions share the nodes and only the
  // cursor cell's text is moved by the value marquee.
  struct Rest {
    float x = 0.0f, y = 0.0f, alpha = 1.0f;
  };
  Rest cellTextRest_[4];
};

}  // namespace CommonLayout
