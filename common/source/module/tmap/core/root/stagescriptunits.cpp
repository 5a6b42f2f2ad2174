// The stage script's view of the map's units: the unit id is the position
// in the stage's unit list; an empty entry or an id outside the list is no
// unit.

#include <algorithm>
#include <climits>

#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {

namespace {

const Stage* FindStage() {
  const TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

const Unit* UnitAt(int32_t id) {
  const Stage* stage = FindStage();
  if (stage == nullptr || id < 0 || static_cast<size_t>(id) >= stage->GetUnits().size())
    return nullptr;
  return stage->GetUnits()[static_cast<size_t>(id)].get();
}

// The warship of the group a unit aboard rides in (null when none).
const Unit* CarryingWarship(const Unit& unit) {
  const Stage* stage = FindStage();
  const Military::Group* group = unit.GetGroupRecord();
  if (stage == nullptr || group == nullptr) return nullptr;
  for (const auto& other : stage->GetUnits()) {
    if (other != nullptr && other.get() != &unit && other->IsWarship() &&
        other->GetGroupRecord() == group) {
      return other.get();
    }
  }
  return nullptr;
}

std::string SpecText(const Database::SpecId& id) {
  return id == Database::SpecId{} ? std::string() : Database::formatSpecId(id);
}

}  // namespace

int32_t StageScriptRunner::GetUnitCount() const {
  const Stage* stage = FindStage();
  if (stage == nullptr) return 0;
  return static_cast<int32_t>(std::min<size_t>(stage->GetUnits().size(), INT32_MAX));
}

bool StageScriptRunner::GetUnitFacts(int32_t id, Script::UnitFacts* facts) const {
  const Unit* unit = UnitAt(id);
  if (unit == nullptr || facts == nullptr) return false;
  using Facts = Script::UnitFacts;
  facts->name = unit->settings.label;
  facts->group = unit->settings.name;
  facts->admiral = unit->settings.tag;
  // The map knows no withdrawal yet: a unit off the map is destroyed when
  // its HP ran out, else not yet placed.
  facts->mapState = unit->IsPlaced()                                ? Facts::kOnMap
                    : unit->hp <= 0 && unit->GetMember() != nullptr ? Facts::kDestroyed
                                                                    : Facts::kNotPlaced;
  facts->aboard = unit->IsAboard();
  const Database::MachineSpec spec =
      unit->GetMember() != nullptr ? unit->GetMember()->getMachineSpec() : Database::MachineSpec();
  facts->sfs = spec.IsSfs();
  facts->playerPhase = unit->GetPhase() == 0;
  facts->mapEnabled = unit->map != nullptr && unit->map->IsEnabled();
  const Unit* seen = facts->aboard ? CarryingWarship(*unit) : nullptr;
  const Unit& where = seen != nullptr ? *seen : *unit;
  facts->x = where.cell.x;
  facts->y = where.cell.y;
  facts->toolX = where.settings.cellX;
  facts->toolY = where.settings.cellY;
  facts->beforeX = unit->explosionCell.x;
  facts->beforeY = unit->explosionCell.y;
  const Footprint footprint = unit->GetFootprint();
  for (const CellPos& offset : footprint.offsets) {
    facts->left = std::min<int32_t>(facts->left, offset.x);
    facts->top = std::min<int32_t>(facts->top, offset.y);
    facts->right = std::max<int32_t>(facts->right, offset.x);
    facts->bottom = std::max<int32_t>(facts->bottom, offset.y);
  }
  facts->machineId = spec ? SpecText(spec.GetId()) : std::string();
  const Military::Character* pilot =
      unit->GetMember() != nullptr ? unit->GetMember()->getPilot() : nullptr;
  facts->characterId = pilot != nullptr && pilot->spec ? SpecText(pilot->spec.GetId()) : "";
  return true;
}

bool StageScriptRunner::IsUnitNear(int32_t id, int32_t other, int32_t range) const {
  const Unit* a = UnitAt(id);
  const Unit* b = UnitAt(other);
  if (a == nullptr || b == nullptr || a == b || a->map == nullptr || a->map != b->map ||
      range < 1) {
    return false;
  }
  return IsUnitWithinRange(a, b, 1, static_cast<uint8_t>(std::min(range, UINT8_MAX)));
}

int32_t StageScriptRunner::DrawRandom(int32_t count) {
  if (count <= 0) return 0;
  return MersenneTwister::NextInt(GetSharedRandom(), 0, count - 1);
}

}  // namespace TMap
