#pragma once
// What the map reads of an extra ability, the skill record of the ability
// list that a unit holds in its extra ability list (TMap::Unit): the
// record's flag byte (bit 0: may be granted to a carrier platform) at 6,
// its group byte at 7, kind byte at 8 and rank byte at 9; and from its
// description the rider flag (byte 128), the weapon condition (any of the
// five per-kind weapon bytes 106..110), the capital amount (int16 at 56),
// the radius (byte 129) and the signed per-turn value (byte 126). A
// missing record answers 0 or false throughout.

#include <cstdint>

#include "common/source/module/database/abilityspec.h"

namespace TMap {

class Unit;

// The extra ability that may let a unit move again, and the group it
// belongs to while it was given for the move alone.
inline constexpr uint16_t kMoveAgainAbility = 480;
inline constexpr uint8_t kMoveAgainGroup = 2;

// The end of a move uses up the unit's move-again ability when it was
// given for the move (its group byte kMoveAgainGroup); any other grant of
// it stays. The player's flows and the computer's moves both call it when
// a move ends. A null unit is left alone.
void ApplyAfterMoveAbility(Unit* unit);

}  // namespace TMap

namespace TMap::ExtraAbility {

// Ability kinds with a rule of their own when granted.
inline constexpr uint8_t kKindHp = 1;
inline constexpr uint8_t kKindEn = 2;
inline constexpr uint8_t kKindHpOrEn = 3;
inline constexpr uint8_t kKindMp = 11;
inline constexpr uint8_t kKindMpWeapon = 14;
inline constexpr uint8_t kKindLevel = 15;

bool MayGrantToCarrier(const Database::SkillSpec& ability);
uint8_t GetGroup(const Database::SkillSpec& ability);
uint8_t GetKind(const Database::SkillSpec& ability);
uint8_t GetRank(const Database::SkillSpec& ability);
bool HasRiderFlag(const Database::SkillSpec& ability);
bool HasWeaponCondition(const Database::SkillSpec& ability);
int16_t GetCapitalAmount(const Database::SkillSpec& ability);
uint8_t GetRadius(const Database::SkillSpec& ability);
int8_t GetTurnValue(const Database::SkillSpec& ability);
// 670, 680 and 690: the abilities a group's warship spreads.
bool IsWarshipGroup(uint16_t id);

}  // namespace TMap::ExtraAbility
