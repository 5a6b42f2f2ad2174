#pragma once
// The computer's unit actions on the running map. Each creates the map
// tasks the player's commands use (cursor moves, unit motions, the battle
// forecast and control, the end of an action), listens for their removal
// and ends itself when what it waited for is over. An action never waits
// for a task the map does not hold: when a task cannot be made or added,
// the action goes on as if it had run, so a computer turn always ends.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/com/comaction.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"

namespace TMap {

struct AttackSupporter;
class BattleUnitStack;
class LockonEffectRenderer;
class Map;
struct MapOtherSettings;
class MoveRangeRenderTask;
class MapWeaponTargetArea;
class RangeArea;
class RangeRenderer;
class Unit;
class UnitMoveCalculation;

// The seconds of a computer cursor move by a three-valued option: 0.25,
// 0.1, then 0 for 2 and above.
float ComCursorDuration(uint8_t option);
// The seconds of the computer's cursor moves other than the one to the
// acting unit (by option 2).
float ComActionCursorSeconds();

// An action that waits for one map task at a time: Watch adds the task to
// the running map after every other and listens for it; the listener is
// taken back when the action goes first.
class ComTaskAction : public ComAction, public Task::EventListener {
 public:
  ~ComTaskAction() override;
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;

 protected:
  // False (the task deleted) without a running map.
  bool Watch(Task* task);
  bool IsWatching() const { return watched_ != nullptr; }
  // The watched task has been reaped; its type id.
  virtual void OnWatchedRemoved(uint16_t typeId) = 0;

 private:
  Task* watched_ = nullptr;
};

// Brings the map (and the camera with the cursor) to the unit.
class ComMoveCursor final : public ComTaskAction {
 public:
  explicit ComMoveCursor(Unit* unit) : unit_(unit) {}
  void Update() override;

 protected:
  void OnWatchedRemoved(uint16_t typeId) override;

 private:
  Unit* unit_;
  int32_t step_ = 0;
};

// The rest of the plan is planned anew when the target has been destroyed.
class ComCheckAttackTarget final : public ComAction {
 public:
  explicit ComCheckAttackTarget(Unit* target) : target_(target) {}
  void Update() override;

 private:
  Unit* target_;
};

// Ends the unit's action (its platform's, for a PLAYER unit riding one that
// has not finished); a destroyed unit asks for a new plan instead, which
// the turn drops.
class ComFinishedActionUnit final : public ComTaskAction {
 public:
  explicit ComFinishedActionUnit(Unit* unit) : unit_(unit) {}
  void Update() override;

 protected:
  void OnWatchedRemoved(uint16_t typeId) override;

 private:
  Unit* unit_;
  bool started_ = false;
};

// Asks for a new plan at once.
class ComRescheduler final : public ComAction {
 public:
  void Update() override { flags |= kNewPlan; }
};

// Changes the unit's form (form change kind 16) and waits for the change.
class ComTransform final : public ComTaskAction {
 public:
  static constexpr int32_t kFormChangeKind = 16;
  explicit ComTransform(Unit* unit) : unit_(unit) {}
  void Update() override;

 protected:
  void OnWatchedRemoved(uint16_t typeId) override;

 private:
  Unit* unit_;
  bool started_ = false;
};

// The listed units play their not-target ability animation; done once
// every after-image has gone.
class ComNotTargetAbilityEffect final : public ComAction {
 public:
  explicit ComNotTargetAbilityEffect(std::vector<Unit*> units) : units_(std::move(units)) {}
  void Update() override;

 private:
  std::vector<Unit*> units_;
  int32_t step_ = 0;
};

// Takes the unit (the platform it rides, with it) through a link of its
// map with the map's own quiet map move (the stage switches, the unit
// stands there): a same-position link to `cell`, the corresponding cell
// of the link's map, which stays reserved for it there from the plan to
// the move; an any-position move area into the area of the other map it
// names (the unit stands on `cell`, a cell of the area here). Done when
// that move has gone; a move that cannot be made ends the action.
class ComVerticalMove final : public ComTaskAction {
 public:
  ComVerticalMove(Unit* unit, const MapOtherSettings* link, CellPos cell);
  ~ComVerticalMove() override;
  void Update() override;

 protected:
  void OnWatchedRemoved(uint16_t typeId) override;

 private:
  void ReleaseDestination();

