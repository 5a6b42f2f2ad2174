#include "common/source/module/tmap/com/plan/complanner.h"

#include <algorithm>
#include <utility>

#include "common/source/module/database/army.h"
#include "common/source/module/tmap/com/comconstants.h"
#include "common/source/module/tmap/com/comestimate.h"
#include "common/source/module/tmap/com/plan/comdistancefield.h"
#include "common/source/module/tmap/com/plan/comtargets.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapinfo.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/motion/enterunit.h"
#include "common/source/module/tmap/playerturn/motion/verticalmoveunit.h"
#include "common/source/module/tmap/playerturn/select/mapweapontargetarea.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {
namespace {

// Probed cells per frame of the move search, and the options after which
// it stops for good.
constexpr uint32_t kProbeCellsPerFrame = 20;
constexpr size_t kEnoughOptions = 30;
// Scored cells per call of the destination search.
constexpr int32_t kScoredCellsPerCall = 100;
constexpr int32_t kBestScoreNone = 2147483647;
// A destination nearer to the goal than the unit's shortest weapon reach.
constexpr int32_t kTooNearPenalty = 1000;
// A cell of a rectangle link's area from which the link cannot be taken.
constexpr int32_t kLinkBlockedPenalty = 1000;
// HP share below which a unit heads back to its warship, and at or above
// which one aboard sorties, in percent.
constexpr int64_t kReturnHpPercent = 30;
constexpr int64_t kSortieHpPercent = 70;
// Move states of the calculation's cells.
constexpr int32_t kMoveStateOwnWarship = Map::kEntryOwnWarship;
constexpr uint8_t kNoDirection = 4;
// Release rules of the half move.
constexpr uint8_t kReleaseByOpponent = 1;
constexpr uint8_t kReleaseByTurns = 2;
constexpr uint8_t kReleaseByEither = 3;
// The script's restriction bit that keeps the computer from map weapons.
constexpr uint32_t kRestrictNoComMapWeapon = 1u << 5;
// Aim modes of a map weapon that moves its unit along a route.
constexpr uint8_t kAimCharge = 2;
constexpr uint8_t kAimLine = 3;

// A unit stands on a probe cell only while the guard lives: its cell (and
// so its weapons' reach) is measured from there, and it is back on its own
// cell before the planner returns. The map's grid is not touched: the probe
// cells are free stop cells.
class ProbeGuard {
 public:
  ProbeGuard(Unit* unit, CellPos cell) : unit_(unit), saved_(unit->cell) { unit_->cell = cell; }
  ~ProbeGuard() { unit_->cell = saved_; }
  ProbeGuard(const ProbeGuard&) = delete;
  ProbeGuard& operator=(const ProbeGuard&) = delete;

 private:
  Unit* unit_;
  CellPos saved_;
};

ComPlanStep MakeStep(ComPlanStep::Kind kind, Unit* unit, Unit* target = nullptr) {
  ComPlanStep step;
  step.kind = kind;
  step.unit = unit;
  step.target = target;
  return step;
}

bool IsWarshipAboardGone(const Unit* warship) {
  return warship == nullptr || warship->placement != Unit::kPlaced;
}

}  // namespace

ComPlanner::ComPlanner() {
  std::fill(std::begin(bestScore_), std::end(bestScore_), kBestScoreNone);
}

ComPlanner::~ComPlanner() = default;

std::vector<ComPlanStep> ComPlanner::TakePlan() { return std::exchange(plan_, {}); }

int32_t ComPlanner::EstimateDamage(Unit* attacker, Unit* target,
                                   const Military::MachineWeapon& weapon) {
  return EstimateComDamage(attacker, target, weapon);
}

