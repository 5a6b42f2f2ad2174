#pragma once
// The base of every input state of the player on the tactical map. Each
// frame it turns the frame's pad and pointer records into cursor steps
// (with a repeat ramp: slow steps first, continuous ones once a direction
// has been held for 16 frames, fast ones with the modifier) and into one
// call of a virtual handler per frame, in a fixed order of buttons; a
// subclass gives a button its meaning by overriding the handler. The
// masks let a subclass shut handlers off. Main thread only.
//
// Pad bits: 0x80 decide, 0x100 cancel, 0x200 the modifier, 0x400/0x1000
// previous and 0x800/0x2000 next, 0x40 status; held directions 0x4 up,
// 0x8 right, 0x10 down, 0x20 left. Pointer bit 0x1 primary, 0x2 secondary.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/stage/standingeffects.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/system/input/inputstate.h"

namespace TMap {

class Map;
class RangeArea;
class Stage;
class Unit;

class MapControllerOperation : public Task,
                               public CommandMenu::Listener,
                               public Task::EventListener {
 public:
  // Makes the task a command starts: `subject` is the unit a unit command
  // acts for (the command table's choice; null for a system command),
  // `other` the second unit of the decide, `data` the command's argument
  // where the table gives one (the map-move record of 1011, the form kind
  // of 1012 and 1013, the ability of 1017 and 1018, the give-up's 1).
  // Each command's own part provides its maker; the map's start-up
  // installs them.
  using CommandTaskFactory = Task* (*)(Unit* subject, Unit* other, uintptr_t data);
  // The ability ids of the scatter and irradiation commands.
  static constexpr uintptr_t kScatterAbility = 120;
  static constexpr uintptr_t kIrradiateAbility = 720;
  // Type ids the command table gives the tasks it starts.
  static constexpr uint16_t kMoveSelectionType = 94;
  static constexpr uint16_t kRiderMoveSelectionType = 95;
  static constexpr uint16_t kBoardingType = 31;
  static constexpr uint16_t kSecondBoardingType = 32;
  static constexpr uint16_t kVerticalMoveType = 118;
  static constexpr uint16_t kCommandRangeType = 46;
  static constexpr uint16_t kLockonMarkerType = 109;
  static constexpr uint16_t kGroupLockonMarkerType = 48;

  // Installs (null: removes) the maker of a command's task; every maker
  // goes with ClearCommandTaskFactories.
  static void SetCommandTaskFactory(uint16_t command, CommandTaskFactory factory);
  static CommandTaskFactory GetCommandTaskFactory(uint16_t command);
  static void ClearCommandTaskFactories();
  // The wait command's maker (its unit's action ends here, and it may
  // gain another); the map's start-up installs it with the others.
  static void InstallWaitCommand();

  // Lock-on markers (the renderer of type kLockonMarkerType, made or given
  // the new list and resumed) over the opponents `unit` can hit now with a
  // weapon; true when there is one. `mapWeapon` (when given) is set when a
  // usable map weapon exists. Nothing is shown without a target.
  bool ShowAttackTargetMarkers(const Unit& unit, bool* mapWeapon);

  // The group's command range, built a unit per slice while a menu is
  // open: with no area running, the last pending unit's command range
  // (its captain's range for a warship, its raid range otherwise) starts;
  // each call runs one slice. A finished area joins `cells` (row order,
  // each cell once); once no unit is left, the range renderer (type
  // kCommandRangeType, hidden until a group attack is focused) replaces
  // any earlier one over the cells, in the colours of the cursor's unit
  // (its rider's when it carries one), when the cursor stands on a unit.
  // The state that owns the lists (the top state, while a unit's menu
  // waits or is open) calls it every frame.
  void UpdateCommandRange(std::vector<Unit*>* pending, std::unique_ptr<RangeArea>* area,
                          std::vector<CellPos>* cells);
  static constexpr int32_t kCommandRangeBudget = 5250;
  // The markers over a group attack's targets (the renderer of type
  // kGroupLockonMarkerType, given the list and resumed, or made over it),
  // in the lock-on colour; with `show` false they end.
  void ShowGroupTargetMarkers(bool show, const std::vector<Unit*>& targets);

  // The highlight of an enemy warship under the cursor: the stage's
  // standing effect of type kSelectionEffectType. With the selection managed
  // (kFlagSelectionManaged), it shows on the cell of an enemy warship
  // (armies 3 to 5) under the settled cursor while this state has the focus
  // and allows it (kFlagSelectionOnEnemy), and is hidden otherwise. Update
  // calls it every frame with the unit at the cursor.
  void UpdateSelectionEffect(Unit* unit, Map* map);
  // Shows the effect on `cell` (from its start when it moves there) or
  // hides it; nothing until the effect plays.
  void ShowSelectionEffect(bool show, CellPos cell);
  static constexpr uint16_t kSelectionEffectType = TaskType::kEnemySelectionEffect;
  static constexpr int32_t kSelectionEffectPriority = 201000;
  // The cursor is near its cell's centre (its slide offset within 25 on
  // both axes); false without a map or cursor.
  static bool IsCursorNearCentre(const Map* map);

  // Whether the command range of the unit under the cursor may show while
  // this state has the focus (by default: while it has the focus).
  virtual bool IsRangeDisplayAllowed() const { return HasFocus(); }

  // How long a direction is held before the cursor steps continuously
  // (16 frames of 1/59.94 s), and the step durations (8 and 2 frames).
  static constexpr float kRepeatRampLimit = 0.26693332f;
  static constexpr float kSlowStep = 0.13346666f;
  static constexpr float kFastStep = 0.033366665f;
  // A click moves the cursor to the clicked cell, or a cycle to its unit,
  // over this time.
  static constexpr float kPointerMoveSeconds = 0.1f;

  static constexpr uint8_t kFlagSelectionOnEnemy = 1u << 0;
  static constexpr uint8_t kFlagSelectionManaged = 1u << 1;
  static constexpr uint8_t kFlagCursorLocked = 1u << 2;

  // Pad bits.
  static constexpr uint32_t kPadUp = 0x4;
  static constexpr uint32_t kPadRight = 0x8;
  static constexpr uint32_t kPadDown = 0x10;
  static constexpr uint32_t kPadLeft = 0x20;
  static constexpr uint32_t kPadDirections = kPadUp | kPadRight | kPadDown | kPadLeft;
  static constexpr uint32_t kPadStatus = 0x40;
  static constexpr uint32_t kPadDecide = 0x80;
  static constexpr uint32_t kPadCancel = 0x100;
  static constexpr uint32_t kPadModifier = 0x200;
  static constexpr uint32_t kPadPrevA = 0x400;
  static constexpr uint32_t kPadNextA = 0x800;
  static constexpr uint32_t kPadPrevB = 0x1000;
  static constexpr uint32_t kPadNextB = 0x2000;

  explicit MapControllerOperation(uint16_t typeId);
  ~MapControllerOperation() override = default;

  // Finds the stage (type 103) in the running map's registry unless one
  // was given.
  void Initialize(const TaskParam& param) override;
  // The stage the state works on (its current map has the cursor).
  void SetStage(Stage* stage) { stage_ = stage; }
  // Nothing while the stage's background loads or rises to a new map.
  void Update(const TaskParam& param) override;
  // The player looks over the map: the unit status window follows the
  // cursor.
  bool ShowsUnitStatus() const override { return true; }
  // With a unit under the cursor the status button shows its status.
  bool TakesStatusButton() const override;

  // The mask bits must all be in the record's pressed (released) mask and
  // one of them in `buttonMask` (`pointerMask`).
  bool IsButtonTriggered(const Input::ButtonState& buttons, uint32_t mask) const;
  bool IsButtonReleased(const Input::ButtonState& buttons, uint32_t mask) const;
  bool IsPointerReleased(const Input::MouseState& mouse, uint32_t mask) const;

  // Ends the lock-on markers (types 109 and 48) with the state.
  void Terminate(const TaskParam& param) override;

  // CommandMenu::Listener. The base is always ready; a focused group
  // attack shows the command range (type 46) in place of the single
  // attack's markers; a decide starts the task of the command table; a
  // menu closed by cancel or its close item makes the map's units bright
  // again.
  bool IsReady(CommandMenu* menu) override;
  void OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) override;
  void OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner, uintptr_t data) override;
  void OnMenuClose(CommandMenu* menu) override;

  // Task::EventListener: tasks this state started.
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;

  float GetRepeatRamp() const { return repeatRamp_; }
  uint32_t buttonMask = 0xFFFFFFFFu;
  uint32_t pointerMask = 0xFFFFFFFFu;
  uint8_t operationFlags = 0;

  // The state of a pointer drag shared by every input state: 0 idle, 2 a
  // drag is scrolling the camera, 1 the release that ended it was seen.
  static uint8_t GetPointerDragState();
  static void SetPointerDragState(uint8_t state);

  // Camera scrolling, shared by every input state and the map windows: a
  // pointer drag (motion while the primary button stays down from an
  // earlier frame), a stick whose function is the camera, or (when allowed)
  // the pad directions move the camera, four times as fast with the
  // modifier; the wheel zooms, 0x8000 or the middle pointer button goes
  // back to the options' zoom; with 0x1 held the vertical scroll zooms.
  // With `rememberOrigin` the position before the first scroll is kept,
  // and the next cursor move brings the camera back to it
  // (RestoreScrolledCamera) unless the cursor is still well in view.
  static void ScrollCamera(const TaskParam& param, bool padAllowed, bool rememberOrigin);
  static void RestoreScrolledCamera(const Map* map);
  static bool IsCameraScrolled();
  // A stick scrolls the camera when the options give it that function
  // (the controller page's first two rows, value kStickScrollsCamera).
  static constexpr uint8_t kStickScrollsCamera = 2;
  static void ResetCameraReturnPoint();
  // The camera goes back to the position kept before the last remembered
  // scroll ((0, 0, 0) when none was kept); the scroll stays as it was.
  static void MoveCameraToReturnPoint();
  // The map's system button takes this click (it shows and the pointer is
  // on it): the click is not one on the map.
  static bool IsSystemBarClick(const Input::MouseState& mouse);

 protected:
  // The handlers, one per frame at most; the unit is the one on the
  // cursor's cell, or null. The base does nothing.
  virtual void OnPrevAPressed() {}
  virtual void OnPrevAReleased() {}
  virtual void OnNextAPressed() {}
  virtual void OnNextAReleased() {}
  virtual void OnPrevBPressed() {}
  virtual void OnPrevBReleased() {}
  virtual void OnNextBPressed() {}
  virtual void OnNextBReleased() {}
  virtual void OnButton4000() {}
  virtual void OnButton8000() {}
  virtual void OnStatusPressed(Unit* unit) { (void)unit; }
  // The status button's release: the unit's full status.
  virtual void OnStatusReleased(Unit* unit) { ShowUnitStatus(unit, false); }
  virtual void OnCancel(Unit* unit) { (void)unit; }
  virtual void OnModifierPressed(Unit* unit) { (void)unit; }
  virtual void OnModifierReleased(Unit* unit) { (void)unit; }
  virtual void OnDecide(Unit* unit) { (void)unit; }
  virtual void OnButton0001(Unit* unit) { (void)unit; }
  virtual void OnButton0002(Unit* unit) { (void)unit; }
  // The primary pointer button released: after a drag nothing; otherwise
  // (unless the cursor is locked) the cursor goes to the cell under the
  // pointer. Clicks wait while the cursor is on its way, and are dropped
  // once the phase is ending.
  virtual void OnPointerInput(const Input::MouseState& mouse);
  virtual void OnPointerSecondary(const Input::MouseState& mouse) { (void)mouse; }
  virtual void OnModifiedPrevA() {}
  virtual void OnModifiedNextA() {}
  virtual void OnModifiedPrevB() {}
  virtual void OnModifiedNextB() {}
  virtual void OnAltPrevA() {}
  virtual void OnAltNextA() {}

  // The stage's current map, or null.
  Map* GetCurrentMap() const;
  // The cursor goes to the unit and its status panel opens over the map
  // (on the machine page, `value` kept by the panel). Nothing without a
  // unit.
  void ShowUnitStatus(Unit* unit, bool value);
  static constexpr int32_t kStatusPriority = 4000;
  // Makes a command's task through its maker, gives it `typeId` (unless
  // kNone) and, with `listen`, this state as its listener, and adds it
  // after every task. Null when no maker is installed.
  Task* StartCommandTask(uint16_t command, Unit* subject, Unit* other, uintptr_t data,
                         uint16_t typeId, bool listen);
  Stage* GetStage() const { return stage_; }
  // The group attack commands (1005 the warship's, 1006 the raid group
  // member's): the group form of the weapon window for the unit with its
  // partners and targets, which opens the target selection at once.
  void OpenGroupAttackWindow(Unit* unit, const std::vector<Unit*>& partners,
                             const std::vector<Unit*>& targets);

 private:
  // Calls the first matching handler; false when none matched.
  bool DispatchButtons(const Input::ButtonState& b, const Input::MouseState& m, Unit* unit);

  Stage* stage_ = nullptr;
  float repeatRamp_ = 0.0f;
};

// The command list's services of an input state: the attack targets it
// finds also get the state's lock-on markers.
class MarkingCommandServices final : public UnitCommandServices {
 public:
  explicit MarkingCommandServices(MapControllerOperation& operation) : operation_(operation) {}
  bool FindAttackTargets(const Unit& rider, bool* mapWeapon) const override {
    return operation_.ShowAttackTargetMarkers(rider, mapWeapon);
  }

 private:
  MapControllerOperation& operation_;
};

// Ends the player's target markers: the first live lock-on marker
// renderer of each kind (kLockonMarkerType, kGroupLockonMarkerType).
void EndTargetMarkers();

}  // namespace TMap