  Unit* unit_;
  const MapOtherSettings* link_;
  CellPos cell_;
  Map* reservedOn_ = nullptr;
  bool started_ = false;
};

// How a computer move ends.
struct ComMoveOption {
  // Turn to this direction before moving (4: none).
  uint8_t direction = 4;
  // The move ends aboard the unit's warship.
  bool enterWarship = false;
  // A sortie: the unit, aboard `warship`, comes out on `launchCell` (one
  // of the warship's cells, where its route starts) facing the warship's
  // way, and moves on from there.
  bool sortie = false;
  Unit* warship = nullptr;
  CellPos launchCell = CellPos::None();
};

// Moves the unit along the route of a done move calculation to the
// destination (an irregular footprint glides straight there, a berserk unit
// warps: ComWarpMove), then brings the cursor to where it stands. A sortie
// first puts the unit out of its warship on the launch cell. The route and
// the squares of the unit's move range are taken at construction: the
// calculation may go before the action runs. From construction until the
// motion starts the unit's footprint at the destination is reserved on its
// map, so no move planned meanwhile can stop there; until it arrives the
// unit is marked moving (Unit::kDrawMoving), so the cells it leaves count
// as free to the moves planned meanwhile. The squares are on the map while
// the unit moves, so the player sees how far it could have gone. An
// invalid destination, or the unit's own cell, ends the action without a
// move.
class ComMoveUnit : public ComTaskAction {
 public:
  static constexpr float kMoveSpeed = 1.2f;

  ComMoveUnit(const UnitMoveCalculation& calculation, CellPos destination,
              const ComMoveOption& option);
  // Squares still on the map end with the action.
  ~ComMoveUnit() override;
  void Update() override;

  const std::vector<CellPos>& GetRoute() const { return route_; }
  CellPos GetDestination() const { return destination_; }

 protected:
  void OnWatchedRemoved(uint16_t typeId) override;
  // The move is over (or there was none): the unit boards when the move
  // ends aboard, and the action is done.
  virtual void Arrive();
  Unit* GetMovedUnit() const { return unit_; }
  const ComMoveOption& GetOption() const { return option_; }

 private:
  enum Step : int32_t { kTurn = 0, kMove = 3, kCursor = 4, kArrived = 5, kWaiting = 6 };
  void ShowRange();
  void HideRange();
  void ReleaseDestination();
  void ClearMovingMark();
  void Launch();

  Unit* unit_;
  CellPos destination_;
  // Made at construction, handed to the running map when the move starts.
  std::unique_ptr<MoveRangeRenderTask> range_;
  MoveRangeRenderTask* shownRange_ = nullptr;
  // The unit's footprint at the destination is kept from other units'
  // moves from construction until the motion starts.
  Map* reservedOn_ = nullptr;
  ComMoveOption option_;
  std::vector<CellPos> route_;
  std::vector<NormalMoveUnit::Crossing> crossings_;
  bool warp_ = false;
  int32_t step_ = kMove;
};

// A raid member of the player's side moved by the computer (with the
// option to watch raids on): it moves as a computer move does, then the
// player commands it: a menu of attack (while the unit can attack and a
// target is in reach of a usable weapon, or the option to offer attacks
// always is on) and end, which cannot be closed. Attack opens the unit's
// weapon list; the battle it leads to, or the unit's own end, finishes
// the action (the battle control and the unit-finish task tell the
// computer player). A unit that ends aboard its warship just ends its
// action. Should the player back out of the weapon list with nothing
// under way, the menu comes again.
class PlayerAllMoveAction final : public ComMoveUnit, public CommandMenu::Listener {
 public:
  static constexpr uint16_t kAttackCommand = 1004;
  static constexpr uint16_t kEndCommand = 1019;

  PlayerAllMoveAction(const UnitMoveCalculation& calculation, CellPos destination,
                      const ComMoveOption& option);
  // A menu still open goes with the action (it would call it back).
  ~PlayerAllMoveAction() override;
  void Update() override;
  bool IsPlayerMove() const override { return true; }