void ComPlanner::Start(Unit* unit) {
  state_ = kStateDone;
  unit_ = nullptr;
  plan_.clear();
  moveCalc_.reset();
  distanceField_.reset();
  targets_.clear();
  options_.clear();
  cellIndex_ = 0;
  targetsCollected_ = false;
  searchDone_ = false;
  followGoal_ = nullptr;
  goalChosen_ = false;
  scanIndex_ = 0;
  reachable_.clear();
  reachableCollected_ = false;
  std::fill(std::begin(bestScore_), std::end(bestScore_), kBestScoreNone);
  bestCell_ = -1;
  minimumRange_ = 0;
  mapLink_ = nullptr;
  linkCell_ = CellPos::None();
  useLink_ = false;
  turnFirst_ = false;
  turnDirection_ = kNoDirection;
  forcedDirection_ = kNoDirection;
  notTargetUnits_.clear();
  planFlags_ = 0;
  destination_ = CellPos::None();
  mapWeapon_ = Military::MachineWeapon{};
  mapWeaponNumber_ = 0;
  direction_ = 0;
  mapWeaponArea_.reset();
  groupAttackJudged_ = false;
  groupAttackAllowed_ = false;
  if (unit == nullptr) return;
  unit_ = unit;
  if (unit->com.HasScriptedMovement()) planFlags_ |= kPlanScripted;
  const bool scripted = (planFlags_ & kPlanScripted) != 0;
  Unit* warship = unit->GetGroupWarship();

  if (!unit->IsAboard()) {
    const bool lowHp = ComHpPercent(*unit) < kReturnHpPercent;
    const Military::Character* pilot = unit->GetCharacter(0);
    const bool spent = pilot != nullptr && pilot->getTensionLevel() == 0;
    if (!unit->IsWarship() && warship != nullptr && warship != unit &&
        warship->placement == Unit::kPlaced && (lowHp || spent)) {
      if (!scripted) planFlags_ |= kPlanReturn;
      state_ = scripted ? kStateScripted : kStateApproach;
    } else {
      state_ = kStateBegin;
    }
    if (unit->com.followTarget != nullptr && unit->com.followTarget->IsAboard()) {
      planFlags_ |= kPlanReturn;
    }
    ComSettings& com = unit->com;
    if (com.halfMove) {
      const bool turnsDone = com.halfMoveCounter >= com.halfMoveTurns;
      if (com.halfMoveRelease == kReleaseByTurns && turnsDone) {
        com.halfMove = false;
      } else if (com.halfMoveRelease == kReleaseByOpponent ||
                 (com.halfMoveRelease == kReleaseByEither && !turnsDone)) {
        com.halfMove = !HasOpponentWithin(*unit, *unit, com.guardRange);
      } else if (com.halfMoveRelease == kReleaseByEither) {
        com.halfMove = false;
      }
    }
    // A unit going back aboard cannot board a warship that is on a move
    // of its own: it is planned again.
    if ((planFlags_ & kPlanReturn) != 0 && warship != nullptr &&
        (warship->drawFlags & Unit::kDrawMoving) != 0) {
      plan_.push_back(MakeStep(ComPlanStep::Kind::kReschedule, unit));
      state_ = kStateDone;
      return;
    }
    plan_.push_back(MakeStep(ComPlanStep::Kind::kMoveCursor, unit));
    return;
  }

  // Aboard: a warship plans nothing for its riders unless it stands on the
  // map; a healthy unit sorties when an opponent comes near the warship.
  if (unit->IsWarship() || IsWarshipAboardGone(warship)) return;
  if (ComHpPercent(*unit) >= kSortieHpPercent &&
      HasOpponentWithin(*unit, *warship, warship->com.guardRange)) {
    planFlags_ |= kPlanSortie;
    plan_.push_back(MakeStep(ComPlanStep::Kind::kMoveCursor, warship));
    state_ = scripted ? kStateScripted : kStateMoveAndAttack;
  }
}

bool ComPlanner::Update() {
  switch (state_) {
    case kStateBegin:
      state_ = kStateMapWeapon;
      break;
    case kStateMapWeapon:
      StepMapWeapon();
      break;
    case kStateScripted:
      StepScripted();
      break;
    case kStateGroupAttack:
      StepGroupAttack();
      break;
    case kStateAttackHere:
      StepAttackHere();
      break;
    case kStateMoveAndAttack:
      StepMoveAndAttack();
      break;
    case kStateApproach:
      StepApproach();
      break;
    case kStateFinish:
      plan_.push_back(MakeStep(ComPlanStep::Kind::kFinish, unit_));
      state_ = kStateDone;
      break;
    default:
      state_ = kStateDone;
      break;
  }
  // The occupied squares show the planned unit as moving once its plan
  // is complete.
  if (state_ == kStateDone) GetOccupiedSquareSwitches().planningDone = true;
  return state_ == kStateDone;
}

