#pragma once
// The key assignment page of the options menu (layout "configKeyboard"):
// the keyboard keys of the sixteen game buttons and of the eight stick
// directions (two keys each) and the keys of the shortcut functions (one
// each). The player picks a cell and presses a key; a key that another
// cell holds is swapped after a question; the page cannot be left while a
// button or stick direction has no key; the defaults can be restored; the
// assignment is written into the input module and saved with the system
// data.
//
// Rows: 0 and 25 headers; 1..4 button keys 0..3; 5..12 stick keys 0..7;
// 13..24 button keys 4..15; 26..38 shortcut keys 0..12 (the fourteenth
// shortcut has no row); 39 the save and cancel row. Even columns are key
// cells (column / 2: primary or secondary key), the odd column after one
// clears it. The list "SettingLoop" shows rows 0..38 through a window that
// follows the cursor and the scroll bar; row 39 is the "SaveButton" and
// "CancelButton" below it. Each row shows its pad button or stick glyph
// (or the shortcut's name), its label (sliding when too long on the cursor
// row) and its keys as keyboard glyphs.
//
// The pointer: hovering a row moves the cursor there, a click on a cell
// picks it and decides it (a key cell waits for a key, a clear cell clears
// the key before it), the save and cancel buttons act as their row, and
// the right button cancels.
//
// A layout that cannot load ends the set-up too: the page then never opens.
//
// States: 0 set-up, 1 closed, 2 input, 3 waiting for a key, 4 key-in-use
// question, 5 put the cleared key back, 6 swap, 7 restore-defaults
// question, 8 save-changes question, 9 write and save, 10 saving, 11
// missing-key notice.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/system/input/input.h"

struct TaskUpdateParam;

namespace CommonLayout {
class CommonDialog;
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout
namespace LayoutAnime {
class LayAniPackage;
}
namespace SaveLoad {
class SystemDataSave;
}

class ConfigKeyboard {
 public:
  static constexpr const char* kPackagePath = "data/layout/common/configKeyboard.zip";
  static constexpr const char* kPackageName = "configKeyboard";
  static constexpr int32_t kRowCount = 40;
  static constexpr int32_t kSaveRow = 39;
  static constexpr int32_t kShortcutRows = 13;
  // The buttons of the sixteen button-key pairs, in row order.
  static constexpr uint32_t kButtonMasks[Input::kButtonBindingCount] = {
      0x04, 0x10, 0x20,  0x08,  0x80,   0x100,  0x200,  0x40,
      0x02, 0x01, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
  // Keys that are neither assigned nor captured (Escape cancels a
  // capture).
  static constexpr int kEscape = 1;
  static constexpr int kReservedKeys[6] = {28, 1, 121, 126, 123, 124};
  // The rows the list scrolls over (the save row is below it).
  static constexpr int32_t kListRows = 39;
  static constexpr int32_t kNameSpeed = 100;

  enum State : int32_t {
    kSetUp = 0,
    kClosed = 1,
    kInput = 2,
    kWaitKey = 3,
    kKeyInUse = 4,
    kRestoreOld = 5,
    kSwap = 6,
    kDefaults = 7,
    kSaveQuestion = 8,
    kWrite = 9,
    kSaving = 10,
    kMissingKey = 11,
  };
  enum Kind : int32_t { kHeader, kButtonKey, kStickKey, kShortcutKey, kSaveButtons };
  struct Row {
    Kind kind;
    int32_t index;
  };

  // Queues the package.
  ConfigKeyboard();
  // Removes the package.
  ~ConfigKeyboard();
  ConfigKeyboard(const ConfigKeyboard&) = delete;
  ConfigKeyboard& operator=(const ConfigKeyboard&) = delete;

  static Row RowAt(int32_t row);
  static bool IsReservedKey(int key);
  // The label of a button or stick row and of a shortcut row, and the
  // description the detail shows for a row (0 for headers and the save
  // row).
  static int32_t LabelId(int32_t row);
  static int32_t DescriptionId(int32_t row);

  // Shows the page at `priority` and takes the current assignment from the
  // input module. Without its layout (failed or not there) the page stays
  // closed.
  void Open(int32_t priority);
  // One frame; `pressedKey` is the key newly pressed this frame (0: none).
  void Update(const TaskUpdateParam& param, int pressedKey);
  void Draw();
  void RequestCancel();
  void RequestDefaults();
  // A button or stick direction without any key.
  bool HasMissingKey() const;
  // The working copy differs from the input module's assignment.
  bool IsChanged() const;

  int32_t GetState() const { return state_; }
  int32_t GetCursor() const { return cursor_; }
  int32_t GetColumn() const { return column_; }
  int32_t GetColumnCount() const { return columnCount_; }
  int32_t GetTop() const { return top_; }
  Input::KeyPair GetButtonKeys(int index) const;
  Input::KeyPair GetStickKeys(int index) const;
  int GetShortcutKey(int index) const;
  CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }
  const CommonLayout::CommonScrollBar* GetScrollBar() const { return scrollBar_.get(); }
  const CommonLayout::ScrollText* GetNameScroller() const { return name_.get(); }

 private:
  struct Found {
    Kind kind = kHeader;
    int32_t index = -1;
    bool secondary = false;
  };
  // The key of a cell (the cursor row at `column`); null for no cell.
  int* CellKey(int32_t row, int32_t column);
  // Where `key` is held; kind kHeader when nowhere.
  Found FindKey(int key);
  int* FoundKey(const Found& found);
  int32_t ColumnsOf(int32_t row) const;
  void MoveCursor(int32_t row);
  void HandleInput(const TaskUpdateParam& param);
  void HandlePointer();
  void HandleScrollBar();
  void SetUpLayout(LayoutAnime::LayAniPackage* package);
  void BindRows(LayoutAnime::LayAniPackage* package);
  // A new marquee for the cursor row's label.
  void ResetName();
  void OpenDialog(const char* text, bool question);
  // The dialog's answer once it closed (0 while it is open).
  int8_t UpdateDialog(const TaskUpdateParam& param);
  void Refresh();
  void PlaySe(const char* name) const;

  int32_t state_ = kSetUp;
  int newKey_ = 0;
  int oldKey_ = 0;
  Found found_;
  int32_t cursor_ = 0;
  int32_t column_ = 0;
  int32_t columnCount_ = 1;
  int32_t top_ = 0;
  int32_t visibleRows_ = 1;
  int32_t priority_ = 0;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  std::unique_ptr<SaveLoad::SystemDataSave> save_;
  Input::KeyPair buttons_[Input::kButtonBindingCount];
  Input::KeyPair sticks_[Input::kStickBindingCount];
  int shortcuts_[Input::kShortcutCount] = {};
  uint8_t inputFlags_ = 0;
  // What the pointer asked for since the last update: a row to move to
  // (column -1; -2 and -3 the save row's save and cancel buttons) or a
  // cell to decide.
  struct PointerRequest {
    int32_t row;
    int32_t column;
  };
  std::vector<PointerRequest> requests_;
  int32_t drawnRow_ = 0;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  std::unique_ptr<CommonLayout::ScrollText> name_;
  // Where the two label nodes rest (the marquee moves the cursor row's).
  float labelRest_[2][2] = {};
};
