// The scripted movement of a computer unit (planner state 2): a unit that
// stays until an opponent comes near or its turns are over, a berserk unit
// that goes for a random target anywhere, a patrol over its points and a
// unit that follows another.
#include <algorithm>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/tmap/com/plan/complanner.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {
namespace {

// Stay release kinds.
constexpr uint8_t kReleaseByOpponent = 1;
constexpr uint8_t kReleaseByTurns = 2;
constexpr uint8_t kReleaseByEither = 3;
// The rings around a berserk unit's target that are searched for a cell.
constexpr int16_t kBerserkRings = 100;
// Setting flag bit 0: the unit plans as a warship would (a group attack
// first).
constexpr uint32_t kSettingPlansAsWarship = 1u << 0;

// The option that has the player command the units of a raid.
constexpr int kOptionWatchRaids = 11;

uint8_t ReadPlanOption(int index) {
  const PhaseFlowFactories& f = GetPhaseFlowFactories();
  return f.readOption ? f.readOption(index) : 0;
}

const Stage* FindStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? static_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

// An opponent on the map (not aboard) within 1..guardRange of the unit, or
// of its warship while it is aboard.
bool OpponentInGuardRange(const Unit& unit) {
  const Unit* centre = unit.IsAboard() ? unit.GetGroupWarship() : &unit;
  const Stage* stage = FindStage();
  if (centre == nullptr || stage == nullptr || unit.com.guardRange == 0) return false;
  for (const auto& other : stage->GetUnits()) {
    if (other.get() == &unit || other->placement != Unit::kPlaced || other->IsAboard()) continue;
    if (!unit.IsOpponent(other.get())) continue;
    const int16_t distance = MeasureUnitDistance(centre, other.get(), true, nullptr);
    if (distance >= 1 && distance <= unit.com.guardRange) return true;
  }
  return false;
}

// A cell the move calculation reaches and where the unit may stop.
bool IsReachedStop(const UnitMoveCalculation& calculation, CellPos cell) {
  const UnitMoveCalculation::Cell* c = calculation.GetCell(cell);
  return c != nullptr && c->IsStop();
}

// The unit's usable weapons (not map weapons) that would reach `target`
// from `cell`, as attack options from there.
void CollectOptionsFrom(const Unit& unit, Unit* target, CellPos cell,
                        std::vector<ComAttackOption>* out) {
  out->clear();
  const int16_t distance = CellDistance(cell, target->cell);
  for (int n = 1; n <= unit.CountUsableWeapons(); ++n) {
    const Military::MachineWeapon weapon = unit.GetUsableWeapon(n);
    if (!weapon || weapon.isMapWeapon()) continue;
    // Everything but the range as the unit stands now; the range from the
    // probed cell.
    const uint16_t usability = unit.GetListedWeaponUsability(n, target, false, true);
    if ((usability & static_cast<uint16_t>(~Unit::kWeaponRange)) != 0) continue;
    if (distance < weapon.getMinRange() || distance > weapon.getMaxRange()) continue;
    ComAttackOption option;
    option.target = target;
    option.weapon = weapon;
    option.weaponNumber = n;
    option.cell = cell;
    out->push_back(option);
  }
}

// The cells of ring `r` around `centre` (distance exactly r), clockwise
// from the top.
void RingCells(CellPos centre, int16_t r, std::vector<CellPos>* out) {
  out->clear();
  for (int16_t i = 0; i < r; ++i) {
    out->push_back({static_cast<int16_t>(centre.x + i), static_cast<int16_t>(centre.y - r + i)});
    out->push_back({static_cast<int16_t>(centre.x + r - i), static_cast<int16_t>(centre.y + i)});
    out->push_back({static_cast<int16_t>(centre.x - i), static_cast<int16_t>(centre.y + r - i)});
    out->push_back({static_cast<int16_t>(centre.x - r + i), static_cast<int16_t>(centre.y - i)});
  }
}

bool PlansAsWarship(const Unit& unit) {
  return unit.IsWarship() || (unit.settings.flags & kSettingPlansAsWarship) != 0;
}

}  // namespace