uint8_t ComPlanner::StateAfterMapWeapon() const {
  return (planFlags_ & kPlanScripted) != 0 ? kStateScripted : kStateGroupAttack;
}

void ComPlanner::StepMapWeapon() {
  const ComSettings& com = unit_->com;
  if (com.stay || (com.aiFlags & ComSettings::kAiBerserk) != 0 ||
      Army::isPlayerSide(unit_->GetForce())) {
    state_ = kStateScripted;
    return;
  }
  if (!unit_->CanAttack(false) || (unit_->restrictions & kRestrictNoComMapWeapon) != 0) {
    state_ = StateAfterMapWeapon();
    return;
  }
  if (mapWeaponArea_ == nullptr) {
    if (!mapWeapon_) {
      const int count = unit_->CountUsableWeapons();
      for (int n = 1; n <= count && !mapWeapon_; ++n) {
        const Military::MachineWeapon weapon = unit_->GetUsableWeapon(n);
        if (!weapon || !weapon.isMapWeapon() ||
            !unit_->CanUseListedWeapon(n, nullptr, false, false))
          continue;
        mapWeapon_ = weapon;
        mapWeaponNumber_ = n;
      }
      if (!mapWeapon_) {
        state_ = StateAfterMapWeapon();
        return;
      }
      direction_ = mapWeapon_.isDirectional() ? 0 : static_cast<uint8_t>(unit_->direction & 3);
    }
    // The area is computed as it is made; it is judged next frame.
    mapWeaponArea_ = std::make_shared<MapWeaponTargetArea>(unit_, mapWeapon_, direction_, false);
    return;
  }
  const std::vector<Unit*>& hit = mapWeaponArea_->targets;
  bool worth = !hit.empty() && std::none_of(hit.begin(), hit.end(), [this](const Unit* target) {
    return IsComAvoided(*unit_, *target);
  });
  std::vector<CellPos> route;
  const uint8_t aim = mapWeapon_.getAimMode();
  if (worth && (aim == kAimCharge || aim == kAimLine)) {
    route = ComputeMapWeaponRoute(*unit_, *mapWeaponArea_);
    worth = !route.empty();
  }
  // A rider fires from its carrier platform's cell whatever it faces.
  const bool canFace = unit_->mount != nullptr || CanStandFacing(unit_, unit_->cell, direction_);
  if (worth && canFace) {
    ComPlanStep fire = MakeStep(ComPlanStep::Kind::kMapWeapon, unit_);
    fire.weapon = mapWeapon_;
    fire.weaponNumber = mapWeaponNumber_;
    fire.direction = direction_;
    fire.mapWeaponArea = std::move(mapWeaponArea_);
    fire.route = std::move(route);
    plan_.push_back(std::move(fire));
    state_ = kStateDone;
    return;
  }
  mapWeaponArea_.reset();
  // A directional weapon tries its four directions, one a frame.
  if (mapWeapon_.isDirectional() && ++direction_ < 4) return;
  state_ = StateAfterMapWeapon();
}

