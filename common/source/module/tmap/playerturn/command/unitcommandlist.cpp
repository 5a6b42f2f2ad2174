#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"

#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapinfo.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/captureunit.h"
#include "common/source/module/tmap/playerturn/command/irradiateability.h"
#include "common/source/module/tmap/playerturn/command/scatterability.h"
#include "common/source/module/tmap/playerturn/motion/enterunit.h"
#include "common/source/module/tmap/playerturn/motion/verticalmoveunit.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/window/sally/unitsallywindow.h"

namespace TMap {

namespace {

// Task type ids of the tasks the menu looks at.
constexpr uint16_t kCmdBoardingTask = 31;
constexpr uint16_t kCmdSecondBoardingTask = 32;
constexpr uint16_t kCmdDestinationTask = 94;
constexpr uint16_t kCmdAfterMoveDestinationTask = 95;
constexpr uint16_t kCmdVerticalMoveTask = 118;

constexpr uint32_t kCmdStateNoGroupAttack = 1u << 17;
constexpr uint32_t kCmdRestrictNoDirection = 1u << 3;
constexpr uint8_t kCmdDrawDetached = 1u << 4;

bool HasActed(const Unit* u) {
  return (u->state & Unit::kStateFinished) != 0 ||
         (u->restrictions & Unit::kRestrictOutOfAction) != 0;
}

// A partner of a group attack: in action, free to act and attack, armed
// with an ordinary weapon first, and a pilot whose tension is above 0.
bool IsGroupAttackPartner(const Unit* u) {
  if ((u->restrictions & (Unit::kRestrictOutOfAction | Unit::kRestrictNoAttack)) != 0 ||
      (u->state & Unit::kStateNoAction) != 0) {
    return false;
  }
  if (u->CountUsableWeapons() < 1 || u->GetUsableWeapon(1).isMapWeapon()) return false;
  const Military::Character* pilot = u->GetCharacter(0);
  return pilot != nullptr && pilot->getTensionLevel() != 0;
}

void AppendUnique(std::vector<Unit*>* list, Unit* u) {
  if (u != nullptr && std::find(list->begin(), list->end(), u) == list->end()) list->push_back(u);
}

// The units of the group that can still act, counted for the group move.
int CountGroupUnitsStillActing(const Unit* u) {
  std::vector<Unit*> units;
  std::vector<Unit*> scratch;
  if (u->IsRaidGroupMember()) {
    u->CollectGroupUnits(&scratch);
    for (Unit* m : scratch) {
      AppendUnique(&units, m);
      AppendUnique(&units, m->mount);
    }
  } else {
    AppendUnique(&units, u->GetGroupWarship());
    AppendUnique(&units, u->GetMasterUnit());
    AppendUnique(&units, u->GetMasterCarrierUnit());
    for (int t = 0; t < u->GetTeamCount(); ++t) {
      u->CollectTeamMembers(t, &scratch);
      for (Unit* m : scratch) AppendUnique(&units, m);
      u->CollectTeamCarriers(t, &scratch);
      for (Unit* m : scratch) AppendUnique(&units, m);
    }
  }
  return static_cast<int>(std::count_if(units.begin(), units.end(), CanStillAct));
}

// The units of the warship's group that sit aboard it now (the group's
// member count alone also counts those standing on the map).
int CountUnitsAboard(const Unit* warship) {
  if (!warship->IsWarship()) return 0;
  std::vector<Unit*> group;
  warship->CollectGroupUnits(&group);
  return static_cast<int>(std::count_if(group.begin(), group.end(), [warship](const Unit* m) {
    return m != warship && m->IsAboard();
  }));
}

// Whether the map offers layer k to the unit where it stands.
bool IsLayerOpen(const Unit* u, int32_t k) { return u->map->GetUnitLayerFit(u, k) > 0; }

}  // namespace

bool UnitCommandList::Has(uint16_t id) const {
  return std::any_of(items.begin(), items.end(),
                     [id](const UnitCommandItem& i) { return i.id == id; });
}

std::vector<uint16_t> UnitCommandList::Ids() const {
  std::vector<uint16_t> ids;
  for (const UnitCommandItem& i : items) ids.push_back(i.id);
  return ids;
}

UnitCommandFacts UnitCommandFacts::FromRegistry(uint8_t phase) {
  UnitCommandFacts f;
  f.phase = phase;
  const TaskRegistry* root = GetRoot();
  if (root == nullptr) return f;
  // A map move that has run its course (the unit is back, the menu opens
  // again) is ending this frame and counts as gone.
  const auto running = [root](uint16_t type) -> const Task* {
    const Task* t = root->FindTask(type);
    const auto* move = dynamic_cast<const MapMoveUnit*>(t);
    return move != nullptr && move->HasCompleted() ? nullptr : t;
  };
  if (const Task* t = running(kCmdBoardingTask)) {
    f.boarding = true;
    f.boardingPriority = t->GetPriority();
    if (const auto* move = dynamic_cast<const MapMoveUnit*>(t)) f.boardingCarries = move->GetUnit();
  }
  f.secondBoarding = running(kCmdSecondBoardingTask) != nullptr;
  f.verticalMove = running(kCmdVerticalMoveTask) != nullptr;
  if (const Task* t = root->FindTask(kCmdDestinationTask)) {
    f.destinationSelection = true;
    // The selection began with a rider aboard: the rider's own commands
    // follow the move, not the choice to stay aboard.
    const auto* selection = dynamic_cast<const SelectUnitDestination*>(t);
    f.destinationSelectionFlag =
        selection != nullptr && (selection->GetFlags() & SelectUnitDestination::kFlagHadRider) != 0;
  }
  if (const auto* sortie =
          dynamic_cast<const UnitSallyWindow*>(root->FindTask(UnitSallyWindow::kTypeId))) {
    f.sortieWindowFlag = (sortie->flags & UnitSallyWindow::kFlagRidesPlatform) != 0;
  }
  if (const Task* t = root->FindTask(kCmdAfterMoveDestinationTask)) {
    f.afterMoveSelection = true;
    f.afterMoveSelectionPriority = t->GetPriority();
  }
  return f;
}

// ---- Services: what is known here ----

bool UnitCommandServices::AcceptsBoarding(const Unit& unit, const MapOtherSettings& record) const {
  return record.kind == MapOtherSettings::kAnyPositionMove &&
         EnterUnit::FindAreaCell(
             &unit, static_cast<const MapOtherSettings::AnyPositionMoveInfo*>(&record)) != nullptr;
}
bool UnitCommandServices::AcceptsVerticalMove(const Unit& unit,
                                              const MapOtherSettings& record) const {
  return record.kind == MapOtherSettings::kSamePositionMove &&
         VerticalMoveUnit::CanMove(
             &unit, static_cast<const MapOtherSettings::SamePositionMoveInfo*>(&record),
             VerticalMoveUnit::kMenuEntryLimit);
}
bool UnitCommandServices::HasCapturePart(const Unit& rider) const {
  return TMap::HasCapturePart(rider);
}
bool UnitCommandServices::HasCaptureTarget(const Unit& rider) const {
  std::vector<Unit*> candidates;
  CollectCaptureCandidates(rider, &candidates);
  return !candidates.empty();
}
bool UnitCommandServices::GetScatter(const Unit& unit, int32_t* cost) const {
  return ScatterAbility::FindScatter(unit, cost);
}
bool UnitCommandServices::HasIrradiationTarget(const Unit& rider) const {
  return rider.HasUnitAbility(IrradiateAbility::kAbilityId) &&
         !IrradiateAbility::CollectReceivers(&rider).empty();
}

bool UnitCommandServices::FindAttackTargets(const Unit& rider, bool* mapWeapon) const {
  if (rider.map == nullptr || !rider.CanAttack(false)) return false;
  if (mapWeapon != nullptr) {
    for (int n = 1; n <= rider.CountUsableWeapons(); ++n) {
      if (rider.GetUsableWeapon(n).isMapWeapon()) *mapWeapon = true;
    }
  }
  std::vector<Unit*> opponents;
  rider.map->CollectOpponents(&rider, &opponents);
  return std::any_of(opponents.begin(), opponents.end(),
                     [&rider](const Unit* o) { return rider.HasTargetInRange(o, false, true); });
}

// ---- Group attacks ----

bool CanPayGroupAttack(const Unit* unit) {
  return unit != nullptr && (unit->state & kCmdStateNoGroupAttack) == 0 &&
         unit->en >= kGroupAttackEnCost;
}

bool CanStillAct(const Unit* unit) {
  return unit != nullptr && unit->placement == Unit::kPlaced &&
         (unit->state & Unit::kStateFinished) == 0 && !unit->IsAboard() && unit->map != nullptr &&
         unit->map->IsEnabled() && !unit->IsCarrierPlatform();
}

bool CollectGroupAttackPartners(Unit* warship, std::vector<Unit*>* partners,
                                std::vector<Unit*>* targets) {
  partners->clear();
  targets->clear();
  if (warship == nullptr || !warship->IsWarship() || !warship->CanAttack(false) ||
      warship->map == nullptr) {
    return false;
  }
  const Military::Group* group = warship->GetGroupRecord();
  if (group == nullptr) return false;
  const auto reach = static_cast<uint8_t>(group->getCaptainCommandValue());
  std::vector<Unit*> candidates;
  std::vector<Unit*> team;
  AppendUnique(&candidates, warship->GetMasterUnit());
  for (int t = 0; t < warship->GetTeamCount(); ++t) {
    warship->CollectTeamMembers(t, &team);
    for (Unit* m : team) AppendUnique(&candidates, m);
  }
  for (Unit* c : candidates) {
    if (c == warship || c->IsAboard() || c->map != warship->map) continue;
    if (!IsUnitWithinRange(warship, c, 1, reach) || !IsGroupAttackPartner(c)) continue;
    partners->push_back(c);
  }
  warship->map->CollectHostileTargets(warship, 1, reach, targets);
  return !targets->empty() && CanPayGroupAttack(warship);
}

bool IsAttackableByList(const Unit* owner, const std::vector<Unit*>& list, const Unit* candidate) {
  if (owner == nullptr || candidate == nullptr || !owner->IsOpponent(candidate) ||
      candidate->rider != nullptr) {
    return false;
  }
  return std::any_of(list.begin(), list.end(), [candidate](const Unit* u) {
    return IsUnitWithinRange(u, candidate, 1, static_cast<uint8_t>(u->GetRaidCommandRange()));
  });
}

bool CollectRaidAttackPartners(Unit* unit, std::vector<Unit*>* partners,
                               std::vector<Unit*>* targets) {
  partners->clear();
  targets->clear();
  if (unit == nullptr || !unit->IsRaidGroupMember() || !unit->CanAttack(false) ||
      unit->map == nullptr) {
    return false;
  }
  std::vector<Unit*> group;
  unit->CollectGroupUnits(&group);
  for (Unit* c : group) {
    if (c == unit || c->IsAboard() || c->map != unit->map || !IsGroupAttackPartner(c)) continue;
    partners->push_back(c);
  }
  std::vector<Unit*> units;
  unit->map->CollectUnits(&units);
  for (Unit* u : units) {
    if (IsAttackableByList(unit, *partners, u)) targets->push_back(u);
  }
  return !targets->empty() && CanPayGroupAttack(unit);
}

// ---- The menu ----

bool BuildUnitCommandList(int mode, Unit* unit, const UnitCommandFacts& facts,
                          const UnitCommandServices& services, bool warshipGroup,
                          bool warshipGroupShown, bool raidGroup, bool raidGroupShown,
                          UnitCommandList* list) {
  list->items.clear();
  list->healMarks = false;
  if (unit == nullptr) return false;
  Unit* u = unit;
  Unit* r = u->GetRiderOrSelf();
  Unit* m = u->mount;
  const bool uActed = HasActed(u);
  const bool rActed = HasActed(r);
  const bool player = Army::indexOf(u->GetForce()) == 0;
  const bool boarding = facts.boarding;
  const bool detached = ((u->drawFlags | r->drawFlags) & kCmdDrawDetached) != 0;
  const uint8_t army = Army::indexOf(u->GetForce());
  list->healMarks = u->IsRaidGroupMember() && army <= 2;

  auto finish = [&]() {
    if (list->items.empty()) list->AddItem(UnitCommand::kStatus, true);
    return !list->items.empty();
  };
  if (u->GetPhase() != facts.phase) return finish();

  if (mode == 1) {
    const Unit* warship = u->GetGroupWarship();
    if (!u->IsWarship() && warship != nullptr) {
      std::vector<Cell*> covered;
      u->CollectOccupiedCells(&covered);
      if (std::any_of(covered.begin(), covered.end(),
                      [warship](const Cell* c) { return c->occupant == warship; })) {
        list->AddItem(UnitCommand::kReturnAboard, true);
        return finish();
      }
    }
    if (player && !boarding && !facts.secondBoarding && !facts.verticalMove &&
        (m != nullptr || u->rider != nullptr) && !detached && !facts.destinationSelectionFlag &&
        !facts.sortieWindowFlag) {
      list->AddItem(UnitCommand::kStay, true);
      list->AddItem(UnitCommand::kClose, true);
      return finish();
    }
  }

  // May move, and may the rider set out alone.
  bool mayMove = u->CanAct();
  if (mode == 0) {
    mayMove = mayMove && !uActed && (m == nullptr || (m->state & Unit::kStateFinished) != 0);
  } else {
    mayMove = mayMove && m != nullptr && (m->state & Unit::kStateFinished) == 0 && detached;
  }
  bool launch = u != r && !rActed && (r->drawFlags & kCmdDrawDetached) == 0 && player;
  if (mode == 1 && u->IsCarrierPlatform()) {
    if (!facts.verticalMove && !boarding) {
      launch = launch && facts.destinationSelectionFlag;
    } else if (launch && u->map != nullptr) {
      launch = false;
      for (int32_t k = 0; k <= 4 && !launch; ++k) {
        if (u->map->GetLayerClass(k) == 0) continue;
        launch = u->map->GetLayerFit(r->GetCurrentCell(), r, r->direction, k, r->terrainLayer) > 0;
      }
    }
  }

  if (mayMove) {
    if (mode == 0 && !facts.noGroupMove && u->GetGroupRecord() != nullptr &&
        CountGroupUnitsStillActing(u) > 1) {
      list->AddItem(UnitCommand::kGroupMove, true);
    }
    list->AddItem(UnitCommand::kMove, true);
  }

  if (r->CanAttack(false) && !facts.secondBoarding) {
    bool offer = true;
    if (boarding) {
      offer = facts.afterMoveSelection ? facts.afterMoveSelectionPriority < facts.boardingPriority
                                       : !facts.destinationSelection;
    }
    if (offer) {
      bool mapWeapon = false;
      const bool found = services.FindAttackTargets(*r, mode == 0 ? &mapWeapon : nullptr);
      if (found || mapWeapon || facts.attackWithoutTarget)
        list->AddItem(UnitCommand::kAttack, true);
    }
  }

  if (launch) list->AddItem(UnitCommand::kRiderMove, true);

  if (!rActed) {
    if (u->IsWarship() && warshipGroupShown) {
      list->AddItem(UnitCommand::kGroupAttack, warshipGroup && CanPayGroupAttack(u), 0, 0,
                    kGroupAttackEnCost);
    } else if (r->IsRaidGroupMember() && raidGroupShown) {
      list->AddItem(UnitCommand::kRaidAttack, raidGroup && CanPayGroupAttack(r), 0, 0,
                    kGroupAttackEnCost);
    }
    if (u->map != nullptr && (m == nullptr || (m->state & Unit::kStateFinished) == 0) &&
        !facts.verticalMove && facts.boardingCarries != u && !facts.secondBoarding) {
      std::vector<const MapOtherSettings*> records;
      u->map->CollectOtherSettings(MapOtherSettings::kAnyPositionMove, &records);
      for (const MapOtherSettings* rec : records) {
        if (!services.AcceptsBoarding(*u, *rec)) continue;
        const auto* move = static_cast<const MapOtherSettings::AnyPositionMoveInfo*>(rec);
        list->AddItem(UnitCommand::kBoard, true, reinterpret_cast<uintptr_t>(rec), move->value8);
        break;
      }
    }
  }

  if (mode == 0) {
    if (player && (u->state & (Unit::kStateFinished | Unit::kStateNoAction)) == 0 &&
        u->GetCharacter(0) != nullptr) {
      const auto used = static_cast<int8_t>(u->skillUseCount);
      int32_t limit = 0;
      if ((u->IsGroupMaster() || u->IsWarship()) && used <= 8) {
        limit = 9;
      } else if (u->IsRaidGroupMember() && used <= 4) {
        limit = 5;
      }
      if (limit != 0)
        list->AddItem(UnitCommand::kSkillSet, true, 0, 0, (limit - used) * 16 + limit);
    }
    if (u->IsWarship() && !uActed && (u->restrictions & kCmdRestrictNoDirection) == 0) {
      list->AddItem(UnitCommand::kChangeDirection, true);
    }
    if (mayMove && u->map != nullptr && u->map->GetTypeRecord() != nullptr &&
        !u->map->HasNoLayerDistinction()) {
      const uint8_t l = u->terrainLayer;
      if (l >= 2 && l <= 4 && IsLayerOpen(u, 1)) list->AddItem(UnitCommand::kRise, true);
      if (l == 1) {
        if (IsLayerOpen(u, 2)) {
          list->AddItem(UnitCommand::kLand, true);
        } else {
          if (IsLayerOpen(u, 3)) list->AddItem(UnitCommand::kSplashDown, true);
          if (IsLayerOpen(u, 4)) list->AddItem(UnitCommand::kDive, true);
        }
      }
      if (l == 3 && IsLayerOpen(u, 4)) list->AddItem(UnitCommand::kDive, true);
      if (l == 4 && IsLayerOpen(u, 3)) list->AddItem(UnitCommand::kSurface, true);
    }
    if (CountUnitsAboard(u) > 0) list->AddItem(UnitCommand::kLaunch, true);
    if (u->map != nullptr) {
      if (mayMove) {
        std::vector<const MapOtherSettings*> records;
        u->map->CollectOtherSettings(MapOtherSettings::kSamePositionMove, &records);
        for (const MapOtherSettings* rec : records) {
          if (!services.AcceptsVerticalMove(*u, *rec)) continue;
          const auto* move = static_cast<const MapOtherSettings::SamePositionMoveInfo*>(rec);
          list->AddItem(UnitCommand::kVerticalMove, true, reinterpret_cast<uintptr_t>(rec),
                        move->value8);
        }
      }
      if ((r->restrictions & Unit::kRestrictOutOfAction) == 0 && r->GetCommandRange() != 0 &&
          (r->IsWarship() || r->IsRaidGroupMember() || services.HasCapturePart(*r)) &&
          services.HasCaptureTarget(*r)) {
        list->AddItem(UnitCommand::kCapture, true);
      }
    }
    if (!rActed) {
      bool transform = false;
      for (uint8_t kind : {uint8_t{16}, uint8_t{17}, uint8_t{18}})
        transform |= r->CanChangeForm(kind);
      if (transform) list->AddItem(UnitCommand::kTransform, true);
      if (r->CanChangeForm(5))
        list->AddItem(UnitCommand::kPilotForm, true, reinterpret_cast<uintptr_t>(r));
    }
    if (int32_t cost = 0; services.GetScatter(*u, &cost)) {
      const bool free = (u->state & (Unit::kStateNoAction | (1u << 21))) == 0 &&
                        (u->restrictions & Unit::kRestrictOutOfAction) == 0 && cost <= u->en;
      list->AddItem(UnitCommand::kScatter, free, 0, 0, cost);
    }
    if (!rActed && services.HasIrradiationTarget(*r)) {
      list->AddItem(UnitCommand::kIrradiate,
                    (r->state & Unit::kStateNoAction) == 0 &&
                        (r->restrictions & Unit::kRestrictOutOfAction) == 0);
    }
    list->AddItem(UnitCommand::kStatus, true);
  } else {
    list->AddItem(UnitCommand::kClose, true);
  }

  if (!(uActed && rActed) && !(mode == 0 && facts.noWaitInTopMenu)) {
    list->AddItem(UnitCommand::kWait, true);
  }
  return finish();
}

}  // namespace TMap
