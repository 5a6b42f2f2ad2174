#pragma once
// The map's pop-up command list (type 17): the unit command menu that
// opens next to a unit, and lists placed at a screen position. It draws
// through the common command pop-up (the resident layout "command"), keeps
// its cursor in step with it (the pad steps it, the pointer moves it by
// hovering a row) and turns decide and cancel into calls on its listener;
// what a command does is the listener's. While it is open the map camera
// zooms in to the command view and goes back when the menu ends.
//
// Life: added to the root by its creator; Initialize moves the cursor to
// the owner's cell (a menu without items ends here); it opens once the
// cursor and the camera have settled and the listener is ready; a decide
// or a cancel ends it. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace CommonLayout {
class CommandMenu;
}

namespace TMap {

class Map;
class Unit;

class CommandMenu : public Task {
 public:
  static constexpr uint16_t kTypeId = 17;
  static constexpr int32_t kDrawPriority = 3400;
  // The id under a cursor outside the list.
  static constexpr uint16_t kNoCommand = 0xFFFF;
  // The item that only closes the menu.
  static constexpr uint16_t kCloseCommand = 1035;
  // Seconds of the cursor's glide to the owner and of the zoom back.
  static constexpr float kCursorSeconds = 0.075f;
  static constexpr float kZoomBackSeconds = 0.1f;

  // Flag bits.
  static constexpr uint8_t kFlagZoomDone = 1u << 0;  // also: no zoom wanted
  static constexpr uint8_t kFlagOpened = 1u << 1;
  static constexpr uint8_t kFlagCancelled = 1u << 2;  // cancel or the close item
  static constexpr uint8_t kFlagCursorOption = 1u << 3;
  static constexpr uint8_t kFlagOpenSound = 1u << 4;
  static constexpr uint8_t kFlagNoCancel = 1u << 5;  // also hides the close button

  static constexpr const char* kOpenSound = "sa00100.hqa";
  static constexpr const char* kCursorSound = "sa00140.hqa";
  static constexpr const char* kCancelSound = "sa00050.hqa";
  static constexpr const char* kDecideSound = "sa00010.hqa";
  static constexpr const char* kRefusedSound = "sa00070.hqa";

  // The owner of a menu: asked before it opens, told of the cursor's row,
  // of the chosen command and of the close.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual bool IsReady(CommandMenu* menu) = 0;
    virtual void OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) = 0;
    virtual void OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner,
                                 uintptr_t data) = 0;
    virtual void OnMenuClose(CommandMenu* menu) = 0;
  };

  struct Item {
    uint16_t id = 0;
    bool enabled = true;
    uintptr_t data = 0;  // handed back to the listener unchanged
  };

  // The recovery a raid-group member would get where it stands, shown
  // above the menu on the map's "hpEnHeal" layout (shared with the
  // cursor's preview).
  static constexpr const char* kHealLayout = "hpEnHeal";
  static constexpr float kHealRaise = 38.0f;
  class HealMarks;

  // A unit's menu, placed beside the owner's cell. With `healMarks` the
  // recovery display shows above the menu.
  CommandMenu(Unit* owner, Listener* listener, bool cursorOption, bool openSound, bool healMarks);
  // A menu at a screen position (design coordinates).
  CommandMenu(float x, float y, Listener* listener, bool openSound);
  ~CommandMenu() override;

  // Appends an item and its row: `key` chooses the row of 1010 and 1011
  // (the row whose name id it is), `value` is the cost shown on rows that
  // carry one, `helpId` the help line (-1: the row's own). The stored
  // place is then pushed inside the screen's margins again.
  void AddItem(uint16_t id, bool enabled, uintptr_t data, int32_t key, int32_t value,
               int32_t helpId);
  size_t GetItemCount() const { return items_.size(); }
  const std::vector<Item>& GetItems() const { return items_; }
  // The id under the cursor; kNoCommand outside the list.
  uint16_t GetCurrentCommand() const;
  int GetCursor() const { return cursor_; }
  // The help id of a listed command (its row's), or of a system command
  // with a help line of its own; -1 otherwise.
  int32_t GetCommandHelpId(uint16_t command) const;
  // Places the menu beside the cell's screen point, pushed inside the
  // screen's margins.
  void SetPositionFromCell(CellPos cell, bool storeCell);
  // Places a menu without owner cell at a screen position.
  void SetPosition(float x, float y);
  // The width and height of the drawn list; 0 before its layout package
  // is ready.
  float GetMenuWidth() const;
  float GetMenuHeight() const;
  float GetX() const { return x_; }
  float GetY() const { return y_; }
  // The map whose cursor glides to the owner (default: the stage's
  // current map).
  void SetMap(Map* map) { map_ = map; }
  void SetMenuFlags(uint8_t bits) { menuFlags_ |= bits; }
  uint8_t GetMenuFlags() const { return menuFlags_; }
  bool IsOpened() const { return (menuFlags_ & kFlagOpened) != 0; }
  Unit* GetOwner() const { return owner_; }
  // The camera scale the menu goes back to when it ends.
  float restoreScale = 1.0f;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // Ends the menu and zooms the camera back to `restoreScale`.
  void End() override;
  // The help line of the row under the cursor; -2 (keep) outside the list.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // The table row of a command id; -1 for ids that choose their row by key.
  static int32_t GetCommandRow(uint16_t command);

 protected:
  Listener* GetListener() const { return listener_; }
  void SetCursor(int cursor) { cursor_ = cursor; }
  void ClearMenuFlags(uint8_t bits) { menuFlags_ &= static_cast<uint8_t>(~bits); }

 private:
  Map* FindMap() const;
  bool IsWaitingForCamera() const;
  bool IsWaitingForHealMarks();
  // Places the list at (x, y) pushed inside the screen's margins.
  void PlaceInside(float x, float y);
  void Open();
  void Focus();
  void Close(bool cancelled, const char* sound);

  Listener* listener_;
  int cursor_ = 0;
  std::vector<Item> items_;
  Unit* owner_ = nullptr;
  CellPos cell_ = CellPos::None();
  float x_ = 0.0f;
  float y_ = 0.0f;
  std::unique_ptr<CommonLayout::CommandMenu> menu_;
  uint8_t menuFlags_ = 0;
  std::unique_ptr<HealMarks> healMarks_;
  Map* map_ = nullptr;
};

}  // namespace TMap