void ComPlanner::StepGroupAttack() {
  if (!groupAttackJudged_) {
    groupAttackJudged_ = true;
    // The roll is drawn only for a warship that could lead the attack.
    groupAttackAllowed_ = unit_->IsWarship() && unit_->CanAttack(false) &&
                          CanPayGroupAttack(unit_) &&
                          (unit_->restrictions & kRestrictNoGroupAttack) == 0 && RollGroupAttack();
  }
  if (!groupAttackAllowed_) {
    state_ = kStateAttackHere;
    return;
  }
  if (!StepMoveCalculation()) return;
  // The members that can join from `cell`, and the targets there; none
  // when no target is in reach (a group attack needs one).
  std::vector<Unit*> members;
  std::vector<Unit*> targets;
  const auto joinersAt = [&](CellPos cell, std::vector<Unit*>* m, std::vector<Unit*>* t) {
    ProbeGuard probe(unit_, cell);
    return CollectGroupAttackPartners(unit_, m, t) ? m->size() : size_t{0};
  };
  const size_t here = joinersAt(unit_->cell, &members, &targets);
  size_t best = here;
  CellPos bestCell = CellPos::None();
  std::vector<Unit*> bestMembers;
  std::vector<Unit*> bestTargets;
  if (CanMoveNow(*unit_)) {
    std::vector<Unit*> m;
    std::vector<Unit*> t;
    for (const CellPos cell : reachable_) {
      const UnitMoveCalculation::Cell* moveCell = moveCalc_->GetCell(cell);
      if (moveCell == nullptr || moveCell->state == kMoveStateOwnWarship) continue;
      const size_t count = joinersAt(cell, &m, &t);
      if (count <= best) continue;
      best = count;
      bestCell = cell;
      bestMembers = m;
      bestTargets = t;
    }
  }
  if (bestCell == CellPos::None() || best < kGroupAttackMembers) {
    if (here < kGroupAttackMembers) {
      state_ = kStateAttackHere;
      return;
    }
    bestMembers = std::move(members);
    bestTargets = std::move(targets);
  } else {
    QueueMove(bestCell);
  }
  ComPlanStep attack = MakeStep(ComPlanStep::Kind::kGroupAttack, unit_);
  attack.units = std::move(bestMembers);
  attack.groupTargets = std::move(bestTargets);
  plan_.push_back(std::move(attack));
  state_ = kStateDone;
}

void ComPlanner::CollectTargets(std::vector<Unit*>* out) const {
  CollectComTargets(*unit_, (planFlags_ & kPlanReturn) != 0, SortieWarship(), out);
}

Unit* ComPlanner::SortieWarship() const {
  return (planFlags_ & kPlanSortie) != 0 && unit_ != nullptr ? unit_->GetGroupWarship() : nullptr;
}

void ComPlanner::CollectOptionsHere(const std::vector<Unit*>& targets, CellPos cell) {
  for (Unit* target : targets) AddComWeaponOptions(*unit_, target, cell, &options_);
}

void ComPlanner::StepAttackHere() {
  // A scripted unit away from its destination, or with a link to take,
  // moves first.
  if ((planFlags_ & kPlanScripted) != 0 &&
      (unit_->cell != destination_ || (useLink_ && mapLink_ != nullptr))) {
    state_ = kStateMoveAndAttack;
    return;
  }
  std::vector<Unit*> candidates;
  CollectTargets(&candidates);
  options_.clear();
  if (unit_->CanAttack(false)) CollectOptionsHere(candidates, unit_->cell);
  const int chosen = ChooseComOption(*unit_, &options_, !unit_->com.HasScriptedTargets());
  if (chosen < 0) {
    destination_ = CellPos::None();
    state_ = (planFlags_ & kPlanScripted) != 0 ? kStateFinish : kStateMoveAndAttack;
    options_.clear();
    return;
  }
  const ComAttackOption option = options_[static_cast<size_t>(chosen)];
  options_.clear();
  QueueAttack(option, false);
}

void ComPlanner::QueueAttack(const ComAttackOption& option, bool move) {
  CollectNotTargetUnits(option.target, &notTargetUnits_);
  unit_->com.lastTarget = option.target;
  plan_.push_back(MakeStep(ComPlanStep::Kind::kCheckAttackTarget, unit_, option.target));
  if (move) QueueMove(option.cell);
  if (notTargetUnits_.empty()) {
    ComPlanStep attack = MakeStep(ComPlanStep::Kind::kAttack, unit_, option.target);
    attack.weapon = option.weapon;
    attack.weaponNumber = option.weaponNumber;
    plan_.push_back(std::move(attack));
  } else {
    // The target's ability turns the attack away: the unit plays the
    // effect (after its move, when it moved) and ends its action.
    if (!move) QueueNotTargetEffect();
    plan_.push_back(MakeStep(ComPlanStep::Kind::kFinish, unit_));
  }
  state_ = kStateDone;
}

