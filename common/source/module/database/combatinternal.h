#pragma once
// Small helpers the combat resolution, its formulas and its aftermath
// share: reading participants' members, machines, pilots and units with
// zeros for whatever is missing.

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/combatrecords.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/militarybuffers.h"

namespace Combat::detail {

using Military::Character;
using Military::Machine;
using Military::Member;

inline constexpr int kInnateSkills = 3;

inline uint8_t ArmyOf(const BattleParticipant* p) {
  return p != nullptr && p->member != nullptr ? Army::indexOf(p->member->getArmy()) : Army::kNone;
}
// PLAYER, GUEST or FRIEND.
inline bool IsFriendlyArmy(const BattleParticipant* p) { return ArmyOf(p) <= 2; }

inline int32_t Stat(const Character* c, int stat) { return c != nullptr ? c->getStat(stat) : 0; }
inline int32_t PilotStat(const BattleParticipant* p, int stat) {
  return Stat(p != nullptr ? p->GetPilot() : nullptr, stat);
}
inline int32_t Mobility(const BattleParticipant* p) {
  const Machine* m = p != nullptr ? p->GetMachine() : nullptr;
  return m != nullptr ? m->getMobility() : 0;
}
inline int32_t Attack(const BattleParticipant* p) {
  const Machine* m = p != nullptr ? p->GetMachine() : nullptr;
  return m != nullptr ? m->getAttack() : 0;
}
inline int32_t Defense(const BattleParticipant* p) {
  const Machine* m = p != nullptr ? p->GetMachine() : nullptr;
  return m != nullptr ? m->getDefense() : 0;
}
inline bool IsWarship(const BattleParticipant* p) {
  return p != nullptr && p->member != nullptr && p->member->isWarship();
}
inline bool IsSfs(const BattleParticipant* p) {
  return p != nullptr && p->member != nullptr && p->member->isSfs();
}
inline int32_t MaxEn(const BattleParticipant* p) {
  const Machine* m = p != nullptr ? p->GetMachine() : nullptr;
  return m != nullptr ? m->getMaxEn() : 0;
}
inline int32_t MaxHp(const BattleParticipant* p) {
  const Machine* m = p != nullptr ? p->GetMachine() : nullptr;
  return m != nullptr ? m->getMaxHp() : 0;
}
inline int32_t PilotMpMax(const BattleParticipant* p) {
  return p != nullptr && p->member != nullptr ? p->member->getPilotTensionMax() : 0;
}

// Calls fn for each non-empty innate skill of the character, then each
// equipped ability.
template <typename Fn>
void ForEachSkill(const Character* c, Fn fn) {
  if (c == nullptr) return;
  for (int i = 0; i < kInnateSkills; ++i) {
    if (const Military::SkillRef ref = c->getInnateSkill(i); !ref.isEmpty()) fn(ref);
  }
  for (int i = 0; i < Military::GetAbilitySlotCount(); ++i) {
    if (const Military::SkillRef ref = c->getEquippedAbility(i); !ref.isEmpty()) fn(ref);
  }
}
inline bool PilotHas(const BattleParticipant* p, uint16_t code) {
  const Character* pilot = p != nullptr ? p->GetPilot() : nullptr;
  return pilot != nullptr && pilot->hasEffect(code);
}
inline Military::SkillRef PilotSkill(const BattleParticipant* p, uint16_t code) {
  const Character* pilot = p != nullptr ? p->GetPilot() : nullptr;
  return pilot != nullptr ? pilot->findSkill(code) : Military::SkillRef();
}

// The machine (its slots or its fitted parts) grants the ability.
inline bool HasUnitAbility(const BattleParticipant* p, uint16_t id) {
  const Machine* m = p != nullptr ? p->GetMachine() : nullptr;
  return m != nullptr && (m->hasActiveAbility(id) || m->hasOptionPart(id));
}

// The map's layer rules are off on maps of type flag bit 9, and without a
// map.
inline bool LayerRulesApply(const GameState::MapUnit* unit) {
  const GameState::Map* map = unit != nullptr ? unit->GetMap() : nullptr;
  return map != nullptr && !(map->GetTypeFlags() & GameState::Map::kNoLayerRules);
}
inline bool OnLayer(const BattleParticipant* p, int layer) {
  const GameState::MapUnit* unit = p != nullptr ? p->GetUnit() : nullptr;
  return LayerRulesApply(unit) && unit->GetTerrainLayer() == layer;
}

// The aptitude grade of the unit (its carrier's when it rides one) for
// its terrain layer; 6 counts as 0.
inline int AptitudeGrade(const BattleParticipant* p) {
  constexpr int kNone = 6;
  const GameState::MapUnit* unit = p != nullptr ? p->GetUnit() : nullptr;
  if (unit == nullptr) return 3;
  const GameState::MapUnit* ground = unit->GetMount() != nullptr ? unit->GetMount() : unit;
  const GameState::Map* map = ground->GetMap();
  const int grade =
      ground->GetTerrainAptitude(ground->GetTerrainLayer(), map != nullptr && map->IsWaterMap());
  return grade >= kNone || grade < 0 ? 0 : grade;
}

inline float TerrainAttackFactor(const BattleParticipant* p) {
  static constexpr float kFactors[] = {0.5f, 0.7f, 0.85f, 1.0f, 1.05f, 1.1f};
  return kFactors[AptitudeGrade(p)];
}
inline float TerrainDefenceFactor(const BattleParticipant* p) {
  static constexpr int kValues[] = {50, 20, 10, 0, -5, -10};
  return (static_cast<float>(kValues[AptitudeGrade(p)]) + 100.0f) / 100.0f;
}

// Rounds down to one decimal.
inline float FloorTenth(float v) { return std::floor(v * 10.0f) / 10.0f; }

}  // namespace Combat::detail