  bool IsReady(CommandMenu* menu) override;
  void OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) override;
  void OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner, uintptr_t data) override;
  void OnMenuClose(CommandMenu* menu) override;

  int32_t GetPlayerStep() const { return playerStep_; }
  // The menu while it is open, else null.
  const CommandMenu* GetMenu() const;

  enum Step : int32_t { kMoving = 0, kMenu = 200, kCommanded = 201 };

 protected:
  void Arrive() override;
  void OnWatchedRemoved(uint16_t typeId) override;

 private:
  // Commanded: done once the unit's action has ended; with nothing of the
  // player's attack left on the map, the menu again.
  void WaitForCommand();
  bool OffersAttack() const;
  Unit* Subject() const;

  int32_t playerStep_ = kMoving;
  CellPos startCell_;
  CommandMenu* menu_ = nullptr;
};

// One attack: the reach of the attacker's weapon is shown (measured over
// frames; all but the attacker and the target dimmed) while the cursor
// goes to the target, the two face each other, the attacker's supporters
// are chosen (ChooseSupporters), the battle forecast (the computer's
// reactions; for an attacked player-side unit the reaction window asks the
// player first and opens it) and the battle control. Done when the
// attacker's action has ended or it is of a player-side army; else a new
// plan (it may still move). A battle that never starts (cancelled, nothing
// to resolve) ends the attacker's action and lights the map again.
class ComAttackUnit final : public ComTaskAction {
 public:
  ComAttackUnit(Unit* attacker, Unit* target, const Military::MachineWeapon& weapon);
  // A reach still shown ends with the action.
  ~ComAttackUnit() override;
  void Update() override;

  int32_t GetStep() const { return step_; }
  const Unit* GetAttacker() const { return attacker_; }
  const Unit* GetTarget() const { return target_; }
  const Military::MachineWeapon& GetWeapon() const { return weapon_; }
  // The weapon's reach while it is shown, else null.
  const RangeRenderer* GetRange() const { return range_; }

  // The units that join the attacker's attack on the target, in the order
  // of its support candidates (the units of its command area): at most 5
  // for a raid group's member, else 2. A candidate joins when it can
  // attack, wins its support roll (the warships' or the other units') and
  // has a usable weapon (no map weapon) that hits and reaches the target
  // from where it stands; the weapon is the preferred one, else drawn.
  // Each turns to face the target.
  static std::vector<AttackSupporter> ChooseSupporters(Unit* attacker, Unit* target);

 protected:
  void OnWatchedRemoved(uint16_t typeId) override;

 private:
  enum Step : int32_t {
    kReach = 0,
    kCursor = 1,
    kForecast = 2,
    kWaiting = 3,
    kFinishAction = 4,
    kBattle = 5,
  };
  void AfterBattle();
  void EndOwnStack();
  void ShowReach();
  void EndReach();
  Unit* attacker_;
  Unit* target_;
  Military::MachineWeapon weapon_;
  int32_t step_ = kReach;
  Task* battle_ = nullptr;
  // The stack made for the reaction window, until the battle takes it.
  BattleUnitStack* stack_ = nullptr;
  // The weapon's reach: measured, then shown until the cursor is there.
  std::unique_ptr<RangeArea> reach_;
  RangeRenderer* range_ = nullptr;
};

// A group attack led by a computer warship (its state bit 17 is set when
// the action is made: the turn start clears it). First the
// merged command ranges of the warship and its members are measured, one
// unit at a time in frame slices, and shown; then the targets are chosen:
// the first non-warship targets in list order, as many as the group has
// members, or, with warships only, one of them drawn; the cursor goes to
// the first and the chosen are marked (lock-on markers of type 48). Once
// the cursor is there the range goes, and the group stack is made: the
// warship and its members as one crew attack on the chosen targets, the
// first target with its default reaction, each further one evading, or
// doing nothing when it cannot act. A player-side first target answers in
// the reaction window, a computer one through the forecast. Done when the
// battle control has gone; a battle that never starts ends the warship's
// action.
class ComGroupAttack final : public ComTaskAction {
 public:
  static constexpr uint32_t kStateLedGroupAttack = 1u << 17;
  static constexpr uint16_t kMarkerType = 48;
  static constexpr int32_t kRangeBudget = 1500;

  ComGroupAttack(Unit* warship, std::vector<Unit*> members, std::vector<Unit*> targets);
  ~ComGroupAttack() override;
  void Update() override;

  int32_t GetStep() const { return step_; }
  const std::vector<Unit*>& GetSelected() const { return selected_; }
  // The merged command ranges (filled as they are measured).
  const std::vector<CellPos>& GetRangeCells() const { return cells_; }

 protected:
  void OnWatchedRemoved(uint16_t typeId) override;