bool ComPlanner::StepMoveCalculation() {
  if (moveCalc_ == nullptr) {
    Unit* mover = unit_->mount != nullptr ? unit_->mount : unit_;
    std::vector<CellPos> starts;
    Unit* warship = unit_->GetGroupWarship();
    if (unit_->IsAboard() && warship != nullptr) {
      std::vector<Cell*> cells;
      warship->CollectOccupiedCells(&cells);
      for (const Cell* cell : cells) starts.push_back(cell->GetPos());
      if (starts.empty()) starts.push_back(warship->cell);
      moveCalc_ = std::make_shared<UnitMoveCalculation>(mover, warship->direction, &starts,
                                                        Unit::kLayerNone);
    } else {
      moveCalc_ =
          std::make_shared<UnitMoveCalculation>(mover, mover->direction, nullptr, Unit::kLayerNone);
    }
  }
  if (!moveCalc_->Step()) return false;
  GetOccupiedSquareSwitches().planningDone = false;
  if (!reachableCollected_) {
    reachableCollected_ = true;
    moveCalc_->CollectStopCells(&reachable_);
  }
  return true;
}

void ComPlanner::TurnTowardsGoal(CellPos goal) {
  // Restriction value 8: the script keeps the unit's facing.
  constexpr uint32_t kRestrictKeepsDirection = 1u << 3;
  constexpr uint8_t kIrregularSizeClass = 6;
  if (unit_->GetSizeClass() != kIrregularSizeClass || unit_->mount != nullptr ||
      unit_->IsAboard() || (unit_->restrictions & kRestrictKeepsDirection) != 0) {
    return;
  }
  const uint8_t toward = Unit::DirectionTowards(unit_->cell, goal);
  if (toward >= kNoDirection || toward == unit_->direction) return;
  turnFirst_ = true;
  turnDirection_ = toward;
  // Measured again for the new facing, all at once.
  moveCalc_ = std::make_shared<UnitMoveCalculation>(unit_, toward, nullptr, Unit::kLayerNone);
  while (!moveCalc_->Step()) {
  }
  reachable_.clear();
  moveCalc_->CollectStopCells(&reachable_);
}

void ComPlanner::FindMapLink(const Map* targetMap) {
  // Restriction value 0x1000: the script keeps the unit on its map.
  constexpr uint32_t kRestrictStaysOnMap = 1u << 12;
  mapLink_ = nullptr;
  linkCell_ = CellPos::None();
  useLink_ = false;
  const TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  if (stage == nullptr || targetMap == nullptr || unit_->map == nullptr ||
      (unit_->restrictions & kRestrictStaysOnMap) != 0) {
    return;
  }
  const int32_t target = stage->GetMapIndex(targetMap);
  const Unit* mover = unit_->mount != nullptr ? unit_->mount : unit_;
  for (const auto& record : unit_->map->GetInfo().otherSettings) {
    if (record == nullptr || record->kind != MapOtherSettings::kSamePositionMove ||
        record->GetTargetMap() != target) {
      continue;
    }
    const auto* link = static_cast<const VerticalMoveUnit::Link*>(record.get());
    if (!VerticalMoveUnit::CanMove(mover, link, 0)) continue;
    mapLink_ = link;
    linkCell_ = MapCellOnOtherMap(targetMap, unit_->map, mover->cell);
    return;
  }
  // No vertical link: the nearest cell of a rectangle link there (in link
  // order, then by x, then by y), on this map. A link to a map that is not
  // open leads nowhere and is passed over.
  if (!targetMap->IsEnabled()) return;
  int32_t nearest = 0;
  for (const auto& record : unit_->map->GetInfo().otherSettings) {
    if (record == nullptr || record->kind != MapOtherSettings::kAnyPositionMove ||
        record->GetTargetMap() != target) {
      continue;
    }
    const auto* area = static_cast<const EnterUnit::Area*>(record.get());
    // A whole-map area is entered from wherever the unit stands.
    if (IsWholeMapArea(*area)) {
      if (mapLink_ == nullptr || nearest > 0) {
        mapLink_ = area;
        linkCell_ = mover->cell;
        nearest = 0;
      }
      continue;
    }
    for (int32_t x = area->value16; x < area->value16 + area->value18; ++x) {
      for (int32_t y = area->value17; y < area->value17 + area->value19; ++y) {
        if (!unit_->map->HasCell(x, y)) continue;
        const CellPos cell{static_cast<int16_t>(x), static_cast<int16_t>(y)};
        const int32_t distance = CellDistance(mover->cell, cell);
        if (mapLink_ != nullptr && distance >= nearest) continue;
        mapLink_ = area;
        linkCell_ = cell;
        nearest = distance;
      }
    }
  }
}

