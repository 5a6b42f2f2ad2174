#pragma once
// The computer player's decision for one unit: whether it attacks from
// where it stands, whether it fires a map weapon and in which direction,
// where it moves and whom it attacks from there with which weapon, whether it returns to or sorties
// from its warship, and when it only approaches its nearest opponent. The result is a plan: a list
// of steps (ComPlanStep) that the computer control turns into map actions and plays one after the
// other.
//
// Start (unit) prepares the search; Update runs one slice of it per frame
// (the move calculation, at most 20 probed cells of the move search and at
// most 100 scored cells of the approach search per call) and reports done;
// TakePlan hands the steps over. A unit placed on a probe cell to measure
// its weapons is put back on its own cell before Update returns. Random
// draws come from the shared random generator; sorts whose order of equal
// elements matters are stable, so that a turn replays the same way. Main
// thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace TMap {

class Unit;
class UnitMoveCalculation;
class ComDistanceField;
class Map;
class MapWeaponTargetArea;
struct MapOtherSettings;

// One step of a plan. Which fields count depends on the kind.
struct ComPlanStep {
  enum class Kind : uint8_t {
    kMoveCursor,         // unit: the map cursor goes to the unit
    kMove,               // unit moves to `cell` over `moveCalc` (see the move fields)
    kCheckAttackTarget,  // target: a new plan when the target is gone (HP 0)
    kAttack,             // unit attacks `target` with `weapon`
    kTransform,          // unit changes form (form change kind 16)
    kNotTargetEffect,    // `units` play their not-target ability animation
    kFinish,             // unit ends its action
    kReschedule,         // plan the same unit again at once
    kMapWeapon,          // unit fires map weapon `weapon` over `mapWeaponArea` (see below)
    kVerticalMove,       // unit goes through `link` (`cell`: see below)
    kGroupAttack,        // warship `unit` leads `units` against `groupTargets`
    kPlayerMove,         // as kMove, then the player commands the unit
  };

  Kind kind = Kind::kFinish;
  Unit* unit = nullptr;
  Unit* target = nullptr;
  // The weapon view (kAttack) and its number among the unit's usable
  // weapons, 1-based.
  Military::MachineWeapon weapon;
  int32_t weaponNumber = 0;
  // kMove: the destination, the direction to face there (4: as the route
  // ends), the calculation the route is traced on (kept alive by the step),
  // a sortie from the warship (`sortieCell`: the route's start on the
  // warship) and a return aboard (`toWarship`: the cell is the warship's).
  CellPos cell = CellPos::None();
  uint8_t direction = 4;
  std::shared_ptr<const UnitMoveCalculation> moveCalc;
  bool sortie = false;
  CellPos sortieCell = CellPos::None();
  Unit* warship = nullptr;
  bool toWarship = false;
  // kNotTargetEffect: the units; kGroupAttack: the warship's participants
  // (its targets in `groupTargets`, as they stood when planned).
  std::vector<Unit*> units;
  std::vector<Unit*> groupTargets;
  // kMapWeapon: the area aimed in the chosen direction (its cells and
  // targets as the plan was made) and, for a weapon that moves its unit,
  // the route to the landing cell.
  std::shared_ptr<const MapWeaponTargetArea> mapWeaponArea;
  std::vector<CellPos> route;
  // kVerticalMove: a same-position link or an any-position move area of
  // the unit's map (the map's own record); `cell` the cell the link leads
  // to on its map, or the area's cell the unit takes it from.
  const MapOtherSettings* link = nullptr;
};

// An attack the move search found: whom, with which weapon (number among
// the usable weapons, 1-based), from which cell, and whether the unit must
// change form first.
struct ComAttackOption {
  Unit* target = nullptr;
  Military::MachineWeapon weapon;
  int32_t weaponNumber = 0;
  CellPos cell = CellPos::None();
  bool convert = false;
};

