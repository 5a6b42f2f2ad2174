#pragma once
// The top input state of the player on the tactical map (type 43): it
// owns the free cursor whenever no other state holds the focus. Decide on
// a unit (or a click on the cursor's unit) prepares its group attack and
// opens its command menu (mode 0, the menu window of type 17, this state
// its listener); decide on an empty cell opens the system menu; the
// shoulder buttons step the cursor through units or maps as the options
// choose. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"

namespace TMap {

class RangeArea;

class FirstCommandOperation final : public MapControllerOperation {
 public:
  static constexpr uint16_t kTypeId = TaskType::kFirstCommandOperation;

  // The option values this state reads (defaults as the options ship):
  // the player's options (ReadOptions) unless SetOptions fixed others.
  struct Options {
    bool attackWithoutTarget = true;  // field 0
    bool noWaitInTopMenu = false;     // field 9
    bool noGroupMove = false;         // field 10
    // What the two shoulder pairs step through: 0 maps, 1 group units,
    // 2 the map's units in reading order, 3 the troops list.
    uint8_t stepA = 1;  // field 26
    uint8_t stepB = 0;  // field 27
  };
  // One item of the system menu and its sub-items.
  struct SystemMenuItem {
    uint16_t id = 0;
    std::vector<uint16_t> subItems;
    bool operator==(const SystemMenuItem& other) const = default;
  };

  FirstCommandOperation();
  ~FirstCommandOperation() override;

  // The player's first command screen of the turn: the battle-asset loader
  // starts preparing the stage's battles (once per map).
  void Initialize(const TaskParam& param) override;

  // Help lines for the unit on the cursor.
  static constexpr int32_t kHelpEmptyCell = 4580;
  static constexpr int32_t kHelpFinishedUnit = 4581;
  static constexpr int32_t kHelpOtherArmy = 4583;
  static constexpr int32_t kHelpOwnUnit = 4590;

  // Help line for the unit on the cursor: the empty cell's, none without
  // force, another army's past the player's side, the finished one when
  // finished or out of action, the own unit's otherwise.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // Prepares the group attack (partners, targets, the units whose command
  // range is shown), composes the unit's command menu and adds its window
  // (mode 0: the unit has not moved; 1: the menu after a move, which the
  // state that moved the unit asks for); false when no menu results.
  // `listener` hears the menu (the state that moved the unit listens to
  // its after-move menu); `openSound` plays the opening sound.
  bool OpenCommandMenu(int mode, Unit* unit, CommandMenu::Listener* listener, bool openSound);
  bool OpenCommandMenu(int mode, Unit* unit) { return OpenCommandMenu(mode, unit, this, true); }
  // Composes the system menu and adds its window (type 20), the commands
  // with their sub-lists.
  void OpenSystemMenu();
  static constexpr const char* kSystemMenuSound = "sa00120.hqa";
  // The player's units in group order: the raid members of the player's
  // groups 0..3, or (for a group with a usable warship) warship, master,
  // the team slots and the master's carrier platform; then the guests'
  // groups and lone guests in the stage's unit order. Only units standing
  // free on the map (not aboard, carrying no rider) with the same finished
  // state as the cursor's unit are stepped through; past the map's last
  // (first) one the stage's other active maps follow, and every wrap
  // round the map list turns to the units of the other finished state.
  // Without an own unit on the cursor: the map's first unfinished unit,
  // else its first finished one.
  void CycleGroupUnits(bool forward);
  // The unit after (before) the one on the cursor in reading order; the
  // nearest one to the cursor when it stands on none.
  void CycleMapUnits(bool forward);
  // The unit after (before) the one on the cursor in the troops
  // information's list of all units, round the list, skipping units
  // aboard; from the list's first (last) unit when the cursor's unit is
  // not listed.
  void CycleTroopsList(bool forward);

  // The shortcut table: 1 end the phase, 2 save, 3 load, 4 the unit
  // overlay's next mode, 5 the victory conditions, 6 the quest list,
  // 7 the various-information window, 8 the message log, 9 the war
  // records, 10 the next (previous) map, 11..13 the unit cycles of the
  // shoulder buttons, `forward` or backward. A shortcut whose window this
  // map does not have is refused with one diagnostic line; save and load
  // say nothing while an auto-save runs. The modified shoulder buttons run
  // the shortcuts the options give them (fields 28..31), the keyboard's
  // shortcut keys theirs (backward).
  void RunShortcut(int number, bool forward);
  static constexpr const char* kRefusedSound = "sa00070.hqa";