bool ComPlanner::IsRectangleLink() const {
  return mapLink_ != nullptr && mapLink_->kind == MapOtherSettings::kAnyPositionMove;
}

void ComPlanner::StepMoveAndAttack() {
  if (!CanMoveNow(*unit_)) {
    state_ = kStateApproach;
    return;
  }
  if (!StepMoveCalculation()) return;
  if (!targetsCollected_) {
    CollectTargets(&targets_);
    targetsCollected_ = true;
  }
  const bool canAttack = unit_->CanAttack(false);
  if ((planFlags_ & kPlanScripted) != 0) {
    // Through a link the destination lies on the other map: no probe here.
    if (canAttack && destination_ != CellPos::None() && !useLink_) {
      const uint8_t savedDirection = unit_->direction;
      if (forcedDirection_ != kNoDirection) unit_->direction = forcedDirection_;
      {
        ProbeGuard probe(unit_, destination_);
        CollectOptionsHere(targets_, destination_);
      }
      unit_->direction = savedDirection;
    }
    searchDone_ = true;
  }
  uint32_t probed = 0;
  while (!searchDone_ && canAttack && cellIndex_ < reachable_.size() &&
         options_.size() < kEnoughOptions && probed < kProbeCellsPerFrame) {
    const CellPos cell = reachable_[cellIndex_++];
    const UnitMoveCalculation::Cell* moveCell = moveCalc_->GetCell(cell);
    if (moveCell == nullptr || moveCell->state == kMoveStateOwnWarship) continue;
    ++probed;
    ProbeGuard probe(unit_, cell);
    CollectOptionsHere(targets_, cell);
  }
  if (!canAttack || cellIndex_ >= reachable_.size() || options_.size() >= kEnoughOptions) {
    searchDone_ = true;
  }
  if (!searchDone_) return;

  const int chosen = ChooseComOption(
      *unit_, &options_, (unit_->com.targetRules & ComSettings::kRuleScriptedOnly) == 0);
  if (chosen < 0) {
    options_.clear();
    if ((planFlags_ & kPlanScripted) != 0) {
      QueueMove(destination_);
      state_ = kStateFinish;
    } else {
      state_ = kStateApproach;
    }
    return;
  }
  const ComAttackOption option = options_[static_cast<size_t>(chosen)];
  options_.clear();
  QueueAttack(option, true);
}

void ComPlanner::StepApproach() {
  if (!StepMoveCalculation()) return;
  const CellPos cell = ChooseDestination(0, CellPos::None());
  if ((planFlags_ & kPlanDestinationChosen) == 0) return;
  destination_ = cell;
  QueueMove(cell);
  state_ = kStateFinish;
}

