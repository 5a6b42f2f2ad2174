#pragma once
// The sort-tab screen the lists open to choose how they are ordered: one
// row per offered sort key (the key's name is the message of the key id),
// a cursor, a mark on the key in use, and the help text of the cursor key
// on the owner's information line.
//
// Drawn with the resident layout package "Sort" (layout "Sort": "Root",
// the row loop "SortLoop" of the button "SortButton", the text
// "SortName", the folders "Cursor", "Disable" and "Current").
//
// A plain object: the owner constructs it with the entries, its current
// keys, the number of keys it keeps, a priority, the result callable and
// the information line; calls Update every frame until IsFinished, calls
// Draw every frame and deletes it. When the tab closes it calls the
// result callable once with the chosen keys and their count: the chosen
// key first and the owner's further keys after it; a first key of 0 when
// nothing was chosen (cancel, no enabled entry, or no package).
//
// Input: up/down (0x4/0x10) step over the enabled rows, wrapping only on
// a fresh press; decide (0x80) or a click on a row chooses; cancel (0x100)
// or the second pointer button closes without a choice.
//
// States: 0 waiting for the package, 1 input, 2 finished.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/source/system/input/inputstate.h"

struct TaskUpdateParam;

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeFolder;
}  // namespace LayoutAnime

namespace BriefingRoom {

class BriefingSortTab {
 public:
  static constexpr const char* kPackageName = "Sort";
  static constexpr int kMaxKeys = 3;
  // Help text ids are message numbers 300000 and above; the information
  // line takes the number below that base.
  static constexpr int32_t kHelpBase = 300000;

  struct Entry {
    int32_t key = 0;
    int32_t helpId = 0;
    uint8_t enabled = 1;
  };
  // (keys, count): the chosen keys; keys[0] == 0 means nothing was chosen.
  using Result = std::function<void(const int32_t* keys, int32_t count)>;
  // Shows a message number on the owner's information line.
  using Information = std::function<void(int32_t id)>;

  enum State : int32_t { kWaiting = 0, kInput = 1, kFinished = 2 };

  // `currentKeys` (read at construction, may be null) are the owner's
  // keys: the first is the key in use when above 0, else the second.
  // `keyCount` is the number of keys handed back (1..3; other values are
  // taken as the nearest).
  BriefingSortTab(std::vector<Entry> entries, const int32_t* currentKeys, int32_t keyCount,
                  int32_t priority, Result result, Information information);
  ~BriefingSortTab();
  BriefingSortTab(const BriefingSortTab&) = delete;
  BriefingSortTab& operator=(const BriefingSortTab&) = delete;

  void Update(const TaskUpdateParam& param);
  void Draw();

  bool IsFinished() const { return state_ == kFinished; }
  int32_t GetState() const { return state_; }
  int32_t GetCursor() const { return cursor_; }
  // The row of the key in use (-1 when it is not offered).
  int32_t GetCurrentRow() const { return current_; }
  const std::vector<Entry>& GetEntries() const { return entries_; }
  // The pointer over row `row` (-1: over none), as the rows' button
  // reports it.
  void SetHovered(int32_t row) { hovered_ = row; }
  // A click on the rows' button: the first pointer button chooses the
  // hovered row at the next Update.
  void OnRowButton(uint32_t mask) {
    if (mask == 0x1 && hovered_ >= 0) clicked_ = hovered_;
  }

 private:
  LayoutAnime::LayAniPackage* Package() const;
  void Build(LayoutAnime::LayAniPackage* package);
  void FillRow(LayoutAnime::LayoutNodeFolder* loop);
  void HandleInput(const Input::ButtonState* buttons, const Input::MouseState* mouse);
  void Step(const Input::ButtonState& buttons, int direction);
  void ShowHelp();
  void Choose(int row);
  void Finish(int32_t key);

  std::vector<Entry> entries_;
  std::array<int32_t, kMaxKeys> keys_{};
  int32_t keyCount_;
  int32_t priority_;
  Result result_;
  Information information_;
  int32_t state_ = kWaiting;
  int32_t cursor_ = 0;
  int32_t current_ = -1;
  int32_t hovered_ = -1;
  int32_t clicked_ = -1;
};

}  // namespace BriefingRoom