class ComPlanner {
 public:
  // `state`.
  static constexpr uint8_t kStateBegin = 0;
  static constexpr uint8_t kStateMapWeapon = 1;
  static constexpr uint8_t kStateScripted = 2;
  static constexpr uint8_t kStateGroupAttack = 3;
  static constexpr uint8_t kStateAttackHere = 4;
  static constexpr uint8_t kStateMoveAndAttack = 5;
  static constexpr uint8_t kStateApproach = 6;
  static constexpr uint8_t kStateFinish = 7;
  static constexpr uint8_t kStateDone = 9;
  // `planFlags`.
  static constexpr uint8_t kPlanSortie = 1u << 0;
  static constexpr uint8_t kPlanReturn = 1u << 1;
  static constexpr uint8_t kPlanScripted = 1u << 2;
  static constexpr uint8_t kPlanConverted = 1u << 5;
  static constexpr uint8_t kPlanDestinationChosen = 1u << 6;
  // The fewest members (besides the warship) a group attack is led with,
  // and the script's restriction that keeps a warship from leading one.
  static constexpr size_t kGroupAttackMembers = 3;
  static constexpr uint32_t kRestrictNoGroupAttack = 1u << 14;

  ComPlanner();
  ~ComPlanner();
  ComPlanner(const ComPlanner&) = delete;
  ComPlanner& operator=(const ComPlanner&) = delete;

  // Resets everything; with a unit, prepares its first state (a null unit
  // only resets: done at once, empty plan).
  void Start(Unit* unit);
  // One slice; true once the plan is complete.
  bool Update();
  bool IsDone() const { return state_ == kStateDone; }
  const std::vector<ComPlanStep>& GetPlan() const { return plan_; }
  // Moves the plan out and leaves it empty.
  std::vector<ComPlanStep> TakePlan();

  // The damage `target` would take from `attacker`'s weapon (its default
  // attack when the view is empty) in a one-on-one trial that always hits
  // and is never critical; nothing is applied and the shared random
  // sequence is left as it was.
  static int32_t EstimateDamage(Unit* attacker, Unit* target,
                                const Military::MachineWeapon& weapon);

  // ---- the state the scripted-movement step (comscripted.cpp) works on ----
  Unit* GetUnit() const { return unit_; }
  uint8_t GetState() const { return state_; }
  void SetState(uint8_t state) { state_ = state; }
  uint8_t GetPlanFlags() const { return planFlags_; }
  void SetPlanFlags(uint8_t flags) { planFlags_ = flags; }
  CellPos GetDestination() const { return destination_; }
  void SetDestination(CellPos cell) { destination_ = cell; }
  uint8_t GetForcedDirection() const { return forcedDirection_; }
  void SetForcedDirection(uint8_t dir) { forcedDirection_ = dir; }
  // Null until the first state that moves made it.
  const UnitMoveCalculation* GetMoveCalculation() const { return moveCalc_.get(); }
  // Makes the move calculation (once) and runs one slice; true once done.
  bool StepMoveCalculation();
  // The destination search toward a unit of `followKind` (0: the nearest
  // opponent) or toward `fixedCell` when valid; an invalid cell while the
  // search still runs (then kPlanDestinationChosen is clear) or when there
  // is none.
  CellPos ChooseDestination(uint8_t followKind, CellPos fixedCell);
  // The attack candidates of the unit as they stand now.
  void CollectTargets(std::vector<Unit*>* out) const;
  // The preferred option (index) among `options`, -1 for none.
  int ChoosePreferred(const std::vector<ComAttackOption>& options) const;
  // Appends the steps of a move to `cell` (nothing when invalid or the
  // unit's own cell).
  void QueueMove(CellPos cell);
  void AddStep(ComPlanStep step) { plan_.push_back(std::move(step)); }
  // The move of a player-side raid member, after which the player
  // commands it: QueueMove's steps, the move itself (to the unit's own
  // cell, or none, too) taking the player's command.
  void QueuePlayerMove(CellPos cell);