 private:
  enum Step : int32_t {
    kRange = 0,
    kChoose = 1,
    kCursor = 2,
    kStack = 3,
    kWaiting = 4,
    kBattle = 5,
    kFinishAction = 6,
  };
  void ChooseTargets();
  void MakeStack();
  void EndDisplays();

  Unit* warship_;
  std::vector<Unit*> members_;
  std::vector<Unit*> targets_;
  // The warship first, then the members: whose ranges are measured.
  std::vector<Unit*> group_;
  size_t rangeIndex_ = 0;
  std::unique_ptr<RangeArea> area_;
  std::vector<CellPos> cells_;
  std::vector<Unit*> selected_;
  int32_t step_ = kRange;
  RangeRenderer* range_ = nullptr;
  Task* markers_ = nullptr;
  BattleUnitStack* stack_ = nullptr;
  Task* battle_ = nullptr;
};

// A map weapon fired by the computer from where its unit stands, aimed as
// the plan found it. The unit faces the area's direction and the weapon's
// area is shown; then by the weapon: an aim point weapon places its impact
// area on its first target and the cursor goes there; a weapon that moves
// its unit shows its route and the cursor goes to the route's end; a
// weapon that picks its targets takes them one by one (cursor on each, up
// to its count) and marks them; any other weapon takes every target. After
// a 1.5 s pause the displays end and the attack (the unit with the weapon
// against the chosen targets) is resolved completely and handed with the
// final cells to the map's battle control. Done when the control has gone
// (the control ends the unit's action). Targets that left the map before
// the action ran are dropped; a weapon left without targets still fires
// over its area. A unit that has left the map or been destroyed asks for
// a new plan instead.
class ComMapWeapon final : public ComTaskAction {
 public:
  static constexpr float kCursorSeconds = 0.25f;
  static constexpr float kPauseSeconds = 1.5f;
  // Aim modes and the target kind of the weapon bytes.
  static constexpr uint8_t kAimPoint = 1;
  static constexpr uint8_t kAimCharge = 2;
  static constexpr uint8_t kAimLine = 3;
  static constexpr uint8_t kTargetPicked = 2;

  // `area` is copied; `route` is the moving weapon's path (its end cell is
  // reserved for the unit until the action shows it); `weaponNumber` is
  // the weapon's number among the unit's usable weapons, 1-based.
  ComMapWeapon(Unit* unit, const MapWeaponTargetArea& area, std::vector<CellPos> route,
               int32_t weaponNumber);
  ~ComMapWeapon() override;
  void Update() override;

  int32_t GetStep() const { return step_; }
  const std::vector<Unit*>& GetTargets() const { return targets_; }
  size_t GetSelectedCount() const { return selected_; }
  bool HasLockon() const { return lockon_ != nullptr; }
  // What went to the battle control (empty before): defenders and cells.
  const std::vector<Unit*>& GetFiredTargets() const { return firedTargets_; }
  const std::vector<CellPos>& GetFiredCells() const { return firedCells_; }

 protected:
  void OnWatchedRemoved(uint16_t typeId) override;

 private:
  enum Step : int32_t {
    kDrop = 0,
    kShow = 1,
    kAimDelay = 2,
    kCursor = 3,
    kCursorDone = 4,
    kMark = 5,
    kFire = 6,
    kWaiting = 7,
  };
  bool Moves() const;
  bool Picks() const;
  void ShowRange(const MapWeaponTargetArea& area);
  void EndDisplays();
  void AfterCursor();
  void Fire();

  Unit* unit_;
  // The weapon's number on the machine; nothing reads it yet.
  [[maybe_unused]] int32_t weaponNumber_;
  Military::MachineWeapon weapon_;
  std::unique_ptr<MapWeaponTargetArea> area_;
  // The area the weapon fires over in the end (the impact area placed on
  // the target, or the route); null while it is `area_` itself.
  std::unique_ptr<MapWeaponTargetArea> finalArea_;
  std::vector<CellPos> route_;
  bool reserved_ = false;
  std::vector<Unit*> targets_;
  size_t selected_ = 0;
  int32_t step_ = kDrop;
  RangeRenderer* range_ = nullptr;
  LockonEffectRenderer* lockon_ = nullptr;
  std::vector<Unit*> firedTargets_;
  std::vector<CellPos> firedCells_;
};

}  // namespace TMap