CellPos ComPlanner::ChooseDestination(uint8_t followKind, CellPos fixedCell) {
  if ((planFlags_ & kPlanDestinationChosen) != 0) {
    if (useLink_) return linkCell_;
    return bestCell_ >= 0 ? reachable_[static_cast<size_t>(bestCell_)] : CellPos::None();
  }
  if (!StepMoveCalculation()) return CellPos::None();
  const bool returning = (planFlags_ & kPlanReturn) != 0;
  if (!CanMoveNow(*unit_)) {
    planFlags_ |= kPlanDestinationChosen;
    return CellPos::None();
  }
  const bool fixed = fixedCell != CellPos::None();
  if (!goalChosen_) {
    goalChosen_ = true;
    CellPos goal = fixedCell;
    if (!fixed) {
      followGoal_ = returning ? unit_->GetGroupWarship()
                              : PickComFollowGoal(*unit_, followKind, SortieWarship());
      if (followGoal_ != nullptr && followGoal_->map == unit_->map) {
        goal = followGoal_->cell;
      } else if (followGoal_ != nullptr && !unit_->IsAboard() && (planFlags_ & kPlanSortie) == 0) {
        // A goal on another map: a link there is the way.
        FindMapLink(followGoal_->map);
        if (mapLink_ != nullptr && !IsRectangleLink()) {
          useLink_ = true;
          planFlags_ |= kPlanDestinationChosen;
          return linkCell_;
        }
        // A rectangle link is walked to: its nearest cell is the goal here.
        if (IsRectangleLink()) goal = linkCell_;
      }
    }
    if (goal == CellPos::None()) {
      planFlags_ |= kPlanDestinationChosen;
      return CellPos::None();
    }
    TurnTowardsGoal(goal);
    distanceField_ = std::make_unique<ComDistanceField>(unit_, goal);
    minimumRange_ = fixed ? 0 : ShortestWeaponReach(*unit_);
    // A unit standing on the map may stay: its cell is scored first.
    if (!unit_->IsAboard() && (planFlags_ & kPlanSortie) == 0) {
      reachable_.insert(reachable_.begin(), unit_->cell);
    }
  }
  const CellPos ownCell = unit_->IsAboard() ? CellPos::None() : unit_->cell;
  const CellPos goal = distanceField_->GetGoal();
  const Map* map = unit_->map;
  const bool sliced = (planFlags_ & kPlanScripted) == 0;
  int32_t scored = 0;
  while (scanIndex_ < static_cast<int32_t>(reachable_.size())) {
    if (sliced && scored >= kScoredCellsPerCall) return CellPos::None();
    const int32_t index = scanIndex_++;
    const CellPos cell = reachable_[static_cast<size_t>(index)];
    const UnitMoveCalculation::Cell* moveCell = moveCalc_->GetCell(cell);
    // The unit's own cell is no stop of the calculation, yet staying is
    // as good a destination as any.
    if (moveCell == nullptr && cell != ownCell) continue;
    if (moveCell != nullptr && moveCell->state == kMoveStateOwnWarship) {
      if (!returning) continue;
      // Back aboard: the warship's cell ends the search.
      bestCell_ = index;
      break;
    }
    const Cell* mapCell = map != nullptr ? map->GetCell(cell) : nullptr;
    if (mapCell != nullptr && mapCell->occupant != nullptr && mapCell->occupant != unit_ &&
        mapCell->occupant != unit_->mount) {
      continue;
    }
    ++scored;
    const int32_t distance = CellDistance(cell, goal);
    int32_t priority = distance < minimumRange_ ? kTooNearPenalty : 0;
    if (IsRectangleLink() && IsInLinkArea(cell)) {
      // The first cell of the area the link is taken from ends the search;
      // one it cannot be taken from ranks behind every other.
      if (CanEnterLinkFrom(cell)) {
        bestCell_ = index;
        linkCell_ = cell;
        useLink_ = true;
        break;
      }
      priority += kLinkBlockedPenalty;
    }
    const int32_t dx = cell.x - goal.x;
    const int32_t dy = cell.y - goal.y;
    const int32_t score[4] = {priority, distanceField_->StepsAt(cell), distance, dx * dx + dy * dy};
    if (std::lexicographical_compare(std::begin(score), std::end(score), std::begin(bestScore_),
                                     std::end(bestScore_))) {
      std::copy(std::begin(score), std::end(score), std::begin(bestScore_));
      bestCell_ = index;
    }
  }
  planFlags_ |= kPlanDestinationChosen;
  return bestCell_ >= 0 ? reachable_[static_cast<size_t>(bestCell_)] : CellPos::None();
}