void ComPlanner::StepScripted() {
  if (!StepMoveCalculation()) return;
  ComSettings& com = unit_->com;
  const UnitMoveCalculation& calculation = *moveCalc_;

  // Stay.
  if (com.stay) {
    const bool turnsOver =
        com.stayCounter >= static_cast<uint16_t>(std::max<int16_t>(0, com.stayTurns));
    bool release = false;
    switch (com.stayRelease) {
      case kReleaseByOpponent:
        release = OpponentInGuardRange(*unit_);
        break;
      case kReleaseByTurns:
        release = turnsOver;
        break;
      case kReleaseByEither:
        release = turnsOver || OpponentInGuardRange(*unit_);
        break;
      default:
        break;
    }
    if (!release) {
      if ((planFlags_ & kPlanConverted) != 0) {
        ComPlanStep step;
        step.kind = ComPlanStep::Kind::kTransform;
        step.unit = unit_;
        AddStep(step);
      }
      state_ = kStateFinish;
      return;
    }
    com.stay = false;
    // A berserk or patrolling unit goes on with that on the next frame.
    if ((com.aiFlags & ComSettings::kAiBerserk) != 0 || com.patrol) return;
    if (com.followKind == 0) {
      planFlags_ &= static_cast<uint8_t>(~kPlanScripted);
      if (unit_->IsAboard()) planFlags_ |= kPlanSortie;
    }
    state_ = kStateBegin;
    return;
  }

  // Berserk: a random target anywhere, and a cell to strike it from.
  if ((com.aiFlags & ComSettings::kAiBerserk) != 0) {
    std::vector<Unit*> targets;
    CollectTargets(&targets);
    if (targets.empty()) {
      state_ = kStateFinish;
      return;
    }
    const int32_t pick =
        MersenneTwister::NextInt(GetSharedRandom(), 0, static_cast<int32_t>(targets.size()) - 1);
    Unit* target = targets[static_cast<size_t>(pick)];
    std::vector<CellPos> ring;
    std::vector<ComAttackOption> options;
    for (int16_t r = 1; r <= kBerserkRings; ++r) {
      RingCells(target->cell, r, &ring);
      for (const CellPos cell : ring) {
        if (!IsReachedStop(calculation, cell)) continue;
        CollectOptionsFrom(*unit_, target, cell, &options);
        if (options.empty()) continue;
        int chosen = ChoosePreferred(options);
        if (chosen < 0) {
          chosen = MersenneTwister::NextInt(GetSharedRandom(), 0,
                                            static_cast<int32_t>(options.size()) - 1);
        }
        com.lastTarget = target;
        ComPlanStep check;
        check.kind = ComPlanStep::Kind::kCheckAttackTarget;
        check.unit = unit_;
        check.target = target;
        AddStep(check);
        QueueMove(cell);
        ComPlanStep attack;
        attack.kind = ComPlanStep::Kind::kAttack;
        attack.unit = unit_;
        attack.target = target;
        attack.weapon = options[static_cast<size_t>(chosen)].weapon;
        attack.weaponNumber = options[static_cast<size_t>(chosen)].weaponNumber;
        AddStep(attack);
        state_ = kStateDone;
        return;
      }
    }
    // No cell to strike from: as near as the unit gets.
    for (int16_t r = 1; r <= kBerserkRings; ++r) {
      RingCells(target->cell, r, &ring);
      for (const CellPos cell : ring) {
        if (!IsReachedStop(calculation, cell)) continue;
        QueueMove(cell);
        state_ = kStateDone;
        return;
      }
    }
    state_ = kStateFinish;
    return;
  }

  // Patrol: toward the point due, round after round.
  if (com.patrol) {
    const uint8_t count = std::min<uint8_t>(com.loopCount, ComSettings::kLoopPointCount);
    if (count == 0) {
      // A patrol without points is no patrol.
      com.patrol = false;
    } else {
      const int i = com.loopIndex % count;
      const CellPos point{com.loopX[static_cast<size_t>(i)], com.loopY[static_cast<size_t>(i)]};
      const Stage* stage = FindStage();
      // Without a stage among the tasks the unit's map is the only one.
      const Map* pointMap =
          stage != nullptr ? stage->GetMap(com.loopMaps[static_cast<size_t>(i)]) : unit_->map;
      const bool onPoint = unit_->map == pointMap && unit_->cell == point;
      if (onPoint) {
        destination_ = point;
        state_ = kStateAttackHere;
        return;
      }
      CellPos destination = CellPos::None();
      if (unit_->map == pointMap) {
        destination = ChooseDestination(0, point);
        if ((planFlags_ & kPlanDestinationChosen) == 0) return;
      }
      if (destination == CellPos::None()) {
        // Nowhere to go (the point lies on a map no link leads to here).
        destination_ = unit_->cell;
        state_ = kStateAttackHere;
        return;
      }
      destination_ = destination;
      if (destination == point) {
        ++com.loopIndex;
        // A lap count that reads negative as a signed byte, like 0,
        // never ends the patrol.
        if (static_cast<int8_t>(com.loopCountLimit) > 0 && i == count - 1) {
          ++com.loopRounds;
          if (com.loopRounds >= com.loopCountLimit) {
            com.patrol = false;
            com.stay = (com.aiFlags & ComSettings::kAiStayAfterPatrol) != 0;
            com.stayRelease = 0;
          }
        }
      }
      state_ = PlansAsWarship(*unit_) ? kStateGroupAttack : kStateMoveAndAttack;
      return;
    }
  }

  // Follow.
  if (com.followKind != 0) {
    const CellPos destination = ChooseDestination(com.followKind, CellPos::None());
    if ((planFlags_ & kPlanDestinationChosen) == 0) return;
    destination_ = destination;
    // A player-side raid member, with raids watched: it goes there and
    // the player commands it.
    if (ReadPlanOption(kOptionWatchRaids) != 0 && Army::isPlayerSide(unit_->GetForce())) {
      if ((planFlags_ & kPlanConverted) != 0) {
        ComPlanStep step;
        step.kind = ComPlanStep::Kind::kTransform;
        step.unit = unit_;
        AddStep(step);
      }
      QueuePlayerMove(destination);
      state_ = kStateDone;
      return;
    }
    if (destination != CellPos::None()) {
      state_ = PlansAsWarship(*unit_) ? kStateGroupAttack : kStateMoveAndAttack;
    } else {
      planFlags_ &= static_cast<uint8_t>(~kPlanScripted);
      state_ = kStateGroupAttack;
    }
    return;
  }

  planFlags_ &= static_cast<uint8_t>(~kPlanScripted);
  state_ = kStateGroupAttack;
}

}  // namespace TMap
