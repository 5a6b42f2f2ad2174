#pragma once
// The records of one battle exchange: a participant per unit taking part
// and a record per attack. The combat resolver (combatresolver.h) fills
// them; the formula tables, the battle presentation, quests and scripts
// read them afterwards. Participants refer to members, units and weapons
// of the game state and the map, which outlive them.

#include <cstdint>
#include <limits>
#include <vector>

#include "common/source/module/database/records.h"

namespace Combat {

// Action kinds of a participant.
enum Action : uint8_t {
  kWeaponAttack = 0,
  kCrewAttack = 1,
  kSideAttack = 2,
  kEvade = 3,
  kGuard = 4,
};

// One unit taking part in the exchange.
struct BattleParticipant {
  Military::Member* member = nullptr;
  // The weapon the unit uses (empty for none).
  Military::MachineWeapon weapon;
  uint8_t action = kWeaponAttack;
  int32_t damageTaken = 0;
  // Damage counted towards the unit's ability 250 gauge; the battle adds
  // it to the unit's change gauge (as 16 bits).
  int32_t gaugeDamage = 0;
  int16_t enLoss = 0;
  int16_t mpLoss = 0;
  int32_t experience = 0;
  int32_t hpRecovery = 0;
  int16_t enRecovery = 0;
  // Minus the MP cost of the weapon used.
  int16_t mpUse = 0;
  int16_t mpGain = 0;
  int16_t mpChangeByOpponent = 0;
  int16_t barrierEnUse = 0;
  // The field effect of ability 120 that covers the unit.
  Military::OptionPart fieldPart;
  int16_t hitBonus = 0;
  int16_t evadeBonus = 0;
  // The machine the unit becomes when destroyed (form change kind 6).
  Military::Machine* formChangeTarget = nullptr;
  uint8_t tensionLevel = 0;
  // Bit 0 the power flag (power doubled); bits 1..7 states inflicted.
  uint8_t statusInflicted = 0;
  // Bit 0 cured, bit 1 a map weapon's hit fully absorbed, bit 2
  // captured, bit 3 marked by the opponent's pilot.
  uint8_t resultFlags = 0;
  // The unit's HP when the participant was made.
  int32_t hp = 0;

  GameState::MapUnit* GetUnit() const { return member != nullptr ? member->unit : nullptr; }
  bool IsDestroyed() const { return damageTaken >= hp; }
  bool IsAreaAction() const { return action == kCrewAttack || action == kSideAttack; }
  Military::Character* GetCharacter(int slot) const {
    return member != nullptr ? member->getCharacter(slot) : nullptr;
  }
  Military::Character* GetPilot() const { return GetCharacter(0); }
  Military::Machine* GetMachine() const {
    return member != nullptr ? member->getMachine() : nullptr;
  }
  bool HasPowerFlag() const { return (statusInflicted & 1u) != 0; }
};

// Bits of CombatAttackRecord::flags.
namespace AttackFlag {
inline constexpr uint8_t kCounter = 0x01;
inline constexpr uint8_t kCritical = 0x02;
inline constexpr uint8_t kCriticalMax = 0x04;
inline constexpr uint8_t kSpecial = 0x08;
inline constexpr uint8_t kMissed = 0x10;
inline constexpr uint8_t kGuarded = 0x20;
inline constexpr uint8_t kReduced = 0x40;
inline constexpr uint8_t kBlocked = 0x80;
}  // namespace AttackFlag

// One attack of one participant on another.
struct CombatAttackRecord {
  static constexpr int kContributions = 7;
  static constexpr float kUnsetFactor = std::numeric_limits<float>::lowest();

  BattleParticipant* attacker = nullptr;
  BattleParticipant* defender = nullptr;
  // The participant that takes the hit in the defender's place.
  BattleParticipant* guard = nullptr;
  uint8_t hitRate = 0;
  uint8_t shownHitRate = 0;
  uint8_t hits = 0;
  int32_t damage = 0;
  float criticalFactor = kUnsetFactor;
  std::vector<Military::OptionPart> partsUsed;
  std::vector<Database::SkillSpec> effectsA;
  std::vector<Database::SkillSpec> effectsB;
  int32_t rawDamage = 0;
  int32_t attackerContribution[kContributions] = {};
  int32_t receiverContribution[kContributions] = {};
  uint8_t flags = 0;

  // Everything back to the state of a fresh working record; the lists
  // release their storage.
  void Reset();
  BattleParticipant* GetReceiver() const { return guard != nullptr ? guard : defender; }
  bool IsCriticalUnset() const { return criticalFactor == kUnsetFactor; }
};

}  // namespace Combat
