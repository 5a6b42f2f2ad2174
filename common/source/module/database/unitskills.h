#pragma once
// The skills of map units in combat: the choice of a unit's best skill by
// a value, and the ability seal that switches a unit's abilities off
// while it is attacked by a sealing unit (or while its own state seals
// them).

#include <cstdint>
#include <functional>

#include "common/source/module/database/abilityspec.h"

namespace GameState {
class MapUnit;
}
namespace Combat {
struct BattleParticipant;
}

namespace Database {

// The value a skill is chosen by (an int16 field, a percentage of an
// amount...).
using SkillValue = std::function<int32_t(const SkillSpec&)>;

// Among the unit's extra abilities of condition kind 0, the one with the
// largest value (the smallest with `smallest`): a non-zero value is taken
// while nothing is chosen, and of two equal values a used-up record
// (use kind 2) replaces a lasting one. Null without unit or choice.
SkillSpec ChooseBestUnitSkill(const GameState::MapUnit* unit, const SkillValue& value,
                              bool smallest = false);

// The ability seal between two participants. With restore, every machine
// ability slot of to's member and the abilities and skills of its crew
// (all six for a warship, the pilot otherwise) are switched back on.
// Otherwise, unless to's unit carries the sealed state (bit 1), the seal
// needs a leading participant `from` (the first of its side, as
// fromLeads tells) with a unit holding skill 730 and neither side in an
// area action; then everything of to's member is switched off. Answers
// from's skill 730 record when it sealed, null otherwise.
SkillSpec SealAbilities(const Combat::BattleParticipant* from, Combat::BattleParticipant* to,
                        bool restore, bool fromLeads);

}  // namespace Database
