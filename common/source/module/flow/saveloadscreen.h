#pragma once
// The save/load screen: the small menu (load data, save data, load map
// data, save map data, return to title), the slot list it opens and the
// saving or loading overlay over it. Owners create the menu (or open the
// list directly for one purpose), call Update and Draw every frame, and
// delete the menu once its state is 7. Saving and loading go through the
// save and load tasks (savetasks.h); a successful load leaves the main
// save pending for the scene switch and closes the screen.
//
// Slots: the normal data list has one slot, slot 0; the map data list has
// eleven rows, row 0 the automatic save (slot 1, never saved into from
// here) and rows 1..10 slots 2..11. A slot is empty when it has no
// information record, or its record's empty byte (29) or byte 28 is set.
// Dates are the local date and time the save information record holds
// (written through localtime_r when the save was made).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/commonlayout/screencover.h"
#include "common/source/system/input/inputstate.h"

struct TaskUpdateParam;

namespace CommonLayout {
class CommonDialog;
class ScrollScriptStringLoop;
class TopBGAnime;
}  // namespace CommonLayout

namespace LayoutAnime {
class LayAniPackage;
}

namespace SaveLoad {

class SaveLoadSystem;
class LoadInformationHeader;

inline constexpr const char* kMenuPackage = "saveLoadMenu";
inline constexpr const char* kListPackage = "saveLoadList";
inline constexpr const char* kDialogPackage = "saveLoadDialog";
inline constexpr const char* kMenuPackagePath = "data/layout/common/saveLoadMenu.zip";
inline constexpr const char* kListPackagePath = "data/layout/common/saveLoadList.zip";
inline constexpr const char* kDialogPackagePath = "data/layout/common/saveLoadDialog.zip";

// "%4d/%02d/%02d %02d:%02d" in Japanese, "%02d/%02d/%4d %02d:%02d" (day
// first) in every other language, from the record's date and time.
std::string FormatSaveTime(const uint8_t* record, bool japanese);
// The message text with its first "%d" replaced by the number (no other
// conversion is made, so a text never reads beyond what it is given).
std::string FormatMessageNumber(const char* text, int32_t value);
// The same with its first "%s" replaced by a text.
std::string FormatMessageText(const char* text, const char* value);

// The overlay shown while a save or load runs.
class SaveLoadDialog {
 public:
  enum State : int32_t { kNotSetUp = 0, kHidden = 1, kFadingIn = 2, kShown = 3, kFadingOut = 4 };
  static constexpr float kFadeSeconds = 0.1f;

  void Update(float dt);
  // Fades in with message 200900 (loading) or 200890 (saving).
  void Open(bool loading);
  void Close();
  void Draw();
  int32_t GetState() const { return state_; }

 private:
  void Apply(float alpha);
  int32_t state_ = kNotSetUp;
  float elapsed_ = 0.0f;
};

class SaveLoadList {
 public:
  enum State : int32_t {
    kSetUp = 0,
    kClosed = 1,
    kReadingInformation = 2,
    kFadingIn = 3,
    kWaiting = 4,
    kOverwriteQuestion = 5,
    kSkipToTask = 7,
    kTaskRunning = 8,
    kFadingOut = 9,
  };
  enum Flag : uint8_t {
    kLoadMode = 1 << 0,
    kMapData = 1 << 1,
    kLoadSucceeded = 1 << 2,
    kSkipInformation = 1 << 3,
    kDecideRequested = 1 << 4,
    kCancelRequested = 1 << 5,
    kTrial = 1 << 6,
  };
  static constexpr int kMapRows = 11;
  static constexpr float kFadeSeconds = 0.3f;
  static constexpr int32_t kDialogPriority = 100000;

  SaveLoadList();
  // Gives the soft reset back when the list is destroyed while open.
  ~SaveLoadList();
  SaveLoadList(const SaveLoadList&) = delete;
  SaveLoadList& operator=(const SaveLoadList&) = delete;

  // Shows the list: reads the slot information (or, with skip, goes
  // straight to the task of the selected slot). The soft reset is off
  // until the list has closed. A map-data save list captures the screen
  // for the icons of its saves (main thread, before the list is drawn)
  // unless a capture is held already, and drops it when it closes.
  void Open(bool mapData, bool loadMode, int32_t priority, bool skipInformation);
  void Update(const TaskUpdateParam& param);
  void Draw();
  // Fills the detail panel for the selected slot.
  void Refresh();