  // Fields 0, 9, 10, 26 and 27 of the player's options.
  static Options ReadOptions();
  Options GetOptions() const { return options_ ? *options_ : ReadOptions(); }
  void SetOptions(const Options& options) { options_ = options; }
  // The modifier's shortcut is over (the information cycle stopped): the
  // shoulder buttons step through units again when released.
  void ClearShortcutLatch() { shortcutLatch_ = 0; }
  const UnitCommandList& GetCommandMenu() const { return menu_; }
  bool HasCommandMenu() const { return menuOpen_; }
  const std::vector<SystemMenuItem>& GetSystemMenu() const { return systemMenu_; }
  const std::vector<Unit*>& GetGroupPartners() const { return groupPartners_; }
  const std::vector<Unit*>& GetGroupTargets() const { return groupTargets_; }
  const std::vector<Unit*>& GetPendingRangeUnits() const { return pendingRangeUnits_; }
  // The union of the command ranges computed so far, sorted by row, then
  // column; and whether an area search is still running.
  const std::vector<CellPos>& GetRangeCells() const { return rangeCells_; }
  bool IsRangeRunning() const { return rangeArea_ != nullptr; }
  // Drops the group range in progress and its cells (a menu it was built
  // for closed).
  void ClearGroupRange();

  // CommandMenu::Listener: the menu opens once the group attack's command
  // range is complete; a focused group attack shows that range and the
  // markers over its targets; the system commands this state offers come
  // after the unit commands of the base; a closed menu drops the group
  // attack's range and markers unless a group attack was chosen.
  bool IsReady(CommandMenu* menu) override;
  void OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) override;
  void OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner, uintptr_t data) override;
  void OnMenuClose(CommandMenu* menu) override;

  // A boarding or vertical move this state started that has run its own
  // course (the unit is back where it began) opens the command menu again
  // for the unit on the cursor.
  bool OnTaskEnd(Task* task) override;

 protected:
  void OnDecide(Unit* unit) override;
  // With a unit on the cursor: its lower-right information (its map
  // ranges), unless one is open; on an empty cell its terrain window.
  void OnCancel(Unit* unit) override;
  void OnPointerInput(const Input::MouseState& mouse) override;
  // The secondary button's release: on the cursor's unit as the cancel
  // button, on another cell the cursor goes there; nothing while the phase
  // ends or the cursor is still stepping, and after a drag only the camera
  // comes back.
  void OnPointerSecondary(const Input::MouseState& mouse) override;
  void OnButton0002(Unit* unit) override;
  // The status button on a unit: its status, the panel told it came from
  // the top state.
  void OnStatusReleased(Unit* unit) override { ShowUnitStatus(unit, true); }
  void OnPrevAReleased() override {
    if ((shortcutLatch_ & 1) == 0) Step(GetOptions().stepA, false);
  }
  void OnNextAReleased() override {
    if ((shortcutLatch_ & 1) == 0) Step(GetOptions().stepA, true);
  }
  void OnModifierReleased(Unit* unit) override {
    (void)unit;
    shortcutLatch_ = 0;
  }
  void OnModifiedPrevA() override;
  void OnModifiedNextA() override;
  void OnModifiedPrevB() override;
  void OnModifiedNextB() override;

 public:
  void Update(const TaskParam& param) override;

 protected:
  void OnPrevBReleased() override {
    if ((shortcutLatch_ & 1) == 0) Step(GetOptions().stepB, false);
  }
  void OnNextBReleased() override {
    if ((shortcutLatch_ & 1) == 0) Step(GetOptions().stepB, true);
  }
  // The group attack's range ends with the state.
  void Terminate(const TaskParam& param) override;

 private:
  void Step(uint8_t kind, bool forward);
  // The unit's menu by decide or click; a deployed player unit's menu
  // points the unit overlay's attention mark at it.
  // False when the unit has no menu.
  bool OpenUnitMenu(Unit* unit);
  // The terrain window of the cursor's cell (for `unit`'s layer when
  // given); one that takes input shows at once.
  void AddTerrainWindow(const Unit* unit, bool takesInput);
  // The player turn's end was asked (no unit can act any more), or the
  // stage's opening event still runs (no phase has begun): the player's
  // commands wait.
  bool IsPhaseEnding() const;
  // No cursor, or its cell step has finished.
  static bool IsCursorSettledOn(const Map* map);

  // Runs the task of system command `command` for a shortcut: false
  // (refused, with the diagnostic) when this map has none.
  bool StartShortcutTask(int number, uint16_t command, uintptr_t data = 0);

  std::optional<Options> options_;
  // Bit 0: the last shortcut was 4 or 7 (the shoulder releases that
  // follow do not step) until the modifier is released.
  uint8_t shortcutLatch_ = 0;
  UnitCommandList menu_;
  bool menuOpen_ = false;
  std::vector<SystemMenuItem> systemMenu_;
  std::vector<Unit*> groupPartners_;
  std::vector<Unit*> groupTargets_;
  std::vector<Unit*> pendingRangeUnits_;
  std::unique_ptr<RangeArea> rangeArea_;
  std::vector<CellPos> rangeCells_;
};

}  // namespace TMap
