#pragma once
// The small pop-up list of commands that lists and map windows open next
// to a selected item: one row per command, a highlighted cursor row, an
// optional close button and, on the cursor row, the cost of the command.
// Drawn with the resident layout package "command" (or "commandLong").
//
// Commands are indices into one fixed table of 120 commands, each with the
// message id of its name and the number of its information line (-1 for
// none; the line shows message 300000 + number).
//
// A plain object: the owner adds the entries, calls Update every frame
// with its input while the menu is open, reads the cursor, GetCommand,
// GetTextId and the decided and close-requested flags (clearing them), and
// draws it. Pad input moves the cursor even before the package is ready;
// the rows are built on the first Update that finds the package ready.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/system/input/inputstate.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeFolder;
}  // namespace LayoutAnime

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {

class CommandMenu {
 public:
  static constexpr int kCommandCount = 120;
  // The command whose cost shows two counts: usable (value / 16) and
  // maximum (value % 16).
  static constexpr int kSkillCountCommand = 26;
  static constexpr const char* kCursorSound = "sa00140.hqa";
  static constexpr const char* kDefaultLayout = "command";
  static constexpr const char* kLongLayout = "commandLong";
  // The highlight of a row: 8 frames of 1/59.94 s in, one frame for the
  // cost's second member; every group starts reversed at its end.
  static constexpr float kHighlightSeconds = 0.13346666f;
  static constexpr float kOneFrameSeconds = 0.016683333f;
  static constexpr float kHighlightRestTime = 1.1501501f;

  struct Entry {
    int32_t command = 0;
    bool unavailable = false;
    int32_t value = 0;
    int32_t textId = -1;  // -1: the command table's information id
  };

  CommandMenu(float x, float y, int32_t priority);
  ~CommandMenu();
  CommandMenu(const CommandMenu&) = delete;
  CommandMenu& operator=(const CommandMenu&) = delete;

  // Appends unless the command is already listed; commands outside the
  // table are refused.
  void AddCommand(int32_t command, bool unavailable, int32_t value, int32_t textId);
  // Appends the first table row whose name id is `nameId` (value 0, text
  // id -1) unless the key is unknown or the command is already listed.
  void AddCommandByKey(int32_t nameId, bool unavailable);

  // Entry `index` (-1: the cursor row): its command, 0 out of range.
  int32_t GetCommand(int index) const;
  // Its text id, the table's information id for -1; -1 out of range.
  int32_t GetTextId(int index) const;
  // The name text of the entry's command; empty out of range.
  std::string GetCommandText(int index) const;
  // The name text of a command; empty for an index outside the table or
  // without a message table.
  static std::string GetCommandTextOf(int32_t command);
  // The information id of a command; -1 outside the table.
  static int32_t GetInformationIdOf(int32_t command);
  // The name id of a command; 0 outside the table.
  static int32_t GetNameIdOf(int32_t command);

  // Height and width of the built menu; 0 before the package is ready.
  float GetHeight() const;
  float GetWidth() const;

  void SetLongLayout(bool longLayout) { layoutName_ = longLayout ? kLongLayout : kDefaultLayout; }
  const char* GetLayoutName() const { return layoutName_; }
  void SetCloseButtonVisible(bool visible);
  void ResetCloseButton();
  void SetPosition(float x, float y) {
    x_ = x;
    y_ = y;
  }
  void SetPriority(int32_t priority) { priority_ = priority; }

  // Moves the cursor, builds the menu once the package is ready, animates
  // the highlight.
  void Update(float dt, const Input::ButtonState* buttons);
  // Unbuilt: the next Update builds the rows again from the entries.
  void Close() { built_ = false; }
  void Draw();

  int32_t GetCursor() const { return cursor_; }
  // Puts the cursor on an entry (the previous index stays); an index
  // outside the entries is kept as is, and no row is on the cursor.
  void SetCursor(int32_t index) { cursor_ = index; }
  int32_t GetPreviousCursor() const { return previousCursor_; }
  size_t GetEntryCount() const { return entries_.size(); }
  const std::vector<Entry>& GetEntries() const { return entries_; }
  bool IsBuilt() const { return built_; }
  bool closeRequested = false;
  bool decided = false;

  // The highlight value (member 0 of the row's group, 0..1); 0 before the
  // build.
  float GetRowHighlight(int row) const;

 private:
  LayoutAnime::LayAniPackage* FindReadyPackage() const;
  void Build(LayoutAnime::LayAniPackage* package);
  // The package is shared by every menu: the rows and buttons call the
  // menu that draws it (bound again on each draw, so a menu that closed
  // over this one leaves none of its callbacks behind), and a menu going
  // away takes its own with it (`unbind`).
  void BindCallbacks(LayoutAnime::LayAniPackage* package, bool unbind);
  void FillRow(LayoutAnime::LayAniPackage* package, int row);
  // The cursor's group fades in, the previous cursor's group out.
  void Highlight(int row, bool forward);
  void OnFocus(int row);

  int32_t cursor_ = 0;
  int32_t previousCursor_ = -1;
  // Whether the package's callbacks were last bound to this menu.
  bool bound_ = false;
  int32_t priority_;
  std::vector<Entry> entries_;
  float x_;
  float y_;
  bool built_ = false;
  bool highlightStarted_ = false;
  // The row whose group was last faded in; a cursor that differs from it
  // moves the highlight (the previous cursor is the owner's to read and
  // stays as the pad left it when Update gets no input).
  int32_t highlightedRow_ = 0;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> highlight_;
  const char* layoutName_ = kDefaultLayout;
};

}  // namespace CommonLayout