  int32_t GetState() const { return state_; }
  int GetCursorRow() const { return cursorRow_; }
  int GetSelectedSlot() const { return selectedSlot_; }
  uint8_t GetFlags() const { return flags_; }
  bool IsLoadSucceeded() const { return (flags_ & kLoadSucceeded) != 0; }
  // The slot's record as read (null when the slot has none or before the
  // read finished).
  const uint8_t* GetRecord(int slot) const;
  bool IsSlotEmpty(int slot) const;
  const std::string& GetRowLabel(int row) const { return rowLabels_[static_cast<size_t>(row)]; }
  const std::string& GetTurnLabel(int slot) const { return turnLabels_[static_cast<size_t>(slot)]; }
  CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }
  SaveLoadSystem* GetTask() const { return task_.get(); }
  const SaveLoadDialog& GetOverlay() const { return overlay_; }

 private:
  void SetUp(LayoutAnime::LayAniPackage* package);
  void FillRow(LayoutAnime::LayAniPackage* package, int row);
  void TakeInformation();
  void HandleInput(const TaskUpdateParam& param);
  void Decide();
  void StartTask();
  void ApplyFade(float alpha);
  // Closed: the soft reset is given back.
  void CloseList();
  // Drops the save icon this list captured.
  void ReleaseIcon();
  int SlotOfRow(int row) const;
  bool IsMapData() const { return (flags_ & kMapData) != 0; }
  bool IsLoad() const { return (flags_ & kLoadMode) != 0; }

  int32_t state_ = kSetUp;
  int cursorRow_ = 0;
  int selectedSlot_ = 0;
  uint8_t flags_ = 0;
  float elapsed_ = 0.0f;
  int32_t priority_ = 0;
  bool softResetTaken_ = false;
  // The list captured the screen for its saves' icon (a map-data save list
  // whose owner had not).
  bool capturedIcon_ = false;
  std::array<std::string, 10> rowLabels_;
  std::array<std::string, 12> turnLabels_;
  std::array<std::array<uint8_t, 32>, 12> records_{};
  std::array<bool, 12> hasRecord_{};
  SaveLoadDialog overlay_;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  std::unique_ptr<SaveLoadSystem> task_;
  std::unique_ptr<LoadInformationHeader> information_;
};

// The menu. Direct mode 0 shows the menu; 1 opens the load list at once,
// 2 the save list. In menu mode the menu background animation plays under
// the menu (priority - 10) and fades with it; while the screen closes a
// black rectangle over the whole screen (priority 1,000,000) fades in and
// out again.
class SaveLoadLayout {
 public:
  enum State : int32_t {
    kSetUp = 0,
    kFadingIn = 1,
    kWaiting = 2,
    kTitleQuestion = 3,
    kListOpen = 4,
    kFadingOut = 5,
    kUncovering = 6,
    kFinished = 7,
  };
  static constexpr int kTitleRow = 4;
  static constexpr float kFadeSeconds = 0.1f;
  static constexpr int32_t kBackgroundPriority = -10;
  static constexpr int32_t kCoverPriority = 1000000;

  // Adds the three layout packages (removed again by the destructor).
  SaveLoadLayout(bool mapData, int32_t directMode, bool savingAllowed);
  ~SaveLoadLayout();
  SaveLoadLayout(const SaveLoadLayout&) = delete;
  SaveLoadLayout& operator=(const SaveLoadLayout&) = delete;

  void Update(const TaskUpdateParam& param);
  void Draw();

  int32_t GetState() const { return state_; }
  int GetCursor() const { return cursor_; }
  bool IsRowDisabled(int row) const { return row == disabled_[0] || row == disabled_[1]; }
  int GetRowCount() const { return rowCount_; }
  const SaveLoadList& GetList() const { return list_; }
  CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }
  // Set before the first update: a list opened at once skips the slot
  // information read.
  bool skip = false;
  int32_t priority = 0;
  // The black cover's alpha while the screen closes.
  float GetCoverAlpha() const { return cover_; }
  // The menu background animation (menu mode only; null otherwise).
  CommonLayout::TopBGAnime* GetBackground() const { return background_.get(); }

 private:
  void SetUp(LayoutAnime::LayAniPackage* package);
  void ShowMessage();
  void HandleInput(const TaskUpdateParam& param);
  void ApplyAlpha(float alpha);
  void DrawCover();

  int32_t state_ = kSetUp;
  bool mapData_;
  int32_t directMode_;
  int cursor_ = 0;
  int disabled_[2] = {-1, -1};
  int rowCount_ = 5;
  float elapsed_ = 0.0f;
  float cover_ = 0.0f;
  bool decide_ = false;
  bool cancel_ = false;
  SaveLoadList list_;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  // The help text's endless marquee (while the help line is shown).
  std::unique_ptr<CommonLayout::ScrollScriptStringLoop> marquee_;
  std::unique_ptr<CommonLayout::TopBGAnime> background_;
  CommonLayout::ScreenCover coverRect_;
};

}  // namespace SaveLoad
