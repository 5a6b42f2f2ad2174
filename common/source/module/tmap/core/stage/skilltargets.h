#pragma once
// Whom a skill used from the map reaches. The skill's target kind gives
// the reach (1, 2, 5: the user's command range; 3: the whole map; others
// none) and its side the armies (own army index 0, guests index 1,
// opponents by the user's opponent rule). A unit qualifies when it is in
// reach and can take the skill's effect code as an extra ability.
// Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/database/records.h"

namespace TMap {

class CommandAllRangeRenderer;
class RangeArea;
class Unit;

inline constexpr uint8_t kSkillKindPickOne = 1;
inline constexpr uint8_t kSkillKindAllInRange = 2;
inline constexpr uint8_t kSkillKindWholeMap = 3;
inline constexpr uint8_t kSkillKindAll = 4;
inline constexpr uint8_t kSkillKindPickRepeated = 5;
inline constexpr uint8_t kSkillWholeMapRange = 255;
inline constexpr int32_t kSkillAreaBudget = 1500;
inline constexpr float kSkillRangeScale = 0.6f;

// The units of the user's map of each side within 0..range cells of the
// user that can take `effectCode` as an extra ability, in the map's unit
// order. Own army: army index 0, in the user's group when `sameGroup`.
std::vector<Unit*> CollectOpponentsInRange(const Unit* user, uint16_t effectCode, int32_t range);
std::vector<Unit*> CollectOwnInRange(const Unit* user, uint16_t effectCode, int32_t range,
                                     bool sameGroup);
std::vector<Unit*> CollectGuestsInRange(const Unit* user, uint16_t effectCode, int32_t range);

// The units `skill`, used by `user`, reaches now: own army, then guests,
// then opponents, as its side includes them. When asked (non-null), a
// range area of the user's command range is made for display (kinds 1, 2,
// 5 with a range above 0), or the whole map's range renderer in the
// user's range colour (kind 3); the caller owns what it gets.
std::vector<Unit*> CollectSkillTargets(Unit* user, const Military::SkillRef& skill,
                                       RangeArea** area = nullptr,
                                       CommandAllRangeRenderer** allRange = nullptr);

}  // namespace TMap