bool ComPlanner::IsInLinkArea(CellPos cell) const {
  if (!IsRectangleLink()) return false;
  const auto& area = *static_cast<const EnterUnit::Area*>(mapLink_);
  return IsWholeMapArea(area) || IsInMoveArea(area, cell);
}

bool ComPlanner::CanEnterLinkFrom(CellPos cell) const {
  if (!IsRectangleLink()) return false;
  Unit* mover = unit_->mount != nullptr ? unit_->mount : unit_;
  ProbeGuard probe(mover, cell);
  return EnterUnit::FindAreaCell(mover, static_cast<const EnterUnit::Area*>(mapLink_)) != nullptr;
}

int ComPlanner::ChoosePreferred(const std::vector<ComAttackOption>& options) const {
  return ChooseComPreferred(*unit_, options);
}

void ComPlanner::QueueMove(CellPos cell) {
  if (useLink_ && mapLink_ != nullptr && unit_ != nullptr) {
    const Unit* mover = unit_->mount != nullptr ? unit_->mount : unit_;
    if (IsRectangleLink()) {
      // Onto the area's cell first; the link is taken from there.
      if (linkCell_ != unit_->cell) QueueMoveStep(linkCell_);
    } else if (!VerticalMoveUnit::CanMove(
                   mover, static_cast<const VerticalMoveUnit::Link*>(mapLink_), 0)) {
      return;
    }
    ComPlanStep step = MakeStep(ComPlanStep::Kind::kVerticalMove, unit_);
    step.link = mapLink_;
    step.cell = linkCell_;
    plan_.push_back(std::move(step));
    return;
  }
  if (cell == CellPos::None() || unit_ == nullptr || cell == unit_->cell || moveCalc_ == nullptr) {
    return;
  }
  QueueMoveStep(cell);
  if (!notTargetUnits_.empty()) QueueNotTargetEffect();
}

void ComPlanner::QueueMoveStep(CellPos cell) {
  if (moveCalc_ == nullptr) return;
  ComPlanStep step = MakeStep(ComPlanStep::Kind::kMove, unit_);
  step.cell = cell;
  // An irregular unit turns to the facing its reach was measured for.
  step.direction = turnFirst_ ? turnDirection_ : kNoDirection;
  step.moveCalc = moveCalc_;
  if ((planFlags_ & kPlanSortie) != 0) {
    step.sortie = true;
    step.warship = unit_->GetGroupWarship();
    std::vector<CellPos> path;
    moveCalc_->BuildPath(&path, cell);
    if (!path.empty()) step.sortieCell = path.back();
  }
  if ((planFlags_ & kPlanReturn) != 0) {
    const UnitMoveCalculation::Cell* moveCell = moveCalc_->GetCell(cell);
    step.toWarship = moveCell != nullptr && moveCell->state == kMoveStateOwnWarship;
    step.warship = unit_->GetGroupWarship();
  }
  plan_.push_back(std::move(step));
}

void ComPlanner::QueuePlayerMove(CellPos cell) {
  const size_t before = plan_.size();
  QueueMove(cell);
  for (size_t i = before; i < plan_.size(); ++i) {
    if (plan_[i].kind == ComPlanStep::Kind::kMove) {
      plan_[i].kind = ComPlanStep::Kind::kPlayerMove;
      return;
    }
  }
  // No move (it stays, or it went through a link): the player commands it
  // where it stands then.
  if (moveCalc_ == nullptr) return;
  ComPlanStep step = MakeStep(ComPlanStep::Kind::kPlayerMove, unit_);
  step.moveCalc = moveCalc_;
  plan_.push_back(std::move(step));
}

void ComPlanner::QueueNotTargetEffect() {
  ComPlanStep effect = MakeStep(ComPlanStep::Kind::kNotTargetEffect, unit_);
  effect.units = notTargetUnits_;
  plan_.push_back(std::move(effect));
}

}  // namespace TMap