 private:
  // The scripted movement (stay, berserk, patrol, follow).
  void StepScripted();
  // One direction of the unit's first usable map weapon per frame.
  void StepMapWeapon();
  // The state after the map weapon: the scripted movement or the group
  // attack.
  uint8_t StateAfterMapWeapon() const;
  // A warship that wins its roll leads its group from the cell (its own,
  // or one it reaches) where the most members can join, when at least
  // kGroupAttackMembers can.
  void StepGroupAttack();
  void StepAttackHere();
  void StepMoveAndAttack();
  // A unit of irregular footprint that must face another way toward its
  // goal turns before it moves: its reach is measured again for that
  // facing (unless a script keeps its facing).
  void TurnTowardsGoal(CellPos goal);
  // The link of the unit's map to `targetMap` (unless a script keeps it on
  // its map): the first same-position link the unit may take, with the
  // cell it leads to there; else the rectangle link (any-position move
  // area) with the cell of its area nearest the unit, on this map. None
  // leaves `mapLink_` null.
  void FindMapLink(const Map* targetMap);
  bool IsRectangleLink() const;
  // Whether `cell` lies in the chosen rectangle link's area, and whether
  // the unit standing there could take the link.
  bool IsInLinkArea(CellPos cell) const;
  bool CanEnterLinkFrom(CellPos cell) const;
  // The move step alone (QueueMove's, without the after-move effect).
  void QueueMoveStep(CellPos cell);
  void StepApproach();
  // The warship a sortieing unit measures its ranges from; null otherwise.
  Unit* SortieWarship() const;
  // Appends an option for every target and usable weapon that can strike
  // it from where the unit stands now, marked with `cell`.
  void CollectOptionsHere(const std::vector<Unit*>& targets, CellPos cell);
  // The steps of the chosen attack (after a move to its cell when `move`).
  void QueueAttack(const ComAttackOption& option, bool move);
  void QueueNotTargetEffect();

  uint8_t state_ = kStateDone;
  Unit* unit_ = nullptr;
  std::vector<ComPlanStep> plan_;
  std::shared_ptr<UnitMoveCalculation> moveCalc_;
  std::unique_ptr<ComDistanceField> distanceField_;
  std::vector<Unit*> targets_;
  std::vector<ComAttackOption> options_;
  uint32_t cellIndex_ = 0;
  bool targetsCollected_ = false;
  bool searchDone_ = false;
  Unit* followGoal_ = nullptr;
  bool goalChosen_ = false;
  int32_t scanIndex_ = 0;
  // The stop cells of the move calculation in grid order (the destination
  // search puts the unit's own cell in front).
  std::vector<CellPos> reachable_;
  bool reachableCollected_ = false;
  int32_t bestScore_[4];
  int32_t bestCell_ = -1;
  int32_t minimumRange_ = 0;
  // The link to the map of a goal on another map; the cell it leads to
  // there (a same-position link) or the cell of its area it is taken from
  // (a rectangle link); and whether the chosen destination is that link.
  const MapOtherSettings* mapLink_ = nullptr;
  CellPos linkCell_ = CellPos::None();
  bool useLink_ = false;
  bool turnFirst_ = false;
  uint8_t turnDirection_ = 4;
  uint8_t forcedDirection_ = 4;
  std::vector<Unit*> notTargetUnits_;
  uint8_t planFlags_ = 0;
  CellPos destination_ = CellPos::None();
  // The map weapon under consideration (empty: none chosen yet), its
  // number among the usable weapons, the direction tried and its area.
  Military::MachineWeapon mapWeapon_;
  int32_t mapWeaponNumber_ = 0;
  uint8_t direction_ = 0;
  std::shared_ptr<MapWeaponTargetArea> mapWeaponArea_;
  // The group attack's checks and roll, made once per plan.
  bool groupAttackJudged_ = false;
  bool groupAttackAllowed_ = false;
};

}  // namespace TMap
